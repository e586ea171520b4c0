#include <gtest/gtest.h>

#include <cstring>

#include "profiling/CMapFile.h"
#include "support/TestUtil.h"

namespace {

// A file of `size` bytes that takes no room on disk, with `tail` as its last bytes.
void MakeSparseFile(const std::string& path, int64_t size, const std::string& tail) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LARGE_INTEGER at;
    at.QuadPart = size - static_cast<int64_t>(tail.size());
    ASSERT_TRUE(SetFilePointerEx(file, at, nullptr, FILE_BEGIN));
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, tail.data(), static_cast<DWORD>(tail.size()), &written, nullptr));
    CloseHandle(file);
}

}  // namespace

TEST(CMapFile, MapsAFileAndKeepsItsSizeAfterUnmapping) {
    testsupport::TempDir dir;
    std::string path = dir.Write("data.bin", std::string("\x01\x02\x03\x04\x05\x06\x07\x08xyz", 11));
    CMapFile map;
    ASSERT_TRUE(map.MapFile(path));
    EXPECT_EQ(map.MappedFile(), path);
    EXPECT_EQ(map.MappedSize(), 11);
    EXPECT_FALSE(map.Paged());
    ASSERT_NE(map.BaseAddress(), nullptr);
    EXPECT_NE(map.hFile(), nullptr);
    EXPECT_EQ(std::memcmp(map.BaseAddress(), "\x01\x02\x03\x04", 4), 0);
    EXPECT_EQ(map.GetLng(0), 0x04030201);
    EXPECT_EQ(map.GetLng(7), static_cast<int32_t>(0x7a797808));
    char range[3] = {};
    map.GetRng(range, 8, 3);
    EXPECT_EQ(std::string(range, 3), "xyz");

    EXPECT_TRUE(map.UnMapFile());
    EXPECT_EQ(map.MappedFile(), "");
    EXPECT_EQ(map.MappedSize(), 11);
    EXPECT_EQ(map.BaseAddress(), nullptr);
    EXPECT_EQ(map.hFile(), nullptr);
    EXPECT_FALSE(map.UnMapFile());
}

TEST(CMapFile, ReadsOutsideTheViewGiveNothing) {
    testsupport::TempDir dir;
    CMapFile map;
    ASSERT_TRUE(map.MapFile(dir.Write("small.bin", "abcdef")));
    EXPECT_EQ(map.GetLng(3), 0);    // 4 bytes from 3 run past the end
    EXPECT_EQ(map.GetLng(-1), 0);
    EXPECT_EQ(map.GetDbl(0), 0.0);  // the file is shorter than a Double
    char range[4] = {'-', '-', '-', '-'};
    map.GetRng(range, 4, 4);
    EXPECT_EQ(std::string(range, 4), "----");
    map.UnMapFile();
    EXPECT_EQ(map.GetLng(0), 0);
}

TEST(CMapFile, RefusesWhatCannotBeMapped) {
    testsupport::TempDir dir;
    const std::string empty = dir.Write("empty.bin", "");
    const std::string missing = dir / "missing.bin";
    for (const std::string& path : {empty, missing, std::string(), dir.Path()}) {
        CMapFile map;
        EXPECT_FALSE(map.MapFile(path)) << path;
        EXPECT_EQ(map.MappedFile(), "") << path;
        EXPECT_EQ(map.MappedSize(), 0) << path;
        EXPECT_EQ(map.hFile(), nullptr) << path;
        EXPECT_EQ(map.BaseAddress(), nullptr) << path;
    }
}

TEST(CMapFile, MapsAFileAnotherHandleHoldsOpenForWriting) {
    testsupport::TempDir dir;
    std::string path = dir.Write("busy.log", "still being written");
    HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    CMapFile map;
    EXPECT_TRUE(map.MapFile(path));
    EXPECT_EQ(map.MappedSize(), 19);
    map.UnMapFile();
    CloseHandle(writer);
}

TEST(CMapFile, MappingASecondFileReleasesTheFirst) {
    testsupport::TempDir dir;
    std::string first = dir.Write("first.bin", "1111");
    std::string second = dir.Write("second.bin", "22222222");
    CMapFile map;
    ASSERT_TRUE(map.MapFile(first));
    ASSERT_TRUE(map.MapFile(second));
    EXPECT_EQ(map.MappedFile(), second);
    EXPECT_EQ(map.MappedSize(), 8);
    EXPECT_EQ(map.GetLng(0), 0x32323232);
    // A failed mapping still releases what was mapped before.
    EXPECT_FALSE(map.MapFile(dir / "absent.bin"));
    EXPECT_EQ(map.MappedFile(), "");
    EXPECT_EQ(map.hFile(), nullptr);
}

TEST(CMapFile, SizesBeyondFourGigabytesAreWhole) {
    testsupport::TempDir dir;
    const int64_t GiB = int64_t{1} << 30;
    for (int64_t size : {3 * GiB, 5 * GiB}) {
        std::string path = dir / ("sparse" + std::to_string(size) + ".bin");
        MakeSparseFile(path, size, "TAIL");
        CMapFile map;
        ASSERT_TRUE(map.MapFile(path)) << size;
        EXPECT_EQ(map.MappedSize(), size);
        EXPECT_EQ(map.GetLng(size - 4), 0x4c494154) << size;  // "TAIL"
        EXPECT_EQ(map.GetLng(size - 3), 0) << size;
        map.UnMapFile();
        DeleteFileA(path.c_str());
    }
}

TEST(CMapFile, PageFileBlockIsReadAndWritten) {
    CMapFile map;
    ASSERT_TRUE(map.MapFileTemp(4096));
    EXPECT_TRUE(map.Paged());
    EXPECT_EQ(map.MappedFile(), "[Paged]");
    EXPECT_EQ(map.MappedSize(), 4096);
    map.PutLng(-123456, 100);
    map.PutDbl(2.5, 4088);
    map.PutRng("abc", 200, 3);
    map.PutLng(7, 4094);  // would run past the block: ignored
    EXPECT_EQ(map.GetLng(100), -123456);
    EXPECT_EQ(map.GetDbl(4088), 2.5);
    char range[3] = {};
    map.GetRng(range, 200, 3);
    EXPECT_EQ(std::string(range, 3), "abc");
    EXPECT_TRUE(map.UnMapFile());
    EXPECT_TRUE(map.Paged());
    EXPECT_FALSE(CMapFile().MapFileTemp(0));
}

TEST(CMapFile, ABlockThatCannotBeViewedLeavesNoMappingBehind) {
    // 128 TiB of page file: more than the whole user address space of a 64-bit
    // process (on Windows and under Wine alike it ends below 2^47), so no view
    // of it fits, whatever memory the machine has. Whether the mapping object
    // itself can be made depends on the machine; either way nothing is left.
    CMapFile map;
    EXPECT_FALSE(map.MapFileTemp(int64_t{1} << 47));
    EXPECT_EQ(map.hFile(), nullptr);
    EXPECT_EQ(map.BaseAddress(), nullptr);
    EXPECT_FALSE(map.Paged());
    EXPECT_EQ(map.MappedFile(), "");
    // A block that fits is viewed by the same object.
    EXPECT_TRUE(map.MapFileTemp(1 << 20));
}

TEST(CMapFile, NewFileIsSizedAndWritten) {
    testsupport::TempDir dir;
    std::string path = dir.Write("new.bin", "old content that is replaced");
    {
        CMapFile map;
        ASSERT_TRUE(map.MapFileNew(path, 16));
        EXPECT_EQ(map.MappedSize(), 16);
        map.PutRng("QOV!", 12, 4);
    }  // unmapped when the object ends
    std::string content = testsupport::ReadFile(path);
    ASSERT_EQ(content.size(), 16u);
    EXPECT_EQ(content.substr(12), "QOV!");
    EXPECT_EQ(content.substr(0, 12), std::string(12, '\0'));
}

TEST(CMapFile, ReadOnlyViewIgnoresWrites) {
    testsupport::TempDir dir;
    std::string path = dir.Write("ro.bin", "abcdefgh");
    CMapFile map;
    ASSERT_TRUE(map.MapFile(path));
    map.PutLng(0x31313131, 0);  // must neither fault nor change the file
    map.PutRng("zz", 2, 2);
    EXPECT_EQ(map.GetLng(0), 0x64636261);
    map.UnMapFile();
    EXPECT_EQ(testsupport::ReadFile(path), "abcdefgh");
}
