#include <gtest/gtest.h>

#include <windows.h>

#include <functional>

#include <mstask.h>

#include "core/Globals.h"
#include "core/Registry.h"
#include "core/Runtime.h"
#include "core/TextUtil.h"
#include "online/Http.h"
#include "support/GuiTest.h"
#include "support/ServiceStandIn.h"
#include "support/QovProcess.h"
#include "support/TestUtil.h"
#include "support/ValueGuard.h"
#include "ui/FormControls.h"
#include "ui/NightlyScan.h"
#include "ui/OptionsPanel.h"
#include "ui/frmA.h"

namespace {

// A press and release of the left button in the control, as the mouse gives them.
void Click(HWND control) {
    SendMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
    SendMessageA(control, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
}

// The main form of this test process on the options panel, its program folder
// a temporary one, every setting it writes put back at the end.
struct OptionsPanelTest : ::testing::Test {
    testsupport::TempDir dir;
    testsupport::AppPathGuard app{dir.Path()};
    testsupport::SeamRecorder seams;
    testsupport::ValueGuard run{HKEY_LOCAL_MACHINE, OptionsPanel::kRunKey, OptionsPanel::kRunValue};
    testsupport::ValueGuard autoScan{HKEY_LOCAL_MACHINE, qov::kProductKey, "AutoScan"};
    testsupport::ValueGuard terminate{HKEY_LOCAL_MACHINE, qov::kProductKey, "Terminate"};
    testsupport::ValueGuard email{HKEY_LOCAL_MACHINE, qov::kProductKey, "Email"};
    testsupport::ValueGuard scheduleTime{HKEY_LOCAL_MACHINE, qov::kProductKey, "ScheduleTime"};
    qov::frmA* form = nullptr;

    void SetUp() override {
        form = qov::frmA::Create();
        form->SwitchActionWindow("options");
    }
    void TearDown() override {
        qov::frmA::Destroy();
        for (const auto& name : NightlyScan::TasksOf(dir.Path())) NightlyScan::Remove(name);
    }
    HWND Control(const char* name) const { return form->Control(name); }
    void Type(const std::string& text) { SetWindowTextA(Control("Text1"), text.c_str()); }
};

}  // namespace

TEST_F(OptionsPanelTest, StartOnComputerStartWritesTheQuotedProgramAndTheSwitch) {
    const std::string expected = "\"" + dir.Path() + "\\" + qov::App::EXEName() + ".exe\" /s";
    ASSERT_EQ(OptionsPanel::RunCommand(), expected);

    Click(Control("Check2"));
    EXPECT_EQ(form->Value("Check2"), 1);
    EXPECT_EQ(run.Get(), expected);

    Click(Control("Check2"));
    EXPECT_EQ(form->Value("Check2"), 0);
    EXPECT_EQ(run.Get(), "<absent>");

    // An older, unquoted value is replaced by the quoted form.
    run.Set(dir.Path() + "\\" + qov::App::EXEName() + " /s");
    Click(Control("Check2"));
    EXPECT_EQ(run.Get(), expected);
}

TEST_F(OptionsPanelTest, TheNightlyScanBoxStoresItsStateAndSwitchesTheScheduleControls) {
    const char* schedule[] = {"Check5", "Text1", "DTPicker1", "Label23", "Label25", "Label35"};
    Click(Control("Check4"));
    EXPECT_EQ(autoScan.Get(), "1");
    for (const char* name : schedule) EXPECT_TRUE(form->Enabled(name)) << name;
    EXPECT_EQ(form->BackColor("Text1"), qov::kEnabledBoxColor);

    Click(Control("Check4"));
    EXPECT_EQ(autoScan.Get(), "0");
    for (const char* name : schedule) EXPECT_FALSE(form->Enabled(name)) << name;
    EXPECT_EQ(form->BackColor("Text1"), qov::kDisabledBoxColor);

    // Check5 stores "Terminate".
    form->SetEnabled("Check5", true);
    Click(Control("Check5"));
    EXPECT_EQ(terminate.Get(), "1");
}

TEST_F(OptionsPanelTest, TheAddressIsStoredAtAClickAndWhenTheBoxLosesTheFocus) {
    form->SetEnabled("Text1", true);
    Type("ann@example.com");
    Click(Control("Text1"));
    EXPECT_EQ(email.Get(), "ann@example.com");

    // Typed and never clicked again: leaving the box keeps it.
    Type("bob@example.com");
    SendMessageA(Control("Text1"), WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(email.Get(), "bob@example.com");
}

TEST_F(OptionsPanelTest, WithoutAnAddressTheScheduleOnlyStoresTheTime) {
    form->SetTimeText("DTPicker1", "2:30:00 AM");
    form->FireMouseUp("Label35");
    EXPECT_EQ(scheduleTime.Get(), form->TimeText("DTPicker1"));
    EXPECT_NE(scheduleTime.Get().find("2:30"), std::string::npos) << scheduleTime.Get();
    ASSERT_EQ(seams.boxes.size(), 1u);
    EXPECT_EQ(seams.boxes[0].text, "Please fill out your email address");
    EXPECT_EQ(email.Get(), "<absent>");
    EXPECT_TRUE(NightlyScan::TasksOf(dir.Path()).empty());
}

TEST_F(OptionsPanelTest, SchedulingTwiceLeavesOneTaskForTheProgram) {
    form->SetEnabled("Text1", true);
    Type("ann@example.com");
    form->SetTimeText("DTPicker1", "11:45:00 PM");
    form->FireMouseUp("Label35");
    form->SetTimeText("DTPicker1", "1:05:00 AM");
    form->FireMouseUp("Label35");

    ASSERT_EQ(seams.boxes.size(), 2u);
    EXPECT_EQ(seams.boxes[0].text, "Run has been scheduled.");
    EXPECT_EQ(seams.boxes[1].text, "Run has been scheduled.");
    EXPECT_EQ(email.Get(), "ann@example.com");
    EXPECT_NE(scheduleTime.Get().find("1:05"), std::string::npos) << scheduleTime.Get();

    const auto tasks = NightlyScan::TasksOf(dir.Path() + "\\qov.exe");
    ASSERT_EQ(tasks.size(), 1u);
    ITaskScheduler* scheduler = nullptr;
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskScheduler,
                                           reinterpret_cast<void**>(&scheduler))));
    ITask* task = nullptr;
    ASSERT_TRUE(SUCCEEDED(scheduler->Activate(qov::Widen(tasks[0]).c_str(), IID_ITask,
                                              reinterpret_cast<IUnknown**>(&task))));
    LPWSTR parameters = nullptr;
    ASSERT_TRUE(SUCCEEDED(task->GetParameters(&parameters)));
    EXPECT_STREQ(parameters, L"/s");
    CoTaskMemFree(parameters);
    ITaskTrigger* trigger = nullptr;
    ASSERT_TRUE(SUCCEEDED(task->GetTrigger(0, &trigger)));
    TASK_TRIGGER daily{};
    daily.cbTriggerSize = sizeof(daily);
    ASSERT_TRUE(SUCCEEDED(trigger->GetTrigger(&daily)));
    EXPECT_EQ(daily.TriggerType, TASK_TIME_TRIGGER_DAILY);
    EXPECT_EQ(daily.wStartHour, 1);
    EXPECT_EQ(daily.wStartMinute, 5);
    trigger->Release();
    task->Release();
    scheduler->Release();
}

// Every setting the panel stores, refused as Windows refuses a user without
// administrator rights under HKEY_LOCAL_MACHINE: the user is told once per
// action, and the value stays what it was.
TEST_F(OptionsPanelTest, ASettingThatCannotBeSavedSaysSo) {
    struct RefuseMachineWrites {
        RefuseMachineWrites() {
            seams::SetRegistryWrite([](HKEY root, const std::string&) -> LONG {
                return root == HKEY_LOCAL_MACHINE ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
            });
        }
        ~RefuseMachineWrites() { seams::SetRegistryWrite(nullptr); }
    } refuse;
    autoScan.Set("0");
    run.Set("\"C:\\old\\qov.exe\" /s");
    form->SetEnabled("Text1", true);
    form->SetEnabled("Check5", true);
    Type("ann@example.com");
    struct Case {
        const char* action;
        std::function<void()> act;
        std::function<bool()> unchanged;
    } const cases[] = {
        {"tick Start on computer start", [&] { Click(Control("Check2")); },
         [&] { return run.Get() == "\"C:\\old\\qov.exe\" /s"; }},
        {"untick Start on computer start", [&] { Click(Control("Check2")); },
         [&] { return run.Get() == "\"C:\\old\\qov.exe\" /s"; }},
        {"tick Run nightly scan", [&] { Click(Control("Check4")); }, [&] { return autoScan.Get() == "0"; }},
        {"tick Run silent", [&] { Click(Control("Check5")); }, [&] { return terminate.Get() == "<absent>"; }},
        {"click the address", [&] { Click(Control("Text1")); }, [&] { return email.Get() == "<absent>"; }},
        {"leave the address", [&] { SendMessageA(Control("Text1"), WM_KILLFOCUS, 0, 0); },
         [&] { return email.Get() == "<absent>"; }},
    };
    for (const auto& c : cases) {
        seams.boxes.clear();
        c.act();
        ASSERT_EQ(seams.boxes.size(), 1u) << c.action;
        EXPECT_EQ(seams.boxes[0].text,
                  "The setting could not be saved. Please run QOV Vantor as administrator to change its settings.")
            << c.action;
        EXPECT_EQ(seams.boxes[0].caption, "QOV") << c.action;
        EXPECT_TRUE(c.unchanged()) << c.action;
    }

    // The schedule: one box for the time and the address, then the task's answer.
    seams.boxes.clear();
    form->FireMouseUp("Label35");
    ASSERT_EQ(seams.boxes.size(), 2u);
    EXPECT_EQ(seams.boxes[0].text, OptionsPanel::kNotSaved);
    EXPECT_EQ(scheduleTime.Get(), "<absent>");
    EXPECT_EQ(email.Get(), "<absent>");
}

// With the right to write, nothing is said.
TEST_F(OptionsPanelTest, SavedSettingsSayNothing) {
    form->SetEnabled("Text1", true);
    Type("ann@example.com");
    Click(Control("Check2"));
    Click(Control("Check4"));
    Click(Control("Text1"));
    Click(Control("Check2"));
    EXPECT_TRUE(seams.boxes.empty());
}

TEST_F(OptionsPanelTest, PrivacyPolicyOpensTheServicePage) {
    form->FireMouseUp("Label32");
    ASSERT_EQ(seams.opens.size(), 1u);
    EXPECT_EQ(seams.opens[0].file, seams::ServiceUrl("/spyware/spyware-adware-software.php"));
    EXPECT_EQ(seams.opens[0].verb, "Open");
    EXPECT_EQ(seams.opens[0].show, 4);
}

TEST_F(OptionsPanelTest, TheUpdateLinkAnswersWhatTheServiceSays) {
    testsupport::ServiceStandIn service;
    service.UseForProgram();

    service.Answer(ServicePath::kGetVersion, "3.0.12");
    form->FireMouseUp("lblUpdate");
    ASSERT_EQ(seams.boxes.size(), 1u);
    EXPECT_EQ(seams.boxes[0].text, "No updates are available at this time.");
    EXPECT_EQ(seams.boxes[0].caption, "QOV Update");
    EXPECT_EQ(seams.boxes[0].type, static_cast<UINT>(MB_ICONINFORMATION));

    // A newer version declined: nothing opens.
    seams.boxes.clear();
    service.Answer(ServicePath::kGetVersion, "3.1.0");
    seams.boxAnswer = IDNO;
    form->FireMouseUp("lblUpdate");
    ASSERT_EQ(seams.boxes.size(), 1u);
    EXPECT_EQ(seams.boxes[0].text,
              "A newer version of QOV is available for download. Would you like to download version 3.1.0 Now?");
    EXPECT_EQ(seams.boxes[0].type, static_cast<UINT>(MB_YESNO));
    EXPECT_TRUE(seams.opens.empty());

    // Accepted: the download opens, then the user is told to exit.
    seams.boxes.clear();
    seams.boxAnswer = IDYES;
    form->FireMouseUp("lblUpdate");
    ASSERT_EQ(seams.opens.size(), 1u);
    EXPECT_EQ(seams.opens[0].file, seams::ServiceUrl("/download/zoruzuvo.exe"));
    EXPECT_EQ(seams.opens[0].show, 4);
    ASSERT_EQ(seams.boxes.size(), 2u);
    EXPECT_EQ(seams.boxes[1].text, "Please exit QOV and continue the install.");
    EXPECT_EQ(seams.boxes[1].caption, "QOV Update");
}

TEST(OptionsPanelProgram, StartOnComputerStartPersistsAcrossRuns) {
    testsupport::ValueGuard run{HKEY_LOCAL_MACHINE, OptionsPanel::kRunKey, OptionsPanel::kRunValue};
    {
        testsupport::QovProcess qov;
        ASSERT_TRUE(qov.WaitForWindow());
        qov.Click("lblActionOption");
        ASSERT_TRUE(qov.WaitUntil([&] { return qov.Visible("picOptions"); }));
        EXPECT_EQ(qov.Value("Check2"), 0);

        qov.Click("Check2");
        const std::string expected = "\"" + qov.Folder() + "\\qov.exe\" /s";
        EXPECT_TRUE(qov.WaitUntil([&] { return run.Get() == expected; })) << run.Get();
        EXPECT_EQ(qov.Value("Check2"), 1);
        qov.Click("Label29");
        EXPECT_TRUE(qov.WaitForExit());
    }
    testsupport::QovProcess again;
    ASSERT_TRUE(again.WaitForWindow());
    EXPECT_EQ(again.Value("Check2"), 1);
}

// The real program: a nightly scan scheduled, then "Run nightly scan"
// unticked: no task of the program is left in the scheduler.
TEST(OptionsPanelProgram, UntickingTheNightlyScanRemovesItsTasks) {
    testsupport::ValueGuard autoScan{HKEY_LOCAL_MACHINE, qov::kProductKey, "AutoScan"};
    testsupport::ValueGuard email{HKEY_LOCAL_MACHINE, qov::kProductKey, "Email"};
    testsupport::ValueGuard scheduleTime{HKEY_LOCAL_MACHINE, qov::kProductKey, "ScheduleTime"};
    autoScan.Set("0");
    email.Set("night@example.com");
    testsupport::QovProcess qov;
    const std::string program = qov.Folder() + "\\qov.exe";
    struct Cleanup {
        std::string program;
        ~Cleanup() {
            for (const auto& name : NightlyScan::TasksOf(program)) NightlyScan::Remove(name);
        }
    } cleanup{program};
    ASSERT_TRUE(qov.WaitForWindow());
    qov.Click("lblActionOption");
    ASSERT_TRUE(qov.WaitUntil([&] { return qov.Visible("picOptions"); }));

    qov.Click("Check4");
    ASSERT_TRUE(qov.WaitUntil([&] { return autoScan.Get() == "1" && qov.Enabled("Label35"); }));
    qov.Click("Label35");
    HWND box = nullptr;
    ASSERT_TRUE(qov.WaitUntil([&] { return (box = qov.Dialog()) != nullptr; })) << "Run has been scheduled.";
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(qov.WaitUntil([&] { return qov.Dialog() == nullptr; }));
    ASSERT_EQ(NightlyScan::TasksOf(program).size(), 1u) << "the schedule made its task";

    qov.Click("Check4");
    EXPECT_TRUE(qov.WaitUntil([&] { return autoScan.Get() == "0"; }));
    EXPECT_TRUE(qov.WaitUntil([&] { return NightlyScan::TasksOf(program).empty(); }))
        << "the nightly scan stops with the tick";
    qov.Click("Label29");
    EXPECT_TRUE(qov.WaitForExit());
}
