// The autostart collector against planted services, Run and RunOnce values
// and Startup folders: repaired image paths, positions, tags and counts.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "CollectorTestUtil.h"
#include "core/Globals.h"
#include "core/PathUtil.h"
#include "core/Registry.h"
#include "core/TextUtil.h"
#include "inspection/Collectors.h"
#include "inspection/ModLocations.h"
#include "support/TestUtil.h"

namespace {

using collectortest::Filed;
using collectortest::PlantedFolder;
using collectortest::PlantedKey;

const HKEY HKLM = HKEY_LOCAL_MACHINE;
const HKEY HKCU = HKEY_CURRENT_USER;
// The trailing backslash lets service names be appended directly; RegistryEntries lists the same
// key without it.
const std::string kServices = "SYSTEM\\CurrentControlSet\\Services\\";
const std::string kRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string kRunOnce = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
// This is the older profile root; some tests make it themselves, and others look at whether it
// exists.
const std::string kProfiles = "C:\\Documents and Settings";
const std::string kStartup = "\\Start Menu\\Programs\\Startup";

// The shell's folder `csidl` ("" when it has none).
std::string ShellFolder(int csidl) {
    // The buffer is zeroed, and a failed lookup returns an empty string.
    char path[MAX_PATH] = {};
    return SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path) == S_OK ? path : "";
}

// Files and shortcuts put into folders the test did not make (the prefix's
// own Startup folders); they go when the test ends.
struct PlantedFiles {
    // Only the files are deleted at the end; the folders they sit in are left untouched.
    std::vector<std::string> paths;
    void Add(const std::string& path, const std::string& content) {
        testsupport::WriteFile(path, content);
        paths.push_back(path);
    }
    void AddShortcut(const std::string& path, const std::string& target) {
        // A failed shortcut is reported but still recorded, so removing it is attempted anyway.
        EXPECT_TRUE(collectortest::WriteShortcut(path, target)) << path;
        paths.push_back(path);
    }
    ~PlantedFiles() {
        for (const std::string& p : paths) DeleteFileA(p.c_str());
    }
};

class StartupCollector : public ::testing::Test {
protected:
    // The services and the Run and RunOnce values the registry holds now.
    static long RegistryEntries() {
        // This adds the service subkeys to the Run and RunOnce values of both hives, which is the
        // registry's share of StartupCount; tests add the Startup-folder files on top of it.
        long n = static_cast<long>(ModMain::EnumRegistryKeys(HKLM, "SYSTEM\\CurrentControlSet\\Services").size());
        for (HKEY root : {HKLM, HKCU})
            for (const std::string& key : {kRun, kRunOnce})
                n += static_cast<long>(ModMain::EnumRegistryValues(root, key).size());
        return n;
    }
    // Services are filed under startup(6) with the service name as their key text, so the
    // "QovTestSvc" prefix picks out the planted ones.
    std::vector<Filed> ServicesFiled(const proctest::Recorder& recorder) const {
        std::vector<Filed> mine;
        for (const Filed& f : collectortest::SortedFiledUnder(recorder, "startup(6)"))
            if (std::get<2>(f).rfind("QovTestSvc", 0) == 0) mine.push_back(f);
        return mine;
    }

    testsupport::TempDir temp_;
    testsupport::Restore<long> count_{ModMain::StartupCount};
    testsupport::Restore<std::string> allUsers_{ModMain::AllUsersStartupFolder};
    testsupport::Restore<std::string> user_{ModMain::UserStartupFolder};
    collectortest::PlantedKeys plant_;
};

TEST_F(StartupCollector, ServiceImagePathsAreRepairedToTheFileTheyStart) {
    // The folder is turned into its long path so that the expected value matches what the
    // collector resolves; hyphenFile is only used to check that the file exists.
    const std::string hyphenFolder = collectortest::LongPath(temp_.Mkdir("Foo-Bar"));
    const std::string hyphenFile = temp_.Write("Foo-Bar\\svc.exe", "MZ");
    const std::string longDriver = collectortest::LongPath(temp_.Write("Long Driver Folder\\driver.sys", "MZ"));
    char shortDriver[MAX_PATH];
    ASSERT_GT(GetShortPathNameA(longDriver.c_str(), shortDriver, MAX_PATH), 0u);
    // The short form must contain a '~', so the Tilde case really shows a short path being
    // expanded to its long one.
    ASSERT_NE(std::string(shortDriver).find('~'), std::string::npos);

    struct Case {
        const char* name;
        std::string imagePath;
        std::string filed;  // "" when nothing is filed
    } cases[] = {
        {"QovTestSvcQuoted", "\"C:\\Program Files\\Qov Test\\svc.exe\" /service", "C:\\Program Files\\Qov Test\\svc.exe"},
        {"QovTestSvcHost", "C:\\WINDOWS\\system32\\svchost.exe -k netsvcs", "C:\\WINDOWS\\system32\\svchost.exe "},
        {"QovTestSvcRundll", "rundll32.exe C:\\x\\y.dll,Start", "C:\\x\\y.dll"},
        {"QovTestSvcSwitch", "C:\\x\\y.exe /s", "C:\\x\\y.exe"},
        {"QovTestSvcShort", "abc", "abc"},
        {"QovTestSvcNoDot", "system32\\drivers\\null", "system32\\drivers\\null.dll"},
        {"QovTestSvcNtPrefix", "\\??\\C:\\x\\drv.sys", "\\??\\C:\\x\\drv.sys"},
        // A hyphen belongs to the name of a file that exists; elsewhere it starts a switch.
        {"QovTestSvcHyphenExisting", hyphenFolder + "\\svc.exe", hyphenFolder + "\\svc.exe"},
        {"QovTestSvcHyphenMissing", "C:\\No-Such Folder\\svc.exe", "C:\\No.dll"},
        {"QovTestSvcTilde", shortDriver, longDriver},
        // A leading NUL: dropped, and a lost "\s" or "\" of a system path put back.
        {"QovTestSvcNulDrive", std::string("\0C:\\x\\z.sys", 11), "C:\\x\\z.sys"},
        {"QovTestSvcNulYs", std::string("\0ystem32\\drivers\\a.sys", 22), "\\system32\\drivers\\a.sys"},
        {"QovTestSvcNulSy", std::string("\0SYSTEM32\\b.sys", 15), "\\SYSTEM32\\b.sys"},
        {"QovTestSvcNoImage", "", ""},
    };
    std::vector<Filed> expected;
    for (const Case& c : cases) {
        PlantedKey& key = plant_(HKLM, kServices + c.name);
        // Expanding stops at a NUL, so the NUL-led paths are plain text values.
        const DWORD type = c.imagePath.find('\0') == std::string::npos ? REG_EXPAND_SZ : REG_SZ;
        // The terminator is added by hand because the NUL-led cases carry an embedded NUL, so the
        // data is measured from the std::string's size and not from where a C string would end.
        if (!c.imagePath.empty()) key.Set("ImagePath", type, c.imagePath + std::string(1, '\0'));
        if (!c.filed.empty()) expected.emplace_back(c.filed, "startup(6)", c.name);
    }
    // ServicesFiled returns its records sorted, so the expectation is sorted the same way.
    std::sort(expected.begin(), expected.end());
    ASSERT_TRUE(GetFileAttributesA(hyphenFile.c_str()) != INVALID_FILE_ATTRIBUTES);
    proctest::Recorder recorder;

    ModMain::GetStartup();

    EXPECT_EQ(ServicesFiled(recorder), expected);
}

TEST_F(StartupCollector, RunValuesAreFiledAsReadWithTheirPositionPerKey) {
    struct Place {
        HKEY root;
        std::string key;
        std::string tag;
        std::vector<std::pair<std::string, std::string>> values;
    } places[] = {
        {HKLM, kRun, "startup(0)", {{"QovTestA", "C:\\Apps\\tray.exe /min"}, {"QovTestB", "\"C:\\Apps\\b.exe\""}}},
        {HKCU, kRun, "startup(1)", {{"QovTestA", "C:\\Apps\\tray.exe /min"}}},
        {HKLM, kRunOnce, "startup(2)", {{"QovTestC", "C:\\Apps\\setup.exe -finish"}}},
        {HKCU, kRunOnce, "startup(3)", {{"QovTestD", "C:\\Apps\\once.exe"}, {"QovTestE", "C:\\Apps\\twice.exe"}}},
    };
    std::vector<std::vector<Filed>> expected;
    for (Place& p : places) {
        // The planted values are expected at positions before+1+i, counted from 1 after the values
        // already in the key; for example, with 2 existing values QovTestA files as "3" and
        // QovTestB as "4".
        const long before = static_cast<long>(ModMain::EnumRegistryValues(p.root, p.key).size());
        PlantedKey& key = plant_(p.root, p.key);
        expected.emplace_back();
        for (size_t i = 0; i < p.values.size(); ++i) {
            key.SetString(p.values[i].first, p.values[i].second);
            // The value text is expected as stored, with its quotes and switches.
            expected.back().emplace_back(p.values[i].second, p.tag, std::to_string(before + 1 + i));
        }
    }
    proctest::Recorder recorder;

    ModMain::GetStartup();

    for (size_t k = 0; k < std::size(places); ++k) {
        std::vector<Filed> mine;
        for (const Filed& f : collectortest::FiledUnder(recorder, places[k].tag))
            if (std::get<0>(f).find("C:\\Apps\\") != std::string::npos) mine.push_back(f);
        EXPECT_EQ(mine, expected[k]) << places[k].tag;
    }
    // The count is checked only without the old profile root, because the folder walk would
    // otherwise add its files to StartupCount.
    if (GetFileAttributesA(kProfiles.c_str()) == INVALID_FILE_ATTRIBUTES) {
        EXPECT_EQ(ModMain::StartupCount, RegistryEntries());
    }
}

TEST_F(StartupCollector, RunValuesAndServicePathsNamedOutsideTheCodePageReachTheProfilerAsPathsThatOpen) {
    // The file and folder names fall outside the ANSI code page, so narrow strings cannot hold
    // these paths.
    const std::wstring runFile = temp_.WriteWide(testsupport::Utf16(u8"юни\\злой.exe"), "MZ");
    const std::wstring serviceFile = temp_.WriteWide(testsupport::Utf16(u8"中文\\服务.exe"), "MZ");
    plant_(HKCU, kRun).SetWideString("QovTestWide", L"\"" + runFile + L"\" /min");
    // A value whose own name is outside the code page is read all the same.
    const std::wstring wideRun = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    const std::wstring valueName = testsupport::Utf16(u8"злой");
    const std::wstring named = L"\"" + runFile + L"\" /named";
    // The value is written with the wide API because its name, and not only its data, is outside
    // the code page; the size is given in bytes and includes the terminator.
    ASSERT_EQ(RegSetKeyValueW(HKCU, wideRun.c_str(), valueName.c_str(), REG_SZ, named.c_str(),
                              static_cast<DWORD>((named.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    // plant_ did not create this value, so Remove deletes it when the scope ends.
    struct Remove {
        std::wstring key, name;
        ~Remove() { RegDeleteKeyValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str()); }
    } remove{wideRun, valueName};
    // The service path is followed by a svchost-style "-k netsvcs" switch and stored as
    // REG_EXPAND_SZ.
    plant_(HKLM, kServices + "QovTestSvcWide").SetWideString("ImagePath", serviceFile + L" -k netsvcs", REG_EXPAND_SZ);
    proctest::Recorder recorder;

    ModMain::GetStartup();

    // The Run value is filed as read, its switch too; the path in it opens.
    int runFiled = 0;
    for (const Filed& f : collectortest::FiledUnder(recorder, "startup(1)")) {
        const std::string& text = std::get<0>(f);
        if (text.find("/min") == std::string::npos && text.find("/named") == std::string::npos) continue;
        ++runFiled;
        // A '?' would mean that characters were replaced during a narrow conversion.
        EXPECT_EQ(text.find('?'), std::string::npos) << text;
        // GetRealPath has to turn the filed text, with its quotes and switch, into a path that
        // opens the planted file.
        EXPECT_TRUE(testsupport::SameFile(ModMain::GetRealPath(text), runFile)) << text;
    }
    // Both planted values, the one with "/min" and the one with "/named", must be filed.
    EXPECT_EQ(runFiled, 2);
    const std::vector<Filed> services = ServicesFiled(recorder);
    ASSERT_EQ(services.size(), 1u);
    // The text is trimmed because the filed service path can keep the space that was left before
    // its dropped switch.
    EXPECT_TRUE(testsupport::SameFile(qov::Trim(std::get<0>(services[0])), serviceFile)) << std::get<0>(services[0]);
}

TEST_F(StartupCollector, StartupFoldersListShortcutsAndExecutablesAndFileTheirTargets) {
    // The profile root must be absent so this test's folders are the only profiles walked.
    ASSERT_EQ(GetFileAttributesA(kProfiles.c_str()), INVALID_FILE_ATTRIBUTES)
        << "a fresh prefix has no " << kProfiles;
    const std::string tool = temp_.Write("Tool Folder\\tool.exe", "MZ");
    const std::string agent = temp_.Write("agent.exe", "MZ");
    PlantedFolder profiles(kProfiles);
    PlantedFolder allUsers(kProfiles + "\\All Users" + kStartup);
    PlantedFolder tester(kProfiles + "\\Tester" + kStartup);
    // This profile has no Startup folder, and walking it must add nothing.
    PlantedFolder empty(kProfiles + "\\Empty User");  // no Startup folder: skipped
    ASSERT_TRUE(collectortest::WriteShortcut(allUsers / "Tool.lnk", tool));
    testsupport::WriteFile(allUsers / "direct.exe", "MZ");
    // Only shortcuts and executables are listed, so this file is neither filed nor counted.
    testsupport::WriteFile(allUsers / "readme.txt", "not listed");
    ASSERT_TRUE(collectortest::WriteShortcut(tester / "Agent.lnk", agent));
    proctest::Recorder recorder;
    // Clearing both folder globals makes the values checked at the end come from this run.
    ModMain::AllUsersStartupFolder.clear();
    ModMain::UserStartupFolder.clear();

    ModMain::GetStartup();

    EXPECT_EQ(collectortest::FiledUnder(recorder, "startup(4)"),
              (std::vector<Filed>{{allUsers / "direct.exe", "startup(4)", ""}, {tool, "startup(4)", ""}}));
    // Every profile's Startup folder but the all-users one, which was walked already.
    EXPECT_EQ(collectortest::FiledUnder(recorder, "startup(5)"), (std::vector<Filed>{{agent, "startup(5)", ""}}));
    // Two files listed in the all-users folder and one of Tester's, each counted once.
    EXPECT_EQ(ModMain::StartupCount, RegistryEntries() + 2 + 1);
    // The first all users' folder is the shell's; the last user's folder is Tester's.
    EXPECT_EQ(ModMain::AllUsersStartupFolder, ShellFolder(CSIDL_COMMON_STARTUP));
    EXPECT_EQ(ModMain::UserStartupFolder, tester.Path());
}

TEST_F(StartupCollector, TheShellsStartupFoldersOfCurrentWindowsAreWalked) {
    // Where Windows since Vista, and Wine, keep them.
    const std::string user = ShellFolder(CSIDL_STARTUP);
    const std::string common = ShellFolder(CSIDL_COMMON_STARTUP);
    // FindNoCase matches in any case, because the exact casing of the returned folder is not
    // fixed.
    EXPECT_NE(qov::FindNoCase(user, "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"),
              std::string::npos);
    // The common folder is compared in lower case for the same reason.
    EXPECT_EQ(qov::LCase(common), "c:\\programdata\\microsoft\\windows\\start menu\\programs\\startup");
    const std::string userTool = temp_.Write("user tool.exe", "MZ user");
    const std::string commonTool = temp_.Write("common tool.exe", "MZ common");
    PlantedFiles planted;
    // Each planted name contains "qovtest" and each shortcut target ends in " tool.exe", which is
    // what the mine filter looks for.
    planted.Add(user + "\\qovtest_user_agent.exe", "MZ agent");
    planted.AddShortcut(user + "\\QovTest User.lnk", userTool);
    planted.Add(common + "\\qovtest_common_agent.exe", "MZ agent");
    planted.AddShortcut(common + "\\QovTest Common.lnk", commonTool);
    proctest::Recorder recorder;
    // The baseline comes from the registry alone; the count check below is only a lower bound,
    // since the shell folders may already hold other files.
    const long before = RegistryEntries();

    ModMain::GetStartup();

    // The filter keeps only this test's files and targets from a tag's records, sorted so that the
    // walk order does not matter.
    auto mine = [&](const char* tag) {
        std::vector<Filed> found;
        for (const Filed& f : collectortest::FiledUnder(recorder, tag))
            if (qov::FindNoCase(std::get<0>(f), "qovtest") != std::string::npos ||
                qov::FindNoCase(std::get<0>(f), " tool.exe") != std::string::npos)
                found.push_back(f);
        std::sort(found.begin(), found.end());
        return found;
    };
    // Each file once, under its folder's kind; a shortcut as its target.
    auto sorted = [](std::vector<Filed> filed) {
        std::sort(filed.begin(), filed.end());
        return filed;
    };
    EXPECT_EQ(mine("startup(4)"),
              sorted({{common + "\\qovtest_common_agent.exe", "startup(4)", ""}, {commonTool, "startup(4)", ""}}));
    EXPECT_EQ(mine("startup(5)"),
              sorted({{user + "\\qovtest_user_agent.exe", "startup(5)", ""}, {userTool, "startup(5)", ""}}));
    EXPECT_GE(ModMain::StartupCount, before + 4);
    // After the run, the shortcut targets are known as startup locations too.
    EXPECT_TRUE(ModLocations::IsStartup(userTool));
    EXPECT_TRUE(ModLocations::IsStartup(commonTool));
    // A lower-cased copy of each path must match as well.
    for (const std::string& tool : {userTool, commonTool})
        EXPECT_TRUE(ModLocations::IsStartup(qov::LCase(tool))) << "paths compare in any case";
}

}  // namespace
