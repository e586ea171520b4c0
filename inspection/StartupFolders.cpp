#include "inspection/StartupFolders.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <iterator>

#include "core/PathUtil.h"
#include "core/Settings.h"
#include "core/TextUtil.h"

namespace ModMain {
namespace {

// The shell's Startup folders: Windows since Vista keeps them under the
// profiles ("...\AppData\Roaming\Microsoft\Windows\Start Menu\Programs\Startup",
// "C:\ProgramData\..."); the alternate ones are the non-localised names some
// versions keep beside them.
constexpr int kCommonShellFolders[] = {CSIDL_COMMON_STARTUP, CSIDL_COMMON_ALTSTARTUP};
constexpr int kUserShellFolders[] = {CSIDL_STARTUP, CSIDL_ALTSTARTUP};

// The fixed places of the older Windows versions.
constexpr const char* kAllUsersStartup = "C:\\Documents and Settings\\All Users\\Start Menu\\Programs\\Startup";
constexpr const char* kProfileRoots[] = {"C:\\Documents and Settings", "C:\\Windows"};
constexpr const char* kProfileStartup = "\\Start Menu\\Programs\\Startup";

// The text two spellings of one folder share: the long form, lower case, no final "\".
std::string FolderIdentity(std::string path) {
    path = modPathConv::GetLongPath(path);
    while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    return qov::LCase(path);
}

class FolderList {
public:
    void Add(std::string path, bool allUsers) {
        while (path.size() > 3 && path.back() == '\\') path.pop_back();
        if (path.empty() || !DirExist(path)) return;
        const std::string identity = FolderIdentity(path);
        if (std::find(seen_.begin(), seen_.end(), identity) != seen_.end()) return;
        seen_.push_back(identity);
        folders_.push_back({path, allUsers});
    }
    std::vector<StartupFolder> Take() { return std::move(folders_); }

private:
    std::vector<std::string> seen_;
    std::vector<StartupFolder> folders_;
};

}  // namespace

std::vector<StartupFolder> StartupFolders() {
    FolderList list;
    for (int csidl : kCommonShellFolders) list.Add(ModGeneral::GetFolderPath(csidl), true);
    list.Add(kAllUsersStartup, true);
    for (int csidl : kUserShellFolders) list.Add(ModGeneral::GetFolderPath(csidl), false);
    const auto root = std::find_if(std::begin(kProfileRoots), std::end(kProfileRoots),
                                   [](const char* folder) { return DirExist(folder); });
    if (root != std::end(kProfileRoots))
        for (const std::string& profile : ModGeneral::FolderSubfolders(*root)) list.Add(profile + kProfileStartup, false);
    return list.Take();
}

}  // namespace ModMain
