#include <gtest/gtest.h>

#include "core/Globals.h"
#include "profiling/Exclusions.h"
#include "support/TestUtil.h"

namespace {

// Puts the settings and lists the exclusion tests read back when the test ends.
class ExclusionState {
public:
    ExclusionState() {
        ModMain::FilterEnabled = false;
        ModMain::System32Folder = "C:\\windows\\system32\\";
        ModMain::FileSafeList = {"", "kernel32.dll", "drivers\\tcpip.sys"};
        ModMain::CompanySafeList = {"", "acme widgets   sons"};
    }
    ~ExclusionState() {
        ModMain::FilterEnabled = filter_;
        ModMain::System32Folder = system32_;
        ModMain::FileSafeList = files_;
        ModMain::CompanySafeList = companies_;
    }

private:
    bool filter_ = ModMain::FilterEnabled;
    std::string system32_ = ModMain::System32Folder;
    std::vector<std::string> files_ = ModMain::FileSafeList;
    std::vector<std::string> companies_ = ModMain::CompanySafeList;
};

// The small DLLs with version resources built beside the tests.
std::string Fixture(const std::string& name) {
    char path[MAX_PATH];
    std::string p(path, GetModuleFileNameA(nullptr, path, MAX_PATH));
    return p.substr(0, p.find_last_of('\\')) + "\\fixtures\\qovfix_" + name + ".dll";
}

constexpr const char* kUninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

}  // namespace

TEST(GetCompanyName, ReadsTheVersionCompanyWithAmpersandsBlanked) {
    EXPECT_EQ(ModGeneral::GetCompanyName(Fixture("microsoft")), "Microsoft Corporation");
    EXPECT_EQ(ModGeneral::GetCompanyName(Fixture("acme")), "Acme Widgets   Sons");
    EXPECT_EQ(ModGeneral::GetCompanyName(Fixture("noversion")), "");
    EXPECT_EQ(ModGeneral::GetCompanyName(Fixture("absent")), "");
}

TEST(ExcludeCompany, TrustsMicrosoftSymantecAndTheMaker) {
    EXPECT_TRUE(ModGeneral::ExcludeCompany(Fixture("microsoft")));
    EXPECT_TRUE(ModGeneral::ExcludeCompany(Fixture("symantec")));
    EXPECT_FALSE(ModGeneral::ExcludeCompany(Fixture("fabrikam")));
    EXPECT_FALSE(ModGeneral::ExcludeCompany(Fixture("acme")));
    EXPECT_FALSE(ModGeneral::ExcludeCompany(Fixture("noversion")));
}

TEST(ExcludeUploadProgram, OwnFoldersAndTwoQuarantines) {
    struct Case {
        const char* path;
        bool own;
    } cases[] = {
        {"C:\\Program Files\\Delmaro Technologies\\QOV\\qov.exe", true},
        {"c:\\delmaro tools\\x.exe", true},
        {"C:\\Program Files\\Norton AntiVirus\\Quarantine\\x.exe", true},
        {"C:\\NAVNT\\QUARANTINE\\y.dll", true},
        {"C:\\Delmaro\\x.exe", false},  // the maker's name needs a following blank
        {"C:\\Norton Quarantine\\x.exe", false},
        {"C:\\windows\\system32\\kernel32.dll", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ModMain::ExcludeUploadProgram(c.path), c.own) << c.path;
}

TEST(CheckFileExclusion, DecidesByFolderSafeListAndCompany) {
    ExclusionState state;
    testsupport::TempDir dir;
    dir.Mkdir("NORTON Quarantine");
    const std::string quarantined = dir / "NORTON Quarantine\\ms.dll";
    ASSERT_TRUE(CopyFileA(Fixture("microsoft").c_str(), quarantined.c_str(), FALSE));

    struct Case {
        std::string path;
        bool filtered;  // FilterEnabled: the local lists are off
        bool excluded;
    } cases[] = {
        {"", false, true},
        {"", true, true},
        {"C:\\Program Files\\Delmaro Technologies\\QOV\\qov.exe", false, true},
        {"C:\\Program Files\\Delmaro Technologies\\QOV\\qov.exe", true, true},
        {"c:\\windows\\system32\\kernel32.dll", false, true},
        {"C:\\WINDOWS\\SYSTEM32\\KERNEL32.DLL", false, true},
        {"c:\\windows\\system32\\drivers\\tcpip.sys", false, true},
        {"c:\\windows\\system32\\kernel32.dll", true, false},
        {"c:\\windows\\system32\\other.dll", false, false},
        {"c:\\windows\\system32\\", false, true},  // the list's empty first element: the folder itself
        {"c:\\windows\\system32\\", true, false},
        {Fixture("microsoft"), false, true},
        {Fixture("microsoft"), true, false},
        {Fixture("acme"), false, true},  // its company is on the company safe list
        {Fixture("fabrikam"), false, false},
        {Fixture("noversion"), false, false},
        {quarantined, false, false},  // the quarantine is judged online whatever its maker
    };
    for (const Case& c : cases) {
        ModMain::FilterEnabled = c.filtered;
        EXPECT_EQ(ModGeneral::CheckFileExclusion(c.path), c.excluded) << c.path << " filter " << c.filtered;
    }
}

TEST(ExcludeUninstall, KnownEntriesHotfixesAndPublishers) {
    ExclusionState state;
    testsupport::RegKeyGuard adobe(HKEY_LOCAL_MACHINE, std::string(kUninstall) + "QovTestEntryA");
    adobe.SetString("Publisher", "Adobe Systems Incorporated");
    testsupport::RegKeyGuard hp(HKEY_LOCAL_MACHINE, std::string(kUninstall) + "QovTestEntryH");
    hp.SetString("Publisher", "hewlett-packard");
    testsupport::RegKeyGuard other(HKEY_LOCAL_MACHINE, std::string(kUninstall) + "QovTestEntryF");
    other.SetString("Publisher", "Fabrikam");

    struct Case {
        const char* key;
        bool excluded;
    } cases[] = {
        {"QovTestEntryA", true},   // trusted publisher
        {"QovTestEntryH", true},   // publishers compare in any case
        {"QovTestEntryF", false},  // untrusted publisher
        {"QovTestEntryN", false},  // no entry at all
        {"KB123456", true},
        {"Q123456", true},
        {"Q1234567", true},
        {"KB1234567", false},
        {"kb123456", false},
        {"q123456", false},
        {"Microsoft Office", true},
        {"AOLsetup", true},
        {"aolsetup", false},
        {"My YAHOO Toolbar", true},
        {"AddressBook", true},
        {"addressbook", false},
        {"IE40", true},
        {"ie40", false},
        {"ie5setup", true},
        {"PCHealth", true},
        {"pchealth", false},
        {"{0bedbd4e-2d34-47b5-9973-57e62b29307c}", true},
        {"mstask", true},
        {"Korvalis", true},
        {"KorvalisPro", false},
        {"", true},
    };
    for (const Case& c : cases) EXPECT_EQ(ModGeneral::ExcludeUninstall(c.key), c.excluded) << c.key;

    ModMain::FilterEnabled = true;
    EXPECT_FALSE(ModGeneral::ExcludeUninstall("KB123456"));
    EXPECT_FALSE(ModGeneral::ExcludeUninstall("QovTestEntryA"));
}

TEST(IsPublisher, LeavesTheRegistryLayerAtTheEntry) {
    testsupport::RegKeyGuard entry(HKEY_LOCAL_MACHINE, std::string(kUninstall) + "QovTestEntryS");
    entry.SetString("Publisher", "Sun Microsystems, Inc.");
    EXPECT_TRUE(ModGeneral::IsPublisher("QovTestEntryS"));
    EXPECT_EQ(ModMain::RegistryRoot, HKEY_LOCAL_MACHINE);
    EXPECT_EQ(ModMain::RegistryKey, std::string(kUninstall) + "QovTestEntryS");
}
