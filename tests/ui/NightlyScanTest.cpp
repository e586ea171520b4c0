#include <gtest/gtest.h>

#include <mstask.h>
#include <wrl/client.h>

#include "core/TextUtil.h"
#include "support/TestUtil.h"
#include "ui/NightlyScan.h"

using Microsoft::WRL::ComPtr;

namespace {

// What the scheduler holds for one task, read back through its own interfaces.
struct StoredTask {
    std::string application, parameters, comment;
    DWORD flags = 0;
    WORD triggers = 0;
    TASK_TRIGGER trigger{};
};

std::string Narrow(LPWSTR text) {
    std::string narrow;
    if (text) {
        for (const wchar_t* c = text; *c; ++c) narrow += static_cast<char>(*c);
        CoTaskMemFree(text);
    }
    return narrow;
}

StoredTask Read(const std::string& name) {
    StoredTask stored;
    ComPtr<ITaskScheduler> scheduler;
    EXPECT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskScheduler,
                                           reinterpret_cast<void**>(scheduler.GetAddressOf()))));
    ComPtr<ITask> task;
    if (!scheduler || FAILED(scheduler->Activate(qov::Widen(name).c_str(), IID_ITask,
                                                 reinterpret_cast<IUnknown**>(task.GetAddressOf())))) {
        ADD_FAILURE() << "cannot open task " << name;
        return stored;
    }
    LPWSTR text = nullptr;
    if (SUCCEEDED(task->GetApplicationName(&text))) stored.application = Narrow(text);
    if (SUCCEEDED(task->GetParameters(&text))) stored.parameters = Narrow(text);
    if (SUCCEEDED(task->GetComment(&text))) stored.comment = Narrow(text);
    task->GetFlags(&stored.flags);
    task->GetTriggerCount(&stored.triggers);
    ComPtr<ITaskTrigger> trigger;
    if (stored.triggers > 0 && SUCCEEDED(task->GetTrigger(0, trigger.GetAddressOf()))) {
        stored.trigger.cbTriggerSize = sizeof(stored.trigger);
        trigger->GetTrigger(&stored.trigger);
    }
    return stored;
}

struct NightlyScanTest : ::testing::Test {
    testsupport::TempDir dir;
    std::vector<std::string> programs;

    void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    void TearDown() override {
        for (const auto& program : programs)
            for (const auto& name : NightlyScan::TasksOf(program)) NightlyScan::Remove(name);
    }
    std::string Program(const std::string& folder) {
        programs.push_back(dir.Mkdir(folder) + "\\qov.exe");
        return programs.back();
    }
};

SYSTEMTIME At(WORD hour, WORD minute) {
    SYSTEMTIME time{};
    time.wHour = hour;
    time.wMinute = minute;
    return time;
}

}  // namespace

TEST_F(NightlyScanTest, SchedulingTwiceLeavesOneDailyTaskAtTheChosenTime) {
    const std::string program = Program("app");
    ASSERT_TRUE(NightlyScan::Schedule(program, At(1, 15), "ann"));
    const auto first = NightlyScan::TasksOf(program);
    ASSERT_EQ(first.size(), 1u);

    ASSERT_TRUE(NightlyScan::Schedule(program, At(23, 40), "ann"));
    const auto tasks = NightlyScan::TasksOf(program);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_NE(tasks[0], first[0]);
    EXPECT_EQ(tasks[0].rfind("QOV Nightly Scan ", 0), 0u) << tasks[0];
    const std::string number = tasks[0].substr(17);
    ASSERT_FALSE(number.empty());
    EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << tasks[0];
    EXPECT_LE(std::stol(number), 1999998);

    const StoredTask task = Read(tasks[0]);
    EXPECT_EQ(qov::LCase(task.application), qov::LCase(program));
    EXPECT_EQ(task.parameters, "/s");
    EXPECT_EQ(task.comment, "Delmaro Technologies - QOV");
    EXPECT_EQ(task.flags & TASK_FLAG_RUN_ONLY_IF_LOGGED_ON, static_cast<DWORD>(TASK_FLAG_RUN_ONLY_IF_LOGGED_ON));
    ASSERT_EQ(task.triggers, 1);
    EXPECT_EQ(task.trigger.TriggerType, TASK_TIME_TRIGGER_DAILY);
    EXPECT_EQ(task.trigger.Type.Daily.DaysInterval, 1);
    EXPECT_EQ(task.trigger.wStartHour, 23);
    EXPECT_EQ(task.trigger.wStartMinute, 40);
    SYSTEMTIME today;
    GetLocalTime(&today);
    EXPECT_EQ(task.trigger.wBeginYear, today.wYear);
    EXPECT_EQ(task.trigger.wBeginMonth, today.wMonth);
    EXPECT_EQ(task.trigger.wBeginDay, today.wDay);
}

TEST_F(NightlyScanTest, EveryEarlierTaskOfTheProgramGoesAndOnlyThose) {
    const std::string program = Program("app");
    const std::string other = Program("elsewhere");
    ASSERT_TRUE(NightlyScan::Schedule(other, At(2, 0), "ann"));
    // Several earlier tasks side by side (left by older versions): all go.
    for (int k = 0; k < 3; ++k) {
        ComPtr<ITaskScheduler> scheduler;
        ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                               IID_ITaskScheduler,
                                               reinterpret_cast<void**>(scheduler.GetAddressOf()))));
        ComPtr<ITask> task;
        const std::wstring name = L"Older QOV scan " + std::to_wstring(k) + L" " + std::to_wstring(GetTickCount());
        ASSERT_TRUE(SUCCEEDED(scheduler->NewWorkItem(name.c_str(), CLSID_CTask, IID_ITask,
                                                     reinterpret_cast<IUnknown**>(task.GetAddressOf()))));
        task->SetApplicationName(qov::Widen(qov::LCase(program)).c_str());
        ComPtr<IPersistFile> file;
        ASSERT_TRUE(SUCCEEDED(task.As(&file)));
        ASSERT_TRUE(SUCCEEDED(file->Save(nullptr, TRUE)));
    }
    ASSERT_EQ(NightlyScan::TasksOf(program).size(), 3u);

    ASSERT_TRUE(NightlyScan::Schedule(program, At(3, 30), "ann"));
    const auto tasks = NightlyScan::TasksOf(program);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].rfind("QOV Nightly Scan ", 0), 0u) << tasks[0];
    EXPECT_EQ(NightlyScan::TasksOf(other).size(), 1u);
}
