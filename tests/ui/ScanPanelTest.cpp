// The scan panel: its links, the scan road from "Start Scan" to the removal
// panel or the sample upload, and the scan summary list, on the real form.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "core/TextUtil.h"
#include "support/BrowserRecorder.h"
#include "support/FtpStandIn.h"
#include "support/QovProcess.h"
#include "support/ServiceStandIn.h"
#include "support/TestUtil.h"
#include "ui/FormControls.h"
#include "ui/ScanPanel.h"
#include "ui/frmA.h"

using qov::frmA;

namespace {

constexpr const char* kScanId = "4711";
constexpr const char* kGetId = "/new_analyze/qov_get_id.php";
constexpr const char* kWanted = "/spyware/client/qov/files.php";
constexpr const char* kStatus = "/spyware/client/qov/files_change_status.php";
constexpr const char* kReview =
    "Please review your scan results in your browser. You can select the Spyware Files you want removed from the "
    "results provided online.";

// A folder of executables planted in the prefix's "C:\Program Files" for one
// test, so the folder walk finds something of its own.
class PlantedProgram {
public:
    PlantedProgram() {
        testsupport::RemoveTree(folder);
        CreateDirectoryA(folder.c_str(), nullptr);
        testsupport::WriteFile(file, "planted by the scan panel test");
    }
    ~PlantedProgram() { testsupport::RemoveTree(folder); }
    const std::string folder = "C:\\Program Files\\QOV Panel Test " + std::to_string(GetCurrentProcessId());
    const std::string file = folder + "\\agent.exe";
};

// The real form, loaded as start-up loads it, with every door to the world
// outside recorded and the service at a stand-in.
class ScanPanelTest : public ::testing::Test {
protected:
    ScanPanelTest() {
        ModMain::SilentMode = false;
        ModMain::UniqueID.clear();
        ModMain::AuthorizeFileUpload = false;
        service.Answer(kGetId, kScanId);
        service.UseForProgram();
    }
    ~ScanPanelTest() override { frmA::Destroy(); }

    frmA& Load() {
        frmA* form = frmA::Create();
        form->Load();
        return *form;
    }

    testsupport::RegKeyGuard product{HKEY_LOCAL_MACHINE, qov::kProductKey};
    testsupport::SeamRecorder seams;
    testsupport::Restore<bool> silent{ModMain::SilentMode};
    testsupport::Restore<std::string> uniqueId{ModMain::UniqueID};
    testsupport::Restore<bool> cancel{ModMain::CancelScan};
    testsupport::Restore<bool> authorize{ModMain::AuthorizeFileUpload};
    testsupport::Restore<bool> alternate{ModMain::AlternateConnection};
    testsupport::ServiceStandIn service;
};

}  // namespace

TEST_F(ScanPanelTest, SummaryListHasTwoColumnsAndOneTickedRowPerKnownKey) {
    frmA& form = Load();
    struct Counters {
        long* counter;
        long value;
    } counters[] = {{&ModMain::BHOCount, 2},          {&ModMain::ActiveXCount, 13},  {&ModMain::ShellExtCount, 0},
                    {&ModMain::ToolbarCount, 1},      {&ModMain::StartupCount, 7},   {&ModMain::HijackerCount, 4},
                    {&ModMain::LSPCount, 10},         {&ModMain::DistributionCount, 3}, {&ModMain::UninstallCount, 25}};
    std::vector<std::unique_ptr<testsupport::Restore<long>>> keep;
    for (const Counters& c : counters) {
        keep.push_back(std::make_unique<testsupport::Restore<long>>(*c.counter));
        *c.counter = c.value;
    }
    struct Row {
        const char* key;
        const char* title;
        const char* detail;
    } const rows[] = {
        {"bho", "Browser Helper Objects", "2 BHO's are installed ."},
        {"activex", "Installed ActiveX Controls", "13 ActiveX controls have been identified."},
        {"shellextenions", "Extensions", "0 Extensions have been found ."},
        {"toolbars", "Browser Toolbars", "1 Toolbars installed."},
        {"startup", "Computer Startup", "7 Startup programs discovered."},
        {"hijackers", "Internet Settings", "4 possiable hijacker settings will be inspected"},
        {"lsp", "Internet Communications", "10 LSP components installed."},
        {"distribution", "Browser Components", "3 Distribution Items installed."},
        {"uninstall", "Add/Remove Programs", "25 Programs registry keys will be inspected."},
    };
    qov::ListViewControl list = form.List("ListView1");
    list.AddItem("left from before");

    ModMain::ResetQOVScanListViewHeaders();
    ASSERT_EQ(list.ColumnCount(), 2);
    EXPECT_EQ(list.ColumnText(1), "Section");
    EXPECT_EQ(list.ColumnText(2), "Details");
    EXPECT_EQ(list.Count(), 0);

    for (const Row& r : rows) ModMain::UpdateQOVScanListView(r.key);
    // Keys are compared letter for letter; each call adds a row.
    for (const char* other : {"BHO", "shellextensions", "", "files"}) ModMain::UpdateQOVScanListView(other);
    ModMain::UpdateQOVScanListView("bho");

    ASSERT_EQ(list.Count(), 10);
    for (long i = 0; i < 9; ++i) {
        EXPECT_EQ(list.Text(i + 1, 1), rows[i].title);
        EXPECT_EQ(list.Text(i + 1, 2), rows[i].detail);
        EXPECT_TRUE(list.Checked(i + 1)) << rows[i].key;
    }
    EXPECT_EQ(list.Text(10, 1), "Browser Helper Objects");

    // A second scan starts with an empty list and the same two columns.
    ModMain::ResetQOVScanListViewHeaders();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.ColumnCount(), 2);
}

// A user removes what the first scan found and scans again: the second scan
// asks for an id of its own and sends only what it found, all under that id.
TEST_F(ScanPanelTest, ASecondScanSendsNothingOfTheFirst) {
    service.HandOutNewIds();
    const std::string digest = ModMain::MD5OfString("planted by the scan panel test");
    std::string leaf;
    frmA& form = Load();
    {
        PlantedProgram planted;
        leaf = planted.folder.substr(planted.folder.rfind('\\') + 1);
        form.FireMouseUp("lblQOV1");
    }
    ASSERT_EQ(service.IdsHandedOut().size(), 1u) << "one id for the first scan";
    auto sent = [&](const std::string& text) {
        for (const std::string& target : service.Targets())
            for (const auto& pair : testsupport::ServiceStandIn::DecodedQuery(target))
                if (qov::FindNoCase(pair.second, text) != std::string::npos) return true;
        return false;
    };
    ASSERT_TRUE(sent(digest)) << "the first scan sent the planted program's digest";
    ASSERT_TRUE(sent(leaf));
    service.Clear();

    form.FireMouseUp("lblQOV1");

    const std::vector<std::string> ids = service.IdsHandedOut();
    ASSERT_EQ(ids.size(), 2u) << "the second scan asks for an id of its own, once";
    EXPECT_NE(ids[1], ids[0]);
    EXPECT_EQ(ModMain::UniqueID, ids[1]);
    EXPECT_FALSE(sent(digest)) << "the removed program's digest line is not sent again";
    EXPECT_FALSE(sent(leaf)) << "nor its record";
    EXPECT_FALSE(sent(ids[0] + "|")) << "no record of the first scan";
    EXPECT_FALSE(service.TargetsFor("/new_analyze/analyze_processes.php").empty()) << "what is still there goes out";
    for (const std::string& target : service.Targets()) {
        const std::string id = testsupport::ServiceStandIn::DecodedValue(target, "uniqueid");
        if (id != "<absent>") {
            EXPECT_EQ(id, ids[1]) << target;
        }
    }
}

// The two columns fill the list between them (no empty third column), and
// every title and detail shows whole, also with counters of five digits.
TEST_F(ScanPanelTest, SummaryColumnsShareTheListsWidthAndShowWholeTexts) {
    frmA& form = Load();
    std::vector<std::unique_ptr<testsupport::Restore<long>>> keep;
    for (long* counter : {&ModMain::BHOCount, &ModMain::ActiveXCount, &ModMain::ShellExtCount, &ModMain::ToolbarCount,
                          &ModMain::StartupCount, &ModMain::HijackerCount, &ModMain::LSPCount,
                          &ModMain::DistributionCount, &ModMain::UninstallCount}) {
        keep.push_back(std::make_unique<testsupport::Restore<long>>(*counter));
        *counter = 99999;
    }
    HWND list = form.Control("ListView1");
    ModMain::ResetQOVScanListViewHeaders();
    for (const char* key : {"bho", "activex", "shellextenions", "toolbars", "startup", "hijackers", "lsp",
                            "distribution", "uninstall"})
        ModMain::UpdateQOVScanListView(key);
    RECT client{};
    GetClientRect(list, &client);
    const int section = ListView_GetColumnWidth(list, 0), details = ListView_GetColumnWidth(list, 1);
    EXPECT_EQ(section + details, client.right) << "the columns share the list's width";
    // A cell shows its text whole when the text and the cell's margins fit.
    constexpr int kMargins = 12;
    qov::ListViewControl rows = form.List("ListView1");
    ASSERT_EQ(rows.Count(), 9);
    for (long row = 1; row <= rows.Count(); ++row) {
        const std::string title = rows.Text(row, 1), detail = rows.Text(row, 2);
        EXPECT_LE(ListView_GetStringWidth(list, title.c_str()) + kMargins, section) << title;
        EXPECT_LE(ListView_GetStringWidth(list, detail.c_str()) + kMargins, details) << detail;
    }
}

TEST_F(ScanPanelTest, StartScanRunsTheRoadAndEndsOnTheRemovalPanel) {
    PlantedProgram planted;
    frmA& form = Load();
    ModMain::CancelScan = true;  // a cancelled memory scan before

    form.FireMouseUp("lblQOV1");

    // Every step ran and summed itself up.
    qov::ListViewControl list = form.List("ListView1");
    EXPECT_EQ(list.Count(), 9);
    EXPECT_EQ(list.Text(1, 1), "Installed ActiveX Controls");
    EXPECT_EQ(list.Text(9, 1), "Extensions");
    // The planted program went out with its digest.
    EXPECT_FALSE(service.TargetsFor("/new_analyze/hash_loader.php").empty());
    EXPECT_FALSE(service.TargetsFor("/new_analyze/analyze_processes.php").empty());
    EXPECT_EQ(ModMain::UniqueID, kScanId);
    // The results page was opened.
    ASSERT_FALSE(seams.opens.empty());
    EXPECT_EQ(seams.opens.back().file.find("http://" + service.Host() + "/spyware/results/new_results.php?uniqueid=" +
                                           kScanId),
              0u)
        << seams.opens.back().file;
    // No sample wanted: the removal panel, and "Upload Files" gone.
    EXPECT_EQ(form.Caption("Label2"), kReview);
    EXPECT_TRUE(form.Visible("picRemove"));
    EXPECT_FALSE(form.Visible("ListView1"));
    EXPECT_FALSE(form.Visible("List1"));
    EXPECT_FALSE(form.Visible("lblQOV4"));
    EXPECT_FALSE(form.Enabled("lblQOV4"));
    EXPECT_EQ(form.ForeColor("lblQOV4"), qov::kIdleLinkColor);
    EXPECT_FALSE(form.Visible("lblQOV2"));
    EXPECT_TRUE(form.Visible("lblQOV3"));
    EXPECT_TRUE(form.Enabled("lblQOV3"));
    EXPECT_EQ(form.ForeColor("lblQOV3"), qov::kLinkColor);
    EXPECT_TRUE(form.Visible("lblOnlineScan"));
    EXPECT_TRUE(form.Enabled("frmenu"));
    EXPECT_TRUE(form.Enabled("cpQOV"));
    EXPECT_EQ(form.ForeColor("lblQOV1"), qov::kLinkColor);
    EXPECT_EQ(form.Caption("Label3"), "");
    EXPECT_EQ(form.MousePointer(), 1);
    EXPECT_EQ(form.File1().Pattern, "*.exe; *.dll; *.sys; *.ocx; *.com ");
}

TEST_F(ScanPanelTest, WantedSamplesGoUpAtOnceAndUploadFilesHidesWhenAllAreSent) {
    PlantedProgram planted;
    testsupport::FtpStandIn ftp("qovsamples", "pler7vud3");
    ftp.UseForProgram();
    CreateDirectoryA((ftp.Root() + "\\samples").c_str(), nullptr);
    CreateDirectoryA((ftp.Root() + "\\samples\\" + kScanId).c_str(), nullptr);
    service.Answer(kWanted, planted.file + "|");
    frmA& form = Load();

    form.FireMouseUp("lblQOV1");

    EXPECT_EQ(testsupport::ReadFile(ftp.LocalPath(std::string("samples/") + kScanId + "/agent.exe")),
              "planted by the scan panel test");
    EXPECT_EQ(form.ListBox("List1").Count(), 0);
    EXPECT_EQ(form.Caption("Label2"), "File Upload Completed.");
    EXPECT_EQ(service.TargetsFor(kStatus), std::vector<std::string>{std::string(kStatus) + "?uniqueid=" + kScanId});
    EXPECT_FALSE(form.Visible("lblQOV4"));
    EXPECT_TRUE(form.Visible("picRemove"));
}

TEST_F(ScanPanelTest, UploadFilesTellsHowManyStillWait) {
    frmA& form = Load();
    ModMain::UniqueID = kScanId;
    // The server has no folder for the scan: nothing goes up.
    testsupport::FtpStandIn ftp("qovsamples", "pler7vud3");
    ftp.UseForProgram();
    form.ListBox("List1").AddItem("C:\\a.exe");
    form.ListBox("List1").AddItem("C:\\b.exe");
    form.ListBox("List1").SetSelected(0, true);
    form.ListBox("List1").SetSelected(1, true);

    form.FireMouseUp("lblQOV4");

    EXPECT_EQ(form.ListBox("List1").Count(), 2);
    EXPECT_EQ(form.Caption("Label2"), "File Upload Incomplete: 2 files are still waiting to be sent.");
    EXPECT_EQ(service.TargetsFor(kStatus).size(), 1u);
    EXPECT_TRUE(form.Visible("List1"));
    EXPECT_FALSE(form.Visible("picRemove"));
    EXPECT_FALSE(form.Enabled("lblQOV4"));
    EXPECT_EQ(form.MousePointer(), 1);

    // With nothing in the list the upload is complete, and the service is told.
    form.ListBox("List1").Clear();
    service.Clear();
    form.FireMouseUp("lblQOV4");
    EXPECT_EQ(form.Caption("Label2"), "File Upload Completed.");
    EXPECT_EQ(service.TargetsFor(kStatus), std::vector<std::string>{std::string(kStatus) + "?uniqueid=" + kScanId});
}

TEST_F(ScanPanelTest, ResultsAnalyzeAndRemoveLinks) {
    frmA& form = Load();
    // Before any scan the results page opens with an empty scan id.
    form.FireMouseUp("lblOnlineScan");
    ASSERT_EQ(seams.opens.size(), 1u);
    EXPECT_EQ(seams.opens[0].file, "http://" + service.Host() + "/spyware/results/new_results.php?uniqueid=");
    EXPECT_EQ(seams.opens[0].verb, "Open");
    EXPECT_EQ(seams.opens[0].show, 4);

    form.FireMouseUp("lblQOV2");
    EXPECT_EQ(form.ForeColor("lblOnlineScan"), qov::kSelectedLinkColor);

    form.SetVisible("List1", true);
    form.SetEnabled("lblQOV4", true);
    form.FireClick("lblQOV3");
    EXPECT_FALSE(form.Visible("List1"));
    EXPECT_TRUE(form.Visible("picRemove"));
    EXPECT_TRUE(form.Enabled("picRemove"));
    EXPECT_TRUE(form.Enabled("lblQOV3"));
    EXPECT_FALSE(form.Enabled("lblQOV4"));
}

// The real program on its scan panel, against the stand-in service, with a
// program planted in "C:\Program Files".
class QovExeScan : public ::testing::Test {
protected:
    void SetUp() override {
        service.Answer(kGetId, kScanId);
        service.WriteHostSetting();
        process = std::make_unique<testsupport::QovProcess>();
        ASSERT_TRUE(Program().WaitForWindow());
        ASSERT_TRUE(Program().WaitUntil([&] { return Program().Visible("picQOV"); }));
    }
    testsupport::QovProcess& Program() { return *process; }

    PlantedProgram planted;
    testsupport::ServiceStandIn service;
    testsupport::BrowserRecorder browser;
    std::unique_ptr<testsupport::QovProcess> process;
};

// "Start Scan" clicked as a user clicks it.
TEST_F(QovExeScan, StartScanSendsTheFindingsOpensTheResultsAndShowsTheRemovalPanel) {
    testsupport::QovProcess& qov = Program();

    qov.Click("lblQOV1");

    ASSERT_TRUE(qov.WaitUntil([&] { return qov.Caption("Label2") == kReview && qov.Visible("picRemove"); }, 90000))
        << "Label2: " << qov.Caption("Label2");
    EXPECT_EQ(qov.ListCount("ListView1"), 9);
    EXPECT_EQ(qov.ListText("ListView1", 3, 1), "Computer Startup");
    EXPECT_TRUE(qov.ListChecked("ListView1", 3));
    EXPECT_FALSE(qov.Visible("lblQOV4"));
    EXPECT_TRUE(qov.Enabled("lblQOV3"));
    // The planted program's digest line reached the service.
    const std::string md5 = ModMain::MD5OfString("planted by the scan panel test");
    bool digestSent = false;
    for (const std::string& t : service.TargetsFor("/new_analyze/hash_loader.php"))
        if (t.find(md5) != std::string::npos) digestSent = true;
    EXPECT_TRUE(digestSent) << md5;
    // The results page opened in the browser, with the scan id.
    EXPECT_TRUE(qov.WaitUntil([&] {
        for (const std::string& page : browser.Opened())
            if (page.find("/spyware/results/new_results.php?uniqueid=" + std::string(kScanId)) != std::string::npos)
                return true;
        return false;
    }));

    qov.Click("Label29");
    EXPECT_TRUE(qov.WaitForExit());
}

// The real program, two scans in one run: the second shows the summary list
// while it runs, though the first ended on the removal panel.
TEST_F(QovExeScan, EveryScanShowsTheSummaryListWhileItRuns) {
    testsupport::QovProcess& qov = Program();
    qov.Click("lblQOV1");
    ASSERT_TRUE(qov.WaitUntil([&] { return qov.Caption("Label2") == kReview && qov.Visible("picRemove"); }, 90000));
    ASSERT_TRUE(qov.WaitUntil([&] { return qov.Enabled("cpQOV"); }));

    // The second scan is held at its first digest upload, after the gathering,
    // so the test looks at the panel while the scan is known to run.
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE reached = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    service.AnswerWith("/new_analyze/hash_loader.php", [&](const std::string&) {
        SetEvent(reached);
        WaitForSingleObject(release, 60000);
        return std::string();
    });
    qov.Click("lblQOV1");
    const bool held = WaitForSingleObject(reached, 90000) == WAIT_OBJECT_0;
    const bool listShown = qov.Visible("ListView1") && !qov.Visible("picRemove");
    SetEvent(release);
    ASSERT_TRUE(held) << "the second scan sent its digests";
    EXPECT_TRUE(listShown) << "the summary list shows during the second scan";
    EXPECT_TRUE(qov.WaitUntil([&] { return qov.Enabled("cpQOV") && qov.Visible("picRemove"); }, 90000));
    qov.Click("Label29");
    EXPECT_TRUE(qov.WaitForExit());
    CloseHandle(release);
    CloseHandle(reached);
}

// The real program: "_" during a scan hides the window while the scan goes
// on, and the scan still ends on the removal panel.
TEST_F(QovExeScan, TheTrayLinkHidesTheWindowDuringAScan) {
    testsupport::QovProcess& qov = Program();
    qov.Click("lblQOV1");
    ASSERT_TRUE(qov.WaitUntil([&] { return !qov.Enabled("cpQOV"); })) << "the scan runs";
    qov.Click("Label34");
    // Generous: the scan yields at every file, so this takes a few milliseconds.
    EXPECT_TRUE(qov.WaitUntil([&] { return !IsWindowVisible(qov.Window()); }, 10000));
    EXPECT_TRUE(qov.WaitUntil([&] { return qov.Enabled("cpQOV") && qov.Visible("picRemove"); }, 90000))
        << "the scan ends behind the tray";
    qov.Click("Label29");
    EXPECT_TRUE(qov.WaitForExit());
}

