#include "online/DigestCache.h"

#include <windows.h>

#include <string>
#include <vector>

#include "core/ErrorHandler.h"
#include "core/Globals.h"
#include "core/Runtime.h"

namespace {

std::string CacheFile() { return qov::App::Path() + "\\cache.md5"; }

bool IsFile(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

struct FileHandle {
    HANDLE h = INVALID_HANDLE_VALUE;
    ~FileHandle() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

// The whole file, or false when it cannot be opened or read. Another program
// may hold the file (a scanner, a backup); the cache is then treated as absent,
// exactly as a missing one: no error, nothing logged or reported.
bool ReadWholeFile(const std::string& path, std::string& content) {
    content.clear();
    FileHandle file;
    file.h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file.h == INVALID_HANDLE_VALUE) return false;
    char buffer[16384];
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.h, buffer, sizeof(buffer), &read, nullptr)) {
            content.clear();
            return false;
        }
        if (read == 0) return true;
        content.append(buffer, read);
    }
}

// The fields of a data file as the runtime's Input # reads them: a field ends
// at a comma or a line end (CR LF, CR or LF), blanks around it are dropped,
// and a field in double quotes is taken as it stands inside them.
std::vector<std::string> InputFields(const std::string& text) {
    std::vector<std::string> fields;
    size_t i = 0;
    const size_t n = text.size();
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    auto isLineEnd = [](char c) { return c == '\r' || c == '\n'; };
    while (i < n) {
        while (i < n && isBlank(text[i])) ++i;
        std::string field;
        if (i < n && text[i] == '"') {
            size_t close = text.find('"', i + 1);
            if (close == std::string::npos) close = n;
            field = text.substr(i + 1, close - i - 1);
            i = close < n ? close + 1 : n;
            // Whatever follows the closing quote up to the separator is not part of the field.
            while (i < n && text[i] != ',' && !isLineEnd(text[i])) ++i;
        } else {
            size_t start = i;
            while (i < n && text[i] != ',' && !isLineEnd(text[i])) ++i;
            field = text.substr(start, i - start);
            while (!field.empty() && isBlank(field.back())) field.pop_back();
        }
        if (i < n) {
            if (text[i] == ',') {
                ++i;
            } else if (text[i] == '\r') {
                ++i;
                if (i < n && text[i] == '\n') ++i;
            } else {
                ++i;
            }
        }
        fields.push_back(field);
    }
    return fields;
}

}  // namespace

namespace ModGeneral {

void LoadLocalmd5Cache() {
    qov::ErrorTrap trap("ModGeneral", "LoadLocalmd5Cache");
    auto& cache = ModMain::MD5Cache;
    trap.Do([&] { cache.assign(1, std::string()); });
    std::string content;
    bool present = false;
    trap.Do([&] { present = IsFile(CacheFile()); });
    if (!present) return;
    bool readable = false;
    trap.Do([&] { readable = ReadWholeFile(CacheFile(), content); });
    if (!readable) return;
    trap.Do([&] {
        for (auto& field : InputFields(content)) {
            if (field.empty()) continue;
            cache.back() = std::move(field);
            cache.emplace_back();
        }
    });
}

void SaveLocalmd5Cache() {
    qov::ErrorTrap trap("ModGeneral", "SaveLocalmd5Cache");
    const auto& cache = ModMain::MD5Cache;
    std::string content;
    trap.Do([&] {
        // Entries 0 to n-1; the empty last slot is not written.
        for (size_t i = 0; i + 1 < cache.size(); ++i) content += cache[i] + "\r\n";
    });
    trap.Do([&] {
        // Only a file that could be opened is replaced; otherwise the old one stays.
        FileHandle file;
        file.h = CreateFileA(CacheFile().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file.h == INVALID_HANDLE_VALUE) qov::RaiseFileError(GetLastError());
        DWORD written = 0;
        if (!content.empty() &&
            (!WriteFile(file.h, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) ||
             written != content.size()))
            qov::Raise(qov::errDeviceIO);
    });
}

bool CheckMD5Cache(const std::string& md5) {
    qov::ErrorTrap trap("ModGeneral", "CheckMD5Cache");
    bool found = false;
    trap.Do([&] {
        const auto& cache = ModMain::MD5Cache;
        // The last slot is the empty one and holds no digest.
        for (size_t i = 0; i + 1 < cache.size(); ++i) {
            if (cache[i] == md5) {
                found = true;
                return;
            }
        }
    });
    return found;
}

void CheckAddCache(const std::string& md5) {
    qov::ErrorTrap trap("ModGeneral", "CheckAddCache");
    bool stored = false;
    trap.Do([&] { stored = CheckMD5Cache(md5); });
    if (stored) return;
    trap.Do([&] {
        auto& cache = ModMain::MD5Cache;
        if (cache.empty()) cache.emplace_back();
        cache.back() = md5;
        cache.emplace_back();
    });
}

}  // namespace ModGeneral
