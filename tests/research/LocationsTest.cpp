// The five location tests against entries the tests plant in the prefix's
// registry and Startup folders: true for a planted entry, false otherwise.
#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include "core/Globals.h"
#include "core/TextUtil.h"
#include "inspection/ModLocations.h"
#include "support/TestUtil.h"

using testsupport::RegKeyGuard;

namespace {

// A folder of our own at the root of C: (no "-" or "~" in its path, so the
// cleaning steps leave it whole), removed at the end.
struct PlantDir {
    // Set only when this object made the folder, so a folder that was already there is left in
    // place by the destructor.
    std::string path;
    bool created;
    explicit PlantDir(std::string p) : path(std::move(p)) {
        created = CreateDirectoryA(path.c_str(), nullptr) != 0;
    }
    ~PlantDir() {
        if (created) testsupport::RemoveTree(path);
    }
    // Writes a small file starting with "MZ" under the folder and returns its full path, which the
    // tests then plant or look up.
    std::string File(const std::string& name) const {
        const std::string full = path + "\\" + name;
        testsupport::WriteFile(full, "MZ test file");
        return full;
    }
};

// Creates every missing folder of `path` and removes what it created at the end.
struct FolderChain {
    // The folders this object created, outermost first, so removing the tree of the front one
    // removes every other one too.
    std::vector<std::string> made;
    explicit FolderChain(const std::string& path) {
        // The search starts at index 3 to pass the backslash of the drive root. For "C:\a\b" the
        // first part is "C:\a"; then find gives npos, substr(0, npos) is the whole path, and the
        // loop stops after creating it.
        for (size_t at = path.find('\\', 3); ; at = path.find('\\', at + 1)) {
            const std::string part = path.substr(0, at);
            // A part that already exists makes CreateDirectoryA fail and is not recorded, so it
            // survives the destructor.
            if (CreateDirectoryA(part.c_str(), nullptr)) made.push_back(part);
            if (at == std::string::npos) break;
        }
    }
    ~FolderChain() {
        if (!made.empty()) testsupport::RemoveTree(made.front());
    }
};

// One value set in an existing key, deleted at the end (the key stays).
struct ValueGuard {
    HKEY root;
    std::string key, name;
    // RegCreateKeyExA opens the key or creates it when absent; a created key is not deleted later,
    // only the value is.
    ValueGuard(HKEY r, std::string k, std::string n, const std::string& data) : root(r), key(std::move(k)), name(std::move(n)) {
        HKEY h;
        if (RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) == ERROR_SUCCESS) {
            // The size counts the terminating NUL that REG_SZ data carries, so empty data is one
            // byte.
            RegSetValueExA(h, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                           static_cast<DWORD>(data.size() + 1));
            RegCloseKey(h);
        }
    }
    // Runs even if setting the value failed; the delete then finds nothing to remove.
    ~ValueGuard() { RegDeleteKeyValueA(root, key.c_str(), name.c_str()); }
};

// Builds a shell link to `target` and saves it as `lnk`; true only when the save through
// IPersistFile succeeded.
bool MakeShortcut(const std::string& lnk, const std::string& target) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    bool ok = false;
    IShellLinkA* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   reinterpret_cast<void**>(&link)))) {
        link->SetPath(target.c_str());
        IPersistFile* file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            // IPersistFile::Save takes a wide path, hence the widening of the ANSI name.
            ok = SUCCEEDED(file->Save(qov::Widen(lnk).c_str(), TRUE));
            file->Release();
        }
        link->Release();
    }
    CoUninitialize();
    return ok;
}

// One class id used by the tests below for the CLSID, Browser Helper Object, ActiveX compatibility
// and toolbar entries.
const char* const kClsid = "{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}";
const char* const kRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const char* const kRunOnce = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// Held by each registry test so ModMain::RegistryRoot and ModMain::RegistryKey are put back when
// the test ends and cannot leak into the next one.
struct RegistryStateGuard {
    testsupport::Restore<HKEY> root{ModMain::RegistryRoot};
    testsupport::Restore<std::string> key{ModMain::RegistryKey};
};

}  // namespace

TEST(Locations, RunningImageAndLoadedModuleAreFound) {
    // Kept because the test sets the cached code to 3 at its end.
    testsupport::Restore<long> cached(ModLocations::CachedOSCode);
    char self[MAX_PATH];
    // The test executable's own path, which is running for as long as the test runs.
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    EXPECT_TRUE(ModLocations::IsRunning(self));

    PlantDir dir("C:\\qovlocrun");
    const std::string copy = dir.path + "\\QovLocModule.dll";
    // A fresh copy under a new path, so nothing in the process has loaded it before LoadLibraryA.
    ASSERT_TRUE(CopyFileA("fixtures\\qovfix_acme.dll", copy.c_str(), FALSE));
    EXPECT_FALSE(ModLocations::IsRunning(copy));
    HMODULE module = LoadLibraryA(copy.c_str());
    ASSERT_NE(module, nullptr);
    // The lower-case path is still found, so the running-module comparison ignores case.
    EXPECT_TRUE(ModLocations::IsRunning(qov::LCase(copy)));
    FreeLibrary(module);

    // Only the 2000/XP route is known: any other version finds nothing.
    ModLocations::CachedOSCode = 3;
    EXPECT_FALSE(ModLocations::IsRunning(self));
}

TEST(Locations, RunAndRunOnceValuesAreCleanedThenCompared) {
    RegistryStateGuard state;
    PlantDir dir("C:\\qovlocstart");
    const std::string exe = dir.File("a.exe");
    const std::string other = dir.File("b.exe");
    struct Case {
        HKEY root;
        const char* key;
        std::string data;
        std::string file;
        bool found;
    };
    // A quoted path with a switch, a bare path with a dash argument, a rundll32 line with its
    // entry point, and a quoted path alone all resolve to `exe`; the last entry names `exe` while
    // `other` is asked for.
    const Case cases[] = {
        {HKEY_LOCAL_MACHINE, kRun, "\"" + exe + "\" /s", exe, true},
        {HKEY_CURRENT_USER, kRun, exe + " -minimized", exe, true},
        {HKEY_LOCAL_MACHINE, kRunOnce, "rundll32.exe " + exe + ",Entry", exe, true},
        {HKEY_CURRENT_USER, kRunOnce, "\"" + exe + "\"", exe, true},
        {HKEY_LOCAL_MACHINE, kRun, exe, other, false},
    };
    for (const Case& c : cases) {
        // Created and deleted within each pass, so every case sees only its own value.
        ValueGuard value(c.root, c.key, "QovLocationTest", c.data);
        EXPECT_EQ(ModLocations::IsStartup(c.file), c.found) << c.data;
    }
    // Every planted value is gone by now, so the file is no longer a startup entry.
    EXPECT_FALSE(ModLocations::IsStartup(exe));
}

TEST(Locations, RunValueWithDashInFolderIsCutAndMissed) {
    RegistryStateGuard state;
    // One folder level whose name holds the "-" that the Run keys cut at.
    FolderChain chain("C:\\qovloc-dash");
    const std::string exe = "C:\\qovloc-dash\\d.exe";
    testsupport::WriteFile(exe, "MZ");
    {
        // HKLM RunOnce does not cut at "-": found.
        ValueGuard value(HKEY_LOCAL_MACHINE, kRunOnce, "QovLocationTest", exe);
        EXPECT_TRUE(ModLocations::IsStartup(exe));
    }
    // The Run keys do: the path is lost.
    ValueGuard value(HKEY_LOCAL_MACHINE, kRun, "QovLocationTest", exe);
    EXPECT_FALSE(ModLocations::IsStartup(exe));
}

TEST(Locations, ServiceImageWithoutDotIsTestedAsDll) {
    RegistryStateGuard state;
    char system[MAX_PATH];
    GetSystemDirectoryA(system, MAX_PATH);
    // The ImagePath set below names neither a folder nor an extension; the test expects it to lead
    // to this file in the system directory.
    const std::string dll = std::string(system) + "\\qovlocsvc.dll";
    testsupport::WriteFile(dll, "MZ");
    RegKeyGuard service(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\QovLocationTest");
    // The service key exists but has no ImagePath yet, so nothing points at the file.
    EXPECT_FALSE(ModLocations::IsStartup(dll));
    service.SetString("ImagePath", "qovlocsvc");
    EXPECT_TRUE(ModLocations::IsStartup(dll));
    DeleteFileA(dll.c_str());
}

TEST(Locations, StartupFolderShortcutsAreFound) {
    RegistryStateGuard state;
    PlantDir dir("C:\\qovlocstart");
    const std::string exe = dir.File("Tray.exe");
    const std::string lower = qov::LCase(exe);
    EXPECT_FALSE(ModLocations::IsStartup(exe));
    {
        // The All Users Startup folder at its Windows 2000/XP place; the chain creates what is
        // missing and removes it when the block ends.
        const std::string allUsers = "C:\\Documents and Settings\\All Users\\Start Menu\\Programs\\Startup";
        FolderChain chain(allUsers);
        ASSERT_TRUE(MakeShortcut(allUsers + "\\Tray.lnk", exe));
        EXPECT_TRUE(ModLocations::IsStartup(exe));
        // The shortcut is deleted before the chain goes, so a folder that already existed is left
        // without it.
        DeleteFileA((allUsers + "\\Tray.lnk").c_str());
    }
    // A user folder that no account owns; the test expects its Startup shortcuts to be read as
    // well, and finds the target by its lower-case path.
    const std::string perUser = "C:\\Documents and Settings\\qovuser\\Start Menu\\Programs\\Startup";
    FolderChain chain(perUser);
    ASSERT_TRUE(MakeShortcut(perUser + "\\Tray.lnk", exe));
    EXPECT_TRUE(ModLocations::IsStartup(lower));
}

TEST(Locations, BrowserHelperObjectsOfBothHives) {
    RegistryStateGuard state;
    PlantDir dir("C:\\qovlocbho");
    const std::string dll = dir.File("helper.dll");
    // The InprocServer32 default value is what ties the class id to `dll`; both keys are needed
    // before any BHO entry can name the file.
    RegKeyGuard server(HKEY_CLASSES_ROOT, std::string("CLSID\\") + kClsid);
    RegKeyGuard inproc(HKEY_CLASSES_ROOT, std::string("CLSID\\") + kClsid + "\\InprocServer32");
    inproc.SetString("", dll);
    const std::string bho = std::string("Software\\Microsoft\\Windows\\CurrentVersion\\explorer\\Browser Helper Objects\\") + kClsid;
    // The class is registered but no Browser Helper Objects key names it yet.
    EXPECT_FALSE(ModLocations::IsBHO(dll));
    // Each hive in turn; the entry is removed at the end of each pass, so the second pass proves
    // the current-user hive alone is enough.
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        RegKeyGuard entry(root, bho);
        EXPECT_TRUE(ModLocations::IsBHO(qov::LCase(dll)));
        EXPECT_FALSE(ModLocations::IsBHO(dir.path + "\\other.dll"));
    }
}

TEST(Locations, ActiveXNeedsFlagsOtherThanTheKillBit) {
    RegistryStateGuard state;
    PlantDir dir("C:\\qovlocax");
    const std::string ocx = dir.File("control.ocx");
    RegKeyGuard server(HKEY_LOCAL_MACHINE, std::string("SOFTWARE\\Classes\\CLSID\\") + kClsid);
    RegKeyGuard inproc(HKEY_LOCAL_MACHINE, std::string("SOFTWARE\\Classes\\CLSID\\") + kClsid + "\\InprocServer32");
    inproc.SetString("", ocx);
    RegKeyGuard compat(HKEY_LOCAL_MACHINE, std::string("SOFTWARE\\Microsoft\\Internet Explorer\\ActiveX Compatibility\\") + kClsid);
    EXPECT_FALSE(ModLocations::IsActiveX(ocx));  // no flags
    // 1024 is 0x400, the kill bit: a killed control is not reported.
    compat.SetDword("Compatibility Flags", 1024);
    EXPECT_FALSE(ModLocations::IsActiveX(ocx));
    // A flags value that is present without the kill bit counts, even 0.
    compat.SetDword("Compatibility Flags", 0);
    EXPECT_TRUE(ModLocations::IsActiveX(ocx));
    EXPECT_FALSE(ModLocations::IsActiveX(dir.path + "\\other.ocx"));
}

TEST(Locations, ToolbarsOfTheBrowserAndItsBand) {
    RegistryStateGuard state;
    PlantDir dir("C:\\qovloctb");
    const std::string dll = dir.File("bar.dll");
    RegKeyGuard server(HKEY_LOCAL_MACHINE, std::string("SOFTWARE\\Classes\\CLSID\\") + kClsid);
    RegKeyGuard inproc(HKEY_LOCAL_MACHINE, std::string("SOFTWARE\\Classes\\CLSID\\") + kClsid + "\\InprocServer32");
    inproc.SetString("", dll);
    EXPECT_FALSE(ModLocations::IsToolbar(dll));
    // The control is registered as a toolbar by a value named after its class id with empty data,
    // under either key.
    for (const char* key : {"SOFTWARE\\Microsoft\\Internet Explorer\\Toolbar",
                            "Software\\Microsoft\\Internet Explorer\\Toolbar\\WebBrowser"}) {
        ValueGuard value(HKEY_LOCAL_MACHINE, key, kClsid, "");
        EXPECT_TRUE(ModLocations::IsToolbar(dll)) << key;
    }
    // Both values were deleted at the end of their passes, so no toolbar entry is left.
    EXPECT_FALSE(ModLocations::IsToolbar(dll));
}
