#include "inspection/ModLocations.h"

#include <windows.h>

#include <vector>

#include "core/ErrorHandler.h"
#include "core/Globals.h"
#include "core/PathUtil.h"
#include "core/Registry.h"
#include "core/TextUtil.h"
#include "inspection/CollectorsCommon.h"
#include "inspection/StartupFolders.h"
#include "inspection/clsRunProc.h"

namespace ModLocations {

long CachedOSCode = 0;

namespace {

// The autostart places, in the order they are searched, each with the steps
// its text goes through before it is compared: the cleaning letters below,
// and R for the resolution to an existing file (GetRealPath).
//   a  every double quote removed
//   b  a switch cut: the text before the blank before the first "/"
//   c  the text before the first ","
//   d  the text before the first "-"
//   e  every "rundll32.exe " removed
//   f  a text of more than 4 characters without "." cleaned, ".dll" appended
//   g  the long form of a text holding "~"
//   h  the long form of the path
struct StartupPlace {
    HKEY Root;
    const char* Key;
    bool Services;  // one subkey per service, its "ImagePath"; otherwise every value of the key
    const char* Steps;
};
const StartupPlace kStartupPlaces[] = {
    {HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services", true, "abcdefghR"},
    {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", false, "abcdeghR"},
    {HKEY_CURRENT_USER, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", false, "RabcdegR"},
    {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", false, "bcegaR"},
    {HKEY_CURRENT_USER, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", false, "bcdegaR"},
};

// The Startup folders are those the autostart collector walks
// (StartupFolders), each once; a shortcut's target is compared in any case
// (all users' folder was always also walked as a profile's, in any case).

// Browser helper objects, machine-wide then per-user; their servers are read
// from HKCR "CLSID\<subkey>\InprocServer32".
const HKEY kBhoRoots[] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};
const char* const kBhoKey = "Software\\Microsoft\\Windows\\CurrentVersion\\explorer\\Browser Helper Objects";

const char* const kActiveXKey = "SOFTWARE\\Microsoft\\Internet Explorer\\ActiveX Compatibility";
const char* const kKillBitFlags = "1024";

// Value names of these HKLM keys are toolbar class ids.
const char* const kToolbarKeys[] = {
    "SOFTWARE\\Microsoft\\Internet Explorer\\Toolbar",
    "Software\\Microsoft\\Internet Explorer\\Toolbar\\WebBrowser",
};

// HKLM's view of the class ids.
const char* const kClassesClsid = "SOFTWARE\\Classes\\CLSID\\";

std::string CutBefore(const std::string& text, char mark, size_t keepLess) {
    const size_t at = text.find(mark);
    if (at == std::string::npos) return text;
    return at >= keepLess ? text.substr(0, at - keepLess) : std::string();
}

std::string Clean(std::string text, const char* steps) {
    for (const char* step = steps; *step; ++step) {
        switch (*step) {
            case 'a': ModMain::removeChr34(text); break;
            // The 1-based position p of "/": its first p - 2 characters.
            case 'b': text = CutBefore(text, '/', 1); break;
            case 'c': text = CutBefore(text, ',', 0); break;
            case 'd': text = CutBefore(text, '-', 0); break;
            case 'e': text = qov::ReplaceAll(text, "rundll32.exe ", "", true); break;
            case 'f':
                if (text.find('.') == std::string::npos && text.size() > 4)
                    text = ModMain::CleanString(text) + ".dll";
                break;
            case 'g':
                if (text.find('~') != std::string::npos) text = ModMain::GetLongFileName(text);
                break;
            case 'h': text = modPathConv::GetLongPath(text); break;
            case 'R': text = ModMain::GetRealPath(text); break;
        }
    }
    return text;
}

// The subkey names of root\key ("name|path" items without "|" are passed over).
std::vector<std::string> SubkeyNames(HKEY root, const std::string& key) {
    std::vector<std::string> names;
    for (const std::string& item : ModMain::EnumRegistryKeys(root, key)) {
        if (item.find('|') != std::string::npos) names.push_back(collectors::EntryName(item));
    }
    return names;
}

// Runs one test under its error trap: `search` answers whether the file was found.
template <class F>
bool Search(const char* procedure, F&& search) {
    bool found = false;
    qov::ErrorTrap trap("ModLocations", procedure);
    trap.Do([&] { found = search(); });
    return found;
}

}  // namespace

bool IsRunning(const std::string& path) {
    return Search("IsRunning", [&] {
        clsRunProc runProc;
        if (CachedOSCode == 0) CachedOSCode = runProc.OS();
        if (CachedOSCode != 2 && CachedOSCode != 5) return false;
        const std::string wanted = qov::LCase(path);
        for (DWORD id : clsRunProc::ProcessIds()) {
            std::vector<std::string> modules;
            if (!clsRunProc::ProcessModules(id, modules) || modules.empty()) continue;
            const std::string image = ModMain::GetRealPath(modules[0]);
            if (qov::LCase(image) == wanted) return true;
            if (qov::FindNoCase(image, "\\vb6.exe") != std::string::npos) continue;
            for (size_t i = 1; i < modules.size(); ++i)
                if (qov::LCase(ModMain::GetRealPath(modules[i])) == wanted) return true;
        }
        return false;
    });
}

bool IsStartup(const std::string& path) {
    return Search("IsStartup", [&] {
        const std::string wanted = qov::LCase(path);
        for (const StartupPlace& place : kStartupPlaces) {
            if (place.Services) {
                for (const std::string& service : SubkeyNames(place.Root, place.Key)) {
                    const std::string image = Clean(
                        collectors::ReadAt(place.Root, std::string(place.Key) + "\\" + service, "ImagePath"), place.Steps);
                    if (!image.empty() && qov::LCase(image) == wanted) return true;
                }
                continue;
            }
            for (const std::string& name : ModMain::EnumRegistryValues(place.Root, place.Key))
                if (qov::LCase(Clean(collectors::ReadAt(place.Root, place.Key, name), place.Steps)) == wanted) return true;
        }

        // Shortcuts in the Startup folders.
        for (const ModMain::StartupFolder& folder : ModMain::StartupFolders()) {
            for (const std::string& file : ModGeneral::FolderFiles(folder.Path)) {
                if (qov::LCase(ModMain::GetShortcutTarget(folder.Path + "\\" + file)) == wanted) return true;
            }
        }
        return false;
    });
}

bool IsBHO(const std::string& path) {
    return Search("IsBHO", [&] {
        const std::string wanted = qov::LCase(path);
        for (HKEY root : kBhoRoots) {
            for (const std::string& clsid : SubkeyNames(root, kBhoKey)) {
                const std::string server =
                    collectors::ReadAt(HKEY_CLASSES_ROOT, "CLSID\\" + clsid + "\\InprocServer32", "");
                if (qov::LCase(modPathConv::GetLongPath(server)) == wanted) return true;
            }
        }
        return false;
    });
}

bool IsActiveX(const std::string& path) {
    return Search("IsActiveX", [&] {
        const std::string wanted = qov::LCase(path);
        for (const std::string& clsid : SubkeyNames(HKEY_LOCAL_MACHINE, kActiveXKey)) {
            const std::string flags =
                collectors::ReadAt(HKEY_LOCAL_MACHINE, std::string(kActiveXKey) + "\\" + clsid, "Compatibility Flags");
            if (flags == kKillBitFlags || flags.empty()) continue;
            if (!collectors::KeyExists(HKEY_LOCAL_MACHINE, kClassesClsid + clsid)) continue;
            const std::string server =
                collectors::ReadAt(HKEY_LOCAL_MACHINE, kClassesClsid + clsid + "\\InprocServer32", "");
            if (qov::LCase(modPathConv::GetLongPath(ModMain::GetRealPath(server))) == wanted) return true;
        }
        return false;
    });
}

bool IsToolbar(const std::string& path) {
    return Search("IsToolbar", [&] {
        const std::string wanted = qov::LCase(path);
        for (const char* key : kToolbarKeys) {
            for (const std::string& clsid : ModMain::EnumRegistryValues(HKEY_LOCAL_MACHINE, key)) {
                if (!collectors::KeyExists(HKEY_LOCAL_MACHINE, kClassesClsid + clsid)) continue;
                const std::string server =
                    collectors::ReadAt(HKEY_LOCAL_MACHINE, kClassesClsid + clsid + "\\InprocServer32", "");
                if (qov::LCase(ModMain::GetRealPath(modPathConv::GetLongPath(server))) == wanted) return true;
            }
        }
        return false;
    });
}

}  // namespace ModLocations
