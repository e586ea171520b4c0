#include "profiling/FileRoutines.h"

#include <cstdio>

#include "core/ErrorHandler.h"
#include "core/PathUtil.h"
#include "profiling/CMapFile.h"
#include "profiling/VersionResource.h"

namespace FileRoutines {
namespace {

// The receiving buffer of a text value holds this many characters.
constexpr size_t kMaxValueChars = 255;

std::string StringKey(const std::string& translation, const char* name) {
    return "\\StringFileInfo\\" + translation + "\\" + name;
}

const char* TypeText(DWORD fileType) {
    switch (fileType) {
        case VFT_APP: return "Application";
        case VFT_DLL: return "DLL Library";
        case VFT_DRV: return "Driver";
        case VFT_FONT: return "Font";
        case VFT_VXD: return "VXD File";
        case VFT_STATIC_LIB: return "Static Library";
        default: return "Unknown";
    }
}

}  // namespace

std::vector<BYTE> ReadVersionBlock(const std::string& path) { return VersionResource::ReadBlock(path); }

std::string TranslationText(const std::vector<BYTE>& block) {
    const std::vector<uint32_t> translations = VersionResource::Translations(block);
    if (translations.empty()) return {};
    // Unsigned 32-bit: languages and code pages from 0x8000 up (UTF-8 is
    // 0xFDE9) must not turn negative on the way.
    char text[9];
    std::snprintf(text, sizeof(text), "%08X", static_cast<unsigned>(translations.front()));
    return text;
}

std::string QueryVersionString(const std::string& key, const std::vector<BYTE>& block) {
    std::string result;
    qov::Quietly([&] {
        if (!VersionResource::QueryString(block, key, result)) result.clear();
        if (result.size() > kMaxValueChars) result.resize(kMaxValueChars);
    });
    return result;
}

std::string GetVersionCompanyName(const std::string& path) {
    std::string result;
    qov::Quietly([&] {
        if (!ModGeneral::FileExists(path)) return;
        std::vector<BYTE> block = ReadVersionBlock(path);
        std::string translation = TranslationText(block);
        if (translation.empty()) return;
        result = QueryVersionString(StringKey(translation, "CompanyName"), block);
    });
    return result;
}

std::string ExtractFileName(const std::string& path) {
    size_t slash = path.rfind('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtractFolderPath(const std::string& path) {
    size_t slash = path.rfind('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void GetFileInfoRecord(const CMapFile& map, FileInfoRecord& record) {
    qov::Quietly([&] {
        const std::string path = map.MappedFile();
        std::vector<BYTE> block = ReadVersionBlock(path);
        VS_FIXEDFILEINFO fixed{};
        const bool hasFixed = VersionResource::FixedInfo(block, fixed);
        record.FileName = ExtractFileName(path);
        record.FullPath = path;
        record.Folder = ExtractFolderPath(path);
        record.TypeText = TypeText(hasFixed ? fixed.dwFileType : VFT_UNKNOWN);
        record.Size = ModGeneral::SafeFileLen(path);
        if (hasFixed) {
            record.Version[0] = HIWORD(fixed.dwFileVersionMS);
            record.Version[1] = LOWORD(fixed.dwFileVersionMS);
            record.Version[2] = HIWORD(fixed.dwFileVersionLS);
            record.Version[3] = LOWORD(fixed.dwFileVersionLS);
        }
        const std::string translation = TranslationText(block);
        if (translation.empty()) return;
        record.CompanyName = QueryVersionString(StringKey(translation, "CompanyName"), block);
        record.FileDescription = QueryVersionString(StringKey(translation, "FileDescription"), block);
        record.FileVersion = QueryVersionString(StringKey(translation, "FileVersion"), block);
        record.InternalName = QueryVersionString(StringKey(translation, "InternalName"), block);
        record.LegalCopyright = QueryVersionString(StringKey(translation, "LegalCopyright"), block);
        record.OriginalFileName = QueryVersionString(StringKey(translation, "OriginalFileName"), block);
        record.ProductName = QueryVersionString(StringKey(translation, "ProductName"), block);
        record.ProductVersion = QueryVersionString(StringKey(translation, "ProductVersion"), block);
    });
}

}  // namespace FileRoutines
