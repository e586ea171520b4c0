#include "core/PathUtil.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <vector>

#include "core/AnsiNames.h"
#include "core/ErrorHandler.h"
#include "core/Globals.h"
#include "core/Runtime.h"
#include "core/Settings.h"
#include "core/TextUtil.h"

namespace {


bool Contains(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

bool ContainsNoCase(const std::string& text, const std::string& what) {
    return qov::FindNoCase(text, what) != std::string::npos;
}

// Left(text, n) of a position counted from 1: the text before the character
// at `index` less the one character in front of it (the blank before a switch).
// At the very start there is nothing in front to drop, so the text stays.
std::string BeforeLessOne(const std::string& text, size_t index) {
    if (index == 0) return text;
    return text.substr(0, index - 1);
}

// The leaf of a path or URL: the text after the last `separator`, its
// extension cut to three characters.
std::string LeafWithShortExtension(const std::string& text, char separator) {
    size_t sep = text.rfind(separator);
    std::string leaf = sep == std::string::npos ? text : text.substr(sep + 1);
    size_t dot = leaf.rfind('.');
    if (dot != std::string::npos) leaf = leaf.substr(0, dot + 4);
    return leaf;
}

// PathLeafName with its two separators given: `path` for the leaf, `cut` for
// a switch or query that follows.
std::string LeafName(std::string s, char path, char cut) {
    if (!Contains(s, std::string(1, path))) {
        size_t at = s.find(cut);
        if (at != std::string::npos) return BeforeLessOne(s, at);
        return s;
    }
    size_t at = s.find(cut);
    if (at != std::string::npos) s = BeforeLessOne(s, at);
    return LeafWithShortExtension(s, path);
}

// A path function that fills an ANSI buffer and answers with the length it
// wrote, or the size it needs when the buffer is too small.
template <class F>
std::string PathFromSystem(const std::string& path, F call) {
    std::string buffer(1024, '\0');
    DWORD n = call(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n >= buffer.size()) {
        buffer.assign(n + 1, '\0');
        n = call(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n >= buffer.size()) n = 0;
    }
    buffer.resize(n);
    return buffer;
}

// Asked in UTF-16: the ANSI call would answer a component outside the code
// page with "?" in it; AnsiPath keeps such a component's short name instead.
std::string LongPathName(const std::string& path) {
    const std::wstring wide = qov::Widen(path);
    std::wstring buffer(1024, L'\0');
    DWORD n = GetLongPathNameW(wide.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n >= buffer.size()) {
        buffer.assign(n + 1, L'\0');
        n = GetLongPathNameW(wide.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n >= buffer.size()) n = 0;
    }
    buffer.resize(n);
    return qov::AnsiPath(buffer);
}

// The process environment as "name=value" entries, in the system's order.
using qov::EnvironmentEntries;

// The value of an environment entry: the text after the "=" that ends its
// name (names of the hidden drive entries start with "=").
std::string EntryValue(const std::string& entry) {
    size_t eq = entry.find('=', 1);
    return eq == std::string::npos ? std::string() : entry.substr(eq + 1);
}

std::string EntryName(const std::string& entry) {
    size_t eq = entry.find('=', 1);
    return eq == std::string::npos ? entry : entry.substr(0, eq);
}

// Releases a COM interface on every way out.
template <class T>
struct ComRef {
    T* p = nullptr;
    ~ComRef() {
        if (p) p->Release();
    }
};

}  // namespace

namespace ModMain {

std::string CutAtNull(const std::string& text) {
    std::string s = text;
    qov::Quietly([&] {
        size_t nul = s.find('\0');
        if (nul != std::string::npos) s.resize(nul);
    });
    return s;
}

std::string removeChr34(std::string& text) {
    qov::ErrorTrap trap("Modmain", "removeChr34");
    trap.Do([&] { text = qov::ReplaceAll(text, "\"", ""); });
    return text;
}

bool DirExist(const std::string& path) {
    qov::ErrorTrap trap("Modmain", "DirExist");
    bool exists = false;
    trap.Do([&] { exists = PathFileExistsA(path.c_str()) != FALSE; });
    return exists;
}

std::string GetShortcutTarget(const std::string& path) {
    std::string target = path;
    qov::Quietly([&] {
        HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        struct ComScope {
            bool owned;
            ~ComScope() {
                if (owned) CoUninitialize();
            }
        } scope{SUCCEEDED(init)};

        // The wide interface: a target outside the code page keeps a path
        // that opens (AnsiPath) instead of one with "?" in it.
        ComRef<IShellLinkW> link;
        if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                    reinterpret_cast<void**>(&link.p))))
            return;
        ComRef<IPersistFile> file;
        if (FAILED(link.p->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file.p)))) return;
        if (FAILED(file.p->Load(qov::WidePath(path).c_str(), STGM_READ))) return;
        wchar_t buffer[MAX_PATH * 4] = {};
        WIN32_FIND_DATAW data;
        if (FAILED(link.p->GetPath(buffer, static_cast<int>(std::size(buffer)), &data, 0))) return;
        target = qov::AnsiPath(std::wstring(buffer, wcsnlen(buffer, std::size(buffer))));
    });
    return target;
}

std::string GetLongFileName(const std::string& path) { return LongPathName(path); }

std::string GetRealPath(const std::string& path) {
    qov::ErrorTrap trap("Modmain", "GetRealPath");
    std::string result;
    trap.Do([&] {
        std::string s = qov::ReplaceAll(path, "res://", "", true);
        s = qov::ReplaceAll(s, "file://", "", true);
        s = qov::ReplaceAll(s, "/", " /");
        if (Contains(s, " /")) s = ModGeneral::NormalizeName(s);
        if (Contains(s, "~")) s = modPathConv::GetLongPath(s);

        s = CleanString(s);
        // The character filter below drops "(" and ")" among others: a path
        // such as "C:\Program Files (x86)\..." must not be lost to it.
        if (ModGeneral::FileExists(s)) {
            result = qov::LCase(s);
            return;
        }
        s = Charcter_Enforce(s);
        if (ModGeneral::FileExists(s)) {
            result = s;
            return;
        }
        if (s.empty() || path.empty()) return;

        if (EnvFolders.empty()) LoadEnvVariables();

        for (const char* prefix : {"\\??\\", "??\\", "\\systemroot\\", "systemroot\\"})
            s = qov::ReplaceAll(s, prefix, "", true);

        // Whatever follows the extension (arguments, switches) is cut off,
        // after the last dot so "my.app.exe -s" keeps its name. A name
        // without a dot is left whole: cutting it would only lose it.
        size_t dot = s.rfind('.');
        if (dot != std::string::npos) s = s.substr(0, dot + 4);

        if (Contains(s, ":")) {
            for (const std::string& folder : EnvFolders) {
                if (ModGeneral::FileExists(folder + s)) {
                    s = folder + s;
                    break;
                }
                if (ModGeneral::FileExists(folder + "system32\\" + s)) {
                    s = folder + "system32\\" + s;
                    break;
                }
            }
        } else {
            for (const std::string& folder : EnvFolders) {
                if (ModGeneral::FileExists(folder + s)) {
                    s = folder + s;
                    break;
                }
            }
        }
        if (ModGeneral::FileExists(s)) result = s;
    });
    return result;
}

}  // namespace ModMain

namespace ModGeneral {

bool FileExists(const std::string& path) {
    bool exists = false;
    qov::Quietly([&] {
        if (path.empty()) return;
        // Opened for reading the way a sequential-input open does: other
        // readers and writers may hold the file; a folder does not open.
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return;
        // The standard information says "folder" as well as the full record
        // does, and under Wine the full record (it carries the volume's serial
        // number) costs a hundred times more; a scan asks this for every file.
        FILE_STANDARD_INFO info{};
        exists = GetFileInformationByHandleEx(h, FileStandardInfo, &info, sizeof info) && !info.Directory;
        CloseHandle(h);
    });
    return exists;
}

int64_t SafeFileLen(const std::string& path) {
    int64_t length = 0;
    qov::Quietly([&] {
        if (!FileExists(path)) return;
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return;
        length = static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    });
    return length;
}

std::string PathLeafName(const std::string& path) {
    std::string leaf;
    qov::Quietly([&] {
        if (ContainsNoCase(path, "http://")) {
            leaf = UrlLeafName(path);
            return;
        }
        leaf = LeafName(path, '\\', '/');
    });
    return leaf;
}

std::string UrlLeafName(const std::string& url) {
    std::string leaf;
    qov::Quietly([&] { leaf = LeafName(url, '/', '\\'); });
    return leaf;
}

std::string NormalizeName(const std::string& command) {
    qov::ErrorTrap trap("ModGeneral", "NormalizeName");
    std::string s = command;
    trap.Do([&] {
        s = qov::ReplaceAll(s, "\"", "");
        // A text that already names an existing file is not cut at a "/",
        // "," or "-" that belongs to its folder or file names.
        auto namesFile = [&] { return FileExists(qov::ReplaceAll(s, "rundll32.exe ", "", true)); };
        size_t at = s.find('/');
        if (at != std::string::npos && !namesFile()) s = BeforeLessOne(s, at);
        for (char separator : {',', '-'}) {
            at = s.find(separator);
            if (at != std::string::npos && !namesFile()) s = s.substr(0, at);
        }
        s = qov::ReplaceAll(s, "rundll32.exe ", "", true);
        if (!Contains(s, ".") && s.size() > 4) s = ModMain::CleanString(s) + ".dll";
        if (Contains(s, "~")) s = ModMain::GetLongFileName(s);
        s = modPathConv::GetLongPath(s);
    });
    return s;
}

std::string GetRealPath(const std::string& path) {
    qov::ErrorTrap trap("ModGeneral", "GetRealPath");
    std::string s = path;
    trap.Do([&] {
        size_t dot = s.rfind('.');
        if (dot != std::string::npos) s = s.substr(0, dot + 4);

        if (s.empty() || s[0] != '%') {
            if (Contains(s, ":")) return;
            for (const std::string& entry : EnvironmentEntries()) {
                qov::DoEvents();
                if (!ContainsNoCase(entry, "systemroot")) continue;
                const std::string v = EntryValue(entry);
                if (FileExists(v + "\\" + s)) {
                    s = v + "\\" + s;
                    break;
                }
                if (FileExists(v + "\\system32\\" + s)) {
                    s = v + "\\system32\\" + s;
                    break;
                }
            }
        } else {
            s.erase(0, 1);
            size_t close = s.find('%');
            if (close == std::string::npos || close == 0) return;
            const std::string name = s.substr(0, close);
            // The variable whose name this is, not the first entry that merely
            // contains the text ("CommonProgramFiles" for "ProgramFiles").
            std::string value;
            for (const std::string& entry : EnvironmentEntries()) {
                qov::DoEvents();
                if (qov::LCase(EntryName(entry)) == qov::LCase(name)) {
                    value = EntryValue(entry);
                    break;
                }
            }
            size_t at = qov::FindNoCase(s, name + "%");
            if (at != std::string::npos) s.replace(at, name.size() + 1, value);
        }
    });
    trap.Do([&] {
        if (Contains(s, "~")) s = ModMain::GetLongFileName(s);
    });
    return s;
}

}  // namespace ModGeneral

namespace modPathConv {

std::string GetLongPath(const std::string& path) {
    qov::ErrorTrap trap("modPathConv", "GetLongPath");
    std::string result = path;
    trap.Do([&] {
        if (qov::FindNoCase(path, "~") != std::string::npos) result = LongPathName(path);
    });
    return result;
}

std::string GetShortPath(const std::string& path) {
    qov::ErrorTrap trap("modPathConv", "GetShortPath");
    std::string result;
    trap.Do([&] {
        result = PathFromSystem(path, [](const char* p, char* b, DWORD n) { return GetShortPathNameA(p, b, n); });
    });
    return result;
}

std::string GetLongFromShortPath(const std::string& path) {
    qov::ErrorTrap trap("modPathConv", "GetLongFromShortPath");
    std::string result;
    trap.Do([&] {
        result = FixPath(path);
        const std::string p = GetShortPath(result);
        if (p.empty()) {
            result.clear();
            return;
        }
        for (size_t pos = p.find('~'); pos != std::string::npos;) {
            size_t slash = p.rfind('\\', pos);
            const std::string prefix = slash == std::string::npos ? ".\\" : p.substr(0, slash + 1);
            const size_t start = slash == std::string::npos ? 0 : slash + 1;
            const size_t next = p.find('\\', pos);
            const size_t end = next == std::string::npos ? p.size() : next;
            const std::string comp = p.substr(start, end - start);
            const std::string wanted = qov::LCase(prefix + comp);

            // The entries that share the short name's first letter, files and
            // folders alike: the one whose short form is the component is it.
            WIN32_FIND_DATAA data;
            HANDLE find = FindFirstFileA((prefix + comp.substr(0, 1) + "*").c_str(), &data);
            if (find != INVALID_HANDLE_VALUE) {
                do {
                    const std::string name = data.cFileName;
                    if (name == "." || name == "..") continue;
                    if (qov::LCase(GetShortPath(prefix + name)) == wanted) {
                        size_t at = qov::FindNoCase(result, comp);
                        if (at != std::string::npos) result.replace(at, comp.size(), name);
                        break;
                    }
                } while (FindNextFileA(find, &data));
                FindClose(find);
            }
            if (next == std::string::npos) break;
            pos = p.find('~', end);
        }
    });
    return result;
}

std::string FixPath(const std::string& path) {
    qov::ErrorTrap trap("modPathConv", "FixPath");
    std::string s = path;
    trap.Do([&] {
        s = qov::ReplaceAll(qov::Trim(s), "/", "\\");
        if (s.rfind("\\\\", 0) == 0)
            s = "\\\\" + qov::ReplaceAll(s.substr(2), "\\\\", "\\");
        else
            s = qov::ReplaceAll(s, "\\\\", "\\");
        if (!s.empty() && s.back() == '\\') s.pop_back();
    });
    return s;
}

}  // namespace modPathConv

namespace ModGeneral {

namespace {

std::vector<std::string> FolderEntries(std::string folder, bool subfolders) {
    while (!folder.empty() && folder.back() == '\\') folder.pop_back();
    std::vector<std::string> entries;
    qov::ForEachEntry(folder + "\\*", [&](const qov::FoundEntry& found) {
        const std::string& name = found.Name;
        if (subfolders && found.IsFolder() && name != "." && name != "..") entries.push_back(folder + "\\" + name);
        if (!subfolders && !found.IsFolder()) entries.push_back(name);
        return true;
    });
    std::sort(entries.begin(), entries.end(),
              [](const std::string& a, const std::string& b) { return qov::LCase(a) < qov::LCase(b); });
    return entries;
}

}  // namespace

std::vector<std::string> FolderFiles(const std::string& folder) { return FolderEntries(folder, false); }
std::vector<std::string> FolderSubfolders(const std::string& folder) { return FolderEntries(folder, true); }

}  // namespace ModGeneral
