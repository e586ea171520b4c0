// The program's doors to the world outside a test: restarting Windows, modal
// message boxes, the shell's "open", the Windows version and the service's
// address. Production code calls only these; a test installs a recorder or a
// fixed answer with the Set... functions and restores the default with nullptr.
#pragma once

#include <windows.h>
// shellapi.h and winuser.h turn ShellExecute, MessageBox and GetVersionEx into
// their ...A macros; every user of the seams sees the same names through here.
#include <shellapi.h>

#include <functional>
#include <string>

namespace seams {

// ExitWindowsEx. Under Wine the real call ends every process of the prefix.
using ExitWindowsFn = std::function<BOOL(UINT flags, DWORD reason)>;
void SetExitWindows(ExitWindowsFn fn);
BOOL ExitWindowsEx(UINT flags, DWORD reason);

// ExitProcess: the end of the program (the form's unload, the end of a silent
// start); a test that loads the form in its own process records it instead.
using EndProcessFn = std::function<void(UINT exitCode)>;
void SetEndProcess(EndProcessFn fn);
void EndProcess(UINT exitCode);

// MessageBoxA: a modal box waits for a click a test cannot give.
using MessageBoxFn = std::function<int(HWND owner, const std::string& text, const std::string& caption, UINT type)>;
void SetMessageBox(MessageBoxFn fn);
int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type);

// ShellExecuteA: opening a URL would reach the Linux desktop's browser.
struct ShellExecuteCall {
    HWND owner;
    std::string verb;
    std::string file;
    std::string parameters;
    std::string directory;
    int show;
};
using ShellExecuteFn = std::function<INT_PTR(const ShellExecuteCall& call)>;
void SetShellExecute(ShellExecuteFn fn);
// Returns what ShellExecuteA returns (greater than 32 on success).
INT_PTR ShellExecute(HWND owner, const std::string& verb, const std::string& file,
                     const std::string& parameters, const std::string& directory, int show);

// GetVersionExA with the ANSI OSVERSIONINFOA record.
using GetVersionFn = std::function<BOOL(OSVERSIONINFOA* info)>;
void SetGetVersion(GetVersionFn fn);
BOOL GetVersionEx(OSVERSIONINFOA* info);

// Registry writes (a value set or deleted, a key created). On Windows a user
// without administrator rights cannot write under HKEY_LOCAL_MACHINE, and a
// 64-bit program's writes there are not redirected; Wine grants every write,
// so a test refuses them here. The check answers ERROR_SUCCESS to let the write
// go on, or the system's code the write then fails with (ERROR_ACCESS_DENIED).
using RegistryWriteFn = std::function<LONG(HKEY root, const std::string& key)>;
void SetRegistryWrite(RegistryWriteFn fn);
LONG RegistryWrite(HKEY root, const std::string& key);

// The analysis service. The host (with an optional ":port") is read from the
// product key's value "Service Host" at each use; when absent it is a name
// that resolves nowhere, so an unconfigured build never talks to anyone.
// The FTP port comes from "Service FTP Port" (default 21).
inline constexpr const char* kDefaultServiceHost = "quendrix.invalid";
std::string ServiceHost();
int ServiceFtpPort();
// Tests in one Wine prefix share its registry; a test process points only
// itself at its stand-in with these ("" / 0 go back to the settings).
void SetServiceHostOverride(const std::string& host);
void SetServiceFtpPortOverride(int port);
// "http://" + ServiceHost() + path (path starts with "/").
std::string ServiceUrl(const std::string& path);

}  // namespace seams
