#include "inspection/clsRunProc.h"

// psapi.h and tlhelp32.h need windows.h first.
#include <psapi.h>
#include <tlhelp32.h>

#include "core/AnsiNames.h"
#include "core/ErrorHandler.h"
#include "core/Globals.h"
#include "core/PathUtil.h"
#include "core/Shell.h"
#include "core/TextUtil.h"
#include "core/FormStatus.h"
#include "platform/Seams.h"
#include "profiling/HasherBinding.h"
#include "profiling/ProfilerSink.h"

namespace {

// What the process list and the module walk may do with a process.
constexpr DWORD kQueryAndRead = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;  // 0x410
// "All access" as the older systems define it; every later version accepts it.
constexpr DWORD kAllAccess = 0x1F0FFF;
// Module table of the walk; modules beyond it are not listed.
constexpr DWORD kMaxModules = 1000;
// Buffers for the main module's name and for the other modules' names.
constexpr DWORD kImageNameChars = 260;
constexpr DWORD kModuleNameChars = 300;

constexpr const char* kSection = "running";
constexpr const char* kRenamedSuffix = ".qov_renamed";

// One row of the version table: platform id, major and minor version (a
// minor of -1 stands for "any but 0"), the code and the name.
struct KnownVersion {
    DWORD platform;
    DWORD major;
    int minor;
    uint8_t code;
    const char* name;
};
constexpr KnownVersion kVersions[] = {
    {VER_PLATFORM_WIN32_WINDOWS, 4, 0, 3, "Windows 95"},
    {VER_PLATFORM_WIN32_WINDOWS, 4, -1, 4, "Windows 98"},  // 98 and ME
    {VER_PLATFORM_WIN32_NT, 3, 51, 1, "Windows NT 3.51"},
    {VER_PLATFORM_WIN32_NT, 4, 0, 4, "NT 4.0"},
    {VER_PLATFORM_WIN32_NT, 5, 0, 5, "Windows 2000"},
    {VER_PLATFORM_WIN32_NT, 5, 1, 5, "XP"},
};

bool Matches(const KnownVersion& row, const OSVERSIONINFOA& info) {
    if (row.platform != info.dwPlatformId || row.major != info.dwMajorVersion) return false;
    if (row.minor < 0) return info.dwMinorVersion != 0;
    return info.dwMinorVersion == static_cast<DWORD>(row.minor);
}

// Version 5.2 and every NT after it: named by its numbers.
bool IsNtFrom52(const OSVERSIONINFOA& info) {
    if (info.dwPlatformId != VER_PLATFORM_WIN32_NT) return false;
    return info.dwMajorVersion > 5 || (info.dwMajorVersion == 5 && info.dwMinorVersion >= 2);
}

std::string NumberedName(const OSVERSIONINFOA& info) {
    return std::to_string(info.dwPlatformId) + "." + std::to_string(info.dwMajorVersion) + "." +
           std::to_string(info.dwMinorVersion) + "." + std::to_string(info.dwBuildNumber);
}

class Handle {
public:
    explicit Handle(HANDLE h = nullptr) : h_(h) {}
    ~Handle() {
        if (h_ && h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    HANDLE* out() { return &h_; }
    explicit operator bool() const { return h_ && h_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE h_;
};

// Asked in UTF-16: the ANSI call answers a name outside the code page with
// "?" in it, a path that names no file.
std::string ModuleName(HANDLE process, HMODULE module, DWORD chars) {
    std::wstring name(chars, L'\0');
    DWORD length = GetModuleFileNameExW(process, module, name.data(), chars);
    name.resize(length < chars ? length : chars);
    return qov::AnsiPath(name);
}

// Enables or disables one named privilege of an access token.
bool SetPrivilege(HANDLE token, const LUID& luid, bool enable) {
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Luid = luid;
    privileges.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
    // Only the call's own answer counts: a privilege the account lacks is
    // "not all assigned" yet the call succeeds.
    return AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) != FALSE;
}

}  // namespace

uint8_t clsRunProc::OS() {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof(info);
    uint8_t code = 0;
    if (seams::GetVersionEx(&info)) {
        std::string name;
        for (const auto& row : kVersions) {
            if (Matches(row, info)) {
                code = row.code;
                name = row.name;
                break;
            }
        }
        if (code == 0 && IsNtFrom52(info)) {
            code = 5;
            name = NumberedName(info);
        }
        if (code != 0) ModMain::OSName = name;
    }
    ModMain::OSCode = code;
    return code;
}

std::vector<DWORD> clsRunProc::ProcessIds() {
    // Grow the buffer until the system leaves part of it unused: then every id fitted.
    DWORD size = 8;
    DWORD reported = 96;
    std::vector<DWORD> ids;
    while (size <= reported) {
        size *= 2;
        ids.assign(size / sizeof(DWORD), 0);
        if (!EnumProcesses(ids.data(), size, &reported)) {
            reported = 0;
            break;
        }
    }
    ids.resize(reported / sizeof(DWORD));
    return ids;
}

bool clsRunProc::ProcessModules(DWORD processId, std::vector<std::string>& modules) {
    modules.clear();
    Handle process(OpenProcess(kQueryAndRead, FALSE, processId));
    if (!process) return false;
    HMODULE table[kMaxModules] = {};
    DWORD needed = 0;
    // All module kinds: a 32-bit process seen from this 64-bit program lists
    // its 32-bit modules too, not only the 64-bit system ones.
    if (!EnumProcessModulesEx(process.get(), table, sizeof(table), &needed, LIST_MODULES_ALL)) return false;
    DWORD count = needed / sizeof(HMODULE);
    if (count > kMaxModules) count = kMaxModules;
    modules.push_back(ModuleName(process.get(), nullptr, kImageNameChars));
    for (DWORD k = 1; k < count; ++k) modules.push_back(ModuleName(process.get(), table[k], kModuleNameChars));
    return true;
}

std::vector<std::string> clsRunProc::RunningProcs() {
    switch (OS()) {
        case 3:
        case 4: return RunningProcsToolhelp();
        case 2:
        case 5: return RunningProcsPsapi();
        default: return {};
    }
}

std::vector<std::string> clsRunProc::RunningProcsPsapi() {
    qov::ErrorTrap trap("clsRunProc", "RunningProcs");
    std::vector<DWORD> ids;
    trap.Do([&] { ids = ProcessIds(); });
    for (DWORD id : ids) {
        if (trap.Left()) break;
        std::vector<std::string> modules;
        if (!ProcessModules(id, modules)) continue;
        qov::DoEvents();
        const std::string& image = modules.front();
        trap.Do([&] {
            qov::Profiler().Add_File(image, kSection, "");
            qov::Status().ShowStatus("Label2", image);
        });
        for (size_t k = 1; k < modules.size(); ++k) {
            trap.Do([&] {
                qov::Profiler().Add_File(modules[k], kSection, "");
                qov::Status().ShowStatus("Label2", image);
            });
        }
    }
    return {};
}

std::vector<std::string> clsRunProc::SnapshotExeNames() {
    std::vector<std::string> names;
    Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return names;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32First(snapshot.get(), &entry); more; more = Process32Next(snapshot.get(), &entry)) {
        names.emplace_back(entry.szExeFile);
        entry.dwSize = sizeof(entry);
    }
    return names;
}

std::vector<std::string> clsRunProc::RunningProcsToolhelp() {
    qov::ErrorTrap trap("clsRunProc", "RunningProcs");
    std::vector<std::string> list;
    for (const std::string& exeFile : SnapshotExeNames()) {
        // One element per process, empty when its file cannot be found.
        list.emplace_back();
        trap.Do([&] {
            std::string path = ModMain::GetRealPath(exeFile);
            if (path.empty()) return;
            std::string md5 = ModMain::GetMD(path);
            list.back() = qov::FindNoCase(md5, "File not found") != std::string::npos ? path + "|"
                                                                                        : path + "|" + md5;
        });
    }
    return list;
}

bool clsRunProc::KillApp(DWORD hProcessID, bool bPreventRespawn, std::string sFilename, std::string Spawn_Host) {
    qov::ErrorTrap trap("clsRunProc", "KillApp");
    const bool ntFamily = (GetVersion() & 0x80000000u) == 0;

    // Ending another user's or a service's process needs the debug privilege.
    Handle token;
    LUID debug{};
    if (ntFamily) {
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.out()))
            return false;
        if (!LookupPrivilegeValueA(nullptr, "SeDebugPrivilege", &debug)) return false;
        if (!SetPrivilege(token.get(), debug, true)) return false;
    }

    bool ended = false;
    {
        Handle process(OpenProcess(kAllAccess, FALSE, hProcessID));
        if (process) {
            ended = TerminateProcess(process.get(), 0) != FALSE;
            if (bPreventRespawn) {
                // Moved aside, the file cannot be started again by whatever
                // respawns it; an older copy moved aside the same way is replaced.
                // A file carried by its short name is moved aside under its
                // own long name, so the user finds it beside the original.
                std::wstring file, renamed;
                trap.Do([&] {
                    file = qov::WidePath(sFilename);
                    renamed = file + qov::Widen(kRenamedSuffix);
                });
                trap.Do([&] {
                    const DWORD attributes = GetFileAttributesW(renamed.c_str());
                    const bool present = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
                    if (present && !DeleteFileW(renamed.c_str())) qov::RaiseFileError(GetLastError());
                });
                trap.Do([&] {
                    if (!MoveFileW(file.c_str(), renamed.c_str())) qov::RaiseFileError(GetLastError());
                });
                trap.Do([&] {
                    if (!Spawn_Host.empty()) ModGeneral::ShellExecuteOpen(Spawn_Host, "Open", "", "", SW_SHOWNORMAL);
                });
            }
        }
    }

    if (ntFamily) SetPrivilege(token.get(), debug, false);
    return ended;
}
