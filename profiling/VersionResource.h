// A file's version information, read by our own reader over the file's bytes
// (module VersionResource). The file is hostile: the platform's version
// functions trust its resource tables and version block and can be made to
// read past the image or overwrite their own heap, which no handler of ours
// can catch. Here every offset and length, on the way to the block and inside
// it, is checked against the file and against the structure that holds it;
// whatever is out of bounds means "no version information". Nothing is ever
// allocated from a length the file gives beyond what the file itself holds.
//
// Executables: PE32 and PE32+ (the resource directory, type 16, the entry
// named 1, one language entry, its data entry). NE
// (16-bit) executables and everything else have no version information here.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace VersionResource {

// The largest block there is: its length field has 16 bits.
inline constexpr size_t kMaxBlockBytes = 0xFFFF;

// The file's version block (VS_VERSIONINFO as stored in its resource), whole
// and well-formed; empty when the file has none, cannot be read, or anything
// on the way to the block or inside it is out of bounds. Its size is never
// above the file's size nor kMaxBlockBytes.
std::vector<BYTE> ReadBlock(const std::string& path);

// True when `size` bytes at `data` begin with a whole, well-formed version
// block: the root "VS_VERSION_INFO" and every child inside its parent, every
// key and text value ended by its NUL inside its own structure.
bool IsWellFormed(const BYTE* data, size_t size);

// One value found by Find: its bytes inside the block and whether they are
// text (UTF-16).
struct Value {
    bool Found = false;
    bool Text = false;
    const BYTE* Data = nullptr;
    size_t Bytes = 0;
};

// The value under `key`, named as the platform's query names it: "\" for the
// fixed part, "\VarFileInfo\Translation", "\StringFileInfo\040904E4\Name".
// Keys compare without regard to case; empty parts of the key are skipped.
Value Find(const std::vector<BYTE>& block, const std::string& key);

// The fixed part (signature 0xFEEF04BD); false when absent or short.
bool FixedInfo(const std::vector<BYTE>& block, VS_FIXEDFILEINFO& fixed);

// The translations of "\VarFileInfo\Translation", each language << 16 |
// code page, in their order; empty when there is none.
std::vector<uint32_t> Translations(const std::vector<BYTE>& block);

// The text under `key` in the ANSI code page, up to its NUL (as the A query
// gives it); false when the key is absent. A value of length 0 is present
// and empty.
bool QueryString(const std::vector<BYTE>& block, const std::string& key, std::string& text);

}  // namespace VersionResource
