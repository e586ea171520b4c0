#include "ui/HijackLog.h"

#include <windows.h>

#include <algorithm>

#include "core/ErrorHandler.h"
#include "core/Globals.h"
#include "core/PathUtil.h"
#include "core/Registry.h"
#include "core/Runtime.h"
#include "core/Shell.h"
#include "core/TextUtil.h"
#include "online/Verdicts.h"
#include "platform/Seams.h"
#include "profiling/HasherBinding.h"

namespace HijackPanel {

std::vector<std::string> HijackLogHeader{""};
long HijackSkippedCount = 0;
long HijackSafeCount = 0;
long HijackMalwareCount = 0;

namespace {

constexpr const char* kRunningProcess = "Running Process";
constexpr const char* kRunningHeader = "Running processes:";
constexpr const char* kSeparator = " - ";

// Where a column of a new row comes from: a part of the line, nothing, or the
// plug-in rule of "O12" (description up to its ":", then the path).
constexpr int kNone = -1;
constexpr int kPluginName = -2;
constexpr int kPluginPath = -3;

// The sections a row is made for; every other code makes none.
struct SectionSpec {
    const char* Code;
    const char* Category;
    int Parts[4];  // [1]..[3]: the part each SubItem is filled from
};
constexpr SectionSpec kSections[] = {
    {"O2", "BHO", {0, 1, 2, 3}},
    {"O3", "Toolbar", {0, 1, 2, 3}},
    {"O4", "Start Up", {0, 1, kNone, kNone}},
    {"O8", "Extra items in IE right-click menu", {0, 1, 2, kNone}},
    {"O9", "Extra buttons on main IE toolbar", {0, 1, 2, 3}},
    {"O10", "LSP", {0, 1, 2, kNone}},
    {"O12", "IE plugins", {0, 1, kPluginName, kPluginPath}},
    {"O16", "ActiveX", {0, 1, 2, 2}},
    {"O18", "Protocol", {0, 1, 2, 3}},
    {"O20", "Winlogon Notify", {0, 1, kNone, 2}},
    {"O21", "ActiveX", {0, 1, kNone, 2}},
    {"O22", "SharedTaskScheduler", {0, 1, 2, 3}},
    {"O23", "NT Services", {0, 1, 2, 3}},  // part 3 exists only with 3 or more separators
};

// How the filter finds a row's file from its column.
enum class FileRule {
    AsIs,              // the column unchanged
    RealPath,          // GetRealPath of the column
    RealPathIfMissing, // the column, or GetRealPath of it when no file is there
    RealPathOrButton,  // a file column: GetRealPath of it; empty: the button-class rule
    StartupCommand,    // the startup-command rule
    DownloadClass,     // the download-class rule
};

// The rows the filter knows, in the order their tags are compared.
struct FilterSpec {
    const char* Tag;
    int StatusColumn;  // whose text follows the status message
    int FileColumn;    // where the file (or the class id) is read
    FileRule Rule;
    int MarkColumn;    // receives " Is Malware"
};
constexpr FilterSpec kFilters[] = {
    {kRunningProcess, 1, 1, FileRule::AsIs, 3},
    {"O2", 3, 3, FileRule::AsIs, 3},
    {"O3", 3, 3, FileRule::AsIs, 3},
    {"O4", 1, 1, FileRule::StartupCommand, 1},
    {"O8", 2, 2, FileRule::RealPath, 3},
    {"O9", 3, 3, FileRule::RealPathOrButton, 3},
    {"O10", 2, 2, FileRule::AsIs, 2},
    {"O12", 3, 3, FileRule::AsIs, 3},
    {"O16", 3, 1, FileRule::DownloadClass, 3},
    {"O18", 3, 3, FileRule::RealPathIfMissing, 3},
    {"O20", 3, 3, FileRule::AsIs, 3},
    {"O21", 3, 3, FileRule::AsIs, 3},
    {"O22", 3, 3, FileRule::AsIs, 3},
    {"O23", 3, 3, FileRule::RealPath, 1},
};

// Class registrations are looked up here, under HKEY_LOCAL_MACHINE, for the
// toolbar buttons (O9) as for the downloaded controls (O16): under the classes
// root this path does not exist, and a button could never get a verdict.
constexpr const char* kClassKey = "SOFTWARE\\Classes\\CLSID\\";
constexpr const char* kServerSubKey = "\\InprocServer32";
constexpr const char* kDownloadKey = "SOFTWARE\\Microsoft\\Code Store Database\\Distribution Units\\";
constexpr const char* kDownloadSubKey = "\\DownloadInformation";
constexpr const char* kDownloadValue = "INF";

// What the status label says while the log's lines are read, and when none
// of them made a row.
constexpr const char* kReadingLog = "Reading the HijackThis log...";
constexpr const char* kNoEntries = "No entries QOV Vantor can analyze were found in this log.";
// Lines read between two yields when none makes a row: a log of millions of
// empty or unknown lines is served often enough, without a yield per line.
constexpr size_t kLinesPerYield = 64;

// Bumped by every read. A read that starts while an analysis waits for the
// service (the request lets the message loop run) replaces the list under it;
// the older analysis sees the change and stops instead of acting on rows that
// are no longer its own.
unsigned long gReadCount = 0;

bool Contains(const std::string& text, const std::string& what) {
    return qov::FindNoCase(text, what) != std::string::npos;
}

// The line split at every " - ", left to right; n separators give n + 1 parts.
std::vector<std::string> SplitParts(const std::string& line) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at; (at = line.find(kSeparator, start)) != std::string::npos; start = at + 3)
        parts.push_back(line.substr(start, at - start));
    parts.push_back(line.substr(start));
    return parts;
}

std::string Part(const std::vector<std::string>& parts, int index) {
    return index >= 0 && static_cast<size_t>(index) < parts.size() ? parts[index] : std::string();
}

// A part that ends in " (file missing)" names the file without that note; a
// file that is not there at that name is looked for as the resolver finds it.
void ResolveMissingFile(std::vector<std::string>& parts) {
    const size_t n = parts.size() - 1;
    if (n != 2 && n != 3) return;
    std::string& part = parts[n];
    if (!Contains(part, "(file missing)")) return;
    const size_t at = qov::FindNoCase(part, " (file missing)");
    if (at != std::string::npos) part.erase(at, 15);
    if (!ModGeneral::FileExists(part)) part = ModMain::GetRealPath(part);
}

const SectionSpec* FindSection(const std::string& code) {
    for (const SectionSpec& s : kSections)
        if (code == s.Code) return &s;
    return nullptr;
}

HijackRow MakeRow(const SectionSpec& section, const std::vector<std::string>& parts) {
    HijackRow row;
    row.Text = section.Category;
    row.Tag = section.Code;
    // The plug-in's description with its ":" and the path from the second
    // character after it; without ":" the path is the part from its second character.
    const std::string item = Part(parts, 1);
    const size_t colon = item.find(':');
    const size_t nameLength = colon == std::string::npos ? 0 : colon + 1;
    for (int column = 1; column <= 3; ++column) {
        const int from = section.Parts[column];
        if (from == kPluginName) row.SubItems[column] = item.substr(0, nameLength);
        else if (from == kPluginPath) row.SubItems[column] = item.size() > nameLength + 1 ? item.substr(nameLength + 1) : "";
        else row.SubItems[column] = Part(parts, from);
    }
    return row;
}

HijackRow RunningProcessRow(const std::string& line) {
    HijackRow row;
    row.Text = kRunningProcess;
    row.Tag = kRunningProcess;
    row.SubItems[1] = line;
    return row;
}

// The whole file; false when it cannot be opened or read.
bool ReadLogFile(const std::string& path, std::string& content) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    struct Closer {
        HANDLE h;
        ~Closer() { CloseHandle(h); }
    } closer{file};
    char buffer[65536];
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file, buffer, sizeof(buffer), &read, nullptr)) return false;
        if (read == 0) return true;
        content.append(buffer, read);
        qov::DoEvents();
    }
}

// Turns the log's lines into the header and the rows, serving the window
// between them (pb1 shows how far). Stops when a newer read took the list over.
void ParseLog(HijackView& view, const std::string& content, unsigned long read) {
    bool inHeader = true;
    bool inRunning = false;
    const std::vector<std::string> lines = SplitLogLines(content);
    qov::Quietly([&] { view.SetBarMax(static_cast<long>(lines.size())); });
    size_t sinceYield = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const long rowsBefore = view.RowCount();
        // A line that fails is passed over; the next one is read.
        qov::Quietly([&] {
            if (line.empty()) {
                inRunning = false;
                return;
            }
            if (inHeader) {
                HijackLogHeader.back() = line;
                HijackLogHeader.emplace_back();
            }
            if (line == kRunningHeader) {
                inRunning = true;
                inHeader = false;
            }
            if (inRunning && !Contains(line, "Running")) {
                view.AddRow(RunningProcessRow(line));
                return;
            }
            std::vector<std::string> parts = SplitParts(line);
            ResolveMissingFile(parts);
            if (const SectionSpec* section = FindSection(parts[0])) view.AddRow(MakeRow(*section, parts));
        });
        if (view.RowCount() != rowsBefore || ++sinceYield >= kLinesPerYield) {
            sinceYield = 0;
            qov::Quietly([&] { view.SetBarValue(static_cast<long>(i + 1)); });
            qov::DoEvents();
            if (read != gReadCount) return;
        }
    }
}

// The log's text in the code page of every other text: a log saved as UTF-16
// (either byte order) or UTF-8 starts with its byte-order mark; anything
// else is taken as it is.
std::string LogText(const std::string& bytes) {
    auto starts = [&](const char* mark, size_t length) { return bytes.compare(0, length, mark, length) == 0; };
    std::wstring wide;
    if (starts("\xFF\xFE", 2) || starts("\xFE\xFF", 2)) {
        const bool bigEndian = bytes[0] == '\xFE';
        wide.reserve(bytes.size() / 2);
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const auto first = static_cast<unsigned char>(bytes[i]);
            const auto second = static_cast<unsigned char>(bytes[i + 1]);
            wide.push_back(static_cast<wchar_t>(bigEndian ? (first << 8) | second : (second << 8) | first));
        }
    } else if (starts("\xEF\xBB\xBF", 3)) {
        const int length = MultiByteToWideChar(CP_UTF8, 0, bytes.data() + 3, static_cast<int>(bytes.size() - 3),
                                               nullptr, 0);
        wide.resize(static_cast<size_t>(std::max(length, 0)));
        if (length > 0)
            MultiByteToWideChar(CP_UTF8, 0, bytes.data() + 3, static_cast<int>(bytes.size() - 3), wide.data(), length);
    } else {
        return bytes;
    }
    return qov::Narrow(wide);
}

// The text after "] " or from the blank after " = " of a startup entry, as
// the file it starts; the entry unchanged when it has neither.
std::string StartupCommandFile(const std::string& item) {
    size_t at = qov::FindNoCase(item, "] ");
    if (at == std::string::npos) at = item.find(" = ");
    if (at == std::string::npos) return item;
    // Both marks are two characters before the kept text: "] " and " =". The
    // blank that follows "=" is no part of the file's name: kept, it would
    // make every such entry a file that is never found.
    std::string file = ModGeneral::NormalizeName(qov::Trim(item.substr(at + 2)));
    if (!ModGeneral::FileExists(file)) file = ModMain::GetRealPath(file);
    if (Contains(file, "~")) file = modPathConv::GetLongPath(file);
    return file;
}

// The default value of a class's in-process server; false when the class is
// not registered (an empty class id is no class).
bool ClassServer(const std::string& classId, std::string& server) {
    using namespace ModMain;
    if (classId.empty()) return false;
    RegistryRoot = HKEY_LOCAL_MACHINE;
    RegistryKey = kClassKey + classId;
    if (!RegistryKeyExists()) return false;
    RegistryKey = kClassKey + classId + kServerSubKey;
    server = ReadRegistryText("");
    return true;
}

// The class id of a downloaded control's entry: from its first "{" up to and
// including the next "}"; "" when it has no such pair.
std::string DownloadClassId(const std::string& item) {
    const size_t open = item.find('{');
    if (open == std::string::npos) return {};
    const size_t close = item.find('}', open);
    if (close == std::string::npos) return {};
    return item.substr(open, close - open + 1);
}

std::string LongIfShort(const std::string& file) {
    return Contains(file, "~") ? modPathConv::GetLongPath(file) : file;
}

// The file of a toolbar button's class; false when the class is not registered.
bool ButtonClassFile(HijackView& view, long i, HijackRow& row, std::string& file) {
    if (!ClassServer(row.SubItems[2], file)) return false;
    if (!ModGeneral::FileExists(file)) file = ModMain::GetRealPath(file);
    file = LongIfShort(file);
    if (file.empty()) {
        row.SubItems[3] += kButtonFileMissing;
        view.SetSubItem(i, 3, row.SubItems[3]);
    }
    return true;
}

// The file of a downloaded control's class: its in-process server, else the
// INF its download information names; false when the class is not registered.
bool DownloadClassFile(HijackView& view, long i, HijackRow& row, std::string& file) {
    const std::string classId = DownloadClassId(row.SubItems[1]);
    if (!ClassServer(classId, file)) return false;
    if (!ModGeneral::FileExists(file)) {
        ModMain::RegistryKey = kDownloadKey + classId + kDownloadSubKey;
        file = ModMain::ReadRegistryText(kDownloadValue);
        if (!ModGeneral::FileExists(file)) file = ModMain::GetRealPath(file);
    }
    file = LongIfShort(file);
    if (file.empty()) {
        row.SubItems[3] += kDownloadFileMissing;
        view.SetSubItem(i, 3, row.SubItems[3]);
    }
    return true;
}

// The file row i is about; false when it can get no verdict.
bool RowFile(HijackView& view, long i, HijackRow& row, const FilterSpec& spec, std::string& file) {
    const std::string& column = row.SubItems[spec.FileColumn];
    switch (spec.Rule) {
        case FileRule::AsIs: file = column; return true;
        case FileRule::RealPath: file = ModMain::GetRealPath(column); return true;
        case FileRule::RealPathIfMissing:
            file = ModGeneral::FileExists(column) ? column : ModMain::GetRealPath(column);
            return true;
        case FileRule::RealPathOrButton:
            if (column.empty()) return ButtonClassFile(view, i, row, file);
            file = ModMain::GetRealPath(column);
            return true;
        case FileRule::StartupCommand: file = StartupCommandFile(column); return true;
        case FileRule::DownloadClass: return DownloadClassFile(view, i, row, file);
    }
    return false;
}

const FilterSpec* FindFilter(const std::string& tag) {
    for (const FilterSpec& f : kFilters)
        if (tag == f.Tag) return &f;
    return nullptr;
}

std::string RowLine(const HijackRow& row) {
    return row.Tag + " - " + row.SubItems[1] + " - " + row.SubItems[2] + "  -  " + row.SubItems[3];
}

}  // namespace

std::vector<std::string> SplitLogLines(const std::string& content) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < content.size(); ++i) {
        if (content[i] != '\r' && content[i] != '\n') continue;
        lines.push_back(content.substr(start, i - start));
        if (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < content.size()) lines.push_back(content.substr(start));
    return lines;
}

void ReadHijackLog(HijackView& view, const std::string& fileName) {
    const unsigned long read = ++gReadCount;
    qov::ErrorTrap trap("FRMA", "ReadHijackLog");
    trap.Do([&] { view.SetBarValue(0); });
    trap.Do([&] { HijackLogHeader.assign(1, std::string()); });
    // The figures of the log before are no result for this one.
    trap.Do([&] {
        HijackSkippedCount = 0;
        HijackSafeCount = 0;
        HijackMalwareCount = 0;
    });
    RefreshHijackStatus(view);
    trap.Do([&] { view.SetCaption("lblHijack", kReadingLog); });

    // From here a statement that fails is passed over without a word.
    qov::Quietly([&] { view.ClearRows(); });
    std::string content;
    bool readable = false;
    qov::Quietly([&] { readable = ReadLogFile(fileName, content); });
    if (read != gReadCount) return;
    if (!readable) {
        qov::Quietly([&] { view.SetCaption("lblHijack", ""); });
        qov::Quietly([&] {
            seams::MessageBox(nullptr, "The HijackThis log \"" + fileName + "\" could not be read.", "QOV",
                              MB_OK | MB_ICONEXCLAMATION);
        });
        return;
    }
    qov::Quietly([&] { content = LogText(content); });
    qov::Quietly([&] { ParseLog(view, content, read); });
    if (read != gReadCount) return;
    content = std::string();
    qov::Quietly([&] {
        if (view.RowCount() == 0) view.SetCaption("lblHijack", kNoEntries);
    });
    qov::Quietly([&] { FilterHijackThisLog(view); });
    // A newer read took the list over while this one waited for the service.
    if (read != gReadCount) return;
    qov::Quietly([&] {
        if (view.NewLogWanted()) CreateHijackLog(view);
    });
}

void FilterHijackThisLog(HijackView& view) {
    qov::ErrorTrap trap("FRMA", "FilterHijackThisLog");
    const unsigned long read = gReadCount;
    long count = 0;
    trap.Do([&] {
        HijackSkippedCount = 0;
        HijackSafeCount = 0;
        HijackMalwareCount = 0;
    });
    trap.Do([&] { view.SetBarValue(0); });
    trap.Do([&] {
        count = view.RowCount();
        view.SetBarMax(count);
    });
    // Last row first: removing row i never moves a row still to be done.
    for (long i = count; i >= 1; --i) {
        if (read != gReadCount) return;
        HijackRow row;
        const FilterSpec* spec = nullptr;
        trap.Do([&] {
            row = view.Row(i);
            view.SetBarValue(view.BarValue() + 1);
            spec = FindFilter(row.Tag);
        });
        if (spec) {
            std::string file;
            bool verdictWanted = false;
            int verdict = ModGeneral::kNotVerified;
            trap.Do([&] { view.SetCaption("lblHijack", kComparing + row.SubItems[spec->StatusColumn]); });
            if (read != gReadCount) return;
            trap.Do([&] { verdictWanted = RowFile(view, i, row, *spec, file); });
            if (verdictWanted) {
                trap.Do([&] { verdict = ModGeneral::Md5OnlineCheck(ModMain::GetMD(file), file); });
                if (read != gReadCount) return;
                trap.Do([&] {
                    if (verdict == ModGeneral::kSafe) {
                        ++HijackSafeCount;
                        view.RemoveRow(i);
                    } else if (verdict == ModGeneral::kMalware) {
                        ++HijackMalwareCount;
                        view.SetSubItem(i, spec->MarkColumn, row.SubItems[spec->MarkColumn] + kMalwareMark);
                    } else {
                        ++HijackSkippedCount;
                    }
                });
            }
        }
        RefreshHijackStatus(view);
        // Every row may take a request and a digest: the window is served
        // between rows, so its status and bar move.
        qov::DoEvents();
    }
}

void RefreshHijackStatus(HijackView& view) {
    qov::ErrorTrap trap("FRMA", "RefreshHijackStatus");
    trap.Do([&] { view.SetCaption("lblHijackSkip", std::to_string(HijackSkippedCount) + " Items Skipped"); });
    trap.Do([&] {
        view.SetCaption("lblHijackGood", std::to_string(HijackSafeCount) + " Items found safe and removed from View");
    });
    trap.Do([&] { view.SetCaption("lblHijackBad", std::to_string(HijackMalwareCount) + " Identified Malware"); });
}

std::string ScrubbedLogPath() { return qov::App::Path() + "\\" + kScrubbedLogName; }

void CreateHijackLog(const HijackView& view) {
    qov::ErrorTrap trap("FRMA", "CreateHijackLog");
    std::string text;
    trap.Do([&] {
        text = "This HijackThis Log file has been scrubbed with Korvalis (QOV) to remove known safe items.\r\n";
        text += "This Items below were identified on " + seams::ServiceUrl("") + " and should be reviewed.\r\n";
        for (const std::string& line : HijackLogHeader) text += line + "\r\n";
        text += "\r\n\r\n";
        const long count = view.RowCount();
        for (long i = 1; i <= count; ++i) text += RowLine(view.Row(i)) + "\r\n";
    });
    const std::string path = ScrubbedLogPath();
    // Only a log that was written is opened: an old one would show another analysis.
    const bool written = trap.Do([&] {
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) qov::RaiseFileError(GetLastError());
        DWORD done = 0;
        const BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
        CloseHandle(file);
        if (!ok || done != text.size()) qov::Raise(qov::errDeviceIO);
    });
    if (written) ModGeneral::ShellExecuteOpen(path, "Open", "", "", SW_SHOWNOACTIVATE);
}

}  // namespace HijackPanel
