// Our version reader against the platform's version functions on well-formed
// files (our fixtures, crafted images, every executable of the prefix's
// system folder), and on hostile files, where only ours is called: each gives
// no version information, without a crash and without an allocation larger
// than the file.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "profiling/CMapFile.h"
#include "profiling/Exclusions.h"
#include "profiling/FileRoutines.h"
#include "profiling/VersionResource.h"
#include "support/CraftedVersion.h"
#include "support/TestUtil.h"

// Every allocation of the program goes through here, so a test can see the
// largest one made while the reader runs.
namespace {
bool g_watchAllocations = false;
size_t g_largestAllocation = 0;
}  // namespace

void* operator new(std::size_t bytes) {
    if (g_watchAllocations) g_largestAllocation = std::max(g_largestAllocation, bytes);
    // The process heap rather than malloc, so the compiler sees no pairing
    // of operator new with free.
    if (void* p = HeapAlloc(GetProcessHeap(), 0, bytes ? bytes : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    if (p) HeapFree(GetProcessHeap(), 0, p);
}
void operator delete(void* p, std::size_t) noexcept {
    if (p) HeapFree(GetProcessHeap(), 0, p);
}

namespace {

using testsupport::CraftedImage;
using testsupport::CraftedVersionTree;
using testsupport::TempDir;

// The names a caller of the program asks for, and one the fixtures leave empty.
const char* const kNames[] = {"CompanyName",    "FileDescription", "FileVersion", "InternalName",
                              "LegalCopyright", "OriginalFileName", "ProductName", "ProductVersion",
                              "Comments"};

struct Answers {
    bool HasBlock = false;
    bool HasFixed = false;
    DWORD FileVersionMS = 0, FileVersionLS = 0, FileType = 0;
    std::string Translation;
    std::vector<int> Present;  // per kNames: 1 present, 0 absent
    std::vector<std::string> Values;
};

std::string TranslationOf(const void* value) {
    WORD pair[2];
    std::memcpy(pair, value, sizeof(pair));
    char text[9];
    std::snprintf(text, sizeof(text), "%08X", static_cast<unsigned>(pair[0]) << 16 | pair[1]);
    return text;
}

// What the platform answers; only ever asked about well-formed files.
Answers Platform(const std::string& path) {
    Answers a;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0) return a;
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, block.data())) return a;
    a.HasBlock = true;
    void* value = nullptr;
    UINT length = 0;
    if (VerQueryValueA(block.data(), "\\", &value, &length) && value && length >= sizeof(VS_FIXEDFILEINFO)) {
        VS_FIXEDFILEINFO fixed;
        std::memcpy(&fixed, value, sizeof(fixed));
        if (fixed.dwSignature == 0xFEEF04BD) {
            a.HasFixed = true;
            a.FileVersionMS = fixed.dwFileVersionMS;
            a.FileVersionLS = fixed.dwFileVersionLS;
            a.FileType = fixed.dwFileType;
        }
    }
    if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length) || !value || length < 4)
        return a;
    a.Translation = TranslationOf(value);
    for (const char* name : kNames) {
        const std::string key = "\\StringFileInfo\\" + a.Translation + "\\" + name;
        const bool found = VerQueryValueA(block.data(), key.c_str(), &value, &length) != 0;
        a.Present.push_back(found ? 1 : 0);
        // A value of length 0 is empty, whatever the pointer points at.
        const char* text = static_cast<const char*>(value);
        a.Values.push_back(found && value && length > 0 ? std::string(text, strnlen(text, 255)) : "");
    }
    return a;
}

// What our reader answers, through the procedures the program calls.
Answers Ours(const std::string& path, bool lowerCaseKeys = false) {
    Answers a;
    const std::vector<BYTE> block = FileRoutines::ReadVersionBlock(path);
    if (block.empty()) return a;
    a.HasBlock = true;
    VS_FIXEDFILEINFO fixed{};
    if (VersionResource::FixedInfo(block, fixed)) {
        a.HasFixed = true;
        a.FileVersionMS = fixed.dwFileVersionMS;
        a.FileVersionLS = fixed.dwFileVersionLS;
        a.FileType = fixed.dwFileType;
    }
    a.Translation = FileRoutines::TranslationText(block);
    if (a.Translation.empty()) return a;
    for (const char* name : kNames) {
        std::string key = "\\StringFileInfo\\" + a.Translation + "\\" + name;
        if (lowerCaseKeys) CharLowerBuffA(key.data(), static_cast<DWORD>(key.size()));
        a.Present.push_back(VersionResource::Find(block, key).Found ? 1 : 0);
        a.Values.push_back(FileRoutines::QueryVersionString(key, block));
    }
    return a;
}

void ExpectSameAnswers(const std::string& path) {
    SCOPED_TRACE(path);
    const Answers platform = Platform(path);
    const Answers ours = Ours(path);
    EXPECT_EQ(ours.HasBlock, platform.HasBlock);
    EXPECT_EQ(ours.HasFixed, platform.HasFixed);
    EXPECT_EQ(ours.FileVersionMS, platform.FileVersionMS);
    EXPECT_EQ(ours.FileVersionLS, platform.FileVersionLS);
    EXPECT_EQ(ours.FileType, platform.FileType);
    EXPECT_EQ(ours.Translation, platform.Translation);
    EXPECT_EQ(ours.Present, platform.Present);
    EXPECT_EQ(ours.Values, platform.Values);
    EXPECT_EQ(Ours(path, true).Values, platform.Values) << "keys in lower case";
    EXPECT_EQ(FileRoutines::GetVersionCompanyName(path), platform.Values.empty() ? "" : platform.Values[0]);
}

std::string BinPath(const std::string& name) { return testsupport::BinFolder() + name; }

// The usual crafted block with a value of length 0 beside the others.
std::string CraftedBlockWithEmptyValue() {
    testsupport::VersionNode tree = CraftedVersionTree();
    testsupport::VersionNode comments;
    comments.Key = L"Comments";
    comments.Type = 1;
    tree.Children[0].Children[0].Children.push_back(comments);
    return tree.Bytes();
}

}  // namespace

TEST(VersionReader, SameAnswersAsThePlatformOnOurFixturesAndCraftedImages) {
    TempDir dir;
    std::vector<std::string> paths;
    for (const char* f : {"acme", "unicode", "utf8", "highlang", "twotrans", "nocompany", "notrans", "longname",
                          "plain", "twolang", "frenchonly", "named2", "type0", "type7"})
        paths.push_back(BinPath(std::string("verfix_") + f + ".dll"));
    for (const char* f : {"rescomplete", "resnodesc", "reshigh"}) paths.push_back(BinPath(std::string("research\\") + f + ".dll"));
    paths.push_back(BinPath("hasher.dll"));
    paths.push_back(dir.Write("crafted64.dll", CraftedImage(CraftedVersionTree().Bytes())));
    paths.push_back(dir.Write("crafted32.dll", CraftedImage(CraftedVersionTree().Bytes(), true)));
    paths.push_back(dir.Write("emptyvalue.dll", CraftedImage(CraftedBlockWithEmptyValue())));
    for (const std::string& path : paths) {
        ASSERT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES) << path;
        ExpectSameAnswers(path);
    }
    // The crafted images are read by the platform too: the generator writes
    // what a linker writes, so the hostile variants differ in one field only.
    EXPECT_EQ(Platform(paths[paths.size() - 2]).Values.at(0), "Crafted Co");
    EXPECT_EQ(Ours(paths[paths.size() - 3]).Values.at(7), "6.6.6.6");
    const Answers empty = Ours(paths.back());
    EXPECT_EQ(empty.Present.at(8), 1);
    EXPECT_EQ(empty.Values.at(8), "");
}

TEST(VersionReader, SameAnswersAsThePlatformOnEveryExecutableOfTheSystemFolder) {
    char system[MAX_PATH];
    ASSERT_GT(GetSystemDirectoryA(system, MAX_PATH), 0u);
    size_t compared = 0;
    bool kernel32 = false;
    for (const char* pattern : {"*.dll", "*.exe"}) {
        WIN32_FIND_DATAA found{};
        HANDLE search = FindFirstFileA((std::string(system) + "\\" + pattern).c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) continue;
        do {
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            const std::string path = std::string(system) + "\\" + found.cFileName;
            DWORD ignored = 0;
            if (GetFileVersionInfoSizeA(path.c_str(), &ignored) == 0) {
                // No version information for the platform: none for us either.
                EXPECT_TRUE(FileRoutines::ReadVersionBlock(path).empty()) << path;
                continue;
            }
            ExpectSameAnswers(path);
            ++compared;
            if (_stricmp(found.cFileName, "kernel32.dll") == 0) {
                kernel32 = true;
                EXPECT_EQ(FileRoutines::GetVersionCompanyName(path), "Microsoft Corporation");
            }
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    EXPECT_TRUE(kernel32);
    EXPECT_GT(compared, 0u);
}

TEST(VersionReader, HostileFilesHaveNoVersionInformationAndCostNoMoreThanTheFile) {
    TempDir dir;
    // The watch sees the reader's own buffers: a good file's block is one.
    const std::string good = CraftedVersionTree().Bytes();
    const std::string goodPath = dir.Write("good.dll", CraftedImage(good));
    g_largestAllocation = 0;
    g_watchAllocations = true;
    const size_t goodBlock = VersionResource::ReadBlock(goodPath).size();
    g_watchAllocations = false;
    ASSERT_EQ(goodBlock, good.size());
    ASSERT_GE(g_largestAllocation, good.size());

    int n = 0;
    for (const testsupport::CraftedCase& c : testsupport::HostileVersionFiles()) {
        SCOPED_TRACE(c.Name);
        const std::string path = dir.Write("hostile" + std::to_string(++n) + ".dll", c.Bytes);

        g_largestAllocation = 0;
        g_watchAllocations = true;
        const std::vector<BYTE> block = VersionResource::ReadBlock(path);
        g_watchAllocations = false;
        EXPECT_LE(g_largestAllocation, std::max<size_t>(c.Bytes.size(), 64));
        EXPECT_LE(block.size(), c.Bytes.size());
        if (!c.BlockAllowed) {
            EXPECT_TRUE(block.empty());
        }

        EXPECT_EQ(FileRoutines::TranslationText(block), "");
        EXPECT_EQ(FileRoutines::GetVersionCompanyName(path), "");
        EXPECT_EQ(ModGeneral::GetCompanyName(path), "");
        EXPECT_FALSE(ModGeneral::ExcludeCompany(path));

        CMapFile map;
        if (map.MapFile(path)) {
            FileRoutines::FileInfoRecord record;
            FileRoutines::GetFileInfoRecord(map, record);
            EXPECT_EQ(record.CompanyName, "");
            EXPECT_EQ(record.ProductVersion, "");
            EXPECT_EQ(record.Size, static_cast<int64_t>(c.Bytes.size()));
        }
    }
}

TEST(VersionReader, ABlockHandedInIsCheckedLikeOneReadFromAFile) {
    // Blocks reach the queries from callers too: a cut or lying one answers
    // nothing and reads nothing past its end.
    const std::string whole = CraftedVersionTree().Bytes();
    const std::vector<BYTE> good(whole.begin(), whole.end());
    EXPECT_EQ(FileRoutines::TranslationText(good), "040904B0");
    EXPECT_EQ(FileRoutines::QueryVersionString("\\StringFileInfo\\040904B0\\CompanyName", good), "Crafted Co");
    EXPECT_EQ(FileRoutines::QueryVersionString("\\\\StringFileInfo\\\\040904b0\\companyNAME\\", good), "Crafted Co");
    EXPECT_EQ(FileRoutines::QueryVersionString("\\StringFileInfo\\040904B0\\Missing", good), "");
    EXPECT_FALSE(VersionResource::Find(good, "\\StringFileInfo\\040904B0\\CompanyName\\Deeper").Found);
    for (size_t cut = 0; cut < good.size(); cut += 7) {
        const std::vector<BYTE> part(good.begin(), good.begin() + cut);
        EXPECT_FALSE(VersionResource::IsWellFormed(part.data(), part.size())) << cut;
        EXPECT_EQ(FileRoutines::TranslationText(part), "") << cut;
        EXPECT_EQ(FileRoutines::QueryVersionString("\\StringFileInfo\\040904B0\\CompanyName", part), "") << cut;
    }
    EXPECT_TRUE(VersionResource::IsWellFormed(good.data(), good.size()));
}
