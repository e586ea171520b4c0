#include "core/Shell.h"

#include "core/ErrorHandler.h"
#include "core/Globals.h"
#include "core/PathUtil.h"
#include "core/Registry.h"
#include "platform/Seams.h"

namespace ModGeneral {
namespace {

// A registry value exactly as it stood: its type and bytes, or its absence.
struct SavedValue {
    bool present = false;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

SavedValue SaveDefaultValue(HKEY root, const std::string& path) {
    SavedValue saved;
    HKEY key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return saved;
    DWORD size = 0;
    if (RegQueryValueExA(key, "", nullptr, &saved.type, nullptr, &size) == ERROR_SUCCESS) {
        saved.data.resize(size);
        if (RegQueryValueExA(key, "", nullptr, &saved.type, saved.data.data(), &size) == ERROR_SUCCESS) {
            saved.data.resize(size);
            saved.present = true;
        }
    }
    RegCloseKey(key);
    return saved;
}

void RestoreDefaultValue(HKEY root, const std::string& path, const SavedValue& saved) {
    HKEY key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) qov::Raise(qov::errPermissionDenied);
    LONG rc = saved.present ? RegSetValueExA(key, "", 0, saved.type, saved.data.data(),
                                             static_cast<DWORD>(saved.data.size()))
                            : RegDeleteValueA(key, "");
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS && !(rc == ERROR_FILE_NOT_FOUND && !saved.present)) qov::Raise(qov::errPermissionDenied);
}

}  // namespace

bool ShellExecuteOpen(const std::string& file, const std::string& verb, const std::string& parameters,
                      const std::string& directory, long showCommand) {
    INT_PTR result = 0;
    qov::Quietly([&] {
        result = seams::ShellExecute(nullptr, verb, file, parameters, directory, static_cast<int>(showCommand));
    });
    return result >= 33;
}

qov::Variant OpenBrowser(const std::string& url, HWND owner) {
    qov::ErrorTrap trap("ModGeneral", "OpenBrowser");
    using namespace ModMain;
    std::string exe;
    bool firefox = false;
    trap.Do([&] {
        RegistryRoot = HKEY_LOCAL_MACHINE;
        RegistryKey = "SOFTWARE\\Mozilla\\Mozilla Firefox";
        if (!RegistryKeyExists()) return;
        std::string version = ReadRegistryText("CurrentVersion");
        RegistryKey = "SOFTWARE\\Mozilla\\Mozilla Firefox\\" + version + "\\Main";
        if (!RegistryKeyExists()) return;
        exe = ReadRegistryText("PathToExe");
        firefox = FileExists(exe);
    });

    if (!firefox) {
        qov::Variant answer;
        trap.Do([&] {
            answer = static_cast<long>(seams::ShellExecute(owner, "", url, "", "c:\\", SW_SHOWDEFAULT));
        });
        return answer;
    }

    std::string commandKey;
    trap.Do([&] {
        RegistryRoot = HKEY_CLASSES_ROOT;
        for (const std::string& item : EnumRegistryKeys(HKEY_CLASSES_ROOT, "http\\shell")) {
            std::string verb = item.substr(0, item.find('|'));
            RegistryKey = "http\\shell\\" + verb + "\\command";
            if (RegistryKeyExists()) {
                commandKey = RegistryKey;
                break;
            }
        }
    });
    // Without a handler command there is nothing to point at Firefox: the
    // shell's own handling opens the page.
    if (commandKey.empty()) {
        ShellExecuteOpen(url, "Open", "", "", 0);
        return {};
    }
    SavedValue old = SaveDefaultValue(HKEY_CLASSES_ROOT, commandKey);
    bool pointed = false;
    trap.Do([&] {
        RegistryRoot = HKEY_CLASSES_ROOT;
        RegistryKey = commandKey;
        // The browser's path in quotes: it usually holds blanks ("C:\Program
        // Files\..."), and unquoted Windows would try "C:\Program.exe" first.
        pointed = WriteRegistryValue("", "\"" + exe + "\" -url \"%1", REG_SZ);
    });
    trap.Do([&] { ShellExecuteOpen(url, "Open", "", "", 0); });
    if (pointed) trap.Do([&] { RestoreDefaultValue(HKEY_CLASSES_ROOT, commandKey, old); });
    return {};
}

}  // namespace ModGeneral
