// Add/Remove Programs records and downloaded program units against planted
// registry entries.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CollectorTestUtil.h"
#include "core/Globals.h"
#include "core/Registry.h"
#include "inspection/Collectors.h"
#include "support/TestUtil.h"

namespace {

using collectortest::Filed;
using collectortest::PlantedKey;

const HKEY HKLM = HKEY_LOCAL_MACHINE;
const std::string kUninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const std::string kUnits = "SOFTWARE\\Microsoft\\Code Store Database\\Distribution Units";

class InstalledCollectors : public ::testing::Test {
protected:
    // Every entry these tests plant lives under HKLM.
    PlantedKey& Plant(const std::string& path) { return planted_(HKLM, path); }
    // Only records whose first field starts with "QovTest" are kept, which leaves out entries
    // already on the machine; rfind at position 0 acts as a prefix test, and the collection's own
    // order is preserved.
    std::vector<std::string> Mine() const {
        std::vector<std::string> mine;
        for (const std::string& r : ModMain::UninstallCollection)
            if (r.rfind("QovTest", 0) == 0) mine.push_back(r);
        return mine;
    }

    testsupport::TempDir temp_;
    testsupport::Restore<std::vector<std::string>> records_{ModMain::UninstallCollection};
    testsupport::Restore<long> uninstallCount_{ModMain::UninstallCount}, unitCount_{ModMain::DistributionCount};
    collectortest::PlantedKeys planted_;
};

TEST_F(InstalledCollectors, EachUninstallEntryBecomesOneRecordWithItsCommandUnquotedAndLong) {
    const std::string uninstaller = collectortest::LongPath(temp_.Write("Uninstall Tools\\remove.exe", "MZ"));
    char shortForm[MAX_PATH];
    ASSERT_GT(GetShortPathNameA(uninstaller.c_str(), shortForm, MAX_PATH), 0u);
    // Without a '~' the short form would equal the long one, and the quoted case would no longer
    // show the short-to-long expansion.
    ASSERT_NE(std::string(shortForm).find('~'), std::string::npos);

    // The cases are: a quoted short path that should come back unquoted and long, both command
    // values set, an empty UninstallString with a quiet one, and no DisplayName.
    PlantedKey& quoted = Plant(kUninstall + "\\QovTestQuoted");
    quoted.SetString("DisplayName", "Qov Test Quoted");
    quoted.SetString("UninstallString", "\"" + std::string(shortForm) + "\"");
    PlantedKey& both = Plant(kUninstall + "\\QovTestBoth");
    both.SetString("DisplayName", "Both");
    both.SetString("UninstallString", "C:\\Both\\uninst.exe");
    // When UninstallString is set, it wins over QuietUninstallString.
    both.SetString("QuietUninstallString", "C:\\Both\\uninst.exe /quiet");
    PlantedKey& quiet = Plant(kUninstall + "\\QovTestQuiet");
    quiet.SetString("DisplayName", "Quiet");
    // An empty UninstallString falls back to the quiet one, whose quotes around the program are
    // removed while the switch stays: "\"C:\\Quiet\\q.exe\" /S" becomes "C:\\Quiet\\q.exe /S".
    quiet.SetString("UninstallString", "");
    quiet.SetString("QuietUninstallString", "\"C:\\Quiet\\q.exe\" /S");
    Plant(kUninstall + "\\QovTestNoName").SetString("UninstallString", "C:\\NoName\\u.exe");
    // The keys are counted after planting, so the four planted entries are part of this total.
    const long entries = static_cast<long>(ModMain::EnumRegistryKeys(HKLM, kUninstall).size());
    ModMain::UninstallCollection = {"left over from the last scan"};
    proctest::Recorder recorder;

    ModMain::UninstallKey();

    // Each record is "subkey|DisplayName|command" with an empty middle field when there is no
    // name; since Mine keeps the collection's order, the entries are also expected in this order.
    EXPECT_EQ(Mine(), (std::vector<std::string>{"QovTestBoth|Both|C:\\Both\\uninst.exe",
                                                "QovTestNoName||C:\\NoName\\u.exe",
                                                "QovTestQuiet|Quiet|C:\\Quiet\\q.exe /S",
                                                "QovTestQuoted|Qov Test Quoted|" + uninstaller}));
    // One record per subkey, including nameless ones, and nothing from the left-over entry.
    EXPECT_EQ(ModMain::UninstallCollection.size(), static_cast<size_t>(entries));
    EXPECT_EQ(ModMain::UninstallCount, entries);
}

TEST_F(InstalledCollectors, EachFileOfADistributionUnitIsFiledWithTheUnitAndItsCodeBase) {
    // Each of the unit's files is filed with the key text "unit name|CODEBASE".
    const std::string unit = kUnits + "\\{0DE1A7E0-7E57-4C0A-9B1D-0000000000D1}";
    Plant(unit + "\\DownloadInformation").SetString("CODEBASE", "http://downloads.example/ctl.cab");
    PlantedKey& files = Plant(unit + "\\Contains\\Files");
    for (const char* f : {"C:\\WINDOWS\\Downloaded Program Files\\ctl.ocx", "C:\\WINDOWS\\system32\\ctlhelp.dll",
                          "C:\\WINDOWS\\Downloaded Program Files\\ctl.inf"})
        files.SetString(f, "");
    // A unit with no DownloadInformation still files its files, with an empty code base after the
    // "|".
    const std::string bare = kUnits + "\\QovTestBareUnit";  // no download information
    Plant(bare + "\\Contains\\Files").SetString("C:\\Bare\\bare.dll", "");
    // This unit has download information but no Files key, so it files nothing yet is still
    // counted.
    Plant(kUnits + "\\QovTestEmptyUnit\\DownloadInformation").SetString("CODEBASE", "http://empty.example/");
    const long units = static_cast<long>(ModMain::EnumRegistryKeys(HKLM, kUnits).size());
    proctest::Recorder recorder;

    ModMain::DistributionKeys();

    const std::string withBase = "{0DE1A7E0-7E57-4C0A-9B1D-0000000000D1}|http://downloads.example/ctl.cab";
    EXPECT_EQ(collectortest::SortedFiledUnder(recorder, "distribution"),
              (std::vector<Filed>{{"C:\\Bare\\bare.dll", "distribution", "QovTestBareUnit|"},
                                  {"C:\\WINDOWS\\Downloaded Program Files\\ctl.inf", "distribution", withBase},
                                  {"C:\\WINDOWS\\Downloaded Program Files\\ctl.ocx", "distribution", withBase},
                                  {"C:\\WINDOWS\\system32\\ctlhelp.dll", "distribution", withBase}}));
    // The count is the number of unit subkeys; the check that there are exactly 3 holds only when
    // no other units are registered.
    EXPECT_EQ(ModMain::DistributionCount, units);
    EXPECT_EQ(units, 3);
}

}  // namespace
