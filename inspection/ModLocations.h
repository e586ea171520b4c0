// Where one file is installed or running (module ModLocations): five yes/no
// questions the file research panel asks about the file a user picked. Each
// walks the same places as the matching collector of the scan but compares
// every path it resolves with the given one and stops at the first match.
#pragma once

#include <string>

namespace ModLocations {

// The Windows version code IsRunning asked clsRunProc::OS for (0 = not yet asked).
extern long CachedOSCode;

// A running process's image or one of its loaded modules (2000/XP route only).
bool IsRunning(const std::string& path);
// A service image, a Run or RunOnce value of HKLM or HKCU, or a shortcut in a
// Startup folder.
bool IsStartup(const std::string& path);
// The in-process server of a browser helper object.
bool IsBHO(const std::string& path);
// The in-process server of a control listed under ActiveX compatibility.
bool IsActiveX(const std::string& path);
// The in-process server of a browser toolbar.
bool IsToolbar(const std::string& path);

}  // namespace ModLocations
