#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "core/TextUtil.h"
#include "core/FormStatus.h"
#include "inspection/ProgramFiles.h"
#include "profiling/ProfilerSink.h"
#include "support/ServiceStandIn.h"
#include "support/TestUtil.h"

namespace {

using testsupport::Restore;

constexpr const char* kFolderQuery = "/new_analyze/quick_analyze_folder.php";
// Per the verdict table below, this reply makes a folder be walked (verdict 2), and this one
// clears it (verdict 1).
constexpr const char* kWalk = "0|0|5|0";
constexpr const char* kCleared = "0|4|0|0";

// Every file handed to the profile list, as "path|tag|clsid".
class FileRecorder : public qov::ProfilerSink {
public:
    // Installs itself as the one profiler sink for its lifetime and takes itself out on
    // destruction, so files keep the order of the calls.
    FileRecorder() { qov::SetProfilerSink(this); }
    ~FileRecorder() override { qov::SetProfilerSink(nullptr); }
    void Add_File(std::string File_Path, std::string Section, std::string CLSID) override {
        files.push_back(File_Path + "|" + Section + "|" + CLSID);
    }
    std::vector<std::string> files;
};

// Every label text the walk shows, as "Label1=..." in order.
class LabelRecorder : public qov::FormStatus {
public:
    // Installs itself as the form's status for its lifetime, like FileRecorder does for the
    // profiler.
    LabelRecorder() { qov::SetFormStatus(this); }
    ~LabelRecorder() override { qov::SetFormStatus(nullptr); }
    void ShowStatus(const std::string& label, const std::string& text) override { shown.push_back(label + "=" + text); }
    std::vector<std::string> shown;
};

// The special folders pointed at places no test folder lies in, the program
// folder at a temporary one (fd.dat lives there), the service at a stand-in.
class WalkTest : public ::testing::Test {
protected:
    // The Restore members are built before this body runs, so they keep the real folder values and
    // put them back after each test.
    WalkTest() {
        using namespace ModGeneral;
        AppDataFolder = "C:\\Special\\AppData\\";
        DesktopFolder = "C:\\Special\\Desktop\\";
        InternetCacheFolder = "C:\\Special\\Cache\\";
        LocalAppDataFolder = "C:\\Special\\Local\\";
        CommonFilesFolder = "C:\\Special\\Common\\";
        ProgramFilesFolder = "C:\\Special\\Programs\\";
        SystemFolder = "C:\\Special\\Windows\\system32\\";
        WindowsFolder = "C:\\Special\\Windows\\";
        CommonAppDataFolder = "C:\\Special\\AllUsers\\";
        service.UseForProgram();
    }

    // What the walk does after listing its starting folders, over `root` only.
    void Walk(const std::string& root) {
        // A scan in miniature: the safe list has to be loaded before the walk so that folders
        // cleared by the previous scan are passed by.
        ModMain::RenewFolderList();
        ModMain::LoadFolderSafeList();
        ModMain::DestroyFolderAndFiles(root);
        ModMain::ExplodeDirectoryTree();
    }

    std::vector<std::string> AskedFolders() const {
        std::vector<std::string> asked;
        // Keeps what follows the first "="; a target with no "=" is kept whole, since npos plus
        // one is 0.
        for (const std::string& t : service.TargetsFor(kFolderQuery)) asked.push_back(t.substr(t.find('=') + 1));
        return asked;
    }
    // A folder as the query puts it on the wire: final "\" added, escaped
    // for the service (the escape itself is checked on its own below).
    static std::string OnWire(const std::string& folder) {
        std::string f = folder + "\\";
        return testsupport::Wire(ModGeneral::ProgramFolderSlash(f));
    }

    Restore<std::string> appData{ModGeneral::AppDataFolder}, desktop{ModGeneral::DesktopFolder},
        cache{ModGeneral::InternetCacheFolder}, local{ModGeneral::LocalAppDataFolder},
        common{ModGeneral::CommonFilesFolder}, programs{ModGeneral::ProgramFilesFolder},
        system{ModGeneral::SystemFolder}, windows{ModGeneral::WindowsFolder},
        allUsers{ModGeneral::CommonAppDataFolder};
    Restore<bool> alternate{ModMain::AlternateConnection};
    // The program folder, where fd.dat is read and written; it is kept apart from the folder tree
    // being walked.
    testsupport::TempDir appDir;
    testsupport::AppPathGuard app{appDir.Path()};
    testsupport::TempDir tree;
    testsupport::ServiceStandIn service;
    FileRecorder filed;
};

}  // namespace

TEST(MatchesFilePattern, SeveralPatternsAnyCaseBlanksIgnored) {
    struct Case {
        const char* name;
        bool matches;
    } cases[] = {
        {"setup.exe", true}, {"SETUP.EXE", true}, {"a.dll", true},   {"drv.sys", true}, {"x.ocx", true},
        {"cmd.com", true},   {"notes.txt", false}, {"run.bat", false}, {"exe", false},  {"a.exe.txt", false},
        {"archive.exe1", false},
    };
    // The scan pattern takes exe, dll, sys, ocx and com in any case, and only as the last
    // extension. So "a.exe.txt" and "archive.exe1" fail, and so does a bare "exe".
    for (const Case& c : cases)
        EXPECT_EQ(ModMain::MatchesFilePattern(c.name, ModMain::kScanFilePattern), c.matches) << c.name;
    // "?" stands for exactly one character. An empty pattern matches nothing.
    EXPECT_TRUE(ModMain::MatchesFilePattern("a1.log", "?1.*"));
    EXPECT_FALSE(ModMain::MatchesFilePattern("a.log", ""));
}

TEST_F(WalkTest, QueryFolderOnlineDecidesByTheFirstThreeNumbers) {
    struct Case {
        const char* reply;
        long verdict;
    } cases[] = {
        {"0|0|5|0", 2},    // only unknown files: walk
        {"0|4|0|0", 1},    // only known-good files: cleared
        {"1|3|30|0", 2},   // 30 of 33 unknown: walk
        {"1|3|2|0", 0},    // too few unknown to judge
        {"3|10|5|0", 1},   // mostly known
        {"0|3|40|0", 2},   // 40 of 43 unknown among the known and unknown
        {"no answer", 0},  // no "|"
        {"", 0},
        {"0|4", 0},        // the three deciding numbers are not all there
        {"x|4|0|0", 1},    // a field that is no number counts 0
    };
    const std::string folder = "C:\\Programs\\Fabrikam";
    for (const Case& c : cases) {
        // Clear empties the recorded targets but keeps the answer just set, so each case must show
        // exactly one question, even for an unusable reply.
        service.Answer(kFolderQuery, c.reply);
        service.Clear();
        EXPECT_EQ(ModMain::QueryFolderOnline(folder), c.verdict) << c.reply;
        EXPECT_EQ(AskedFolders(), std::vector<std::string>{OnWire(folder)}) << c.reply;
    }
    // The folder is escaped for the service: "_" and "'" get a "/", "&" is {amp}.
    service.Clear();
    ModMain::QueryFolderOnline("C:\\My_Apps\\Tom's & Co");
    EXPECT_EQ(AskedFolders(), std::vector<std::string>{testsupport::Wire("C:\\\\My/_Apps\\\\Tom/'s {amp} Co\\\\")});
}

TEST_F(WalkTest, QueryFolderOnlineNeverAsksAboutTheUsersOwnPlaces) {
    service.Answer(kFolderQuery, kCleared);
    const char* folders[] = {
        "",                                   // nothing to ask about
        "C:\\Special\\Desktop\\Downloads",    // desktop
        "C:\\special\\cache\\Content.IE5",    // temporary internet files, any case
        "C:\\Special\\AppData\\x\\Cache\\y",  // inside it, once the application data is taken away
        "C:\\Special\\Local\\Vendor",         // local application data
        "C:\\Special\\Programs",              // a special folder itself
        "C:\\Special\\Windows",
        "C:\\Special\\AppData",
    };
    // With the cache folder set to a bare "Cache\", both cache cases are refused, the first only
    // in another letter case. The application-data case is refused once its "C:\Special\AppData\"
    // prefix is taken away.
    ModGeneral::InternetCacheFolder = "Cache\\";
    for (const char* folder : folders) EXPECT_EQ(ModMain::QueryFolderOnline(folder), 0) << folder;
    EXPECT_TRUE(AskedFolders().empty());
    // A folder under the application data is asked about.
    EXPECT_EQ(ModMain::QueryFolderOnline("C:\\Special\\AppData\\Vendor"), 1);
    EXPECT_EQ(AskedFolders().size(), 1u);
}

TEST_F(WalkTest, ListsFoldersWithExecutablesDepthFirstAndFilesTheirExecutables) {
    const std::string root = tree.Path();
    tree.Write("App\\SETUP.EXE", "x");
    tree.Write("App\\helper.dll", "x");
    tree.Write("App\\install.bat", "x");
    tree.Write("App\\run.vbs", "x");
    tree.Write("App\\readme.txt", "x");
    tree.Write("App\\Plugins\\plug.ocx", "x");
    tree.Write("App\\Plugins\\Deep\\drv.sys", "x");
    // Folders are listed only when they hold a file of interest. The Microsoft\Installer and
    // Application Data\Microsoft\Crypto folders are left out, in any letter case.
    tree.Write("Docs\\manual.txt", "x");      // nothing of interest: never listed
    tree.Write("Docs\\Tools\\tool.com", "x");  // listed, but .com is not filed
    tree.Write("Cache\\Microsoft\\Installer\\{1234}\\inst.exe", "x");
    tree.Write("Cache\\MICROSOFT\\INSTALLER\\{1234}\\Sub\\inst2.exe", "x");
    tree.Write("Profile\\Application Data\\Microsoft\\Crypto\\c.dll", "x");
    service.Answer(kFolderQuery, kWalk);

    Walk(root);

    // Parents come before their subfolders, and an empty entry closes the list.
    EXPECT_EQ(ModMain::FolderList,
              (std::vector<std::string>{root + "\\App", root + "\\App\\Plugins", root + "\\App\\Plugins\\Deep",
                                        root + "\\Docs\\Tools", ""}));
    std::vector<std::string> files = filed.files;
    std::sort(files.begin(), files.end());
    // Sorted because only the set is checked. .bat and .vbs are filed though the scan pattern
    // lacks them, .com is not, and the section is always "files" with an empty CLSID.
    EXPECT_EQ(files, (std::vector<std::string>{
                         root + "\\App\\Plugins\\Deep\\drv.sys|files|",
                         root + "\\App\\Plugins\\plug.ocx|files|",
                         root + "\\App\\SETUP.EXE|files|",
                         root + "\\App\\helper.dll|files|",
                         root + "\\App\\install.bat|files|",
                         root + "\\App\\run.vbs|files|",
                     }));
    // FolderRecords has no closing empty entry, so four folders give four records.
    ASSERT_EQ(ModMain::FolderRecords.size(), 4u);
    const ModMain::FolderRecord& deep = ModMain::FolderRecords[2];
    EXPECT_EQ(deep.Path, root + "\\App\\Plugins\\Deep");
    EXPECT_EQ(deep.Parent, root + "\\App\\Plugins\\");
    EXPECT_EQ(deep.Root, root.substr(0, 2) + "\\");
    // Depth is the count of "\" as text. A root of "C:\T\x" gives "C:\T\x\App\Plugins\Deep", hence
    // "6".
    EXPECT_EQ(deep.Depth, std::to_string(std::count(deep.Path.begin(), deep.Path.end(), '\\')));
    // The status is the verdict of the kWalk reply.
    EXPECT_EQ(deep.Status, "2");
    // Nothing was cleared: fd.dat is there and empty.
    EXPECT_EQ(testsupport::ReadFile(appDir / "fd.dat"), "");
}

TEST_F(WalkTest, FilesNamedOutsideTheCodePageAreFiledWithPathsThatOpen) {
    const std::string root = tree.Path();
    const std::wstring wide[] = {
        tree.WriteWide(testsupport::Utf16(u8"юни\\злой.exe"), "x"),
        tree.WriteWide(testsupport::Utf16(u8"юни\\plain.dll"), "x"),
        tree.WriteWide(testsupport::Utf16(u8"中文\\程序.sys"), "x"),
    };
    // A name the code page holds goes out byte for byte as before.
    const std::string cafe = tree.Write("caf\xE9\\x.exe", "x");
    service.Answer(kFolderQuery, kWalk);

    Walk(root);

    ASSERT_EQ(filed.files.size(), std::size(wide) + 1);
    EXPECT_NE(std::find(filed.files.begin(), filed.files.end(), cafe + "|files|"), filed.files.end());
    for (const std::wstring& w : wide) {
        bool found = false;
        for (const std::string& f : filed.files) {
            // A "?" would mark a character lost in narrowing to the code page. SameFile checks
            // that each filed path opens the created file.
            EXPECT_EQ(f.find('?'), std::string::npos) << f;
            found = found || testsupport::SameFile(f.substr(0, f.find('|')), w);
        }
        EXPECT_TRUE(found) << qov::Narrow(w);
    }
    EXPECT_EQ(ModMain::FolderList.size(), 4u) << "three folders and the closing empty entry";
}

TEST_F(WalkTest, AClearedFolderClearsItsSubfoldersButNotItsSiblings) {
    const std::string root = tree.Path();
    tree.Write("A\\a.exe", "x");
    tree.Write("A\\Sub\\s.exe", "x");
    tree.Write("B\\b.exe", "x");
    service.Answer(kFolderQuery, kCleared);

    Walk(root);

    // A\Sub follows its cleared parent without a question; B is asked about.
    EXPECT_EQ(AskedFolders(), (std::vector<std::string>{OnWire(root + "\\A"), OnWire(root + "\\B")}));
    EXPECT_TRUE(filed.files.empty());
    // Lookup takes the parent form with a final "\". An unlisted folder gives "", and an empty one
    // gives "0".
    EXPECT_EQ(ModMain::GetParentStatus(root + "\\A\\"), "1");
    EXPECT_EQ(ModMain::GetParentStatus(root + "\\"), "");  // not listed
    EXPECT_EQ(ModMain::GetParentStatus(""), "0");
    // Every cleared folder goes to fd.dat, subfolders too, one per CRLF-ended line.
    EXPECT_EQ(testsupport::ReadFile(appDir / "fd.dat"),
              root + "\\A\r\n" + root + "\\A\\Sub\r\n" + root + "\\B\r\n");
}

TEST_F(WalkTest, AFolderClearedInOneScanIsPassedByInTheNextAndAskedAgainAfter) {
    const std::string root = tree.Path();
    tree.Write("A\\a.exe", "x");
    tree.Write("B\\b.exe", "x");
    service.Answer(kFolderQuery, kCleared);
    const std::vector<std::string> both{OnWire(root + "\\A"), OnWire(root + "\\B")};
    const std::string cleared = root + "\\A\r\n" + root + "\\B\r\n";

    Walk(root);
    EXPECT_EQ(AskedFolders(), both);
    EXPECT_EQ(testsupport::ReadFile(appDir / "fd.dat"), cleared);

    service.Clear();
    Walk(root);
    EXPECT_TRUE(AskedFolders().empty());
    // The two saved paths plus the closing empty entry.
    EXPECT_EQ(ModMain::FolderSafeList.size(), 3u);
    EXPECT_TRUE(filed.files.empty());
    // Nothing was cleared in this scan, so fd.dat is rewritten empty. That is why the third scan
    // asks about both again.
    EXPECT_EQ(testsupport::ReadFile(appDir / "fd.dat"), "");

    service.Clear();
    Walk(root);
    EXPECT_EQ(AskedFolders(), both);
    EXPECT_EQ(testsupport::ReadFile(appDir / "fd.dat"), cleared);
}

TEST_F(WalkTest, SafeListFieldsEndAtCommasAndLineEnds) {
    // The blank line between CRLFs gives no entry, and a lone LF ends a field as well as a comma
    // does.
    testsupport::WriteFile(appDir / "fd.dat", "C:\\One\r\n\r\nC:\\Two,C:\\Three\nC:\\Four");
    ModMain::LoadFolderSafeList();
    std::vector<std::string> paths;
    for (const ModMain::FolderRecord& r : ModMain::FolderSafeList) {
        paths.push_back(r.Path);
        // Loaded paths carry status "1"; the closing empty entry carries "".
        EXPECT_EQ(r.Status, r.Path.empty() ? "" : "1");
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"C:\\One", "C:\\Two", "C:\\Three", "C:\\Four", ""}));
}

TEST_F(WalkTest, TheWholeWalkTakesProgramFilesAndShowsEachPlace) {
    // A folder planted in the prefix's own "C:\Program Files".
    const std::string planted = "C:\\Program Files\\QOV Walk Test " + std::to_string(GetCurrentProcessId());
    testsupport::RemoveTree(planted);
    CreateDirectoryA(planted.c_str(), nullptr);
    testsupport::WriteFile(planted + "\\agent.exe", "x");
    // Its destructor removes the planted folder even when an ASSERT ends the test early.
    struct Cleanup {
        std::string path;
        ~Cleanup() { testsupport::RemoveTree(path); }
    } cleanup{planted};
    service.Answer(kFolderQuery, kWalk);
    LabelRecorder labels;

    ModMain::EnumerateProgramFiles();

    EXPECT_NE(std::find(filed.files.begin(), filed.files.end(), planted + "\\agent.exe|files|"), filed.files.end());
    const std::vector<std::string> asked = AskedFolders();
    EXPECT_NE(std::find(asked.begin(), asked.end(), OnWire(planted)), asked.end());
    std::vector<std::string> captions;
    for (const std::string& s : labels.shown)
        if (s.rfind("Label1=", 0) == 0) captions.push_back(s.substr(7));
    EXPECT_EQ(captions, (std::vector<std::string>{"Checking Application Directory...", "Checking Desktop...",
                                                  "Checking Tempory Internet Files...",
                                                  "Checking Program Files Directory...", "", ""}));
}
