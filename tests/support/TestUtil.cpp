#include "support/TestUtil.h"

#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/Globals.h"
#include "core/Runtime.h"
#include "online/Http.h"

namespace testsupport {

TempDir::TempDir() {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    static std::atomic<unsigned> counter{0};
    for (;;) {
        std::string candidate = std::string(base) + "qovtest_" + std::to_string(GetCurrentProcessId()) + "_" +
                                std::to_string(counter++);
        if (CreateDirectoryA(candidate.c_str(), nullptr)) {
            path_ = candidate;
            break;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("cannot create temp folder");
    }
}

TempDir::~TempDir() { RemoveTree(path_); }

std::string TempDir::Mkdir(const std::string& name) const {
    std::string full = path_;
    std::string rest = name;
    size_t pos;
    while (true) {
        pos = rest.find('\\');
        full += "\\" + rest.substr(0, pos);
        CreateDirectoryA(full.c_str(), nullptr);
        if (pos == std::string::npos) break;
        rest = rest.substr(pos + 1);
    }
    return full;
}

std::string TempDir::Write(const std::string& name, const std::string& content) const {
    auto slash = name.find_last_of('\\');
    if (slash != std::string::npos) Mkdir(name.substr(0, slash));
    std::string full = path_ + "\\" + name;
    WriteFile(full, content);
    return full;
}

std::wstring TempDir::WriteWide(const std::wstring& name, const std::string& content) const {
    std::wstring full(path_.begin(), path_.end());
    for (size_t sep = name.find(L'\\'); sep != std::wstring::npos; sep = name.find(L'\\', sep + 1))
        CreateDirectoryW((full + L"\\" + name.substr(0, sep)).c_str(), nullptr);
    full += L"\\" + name;
    HANDLE h = CreateFileW(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot write a file named in UTF-16");
    DWORD written = 0;
    ::WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(h);
    return full;
}

std::wstring Utf16(std::u8string_view text) {
    if (text.empty()) return {};
    const char* bytes = reinterpret_cast<const char*>(text.data());
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

namespace {
bool FileId(HANDLE h, BY_HANDLE_FILE_INFORMATION& info) {
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = GetFileInformationByHandle(h, &info) != FALSE;
    CloseHandle(h);
    return ok;
}
}  // namespace

bool SameFile(const std::string& ansiPath, const std::wstring& widePath) {
    constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    BY_HANDLE_FILE_INFORMATION a{}, w{};
    if (!FileId(CreateFileA(ansiPath.c_str(), 0, kShare, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr), a))
        return false;
    if (!FileId(CreateFileW(widePath.c_str(), 0, kShare, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr), w))
        return false;
    return a.dwVolumeSerialNumber == w.dwVolumeSerialNumber && a.nFileIndexHigh == w.nFileIndexHigh &&
           a.nFileIndexLow == w.nFileIndexLow;
}

std::string BinFolder() {
    std::string path(MAX_PATH, '\0');
    path.resize(GetModuleFileNameA(nullptr, path.data(), MAX_PATH));
    return path.substr(0, path.find_last_of('\\') + 1);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

namespace {
// Listed and removed in UTF-16: names outside the code page go too.
void RemoveWideTree(const std::wstring& path) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = fd.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring full = path + L"\\" + name;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveWideTree(full);
            else {
                SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(full.c_str());
            }
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryW(path.c_str());
}
}  // namespace

void RemoveTree(const std::string& path) {
    if (path.empty()) return;
    std::wstring wide(static_cast<size_t>(MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), wide.data(), static_cast<int>(wide.size()));
    RemoveWideTree(wide);
}

RegKeyGuard::RegKeyGuard(HKEY root, std::string path) : root_(root), path_(std::move(path)) {
    RegDeleteTreeA(root_, path_.c_str());
    HKEY key;
    if (RegCreateKeyExA(root_, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) == ERROR_SUCCESS)
        RegCloseKey(key);
}

RegKeyGuard::~RegKeyGuard() { RegDeleteTreeA(root_, path_.c_str()); }

void RegKeyGuard::SetString(const std::string& name, const std::string& value, DWORD type) const {
    RegSetKeyValueA(root_, path_.c_str(), name.c_str(), type, value.c_str(), static_cast<DWORD>(value.size() + 1));
}

void RegKeyGuard::SetDword(const std::string& name, DWORD value) const {
    RegSetKeyValueA(root_, path_.c_str(), name.c_str(), REG_DWORD, &value, 4);
}

void RegKeyGuard::SetBinary(const std::string& name, const std::vector<BYTE>& bytes) const {
    RegSetKeyValueA(root_, path_.c_str(), name.c_str(), REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size()));
}

AppPathGuard::AppPathGuard(const std::string& folder) { qov::App::SetPathForTest(folder); }
AppPathGuard::~AppPathGuard() { qov::App::SetPathForTest(""); }

SeamRecorder::SeamRecorder() {
    seams::SetMessageBox([this](HWND, const std::string& text, const std::string& caption, UINT type) {
        boxes.push_back({text, caption, type});
        return boxAnswer;
    });
    seams::SetShellExecute([this](const seams::ShellExecuteCall& call) {
        opens.push_back(call);
        return shellAnswer;
    });
    seams::SetExitWindows([this](UINT flags, DWORD reason) {
        restarts.push_back({flags, reason});
        return TRUE;
    });
    seams::SetEndProcess([this](UINT code) { ends.push_back(code); });
}

SeamRecorder::~SeamRecorder() {
    seams::SetMessageBox(nullptr);
    seams::SetShellExecute(nullptr);
    seams::SetExitWindows(nullptr);
    seams::SetEndProcess(nullptr);
}

RegValueGuard::~RegValueGuard() {
    if (!changed_) return;
    HKEY key;
    if (RegCreateKeyExA(root_, key_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    if (hadValue_)
        RegSetValueExA(key, name_.c_str(), 0, oldType_, oldData_.data(), static_cast<DWORD>(oldData_.size()));
    else
        RegDeleteValueA(key, name_.c_str());
    RegCloseKey(key);
}

HKEY RegValueGuard::OpenAndRemember() {
    HKEY key;
    if (RegCreateKeyExA(root_, key_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        throw std::runtime_error("cannot open \"" + key_ + "\" for \"" + name_ + "\"");
    if (!changed_) {
        DWORD size = 0;
        hadValue_ = RegQueryValueExA(key, name_.c_str(), nullptr, &oldType_, nullptr, &size) == ERROR_SUCCESS;
        oldData_.assign(size, 0);
        if (hadValue_ && size)
            hadValue_ = RegQueryValueExA(key, name_.c_str(), nullptr, &oldType_, oldData_.data(), &size) == ERROR_SUCCESS;
        changed_ = true;
    }
    return key;
}

void RegValueGuard::Write(const std::string& value, DWORD type) {
    HKEY key = OpenAndRemember();
    RegSetValueExA(key, name_.c_str(), 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
}

void RegValueGuard::Remove() {
    HKEY key = OpenAndRemember();
    RegDeleteValueA(key, name_.c_str());
    RegCloseKey(key);
}

std::string RegValueGuard::Read() const {
    HKEY key;
    if (RegOpenKeyExA(root_, key_.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "<absent>";
    char buffer[4096] = {};
    DWORD size = sizeof(buffer) - 1;
    const LONG rc = RegQueryValueExA(key, name_.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? std::string(buffer) : std::string("<absent>");
}

ProductSetting::ProductSetting(std::string name) : RegValueGuard(HKEY_LOCAL_MACHINE, qov::kProductKey, std::move(name)) {}

std::string Wire(const std::string& text) { return ModMain::UrlValueEncoded(text); }

}  // namespace testsupport
