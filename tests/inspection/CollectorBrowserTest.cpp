// The browser add-on collectors against planted registry entries: which
// entries are filed, with which path and key text, and what each counts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CollectorTestUtil.h"
#include "core/Globals.h"
#include "core/Registry.h"
#include "core/TextUtil.h"
#include "inspection/Collectors.h"
#include "support/TestUtil.h"

namespace {

using collectortest::Filed;
using collectortest::PlantedKey;

const HKEY HKLM = HKEY_LOCAL_MACHINE;
const HKEY HKCU = HKEY_CURRENT_USER;
const std::string kClasses = "SOFTWARE\\Classes\\CLSID\\";
const std::string kActiveX = "SOFTWARE\\Microsoft\\Internet Explorer\\ActiveX Compatibility";
const std::string kHelpers = "Software\\Microsoft\\Windows\\CurrentVersion\\explorer\\Browser Helper Objects";
const std::string kToolbar = "SOFTWARE\\Microsoft\\Internet Explorer\\Toolbar";
const std::string kWebBrowser = kToolbar + "\\WebBrowser";
const std::string kApproved = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";
const std::string kExtensions = "Software\\Microsoft\\Internet Explorer\\Extensions";

std::string Id(int n) {
    char text[40];
    snprintf(text, sizeof(text), "{0DE1A7E0-7E57-4C0A-9B1D-%012d}", n);
    return text;
}

class BrowserCollectors : public ::testing::Test {
protected:
    // Registers class `id` with `server` as its in-process server (spelled as given).
    void RegisterClass(const std::string& id, const std::string& server, const char* sub = "InprocServer32") {
        plant_(HKLM, kClasses + id + "\\" + sub).SetString("", server);
    }
    long EntriesBefore(HKEY root, const std::string& key, bool values = false) {
        return static_cast<long>(values ? ModMain::EnumRegistryValues(root, key).size()
                                        : ModMain::EnumRegistryKeys(root, key).size());
    }

    testsupport::TempDir temp_;
    testsupport::Restore<long> activeX_{ModMain::ActiveXCount}, bho_{ModMain::BHOCount},
        toolbar_{ModMain::ToolbarCount}, shell_{ModMain::ShellExtCount};
    collectortest::PlantedKeys plant_;
};

TEST_F(BrowserCollectors, ActiveXFilesEntriesWithFlagsOtherThanTheKillBitAloneWhoseClassIsRegistered) {
    const long before = EntriesBefore(HKLM, kActiveX);
    struct Entry {
        int n;
        const char* flags;  // nullptr: no value; "*": an empty text
        DWORD dword;
        bool registered;
    } entries[] = {
        {1, "dword", 0, true},         // 0 is a flags value like any other: filed
        {2, "dword", 0x400, true},     // the kill bit alone: counted, not filed
        {3, nullptr, 0, true},         // no flags: counted, not filed
        {4, "*", 0, true},             // empty flags: counted, not filed
        {5, "dword", 0x800, false},    // class not registered: counted, not filed
        {6, "dword", 0x401, true},     // kill bit with another flag: filed
        {7, "text", 0, true},          // flags written as text "1024": the kill bit alone
    };
    for (const Entry& e : entries) {
        PlantedKey& key = plant_(HKLM, kActiveX + "\\" + Id(e.n));
        if (e.flags && std::string(e.flags) == "dword") key.SetDword("Compatibility Flags", e.dword);
        if (e.flags && std::string(e.flags) == "*") key.SetString("Compatibility Flags", "");
        if (e.flags && std::string(e.flags) == "text") key.SetString("Compatibility Flags", "1024");
        if (e.registered) RegisterClass(Id(e.n), "C:\\Controls\\ctl" + std::to_string(e.n) + ".ocx");
    }
    proctest::Recorder recorder;
    ModMain::ActiveXCount = -5;

    ModMain::GetActiveX();

    EXPECT_EQ(ModMain::ActiveXCount, before + 7);
    EXPECT_EQ(collectortest::SortedFiledUnder(recorder, "activex"),
              (std::vector<Filed>{{"C:\\Controls\\ctl1.ocx", "activex", Id(1)},
                                  {"C:\\Controls\\ctl6.ocx", "activex", Id(6)}}));
    EXPECT_EQ(collectortest::Captions(recorder),
              (std::vector<std::string>{"C:\\Controls\\ctl1.ocx", "C:\\Controls\\ctl6.ocx"}));
}

TEST_F(BrowserCollectors, HelperObjectsOfBothHivesAreFiledAndCountedEachTime) {
    const long before = EntriesBefore(HKLM, kHelpers) + EntriesBefore(HKCU, kHelpers);
    plant_(HKLM, kHelpers + "\\" + Id(11));
    plant_(HKLM, kHelpers + "\\" + Id(12));  // no class anywhere: counted, nothing to file
    plant_(HKCU, kHelpers + "\\" + Id(11));  // the same object for this user as well
    plant_(HKCU, kHelpers + "\\" + Id(13));
    RegisterClass(Id(11), "C:\\Helpers\\machine.dll");
    RegisterClass(Id(13), "C:\\Helpers\\user.dll");
    proctest::Recorder recorder;

    ModMain::BHO();

    EXPECT_EQ(ModMain::BHOCount, before + 4);
    // Machine-wide entries carry their class identifier, per-user ones the
    // server path itself; the machine-wide one comes first.
    EXPECT_EQ(collectortest::FiledUnder(recorder, "bho"),
              (std::vector<Filed>{{"C:\\Helpers\\machine.dll", "bho", Id(11)},
                                  {"C:\\Helpers\\machine.dll", "bho", "C:\\Helpers\\machine.dll"},
                                  {"C:\\Helpers\\user.dll", "bho", "C:\\Helpers\\user.dll"}}));
}

TEST_F(BrowserCollectors, ToolbarsOfRegisteredClassesAreFiledAsExistingLongPaths) {
    const long before = EntriesBefore(HKLM, kToolbar, true) + EntriesBefore(HKLM, kWebBrowser, true);
    const std::string band = collectortest::LongPath(temp_.Write("Long Folder Name\\SearchBand.dll", "MZ"));
    const std::string web = collectortest::LongPath(temp_.Write("Web Band\\WebBand.dll", "MZ"));
    char shortBand[MAX_PATH];
    ASSERT_GT(GetShortPathNameA(band.c_str(), shortBand, MAX_PATH), 0u);
    ASSERT_NE(std::string(shortBand), band);

    PlantedKey& toolbar = plant_(HKLM, kToolbar);
    toolbar.SetString(Id(21), "");
    toolbar.SetString(Id(22), "");  // no class under HKLM: counted, not filed
    PlantedKey& webBrowser = plant_(HKLM, kWebBrowser);
    webBrowser.SetBinary(Id(23), std::string(4, '\0'));
    RegisterClass(Id(21), shortBand);
    RegisterClass(Id(23), "\"" + web + "\"");
    proctest::Recorder recorder;

    ModMain::ToolBar();

    EXPECT_EQ(ModMain::ToolbarCount, before + 3);
    // The program's path resolution answers in lower case.
    EXPECT_EQ(collectortest::SortedFiledUnder(recorder, "toolbar"),
              (std::vector<Filed>{{qov::LCase(band), "toolbar", Id(21)}, {qov::LCase(web), "toolbar", Id(23)}}));
}

TEST_F(BrowserCollectors, ShellExtensionsThenBrowserExtensionsAreFiled) {
    const long before = EntriesBefore(HKLM, kApproved, true);
    PlantedKey& approved = plant_(HKLM, kApproved);
    approved.SetString(Id(31), "Sample shell extension");
    approved.SetString(Id(32), "Unregistered extension");  // counted, nothing to file
    RegisterClass(Id(31), "C:\\Shell\\ext.dll", "InProcServer32");

    // An Exec value wins, even with arguments; without one the class's server.
    plant_(HKLM, kExtensions + "\\" + Id(41)).SetString("Exec", "C:\\Tools\\tool.exe /toolbar");
    plant_(HKLM, kExtensions + "\\" + Id(42)).SetString("ButtonText", "Research");
    plant_(HKLM, kExtensions + "\\" + Id(43));  // neither: nothing to file
    RegisterClass(Id(41), "C:\\Tools\\unused.dll");
    RegisterClass(Id(42), "C:\\Tools\\research.dll");
    proctest::Recorder recorder;

    ModMain::ShellExtension();

    EXPECT_EQ(ModMain::ShellExtCount, before + 2);
    EXPECT_EQ(collectortest::SortedFiledUnder(recorder, "shell"),
              (std::vector<Filed>{{"C:\\Shell\\ext.dll", "shell", Id(31)}}));
    EXPECT_EQ(collectortest::SortedFiledUnder(recorder, "ieextension"),
              (std::vector<Filed>{{"C:\\Tools\\research.dll", "ieextension", Id(42)},
                                  {"C:\\Tools\\tool.exe /toolbar", "ieextension", Id(41)}}));
}

TEST_F(BrowserCollectors, ASecondRunCountsAfreshAndCleanKeysFileNothing) {
    plant_(HKLM, kActiveX + "\\" + Id(51)).SetDword("Compatibility Flags", 0);
    RegisterClass(Id(51), "C:\\Controls\\again.ocx");
    const long before = EntriesBefore(HKLM, kActiveX);
    proctest::Recorder recorder;

    ModMain::GetActiveX();
    ModMain::GetActiveX();
    ModMain::BHO();
    ModMain::ToolBar();

    EXPECT_EQ(ModMain::ActiveXCount, before);
    EXPECT_EQ(collectortest::FiledUnder(recorder, "activex").size(), 2u);
    EXPECT_EQ(ModMain::BHOCount, EntriesBefore(HKLM, kHelpers) + EntriesBefore(HKCU, kHelpers));
    EXPECT_TRUE(collectortest::FiledUnder(recorder, "bho").empty());
    EXPECT_TRUE(collectortest::FiledUnder(recorder, "toolbar").empty());
}

}  // namespace
