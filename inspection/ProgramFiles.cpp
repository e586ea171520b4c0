#include "inspection/ProgramFiles.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/AnsiNames.h"
#include "core/ErrorHandler.h"
#include "core/Globals.h"
#include "core/PathUtil.h"
#include "core/Runtime.h"
#include "core/Settings.h"
#include "core/TextUtil.h"
#include "profiling/Exclusions.h"
#include "core/FormStatus.h"
#include "online/Http.h"
#include "online/Uploads.h"
#include "profiling/ProfilerSink.h"
#include "platform/Seams.h"

namespace ModMain {

std::vector<std::string> FolderList(1);
std::vector<FolderRecord> FolderRecords;
std::vector<FolderRecord> FolderSafeList(1);

namespace {

constexpr const char* kModule = "Modmain";

// The places the walk starts from, in the order it takes them: the caption it
// shows first ("" keeps the one shown) and the folder (a CSIDL, or a fixed
// path when the CSIDL is -1). Each starting folder is walked without its
// final "\".
struct WalkRoot {
    const char* Caption;
    long Csidl;
    const char* Fixed;
};
constexpr WalkRoot kWalkRoots[] = {
    {"Checking Application Directory...", 26 /* CSIDL_APPDATA */, nullptr},
    {"Checking Desktop...", 0 /* CSIDL_DESKTOP */, nullptr},
    {"", 16 /* CSIDL_DESKTOPDIRECTORY */, nullptr},
    {"Checking Tempory Internet Files...", 32 /* CSIDL_INTERNET_CACHE */, nullptr},
    {"Checking Program Files Directory...", -1, "C:\\Program Files\\"},
};

// Folders never listed, nor anything under them (any case): installer caches
// and Microsoft's own application data.
constexpr const char* kSkippedFolderParts[] = {"microsoft\\installer\\{", "application data\\microsoft\\"};

// The extensions RecurseFiles files (compared in any case).
constexpr const char* kFiledExtensions[] = {"dll", "exe", "ocx", "sys", "bat", "vbs"};

// The service's folder query and the colours of "Label3" while it runs.
constexpr long kAskingColor = 0x2FA7EF;
constexpr long kWhite = 0xFFFFFF;

// The form's parts the walk writes.
constexpr const char* kLabelTask = "Label1";
constexpr const char* kLabelDetail = "Label2";
constexpr const char* kLabelTransfer = "Label3";
constexpr const char* kBackground = "picback";

// Where each listed folder sits in FolderList, so a folder reached twice is
// found without reading the whole list (renewed with the list).
std::unordered_set<std::string> g_listed;
// Where each record's "Path\" sits in FolderRecords (built with the records).
std::unordered_map<std::string, size_t> g_recordAt;
size_t g_recordIndexSize = static_cast<size_t>(-1);

// One entry of a folder listing: the name cut at its first NUL, and whether it
// is a folder.
struct FolderEntry {
    std::string Name;
    bool IsFolder;
};

// Calls `visit` for each entry of folder & "\*.*" in the file system's order
// until it returns false. A folder that cannot be listed lists nothing.
// Links to other places (reparse points) are passed over as folders: a link
// back up the tree would otherwise be walked for ever.
void ListFolder(const std::string& folder, const std::function<bool(const FolderEntry&)>& visit) {
    // Listed in UTF-16 (ForEachEntry): a name outside the code page keeps a
    // form that opens instead of one with "?" in it.
    qov::ForEachEntry(folder + "\\*.*", [&](const qov::FoundEntry& found) {
        FolderEntry entry{CleanString(found.Name), found.IsFolder()};
        if (entry.IsFolder && (found.Attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
        return visit(entry);
    });
}

// A wildcard match of one pattern ("*" any run, "?" one character); both
// texts lower-cased by the caller.
bool MatchOne(const std::string& name, const std::string& pattern) {
    size_t n = 0, p = 0, star = std::string::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = ++p;
            resume = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (star != std::string::npos) {
            p = star;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool IsListed(const std::string& folder) { return g_listed.count(folder) != 0; }

// The record of a listed folder, its parts as FolderRecord defines them.
FolderRecord MakeRecord(const std::string& path) {
    FolderRecord r;
    r.Path = path;
    const size_t first = path.find('\\');
    r.Root = path.substr(0, first) + "\\";
    const size_t last = path.rfind('\\');
    r.Parent = path.substr(0, last + 1);
    r.Depth = std::to_string(std::count(path.begin(), path.end(), '\\'));
    return r;
}

void IndexRecords() {
    g_recordAt.clear();
    for (size_t i = 0; i < FolderRecords.size(); ++i)
        if (!FolderRecords[i].Path.empty()) g_recordAt.emplace(FolderRecords[i].Path + "\\", i);
    g_recordIndexSize = FolderRecords.size();
}

// `text` holds `folder` (any case); an empty folder name (a special folder
// the shell does not have) is held by nothing.
bool HoldsFolder(const std::string& text, const std::string& folder) {
    return !folder.empty() && qov::FindNoCase(text, folder) != std::string::npos;
}

// The leading whole number of a reply field (blanks before it skipped), 0
// when it starts with none.
long WholeNumber(const std::string& field) {
    long value = 0;
    qov::Quietly([&] { value = std::stol(qov::Trim(field)); });
    return value;
}

std::string FolderSafeListPath() { return qov::App::Path() + "\\" + kFolderSafeListFile; }

}  // namespace

bool MatchesFilePattern(const std::string& name, const std::string& pattern) {
    const std::string lowerName = qov::LCase(name);
    size_t start = 0;
    while (start <= pattern.size()) {
        size_t end = pattern.find(';', start);
        if (end == std::string::npos) end = pattern.size();
        const std::string one = qov::LCase(qov::Trim(pattern.substr(start, end - start)));
        if (!one.empty() && MatchOne(lowerName, one)) return true;
        start = end + 1;
    }
    return false;
}

void RenewFolderList() {
    FolderList.assign(1, std::string());
    g_listed.clear();
}

void EnumerateProgramFiles() {
    qov::ErrorTrap trap(kModule, "EnumerateProgramFiles");
    qov::FormStatus& form = qov::Status();
    trap.Do([&] { RenewFolderList(); });
    trap.Do([&] { LoadFolderSafeList(); });
    for (const WalkRoot& root : kWalkRoots) {
        if (trap.Left()) return;
        trap.Do([&] {
            if (*root.Caption) form.ShowStatus(kLabelTask, root.Caption);
            std::string folder = root.Fixed ? std::string(root.Fixed) : ModGeneral::GetFolderPath(root.Csidl);
            // A special folder the shell does not have is no folder to walk.
            if (!folder.empty()) DestroyFolderAndFiles(folder.substr(0, folder.size() - 1));
        });
    }
    trap.Do([&] { form.ShowStatus(kLabelTask, ""); });
    trap.Do([&] { ExplodeDirectoryTree(); });
    trap.Do([&] { form.ShowStatus(kLabelTask, ""); });
}

void DestroyFolderAndFiles(const std::string& folder) {
    qov::ErrorTrap trap(kModule, "DestroyFolderAndFiles");
    bool skipped = false;
    trap.Do([&] {
        for (const char* part : kSkippedFolderParts)
            if (qov::FindNoCase(folder, part) != std::string::npos) skipped = true;
    });
    if (skipped) return;
    trap.Do([&] {
        qov::Status().ShowStatus(kLabelDetail, folder);
        qov::Status().Repaint(kBackground);
    });
    trap.Do([&] { PreLoadFolderList(folder); });
    std::vector<std::string> subfolders;
    trap.Do([&] {
        ListFolder(folder, [&](const FolderEntry& e) {
            if (e.IsFolder && e.Name != "." && e.Name != "..") subfolders.push_back(folder + "\\" + e.Name);
            return true;
        });
    });
    for (const std::string& sub : subfolders) {
        if (trap.Left()) return;
        trap.Do([&] { DestroyFolderAndFiles(sub); });
    }
}

void PreLoadFolderList(const std::string& folder) {
    qov::ErrorTrap trap(kModule, "PreLoadFolderList");
    trap.Do([&] {
        if (IsListed(folder)) return;
        bool holdsFiles = false;
        ListFolder(folder, [&](const FolderEntry& e) {
            holdsFiles = !e.IsFolder && MatchesFilePattern(e.Name, kScanFilePattern);
            return !holdsFiles;
        });
        if (!holdsFiles) return;
        if (FolderList.empty()) FolderList.emplace_back();
        FolderList.back() = folder;
        FolderList.emplace_back();
        g_listed.insert(folder);
    });
}

void LoadFolderSafeList() {
    qov::ErrorTrap trap(kModule, "LoadFolderSafeList");
    trap.Do([&] { FolderSafeList.assign(1, FolderRecord()); });
    trap.Do([&] {
        const std::string path = FolderSafeListPath();
        if (!ModGeneral::FileExists(path)) return;
        std::ifstream in(path, std::ios::binary);
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Fields end at a comma or a line end; empty ones count for nothing.
        std::string field;
        auto take = [&] {
            if (!field.empty()) {
                FolderSafeList.back().Path = field;
                FolderSafeList.back().Status = "1";
                FolderSafeList.emplace_back();
            }
            field.clear();
        };
        for (char c : content) {
            if (c == ',' || c == '\r' || c == '\n') take();
            else field += c;
        }
        take();
    });
}

void ExplodeDirectoryTree() {
    qov::ErrorTrap trap(kModule, "ExplodeDirectoryTree");
    qov::FormStatus& form = qov::Status();
    qov::OnlineForm& bar = qov::Online();  // pb3
    long n = 0;
    trap.Do([&] {
        n = static_cast<long>(FolderList.size()) - 1;
        if (n < 0) n = 0;
        FolderRecords.assign(static_cast<size_t>(n), FolderRecord());
        bar.SetProgressVisible(true);
        bar.SetProgressMax(n - 1);
        bar.SetProgressValue(0);
    });
    for (long i = 0; i < n; ++i) {
        trap.Do([&] {
            const std::string& entry = FolderList.at(i);
            if (entry.find('\\') != std::string::npos) FolderRecords.at(i) = MakeRecord(entry);
        });
    }
    trap.Do([&] { IndexRecords(); });

    std::unordered_set<std::string> safe;
    trap.Do([&] {
        for (const FolderRecord& r : FolderSafeList)
            if (!r.Path.empty()) safe.insert(r.Path);
    });

    for (long i = 0; i < n && !trap.Left(); ++i) {
        trap.Do([&] { bar.SetProgressValue(i); });
        trap.Do([&] {
            // Copies: the query yields to the message loop, and the record
            // is found again by its index afterwards.
            const std::string path = FolderRecords.at(i).Path;
            const std::string parent = FolderRecords.at(i).Parent;
            if (path.empty()) return;
            if (path == ModGeneral::WindowsFolder || path == ModGeneral::SystemFolder) {
                FolderRecords.at(i).Status = "0";
            } else if (safe.count(path)) {
                // Cleared in the scan before: passed by, and not written again.
            } else if (GetParentStatus(parent) == "1") {
                FolderRecords.at(i).Status = "1";
            } else if (ExcludeUploadProgram(path)) {
                // The program's own folders and the antivirus quarantines.
            } else {
                form.ShowStatus(kLabelTransfer, "Asking Quendrix...");
                form.ShowStatus(kLabelDetail, path);
                const long answer = QueryFolderOnline(path);
                if (answer == 1) {
                    FolderRecords.at(i).Status = "1";
                } else if (answer == 2) {
                    FolderRecords.at(i).Status = "2";
                    RecurseFiles(path);
                } else {
                    qov::DoEvents();
                    RecurseFiles(path);
                }
            }
        });
        trap.Do([&] { form.ShowStatus(kLabelTransfer, ""); });
    }

    trap.Do([&] {
        const std::string path = FolderSafeListPath();
        DeleteFileA(path.c_str());
        std::string content;
        for (const FolderRecord& r : FolderRecords)
            if (r.Status == "1") content += r.Path + "\r\n";
        FILE* out = std::fopen(path.c_str(), "wb");
        if (!out) qov::RaiseFileError(GetLastError());
        const size_t written = std::fwrite(content.data(), 1, content.size(), out);
        const bool closed = std::fclose(out) == 0;
        if (written != content.size() || !closed) qov::Raise(qov::errDeviceIO);
    });
    trap.Do([&] { form.ShowStatus(kLabelTransfer, ""); });
}

std::string GetParentStatus(const std::string& parent) {
    qov::ErrorTrap trap(kModule, "GetParentStatus");
    std::string status;
    trap.Do([&] {
        if (parent.empty()) {
            status = "0";
            return;
        }
        if (g_recordIndexSize != FolderRecords.size()) IndexRecords();
        const auto at = g_recordAt.find(parent);
        if (at != g_recordAt.end() && at->second < FolderRecords.size() &&
            FolderRecords[at->second].Path + "\\" == parent)
            status = FolderRecords[at->second].Status;
    });
    return status;
}

long QueryFolderOnline(const std::string& folder) {
    qov::ErrorTrap trap(kModule, "QueryFolderOnline");
    using namespace ModGeneral;
    long result = 0;
    trap.Do([&] {
        qov::DoEvents();
        std::string f = folder;
        if (f.empty() || f.back() != '\\') f += "\\";
        std::string w = folder;
        if (w.empty()) return;

        w = qov::ReplaceAll(w, AppDataFolder, "", true);
        w = qov::ReplaceAll(w, DesktopFolder, "", true);
        if (HoldsFolder(w, InternetCacheFolder)) return;
        if (HoldsFolder(f, DesktopFolder) || HoldsFolder(f, InternetCacheFolder) ||
            HoldsFolder(f, LocalAppDataFolder))
            return;
        for (const std::string* special : {&LocalAppDataFolder, &AppDataFolder, &CommonFilesFolder, &DesktopFolder,
                                           &InternetCacheFolder, &ProgramFilesFolder, &SystemFolder,
                                           &WindowsFolder, &CommonAppDataFolder})
            if (f == *special) return;
        if (HoldsFolder(f, SystemFolder.empty() ? std::string() : SystemFolder + "\\$NtU")) return;
        if (w.empty()) return;

        qov::FormStatus& form = qov::Status();
        form.SetForeColor(kLabelTransfer, kAskingColor);
        qov::DoEvents();
        std::string escaped = f;
        const std::string reply =
            RetrieveWebData(ServicePath::Url(ServicePath::kQuickFolder, {{"folder", ProgramFolderSlash(escaped)}}));
        form.SetForeColor(kLabelTransfer, kWhite);
        qov::DoEvents();

        if (reply.find('|') == std::string::npos) return;
        std::vector<std::string> fields;
        size_t start = 0;
        for (;;) {
            const size_t bar = reply.find('|', start);
            fields.push_back(reply.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
            if (bar == std::string::npos) break;
            start = bar + 1;
        }
        // A reply without the three deciding numbers is no answer.
        if (fields.size() < 3) return;
        const long c0 = WholeNumber(fields[0]);
        const long c1 = WholeNumber(fields[1]);
        const long c2 = WholeNumber(fields[2]);

        if (c2 >= 3 && c1 == 0 && c0 == 0) {
            result = 2;
            return;
        }
        if (c1 >= 2 && c2 == 0 && qov::LCase(f) != "documents and settings") {
            result = 1;
            return;
        }
        if (c2 <= 2 || c1 <= 2) return;
        if (Percentage(c2, static_cast<double>(c1) + c2) > 90) {
            result = 2;
            return;
        }
        result = Percentage(c2, static_cast<double>(c0) + c1 + c2) > 90 ? 2 : 1;
    });
    return result;
}

void RecurseFiles(const std::string& folder) {
    qov::ErrorTrap trap(kModule, "RecurseFiles");
    std::vector<std::string> files;
    trap.Do([&] {
        ListFolder(folder, [&](const FolderEntry& e) {
            if (e.IsFolder) return true;
            const std::string extension = qov::LCase(GetFileExtension(e.Name));
            for (const char* wanted : kFiledExtensions)
                if (extension == wanted) files.push_back(folder + "\\" + e.Name);
            return true;
        });
    });
    for (const std::string& file : files) trap.Do([&] { qov::Profiler().Add_File(file, "files", ""); });
}

}  // namespace ModMain
