// The nightly scan's task in the system's Task Scheduler (version 1.0, the
// "CTaskScheduler" component): the options panel's "Click To Set Schedule".
// One scheduler object serves the whole run; it is created at the first use.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace NightlyScan {

// A task's name: this prefix and a pseudo-random number from 0 to 1999998.
inline constexpr const char* kTaskNamePrefix = "QOV Nightly Scan ";
inline constexpr const char* kTaskComment = "Delmaro Technologies - QOV";
inline constexpr const char* kTaskParameters = "/s";

// Creates a task that starts `program` with "/s" every day from today at the
// hour and minute of `time`, only while `account` is logged on, and removes
// every earlier task whose program contains `program` (any case). Each step
// is tried even when one before it failed; true only when the new task was
// created and saved.
bool Schedule(const std::string& program, const SYSTEMTIME& time, const std::string& account);

// The names (without ".job") of the scheduler's tasks whose program contains
// `program`, any case.
std::vector<std::string> TasksOf(const std::string& program);

// Removes the named task; true when the scheduler removed it.
bool Remove(const std::string& name);

}  // namespace NightlyScan
