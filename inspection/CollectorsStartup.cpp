// Autostart: what Windows starts on its own. The services' image files, the
// programs of the Run and RunOnce keys of the machine and of the user, and
// what lies in the all-users and per-user Startup folders; each filed under
// "startup(k)", k telling where it was found.
#include <algorithm>
#include <string>
#include <vector>

#include "core/ErrorHandler.h"
#include "core/PathUtil.h"
#include "core/Runtime.h"
#include "core/TextUtil.h"
#include "inspection/Collectors.h"
#include "inspection/CollectorsCommon.h"
#include "inspection/StartupFolders.h"

namespace ModMain {
namespace {

// Services (k = 6): each sub-key's image path, repaired, filed with the key name.
constexpr const char* kServices = "SYSTEM\\CurrentControlSet\\Services";
constexpr const char* kImagePath = "ImagePath";
constexpr const char* kServiceTag = "startup(6)";

// Run and RunOnce (k = 0 to 3): each value's data as read, filed with the
// value's position in its key ("1", "2", ...).
struct RunPlace {
    HKEY root;
    const char* key;
    const char* tag;
    bool yields;  // the per-user Run key gives the message loop a turn per value
};
const RunPlace kRunKeys[] = {
    {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "startup(0)", false},
    {HKEY_CURRENT_USER, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "startup(1)", true},
    {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", "startup(2)", false},
    {HKEY_CURRENT_USER, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", "startup(3)", false},
};

// Startup folders: each listed file's shortcut target, filed with no key text.
struct FolderKind {
    const char* tag;
    bool showsFileName;  // the caption names the listed file rather than its target
    bool yields;
};
// The folders themselves come from StartupFolders(): the shell's folders of
// all users and of the user, and the fixed ones of older Windows versions.
// All users' folders (k = 4).
constexpr FolderKind kAllUsers = {"startup(4)", false, false};
// Per-user folders (k = 5).
constexpr FolderKind kPerUser = {"startup(5)", true, true};

// The files a Startup folder lists: the scan's executable kinds, and the
// shortcuts through which almost everything there starts.
constexpr const char* kListedKinds[] = {".exe", ".dll", ".sys", ".ocx", ".com", ".lnk"};

bool Listed(const std::string& name) {
    const std::string lower = qov::LCase(name);
    return std::any_of(std::begin(kListedKinds), std::end(kListedKinds), [&](const std::string& kind) {
        return lower.size() > kind.size() && lower.compare(lower.size() - kind.size(), kind.size(), kind) == 0;
    });
}

// The files of a Startup folder that Listed() accepts, in list-box order.
std::vector<std::string> ListedFiles(const std::string& folder) {
    std::vector<std::string> files = ModGeneral::FolderFiles(folder);
    files.erase(std::remove_if(files.begin(), files.end(), [](const std::string& f) { return !Listed(f); }),
                files.end());
    return files;
}

// A service's image path as a file path: a leading NUL mended, then the
// command line reduced to the file it starts.
std::string RepairImagePath(std::string ip) {
    if (!ip.empty() && ip[0] == '\0') {
        const bool hasDrive = ip.find(':') != std::string::npos;
        ip.erase(std::remove(ip.begin(), ip.end(), '\0'), ip.end());
        if (!hasDrive) {
            if (ip.compare(0, 2, "ys") == 0) ip = "\\s" + ip;
            else if (qov::LCase(ip.substr(0, 2)) == "sy") ip = "\\" + ip;
        }
    }
    return ModGeneral::NormalizeName(ip);
}

// Files what a Startup folder lists; its files count as found.
void FileStartupFolder(qov::ErrorTrap& trap, const std::string& folder, const FolderKind& kind) {
    const std::vector<std::string> files = ListedFiles(folder);
    StartupCount += static_cast<long>(files.size());
    for (const std::string& f : files) {
        trap.Do([&] {
            const std::string target = GetShortcutTarget(folder + "\\" + f);
            collectors::File(target, kind.tag, "");
            collectors::Caption(kind.showsFileName ? f : target);
        });
        if (kind.yields) qov::DoEvents();
    }
}

}  // namespace

void GetStartup() {
    qov::ErrorTrap trap("ModMain", "GetStartup");

    std::vector<std::string> services;
    trap.Do([&] {
        RegistryRoot = HKEY_LOCAL_MACHINE;
        RegistryKey = kServices;
        services = EnumRegistryKeys(HKEY_LOCAL_MACHINE, kServices);
    });
    StartupCount = static_cast<long>(services.size());
    for (const std::string& item : services) {
        trap.Do([&] {
            const std::string name = collectors::EntryName(item);
            const std::string ip = RepairImagePath(
                collectors::ReadAt(HKEY_LOCAL_MACHINE, std::string(kServices) + "\\" + name, kImagePath));
            if (ip.empty()) return;
            collectors::Caption(ip);
            collectors::File(ip, kServiceTag, name);
        });
    }

    for (const RunPlace& place : kRunKeys) {
        std::vector<std::string> names;
        trap.Do([&] { names = EnumRegistryValues(place.root, place.key); });
        StartupCount += static_cast<long>(names.size());
        for (size_t i = 0; i < names.size(); ++i) {
            trap.Do([&] {
                const std::string data = collectors::ReadAt(place.root, place.key, names[i]);
                collectors::File(data, place.tag, std::to_string(i + 1));
                collectors::Caption(data);
            });
            if (place.yields) qov::DoEvents();
        }
    }

    std::vector<StartupFolder> folders;
    trap.Do([&] { folders = StartupFolders(); });
    bool allUsersNamed = false;
    for (const StartupFolder& folder : folders) {
        trap.Do([&] {
            // The request for the scan id names the first all users' folder
            // and the last user's folder the walk found.
            if (folder.AllUsers && !allUsersNamed) {
                AllUsersStartupFolder = folder.Path;
                allUsersNamed = true;
            }
            if (!folder.AllUsers) UserStartupFolder = folder.Path;
            FileStartupFolder(trap, folder.Path, folder.AllUsers ? kAllUsers : kPerUser);
        });
    }
}

}  // namespace ModMain
