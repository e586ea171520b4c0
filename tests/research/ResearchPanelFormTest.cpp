// LoadFileResource on a form built in the test: what a file without some
// version values shows, that a file gone since it was chosen leaves the
// panel as it was, and that a long research serves the window at every step.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <map>

#include "DialogDriver.h"
#include "core/PathUtil.h"
#include "profiling/HasherBinding.h"
#include "support/CraftedVersion.h"
#include "support/GuiTest.h"
#include "support/ServiceStandIn.h"
#include "support/TestUtil.h"
#include "ui/ResearchPanel.h"
#include "ui/frmA.h"

namespace {

class ResearchPanelForm : public ::testing::Test {
protected:
    void SetUp() override {
        service.UseForProgram();
        form = qov::frmA::Create();
    }
    void TearDown() override { qov::frmA::Destroy(); }

    testsupport::TempDir appDir;
    testsupport::AppPathGuard appPath{appDir.Path()};
    testsupport::ServiceStandIn service;
    testsupport::TempDir dir;
    qov::frmA* form = nullptr;
};

}  // namespace

TEST_F(ResearchPanelForm, MissingVersionValuesLeaveTheirBoxesEmpty) {
    const std::string nodesc = dir / "resnodesc.dll";
    ASSERT_TRUE(CopyFileA("research\\resnodesc.dll", nodesc.c_str(), FALSE));
    ResearchPanel::LoadFileResource(nodesc);
    // The company comes before the missing description, the version after it.
    EXPECT_EQ(form->Text("txtco"), "Nodesc Research Co");
    EXPECT_EQ(form->Text("txtver"), "");
    EXPECT_EQ(form->Text("txtfn"), "resnodesc.dll");

    const std::string plain = dir.Write("plain.txt", "no version here");
    ResearchPanel::LoadFileResource(plain);
    EXPECT_EQ(form->Text("txtco"), "");
    EXPECT_EQ(form->Text("txtver"), "");
    EXPECT_EQ(form->Text("txtfn"), "plain.txt");
    EXPECT_EQ(form->Text("txtfp"), dir.Path() + "\\");
    EXPECT_EQ(form->ListBox("lFile").Count(), 0);
}

TEST_F(ResearchPanelForm, FileGoneSinceItWasChosenLeavesThePanelAsItWas) {
    const std::string file = dir.Write("kept.dll", std::string("\0ADVAPI32.DLL\0", 14));
    ResearchPanel::LoadFileResource(file);
    ASSERT_EQ(form->Text("txtfn"), "kept.dll");
    ResearchPanel::LoadFileResource(dir / "gone.dll");
    EXPECT_EQ(form->Text("txtfn"), "kept.dll");
    EXPECT_EQ(form->Text("txtmd5").size(), 32u);
    ASSERT_EQ(form->ListBox("lFile").Count(), 1);
    EXPECT_EQ(form->ListBox("lFile").Item(0), "ADVAPI32.DLL");
}

TEST_F(ResearchPanelForm, AFileNamedOutsideTheCodePageOpensFromTheDialog) {
    const std::string content("MZ\0ADVAPI32.DLL\0", 16);
    const std::string twin = dir.Write("twin.bin", content);
    for (std::u8string_view name : {u8"мал\\evil2.exe", u8"中文\\恶意.dll"}) {
        const std::wstring file = dir.WriteWide(testsupport::Utf16(name), content);
        researchtest::DialogDriver driver([&file](HWND dialog) {
            HWND box = GetDlgItem(dialog, 0x47C);  // the file name combo box
            if (!box) box = GetDlgItem(dialog, 0x480);  // or its plain edit box
            if (HWND edit = FindWindowExA(box, nullptr, "Edit", nullptr)) box = edit;
            SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(file.c_str()));
            PostMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
        });

        form->FireMouseUp("Label19");

        EXPECT_TRUE(driver.Answered());
        EXPECT_EQ(form->Text("txtmd5"), ModMain::GetMD(twin));
        const std::string folder = form->Text("txtfp");
        EXPECT_EQ(folder.find('?'), std::string::npos) << folder;
        EXPECT_TRUE(testsupport::SameFile(folder + form->Text("txtfn"), file)) << folder << form->Text("txtfn");
        ASSERT_EQ(form->ListBox("lFile").Count(), 1);
        EXPECT_EQ(form->ListBox("lFile").Item(0), "ADVAPI32.DLL");
    }
}

namespace {

// Watches controls of the form: `onSet` runs when a control is given a text or
// emptied as a list (the message reaches it), and a message it posts back to
// the control runs `onPosted` when the message loop serves it.
class ControlWatch {
public:
    static constexpr UINT kProbe = WM_APP + 0x51;
    ~ControlWatch() {
        for (auto& [window, watched] : watched_) SetWindowLongPtrA(window, GWLP_WNDPROC, watched.old);
        watched_.clear();
    }
    // `onSet` sees the new text (empty for a list being emptied).
    void Watch(HWND window, std::function<void(const std::string&)> onSet, std::function<void()> onPosted) {
        Watched& w = watched_[window];
        w.onSet = std::move(onSet);
        w.onPosted = std::move(onPosted);
        w.old = SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Proc));
    }
    static void Post(HWND window) { PostMessageA(window, kProbe, 0, 0); }

private:
    struct Watched {
        LONG_PTR old = 0;
        std::function<void(const std::string&)> onSet;
        std::function<void()> onPosted;
    };
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        Watched& w = watched_[window];
        if (message == kProbe) {
            w.onPosted();
            return 0;
        }
        if (message == WM_SETTEXT) w.onSet(lParam ? reinterpret_cast<const char*>(lParam) : "");
        if (message == LB_RESETCONTENT) w.onSet("");
        return CallWindowProcA(reinterpret_cast<WNDPROC>(w.old), window, message, wParam, lParam);
    }
    static inline std::map<HWND, Watched> watched_;
};

}  // namespace

// A file of megabytes: its MD5 and SHA-1 (each one call of the digest
// library), its CRC and its module scan. Each step lets the window serve a
// message posted just before it, and a second research asked for meanwhile
// (by the link or directly) starts nothing.
TEST_F(ResearchPanelForm, EveryStepOfALongResearchServesTheWindow) {
    const std::string big = dir / "big.bin";
    {
        HANDLE file = CreateFileA(big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        LARGE_INTEGER size;
        size.QuadPart = 8 << 20;  // no module names in it: only the scan's own yields serve
        SetFilePointerEx(file, size, nullptr, FILE_BEGIN);
        SetEndOfFile(file);
        CloseHandle(file);
    }
    const std::string other = dir.Write("other.dll", "\\OTHER.DLL");
    ResearchPanel::LoadFileResource(other);
    ASSERT_EQ(form->Text("txtfn"), "other.dll");

    std::map<std::string, bool> servedWhile;
    ControlWatch watch;
    int dialogs = -1;
    auto box = [&](const char* name) { return form->Control(name); };
    auto text = [&](const char* name) { return form->Text(name); };
    auto postWhen = [&](const char* name, bool emptied) {
        return [&, name, emptied](const std::string& t) {
            if (t.empty() == emptied) ControlWatch::Post(box(name));
        };
    };
    // The boxes emptied for the new file: the MD5 runs next.
    watch.Watch(box("txtcrc"), postWhen("txtcrc", true),
                [&] { servedWhile["MD5"] = text("txtfn").empty() && text("txtmd5").empty(); });
    watch.Watch(box("txtmd5"), postWhen("txtmd5", false), [&] {
        servedWhile["SHA-1"] = !text("txtmd5").empty() && text("txtsha").empty();
        // The user clicks "Open File" again, and another file is asked for.
        testsupport::ModalBoxDismisser dismisser;
        form->FireMouseUp("Label19");
        ResearchPanel::LoadFileResource(other);
        dialogs = static_cast<int>(dismisser.Closed().size());
    });
    watch.Watch(box("txtfn"), postWhen("txtfn", false),
                [&] { servedWhile["CRC"] = !text("txtfn").empty() && text("txtcrc").empty(); });
    watch.Watch(box("lFile"), postWhen("lFile", true), [&] {
        servedWhile["modules"] = !text("txtcrc").empty() && form->ListBox("lFile").Count() == 0;
    });

    ResearchPanel::LoadFileResource(big);
    for (const char* step : {"MD5", "SHA-1", "CRC", "modules"})
        EXPECT_TRUE(servedWhile.count(step) && servedWhile[step]) << step;
    EXPECT_EQ(dialogs, 0) << "no second dialog while a research runs";
    EXPECT_EQ(text("txtfn"), "big.bin");
    EXPECT_EQ(text("txtmd5"), ModMain::GetMD(big));
    EXPECT_EQ(text("txtsha").size(), 40u);
    EXPECT_EQ(form->ListBox("lFile").Count(), 0);
    // Once done, the next research runs.
    ResearchPanel::LoadFileResource(other);
    EXPECT_EQ(text("txtfn"), "other.dll");
    ASSERT_EQ(form->ListBox("lFile").Count(), 1);
    EXPECT_EQ(form->ListBox("lFile").Item(0), "OTHER.DLL");
}

TEST_F(ResearchPanelForm, CraftedVersionResourceShowsTheFileWithoutVersion) {
    for (const testsupport::CraftedCase& c : testsupport::HostileVersionFiles()) {
        if (c.Name != "data entry outside the image" && c.Name != "block length 0xFFFF") continue;
        const std::string file = dir.Write("crafted.dll", c.Bytes);
        ResearchPanel::LoadFileResource(file);
        EXPECT_EQ(form->Text("txtco"), "") << c.Name;
        EXPECT_EQ(form->Text("txtver"), "") << c.Name;
        EXPECT_EQ(form->Text("txtfn"), "crafted.dll") << c.Name;
        EXPECT_EQ(form->Text("txtmd5").size(), 32u) << c.Name;
    }
}
