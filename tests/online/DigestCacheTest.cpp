#include <gtest/gtest.h>

#include "core/Globals.h"
#include "online/DigestCache.h"
#include "support/ServiceStandIn.h"
#include "support/TestUtil.h"

using ModMain::MD5Cache;
using namespace ModGeneral;

namespace {

const std::string kA = "0123456789abcdef0123456789abcdef";
const std::string kB = "fedcba9876543210fedcba9876543210";
const std::string kC = "00000000000000000000000000000001";

struct DigestCacheTest : ::testing::Test {
    testsupport::TempDir dir;
    testsupport::AppPathGuard app{dir.Path()};
    testsupport::ServiceStandIn service;
    void SetUp() override {
        service.UseForProgram();
        MD5Cache.assign(1, std::string());
    }
    void TearDown() override { MD5Cache.assign(1, std::string()); }
    std::string File() { return dir / "cache.md5"; }
    std::vector<std::string> Expect(std::vector<std::string> entries) {
        entries.emplace_back();
        return entries;
    }
};

}  // namespace

TEST_F(DigestCacheTest, NoFileGivesAnEmptyCacheAndSavesAnEmptyFile) {
    MD5Cache = Expect({kA});
    LoadLocalmd5Cache();
    EXPECT_EQ(MD5Cache, Expect({}));
    EXPECT_FALSE(CheckMD5Cache(kA));
    EXPECT_FALSE(CheckMD5Cache(""));
    SaveLocalmd5Cache();
    ASSERT_EQ(GetFileAttributesA(File().c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(testsupport::ReadFile(File()), "");
}

TEST_F(DigestCacheTest, LoadReadsFieldsLikeTheRuntimesInput) {
    const struct {
        const char* content;
        std::vector<std::string> entries;
    } cases[] = {
        {"", {}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\r\n\r\n\r\nb", {"a", "b"}},         // blank lines skipped, last line without CR LF
        {"a\nb\rc\r\n", {"a", "b", "c"}},        // any line end
        {"  a  \r\n\t\"b\"\r\n", {"a", "b"}},  // blanks and quotes dropped
        {"a,b\r\n,c", {"a", "b", "c"}},          // a comma ends a field too
        {"\"x, y\"\r\n", {"x, y"}},              // inside quotes a comma is text
        {"a\r\na\r\n", {"a", "a"}},              // duplicates are kept
    };
    for (const auto& c : cases) {
        testsupport::WriteFile(File(), c.content);
        LoadLocalmd5Cache();
        EXPECT_EQ(MD5Cache, Expect(c.entries)) << c.content;
    }
}

TEST_F(DigestCacheTest, LookUpIsExactAndFindsDuplicates) {
    testsupport::WriteFile(File(), kA + "\r\n" + kA + "\r\n" + kB + "\r\n");
    LoadLocalmd5Cache();
    EXPECT_TRUE(CheckMD5Cache(kA));
    EXPECT_TRUE(CheckMD5Cache(kB));
    EXPECT_FALSE(CheckMD5Cache(kC));
    std::string upper = kA;
    for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    EXPECT_FALSE(CheckMD5Cache(upper));
    EXPECT_FALSE(CheckMD5Cache(kA.substr(0, 31)));
    EXPECT_FALSE(CheckMD5Cache(""));  // the empty last slot is not an entry
}

TEST_F(DigestCacheTest, AddStoresOnceAndSaveWritesInOrder) {
    testsupport::WriteFile(File(), kB + "\r\n" + kA + "\r\n");
    LoadLocalmd5Cache();
    CheckAddCache(kC);
    CheckAddCache(kA);  // already stored
    CheckAddCache(kC);
    CheckAddCache("x");
    EXPECT_EQ(MD5Cache, Expect({kB, kA, kC, "x"}));
    SaveLocalmd5Cache();
    EXPECT_EQ(testsupport::ReadFile(File()), kB + "\r\n" + kA + "\r\n" + kC + "\r\nx\r\n");
    // A load before the next save drops what was added since.
    CheckAddCache(kA + "0");
    LoadLocalmd5Cache();
    EXPECT_EQ(MD5Cache, Expect({kB, kA, kC, "x"}));
}

TEST_F(DigestCacheTest, AFileThatCannotBeWrittenStaysAsItWas) {
    testsupport::WriteFile(File(), kA + "\r\n");
    // Held open by someone who shares it with no one.
    HANDLE held = CreateFileA(File().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    MD5Cache = Expect({kB});
    SaveLocalmd5Cache();
    CloseHandle(held);
    EXPECT_EQ(testsupport::ReadFile(File()), kA + "\r\n");
    EXPECT_NE(testsupport::ReadFile(dir / "QOV_Error.Log").find("Procedure ( SaveLocalmd5Cache ) - Module ( ModGeneral )"),
              std::string::npos);
}

TEST_F(DigestCacheTest, AFileHeldByAnotherProgramLoadsAsAbsentWithoutAnError) {
    testsupport::WriteFile(File(), kA + "\r\n");
    HANDLE held = CreateFileA(File().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    MD5Cache = Expect({kB});
    LoadLocalmd5Cache();
    CloseHandle(held);
    EXPECT_EQ(MD5Cache, Expect({}));
    EXPECT_EQ(testsupport::ReadFile(dir / "QOV_Error.Log"), "");
    EXPECT_TRUE(service.RequestLines().empty());
    // Once it is free again it loads as usual.
    LoadLocalmd5Cache();
    EXPECT_EQ(MD5Cache, Expect({kA}));
}
