// LoadFileResource on a form built in the test: what a file without some
// version values shows, and that a file gone since it was chosen leaves the
// panel as it was.
#include <gtest/gtest.h>

#include "DialogDriver.h"
#include "core/PathUtil.h"
#include "profiling/HasherBinding.h"
#include "support/CraftedVersion.h"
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
