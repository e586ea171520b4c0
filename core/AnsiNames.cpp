#include "core/AnsiNames.h"

#include <cwctype>

#include "core/TextUtil.h"

namespace {

// True when every character of `text` has its own byte in the code page: no
// default character and no look-alike ("a" for "a with macron") stood in.
bool FitsCodePage(const std::wstring& text) {
    if (text.empty()) return true;
    BOOL usedDefault = FALSE;
    int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()), nullptr,
                                0, nullptr, &usedDefault);
    return n > 0 && !usedDefault;
}

// Looks at the file system one text may cost (AnsiText).
constexpr int kMaxProbes = 256;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The last component of the short form of an existing path; "" when the path
// does not exist or its short name would not fit the code page either.
std::wstring ShortLeaf(const std::wstring& path) {
    wchar_t buffer[MAX_PATH * 2];
    DWORD n = GetShortPathNameW(path.c_str(), buffer, static_cast<DWORD>(std::size(buffer)));
    if (n == 0 || n >= std::size(buffer)) return {};
    std::wstring shortPath(buffer, n);
    size_t sep = shortPath.find_last_of(L"\\/");
    std::wstring leaf = sep == std::wstring::npos ? shortPath : shortPath.substr(sep + 1);
    return FitsCodePage(leaf) ? leaf : std::wstring();
}

// Characters no file name holds: a path in free text ends at them (the
// strings of a multi-string are apart by NULs).
bool IsPathEnd(wchar_t c) { return c < 0x20 || c == L'"' || c == L'|' || c == L'<' || c == L'>'; }

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The path with every component that does not fit the code page replaced by
// its short name, as far as the path exists.
std::wstring ShortenPath(const std::wstring& path) {
    std::wstring out;
    std::wstring longPrefix;
    size_t start = 0;
    for (;;) {
        size_t end = start;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        const std::wstring component = path.substr(start, end - start);
        longPrefix += component;
        std::wstring leaf;
        if (!FitsCodePage(component)) leaf = ShortLeaf(longPrefix);
        out += leaf.empty() ? component : leaf;
        if (end == path.size()) break;
        out += path[end];
        longPrefix += path[end];
        start = end + 1;
    }
    return out;
}

// Where a drive path ("X:\") starts at `i` of free text.
bool DrivePathAt(const std::wstring& text, size_t i) {
    if (i + 2 >= text.size()) return false;
    if (!std::iswalpha(text[i]) || text[i] > 0x7F || text[i + 1] != L':' || !IsSeparator(text[i + 2])) return false;
    return i == 0 || !std::iswalnum(text[i - 1]);
}

// The length of the longest existing path that starts at `start` of free
// text: whole components up to a separator, the last one possibly ended
// early by a blank, comma, semicolon or quote (the arguments after a file).
// 0 when not even the drive exists. Each look at the file system spends one of `probes`:
// hostile text full of drive letters and blanks must not cost a look per
// character pair.
size_t ExistingPathLength(const std::wstring& text, size_t start, int& probes) {
    auto probe = [&probes](const std::wstring& path) { return probes-- > 0 && Exists(path); };
    if (!probe(text.substr(start, 3))) return 0;
    size_t known = 3;
    size_t pos = start + 3;  // past "X:\"
    while (pos < text.size()) {
        size_t end = pos;
        while (end < text.size() && !IsSeparator(text[end]) && !IsPathEnd(text[end])) ++end;
        // The longest stretch of this component that names something wins.
        size_t found = 0;
        for (size_t cut = end; cut > pos; --cut) {
            const bool boundary = cut == end || text[cut] == L' ' || text[cut] == L',' || text[cut] == L';';
            if (boundary && probe(text.substr(start, cut - start))) {
                found = cut;
                break;
            }
        }
        if (found == 0) break;
        known = found - start;
        if (found != end || end == text.size() || !IsSeparator(text[end])) break;
        pos = end + 1;
    }
    return known;
}

}  // namespace

namespace qov {

std::string AnsiPath(const std::wstring& path) {
    if (FitsCodePage(path)) return Narrow(path);
    return Narrow(ShortenPath(path));
}

std::wstring WidePath(const std::string& path) {
    std::wstring wide = Widen(path);
    if (wide.find(L'~') == std::wstring::npos) return wide;
    std::wstring buffer(MAX_PATH * 2, L'\0');
    DWORD n = GetLongPathNameW(wide.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0 || n >= buffer.size()) return wide;
    buffer.resize(n);
    return FitsCodePage(buffer) ? wide : buffer;
}

std::string AnsiText(const std::wstring& text) {
    if (FitsCodePage(text)) return Narrow(text);
    std::wstring out;
    int probes = kMaxProbes;
    size_t i = 0;
    while (i < text.size()) {
        size_t length = DrivePathAt(text, i) ? ExistingPathLength(text, i, probes) : 0;
        if (length > 0) {
            out += ShortenPath(text.substr(i, length));
            i += length;
        } else {
            out += text[i++];
        }
    }
    return Narrow(out);
}

bool ForEachEntry(const std::string& pattern, const std::function<bool(const FoundEntry&)>& visit) {
    const std::wstring widePattern = Widen(pattern);
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW(widePattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return false;
    struct Closer {
        HANDLE h;
        ~Closer() { FindClose(h); }
    } closer{find};
    const size_t sep = widePattern.find_last_of(L"\\/");
    const std::wstring folder = sep == std::wstring::npos ? std::wstring() : widePattern.substr(0, sep + 1);
    do {
        const std::wstring name(data.cFileName, wcsnlen(data.cFileName, std::size(data.cFileName)));
        FoundEntry entry;
        entry.Attributes = data.dwFileAttributes;
        if (FitsCodePage(name)) {
            entry.Name = Narrow(name);
        } else {
            // The listing carries the short name already on most systems.
            std::wstring alternate(data.cAlternateFileName,
                                   wcsnlen(data.cAlternateFileName, std::size(data.cAlternateFileName)));
            if (alternate.empty() || !FitsCodePage(alternate)) alternate = ShortLeaf(folder + name);
            entry.Name = Narrow(alternate.empty() ? name : alternate);
        }
        if (!visit(entry)) return true;
    } while (FindNextFileW(find, &data));
    return true;
}

}  // namespace qov
