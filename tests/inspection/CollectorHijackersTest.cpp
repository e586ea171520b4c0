// Home, search and prefix settings against a planted reset file and planted
// registry values: what is recorded, under which code, in what form.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "CollectorTestUtil.h"
#include "core/Globals.h"
#include "inspection/Collectors.h"
#include "support/TestUtil.h"

namespace {

using collectortest::PlantedFolder;
using collectortest::PlantedKey;
using ::testing::Contains;
using ::testing::IsSupersetOf;
using ::testing::Not;

const HKEY HKLM = HKEY_LOCAL_MACHINE;
const HKEY HKCU = HKEY_CURRENT_USER;
// kIE ends in a backslash so subkey names like "Main" or "SearchURL" are appended directly, while
// kURL has none and is joined to "\\Prefixes" with its own separator.
const std::string kIE = "Software\\Microsoft\\Internet Explorer\\";
const std::string kURL = "Software\\Microsoft\\Windows\\CurrentVersion\\URL";

// A reset file in an Inf folder of the prefix, removed at the end.
class ResetFile {
public:
    // The reset file has a [Version] section and a [Strings] section whose body is `strings`; if a
    // file is already at the path, the constructor throws before writing, so the destructor never
    // runs and cannot delete a file the test did not write.
    ResetFile(const std::string& windowsFolder, const std::string& strings)
        : folder_(windowsFolder + "\\Inf"), path_(folder_ / "iereset.inf") {
        if (GetFileAttributesA(path_.c_str()) != INVALID_FILE_ATTRIBUTES)
            throw std::runtime_error(path_ + " is there already");
        testsupport::WriteFile(path_, "[Version]\r\nSignature=\"$Chicago$\"\r\n\r\n[Strings]\r\n" + strings);
    }
    // The body removes only the file; folder_ is destroyed after this body has run, so the file is
    // already gone by the time the folder's own cleanup happens.
    ~ResetFile() { DeleteFileA(path_.c_str()); }

private:
    // folder_ must stay declared before path_, because path_ is built from folder_ in the
    // initializer list and members are initialized in declaration order.
    PlantedFolder folder_;
    std::string path_;
};

class HijackersCollector : public ::testing::Test {
protected:
    // Hijacked start and search pages in every registry place, with values
    // of each kind, and settings known to be harmless beside them.
    void PlantRegistry() {
        // The current user's Main key holds one value of each registry type, so the expected
        // records show each type's text form: the DWORD 0xFFFFFFFF becomes 4294967295, the bytes
        // 01 ab ff become "01abff", and the multi-string parts are joined with a space.
        PlantedKey& userMain = plant_(HKCU, kIE + "Main");
        userMain.SetString("Start Page", "http://hijack.example/start");
        userMain.SetString("QovTest Quoted", "\"HTTP://Quoted.Example/\"");
        userMain.SetDword("QovTest Dword", 42);
        userMain.SetDword("QovTest Dword Max", 0xFFFFFFFF);
        userMain.SetBinary("QovTest Binary", std::string("\x01\xab\xff", 3));
        userMain.SetMultiString({"http://a.example/", "http://b.example/"}, "QovTest Multi");
        userMain.SetBinary("window_placement", std::string(44, '\x07'));
        userMain.SetDword("QovTest Zero", 0);
        userMain.SetString("QovTest Bare", "http://");
        userMain.SetString("QovTest No", "no");
        userMain.SetString("QovTest Empty", "");
        plant_(HKLM, kIE + "Main").SetString("Start Page", "http://machine.example/");
        plant_(HKLM, kIE + "Search").SetString("SearchAssistant", "http://search.example/");
        plant_(HKLM, kIE + "SearchURL").SetString("QovTest", "http://searchurl.example/%s");
        plant_(HKCU, kIE + "Search").SetString("SearchAssistant", "http://user-search.example/");
        plant_(HKCU, kIE + "SearchURL").SetString("QovTest", "http://user-searchurl.example/");
        plant_(HKLM, kURL + "\\Prefixes").SetString("www", "http://www.hijack.example/");
        // The quotes and upper case here are deliberate: record 8 expects them removed, while the
        // quoted Main value is kept exactly as read.
        plant_(HKLM, kURL).SetString("DefaultPrefix", "\"HTTP://Prefix.Example/\"");
    }

    testsupport::Restore<std::vector<std::string>> records_{ModMain::HijackerCollection};
    testsupport::Restore<long> count_{ModMain::HijackerCount};
    collectortest::PlantedKeys plant_;
};

// Each record is "code|name|value", where the code gives the place it came from: 1 and 2 are the
// machine and user Main keys, 3 and 4 the machine Search and SearchURL keys, 5 and 6 the user's, 7
// Prefixes and 8 the URL key; 0 is left for the reset file.
const std::vector<std::string> kRegistryRecords = {
    "1|Start Page|http://machine.example/",
    "2|Start Page|http://hijack.example/start",
    "2|QovTest Quoted|\"HTTP://Quoted.Example/\"",  // as read: only the reset file's texts are changed
    "2|QovTest Dword|42",
    "2|QovTest Dword Max|4294967295",
    "2|QovTest Binary|01abff",
    "2|QovTest Multi|http://a.example/ http://b.example/",
    "3|SearchAssistant|http://search.example/",
    "4|QovTest|http://searchurl.example/%s",
    "5|SearchAssistant|http://user-search.example/",
    "6|QovTest|http://user-searchurl.example/",
    "7|www|http://www.hijack.example/",
    "8|DefaultPrefix|http://prefix.example/",  // the one named value is kept as the test leaves it
};

TEST_F(HijackersCollector, ResetFileDefaultsThenEveryRegistryPlaceAreRecordedUnlessHarmless) {
    // START_PAGE_URL is quoted and upper-case, so it should come back unquoted and lower-cased;
    // SEARCH_PAGE_URL holds a harmless address and should be dropped.
    ResetFile reset("c:\\Windows",
                    "START_PAGE_URL=\"HTTP://Start.Example/Home\"\r\n"
                    "SEARCH_PAGE_URL=\"http://www.microsoft.com/isapi/redir.dll?prd=ie&ar=iesearch\"\r\n"
                    "MS_START_PAGE_URL=http://ms.example/\r\n");
    PlantRegistry();
    // The left-over entry checks that the collection is replaced rather than appended to.
    ModMain::HijackerCollection = {"left over"};

    ModMain::GetHijackers();

    const std::vector<std::string>& records = ModMain::HijackerCollection;
    // The reset-file records come first and in the file's order, with the harmless search entry
    // skipped between them.
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[0], "0|START_PAGE_URL|http://start.example/home");
    EXPECT_EQ(records[1], "0|MS_START_PAGE_URL|http://ms.example/");
    EXPECT_THAT(records, IsSupersetOf(kRegistryRecords));
    for (const char* harmless : {"window_placement", "QovTest Zero", "QovTest Bare", "QovTest No", "QovTest Empty"})
        EXPECT_THAT(records, Not(Contains(::testing::HasSubstr(std::string("|") + harmless + "|"))));
    EXPECT_THAT(records, Not(Contains("left over")));
    // The comparator looks only at the first character, so this checks ordering by place code;
    // records that share a code may come in any order.
    EXPECT_TRUE(std::is_sorted(records.begin(), records.end(),
                               [](const std::string& a, const std::string& b) { return a[0] < b[0]; }));
    // The count matches the records kept, so harmless entries are not counted.
    EXPECT_EQ(ModMain::HijackerCount, static_cast<long>(records.size()));
}

TEST_F(HijackersCollector, WithoutAResetFileTheRegistrySettingsAreStillRecorded) {
    // Both folders must be empty of a reset file, because the collector reads both, and a stray
    // file would add "0|" records.
    ASSERT_EQ(GetFileAttributesA("c:\\Windows\\Inf\\iereset.inf"), INVALID_FILE_ATTRIBUTES);
    ASSERT_EQ(GetFileAttributesA("c:\\WINNT\\Inf\\iereset.inf"), INVALID_FILE_ATTRIBUTES);
    PlantRegistry();

    ModMain::GetHijackers();

    EXPECT_THAT(ModMain::HijackerCollection, IsSupersetOf(kRegistryRecords));
    EXPECT_THAT(ModMain::HijackerCollection, Not(Contains(::testing::StartsWith("0|"))));
}

TEST_F(HijackersCollector, TheWinntResetFileIsReadBeforeTheWindowsOne) {
    // Both files exist at once; only the WINNT one's value may show up, so the Windows file's
    // value is not recorded when the WINNT file is there.
    ResetFile windows("c:\\Windows", "START_PAGE_URL=http://windows.example/\r\n");
    ResetFile winnt("c:\\WINNT", "START_PAGE_URL=http://winnt.example/\r\n");

    ModMain::GetHijackers();

    EXPECT_THAT(ModMain::HijackerCollection, Contains("0|START_PAGE_URL|http://winnt.example/"));
    EXPECT_THAT(ModMain::HijackerCollection, Not(Contains("0|START_PAGE_URL|http://windows.example/")));
}

// ExcludeHijackers rewrites its argument in place: it lower-cases the text, strips surrounding
// quotes (so "\"\"" becomes ""), and returns whether the result is harmless.
TEST(ExcludeHijackers, HarmlessNamesAndValuesInAnyCaseAndQuoting) {
    struct Case {
        std::string text;
        bool harmless;
        std::string after;
    } cases[] = {
        {"Window_Placement", true, "window_placement"},
        {"\"UCSID\"", true, "ucsid"},
        {"http://", true, "http://"},
        {"0", true, "0"},
        {"", true, ""},
        {"\"\"", true, ""},
        {"HTTP://WWW.MICROSOFT.COM/ISAPI/REDIR.DLL?PRD=IE&AR=IESEARCH", true,
         "http://www.microsoft.com/isapi/redir.dll?prd=ie&ar=iesearch"},
        {"http://search.msn.com/{SUB_RFC1766}/srchasst/srchasst.htm", true,
         "http://search.msn.com/{sub_rfc1766}/srchasst/srchasst.htm"},
        {"C:\\Windows\\System32\\blank.htm", true, "c:\\windows\\system32\\blank.htm"},
        {"http://hijack.example/", false, "http://hijack.example/"},
        {"Start Page", false, "start page"},
        {"no value here", false, "no value here"},
    };
    for (Case& c : cases) {
        std::string text = c.text;
        // The text is checked after the call as well, because it is lower-cased even when the
        // answer is false, as with "Start Page".
        EXPECT_EQ(ModGeneral::ExcludeHijackers(text), c.harmless) << c.text;
        EXPECT_EQ(text, c.after) << c.text;
    }
}

}  // namespace
