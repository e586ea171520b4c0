// Strings of a file's version resource and the two path splitters (module
// FileRoutines). Every procedure returns what it has so far ("" by default)
// when something fails; none of them reports an error.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

class CMapFile;

namespace FileRoutines {

// What GetFileInfoRecord gathers about one file.
struct FileInfoRecord {
    std::string FileName;
    std::string FullPath;
    std::string Folder;
    std::string TypeText;
    int64_t Size = 0;
    // The file version from the fixed part: major, minor, build, revision.
    uint16_t Version[4] = {0, 0, 0, 0};
    std::string CompanyName;
    std::string FileDescription;
    std::string FileVersion;
    std::string InternalName;
    std::string LegalCopyright;
    std::string OriginalFileName;
    std::string ProductName;
    std::string ProductVersion;
};

// The CompanyName of the file's version resource under its first
// translation; "" when the file does not exist or has no such value.
std::string GetVersionCompanyName(const std::string& path);
// The text value under `key` ("\StringFileInfo\<translation>\<name>") of a
// version block read by ReadVersionBlock, in the ANSI code page; "" when
// absent. Values longer than 255 characters are cut to 255.
std::string QueryVersionString(const std::string& key, const std::vector<BYTE>& block);
// The text after the last "\"; the whole path without one.
std::string ExtractFileName(const std::string& path);
// The text up to and including the last "\"; "" without one.
std::string ExtractFolderPath(const std::string& path);
// Fills `record` for the file `map` has mapped (its MappedFile).
void GetFileInfoRecord(const CMapFile& map, FileInfoRecord& record);

// The version block of a file, from our own bounds-checked reader
// (profiling/VersionResource); empty when it has none or it is malformed.
std::vector<BYTE> ReadVersionBlock(const std::string& path);
// The first translation of a version block as eight upper-case hex digits
// (language, then code page: "040904B0"); "" when the block has none.
std::string TranslationText(const std::vector<BYTE>& block);

}  // namespace FileRoutines
