#include "online/RemovalInstructions.h"

#include <windows.h>

#include "core/ErrorHandler.h"
#include "core/Globals.h"
#include "core/PathUtil.h"
#include "core/Registry.h"
#include "core/Shell.h"
#include "core/TextUtil.h"
#include "online/Http.h"

namespace {

// Writes `text` to `path`, replacing a file of that name.
void WriteTextFile(const std::string& path, const std::string& text) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) qov::RaiseFileError(GetLastError());
    DWORD written = 0;
    BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    DWORD error = GetLastError();
    CloseHandle(file);
    if (!ok || written != text.size()) qov::RaiseFileError(error);
}

}  // namespace

namespace ModGeneral {

bool GetXML(const std::string& url) {
    qov::ErrorTrap trap("ModGeneral", "GetXML");
    bool saved = false;
    std::string reply;
    std::string folder;
    trap.Do([&] { reply = ModMain::RetrieveWebData(url); });
    trap.Do([&] { folder = Get_XMLDropLocation(); });
    if (qov::FindNoCase(reply, "<root") != std::string::npos) {
        // Saved only counts when the file is really written: a folder that
        // does not exist must not send the user into a restart for nothing.
        trap.Do([&] {
            WriteTextFile(folder + "\\" + std::to_string(GetTickCount()) + ".xml", reply + "\r\n");
            saved = true;
        });
    }
    trap.Do([&] {
        std::string program = qov::App::Path() + "\\" + kRemovalProgram;
        if (FileExists(program)) ShellExecuteOpen(program, "Open", "", "", SW_HIDE);
    });
    return saved;
}

std::string Get_XMLDropLocation() {
    qov::ErrorTrap trap("ModGeneral", "Get_XMLDropLocation");
    std::string folder;
    trap.Do([&] {
        ModMain::RegistryRoot = HKEY_LOCAL_MACHINE;
        ModMain::RegistryKey = kCompanyKey;
        folder = ModMain::ReadRegistryText(kXmlFolderValue);
    });
    if (folder.empty()) {
        folder = qov::App::Path() + "\\worksheet";
        trap.Do([&] {
            if (!ModMain::DirExist(folder) && !CreateDirectoryA(folder.c_str(), nullptr))
                qov::RaiseFileError(GetLastError());
            // Stored only once it exists: the value fixes the folder for every
            // later run, and a folder that could not be made is tried again.
            ModMain::WriteRegistryValue(kXmlFolderValue, folder, REG_SZ);
        });
    }
    return folder;
}

}  // namespace ModGeneral
