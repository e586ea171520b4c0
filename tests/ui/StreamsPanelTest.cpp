// The streams panel driven through its links: streams made as a Windows
// program makes them (CreateFile on "name:stream"), the platform's dialogs
// answered as a user would.
#include <gtest/gtest.h>

#include <algorithm>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "PanelDialogs.h"
#include "core/Globals.h"
#include "core/TextUtil.h"
#include "inspection/modADS.h"
#include "support/GuiTest.h"
#include "support/QovProcess.h"
#include "support/ServiceStandIn.h"
#include "support/TestUtil.h"
#include "ui/frmA.h"

namespace {

using paneltest::Click;
using paneltest::DialogAnswerer;

const std::string kArtifacts = QOV_ARTIFACTS_DIR;
constexpr const char* kFound = "Alternate Data Stream scan results are displayed below.";
constexpr const char* kScanLinks[] = {"lblADSDir", "lblADSdrives", "lblADSfile", "Label10", "Label11"};

void WriteStream(const std::string& file, const std::string& stream, const std::string& content) {
    HANDLE h = CreateFileW(qov::Widen(file + ":" + stream).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                           nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << file << ":" << stream;
    DWORD written = 0;
    WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(h);
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A control takes clicks only when it is shown and it and every parent are
// enabled (a disabled frame disables what it holds).
bool Usable(HWND control) {
    for (HWND w = control; w; w = GetParent(w))
        if (!IsWindowEnabled(w)) return false;
    return (GetWindowLongPtrA(control, GWL_STYLE) & WS_VISIBLE) != 0;
}

struct StreamsPanelTest : ::testing::Test {
    testsupport::TempDir dir;
    testsupport::AppPathGuard app{dir.Path()};
    testsupport::SeamRecorder seams;
    testsupport::ServiceStandIn service;
    testsupport::Restore<bool> cancel{ModMain::CancelScan};
    qov::frmA* form = nullptr;

    void SetUp() override {
        service.UseForProgram();
        form = qov::frmA::Create();
        form->SwitchActionWindow("ads");
    }
    void TearDown() override { qov::frmA::Destroy(); }

    void ClickLink(const char* name) { Click(form->Control(name)); }
    qov::ListViewControl List() const { return form->List("lvADS"); }
    std::vector<std::string> Paths() const {
        std::vector<std::string> paths;
        for (long row = 1; row <= List().Count(); ++row) paths.push_back(List().Text(row));
        return paths;
    }
    bool LinksEnabled() const {
        for (const char* link : kScanLinks)
            if (!form->Enabled(link)) return false;
        return form->Enabled("cpADS") && form->Enabled("frmenu");
    }
    bool LinksDisabled() const {
        for (const char* link : kScanLinks)
            if (form->Enabled(link)) return false;
        return !form->Enabled("frmenu");
    }
    std::string File(const std::string& name, const std::string& stream = "Zone.Identifier",
                      const std::string& content = "[ZoneTransfer]") {
        std::string path = dir.Write(name, "data");
        if (!stream.empty()) WriteStream(path, stream, content);
        return path;
    }
};

TEST_F(StreamsPanelTest, ScanFileListsOnlyThatFile) {
    const std::string marked = File("marked.txt");
    const std::string plain = File("plain.txt", "");
    List().AddItem("an earlier row");

    std::string next = marked;
    bool disabledDuringDialog = false;
    DialogAnswerer answer([&](HWND dialog) {
        disabledDuringDialog = LinksDisabled();
        paneltest::ChooseFile(dialog, next);
    });
    ClickLink("lblADSfile");
    ASSERT_EQ(answer.Answered(), 1);
    EXPECT_TRUE(disabledDuringDialog);
    ASSERT_EQ(List().Count(), 1);
    EXPECT_EQ(List().Text(1, 1), marked);
    EXPECT_EQ(List().Text(1, 2), "Safe:Zone.Identifier,");
    EXPECT_EQ(List().Text(1, 3), "14");
    EXPECT_EQ(form->Caption("lblAction"), kFound);
    EXPECT_FALSE(form->Visible("lblcan"));
    EXPECT_TRUE(LinksEnabled());

    next = plain;
    ClickLink("lblADSfile");
    ASSERT_EQ(answer.Answered(), 2);
    EXPECT_EQ(List().Count(), 0);
    EXPECT_EQ(form->Caption("lblAction"), "No Alternate Data Streams were located in the file " + plain + ".");
}

TEST_F(StreamsPanelTest, CancelledDialogsChangeNothing) {
    List().AddItem("kept");
    form->SetCaption("lblAction", "before");
    DialogAnswerer answer([](HWND dialog) { paneltest::CancelDialog(dialog); });
    ClickLink("lblADSfile");
    ClickLink("lblADSDir");
    EXPECT_EQ(answer.Answered(), 2);
    EXPECT_EQ(Paths(), std::vector<std::string>{"kept"});
    EXPECT_EQ(form->Caption("lblAction"), "before");
    EXPECT_TRUE(LinksEnabled());
}

TEST_F(StreamsPanelTest, FolderScansAddBelowEarlierRows) {
    const std::string tree = dir.Mkdir("tree");
    const std::string empty = dir.Mkdir("empty");
    const std::string first = File("tree\\a.txt");
    const std::string second = File("tree\\sub\\b.dll", "payload", "1234567");
    File("tree\\.dot\\hidden.txt");

    std::string next = tree;  // chosen without a final "\"
    DialogAnswerer answer([&](HWND dialog) { paneltest::ChooseFolder(dialog, next); });
    ClickLink("lblADSDir");
    ASSERT_EQ(answer.Answered(), 1);
    ASSERT_EQ(Paths(), (std::vector<std::string>{first, second}));
    EXPECT_EQ(List().Text(2, 2), "Unknown Stream: payload,");
    EXPECT_EQ(List().Text(2, 3), "7");
    EXPECT_EQ(form->Caption("lblAction"), kFound);
    EXPECT_TRUE(LinksEnabled());

    // Nothing in the folder, but rows of the earlier scan: no "none" text.
    next = empty;
    ClickLink("lblADSDir");
    EXPECT_EQ(List().Count(), 2);
    EXPECT_EQ(form->Caption("lblAction"), kFound);

    List().Clear();
    ClickLink("lblADSDir");
    EXPECT_EQ(form->Caption("lblAction"), "No Alternate Data Streams were located in the directory " + empty + ".");
}

// Clicks Cancel from a timer inside the scan once `ready` holds, noting
// whether Cancel could be clicked and the scan links were disabled then.
struct CancelClicker {
    static inline CancelClicker* active = nullptr;
    StreamsPanelTest& test;
    std::function<bool()> ready;
    bool clicked = false;
    bool cancelUsable = false;
    bool linksDisabled = false;
    UINT_PTR timer;

    CancelClicker(StreamsPanelTest& t, std::function<bool()> r) : test(t), ready(std::move(r)) {
        active = this;
        timer = SetTimer(nullptr, 0, 10, &Tick);
    }
    ~CancelClicker() {
        KillTimer(nullptr, timer);
        active = nullptr;
    }
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        CancelClicker* self = active;
        if (!self || self->clicked || !self->test.form->Visible("lblcan") || !self->ready()) return;
        self->clicked = true;
        HWND cancel = self->test.form->Control("lblcan");
        self->cancelUsable = Usable(cancel);
        self->linksDisabled = self->test.LinksDisabled();
        Click(cancel);
    }
};

TEST_F(StreamsPanelTest, CancelStaysLiveDuringTheFolderAndDriveScans) {
    const std::string tree = dir.Mkdir("tree");
    for (int d = 0; d < 4; ++d)
        for (int f = 0; f < 50; ++f) File("tree\\d" + std::to_string(d) + "\\f" + std::to_string(f) + ".txt");

    {
        CancelClicker clicker(*this, [&] { return List().Count() >= 1; });
        DialogAnswerer answer([&](HWND dialog) { paneltest::ChooseFolder(dialog, tree); });
        ClickLink("lblADSDir");
        EXPECT_TRUE(clicker.clicked);
        EXPECT_TRUE(clicker.cancelUsable);
        EXPECT_TRUE(clicker.linksDisabled);
    }
    EXPECT_TRUE(ModMain::CancelScan);
    EXPECT_GE(List().Count(), 1);
    EXPECT_LT(List().Count(), 200) << "the walk stopped at the cancel";
    EXPECT_FALSE(form->Visible("lblcan"));
    EXPECT_TRUE(LinksEnabled());

    {
        CancelClicker clicker(*this, [] { return true; });
        ClickLink("lblADSdrives");
        EXPECT_TRUE(clicker.clicked);
        EXPECT_TRUE(clicker.cancelUsable);
        EXPECT_TRUE(clicker.linksDisabled) << "the drive scan disables the other scan links too";
    }
    EXPECT_TRUE(ModMain::CancelScan);
    EXPECT_FALSE(form->Visible("lblcan"));
    EXPECT_TRUE(LinksEnabled());
}

TEST_F(StreamsPanelTest, DeleteCheckedDeletesTheTickedFilesWhole) {
    std::vector<std::string> files;
    for (int k = 1; k <= 5; ++k) {
        files.push_back(File("f" + std::to_string(k) + ".txt"));
        modADS::ScanFileStreams(files.back());
    }
    ASSERT_EQ(Paths(), files);

    ClickLink("Label10");  // nothing ticked
    EXPECT_EQ(Paths(), files);
    for (const auto& f : files) EXPECT_TRUE(Exists(f)) << f;

    List().SetChecked(2, true);
    List().SetChecked(4, true);
    ClickLink("Label10");
    EXPECT_EQ(Paths(), (std::vector<std::string>{files[0], files[2], files[4]}));
    for (int k : {1, 3}) {
        EXPECT_FALSE(Exists(files[k])) << files[k];
        EXPECT_FALSE(Exists(files[k] + ":Zone.Identifier")) << "its streams go with it";
    }
    for (int k : {0, 2, 4}) EXPECT_TRUE(Exists(files[k] + ":Zone.Identifier")) << files[k];
    EXPECT_TRUE(form->Enabled("cpADS"));

    // A file that cannot be deleted keeps its row; the failure is logged.
    HANDLE held = CreateFileA(files[0].c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    List().SetChecked(1, true);
    ClickLink("Label10");
    CloseHandle(held);
    EXPECT_TRUE(Exists(files[0]));
    EXPECT_EQ(Paths(), (std::vector<std::string>{files[0], files[2], files[4]}));
    EXPECT_NE(testsupport::ReadFile(dir / "QOV_Error.Log").find("Label10_Click"), std::string::npos);
}

TEST_F(StreamsPanelTest, ViewShowsNothingAndARowClickShowsItsFile) {
    const std::string file = File("viewed.txt");
    modADS::ScanFileStreams(file);
    form->SetCaption("lblAction", "before");
    ClickLink("Label11");
    EXPECT_EQ(form->Caption("lblAction"), "before");
    EXPECT_EQ(Paths(), std::vector<std::string>{file});
    EXPECT_TRUE(form->Enabled("cpADS"));

    HWND list = form->Control("lvADS");
    RECT row{};
    ListView_GetItemRect(list, 0, &row, LVIR_LABEL);
    const LPARAM at = MAKELPARAM((row.left + row.right) / 2, (row.top + row.bottom) / 2);
    PostMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageA(list, WM_LBUTTONUP, 0, at);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return form->Caption("lblAction") == file; }));
}

// The real program: one file, the drive scan started and cancelled, the ticked file deleted.
TEST(QovExeStreams, ScansAFileAndTheDriveAndDeletesATickedFile) {
    testsupport::TempDir dir;
    const std::string zone = dir.Write("zone.txt", "data");
    WriteStream(zone, "Zone.Identifier", "[ZoneTransfer]");
    const std::string other = dir.Write("other.exe", "MZ");
    WriteStream(other, "Zone.Identifier", "[ZoneTransfer]");
    WriteStream(other, "payload", "1234567");

    testsupport::ServiceStandIn service;
    service.WriteHostSetting();
    testsupport::QovProcess qov;
    ASSERT_TRUE(qov.WaitForWindow());
    qov.Click("lblActionADS");
    ASSERT_TRUE(qov.WaitUntil([&] { return qov.Visible("picADS"); }));

    qov.Click("lblADSfile");
    HWND dialog = nullptr;
    ASSERT_TRUE(qov.WaitUntil([&] { return (dialog = paneltest::FindDialogOf(GetProcessId(qov.Process()))) != nullptr; }));
    paneltest::ChooseFile(dialog, other);
    ASSERT_TRUE(qov.WaitUntil([&] { return qov.ListCount("lvADS") == 1; }));
    EXPECT_EQ(qov.ListText("lvADS", 1, 1), other);
    EXPECT_EQ(qov.ListText("lvADS", 1, 2), "Unknown Stream: payload,Zone.Identifier,");
    EXPECT_EQ(qov.ListText("lvADS", 1, 3), "21");
    EXPECT_EQ(qov.Caption("lblAction"), kFound);

    // All of C: takes long on a full disk: the scan is started, then cancelled.
    qov.Click("lblADSdrives");
    ASSERT_TRUE(qov.WaitUntil([&] { return qov.Visible("lblcan") || qov.ListCount("lvADS") > 1; }));
    qov.Click("lblcan");
    EXPECT_TRUE(qov.WaitUntil([&] { return !qov.Visible("lblcan") && qov.Enabled("lblADSdrives"); }, 60000));
    EXPECT_EQ(qov.ListText("lvADS", 1, 1), other) << "the drive scan adds below";
    qov.SaveScreenshot(kArtifacts + "\\streams_panel.bmp");

    const long count = qov.ListCount("lvADS");
    qov.SetListChecked("lvADS", 1, true);
    qov.Click("Label10");
    EXPECT_TRUE(qov.WaitUntil([&] { return qov.ListCount("lvADS") == count - 1; }));
    EXPECT_FALSE(Exists(other));
    EXPECT_FALSE(Exists(other + ":payload"));
    EXPECT_TRUE(Exists(zone));
}

// The real program: the folder dialog of "Scan Directory" says what to choose.
TEST(QovExeStreams, FolderDialogSaysWhatToChoose) {
    testsupport::ServiceStandIn service;
    service.WriteHostSetting();
    testsupport::QovProcess qov;
    ASSERT_TRUE(qov.WaitForWindow());
    qov.Click("lblActionADS");
    ASSERT_TRUE(qov.WaitUntil([&] { return qov.Visible("picADS"); }));

    qov.Click("lblADSDir");
    HWND dialog = nullptr;
    ASSERT_TRUE(qov.WaitUntil([&] { return (dialog = paneltest::FindDialogOf(GetProcessId(qov.Process()))) != nullptr; }));
    // The title stands in a text of the dialog above its folder tree.
    struct Search {
        std::vector<std::string> texts;
    } search;
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM data) -> BOOL {
            char text[512] = {};
            SendMessageA(child, WM_GETTEXT, sizeof(text), reinterpret_cast<LPARAM>(text));
            reinterpret_cast<Search*>(data)->texts.push_back(text);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    EXPECT_NE(std::find(search.texts.begin(), search.texts.end(),
                        "Choose a folder to search for alternate data streams"),
              search.texts.end());
    paneltest::CancelDialog(dialog);
    EXPECT_TRUE(qov.WaitUntil([&] { return qov.Enabled("lblADSDir"); }));
    EXPECT_EQ(qov.ListCount("lvADS"), 0) << "a cancelled dialog scans nothing";
}

}  // namespace
