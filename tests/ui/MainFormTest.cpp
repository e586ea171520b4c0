// The main window: its controls, panel switching, load from the stored
// options, the silent start, the links of the form itself, and the real
// qov.exe as a user meets it.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include "core/Globals.h"
#include "core/Runtime.h"
#include "support/GuiTest.h"
#include "support/QovProcess.h"
#include "support/ServiceStandIn.h"
#include "support/TestUtil.h"
#include "support/ValueGuard.h"
#include "ui/FormControls.h"
#include "ui/TrayModule.h"
#include "ui/XP_ProgressBar.h"
#include "ui/frmA.h"

using qov::ControlKind;
using qov::frmA;

namespace {

const std::string kArtifacts = QOV_ARTIFACTS_DIR;

// One form per test, built and loaded the way start-up does it, with every
// door to the outside world recorded.
class MainForm : public ::testing::Test {
protected:
    void SetUp() override {
        ModMain::SilentMode = false;
        ModMain::OSName = "XP";
    }
    void TearDown() override { frmA::Destroy(); }
    frmA& Load() {
        frmA* form = frmA::Create();
        form->Load();
        return *form;
    }

    testsupport::RegKeyGuard product{HKEY_LOCAL_MACHINE, qov::kProductKey};
    testsupport::ValueGuard run{HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "QOV"};
    testsupport::SeamRecorder seams;
    testsupport::Restore<bool> silent{ModMain::SilentMode};
    testsupport::Restore<std::string> osName{ModMain::OSName};
    testsupport::Restore<std::string> uniqueId{ModMain::UniqueID};
    testsupport::Restore<bool> cancel{ModMain::CancelScan};
};

TEST_F(MainForm, EveryControlExistsWithItsKindCaptionAndDesignState) {
    frmA& form = *frmA::Create();
    struct Expected {
        const char* name;
        ControlKind kind;
        const char* caption;  // nullptr: not checked
    } const controls[] = {
        {"lblActionQOV", ControlKind::Label, "Malware Scan"},
        {"lblActionQOVMemory", ControlKind::Label, "Memory Inspection"},
        {"lblActionHijack", ControlKind::Label, "HijackThis  Analyzer"},
        {"lblActionADS", ControlKind::Label, "ADS Scanner"},
        {"lblActionFR", ControlKind::Label, "File Researcher"},
        {"lblActionLSP", ControlKind::Label, "Internet Connection Test"},
        {"lblActionOption", ControlKind::Label, "Options"},
        {"lblQOV1", ControlKind::Label, "Start Scan"},
        {"lblQOV2", ControlKind::Label, "Analyze Online"},
        {"lblQOV3", ControlKind::Label, "Remove Malware"},
        {"lblQOV4", ControlKind::Label, "Upload Files"},
        {"lblOnlineScan", ControlKind::Label, "Click Results"},
        {"Label4", ControlKind::Label, "Scan Memory"},
        {"Label5", ControlKind::Label, "Cancel"},
        {"Label9", ControlKind::Label, "Kill Checked Items"},
        {"lblPerformscan", ControlKind::Label, "Show Only Malware"},
        {"Check1", ControlKind::CheckBox, "Prevent Respawn"},
        {"Check3", ControlKind::CheckBox, "Backup Item"},
        {"chkwl", ControlKind::CheckBox, "Enable Quendrix Filter"},
        {"chksafe", ControlKind::CheckBox, "Apply Safe Filter"},
        {"Label24", ControlKind::Label, "Start on computer start"},
        {"Label25", ControlKind::Label, "Run nightly scan and email report to:"},
        {"Label23", ControlKind::Label, "Run silent and terminate when nightly scan completes."},
        {"Label35", ControlKind::Label, "Click To Set Schedule"},
        {"Label33", ControlKind::Label, "Auto check for updates"},
        {"Label32", ControlKind::Label, "Privacy Policy"},
        {"lblUpdate", ControlKind::Label, "Check for updates"},
        {"lblADSDir", ControlKind::Label, "Scan Directory"},
        {"lblADSdrives", ControlKind::Label, "Scan Drives"},
        {"lblADSfile", ControlKind::Label, "Scan File"},
        {"Label10", ControlKind::Label, "Delete Checked"},
        {"Label11", ControlKind::Label, "View Selected Stream"},
        {"lblcan", ControlKind::Label, "Cancel"},
        {"Label14", ControlKind::Label, "Monitor Communication"},
        {"Label20", ControlKind::Label, "Repair LSP Layer"},
        {"Label12", ControlKind::Label, "Inspect LSP Layer"},
        {"Label30", ControlKind::Label, "External IP"},
        {"Label19", ControlKind::Label, "Open File"},
        {"lblresearch", ControlKind::Label, "Research Online"},
        {"lblhijack1", ControlKind::Label, "Open Hijack This Log"},
        {"chkHijackLog", ControlKind::CheckBox, "Display New Log"},
        {"lblHijack", ControlKind::Label,
         "QOV Vantor will only analyze HijackThis logs that were generated on this computer."},
        {"lblHijackGood", ControlKind::Label, "Items labeled as Safe"},
        {"lblResearchPanel", ControlKind::Label, "Research Details"},
        {"lblCurrentAction", ControlKind::Label, "Current Action"},
        {"Label6", ControlKind::Label, "Total Processes"},
        {"Label7", ControlKind::Label, "Total Modules"},
        {"Label8", ControlKind::Label, "Processes Filtered"},
        {"ListView1", ControlKind::ListView, nullptr},
        {"lvADS", ControlKind::ListView, nullptr},
        {"lvLSP", ControlKind::ListView, nullptr},
        {"lvHijack", ControlKind::ListView, nullptr},
        {"TV1", ControlKind::TreeView, nullptr},
        {"List1", ControlKind::ListBox, nullptr},
        {"lFile", ControlKind::ListBox, nullptr},
        {"DTPicker1", ControlKind::TimePicker, nullptr},
        {"Text1", ControlKind::TextBox, nullptr},
        {"txtExIP", ControlKind::TextBox, nullptr},
        {"txtTemp", ControlKind::TextBox, nullptr},
        {"pb1", ControlKind::ProgressBar, nullptr},
        {"pb2", ControlKind::ProgressBar, nullptr},
        {"pb3", ControlKind::ProgressBar, nullptr},
        {"TimerPause", ControlKind::Timer, nullptr},
        {"Timer3", ControlKind::Timer, nullptr},
        {"Iml16", ControlKind::ImageList, nullptr},
        {"Label34", ControlKind::ClickArea, nullptr},
        {"Label29", ControlKind::ClickArea, nullptr},
        {"lblqovsite(0)", ControlKind::ClickArea, nullptr},
        {"lblqovsite(1)", ControlKind::ClickArea, nullptr},
        {"lbldelmarosite(0)", ControlKind::ClickArea, nullptr},
        {"lbldelmarosite(1)", ControlKind::ClickArea, nullptr},
    };
    for (const auto& c : controls) {
        ASSERT_TRUE(form.Exists(c.name)) << c.name;
        EXPECT_EQ(form.Kind(c.name), c.kind) << c.name;
        if (c.caption) {
            EXPECT_EQ(form.Caption(c.name), c.caption) << c.name;
        }
        const bool windowless = c.kind == ControlKind::Timer || c.kind == ControlKind::ImageList;
        EXPECT_EQ(form.Control(c.name) != nullptr, !windowless) << c.name;
    }
    for (const auto& panel : qov::PanelTable()) {
        EXPECT_EQ(form.Kind(panel.Picture), ControlKind::Picture);
        EXPECT_EQ(form.Kind(panel.Frame), ControlKind::Frame);
        EXPECT_NE(form.Picture(panel.Picture), nullptr) << panel.Picture << " has its skin";
        EXPECT_EQ(form.ForeColor(panel.ActionLink), qov::kLinkColor);
    }

    // Design state.
    for (const char* hidden : {"Label6", "Label7", "Label8", "lblcan", "picRemove", "txtTemp"})
        EXPECT_FALSE(form.Visible(hidden)) << hidden;
    EXPECT_FALSE(form.Enabled("lblPerformscan"));
    EXPECT_EQ(form.Value("chkwl"), 1);
    EXPECT_EQ(form.Value("chksafe"), 1);
    EXPECT_EQ(form.Value("Check1"), 0);
    EXPECT_TRUE(form.TimerEnabled("TimerPause"));
    EXPECT_EQ(form.TimerInterval("TimerPause"), 15);
    EXPECT_FALSE(form.TimerEnabled("Timer3"));
    EXPECT_EQ(form.TimerInterval("Timer3"), 100);
    EXPECT_EQ(form.Bar("pb3")->Max(), 100);
    EXPECT_NE(form.Picture("PicQuestion"), nullptr);

    // The lists carry their design columns.
    EXPECT_EQ(form.List("lvADS").ColumnCount(), 3);
    EXPECT_EQ(form.List("lvADS").ColumnText(2), "Streams");
    EXPECT_EQ(form.List("lvLSP").ColumnCount(), 6);
    EXPECT_EQ(form.List("lvLSP").ColumnText(6), "Host Name");
    EXPECT_EQ(form.List("lvHijack").ColumnCount(), 4);
    EXPECT_EQ(form.List("lvHijack").ColumnText(4), "");
}

TEST_F(MainForm, SwitchActionWindowShowsOnePanelWithItsCaptionAndSelectedLink) {
    frmA& form = Load();
    for (const auto& panel : qov::PanelTable()) {
        form.SwitchActionWindow(panel.Key);
        for (const auto& other : qov::PanelTable()) {
            const bool shown = &other == &panel;
            EXPECT_EQ(form.Visible(other.Picture), shown) << panel.Key << ": " << other.Picture;
            EXPECT_EQ(form.Visible(other.Frame), shown) << panel.Key << ": " << other.Frame;
            EXPECT_EQ(form.ForeColor(other.ActionLink), shown ? qov::kSelectedLinkColor : qov::kLinkColor)
                << panel.Key << ": " << other.ActionLink;
        }
        EXPECT_EQ(form.Caption("lblCurrentAction"), panel.Caption);
        EXPECT_EQ(form.Visible("lblResearchPanel"), panel.ResearchLabel) << panel.Key;
    }
    EXPECT_EQ(form.Caption("lblCurrentAction"), "QOV Settings and Options");

    form.SwitchActionWindow("memory");
    EXPECT_EQ(form.Caption("lblMem"),
              "Click the 'Scan Memory' link to the bottom left. After that has comleted you can filter out all the "
              "safe data by clicking 'Show Only Malware'");
    form.SwitchActionWindow("qov");
    EXPECT_EQ(form.Caption("Label2"), "Click the 'Start Scan' link below to have QOV begin to analyze your computer....");

    // An unknown key resets the link colours and changes nothing else.
    form.SwitchActionWindow("Memory");
    EXPECT_TRUE(form.Visible("picQOV"));
    EXPECT_EQ(form.Caption("lblCurrentAction"), "QOV Spyware Scan");
    EXPECT_EQ(form.ForeColor("lblActionQOV"), qov::kLinkColor);

    // "blank": nothing shown, no status line, every link in the link colour.
    form.SwitchActionWindow("hijack");
    form.SwitchActionWindow("blank");
    for (const auto& panel : qov::PanelTable()) {
        EXPECT_FALSE(form.Visible(panel.Picture)) << panel.Picture;
        EXPECT_FALSE(form.Visible(panel.Frame)) << panel.Frame;
        EXPECT_EQ(form.ForeColor(panel.ActionLink), qov::kLinkColor);
    }
    EXPECT_EQ(form.Caption("lblCurrentAction"), "");
    EXPECT_FALSE(form.Visible("lblResearchPanel"));
}

TEST_F(MainForm, ActionLinksSwitchOnTheButtonsRelease) {
    frmA& form = Load();
    form.FireMouseUp("lblActionADS");
    EXPECT_TRUE(form.Visible("picADS"));
    // A real press and release over the link, as the mouse gives them.
    HWND link = form.Control("lblActionFR");
    SendMessageA(link, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    EXPECT_TRUE(form.Visible("picADS")) << "nothing happens on the press";
    SendMessageA(link, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    EXPECT_TRUE(form.Visible("picFR"));
    EXPECT_FALSE(form.Visible("picADS"));
}

TEST_F(MainForm, LoadPutsTheStoredOptionsIntoTheControls) {
    product.SetString("AutoScan", " 1 ");
    product.SetString("Terminate", "1");
    product.SetString("ScheduleTime", "2:30:00 AM");
    product.SetString("Email", "user@example.com");
    run.Set("\"C:\\qov\\qov.exe\" /s");
    frmA& form = Load();
    EXPECT_EQ(form.Value("Check4"), 1);
    EXPECT_EQ(form.Value("Check5"), 1);
    EXPECT_EQ(form.Value("Check2"), 1);
    EXPECT_EQ(form.Text("Text1"), "user@example.com");
    const SYSTEMTIME time = form.Time("DTPicker1");
    EXPECT_EQ(time.wHour, 2);
    EXPECT_EQ(time.wMinute, 30);
    EXPECT_EQ(form.TimeText("DTPicker1"), "2:30:00 AM");
    for (const char* name : {"Check5", "Text1", "DTPicker1", "Label23", "Label25", "Label35"})
        EXPECT_TRUE(form.Enabled(name)) << name;
    EXPECT_EQ(form.BackColor("Text1"), qov::kEnabledBoxColor);
    EXPECT_EQ(form.Caption("Label26"), "QOV Vantor Version 3.0.12");
    EXPECT_TRUE(form.Visible("picQOV"));
    EXPECT_TRUE(testsupport::HasWindowRegion(form.hwnd())) << "the window is cut from its skin";
    EXPECT_TRUE(seams.ends.empty());
}

TEST_F(MainForm, WithoutStoredOptionsTheScheduleControlsStayDisabled) {
    frmA& form = Load();
    EXPECT_EQ(form.Value("Check4"), 0);
    EXPECT_EQ(form.Value("Check2"), 0);
    EXPECT_EQ(form.Text("Text1"), "");
    for (const char* name : {"Check5", "Text1", "DTPicker1", "Label23", "Label25", "Label35"})
        EXPECT_FALSE(form.Enabled(name)) << name;
    EXPECT_EQ(form.BackColor("Text1"), qov::kDisabledBoxColor);
    EXPECT_TRUE(form.Visible("lblActionADS"));
}

TEST_F(MainForm, OnWindows95And98TheStreamsLinkIsHidden) {
    for (const char* name : {"Windows 95", "Windows 98"}) {
        ModMain::OSName = name;
        frmA& form = Load();
        EXPECT_FALSE(form.Visible("lblActionADS")) << name;
        EXPECT_TRUE(form.Visible("lblActionFR")) << name;
        frmA::Destroy();
    }
}

TEST_F(MainForm, SilentStartWithoutAddressEndsWithoutScanOrNotice) {
    testsupport::ServiceStandIn service;
    service.UseForProgram();
    ModMain::SilentMode = true;
    frmA& form = Load();
    EXPECT_EQ(seams.ends, std::vector<UINT>{0}) << "the program ends inside the load";
    EXPECT_TRUE(service.TargetsFor("/spyware/client/schedule_notify.php").empty());
    EXPECT_EQ(form.Caption("Label1"), "") << "no scan ran";
    // The tray icon went with the program: deleting it again finds nothing.
    NOTIFYICONDATAA icon = TrayModule::IconRecord();
    EXPECT_FALSE(Shell_NotifyIconA(NIM_DELETE, &icon));
}

TEST_F(MainForm, SilentStartWithAddressScansThenSendsTheScheduleNotice) {
    testsupport::ServiceStandIn service;
    service.Answer("/new_analyze/qov_get_id.php", "4711");
    service.UseForProgram();
    product.SetString("Email", "night@example.com");
    ModMain::SilentMode = true;
    ModMain::UniqueID = "4711";
    Load();
    EXPECT_EQ(seams.ends, std::vector<UINT>{0});
    const auto notices = service.TargetsFor("/spyware/client/schedule_notify.php");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "/spyware/client/schedule_notify.php?unique_id=" + ModMain::UniqueID +
                              "&email=night@example.com");
    EXPECT_TRUE(seams.opens.empty()) << "a silent start opens no page";
    NOTIFYICONDATAA icon = TrayModule::IconRecord();
    EXPECT_FALSE(Shell_NotifyIconA(NIM_DELETE, &icon)) << "no tray icon left behind";
}

TEST_F(MainForm, TrayExitCancelAndSiteLinks) {
    frmA& form = Load();
    // To the tray and back through the icon's click.
    form.FireMouseUp("Label34");
    EXPECT_FALSE(IsWindowVisible(form.hwnd()));
    EXPECT_EQ(std::string(TrayModule::IconRecord().szTip), "QOV Vantor");
    SendMessageA(form.hwnd(), TrayModule::kTrayCallbackMessage, TrayModule::kTrayIconId, WM_LBUTTONDOWN);
    EXPECT_TRUE(IsWindowVisible(form.hwnd()));

    ModMain::CancelScan = false;
    form.FireMouseUp("Label5");
    EXPECT_TRUE(ModMain::CancelScan);
    ModMain::CancelScan = false;
    form.FireMouseUp("lblcan");
    EXPECT_TRUE(ModMain::CancelScan);

    testsupport::ServiceStandIn service;
    service.UseForProgram();
    form.FireClick("lblqovsite(1)");
    form.SetText("txtfn", "evil.exe");
    form.FireMouseUp("lblresearch");
    ASSERT_EQ(seams.opens.size(), 2u);
    EXPECT_EQ(seams.opens[0].file, "http://" + service.Host() + "/");
    EXPECT_EQ(seams.opens[0].show, 4);
    EXPECT_EQ(seams.opens[1].file, "http://" + service.Host() + "/spyware/malware/evil.exe.php");
    EXPECT_EQ(seams.opens[1].show, 4) << "the research page is shown, not opened hidden";

    form.FireMouseUp("Label29");
    EXPECT_EQ(seams.ends, std::vector<UINT>{0});
}

TEST_F(MainForm, StatusTextsAndTheScanBarReachTheControls) {
    frmA& form = Load();
    qov::Status().ShowStatus("Label1", "Gathering ActiveX Information");
    EXPECT_EQ(form.Caption("Label1"), "Gathering ActiveX Information");
    qov::Online().SetProgressMax(7);
    qov::Online().SetProgressValue(3);
    EXPECT_EQ(form.Bar("pb3")->Max(), 7);
    EXPECT_EQ(form.Bar("pb3")->Value(), 3);
    qov::Online().AddListItem("C:\\a.exe");
    qov::Online().AddListItem("C:\\b.exe");
    qov::Online().SetListSelected(1, true);
    EXPECT_EQ(form.ListBox("List1").Count(), 2);
    EXPECT_TRUE(qov::Online().ListSelected(1));
    EXPECT_FALSE(qov::Online().ListSelected(0));
    qov::Online().SetControlEnabled("lblQOV2", false);
    EXPECT_FALSE(form.Enabled("lblQOV2"));
}

TEST_F(MainForm, FileListTakesSeveralPatternsAndFolderListTheSubfolders) {
    testsupport::TempDir dir;
    for (const char* name : {"b.DLL", "a.exe", "c.txt", "d.sys", "lnk.lnk"}) dir.Write(name, "x");
    dir.Mkdir("Zeta");
    dir.Mkdir("alpha");
    frmA& form = *frmA::Create();
    form.File1().Path = dir.Path();
    form.File1().Pattern = "*.exe; *.dll; *.sys; *.ocx; *.com ";
    form.File1().Refresh();
    ASSERT_EQ(form.File1().ListCount(), 3);
    EXPECT_EQ(form.File1().List(0), "a.exe");
    EXPECT_EQ(form.File1().List(1), "b.DLL");
    EXPECT_EQ(form.File1().List(2), "d.sys");
    form.Dir1().Path = dir.Path();
    form.Dir1().Refresh();
    ASSERT_EQ(form.Dir1().ListCount(), 2);
    EXPECT_EQ(form.Dir1().List(0), dir / "alpha");
    EXPECT_EQ(form.Dir1().List(1), dir / "Zeta");
}

TEST_F(MainForm, TreeRefusesASecondNodeWithTheSameKey) {
    frmA& form = *frmA::Create();
    auto& tree = form.Tree("TV1");
    EXPECT_TRUE(tree.Add("", "[4]C:\\a.exe", "a.exe"));
    EXPECT_TRUE(tree.Add("[4]C:\\a.exe", "[4]C:\\b.dll", "b.dll"));
    EXPECT_FALSE(tree.Add("", "[4]C:\\a.exe", "again"));
    EXPECT_EQ(tree.Count(), 2);
    EXPECT_EQ(tree.Children("[4]C:\\a.exe"), std::vector<std::string>{"[4]C:\\b.dll"});
    tree.SetForeColor("[4]C:\\b.dll", RGB(255, 0, 0));
    EXPECT_EQ(tree.ForeColor("[4]C:\\b.dll"), RGB(255, 0, 0));
    tree.Remove("[4]C:\\a.exe");
    EXPECT_EQ(tree.Count(), 0);
    EXPECT_FALSE(tree.Exists("[4]C:\\b.dll"));
}

// The real program: its window, shaped from the skin, with the scan panel;
// every link switches its panel; the exit area ends it.
TEST(QovExe, ShowsTheSkinnedWindowAndSwitchesEveryPanel) {
    testsupport::ServiceStandIn service;
    service.WriteHostSetting();
    testsupport::QovProcess qov;
    ASSERT_TRUE(qov.WaitForWindow()) << "the window \"QOV Vantor\" appears";
    EXPECT_TRUE(testsupport::HasWindowRegion(qov.Window()));
    // The window shows while it loads; the scan panel opens at the load's end.
    EXPECT_TRUE(qov.WaitUntil([&] { return qov.Visible("picQOV"); }));
    EXPECT_EQ(qov.Caption("lblCurrentAction"), "QOV Spyware Scan");
    EXPECT_EQ(qov.ForeColor("lblActionQOV"), qov::kSelectedLinkColor);
    qov.SaveScreenshot(kArtifacts + "\\mainform_qov.bmp");
    for (const auto& panel : qov::PanelTable()) {
        qov.Click(panel.ActionLink);
        EXPECT_TRUE(qov.WaitUntil([&] { return qov.Visible(panel.Picture) && qov.Visible(panel.Frame); }))
            << panel.Key;
        EXPECT_EQ(qov.Caption("lblCurrentAction"), panel.Caption);
        qov.SaveScreenshot(kArtifacts + "\\mainform_" + panel.Key + ".bmp");
    }
    qov.Click("Label29");
    EXPECT_TRUE(qov.WaitForExit()) << "the exit area ends the program";
}

// What a click at the centre of `control` reaches on the screen.
bool TakesTheClick(HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    return WindowFromPoint(centre) == control;
}

// The real program: whatever ran before, the panel a link shows is the one on
// top, and its links take the clicks.
TEST(QovExe, TheShownPanelIsOnTopAndTakesTheClicks) {
    testsupport::ServiceStandIn service;
    service.WriteHostSetting();
    testsupport::QovProcess qov;
    ASSERT_TRUE(qov.WaitForWindow());
    ASSERT_TRUE(qov.WaitUntil([&] { return qov.Visible("picQOV"); }));

    // Before any scan the summary list shares the removal panel's place.
    qov.Click("lblQOV3");
    ASSERT_TRUE(qov.WaitUntil([&] { return qov.Visible("picRemove"); }));
    EXPECT_TRUE(qov.WaitUntil([&] { return TakesTheClick(qov.Control("Label22")); }))
        << "\"Start Removal\" is under the summary list";
    RedrawWindow(qov.Window(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    qov.SaveScreenshot(kArtifacts + "\\mainform_remove.bmp");

    // Every panel after every other: its links are reached.
    for (int round = 0; round < 2; ++round)
        for (const auto& panel : qov::PanelTable()) {
            qov.Click(panel.ActionLink);
            ASSERT_TRUE(qov.WaitUntil([&] { return qov.Visible(panel.Picture); })) << panel.Key;
            for (const auto& spec : qov::FormControlTable()) {
                if (std::string(spec.Parent) != panel.Frame || spec.Kind != ControlKind::Label) continue;
                if (!qov.Visible(spec.Name) || !qov.Enabled(spec.Name)) continue;
                EXPECT_TRUE(TakesTheClick(qov.Control(spec.Name))) << panel.Key << ": " << spec.Name;
            }
        }
    // Back on the scan panel the removal panel is still the one on top.
    qov.Click("lblActionQOV");
    ASSERT_TRUE(qov.WaitUntil([&] { return qov.Visible("picQOV"); }));
    EXPECT_TRUE(TakesTheClick(qov.Control("Label22")));
    qov.Click("Label29");
    EXPECT_TRUE(qov.WaitForExit());
}

TEST(QovExe, SilentStartWithoutAddressEndsWithoutAWindow) {
    testsupport::ServiceStandIn service;
    service.WriteHostSetting();
    testsupport::ProductSetting email("Email");
    email.Write("");
    testsupport::QovProcess qov("/s");
    EXPECT_TRUE(qov.WaitForExit());
    EXPECT_EQ(qov.ExitCode(), 0u);
    EXPECT_TRUE(service.TargetsFor("/spyware/client/schedule_notify.php").empty());
}

}  // namespace
