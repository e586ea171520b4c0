#include "profiling/clsPredator.h"

#include <string>
#include <unordered_map>

#include "core/ErrorHandler.h"
#include "core/Globals.h"
#include "core/PathUtil.h"
#include "core/Runtime.h"
#include "core/TextUtil.h"
#include "profiling/Exclusions.h"
#include "core/FormStatus.h"
#include "core/OnlineForm.h"
#include "profiling/CMapFile.h"
#include "profiling/HasherBinding.h"

namespace {

constexpr const char* kModule = "clsPredator";

// The tags the report pass knows, in the order it tests them. Those without a
// report text ("ieextension", "urlsearch", "lsp") still reach
// Add_Section_Array, which appends nothing for them.
constexpr const char* kRecognisedTags[] = {
    "running",    "files",      "ieextension", "urlsearch",  "lspP",       "lspC",       "distribution",
    "shell",      "bho",        "activex",     "lsp",        "toolbar",    "startup(0)", "startup(1)",
    "startup(2)", "startup(3)", "startup(4)",  "startup(5)", "startup(6)",
};

// A file whose path holds this (in any case) is reported without digests
// and without a digest line.
constexpr const char* kNoDigestFile = "audstub.sys";

// The form's parts the pipeline reports through.
constexpr const char* kLabelTask = "Label1";     // what is being done
constexpr const char* kLabelDetail = "Label2";   // counter or current file
constexpr const char* kLabelCounter = "Label3";  // the uploads' counter
constexpr const char* kPauseTimer = "TimerPause";
constexpr long kWhite = 0xFFFFFF;

constexpr const char* kFrozenNotice = "QOV may appear in a frozen state. Please wait......";

bool IsRecognisedTag(const std::string& part) {
    for (const char* tag : kRecognisedTags)
        if (part == tag) return true;
    return false;
}

// The parts of a "|"-separated text, the empty one after a final "|" included.
std::vector<std::string> SplitBars(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t bar = text.find('|', start);
        if (bar == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
}

// A digest buffer as the library left it: its text up to the first NUL. A
// digest the library did not write is an empty text, never a run of NULs (a
// NUL would cut the upload batches and every record behind it).
std::string DigestText(const std::string& buffer) { return ModMain::CutAtNull(buffer); }

constinit qov::ProfileUploads g_uploads;

void Send(void (*sender)()) {
    if (sender) sender();
}

}  // namespace

void qov::SetProfileUploads(const ProfileUploads& uploads) { g_uploads = uploads; }

// The list is usable from the start: a file handed in before the first
// Intiailze is recorded like any other.
clsPredator::clsPredator() : MasterArray(1) {}

clsPredator::~clsPredator() = default;

std::string clsPredator::GetMD5Filehash(const std::string& Filepath) {
    return ProfileDigests::GetMD5Filehash(Filepath);
}

long clsPredator::GetMasterCount() {
    qov::ErrorTrap trap(kModule, "GetMasterCount");
    long count = 0;
    trap.Do([&] { count = static_cast<long>(MasterArray.size()) - 1; });
    return count;
}

void clsPredator::Intiailze() {
    qov::ErrorTrap trap(kModule, "Intiailze");
    trap.Do([&] { MasterArray.assign(1, FileProfile()); });
}

void clsPredator::Add_File(std::string File_Path, std::string Section, std::string CLSID) {
    qov::ErrorTrap trap(kModule, "Add_File");
    std::string p;
    trap.Do([&] { p = ModMain::CleanString(File_Path); });
    trap.Do([&] {
        if (!p.empty()) p = ModGeneral::NormalizeName(p);
    });
    trap.Do([&] {
        if (!p.empty() && p.find('~') != std::string::npos) p = ModMain::GetLongFileName(p);
    });
    trap.Do([&] {
        if (p.empty()) return;
        FileProfile& trailing = MasterArray.back();
        trailing.File_Path = p;
        trailing.Section = Section + "|";
        trailing.CLSID = CLSID;
        MasterArray.emplace_back();
    });
}

void clsPredator::RemoveArrayDuplicates() {
    qov::ErrorTrap trap(kModule, "RemoveArrayDuplicates");
    std::vector<FileProfile> kept(1);
    // Where each kept path sits in `kept`: a scan of a large program folder
    // gathers tens of thousands of files, and comparing each with every kept
    // one would grow with the square of their number.
    std::unordered_map<std::string, size_t> keptAt;
    const long count = GetMasterCount();
    for (long i = 0; i < count && !trap.Left(); ++i) {
        trap.Do([&] {
            const FileProfile& p = MasterArray.at(i);
            if (p.File_Path.empty()) return;
            const auto at = keptAt.find(p.File_Path);
            if (at != keptAt.end()) {
                FileProfile& existing = kept[at->second];
                // The test looks for the kept tags inside the newcomer's, not
                // the other way round; the service is used to what that gives.
                if (qov::FindNoCase(p.Section, existing.Section) == std::string::npos)
                    existing.Section += p.Section;
                return;
            }
            keptAt.emplace(p.File_Path, kept.size() - 1);
            kept.back() = p;
            kept.emplace_back();
        });
    }
    trap.Do([&] { MasterArray = std::move(kept); });
}

void clsPredator::GetHashProperty(long Master_Array_Index) {
    qov::ErrorTrap trap(kModule, "GetHashProperty");
    FileProfile* profile = nullptr;
    if (!trap.Do([&] { profile = &MasterArray.at(Master_Array_Index); })) return;
    // The mapping is the size probe: all 64 bits of the size count.
    if (FileMap->MappedSize() >= kDigestSizeLimit) return;
    // A file that could not be mapped is digested by its path, whatever its size.
    const std::string path = FileMap->MappedFile().empty() ? profile->File_Path : FileMap->MappedFile();

    std::string md5(32, '\0'), md5Start(32, '\0'), sha1(40, '\0'), sha1Start(40, '\0'), crc(8, '\0');
    trap.Do([&] { HasherBinding::get_MD5_hash(path, md5); });
    trap.Do([&] { HasherBinding::get_MD5_8k_hash(path, md5Start); });
    trap.Do([&] { HasherBinding::get_SHA1_hash(path, sha1); });
    trap.Do([&] { HasherBinding::get_SHA1_8k_hash(path, sha1Start); });
    trap.Do([&] { HasherBinding::get_CRC32_hash(path, crc); });

    profile->Hashes.MD5 = DigestText(md5);
    profile->Hashes.MD5_8k = DigestText(md5Start);
    profile->Hashes.SHA1 = DigestText(sha1);
    profile->Hashes.SHA1_8k = DigestText(sha1Start);
    profile->Hashes.CRC32 = DigestText(crc);
}

void clsPredator::GatherCompleteData(long Master_Array_Index) {
    qov::ErrorTrap trap(kModule, "GatherCompleteData");
    trap.Do([&] {
        FileMap = std::make_unique<CMapFile>();
        qov::Status().ShowStatus(kLabelTask, "Inspecting...");
    });
    bool skip = false;
    trap.Do([&] {
        skip = qov::LCase(MasterArray.at(Master_Array_Index).File_Path).find(kNoDigestFile) != std::string::npos;
    });
    if (skip) {
        FileMap.reset();
        return;
    }
    trap.Do([&] {
        FileProfile& profile = MasterArray.at(Master_Array_Index);
        FileMap->MapFile(profile.File_Path);
        if (!FileMap->MappedFile().empty()) {
            profile.File_Path = FileMap->MappedFile();
            GetHashProperty(Master_Array_Index);
            FileMap->UnMapFile();
        } else {
            GetHashProperty(Master_Array_Index);
        }
    });
    trap.Do([&] { qov::Status().ShowStatus(kLabelTask, "Calculating File Hash..."); });
    trap.Do([&] { Add_Hash_String(Master_Array_Index); });
    trap.Do([&] { qov::Status().ShowStatus(kLabelTask, "Reading File Properties...."); });
    FileMap.reset();
}

void clsPredator::PrepareData() {
    qov::ErrorTrap trap(kModule, "PrepareData");
    qov::FormStatus& form = qov::Status();
    qov::OnlineForm& bar = qov::Online();  // pb3

    long n = 0;
    trap.Do([&] {
        n = static_cast<long>(MasterArray.size()) - 1;
        bar.SetProgressValue(0);
        bar.SetProgressMax(n);
        form.SetForeColor(kLabelCounter, kWhite);
        form.SetTimerEnabled(kPauseTimer, true);
        form.ShowStatus(kLabelTask, "Normalizing File Data...");
    });

    // Every path resolved to an existing file; unresolvable and excluded ones
    // are emptied here and dropped with the duplicates.
    for (long i = 0; i < n && !trap.Left(); ++i) {
        trap.Do([&] {
            bar.SetProgressValue(i);
            form.ShowStatus(kLabelDetail, std::to_string(i) + " of " + std::to_string(n));
        });
        trap.Do([&] {
            FileProfile& profile = MasterArray.at(i);
            std::string resolved = ModMain::GetRealPath(profile.File_Path);
            if (resolved.empty() || ModGeneral::CheckFileExclusion(resolved)) profile.File_Path.clear();
            else profile.File_Path = resolved;
        });
        // Thousands of paths are resolved here, each a few system calls: the
        // window must still answer (the tray link hides it at once).
        trap.Do([] { qov::DoEvents(); });
    }

    trap.Do([&] { RemoveArrayDuplicates(); });

    trap.Do([&] {
        n = static_cast<long>(MasterArray.size()) - 1;
        bar.SetProgressMax(n);
        bar.SetProgressVisible(true);
        form.ShowStatus(kLabelTask, "Gathing File Data...");
    });

    for (long i = 0; i < n && !trap.Left(); ++i) {
        trap.Do([&] {
            bar.SetProgressValue(i);
            form.ShowStatus(kLabelDetail, std::to_string(i) + " of " + std::to_string(n - 1));
        });
        bool exists = false;
        trap.Do([&] { exists = ModGeneral::FileExists(MasterArray.at(i).File_Path); });
        if (!exists) continue;
        trap.Do([&] { GatherCompleteData(i); });
        trap.Do([&] {
            form.ShowStatus(kLabelDetail, MasterArray.at(i).File_Path);
            qov::DoEvents();
        });
        std::vector<std::string> parts;
        trap.Do([&] {
            if (ModGeneral::CountFields(MasterArray.at(i).Section, "|") > 0) parts = SplitBars(MasterArray.at(i).Section);
        });
        for (const std::string& part : parts) {
            if (trap.Left()) break;
            if (IsRecognisedTag(part)) trap.Do([&] { Add_Section_Array(i, part); });
        }
    }

    trap.Do([&] {
        form.ShowStatus(kLabelTask, "");
        bar.SetProgressVisible(false);
        form.ShowStatus(kLabelDetail, kFrozenNotice);
        form.ShowStatus(kLabelTask, "Sending Hash Properties");
    });
    trap.Do([&] { Send(g_uploads.Hashes); });
    trap.Do([&] { Send(g_uploads.Properties); });
    trap.Do([&] {
        form.ShowStatus(kLabelDetail, kFrozenNotice);
        form.Repaint(kLabelDetail);
        form.ShowStatus(kLabelTask, "Sending File Properties.");
        form.ShowStatus(kLabelDetail, "");
    });
    // The pause timer is left running.
    trap.Do([&] { Send(g_uploads.Data); });
}
