#include <gtest/gtest.h>

#include <windows.h>

#include "core/Globals.h"
#include "online/Http.h"
#include "online/RemovalInstructions.h"
#include "online/ScanIds.h"
#include "support/ServiceStandIn.h"
#include "support/RemovalRecorder.h"
#include "support/TestUtil.h"
#include "support/ValueGuard.h"
#include "ui/RemovalPanel.h"
#include "ui/frmA.h"

namespace {

// The form in this process with its removal panel; a temporary program
// folder holding the recorder in place of the removal program; the service
// stand-in; restarts, message boxes and the program's end recorded. Each
// test ends the program once (its Winsock clean-up included), so each is a
// process of its own.
struct RemovalFixture : ::testing::Test {
    testsupport::TempDir dir;
    testsupport::AppPathGuard app{dir.Path()};
    testsupport::ValueGuard noFolder{HKEY_LOCAL_MACHINE, ModGeneral::kCompanyKey, ModGeneral::kXmlFolderValue};
    testsupport::ServiceStandIn service;
    testsupport::SeamRecorder seams;
    testsupport::Restore<std::string> id{ModMain::UniqueID};
    testsupport::Restore<std::string> machine{ModMain::MachineHash};
    qov::frmA* form = nullptr;

    void SetUp() override {
        service.UseForProgram();
        // The removal program really starts (it is our recorder).
        seams::SetShellExecute(nullptr);
        ASSERT_TRUE(testsupport::InstallRemovalRecorder(dir.Path()));
        form = qov::frmA::Create();
        form->SwitchActionWindow("qov");
        form->SetVisible("picRemove", true);
    }
    void TearDown() override { qov::frmA::Destroy(); }

    std::string ExpectedTarget() const {
        ModGeneral::Set_Hash();
        return "/spyware/results/get_xml.php?unique_id=" + ModMain::UniqueID + "&mi=" + ModGeneral::Get_Hash();
    }
};

struct RemovalAnswer : RemovalFixture, ::testing::WithParamInterface<int> {};

}  // namespace

TEST_P(RemovalAnswer, InstructionsSavedRemovalStartedThenTheQuestionAndTheEnd) {
    ModMain::UniqueID = "4242";
    service.Answer(ServicePath::kGetXml, "<root><item id=\"7\"/></root>");
    seams.boxAnswer = GetParam();

    form->FireMouseUp("Label22");

    EXPECT_EQ(service.Targets(), std::vector<std::string>{ExpectedTarget()});
    EXPECT_EQ(testsupport::WaitForRemovalLog(dir.Path()), "args=[] show=0 xml=1\r\n");
    ASSERT_GE(seams.boxes.size(), 1u);
    EXPECT_EQ(seams.boxes[0].text, "Press Yes to reboot your computer and complete the removal process.");
    EXPECT_EQ(seams.boxes[0].caption, "Reboot Request");
    EXPECT_EQ(seams.boxes[0].type, static_cast<UINT>(MB_YESNOCANCEL));
    if (GetParam() == IDYES) {
        EXPECT_EQ(seams.boxes.size(), 1u);
        ASSERT_EQ(seams.restarts.size(), 1u);
        EXPECT_EQ(seams.restarts[0].flags, 7u);
    } else {
        // No and Cancel alike: no restart, the removal waits for the next one.
        EXPECT_TRUE(seams.restarts.empty());
        ASSERT_EQ(seams.boxes.size(), 2u);
        EXPECT_EQ(seams.boxes[1].text,
                  "Your system will not be rebooted. Removal of Malware will take place on next reboot.");
        EXPECT_EQ(seams.boxes[1].caption, "Reboot Request");
        EXPECT_EQ(seams.boxes[1].type, static_cast<UINT>(MB_OK | MB_ICONINFORMATION));
    }
    EXPECT_EQ(seams.ends, std::vector<UINT>{0});
}

INSTANTIATE_TEST_SUITE_P(Answer, RemovalAnswer, ::testing::Values(IDYES, IDNO, IDCANCEL),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == IDYES ? "Yes" : info.param == IDNO ? "No" : "Cancel";
                         });

TEST_F(RemovalFixture, WithoutInstructionsTheUserIsToldAndThePanelStays) {
    // No scan run yet: the request carries an empty scan id.
    ModMain::UniqueID = "";
    service.Answer(ServicePath::kGetXml, "<html>no selection</html>");

    form->FireMouseUp("Label22");

    EXPECT_EQ(service.Targets(), std::vector<std::string>{ExpectedTarget()});
    EXPECT_NE(service.Targets()[0].find("unique_id=&mi="), std::string::npos);
    ASSERT_EQ(seams.boxes.size(), 1u);
    EXPECT_EQ(seams.boxes[0].text, RemovalPanel::kNoInstructions);
    EXPECT_TRUE(seams.restarts.empty());
    EXPECT_TRUE(seams.ends.empty());
    EXPECT_TRUE(form->Visible("picRemove"));
    // The removal program starts all the same; it finds nothing to do.
    EXPECT_EQ(testsupport::WaitForRemovalLog(dir.Path()), "args=[] show=0 xml=0\r\n");
}

TEST_F(RemovalFixture, AbsentRemovalProgramStillSavesAndAsks) {
    ASSERT_TRUE(DeleteFileA((dir / "Pellwick.exe").c_str()));
    ModMain::UniqueID = "5";
    service.Answer(ServicePath::kGetXml, "<root/>");
    seams.boxAnswer = IDNO;

    form->FireMouseUp("Label22");

    EXPECT_EQ(testsupport::ReadFile(ModGeneral::Get_XMLDropLocation() + "\\" + [&] {
                  WIN32_FIND_DATAA found;
                  HANDLE find = FindFirstFileA((dir / "worksheet\\*.xml").c_str(), &found);
                  std::string name = find == INVALID_HANDLE_VALUE ? "" : found.cFileName;
                  if (find != INVALID_HANDLE_VALUE) FindClose(find);
                  return name;
              }()),
              "<root/>\r\n");
    EXPECT_EQ(seams.boxes.size(), 2u);
    EXPECT_EQ(seams.ends, std::vector<UINT>{0});
}
