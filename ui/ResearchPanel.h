// The "File Researcher" panel: for one file the user picks, its company and
// version, MD5 and CRC-32, folder and name, where it is installed or running,
// and the module names (.DLL, .EXE, .OCX) its bytes mention.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ResearchPanel {

// The eight version strings, in the order they are read.
inline constexpr std::array<const char*, 8> kVersionNames = {
    "CompanyName", "FileDescription", "FileVersion", "InternalName",
    "LegalCopyright", "OriginalFileName", "ProductName", "ProductVersion",
};
struct VersionRecord {
    std::array<std::string, 8> Value;  // in kVersionNames order
    const std::string& CompanyName() const { return Value[0]; }
    const std::string& ProductVersion() const { return Value[7]; }
};

// Fills the record from the file's version resource under its first
// translation; 1 when all eight values were read, 2 otherwise (the reading
// stops at the first missing value; it and the later ones stay "").
long GetFileVersionInformation(const std::string& path, VersionRecord& record);

// The file is read in pieces of this many bytes, never whole.
inline constexpr size_t kModuleScanPiece = 1 << 20;
// The module names the file's bytes mention, upper case: every ".DLL" name,
// then every ".EXE", then every ".OCX", one entry per occurrence. A name runs
// back from its extension to the byte after the nearest backslash or NUL.
std::vector<std::string> ListReferencedModules(const std::string& path, size_t pieceBytes = kModuleScanPiece);
// Adds to `names` every name in `text` that ends with `extension`, taking only
// the occurrences whose last character lies at or after index `from`.
void ExtractModuleNames(const std::string& text, const std::string& extension, std::vector<std::string>& names,
                        size_t from = 0);

// The size as "1.5 KB", "476.83 MB"...
std::string GetFileSizeStr(int64_t size);
// "Unknown" for ""; else the name the file system reports for the path ("" when none).
std::string GetFileNameFromPath(const std::string& path);
// The file's SHA-1 through the digest library (40 characters).
std::string GetFileSHA1(const std::string& path);

// The panel on the main form.
void LoadFileResource(const std::string& path);
void ClearFileResource();
void chkrunning_Click();
void Label19_MouseUp();

}  // namespace ResearchPanel
