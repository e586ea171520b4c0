// The operating system and the running processes. The class keeps no state:
// each user makes one, calls one member and drops it. OS is the one place
// that names the Windows version (ModMain::OSCode, ModMain::OSName).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qov {
class ProcessTree;
}

class clsRunProc {
public:
    // Hands every running process's image file and (on the 2000/XP route)
    // each module it has loaded to the profiler with the tag "running",
    // showing each in the form's "Label2". Returns an empty list except on
    // the 95/98/ME route, which hands nothing on and returns one element per
    // process: path & "|" & MD5 text, path & "|", or "" for a process whose
    // file cannot be found.
    std::vector<std::string> RunningProcs();

    // The memory panel's walk: every running process and (on the 2000/XP
    // route) each module it has loaded, as nodes of `TV1` keyed
    // "[" & pid & "]" & path, with the counters "Label6" to "Label8" and the
    // running text "lblMem". With UseWhiteList each file is first tested
    // against the local exclusions and otherwise judged online by its MD5.
    // Stops where it is, end captions unwritten, once ModMain::CancelScan is set.
    void ProcessInTreeView(bool UseWhiteList, qov::ProcessTree& TV1);

    // The running Windows: 1 NT 3.51, 3 95, 4 98/ME/NT 4.0, 5 2000 and every
    // later NT; 0 for anything else or a failed query. Sets ModMain::OSCode,
    // and ModMain::OSName when the version is recognised.
    uint8_t OS();

    // Ends process `hProcessID`. With bPreventRespawn the file sFilename is
    // moved aside to sFilename & ".qov_renamed" (replacing an older one, and
    // even when the process would not end) and Spawn_Host, when given, is
    // opened again. True when the process was terminated.
    bool KillApp(DWORD hProcessID, bool bPreventRespawn, std::string sFilename, std::string Spawn_Host);

    // The ids of the running processes, in the system's order.
    static std::vector<DWORD> ProcessIds();
    // The module file names of a process, its main module first and then the
    // others in the system's order (at most 1000), 32-bit and 64-bit alike. False when the process
    // cannot be opened or its module list cannot be read.
    static bool ProcessModules(DWORD processId, std::vector<std::string>& modules);
    // The executable names of the running processes as the 95/98/ME route's
    // snapshot gives them (bare names there); empty when no snapshot is taken.
    static std::vector<std::string> SnapshotExeNames();

private:
    std::vector<std::string> RunningProcsPsapi();
    std::vector<std::string> RunningProcsToolhelp();
};
