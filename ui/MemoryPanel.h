// The memory panel: the running processes and their modules in the tree
// "TV1" (filled by clsRunProc::ProcessInTreeView), judged against the local
// exclusions and the service's digest verdicts, and the processes the user
// ticks stopped, optionally backed up to the quarantine folder and moved aside
// so they do not start again. Its links are attached by Attach (ui/Panels.h);
// the procedures below are what they run.
#pragma once

#include <string>

namespace qov { class frmA; }

namespace MemoryPanel {

// "Scan Memory" (Label4): fills the tree afresh.
void Label4_MouseUp(qov::frmA& form);
// The tree fill itself, between the digest cache's reload and its save.
void LoadMemory(qov::frmA& form);

// "Show Only Malware" (lblPerformscan): the verdict pass over every node.
void lblPerformscan_MouseUp(qov::frmA& form);
void PerformMemoryOnlineCheck(qov::frmA& form);

// A node of TV1 is expanded: its children get their verdicts in their texts.
void TV1_Expand(qov::frmA& form, const std::string& key);

// "Kill Checked Items" (Label9): stops the process of every ticked node.
void KillProcesses(qov::frmA& form);
// Stops process `pid` (text) whose file is `path`, backing the file up first
// when "Backup Item" is ticked; `host` is opened again after a module's file
// was moved aside. True when the process was stopped.
bool KillPidItem(qov::frmA& form, const std::string& pid, const std::string& path, const std::string& host);

// The process id of a node key "[pid]path" ("1234" of "[1234]c:\a.exe").
std::string GetPidFromBracket(const std::string& key);
// The file path of a node key: everything after the "]" that closes the id.
std::string PathFromKey(const std::string& key);

}  // namespace MemoryPanel
