// The research panel of the real qov.exe: the user opens the panel, clicks
// "Open File", picks a file in the common Open dialog (answered by the test),
// and reads the boxes, the ticks, the label colours and the module list.
#include <gtest/gtest.h>
#include <windows.h>

#include "core/PathUtil.h"
#include "hasher/HashCore.h"
#include "profiling/HasherBinding.h"
#include "profiling/clsCrc.h"
#include "support/QovProcess.h"
#include "support/ServiceStandIn.h"
#include "support/TestUtil.h"
#include "ui/FormControls.h"

namespace {

const std::string kArtifacts = QOV_ARTIFACTS_DIR;
constexpr long kRunningColor = RGB(153, 84, 0);
constexpr long kNotRunningColor = RGB(87, 78, 94);

// The visible "#32770" window of a process (its Open dialog).
HWND DialogOf(DWORD processId) {
    struct Search {
        DWORD id;
        HWND found;
    } search{processId, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            char className[32] = {};
            GetClassNameA(window, className, sizeof(className));
            if (owner == s->id && std::string(className) == "#32770" && IsWindowVisible(window)) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Clicks "Open File", types the path into the dialog's file name box and
// presses its Open button, as a user would.
void PickFile(testsupport::QovProcess& qov, const std::string& path) {
    qov.Click("Label19");
    HWND dialog = nullptr;
    ASSERT_TRUE(qov.WaitUntil([&] { return (dialog = DialogOf(GetProcessId(qov.Process()))) != nullptr; }))
        << "the Open dialog appears";
    HWND name = GetDlgItem(dialog, 0x47C);  // the file name combo box
    if (!name) name = GetDlgItem(dialog, 0x480);  // or its plain edit box
    ASSERT_NE(name, nullptr);
    if (HWND edit = FindWindowExA(name, nullptr, "Edit", nullptr)) name = edit;
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()), SMTO_ABORTIFHUNG, 5000, &ignored);
    PostMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    ASSERT_TRUE(qov.WaitUntil([&] { return !IsWindow(dialog); })) << "the dialog closes";
}

std::vector<std::string> ListBoxItems(const testsupport::QovProcess& qov, const std::string& name) {
    std::vector<std::string> items;
    for (long i = 0; i < qov.ListBoxCount(name); ++i) items.push_back(qov.ListBoxText(name, i));
    return items;
}

// The SHA-1 of the bytes, by the algorithm core rather than the library the program asks.
std::string Sha1Of(const std::string& bytes) {
    hasher_core::Sha1Context context;
    hasher_core::Sha1Start(context);
    hasher_core::Sha1Update(context, bytes.data(), bytes.size());
    uint8_t digest[20];
    hasher_core::Sha1Finish(context, digest);
    return hasher_core::ToHex(digest, sizeof(digest));
}

bool Contains(const std::vector<std::string>& items, const std::string& item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

}  // namespace

TEST(ResearchPanelExe, PickedFilesFillTheBoxesTicksAndModuleList) {
    testsupport::ServiceStandIn service;
    service.WriteHostSetting();
    testsupport::TempDir dir;
    const std::string fixture = dir / "rescomplete.dll";
    ASSERT_TRUE(CopyFileA("research\\rescomplete.dll", fixture.c_str(), FALSE));
    // Planted as an autostart entry, so its start tick shows.
    struct RunValue {
        std::string data;
        explicit RunValue(const std::string& d) : data(d) {
            RegSetKeyValueA(HKEY_CURRENT_USER, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "QovResearchPanel",
                            REG_SZ, data.c_str(), static_cast<DWORD>(data.size() + 1));
        }
        ~RunValue() {
            RegDeleteKeyValueA(HKEY_CURRENT_USER, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
                               "QovResearchPanel");
        }
    } run("\"" + fixture + "\"");

    testsupport::QovProcess qov;
    ASSERT_TRUE(qov.WaitForWindow());
    ASSERT_TRUE(qov.WaitUntil([&] { return qov.Visible("picQOV"); }));
    qov.Click("lblActionFR");
    ASSERT_TRUE(qov.WaitUntil([&] { return qov.Visible("picFR"); }));

    // The running program itself: ticked as running, the label in the selected colour.
    const std::string program = qov.Folder() + "\\qov.exe";
    PickFile(qov, program);
    ASSERT_TRUE(qov.WaitUntil([&] { return qov.Caption("txtfn") == "qov.exe"; }));
    EXPECT_TRUE(qov.WaitUntil([&] { return qov.Value("chkrunning") == 1; }));
    EXPECT_EQ(qov.ForeColor("lblkrunning"), kRunningColor);
    EXPECT_EQ(qov.Value("chkstart"), 0);
    // The module list is the panel's last step.
    EXPECT_TRUE(qov.WaitUntil([&] { return Contains(ListBoxItems(qov, "lFile"), "KERNEL32.DLL"); }));

    // A file that does not run: the tick clears, the label greys; its own
    // version, digests, folder, name and modules replace the first file's.
    PickFile(qov, fixture);
    ASSERT_TRUE(qov.WaitUntil([&] { return qov.Caption("txtfn") == "rescomplete.dll"; }));
    EXPECT_TRUE(qov.WaitUntil([&] { return qov.Value("chkrunning") == 0; }));
    EXPECT_EQ(qov.ForeColor("lblkrunning"), kNotRunningColor);
    EXPECT_EQ(qov.Value("chkstart"), 1);
    EXPECT_EQ(qov.Value("chkbho"), 0);
    EXPECT_EQ(qov.Value("chkactivex"), 0);
    EXPECT_EQ(qov.Value("chktoolbar"), 0);
    EXPECT_EQ(qov.Value("chkads"), 0);
    EXPECT_EQ(qov.Caption("txtco"), "Complete Research Co");
    EXPECT_EQ(qov.Caption("txtver"), "7.8.9.10");
    EXPECT_EQ(qov.Caption("txtfp"), dir.Path() + "\\");
    EXPECT_EQ(qov.Caption("txtmd5"), ModMain::GetMD(fixture));
    EXPECT_EQ(qov.Caption("txtmd5").size(), 32u);
    clsCrc crc;
    EXPECT_EQ(qov.Caption("txtcrc"), crc.GetCRCforFile(fixture));
    EXPECT_EQ(qov.Caption("txtsha"), Sha1Of(testsupport::ReadFile(fixture)));
    const std::vector<std::string> modules = ListBoxItems(qov, "lFile");
    EXPECT_TRUE(Contains(modules, "KERNEL32.DLL"));
    EXPECT_FALSE(Contains(modules, "QOV.EXE")) << "the first file's names are gone";
    qov.SaveScreenshot(kArtifacts + "\\research_panel.bmp");

    // Cancelling the dialog leaves the panel as it was.
    qov.Click("Label19");
    HWND dialog = nullptr;
    ASSERT_TRUE(qov.WaitUntil([&] { return (dialog = DialogOf(GetProcessId(qov.Process()))) != nullptr; }));
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(qov.WaitUntil([&] { return !IsWindow(dialog); }));
    EXPECT_EQ(qov.Caption("txtfn"), "rescomplete.dll");
    EXPECT_EQ(qov.Caption("txtco"), "Complete Research Co");
}
