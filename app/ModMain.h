// Start-up and command line (module ModMain).
#pragma once

#include <string>

namespace ModMain {

// The program's start-up: previous-instance test, command line (silent flag or
// the Explorer context-menu file list), single-instance mutex, settings, then
// the main form. Returns false when the process is to end instead of entering
// the message loop (a previous instance, a running copy, the context-menu mode).
bool Main();

// Reads the command line: "/s" anywhere sets SilentMode, otherwise the
// context-menu mode runs. True when that mode ran and the program is to end.
bool CommandLineSub();
// The context-menu mode: sends one record per listed file, opens the results
// page. False (nothing done) when the command line holds no file list.
bool ContextMenuScan();
// Fills CommandFiles/CommandFileCount, or sets SilentMode for exactly "-s".
void CommandParse(const std::string& commandLine);

// The single-instance mutex names for a Windows version code ("" for none).
std::string InstanceMutexName(int osCode);

}  // namespace ModMain
