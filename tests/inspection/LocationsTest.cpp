// The five location tests against entries planted in the prefix's registry
// and Startup folders: true for a planted entry, false otherwise.
#include <gtest/gtest.h>
#include <windows.h>

#include "CollectorTestUtil.h"
#include "core/Globals.h"
#include "core/TextUtil.h"
#include "inspection/ModLocations.h"
#include "support/TestUtil.h"

using collectortest::PlantedFolder;
using collectortest::PlantedKey;

namespace {

const char* const kClsid = "{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}";
const char* const kRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const char* const kRunOnce = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
const char* const kMachineClasses = "SOFTWARE\\Classes\\CLSID\\";

// A small file in a planted folder; folders at the root of C: hold no "-" or
// "~", so the cleaning steps leave their paths whole.
std::string PlantFile(const PlantedFolder& folder, const std::string& name) {
    testsupport::WriteFile(folder / name, "MZ test file");
    return folder / name;
}

// The test's class id with `server` as its in-process server, under `classes`.
struct PlantedServer {
    PlantedKey key;
    PlantedServer(HKEY root, const std::string& classes, const std::string& server)
        : key(root, classes + kClsid + "\\InprocServer32") {
        key.SetString("", server);
    }
};

struct RegistryStateGuard {
    testsupport::Restore<HKEY> root{ModMain::RegistryRoot};
    testsupport::Restore<std::string> key{ModMain::RegistryKey};
};

}  // namespace

TEST(Locations, RunningImageAndLoadedModuleAreFound) {
    testsupport::Restore<long> cached(ModLocations::CachedOSCode);
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    EXPECT_TRUE(ModLocations::IsRunning(self));

    PlantedFolder dir("C:\\qovlocrun");
    const std::string copy = dir / "QovLocModule.dll";
    ASSERT_TRUE(CopyFileA("fixtures\\qovfix_acme.dll", copy.c_str(), FALSE));
    EXPECT_FALSE(ModLocations::IsRunning(copy));
    HMODULE module = LoadLibraryA(copy.c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(ModLocations::IsRunning(qov::LCase(copy)));
    FreeLibrary(module);

    // Only the 2000/XP route is known: any other version finds nothing.
    ModLocations::CachedOSCode = 3;
    EXPECT_FALSE(ModLocations::IsRunning(self));
}

TEST(Locations, RunAndRunOnceValuesAreCleanedThenCompared) {
    RegistryStateGuard state;
    PlantedFolder dir("C:\\qovlocstart");
    const std::string exe = PlantFile(dir, "a.exe");
    const std::string other = PlantFile(dir, "b.exe");
    struct Case {
        HKEY root;
        const char* key;
        std::string data;
        std::string file;
        bool found;
    };
    const Case cases[] = {
        {HKEY_LOCAL_MACHINE, kRun, "\"" + exe + "\" /s", exe, true},
        {HKEY_CURRENT_USER, kRun, exe + " -minimized", exe, true},
        {HKEY_LOCAL_MACHINE, kRunOnce, "rundll32.exe " + exe + ",Entry", exe, true},
        {HKEY_CURRENT_USER, kRunOnce, "\"" + exe + "\"", exe, true},
        {HKEY_LOCAL_MACHINE, kRun, exe, other, false},
    };
    for (const Case& c : cases) {
        PlantedKey key(c.root, c.key);
        key.SetString("QovLocationTest", c.data);
        EXPECT_EQ(ModLocations::IsStartup(c.file), c.found) << c.data;
    }
    EXPECT_FALSE(ModLocations::IsStartup(exe));
}

TEST(Locations, RunValueWithDashInFolderIsCutAndMissed) {
    RegistryStateGuard state;
    PlantedFolder dir("C:\\qovloc-dash");
    const std::string exe = PlantFile(dir, "d.exe");
    {
        // HKLM RunOnce does not cut at "-": found.
        PlantedKey key(HKEY_LOCAL_MACHINE, kRunOnce);
        key.SetString("QovLocationTest", exe);
        EXPECT_TRUE(ModLocations::IsStartup(exe));
    }
    // The Run keys do: the path is lost.
    PlantedKey key(HKEY_LOCAL_MACHINE, kRun);
    key.SetString("QovLocationTest", exe);
    EXPECT_FALSE(ModLocations::IsStartup(exe));
}

TEST(Locations, ServiceImageWithoutDotIsTestedAsDll) {
    RegistryStateGuard state;
    char system[MAX_PATH];
    GetSystemDirectoryA(system, MAX_PATH);
    const std::string dll = std::string(system) + "\\qovlocsvc.dll";
    testsupport::WriteFile(dll, "MZ");
    {
        PlantedKey service(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\QovLocationTest");
        EXPECT_FALSE(ModLocations::IsStartup(dll));
        service.SetString("ImagePath", "qovlocsvc");
        EXPECT_TRUE(ModLocations::IsStartup(dll));
    }
    DeleteFileA(dll.c_str());
}

TEST(Locations, StartupFolderShortcutsAreFound) {
    RegistryStateGuard state;
    PlantedFolder dir("C:\\qovlocstart");
    const std::string exe = PlantFile(dir, "Tray.exe");
    EXPECT_FALSE(ModLocations::IsStartup(exe));
    {
        PlantedFolder allUsers("C:\\Documents and Settings\\All Users\\Start Menu\\Programs\\Startup");
        ASSERT_TRUE(collectortest::WriteShortcut(allUsers / "Tray.lnk", exe));
        EXPECT_TRUE(ModLocations::IsStartup(exe));
    }
    PlantedFolder perUser("C:\\Documents and Settings\\qovuser\\Start Menu\\Programs\\Startup");
    ASSERT_TRUE(collectortest::WriteShortcut(perUser / "Tray.lnk", exe));
    EXPECT_TRUE(ModLocations::IsStartup(qov::LCase(exe)));
}

TEST(Locations, BrowserHelperObjectsOfBothHives) {
    RegistryStateGuard state;
    PlantedFolder dir("C:\\qovlocbho");
    const std::string dll = PlantFile(dir, "helper.dll");
    PlantedServer server(HKEY_CLASSES_ROOT, "CLSID\\", dll);
    EXPECT_FALSE(ModLocations::IsBHO(dll));
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        PlantedKey entry(root, std::string("Software\\Microsoft\\Windows\\CurrentVersion\\explorer\\Browser Helper Objects\\") + kClsid);
        EXPECT_TRUE(ModLocations::IsBHO(qov::LCase(dll)));
        EXPECT_FALSE(ModLocations::IsBHO(dir / "other.dll"));
    }
}

TEST(Locations, ActiveXNeedsFlagsOtherThanTheKillBit) {
    RegistryStateGuard state;
    PlantedFolder dir("C:\\qovlocax");
    const std::string ocx = PlantFile(dir, "control.ocx");
    PlantedServer server(HKEY_LOCAL_MACHINE, kMachineClasses, ocx);
    PlantedKey compat(HKEY_LOCAL_MACHINE, std::string("SOFTWARE\\Microsoft\\Internet Explorer\\ActiveX Compatibility\\") + kClsid);
    EXPECT_FALSE(ModLocations::IsActiveX(ocx));  // no flags
    compat.SetDword("Compatibility Flags", 1024);
    EXPECT_FALSE(ModLocations::IsActiveX(ocx));
    compat.SetDword("Compatibility Flags", 0);
    EXPECT_TRUE(ModLocations::IsActiveX(ocx));
    EXPECT_FALSE(ModLocations::IsActiveX(dir / "other.ocx"));
}

TEST(Locations, ToolbarsOfTheBrowserAndItsBand) {
    RegistryStateGuard state;
    PlantedFolder dir("C:\\qovloctb");
    const std::string dll = PlantFile(dir, "bar.dll");
    PlantedServer server(HKEY_LOCAL_MACHINE, kMachineClasses, dll);
    EXPECT_FALSE(ModLocations::IsToolbar(dll));
    for (const char* key : {"SOFTWARE\\Microsoft\\Internet Explorer\\Toolbar",
                            "Software\\Microsoft\\Internet Explorer\\Toolbar\\WebBrowser"}) {
        PlantedKey toolbar(HKEY_LOCAL_MACHINE, key);
        toolbar.SetString(kClsid, "");
        EXPECT_TRUE(ModLocations::IsToolbar(dll)) << key;
    }
    EXPECT_FALSE(ModLocations::IsToolbar(dll));
}
