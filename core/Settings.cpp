#include "core/Settings.h"

#include <windows.h>
#include <shlobj.h>

#include "core/AnsiNames.h"
#include "core/ErrorHandler.h"
#include "core/Globals.h"
#include "core/PathUtil.h"
#include "core/Registry.h"
#include "core/SignatureFile.h"
#include "core/TextUtil.h"

namespace qov {

std::vector<std::string> EnvironmentEntries() {
    std::vector<std::string> entries;
    // Wide, each entry through AnsiText: a folder named outside the code
    // page (a Cyrillic account name in USERPROFILE) still names a folder.
    LPWCH block = GetEnvironmentStringsW();
    if (!block) return entries;
    for (const wchar_t* p = block; *p; p += wcslen(p) + 1) {
        // Entries starting with "=" are the per-drive current folders the
        // system keeps there, not variables.
        if (*p != L'=') entries.push_back(AnsiText(p));
    }
    FreeEnvironmentStringsW(block);
    return entries;
}

}  // namespace qov

namespace ModMain {

std::string QuarantineFolder() { return qov::App::Path() + "\\quarantine\\"; }

void LoadEnvVariables() {
    qov::ErrorTrap trap("Modmain", "LoadEnvVariables");
    std::vector<std::string> entries;
    trap.Do([&] { entries = qov::EnvironmentEntries(); });
    for (const std::string& entry : entries) {
        qov::DoEvents();
        trap.Do([&] {
            std::string value = entry.substr(entry.find('=') + 1);
            if (qov::FindNoCase(entry, "SystemRoot") != std::string::npos) System32Folder = value + "\\system32\\";
            if (value.find("\\\\") != std::string::npos) return;
            if (value.find(":\\") == std::string::npos) return;
            if (value.find(';') == std::string::npos) {
                EnvFolders.push_back(value + "\\");
                return;
            }
            size_t start = 0;
            for (;;) {
                size_t semi = value.find(';', start);
                std::string part = value.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
                if (part.find(":\\") != std::string::npos && !ModGeneral::FileExists(part))
                    EnvFolders.push_back(part + "\\");
                if (semi == std::string::npos) break;
                start = semi + 1;
            }
        });
    }
}

void LoadSettings() {
    qov::ErrorTrap trap("Modmain", "LoadSettings");
    trap.Do([&] { MD5Cache.assign(1, std::string()); });
    trap.Do([&] {
        RegistryRoot = HKEY_LOCAL_MACHINE;
        RegistryKey = qov::kProductKey;
    });
    trap.Do([&] {
        std::string folder = QuarantineFolder();
        if (!DirExist(folder) && !CreateDirectoryA(folder.c_str(), nullptr)) qov::RaiseFileError(GetLastError());
    });
    trap.Do([&] {
        if (ReadRegistryText("Filter") == "1") FilterEnabled = true;
    });
}

void IntializeVariables() {
    LoadSignatureFile();
    LoadEnvVariables();
    LoadSettings();
    ModGeneral::LoadEnvFolderPaths();
}

}  // namespace ModMain

namespace ModGeneral {

std::string GetFolderPath(long csidl) {
    qov::ErrorTrap trap("ModGeneral", "GetFolderPath");
    std::string result;
    trap.Do([&] {
        LPITEMIDLIST idl = nullptr;
        if (SHGetSpecialFolderLocation(nullptr, static_cast<int>(csidl), &idl) != S_OK || !idl) return;
        // Wide, then AnsiPath: a user folder named outside the code page
        // (a Cyrillic account name) must still name a folder that opens.
        wchar_t buffer[MAX_PATH] = {};
        BOOL ok = SHGetPathFromIDListW(idl, buffer);
        CoTaskMemFree(idl);
        if (ok && buffer[0]) result = qov::AnsiPath(buffer) + "\\";
    });
    return result;
}

void LoadEnvFolderPaths() {
    qov::ErrorTrap trap("ModGeneral", "LoadEnvFolderPaths");
    // In the order the program has always filled them.
    const struct {
        std::string* folder;
        long csidl;
    } kFolders[] = {
        {&AppDataFolder, CSIDL_APPDATA},                // 26
        {&CommonFilesFolder, CSIDL_PROGRAM_FILES_COMMON},  // 43
        {&DesktopFolder, CSIDL_DESKTOP},                // 0
        {&ProgramFilesFolder, CSIDL_PROGRAM_FILES},     // 38
        {&SystemFolder, CSIDL_SYSTEM},                  // 37
        {&InternetCacheFolder, CSIDL_INTERNET_CACHE},   // 32
        {&WindowsFolder, CSIDL_WINDOWS},                // 36
        {&LocalAppDataFolder, CSIDL_LOCAL_APPDATA},     // 28
        {&CommonAppDataFolder, CSIDL_COMMON_APPDATA},   // 35
    };
    for (const auto& f : kFolders) trap.Do([&] { *f.folder = GetFolderPath(f.csidl); });
}

}  // namespace ModGeneral
