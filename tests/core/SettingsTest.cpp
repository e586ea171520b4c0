#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "core/Globals.h"
#include "core/Registry.h"
#include "core/Settings.h"
#include "support/TestUtil.h"

using namespace ModMain;

namespace {

// Runs LoadEnvVariables on a clean slate with some variables of the test's own.
struct EnvFixture : ::testing::Test {
    testsupport::TempDir dir;
    std::vector<std::string> set;
    void Set(const std::string& name, const std::string& value) {
        SetEnvironmentVariableA(name.c_str(), value.c_str());
        set.push_back(name);
    }
    void TearDown() override {
        for (const auto& n : set) SetEnvironmentVariableA(n.c_str(), nullptr);
    }
    bool Has(const std::string& folder) {
        return std::find(EnvFolders.begin(), EnvFolders.end(), folder) != EnvFolders.end();
    }
    void Load() {
        EnvFolders.clear();
        System32Folder.clear();
        LoadEnvVariables();
    }
};

}  // namespace

TEST_F(EnvFixture, FoldersFromVariables) {
    std::string file = dir.Write("afile.txt", "x");
    Set("QOVT_PATHLIKE", "C:\\one;D:\\two;relative;" + file);
    Set("QOVT_TEMPLIKE", "E:\\temp");
    Set("QOVT_WORD", "plainword");
    Set("QOVT_UNC", "\\\\server\\share");
    Load();
    EXPECT_TRUE(Has("C:\\one\\"));
    EXPECT_TRUE(Has("D:\\two\\"));
    EXPECT_FALSE(Has("relative\\"));
    EXPECT_FALSE(Has(file + "\\")) << "an existing file is not a folder";
    EXPECT_TRUE(Has("E:\\temp\\"));
    EXPECT_FALSE(Has("plainword\\"));
    EXPECT_FALSE(Has("\\\\server\\share\\"));
}

TEST_F(EnvFixture, SystemRootGivesTheSystem32Folder) {
    char saved[MAX_PATH] = {};
    GetEnvironmentVariableA("SystemRoot", saved, MAX_PATH);
    SetEnvironmentVariableA("SystemRoot", "C:\\WINDOWS");
    Load();
    SetEnvironmentVariableA("SystemRoot", saved);
    EXPECT_EQ(System32Folder, "C:\\WINDOWS\\system32\\");
}

TEST(Settings, QuarantineAndFilter) {
    testsupport::TempDir dir;
    testsupport::AppPathGuard app(dir.Path());
    testsupport::RegKeyGuard key(HKEY_LOCAL_MACHINE, qov::kProductKey);
    const struct {
        const char* value;
        bool enabled;
    } cases[] = {{" 1", false}, {"0", false}, {"1", true}};
    for (const auto& c : cases) {
        key.SetString("Filter", c.value);
        FilterEnabled = false;
        MD5Cache = {"x", ""};
        LoadSettings();
        EXPECT_EQ(FilterEnabled, c.enabled) << c.value;
        EXPECT_EQ(MD5Cache, std::vector<std::string>{""});
    }
    DWORD attributes = GetFileAttributesA((dir / "quarantine").c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
    // An existing quarantine and its content are left as they are.
    testsupport::WriteFile(dir / "quarantine\\kept.qov_removed", "x");
    LoadSettings();
    EXPECT_EQ(testsupport::ReadFile(dir / "quarantine\\kept.qov_removed"), "x");
}

TEST(Settings, SpecialFolders) {
    // Every folder the shell reads from the registry is set to a folder of its
    // own, so a folder filled from the wrong code shows.
    testsupport::TempDir dir;
    const std::string userFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    const std::string currentVersion = "Software\\Microsoft\\Windows\\CurrentVersion";
    const struct {
        HKEY root;
        const std::string& key;
        const char* value;
        const std::string* folder;
    } set[] = {
        {HKEY_CURRENT_USER, userFolders, "AppData", &ModGeneral::AppDataFolder},
        {HKEY_LOCAL_MACHINE, currentVersion, "CommonFilesDir", &ModGeneral::CommonFilesFolder},
        {HKEY_CURRENT_USER, userFolders, "Desktop", &ModGeneral::DesktopFolder},
        {HKEY_LOCAL_MACHINE, currentVersion, "ProgramFilesDir", &ModGeneral::ProgramFilesFolder},
        {HKEY_CURRENT_USER, userFolders, "Cache", &ModGeneral::InternetCacheFolder},
        {HKEY_CURRENT_USER, userFolders, "Local AppData", &ModGeneral::LocalAppDataFolder},
        {HKEY_LOCAL_MACHINE, userFolders, "Common AppData", &ModGeneral::CommonAppDataFolder},
    };
    std::vector<std::unique_ptr<testsupport::RegValueGuard>> guards;
    for (const auto& f : set) {
        guards.push_back(std::make_unique<testsupport::RegValueGuard>(f.root, f.key, f.value));
        guards.back()->Write(dir.Mkdir(std::string(f.value) + " here"), REG_EXPAND_SZ);
    }
    EXPECT_EQ(ModGeneral::GetFolderPath(0x24 /* Windows */), "C:\\windows\\");
    EXPECT_EQ(ModGeneral::GetFolderPath(0x11 /* My Computer: no path */), "");
    ModGeneral::LoadEnvFolderPaths();
    for (const auto& f : set) EXPECT_EQ(*f.folder, dir / (std::string(f.value) + " here\\")) << f.value;
    EXPECT_EQ(ModGeneral::WindowsFolder, "C:\\windows\\");
    EXPECT_EQ(ModGeneral::SystemFolder, "C:\\windows\\system32\\");
    guards.clear();
    ModGeneral::LoadEnvFolderPaths();  // the prefix's own folders again for the tests after this one
}
