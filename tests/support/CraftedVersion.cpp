#include "support/CraftedVersion.h"

#include <cstring>

namespace testsupport {
namespace {

std::string Utf16(const std::wstring& text, bool withNul) {
    std::string bytes;
    for (wchar_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>((c >> 8) & 0xFF));
    }
    if (withNul) bytes.append(2, '\0');
    return bytes;
}

void PadTo4(std::string& bytes) {
    while (bytes.size() % 4) bytes.push_back('\0');
}

std::string FixedPart() {
    std::string fixed(52, '\0');
    Put32(fixed, 0, 0xFEEF04BD);
    Put32(fixed, 4, 0x00010000);
    Put32(fixed, 8, 0x00010002);   // file version 1.2
    Put32(fixed, 12, 0x00030004);  // .3.4
    Put32(fixed, 16, 0x00060006);
    Put32(fixed, 20, 0x00060006);
    Put32(fixed, 24, 0x3F);
    Put32(fixed, 32, 0x40004);
    Put32(fixed, 36, 2);  // DLL
    return fixed;
}

constexpr size_t kTotalAlign = 0x200;

}  // namespace

void Put16(std::string& bytes, size_t at, uint16_t value) { std::memcpy(&bytes[at], &value, 2); }
void Put32(std::string& bytes, size_t at, uint32_t value) { std::memcpy(&bytes[at], &value, 4); }

std::string VersionNode::Bytes() const {
    std::string bytes(6, '\0');
    bytes += Utf16(Key, true);
    PadTo4(bytes);
    bytes += Value;
    if (!Children.empty()) PadTo4(bytes);
    for (size_t i = 0; i < Children.size(); ++i) {
        bytes += Children[i].Bytes();
        if (i + 1 < Children.size()) PadTo4(bytes);
    }
    const size_t valueLength = ValueLength >= 0 ? static_cast<size_t>(ValueLength)
                                                : (Type == 1 ? Value.size() / 2 : Value.size());
    Put16(bytes, 0, static_cast<uint16_t>(Length >= 0 ? static_cast<size_t>(Length) : bytes.size()));
    Put16(bytes, 2, static_cast<uint16_t>(valueLength));
    Put16(bytes, 4, Type);
    return bytes;
}

VersionNode TextValue(const std::wstring& key, const std::wstring& text) {
    VersionNode node;
    node.Key = key;
    node.Type = 1;
    node.Value = Utf16(text, true);
    return node;
}

VersionNode CraftedVersionTree() {
    VersionNode table;
    table.Key = L"040904B0";
    table.Type = 1;
    table.Children = {TextValue(L"CompanyName", L"Crafted Co"), TextValue(L"ProductVersion", L"6.6.6.6")};
    VersionNode strings;
    strings.Key = L"StringFileInfo";
    strings.Type = 1;
    strings.Children = {table};
    VersionNode translation;
    translation.Key = L"Translation";
    translation.Value = std::string("\x09\x04\xB0\x04", 4);
    VersionNode vars;
    vars.Key = L"VarFileInfo";
    vars.Type = 1;
    vars.Children = {translation};
    VersionNode root;
    root.Key = L"VS_VERSION_INFO";
    root.Value = FixedPart();
    root.Children = {strings, vars};
    return root;
}

std::string CraftedImage(const std::string& block, bool pe32) {
    using L = CraftedLayout;
    const size_t used = L::kBlock + block.size();
    const size_t total = (used + kTotalAlign - 1) / kTotalAlign * kTotalAlign;
    std::string bytes(total, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    Put32(bytes, 0x3C, L::kPeHeader);
    const size_t pe = L::kPeHeader;
    bytes.replace(pe, 4, std::string("PE\0\0", 4));
    Put16(bytes, pe + 4, pe32 ? 0x14C : 0x8664);
    Put16(bytes, pe + 6, 1);
    Put16(bytes, pe + 20, pe32 ? 224 : 240);
    Put16(bytes, pe + 22, pe32 ? 0x2102 : 0x2022);
    const size_t opt = pe + 24;
    const uint32_t virtualSize = static_cast<uint32_t>(used - L::kResources);
    const uint32_t imageSize = 0x1000 + (virtualSize + 0xFFF) / 0x1000 * 0x1000;
    Put16(bytes, opt, pe32 ? 0x10B : 0x20B);
    if (pe32) {
        Put32(bytes, opt + 28, 0x10000000);
    } else {
        Put32(bytes, opt + 24, 0x80000000);  // ImageBase 0x180000000
        Put32(bytes, opt + 28, 0x1);
    }
    Put32(bytes, opt + 32, 0x1000);
    Put32(bytes, opt + 36, 0x200);
    Put16(bytes, opt + 40, 5);
    Put16(bytes, opt + 48, 5);
    Put32(bytes, opt + 56, imageSize);
    Put32(bytes, opt + 60, 0x200);
    Put16(bytes, opt + 68, 2);
    const size_t stack = opt + 72;
    if (pe32) {
        Put32(bytes, stack, 0x100000);
        Put32(bytes, stack + 4, 0x1000);
        Put32(bytes, stack + 8, 0x100000);
        Put32(bytes, stack + 12, 0x1000);
    } else {
        Put32(bytes, stack, 0x100000);
        Put32(bytes, stack + 8, 0x1000);
        Put32(bytes, stack + 16, 0x100000);
        Put32(bytes, stack + 24, 0x1000);
    }
    const size_t count = opt + (pe32 ? 92 : 108);
    Put32(bytes, count, 16);
    const size_t resourceDirectory = count + 4 + 2 * 8;
    Put32(bytes, resourceDirectory, L::kResourcesRva);
    Put32(bytes, resourceDirectory + 4, virtualSize);

    const size_t section = L::kSectionTable(pe32);
    bytes.replace(section, 6, ".rsrc\0", 6);
    Put32(bytes, section + 8, virtualSize);
    Put32(bytes, section + 12, L::kResourcesRva);
    Put32(bytes, section + 16, static_cast<uint32_t>(total - L::kResources));
    Put32(bytes, section + 20, L::kResources);
    Put32(bytes, section + 36, 0x40000040);

    Put16(bytes, L::kResources + 14, 1);
    Put32(bytes, L::kRootEntry, 16);
    Put32(bytes, L::kRootEntry + 4, 0x80000000u | (L::kTypeDirectory - L::kResources));
    Put16(bytes, L::kTypeDirectory + 14, 1);
    Put32(bytes, L::kTypeEntry, 1);
    Put32(bytes, L::kTypeEntry + 4, 0x80000000u | (L::kNameDirectory - L::kResources));
    Put16(bytes, L::kNameDirectory + 14, 1);
    Put32(bytes, L::kNameEntry, 0x0409);
    Put32(bytes, L::kNameEntry + 4, L::kDataEntry - L::kResources);
    Put32(bytes, L::kDataEntry, static_cast<uint32_t>(L::kResourcesRva + (L::kBlock - L::kResources)));
    Put32(bytes, L::kDataEntry + 4, static_cast<uint32_t>(block.size()));
    bytes.replace(L::kBlock, block.size(), block);
    return bytes;
}

size_t NodeOffset(const std::string& block, const std::wstring& key) {
    const size_t at = block.find(Utf16(key, true));
    return at == std::string::npos || at < 6 ? std::string::npos : at - 6;
}

std::vector<CraftedCase> HostileVersionFiles() {
    using L = CraftedLayout;
    const VersionNode tree = CraftedVersionTree();
    const std::string block = tree.Bytes();
    const std::string good = CraftedImage(block);
    std::vector<CraftedCase> cases;
    auto patched = [&](const std::string& name, size_t at, uint32_t value, int width = 4) {
        std::string bytes = good;
        if (width == 2)
            Put16(bytes, at, static_cast<uint16_t>(value));
        else
            Put32(bytes, at, value);
        cases.push_back({name, bytes});
    };
    auto withTree = [&](const std::string& name, const VersionNode& changed, bool blockAllowed = false) {
        cases.push_back({name, CraftedImage(changed.Bytes()), blockAllowed});
    };

    patched("data entry outside the image", L::kDataEntry, 0x7FFF0000);
    patched("data size larger than the file", L::kDataEntry + 4, 0x10000000);
    patched("data past the section's raw bytes", L::kDataEntry,
            static_cast<uint32_t>(L::kResourcesRva + good.size() - L::kResources - 8));
    patched("type entry points at the root", L::kRootEntry + 4, 0x80000000u);
    patched("language entry points at its own directory", L::kNameEntry + 4,
            0x80000000u | (L::kNameDirectory - L::kResources));
    patched("directory out of the file", L::kRootEntry + 4, 0x8FFFFFF0u);
    patched("directory claims 65535 entries", L::kTypeDirectory + 14, 0xFFFF, 2);
    patched("empty language directory", L::kNameDirectory + 14, 0, 2);
    patched("empty type directory", L::kTypeDirectory + 14, 0, 2);
    patched("resource directory past the file", L::kPeHeader + 24 + 108 + 4 + 16, 0xFFFFF000);
    patched("section table past the file", L::kPeHeader + 6, 0xFFFF, 2);
    patched("block length 0", L::kBlock, 0, 2);
    patched("block length 0xFFFF", L::kBlock, 0xFFFF, 2);
    {
        std::string bytes = good;
        Put16(bytes, L::kBlock, 0xFFFF);
        Put32(bytes, L::kDataEntry + 4, 0xFFFF);
        cases.push_back({"block length and data size 0xFFFF", bytes});
    }
    {
        VersionNode t = tree;
        t.Children[0].Children[0].Children[0].Length = 0x400;
        withTree("child longer than its parent", t);
    }
    {
        VersionNode t = tree;
        t.Children[0].Length = static_cast<int>(block.size()) + 4;
        withTree("child longer than the block", t);
    }
    {
        VersionNode t = tree;
        VersionNode& company = t.Children[0].Children[0].Children[0];
        company.Value.resize(company.Value.size() - 2);  // the NUL goes
        withTree("text value without its NUL", t);
    }
    {
        VersionNode t = tree;
        VersionNode& translation = t.Children[1].Children[0];
        translation.Length = static_cast<int>(6 + 2 * translation.Key.size());  // ends before the key's NUL
        withTree("key without its NUL", t);
    }
    {
        VersionNode t = tree;
        t.Children[1].Children[0].Value.clear();
        withTree("translation of length 0", t, true);
    }
    {
        VersionNode t = tree;
        VersionNode deep;
        deep.Key = L"x";
        for (int i = 0; i < 12; ++i) {
            VersionNode outer;
            outer.Key = L"x";
            outer.Children = {deep};
            deep = outer;
        }
        t.Children.push_back(deep);
        withTree("structures nested twelve deep", t);
    }
    cases.push_back({"file cut inside the block", good.substr(0, L::kBlock + 20)});
    cases.push_back({"file cut inside the section table", good.substr(0, L::kSectionTable(false) + 10)});
    {
        std::string bytes(64, '\0');
        bytes[0] = 'M';
        bytes[1] = 'Z';
        Put32(bytes, 0x3C, 0xFFFFFFF0);
        cases.push_back({"header offset past the file", bytes});
    }
    {
        // An NE header whose resource table lies far past the file.
        std::string bytes(0x200, '\0');
        bytes[0] = 'M';
        bytes[1] = 'Z';
        Put32(bytes, 0x3C, 0x40);
        bytes[0x40] = 'N';
        bytes[0x41] = 'E';
        Put16(bytes, 0x40 + 0x24, 0xFFF0);  // resource table
        Put16(bytes, 0x40 + 0x26, 0xFFF8);  // resident names
        cases.push_back({"NE resource table past the file", bytes});
        // A version entry of length 0 in a table that runs past the file.
        Put16(bytes, 0x40 + 0x24, 0x100 - 0x40);
        Put16(bytes, 0x100, 4);        // alignment shift
        Put16(bytes, 0x102, 0x8010);   // type: version
        Put16(bytes, 0x104, 0xFFFF);   // count
        Put16(bytes, 0x10A, 0x0010);   // offset
        Put16(bytes, 0x10C, 0);        // length 0
        cases.push_back({"NE version entry of length 0", bytes});
    }
    cases.push_back({"empty file", ""});
    cases.push_back({"only the DOS signature", "MZ"});
    return cases;
}

}  // namespace testsupport
