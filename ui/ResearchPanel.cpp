#include "ui/ResearchPanel.h"

#include <windows.h>

#include "core/AnsiNames.h"
#include "core/ErrorHandler.h"
#include "core/PathUtil.h"
#include "core/Runtime.h"
#include "core/TextUtil.h"
#include "inspection/ModLocations.h"
#include "profiling/FileRoutines.h"
#include "profiling/HasherBinding.h"
#include "profiling/VersionResource.h"
#include "profiling/clsCrc.h"
#include "ui/Panels.h"
#include "ui/frmA.h"

namespace ResearchPanel {
namespace {

// The text boxes ClearFileResource empties, in its order.
const char* const kResultBoxes[] = {"txtmd5", "txtfp", "txtfn", "txtsha", "txtcrc", "txtco", "txtver"};

// The location tests, in the order the panel asks them, with their tick boxes.
struct LocationTick {
    const char* Box;
    bool (*Test)(const std::string&);
};
const LocationTick kLocationTicks[] = {
    {"chkbho", ModLocations::IsBHO},
    {"chkstart", ModLocations::IsStartup},
    {"chkactivex", ModLocations::IsActiveX},
    {"chkrunning", ModLocations::IsRunning},
    {"chktoolbar", ModLocations::IsToolbar},
};

const char* const kModuleExtensions[] = {".DLL", ".EXE", ".OCX"};

// A name spanning two pieces is found whole when the text after the last
// separator is carried into the next piece; this many bytes at most.
constexpr size_t kMaxCarry = 4096;

// Upper case of the system code page's bytes. Under Wine CharUpperBuffA
// costs about 20 ms a megabyte, most of a large file's research; in a code
// page of single bytes a table taken from it once gives the same bytes.
// Code pages of two-byte characters keep the call, which knows their lead bytes.
class UpperCase {
public:
    UpperCase() {
        CPINFO info{};
        singleByte_ = GetCPInfo(CP_ACP, &info) && info.MaxCharSize == 1;
        for (int i = 0; i < 256; ++i) table_[i] = static_cast<char>(i);
        if (singleByte_) CharUpperBuffA(table_ + 1, 255);  // NUL stays NUL
    }
    void Apply(char* bytes, DWORD count) const {
        if (!singleByte_) {
            CharUpperBuffA(bytes, count);
            return;
        }
        for (DWORD i = 0; i < count; ++i) bytes[i] = table_[static_cast<unsigned char>(bytes[i])];
    }

private:
    bool singleByte_ = false;
    char table_[256];
};

// lblkrunning's colours: ticked, not ticked. Both dark enough to read on the
// panel's light skin.
constexpr long kRunningColor = RGB(153, 84, 0);
constexpr long kNotRunningColor = RGB(87, 78, 94);

constexpr int kHourglass = 11;
constexpr int kArrow = 1;

// A research runs for seconds on a large file and serves the window meanwhile;
// a second "Open File" then would start another over the same boxes.
bool g_researching = false;

}  // namespace

long GetFileVersionInformation(const std::string& path, VersionRecord& record) {
    long result = 2;
    for (std::string& value : record.Value) value.clear();
    qov::ErrorTrap trap("frmA", "GetFileVersionInformation");
    trap.Do([&] {
        const std::vector<BYTE> block = FileRoutines::ReadVersionBlock(path);
        if (block.empty()) return;
        // Built unsigned: a language or code page from 0x8000 up is a
        // translation like any other.
        const std::string translation = FileRoutines::TranslationText(block);
        if (translation.empty()) return;
        for (size_t i = 0; i < kVersionNames.size(); ++i) {
            const std::string key = "\\StringFileInfo\\" + translation + "\\" + kVersionNames[i];
            if (!VersionResource::Find(block, key).Found) return;
            record.Value[i] = FileRoutines::QueryVersionString(key, block);
        }
        result = 1;
    });
    return result;
}

void ExtractModuleNames(const std::string& text, const std::string& extension, std::vector<std::string>& names,
                        size_t from) {
    if (extension.empty()) return;
    qov::Quietly([&] {
        for (size_t p = text.find(extension); p != std::string::npos; p = text.find(extension, p + extension.size())) {
            const size_t end = p + extension.size();
            if (end <= from) continue;
            // Back to the nearest backslash or NUL; without one the name
            // starts with the text.
            size_t start = 0;
            for (size_t i = p; i > 0; --i) {
                const char c = text[i - 1];
                if (c == '\\' || c == '\0') {
                    start = i;
                    break;
                }
            }
            names.push_back(qov::Trim(text.substr(start, end - start)));
            qov::DoEvents();
        }
    });
}

std::vector<std::string> ListReferencedModules(const std::string& path, size_t pieceBytes) {
    std::vector<std::string> found[3];
    qov::Quietly([&] {
        if (pieceBytes == 0) pieceBytes = kModuleScanPiece;
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (file == INVALID_HANDLE_VALUE) return;
        const UpperCase upper;
        std::string window;
        std::string piece(pieceBytes, '\0');
        for (;;) {
            // Once a piece, even when it names no module at all.
            qov::DoEvents();
            DWORD read = 0;
            if (!ReadFile(file, piece.data(), static_cast<DWORD>(piece.size()), &read, nullptr) || read == 0) break;
            upper.Apply(piece.data(), read);
            const size_t carried = window.size();
            window.append(piece.data(), read);
            // Only names whose extension ends in the new bytes: the others
            // were taken with the previous piece.
            for (size_t e = 0; e < 3; ++e) ExtractModuleNames(window, kModuleExtensions[e], found[e], carried);
            // Carry the text after the last separator (at least an
            // extension's length, at most kMaxCarry bytes) into the next piece.
            size_t keep = window.size();
            const size_t separator = window.find_last_of(std::string("\\\0", 2));
            if (separator != std::string::npos) keep = window.size() - separator - 1;
            keep = std::min(std::max<size_t>(keep, 3), std::min(kMaxCarry, window.size()));
            window.erase(0, window.size() - keep);
        }
        CloseHandle(file);
    });
    std::vector<std::string> names = std::move(found[0]);
    names.insert(names.end(), found[1].begin(), found[1].end());
    names.insert(names.end(), found[2].begin(), found[2].end());
    return names;
}

std::string GetFileSizeStr(int64_t size) {
    // The size goes to the text as it is: a round trip through a grouped
    // number text would fail on 0, whose grouped text is empty.
    return ModMisc::GiveByteValues(static_cast<double>(size));
}

std::string GetFileNameFromPath(const std::string& path) {
    if (path.empty()) return "Unknown";
    std::string name;
    qov::ErrorTrap trap("frmA", "GetFileNameFromPath");
    trap.Do([&] {
        qov::ForEachEntry(path, [&](const qov::FoundEntry& found) {
            name = ModMain::CutAtNull(found.Name);
            return false;
        });
    });
    return name;
}

std::string GetFileSHA1(const std::string& path) {
    std::string digest(40, ' ');
    qov::ErrorTrap trap("frmA", "GetFileSHA1");
    trap.Do([&] { HasherBinding::get_SHA1_hash(path, digest); });
    // The library writes the empty text for a file it cannot read.
    return qov::Trim(ModMain::CutAtNull(digest));
}

void ClearFileResource() {
    qov::frmA* form = qov::frmA::Instance();
    if (!form) return;
    qov::ErrorTrap trap("frmA", "ClearFileResource");
    for (const char* box : kResultBoxes) trap.Do([&] { form->SetText(box, ""); });
}

void LoadFileResource(const std::string& path) {
    qov::frmA* form = qov::frmA::Instance();
    if (!form || g_researching) return;
    g_researching = true;
    struct Done {
        ~Done() { g_researching = false; }
    } done;
    // The digests of a large file take seconds each inside the digest
    // library; the window is served meanwhile.
    HasherBinding::YieldingCalls yielding;
    qov::ErrorTrap trap("frmA", "LoadFileResource");
    clsCrc crc;
    VersionRecord record;
    GetFileVersionInformation(path, record);
    // A file gone since it was chosen leaves the panel as it was.
    if (!ModGeneral::FileExists(path)) return;
    ClearFileResource();
    trap.Do([&] { form->SetText("txtco", record.CompanyName()); });
    trap.Do([&] { form->SetText("txtmd5", ModMain::GetMD(path)); });
    trap.Do([&] { form->SetText("txtsha", GetFileSHA1(path)); });
    trap.Do([&] { form->SetText("txtfp", FileRoutines::ExtractFolderPath(path)); });
    trap.Do([&] { form->SetText("txtver", record.ProductVersion()); });
    trap.Do([&] { form->SetText("txtfn", ModGeneral::PathLeafName(path)); });
    trap.Do([&] { form->SetText("txtcrc", crc.GetCRCforFile(path)); });
    for (const LocationTick& tick : kLocationTicks)
        trap.Do([&] { form->SetValue(tick.Box, tick.Test(path) ? 1 : 0); });
    trap.Do([&] {
        qov::ListBoxControl list = form->ListBox("lFile");
        list.Clear();
        const std::vector<std::string> names = ListReferencedModules(path);
        // A file may name a module a million times, and every one is listed.
        for (const std::string& name : names) {
            list.AddItem(name);
            qov::DoEvents();
        }
    });
}

void chkrunning_Click() {
    qov::frmA* form = qov::frmA::Instance();
    if (!form) return;
    form->SetForeColor("lblkrunning", form->Value("chkrunning") == 1 ? kRunningColor : kNotRunningColor);
}

void Label19_MouseUp() {
    qov::frmA* form = qov::frmA::Instance();
    if (!form) return;
    // A research still running keeps the panel: no second dialog.
    if (g_researching) return;
    qov::ErrorTrap trap("frmA", "Label19_MouseUp");
    trap.Do([&] {
        qov::CommonDialog& dialog = form->CD1();
        const bool chosen = dialog.ShowOpen(form->hwnd());
        form->SetMousePointer(kHourglass);
        if (chosen && !dialog.FileName.empty()) LoadFileResource(dialog.FileName);
        form->SetMousePointer(kArrow);
    });
}

void Attach(qov::frmA& form) {
    form.OnMouseUp("Label19", [] { Label19_MouseUp(); });
    form.OnClick("chkrunning", [] { chkrunning_Click(); });
}

}  // namespace ResearchPanel
