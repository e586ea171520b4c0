// The one crossing between the system's wide names and the program's ANSI
// texts. The program carries every text as bytes of the ANSI code page; the
// system hands out names in UTF-16, and a name outside the code page would
// come back from the ANSI calls with "?" (or a look-alike letter) in it, a
// path that names nothing or another file. Here such a name keeps a form that
// still opens: each component that does not fit is replaced by the file's
// short (8.3) name, which is plain ASCII. Everything that fits comes out byte
// for byte as the ANSI calls give it.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace qov {

// A path the system gave in UTF-16, as ANSI text that opens the same file.
// Components outside the code page become their short names; a component that
// has none (the file does not exist) is converted as the ANSI calls would.
std::string AnsiPath(const std::wstring& path);

// The system's form of a path the program carries: the ANSI text widened,
// or, when it stands for a name outside the code page (a short component
// AnsiPath put in), the file's long name. For naming a file after another
// ("x.exe" -> "x.exe.qov_renamed") without leaving the short name in it.
std::wstring WidePath(const std::string& path);

// Free text that may hold paths (registry data, a command line): each
// existing path in it is treated as AnsiPath treats one, the rest converted
// as the ANSI calls would.
std::string AnsiText(const std::wstring& text);

// One entry of a folder listing, its name in the program's ANSI form.
struct FoundEntry {
    std::string Name;
    DWORD Attributes = 0;
    bool IsFolder() const { return (Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
};

// Calls `visit` for each entry matching `pattern` (a folder and one wildcard
// pattern, as FindFirstFile takes it) in the file system's order until it
// returns false. "." and ".." are listed as the system lists them. False when
// nothing could be listed.
bool ForEachEntry(const std::string& pattern, const std::function<bool(const FoundEntry&)>& visit);

}  // namespace qov
