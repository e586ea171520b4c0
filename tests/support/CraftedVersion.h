// Executables with version resources written byte by byte: a well-formed
// PE32 or PE32+ image whose one resource is a version block, and the hostile
// variants of it that a version reader must refuse without harm.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// One structure of a version block: wLength, wValueLength, wType, key, value,
// children. Lengths are computed by Bytes() unless set.
struct VersionNode {
    std::wstring Key;
    uint16_t Type = 0;          // 1: text
    std::string Value;          // raw bytes
    int ValueLength = -1;       // -1: from Value (characters for text, bytes else)
    std::vector<VersionNode> Children;
    int Length = -1;            // -1: the bytes written

    std::string Bytes() const;
};

// A text value: the UTF-16 text with its NUL.
VersionNode TextValue(const std::wstring& key, const std::wstring& text);
// The usual block: fixed part (file version 1.2.3.4), StringFileInfo /
// "040904B0" / CompanyName "Crafted Co" and ProductVersion "6.6.6.6", and
// VarFileInfo / Translation 0x0409 0x04B0.
VersionNode CraftedVersionTree();

// Offsets of the parts of a crafted image, from the file's start.
struct CraftedLayout {
    static constexpr size_t kPeHeader = 0x40;
    static constexpr size_t kSectionTable(bool pe32) { return kPeHeader + 24 + (pe32 ? 224 : 240); }
    static constexpr size_t kResources = 0x200;          // the section's raw data, RVA 0x1000
    static constexpr uint32_t kResourcesRva = 0x1000;
    static constexpr size_t kRootEntry = kResources + 0x10;       // type 16
    static constexpr size_t kTypeDirectory = kResources + 0x18;
    static constexpr size_t kTypeEntry = kResources + 0x28;       // name 1
    static constexpr size_t kNameDirectory = kResources + 0x30;
    static constexpr size_t kNameEntry = kResources + 0x40;       // language 0x0409
    static constexpr size_t kDataEntry = kResources + 0x48;       // RVA, size
    static constexpr size_t kBlock = kResources + 0x58;
};

// The image with `block` as its version resource: PE32+ unless `pe32`.
std::string CraftedImage(const std::string& block, bool pe32 = false);

// The offset in `block` of the structure whose key is `key` (npos when none).
size_t NodeOffset(const std::string& block, const std::wstring& key);

void Put16(std::string& bytes, size_t at, uint16_t value);
void Put32(std::string& bytes, size_t at, uint32_t value);

// One hostile file: what it is, its bytes, and whether a reader may still
// find a (well-formed) block in it whose answers are all empty.
struct CraftedCase {
    std::string Name;
    std::string Bytes;
    bool BlockAllowed = false;
};
// Every hostile variant: data entry outside the image, data larger than the
// file, directories pointing at themselves or out of the file, an empty
// language directory, block lengths 0 and 0xFFFF, a child longer than its
// parent, a value or key without its NUL, a translation of length 0, NE
// tables that overrun, truncated and tiny files.
std::vector<CraftedCase> HostileVersionFiles();

}  // namespace testsupport
