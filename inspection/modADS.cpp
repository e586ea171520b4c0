#include "inspection/modADS.h"

#include <windows.h>

#include <memory>
#include <vector>

#include "core/AnsiNames.h"
#include "core/ErrorHandler.h"
#include "core/Globals.h"
#include "core/PathUtil.h"
#include "core/TextUtil.h"
#include "core/FormStatus.h"
#include "platform/FileStreams.h"

namespace modADS {
namespace {

// Streams every NTFS file may carry that say nothing about the file: the
// unnamed data and the encryption marker.
constexpr const wchar_t* kIgnoredStreams[] = {L"::$DATA", L":encryptable:$DATA"};

// Stream lists Windows itself writes, with the verdict each gets. The list is
// compared in lower case; the verdict shows it as the file system names it.
struct KnownList {
    const char* Lowered;
    const char* Verdict;
};
constexpr KnownList kSafeLists[] = {
    {"summaryinformation,", "Safe: "},
    {"encryptable,", "Safe:"},
    {"zone.identifier,", "Safe:"},
};
constexpr const char* kUnknownVerdict = "Unknown Stream: ";

constexpr const char* kStatusLabel = "lblAction";
constexpr const char* kScanningText = "Scanning for Alternate Data Streams....";
constexpr const char* kSearchingText = "Searching for Alternate Data Streams...";

constexpr size_t kDataSuffixLength = 6;  // ":$DATA"

RowTarget g_rows;

// The stream list text and size of a file's listing.
StreamSet Summarise(const std::vector<platform::FileStream>& listing) {
    StreamSet set;
    for (const platform::FileStream& stream : listing) {
        bool ignored = false;
        for (const wchar_t* name : kIgnoredStreams) ignored = ignored || stream.Name == name;
        // A named stream is ":name:$DATA"; the whole name is kept, however long.
        if (ignored || stream.Name.size() < 1 + kDataSuffixLength) continue;
        set.List += qov::Narrow(stream.Name.substr(1, stream.Name.size() - 1 - kDataSuffixLength)) + ",";
        set.Size += stream.Size & 0xFFFFFFFFu;
    }
    return set;
}

struct HandleCloser {
    void operator()(HANDLE h) const { CloseHandle(h); }
};
using FileHandle = std::unique_ptr<void, HandleCloser>;

// The file opened as the stream query wants it: no access rights, no sharing.
FileHandle OpenForQuery(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    return FileHandle(h == INVALID_HANDLE_VALUE ? nullptr : h);
}

}  // namespace

bool ReadFileStreams(const std::string& path, StreamSet& streams) {
    streams = {};
    std::wstring wide = qov::WidePath(path);
    FileHandle file = OpenForQuery(wide);
    if (!file) return false;
    std::vector<platform::FileStream> listing;
    platform::ListFileStreams(file.get(), wide, listing);
    streams = Summarise(listing);
    return true;
}

std::string StreamVerdict(const std::string& list) {
    std::string lowered = qov::LCase(list);
    for (const KnownList& known : kSafeLists)
        if (lowered == known.Lowered) return known.Verdict + list;
    return kUnknownVerdict + list;
}

void SetRowTarget(RowTarget target) { g_rows = std::move(target); }

void ScanFileStreams(const std::string& path) {
    qov::ErrorTrap trap("modADS", "ScanFileStreams");
    if (ModMain::CancelScan) return;
    std::wstring wide;
    FileHandle file;
    trap.Do([&] {
        // The long name: where streams are sibling files (Wine), they sit
        // beside the file's own name, not its short one.
        wide = qov::WidePath(path);
        file = OpenForQuery(wide);
    });
    if (!file) return;
    trap.Do([&] { qov::Status().ShowStatus(kStatusLabel, kScanningText + path); });

    std::vector<platform::FileStream> listing;
    trap.Do([&] { platform::ListFileStreams(file.get(), wide, listing); });
    file.reset();
    StreamSet set = Summarise(listing);
    if (set.List.empty()) return;
    trap.Do([&] {
        if (g_rows) g_rows({path, StreamVerdict(set.List), std::to_string(set.Size)});
    });
}

void ADSFolderScan(const std::string& folder) {
    qov::ErrorTrap trap("modADS", "ADSFolderScan");
    trap.Do([&] { qov::Status().ShowStatus(kStatusLabel, kSearchingText + folder); });
    // Listed in UTF-16 (ForEachEntry): a name outside the code page keeps a
    // form that opens, so neither it nor a folder's whole tree is passed over.
    trap.Do([&] {
        qov::ForEachEntry(folder + "*.*", [&](const qov::FoundEntry& found) {
            if (ModMain::CancelScan) return false;
            const std::string name = ModMain::CutAtNull(found.Name);
            // "." and "..", and dot-files and dot-folders alike, are passed over.
            if (!name.empty() && name[0] != '.') {
                if (found.IsFolder())
                    ADSFolderScan(folder + name + "\\");
                else
                    ScanFileStreams(folder + name);
            }
            qov::DoEvents();
            return true;
        });
    });
}

}  // namespace modADS
