// The Startup folders of the machine: what lies in them starts when a user
// logs on. The autostart collector walks them and the location test asks
// them, so both see the same folders.
#pragma once

#include <string>
#include <vector>

namespace ModMain {

struct StartupFolder {
    std::string Path;  // as the shell or the fixed table gives it, no final "\"
    bool AllUsers;     // all users' folder (startup kind 4), else a user's (kind 5)
};

// The existing Startup folders, each once (paths compared in any case after
// their long form): all users' first (the shell's common Startup folder, its
// alternate, then "C:\Documents and Settings\All Users\Start Menu\Programs\Startup"),
// then the users' (the shell's Startup folder of the current user, its
// alternate, then "\Start Menu\Programs\Startup" under each sub-folder of the
// first of "C:\Documents and Settings" and "C:\Windows" that exists).
std::vector<StartupFolder> StartupFolders();

}  // namespace ModMain
