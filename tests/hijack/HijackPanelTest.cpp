// The "hijack" panel on the real form: the open dialog answered as a user
// would, the list, the labels and the scrubbed log opened by the shell.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "DigestAnswers.h"
#include "support/GuiTest.h"
#include "support/QovProcess.h"
#include "support/ServiceStandIn.h"
#include "support/TestUtil.h"
#include "ui/HijackPanel.h"
#include "ui/frmA.h"

namespace {

using testsupport::QovProcess;

// Types `path` into the dialog's file name box and presses its OK button.
void ChooseFile(HWND dialog, const std::string& path) {
    HWND edit = nullptr;
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM data) -> BOOL {
            char className[32] = {};
            GetClassNameA(child, className, sizeof(className));
            if (lstrcmpiA(className, "Edit") != 0 || !IsWindowVisible(child)) return TRUE;
            *reinterpret_cast<HWND*>(data) = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&edit));
    ASSERT_NE(edit, nullptr);
    DWORD_PTR result = 0;
    SendMessageTimeoutA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()), SMTO_NORMAL, 5000, &result);
    PostMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
}

// What the recorder standing in for the .log handler wrote when it was started.
std::string WaitForRecord(const QovProcess& qov, const std::string& path) {
    std::string record;
    qov.WaitUntil([&] { return !(record = testsupport::ReadFile(path)).empty(); });
    return record;
}

}  // namespace

TEST(HijackPanelProgram, AnalysesTheChosenLogAndOpensTheScrubbedOne) {
    testsupport::TempDir dir;
    testsupport::ServiceStandIn service;
    hijacktest::DigestAnswers answers(service);
    service.WriteHostSetting();
    const std::string safe = answers.Judged(dir, "safe.exe", "1");
    const std::string bad = answers.Judged(dir, "bad.exe", "2");
    const std::string unknown = answers.Judged(dir, "unknown.exe", "3");
    const std::string log = dir.Write("hijackthis.log", "Logfile of HijackThis v1.99.1\r\n\r\nRunning processes:\r\n" +
                                                            safe + "\r\n" + bad + "\r\n" + unknown + "\r\n\r\n");
    // A .log file opens with our recorder, which notes how it was started.
    const std::string recorder = dir.Mkdir("handler") + "\\Pellwick.exe";
    ASSERT_TRUE(CopyFileA((testsupport::TestProgramFolder() + "\\pellwick_recorder.exe").c_str(), recorder.c_str(),
                          FALSE));
    testsupport::RegKeyGuard extension(HKEY_CLASSES_ROOT, ".log");
    testsupport::RegKeyGuard kind(HKEY_CLASSES_ROOT, "QovTestLogFile");
    testsupport::RegKeyGuard command(HKEY_CLASSES_ROOT, "QovTestLogFile\\shell\\open\\command");
    extension.SetString("", "QovTestLogFile");
    command.SetString("", "\"" + recorder + "\" \"%1\"");

    QovProcess qov;
    ASSERT_TRUE(qov.WaitForWindow());
    qov.Click("lblActionHijack");
    ASSERT_TRUE(qov.WaitUntil([&] { return qov.Visible("picHijack") && qov.Visible("lblhijack1"); }));
    EXPECT_EQ(qov.Caption("lblHijack"),
              "QOV Vantor will only analyze HijackThis logs that were generated on this computer.");
    qov.Click("chkHijackLog");
    ASSERT_TRUE(qov.WaitUntil([&] { return qov.Value("chkHijackLog") == 1; }));

    qov.Click("lblhijack1");
    HWND dialog = nullptr;
    ASSERT_TRUE(qov.WaitUntil([&] { return (dialog = qov.Dialog()) != nullptr; }));
    ChooseFile(dialog, log);

    // The counters are shown after every row: the last row's, the first in the
    // log, is the safe one.
    ASSERT_TRUE(qov.WaitUntil([&] {
        return qov.Caption("lblHijackSkip") == "1 Items Skipped" &&
               qov.Caption("lblHijackGood") == "1 Items found safe and removed from View";
    })) << qov.Caption("lblHijackSkip") << " / " << qov.Caption("lblHijackGood");
    EXPECT_EQ(qov.Caption("lblHijackBad"), "1 Identified Malware");
    EXPECT_EQ(qov.Caption("lblHijack"), "Comparing Against Quendrix... " + safe);
    ASSERT_EQ(qov.ListCount("lvHijack"), 2);
    EXPECT_EQ(qov.ListText("lvHijack", 1, 1), "Running Process");
    EXPECT_EQ(qov.ListText("lvHijack", 1, 2), bad);
    EXPECT_EQ(qov.ListText("lvHijack", 1, 4), " Is Malware");
    EXPECT_EQ(qov.ListText("lvHijack", 2, 2), unknown);
    EXPECT_EQ(qov.ListText("lvHijack", 2, 4), "");

    // The scrubbed log, written into the program folder, opened with the shell.
    const std::string scrubbed = qov.Folder() + "\\hijackthis_qov_.log";
    EXPECT_EQ(WaitForRecord(qov, dir / "handler\\Pellwick.log"), "args=[\"" + scrubbed + "\"] show=4 xml=0\r\n");
    EXPECT_EQ(testsupport::ReadFile(scrubbed),
              "This HijackThis Log file has been scrubbed with Korvalis (QOV) to remove known safe items.\r\n"
              "This Items below were identified on http://" + service.Host() + " and should be reviewed.\r\n"
              "Logfile of HijackThis v1.99.1\r\nRunning processes:\r\n\r\n\r\n\r\n"
              "Running Process - " + bad + " -   -   Is Malware\r\n"
              "Running Process - " + unknown + " -   -  \r\n");
}

// A cancelled open dialog reads nothing, not even the file another panel chose last.
TEST(HijackPanelForm, ACancelledDialogReadsNothing) {
    testsupport::TempDir dir;
    testsupport::AppPathGuard app(dir.Path());
    testsupport::SeamRecorder seams;
    qov::frmA* form = qov::frmA::Create();
    HijackPanel::HijackRow row;
    row.Text = row.Tag = "Running Process";
    row.SubItems[1] = "C:\\earlier.exe";
    HijackPanel::FormView()->AddRow(row);
    form->CD1().FileName = dir.Write("other.log", "Running processes:\r\nC:\\other.exe\r\n");
    {
        testsupport::ModalBoxDismisser dismisser;
        form->FireMouseUp("lblhijack1");
        EXPECT_EQ(dismisser.Closed().size(), 1u);
    }
    EXPECT_EQ(form->List("lvHijack").Count(), 1);
    EXPECT_EQ(form->List("lvHijack").Text(1, 2), "C:\\earlier.exe");
    EXPECT_EQ(form->MousePointer(), 1);
    qov::frmA::Destroy();
}
