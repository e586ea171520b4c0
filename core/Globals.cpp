#include "core/Globals.h"

namespace ModMain {
clsPredator* Predator = nullptr;
std::string ProcessString;
std::string LSPString;
std::string BHOString;
std::string ActiveXString;
std::string ShellExtString;
std::string DistributionString;
std::string ToolbarString;
std::string StartupString;
std::string HashString;
std::string PropertyString;
std::string HeaderString;
std::string ADSString;
std::vector<std::string> HijackerCollection;
std::vector<std::string> UninstallCollection;
std::vector<std::string> ProcessList(1);
bool SilentMode = false;
std::vector<std::string> CommandFiles;
long CommandFileCount = 0;
HANDLE InstanceMutex = nullptr;
bool AlternateConnection = false;
std::vector<std::string> EnvFolders;
std::string System32Folder;
bool FilterEnabled = false;
std::string AllUsersStartupFolder;
std::string UserStartupFolder;
std::vector<std::string> MD5Cache{std::string()};
std::vector<std::string> CompanySafeList{std::string()};
std::vector<std::string> FileSafeList{std::string()};
std::string SignatureDate;
int OSCode = 0;
std::string OSName;
std::string UniqueID;
std::string MachineHash;
bool CancelScan = false;
bool AuthorizeFileUpload = false;
long FilteredCount = 0;
long ActiveXCount = 0;
long BHOCount = 0;
long ToolbarCount = 0;
long ShellExtCount = 0;
long StartupCount = 0;
long LSPCount = 0;
long UninstallCount = 0;
long DistributionCount = 0;
long HijackerCount = 0;
std::string LatestVersionText;
HKEY RegistryRoot = HKEY_LOCAL_MACHINE;
std::string RegistryKey;
}  // namespace ModMain

namespace ModGeneral {
std::string ScratchRecord;
std::string AppDataFolder;
std::string CommonFilesFolder;
std::string DesktopFolder;
std::string ProgramFilesFolder;
std::string SystemFolder;
std::string InternetCacheFolder;
std::string WindowsFolder;
std::string LocalAppDataFolder;
std::string CommonAppDataFolder;
}  // namespace ModGeneral

namespace ModGetStack {
std::vector<TcpConnection> TcpConnections(kTcpSlots);
}  // namespace ModGetStack
