#include "ui/NightlyScan.h"

#include <mstask.h>
#include <objbase.h>
#include <wrl/client.h>

#include <random>

#include "core/TextUtil.h"

using Microsoft::WRL::ComPtr;

namespace NightlyScan {
namespace {

constexpr DWORD kRunOnlyIfLoggedOn = TASK_FLAG_RUN_ONLY_IF_LOGGED_ON;  // 0x2000
// A task name already taken is tried again with another number this often.
constexpr int kNameAttempts = 5;
// The scheduler's own service reads a task's file when the file appears or
// changes; a read or delete that meets it is refused for a moment. Such a
// step is tried again this often, this far apart, before it counts as failed
// (an unticked nightly scan whose task stayed would go on every night).
constexpr int kFileAttempts = 20;
constexpr DWORD kFileRetryMs = 50;

// Runs `step` until it succeeds, the task is gone, or the attempts run out.
template <class Step>
HRESULT WithRetries(Step step) {
    HRESULT hr = E_FAIL;
    for (int attempt = 0; attempt < kFileAttempts; ++attempt) {
        hr = step();
        if (SUCCEEDED(hr) || hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ||
            hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND))
            return hr;
        Sleep(kFileRetryMs);
    }
    return hr;
}

std::string Narrow(const wchar_t* text) {
    if (!text || !*text) return {};
    int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) WideCharToMultiByte(CP_ACP, 0, text, -1, narrow.data(), size, nullptr, nullptr);
    return narrow;
}

// The one scheduler of the run; null when the component cannot be created
// (then every step of a schedule fails and the caller says so).
ITaskScheduler* Scheduler() {
    static ComPtr<ITaskScheduler> scheduler;
    if (!scheduler) {
        // The user-interface thread's apartment; it stays for the program's life.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskScheduler,
                         reinterpret_cast<void**>(scheduler.GetAddressOf()));
    }
    return scheduler.Get();
}

std::string RandomTaskName() {
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int> number(0, 1999998);
    return kTaskNamePrefix + std::to_string(number(generator));
}

// Every task name the scheduler lists, without ".job" (Enum gives the file
// name, Activate and Delete want the name alone).
std::vector<std::string> AllTasks(ITaskScheduler* scheduler) {
    std::vector<std::string> names;
    ComPtr<IEnumWorkItems> items;
    if (!scheduler || FAILED(scheduler->Enum(items.GetAddressOf())) || !items) return names;
    for (;;) {
        LPWSTR* batch = nullptr;
        ULONG fetched = 0;
        HRESULT hr = items->Next(16, &batch, &fetched);
        for (ULONG k = 0; k < fetched; ++k) {
            std::string name = Narrow(batch[k]);
            if (name.size() > 4 && qov::LCase(name.substr(name.size() - 4)) == ".job") name.resize(name.size() - 4);
            names.push_back(name);
            CoTaskMemFree(batch[k]);
        }
        if (batch) CoTaskMemFree(batch);
        if (hr != S_OK || fetched == 0) break;
    }
    return names;
}

std::string ApplicationOf(ITaskScheduler* scheduler, const std::string& name) {
    ComPtr<ITask> task;
    if (FAILED(WithRetries([&] {
            return scheduler->Activate(qov::Widen(name).c_str(), IID_ITask,
                                       reinterpret_cast<IUnknown**>(task.ReleaseAndGetAddressOf()));
        })))
        return {};
    LPWSTR application = nullptr;
    if (FAILED(task->GetApplicationName(&application))) return {};
    std::string text = Narrow(application);
    CoTaskMemFree(application);
    return text;
}

}  // namespace

std::vector<std::string> TasksOf(const std::string& program) {
    std::vector<std::string> found;
    ITaskScheduler* scheduler = Scheduler();
    for (const std::string& name : AllTasks(scheduler))
        if (qov::FindNoCase(ApplicationOf(scheduler, name), program) != std::string::npos) found.push_back(name);
    return found;
}

bool Remove(const std::string& name) {
    ITaskScheduler* scheduler = Scheduler();
    return scheduler && SUCCEEDED(WithRetries([&] { return scheduler->Delete(qov::Widen(name).c_str()); }));
}

bool Schedule(const std::string& program, const SYSTEMTIME& time, const std::string& account) {
    ITaskScheduler* scheduler = Scheduler();
    ComPtr<ITask> task;
    std::string name;
    HRESULT created = E_FAIL;
    for (int attempt = 0; scheduler && attempt < kNameAttempts && FAILED(created); ++attempt) {
        name = RandomTaskName();
        created = scheduler->NewWorkItem(qov::Widen(name).c_str(), CLSID_CTask, IID_ITask,
                                         reinterpret_cast<IUnknown**>(task.ReleaseAndGetAddressOf()));
    }
    if (FAILED(created) || !task) return false;

    task->SetApplicationName(qov::Widen(program).c_str());
    // Earlier nightly scans of this program go away, every one of them; the
    // new task is not saved yet, but its name is passed over all the same.
    for (const std::string& earlier : TasksOf(program))
        if (earlier != name) Remove(earlier);
    task->SetComment(qov::Widen(kTaskComment).c_str());
    task->SetFlags(kRunOnlyIfLoggedOn);
    task->SetParameters(qov::Widen(kTaskParameters).c_str());

    WORD index = 0;
    ComPtr<ITaskTrigger> trigger;
    if (SUCCEEDED(task->CreateTrigger(&index, trigger.GetAddressOf())) && trigger) {
        SYSTEMTIME today;
        GetLocalTime(&today);
        TASK_TRIGGER daily{};
        daily.cbTriggerSize = sizeof(daily);
        daily.wBeginYear = today.wYear;
        daily.wBeginMonth = today.wMonth;
        daily.wBeginDay = today.wDay;
        daily.wStartHour = time.wHour;
        daily.wStartMinute = time.wMinute;
        daily.Type.Daily.DaysInterval = 1;
        daily.TriggerType = TASK_TIME_TRIGGER_DAILY;
        trigger->SetTrigger(&daily);
    }
    task->SetAccountInformation(qov::Widen(account).c_str(), nullptr);

    ComPtr<IPersistFile> file;
    if (FAILED(task.As(&file))) return false;
    return SUCCEEDED(file->Save(nullptr, TRUE));
}

}  // namespace NightlyScan
