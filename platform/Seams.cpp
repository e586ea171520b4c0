#include "platform/Seams.h"

#include <shellapi.h>

#include <mutex>

namespace seams {
namespace {

ExitWindowsFn g_exitWindows;
EndProcessFn g_endProcess;
MessageBoxFn g_messageBox;
ShellExecuteFn g_shellExecute;
GetVersionFn g_getVersion;
RegistryWriteFn g_registryWrite;
std::string g_hostOverride;
int g_ftpPortOverride = 0;

constexpr const char* kProductKey = "Software\\Delmaro Technologies\\QOV";

std::string ReadProductSetting(const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    char buffer[512] = {};
    DWORD size = sizeof(buffer) - 1;
    DWORD type = 0;
    LONG rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return {};
    if (type == REG_DWORD && size == 4) return std::to_string(*reinterpret_cast<DWORD*>(buffer));
    if (type != REG_SZ && type != REG_EXPAND_SZ) return {};
    std::string value(buffer, size);
    while (!value.empty() && value.back() == '\0') value.pop_back();
    return value;
}

}  // namespace

void SetExitWindows(ExitWindowsFn fn) { g_exitWindows = std::move(fn); }
BOOL ExitWindowsEx(UINT flags, DWORD reason) {
    if (g_exitWindows) return g_exitWindows(flags, reason);
    return ::ExitWindowsEx(flags, reason);
}

void SetEndProcess(EndProcessFn fn) { g_endProcess = std::move(fn); }
void EndProcess(UINT exitCode) {
    if (g_endProcess) return g_endProcess(exitCode);
    ::ExitProcess(exitCode);
}

void SetMessageBox(MessageBoxFn fn) { g_messageBox = std::move(fn); }
int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
    if (g_messageBox) return g_messageBox(owner, text, caption, type);
    return ::MessageBoxA(owner, text.c_str(), caption.c_str(), type);
}

void SetRegistryWrite(RegistryWriteFn fn) { g_registryWrite = std::move(fn); }
LONG RegistryWrite(HKEY root, const std::string& key) {
    return g_registryWrite ? g_registryWrite(root, key) : ERROR_SUCCESS;
}

void SetShellExecute(ShellExecuteFn fn) { g_shellExecute = std::move(fn); }
INT_PTR ShellExecute(HWND owner, const std::string& verb, const std::string& file,
                     const std::string& parameters, const std::string& directory, int show) {
    if (g_shellExecute) return g_shellExecute({owner, verb, file, parameters, directory, show});
    auto opt = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
    return reinterpret_cast<INT_PTR>(
        ::ShellExecuteA(owner, opt(verb), file.c_str(), opt(parameters), opt(directory), show));
}

void SetGetVersion(GetVersionFn fn) { g_getVersion = std::move(fn); }
BOOL GetVersionEx(OSVERSIONINFOA* info) {
    if (g_getVersion) return g_getVersion(info);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return ::GetVersionExA(info);
#pragma GCC diagnostic pop
}

void SetServiceHostOverride(const std::string& host) { g_hostOverride = host; }
void SetServiceFtpPortOverride(int port) { g_ftpPortOverride = port; }

std::string ServiceHost() {
    if (!g_hostOverride.empty()) return g_hostOverride;
    std::string host = ReadProductSetting("Service Host");
    return host.empty() ? std::string(kDefaultServiceHost) : host;
}

int ServiceFtpPort() {
    if (g_ftpPortOverride > 0) return g_ftpPortOverride;
    std::string port = ReadProductSetting("Service FTP Port");
    if (port.empty()) return 21;
    try {
        int p = std::stoi(port);
        return (p > 0 && p < 65536) ? p : 21;
    } catch (...) {
        return 21;
    }
}

std::string ServiceUrl(const std::string& path) { return "http://" + ServiceHost() + path; }

}  // namespace seams
