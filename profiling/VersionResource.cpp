#include "profiling/VersionResource.h"

#include <algorithm>
#include <cstring>

#include "core/ErrorHandler.h"

namespace VersionResource {
namespace {

constexpr uint16_t kResourceTypeVersion = 16;
constexpr uint16_t kVersionResourceName = 1;
constexpr uint32_t kSubdirectoryBit = 0x80000000u;
constexpr uint32_t kFixedSignature = 0xFEEF04BDu;
constexpr size_t kNodeHeader = 6;  // wLength, wValueLength, wType
// VS_VERSIONINFO > StringFileInfo > StringTable > String is four levels; a
// block nested deeper than this is not one the platform writes.
constexpr int kMaxDepth = 8;

uint16_t Word(const BYTE* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Dword(const BYTE* p) { return Word(p) | static_cast<uint32_t>(Word(p + 2)) << 16; }
size_t Align4(size_t n) { return (n + 3) & ~static_cast<size_t>(3); }

// Reads at offsets of an open file, never outside it. Pieces are read only
// after their offset and length were checked against the file's size, so a
// buffer is never larger than the file.
class BoundedFile {
public:
    explicit BoundedFile(const std::string& path) {
        handle_ = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        LARGE_INTEGER size{};
        if (handle_ != INVALID_HANDLE_VALUE && GetFileSizeEx(handle_, &size)) size_ = static_cast<uint64_t>(size.QuadPart);
    }
    ~BoundedFile() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    BoundedFile(const BoundedFile&) = delete;
    BoundedFile& operator=(const BoundedFile&) = delete;

    bool Holds(uint64_t offset, uint64_t bytes) const { return offset <= size_ && bytes <= size_ - offset; }

    bool Read(uint64_t offset, void* into, size_t bytes) const {
        if (handle_ == INVALID_HANDLE_VALUE || !Holds(offset, bytes)) return false;
        BYTE* out = static_cast<BYTE*>(into);
        while (bytes > 0) {
            OVERLAPPED at{};
            at.Offset = static_cast<DWORD>(offset);
            at.OffsetHigh = static_cast<DWORD>(offset >> 32);
            const DWORD piece = bytes > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes);
            DWORD read = 0;
            if (!ReadFile(handle_, out, piece, &read, &at) || read == 0) return false;
            out += read;
            offset += read;
            bytes -= read;
        }
        return true;
    }

    // `bytes` from `offset` into a buffer of exactly that size; empty when
    // they are not all inside the file.
    std::vector<BYTE> ReadBytes(uint64_t offset, size_t bytes) const {
        if (!Holds(offset, bytes)) return {};
        std::vector<BYTE> data(bytes);
        if (!Read(offset, data.data(), bytes)) return {};
        return data;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    uint64_t size_ = 0;
};

struct Section {
    uint32_t VirtualAddress = 0;
    uint32_t RawSize = 0;
    uint32_t RawOffset = 0;
};

// The file offset of `bytes` bytes at `rva`, when they all lie in the raw
// data of one section (what the file holds of it).
bool RvaToOffset(const std::vector<Section>& sections, uint32_t rva, uint64_t bytes, uint64_t& offset) {
    for (const Section& s : sections) {
        if (rva < s.VirtualAddress) continue;
        const uint64_t into = rva - s.VirtualAddress;
        if (into >= s.RawSize || bytes > s.RawSize - into) continue;
        offset = s.RawOffset + into;
        return true;
    }
    return false;
}

// One entry of a resource directory.
struct DirEntry {
    uint32_t Name = 0;
    uint32_t Target = 0;
    bool IdNamed() const { return (Name & kSubdirectoryBit) == 0; }
    bool Subdirectory() const { return (Target & kSubdirectoryBit) != 0; }
    uint32_t TargetOffset() const { return Target & ~kSubdirectoryBit; }
};

// The entries of the directory at `offset` from the resource root; false
// when the directory or any of its entries lies outside the file's sections.
bool ReadDirectory(const BoundedFile& file, const std::vector<Section>& sections, uint32_t rootRva, uint32_t offset,
                   std::vector<DirEntry>& entries) {
    entries.clear();
    const uint64_t rva = static_cast<uint64_t>(rootRva) + offset;
    if (rva > 0xFFFFFFFFu) return false;
    uint64_t at = 0;
    BYTE header[16];
    if (!RvaToOffset(sections, static_cast<uint32_t>(rva), sizeof(header), at) || !file.Read(at, header, sizeof(header)))
        return false;
    const uint64_t count = static_cast<uint64_t>(Word(header + 12)) + Word(header + 14);
    if (count == 0) return true;
    if (rva + sizeof(header) > 0xFFFFFFFFu) return false;
    if (!RvaToOffset(sections, static_cast<uint32_t>(rva + sizeof(header)), count * 8, at)) return false;
    const std::vector<BYTE> raw = file.ReadBytes(at, static_cast<size_t>(count * 8));
    if (raw.empty()) return false;
    entries.resize(static_cast<size_t>(count));
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i].Name = Dword(&raw[i * 8]);
        entries[i].Target = Dword(&raw[i * 8 + 4]);
    }
    return true;
}

const DirEntry* FindId(const std::vector<DirEntry>& entries, uint32_t id) {
    for (const DirEntry& e : entries)
        if (e.IdNamed() && e.Name == id) return &e;
    return nullptr;
}

// The language entry the platform's own lookup takes: neutral, then the
// user's and the system's default languages, then US English, then the
// first listed.
const DirEntry* PickLanguage(const std::vector<DirEntry>& entries) {
    const uint32_t preferred[] = {0, GetUserDefaultLangID(), GetSystemDefaultLangID(), 0x0409};
    for (uint32_t language : preferred)
        if (const DirEntry* e = FindId(entries, language)) return e;
    return entries.empty() ? nullptr : &entries.front();
}

// The version block of a PE32 or PE32+ image; empty on anything out of bounds.
std::vector<BYTE> ReadPEBlock(const BoundedFile& file, uint32_t peOffset) {
    BYTE fileHeader[24];  // signature and COFF file header
    if (!file.Read(peOffset, fileHeader, sizeof(fileHeader))) return {};
    const uint32_t sectionCount = Word(fileHeader + 6);
    const uint32_t optionalSize = Word(fileHeader + 20);
    if (sectionCount == 0) return {};
    const uint64_t optionalAt = static_cast<uint64_t>(peOffset) + sizeof(fileHeader);
    const std::vector<BYTE> optional = file.ReadBytes(optionalAt, optionalSize);
    if (optional.size() < 2) return {};
    // Where the data directories begin: after the fields of the format the
    // magic names; the resource directory is the third of them.
    size_t countAt = 0;
    switch (Word(optional.data())) {
        case 0x10B: countAt = 92; break;
        case 0x20B: countAt = 108; break;
        default: return {};
    }
    const size_t resourceAt = countAt + 4 + 2 * 8;
    if (optional.size() < resourceAt + 8 || Dword(&optional[countAt]) < 3) return {};
    const uint32_t rootRva = Dword(&optional[resourceAt]);
    if (rootRva == 0) return {};

    const std::vector<BYTE> table = file.ReadBytes(optionalAt + optionalSize, sectionCount * 40);
    if (table.empty()) return {};
    std::vector<Section> sections(sectionCount);
    for (size_t i = 0; i < sections.size(); ++i) {
        const BYTE* s = &table[i * 40];
        sections[i].VirtualAddress = Dword(s + 12);
        sections[i].RawSize = Dword(s + 16);
        sections[i].RawOffset = Dword(s + 20);
    }

    // Three levels (type, name, language), each followed once: a directory
    // that names itself or an earlier one is never walked again.
    std::vector<DirEntry> entries;
    if (!ReadDirectory(file, sections, rootRva, 0, entries)) return {};
    const DirEntry* type = FindId(entries, kResourceTypeVersion);
    if (!type || !type->Subdirectory()) return {};
    if (!ReadDirectory(file, sections, rootRva, type->TargetOffset(), entries)) return {};
    // Only the version resource named 1 counts, as for the platform.
    const DirEntry* named = FindId(entries, kVersionResourceName);
    if (!named || !named->Subdirectory()) return {};
    if (!ReadDirectory(file, sections, rootRva, named->TargetOffset(), entries)) return {};
    const DirEntry* language = PickLanguage(entries);
    if (!language || language->Subdirectory()) return {};

    const uint64_t dataEntryRva = static_cast<uint64_t>(rootRva) + language->TargetOffset();
    uint64_t at = 0;
    BYTE dataEntry[16];
    if (dataEntryRva > 0xFFFFFFFFu ||
        !RvaToOffset(sections, static_cast<uint32_t>(dataEntryRva), sizeof(dataEntry), at) ||
        !file.Read(at, dataEntry, sizeof(dataEntry)))
        return {};
    const uint32_t dataRva = Dword(dataEntry);
    const uint32_t dataSize = Dword(dataEntry + 4);
    if (dataSize < kNodeHeader || !RvaToOffset(sections, dataRva, dataSize, at) || !file.Holds(at, dataSize))
        return {};
    BYTE length[2];
    if (!file.Read(at, length, sizeof(length))) return {};
    const size_t blockBytes = Word(length);
    if (blockBytes < kNodeHeader || blockBytes > dataSize) return {};
    std::vector<BYTE> block = file.ReadBytes(at, blockBytes);
    if (!IsWellFormed(block.data(), block.size())) return {};
    return block;
}

// One structure of a version block, its parts as offsets into the block.
struct Node {
    size_t Begin = 0;
    size_t End = 0;
    uint16_t ValueLength = 0;
    bool Text = false;
    size_t KeyBegin = 0;
    size_t KeyChars = 0;
    size_t ValueBegin = 0;
    size_t ValueBytes = 0;   // inside the node
    size_t ChildrenBegin = 0;
};

// The structure at `begin`, which must lie whole before `limit`; false when
// it does not, or its key runs to its end without a NUL.
bool ParseNode(const BYTE* data, size_t begin, size_t limit, Node& node) {
    if (begin > limit || limit - begin < kNodeHeader) return false;
    const size_t length = Word(data + begin);
    if (length < kNodeHeader || length > limit - begin) return false;
    node.Begin = begin;
    node.End = begin + length;
    node.ValueLength = Word(data + begin + 2);
    node.Text = Word(data + begin + 4) == 1;
    node.KeyBegin = begin + kNodeHeader;
    size_t at = node.KeyBegin;
    while (at + 2 <= node.End && Word(data + at) != 0) at += 2;
    if (at + 2 > node.End) return false;
    node.KeyChars = (at - node.KeyBegin) / 2;
    node.ValueBegin = Align4(at + 2);
    const size_t declared = node.Text ? static_cast<size_t>(node.ValueLength) * 2 : node.ValueLength;
    if (declared == 0) {
        node.ValueBegin = std::min(node.ValueBegin, node.End);
        node.ValueBytes = 0;
    } else if (node.Text) {
        // Text lengths are often counted in bytes rather than characters:
        // the text is whatever of it lies in the node, and must end there.
        if (node.ValueBegin >= node.End) return false;
        node.ValueBytes = std::min(declared, node.End - node.ValueBegin);
        size_t end = node.ValueBegin;
        while (end + 2 <= node.End && Word(data + end) != 0) end += 2;
        if (end + 2 > node.End) return false;
    } else {
        if (node.ValueBegin > node.End || declared > node.End - node.ValueBegin) return false;
        node.ValueBytes = declared;
    }
    node.ChildrenBegin = Align4(node.ValueBegin + declared);
    return true;
}

// The next child at or after `at` inside `parent`; false at the end of the
// children (a zero length is padding and ends them too) or when the child
// does not lie whole inside its parent (then `bad` is set).
bool NextChild(const BYTE* data, const Node& parent, size_t& at, Node& child, bool& bad) {
    if (at >= parent.End || parent.End - at < kNodeHeader) return false;
    if (Word(data + at) == 0) return false;
    if (!ParseNode(data, at, parent.End, child)) {
        bad = true;
        return false;
    }
    at = Align4(child.End);
    return true;
}

bool CheckTree(const BYTE* data, const Node& node, int depth) {
    if (depth > kMaxDepth) return false;
    size_t at = node.ChildrenBegin;
    Node child;
    bool bad = false;
    while (NextChild(data, node, at, child, bad))
        if (!CheckTree(data, child, depth + 1)) return false;
    return !bad;
}

bool KeyEquals(const BYTE* data, const Node& node, const std::wstring& name) {
    if (node.KeyChars != name.size()) return false;
    std::wstring key(node.KeyChars, L'\0');
    for (size_t i = 0; i < node.KeyChars; ++i) key[i] = static_cast<wchar_t>(Word(data + node.KeyBegin + 2 * i));
    std::wstring wanted = name;
    if (!key.empty()) CharLowerBuffW(key.data(), static_cast<DWORD>(key.size()));
    if (!wanted.empty()) CharLowerBuffW(wanted.data(), static_cast<DWORD>(wanted.size()));
    return key == wanted;
}

std::wstring Wide(const std::string& text) {
    if (text.empty()) return {};
    const int chars = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (chars <= 0) return {};
    std::wstring wide(static_cast<size_t>(chars), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), chars);
    return wide;
}

// The root structure of a block, limited to the block's own length.
bool ParseRoot(const BYTE* data, size_t size, Node& root) {
    if (!data || size < kNodeHeader) return false;
    if (!ParseNode(data, 0, size, root)) return false;
    return KeyEquals(data, root, L"VS_VERSION_INFO");
}

}  // namespace

bool IsWellFormed(const BYTE* data, size_t size) {
    Node root;
    return ParseRoot(data, size, root) && CheckTree(data, root, 0);
}

std::vector<BYTE> ReadBlock(const std::string& path) {
    std::vector<BYTE> block;
    qov::Quietly([&] {
        if (path.empty()) return;
        BoundedFile file(path);
        BYTE dos[64];
        if (!file.Read(0, dos, sizeof(dos)) || Word(dos) != 0x5A4D) return;
        const uint32_t headerAt = Dword(dos + 0x3C);
        BYTE signature[4];
        if (!file.Read(headerAt, signature, sizeof(signature))) return;
        // Only PE images: an NE (16-bit) file has no version information here.
        if (Dword(signature) != 0x00004550) return;
        block = ReadPEBlock(file, headerAt);
    });
    return block;
}

Value Find(const std::vector<BYTE>& block, const std::string& key) {
    Value value;
    const BYTE* data = block.data();
    Node node;
    if (!ParseRoot(data, block.size(), node)) return value;
    size_t start = 0;
    int depth = 0;
    while (start < key.size()) {
        const size_t slash = key.find('\\', start);
        const size_t end = slash == std::string::npos ? key.size() : slash;
        if (end > start) {
            if (++depth > kMaxDepth) return value;
            const std::wstring name = Wide(key.substr(start, end - start));
            size_t at = node.ChildrenBegin;
            Node child;
            bool bad = false;
            bool found = false;
            while (NextChild(data, node, at, child, bad)) {
                if (KeyEquals(data, child, name)) {
                    found = true;
                    break;
                }
            }
            if (!found) return value;
            node = child;
        }
        start = end + 1;
    }
    value.Found = true;
    value.Text = node.Text;
    value.Data = data + node.ValueBegin;
    value.Bytes = node.ValueBytes;
    return value;
}

bool FixedInfo(const std::vector<BYTE>& block, VS_FIXEDFILEINFO& fixed) {
    const Value value = Find(block, "\\");
    if (!value.Found || value.Bytes < sizeof(VS_FIXEDFILEINFO) || Dword(value.Data) != kFixedSignature) return false;
    std::memcpy(&fixed, value.Data, sizeof(fixed));
    return true;
}

std::vector<uint32_t> Translations(const std::vector<BYTE>& block) {
    std::vector<uint32_t> found;
    const Value value = Find(block, "\\VarFileInfo\\Translation");
    if (!value.Found) return found;
    for (size_t at = 0; at + 4 <= value.Bytes; at += 4)
        found.push_back(static_cast<uint32_t>(Word(value.Data + at)) << 16 | Word(value.Data + at + 2));
    return found;
}

bool QueryString(const std::vector<BYTE>& block, const std::string& key, std::string& text) {
    text.clear();
    const Value value = Find(block, key);
    if (!value.Found) return false;
    std::wstring wide;
    for (size_t at = 0; at + 2 <= value.Bytes; at += 2) {
        const wchar_t c = static_cast<wchar_t>(Word(value.Data + at));
        if (c == 0) break;
        wide.push_back(c);
    }
    if (wide.empty()) return true;
    const int bytes = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                          nullptr);
    if (bytes <= 0) return true;
    text.assign(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), text.data(), bytes, nullptr, nullptr);
    return true;
}

}  // namespace VersionResource
