// Program-wide state: the one home of every variable that several modules
// share. Each lives in the namespace of the module that owns it; start-up
// fills the settings, folders and lists once and the rest of the program
// reads them. Everything runs on the one user-interface thread.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class clsPredator;

namespace ModMain {

// The one file profiler of the run, created at start-up, alive until the end.
extern clsPredator* Predator;

// Category upload texts: runs of "|"-separated records, appended by the
// profile list, sent by the uploads, emptied when a scan starts.
extern std::string ProcessString;
extern std::string LSPString;
extern std::string BHOString;
extern std::string ActiveXString;
extern std::string ShellExtString;
extern std::string DistributionString;
extern std::string ToolbarString;
extern std::string StartupString;
extern std::string HashString;      // digest lines, each ended by CR LF
extern std::string PropertyString;  // property records (filled only by the fuller profiling path)
extern std::string HeaderString;    // executable-header lines of the fuller profiling path (no reader)
extern std::string ADSString;       // stream lines of the fuller profiling path (no reader)

// Records gathered by the collectors as text: "code|name|data" and
// "subkey|display name|uninstall command".
extern std::vector<std::string> HijackerCollection;
extern std::vector<std::string> UninstallCollection;
// The running processes' list of a scan: one empty element after the process
// step (the process class files the processes itself).
extern std::vector<std::string> ProcessList;

// Command line and start-up.
extern bool SilentMode;                     // "/s" anywhere, or exactly "-s"
extern std::vector<std::string> CommandFiles;  // "|"-separated fields, 0..CommandFileCount
extern long CommandFileCount;               // number of "|" in the command line
extern HANDLE InstanceMutex;                // single-instance mutex; never closed
extern bool AlternateConnection;            // "Alternate Connection" = "1": no sends

// Settings and environment.
extern std::vector<std::string> EnvFolders;  // folders named by the environment, each ending "\"
extern std::string System32Folder;           // %SystemRoot% & "\system32\"
extern bool FilterEnabled;                   // "Filter" = "1"
extern std::string AllUsersStartupFolder;    // first all users' Startup folder the autostart walk found
extern std::string UserStartupFolder;        // last per-user Startup folder the autostart walk found
extern std::vector<std::string> MD5Cache;    // known-good digests; always ends with one empty slot

// Signature file: trusted names, lower case, element 0 empty.
extern std::vector<std::string> CompanySafeList;
extern std::vector<std::string> FileSafeList;
extern std::string SignatureDate;

// Windows version (clsRunProc.OS): 0 unknown, 1 NT 3.51, 3 95, 4 98/ME/NT 4, 5 2000/XP/later.
extern int OSCode;
extern std::string OSName;

// Scan state.
extern std::string UniqueID;       // the current scan's id from the service; "" until the scan obtains it
extern std::string MachineHash;    // machine id (MD5 text)
extern bool CancelScan;            // set by the cancel links, tested between steps
extern bool AuthorizeFileUpload;   // the service asked for sample files
extern long FilteredCount;         // files judged safe by the memory panel

// Found-item counters of the last scan, shown by the scan summary; each
// collector sets its own afresh at every run.
extern long ActiveXCount;       // ActiveX Compatibility entries
extern long BHOCount;           // browser helper objects, machine-wide + per-user
extern long ToolbarCount;       // toolbar values of both toolbar keys
extern long ShellExtCount;      // approved shell extensions
extern long StartupCount;       // services + Run/RunOnce values + Startup-folder files
extern long LSPCount;           // name-space + protocol catalog entries
extern long UninstallCount;     // Add/Remove Programs entries
extern long DistributionCount;  // downloaded program units
extern long HijackerCount;      // home and search setting records

// Update check: the version text the service last answered, as received.
extern std::string LatestVersionText;

// Registry layer: the current root and key path every caller sets before use.
extern HKEY RegistryRoot;
extern std::string RegistryKey;

}  // namespace ModMain

namespace ModGeneral {

// The record of the hijacker, uninstall or single-file item being built;
// emptied after each item.
extern std::string ScratchRecord;

// Special folders of the shell, each ending "\" ("" when the shell has none).
extern std::string AppDataFolder;
extern std::string CommonFilesFolder;
extern std::string DesktopFolder;
extern std::string ProgramFilesFolder;
extern std::string SystemFolder;
extern std::string InternetCacheFolder;
extern std::string WindowsFolder;
extern std::string LocalAppDataFolder;
extern std::string CommonAppDataFolder;

}  // namespace ModGeneral

namespace ModGetStack {

// One connection of the system's TCP table as the network panel lists it.
struct TcpConnection {
    std::string ImagePath;    // the owning program's file; "" until LoadNTProcess
    long ProcessId = 0;
    std::string ProcessName;  // the snapshot's 260-character name field; "" when no process has the id
    long LocalPort = 0;       // network byte order in the low 16 bits
    long RemotePort = 0;
    long LocalAddress = 0;    // IPv4, network byte order
    long RemoteAddress = 0;
    std::string State;        // the TCP state number as text ("2" = listening)
};

// The table's slots, indices 0 to 2000; a record sits at its row's index in
// the system table.
inline constexpr long kTcpSlots = 2001;
extern std::vector<TcpConnection> TcpConnections;

}  // namespace ModGetStack

namespace qov {
// The product's settings key under HKEY_LOCAL_MACHINE.
inline constexpr const char* kProductKey = "Software\\Delmaro Technologies\\QOV";
}  // namespace qov
