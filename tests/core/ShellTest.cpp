#include <gtest/gtest.h>

#include "core/Registry.h"
#include "core/Shell.h"
#include "support/TestUtil.h"

namespace {

constexpr const char* kCommandKey = "http\\shell\\open\\command";

// The http handler's command value exactly as it stands (type and bytes).
struct RawValue {
    LONG rc;
    DWORD type = 0;
    std::string data;
};
RawValue ReadHandler() {
    RawValue v{};
    char buffer[1024];
    DWORD size = sizeof(buffer);
    v.rc = RegGetValueA(HKEY_CLASSES_ROOT, kCommandKey, nullptr, RRF_RT_ANY | RRF_NOEXPAND, &v.type, buffer, &size);
    if (v.rc == ERROR_SUCCESS) v.data.assign(buffer, size);
    return v;
}
void WriteHandler(const RawValue& v) {
    if (v.rc != ERROR_SUCCESS) RegDeleteKeyValueA(HKEY_CLASSES_ROOT, kCommandKey, nullptr);
    else RegSetKeyValueA(HKEY_CLASSES_ROOT, kCommandKey, nullptr, v.type, v.data.data(), (DWORD)v.data.size());
}

struct FirefoxFixture : ::testing::Test {
    testsupport::TempDir dir;
    testsupport::SeamRecorder seams;
    testsupport::RegKeyGuard mozilla{HKEY_LOCAL_MACHINE, "SOFTWARE\\Mozilla"};
    RawValue original = ReadHandler();
    std::vector<RawValue> duringOpen;
    void SetUp() override {
        RegSetKeyValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Mozilla\\Mozilla Firefox", "CurrentVersion", REG_SZ,
                        "1.0 (en-US)", 12);
        std::string exe = dir.Write("Mozilla Firefox\\firefox.exe", "MZ");
        HKEY key;
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Mozilla\\Mozilla Firefox\\1.0 (en-US)\\Main", 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr);
        RegSetValueExA(key, "PathToExe", 0, REG_SZ, (const BYTE*)exe.c_str(), (DWORD)exe.size() + 1);
        RegCloseKey(key);
        seams::SetShellExecute([this](const seams::ShellExecuteCall& call) {
            seams.opens.push_back(call);
            duringOpen.push_back(ReadHandler());
            return INT_PTR(42);
        });
    }
    void TearDown() override { WriteHandler(original); }
};

}  // namespace

TEST(Shell, ShellExecuteOpenSucceedsFrom33) {
    testsupport::SeamRecorder seams;
    const struct {
        INT_PTR answer;
        bool ok;
    } cases[] = {{0, false}, {2, false}, {32, false}, {33, true}, {42, true}};
    for (const auto& c : cases) {
        seams.shellAnswer = c.answer;
        EXPECT_EQ(ModGeneral::ShellExecuteOpen("C:\\a.txt", "Open", "", "", 1), c.ok) << c.answer;
    }
    ASSERT_FALSE(seams.opens.empty());
    EXPECT_EQ(seams.opens[0].file, "C:\\a.txt");
    EXPECT_EQ(seams.opens[0].verb, "Open");
    EXPECT_EQ(seams.opens[0].owner, nullptr);
}

TEST(Shell, DefaultRouteWithoutFirefox) {
    testsupport::SeamRecorder seams;
    testsupport::RegKeyGuard mozilla(HKEY_LOCAL_MACHINE, "SOFTWARE\\Mozilla");
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Mozilla");
    HWND owner = reinterpret_cast<HWND>(0x1234);
    qov::Variant answer = ModGeneral::OpenBrowser("http://example.invalid/page", owner);
    EXPECT_EQ(std::get<long>(answer), 42);
    ASSERT_EQ(seams.opens.size(), 1u);
    EXPECT_EQ(seams.opens[0].owner, owner);
    EXPECT_EQ(seams.opens[0].verb, "");
    EXPECT_EQ(seams.opens[0].file, "http://example.invalid/page");
    EXPECT_EQ(seams.opens[0].directory, "c:\\");
    EXPECT_EQ(seams.opens[0].show, 10);
}

TEST(Shell, DefaultRouteWhenFirefoxPathIsGone) {
    testsupport::SeamRecorder seams;
    testsupport::RegKeyGuard main(HKEY_LOCAL_MACHINE, "SOFTWARE\\Mozilla\\Mozilla Firefox\\2.0\\Main");
    RegSetKeyValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Mozilla\\Mozilla Firefox", "CurrentVersion", REG_SZ, "2.0", 4);
    main.SetString("PathToExe", "C:\\no\\such\\firefox.exe");
    ModGeneral::OpenBrowser("http://example.invalid/", nullptr);
    ASSERT_EQ(seams.opens.size(), 1u);
    EXPECT_EQ(seams.opens[0].directory, "c:\\");
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Mozilla");
}

TEST_F(FirefoxFixture, HandlerPointsAtFirefoxOnlyWhileThePageOpens) {
    ASSERT_EQ(original.rc, ERROR_SUCCESS);
    qov::Variant answer = ModGeneral::OpenBrowser("http://example.invalid/r", nullptr);
    EXPECT_TRUE(qov::IsEmpty(answer));
    ASSERT_EQ(seams.opens.size(), 1u);
    EXPECT_EQ(seams.opens[0].verb, "Open");
    EXPECT_EQ(seams.opens[0].show, 0);
    std::string during = duringOpen[0].data.c_str();
    EXPECT_EQ(during, "\"" + dir / "Mozilla Firefox\\firefox.exe" + "\" -url \"%1");
    RawValue after = ReadHandler();
    EXPECT_EQ(after.type, original.type);
    EXPECT_EQ(after.data, original.data);
}

TEST_F(FirefoxFixture, RestoresTheSameTypeOrNoValueAtAll) {
    // An expandable command comes back expandable.
    RawValue expandable{ERROR_SUCCESS, REG_EXPAND_SZ, std::string("%SystemRoot%\\browser.exe \"%1\"") + '\0'};
    WriteHandler(expandable);
    ModGeneral::OpenBrowser("http://example.invalid/", nullptr);
    RawValue after = ReadHandler();
    EXPECT_EQ(after.type, DWORD(REG_EXPAND_SZ));
    EXPECT_EQ(after.data, expandable.data);
    // No command value before: none after.
    RegDeleteKeyValueA(HKEY_CLASSES_ROOT, kCommandKey, nullptr);
    ModGeneral::OpenBrowser("http://example.invalid/", nullptr);
    EXPECT_EQ(duringOpen.back().rc, ERROR_SUCCESS);
    EXPECT_NE(ReadHandler().rc, ERROR_SUCCESS);
}
