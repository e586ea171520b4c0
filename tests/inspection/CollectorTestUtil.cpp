#include "CollectorTestUtil.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <stdexcept>

#include "core/PathUtil.h"
#include "core/TextUtil.h"
#include "support/TestUtil.h"

namespace collectortest {
namespace {

bool KeyPresent(HKEY root, const std::string& path) {
    HKEY key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// The outermost of `path`'s ancestors (itself included) that `present` denies; "" when all are there.
template <class Present>
std::string FirstMissing(const std::string& path, Present present) {
    for (size_t at = path.find('\\', 3); ; at = path.find('\\', at + 1)) {
        const std::string prefix = path.substr(0, at);
        if (!present(prefix)) return prefix;
        if (at == std::string::npos) return {};
    }
}

}  // namespace

PlantedKey::PlantedKey(HKEY root, std::string path) : root_(root), path_(std::move(path)) {
    created_ = FirstMissing(path_, [&](const std::string& p) { return KeyPresent(root_, p); });
    HKEY key;
    if (RegCreateKeyExA(root_, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        throw std::runtime_error("cannot create key " + path_);
    RegCloseKey(key);
}

PlantedKey::~PlantedKey() {
    if (!created_.empty()) {
        RegDeleteTreeA(root_, created_.c_str());
        return;
    }
    for (auto it = old_.rbegin(); it != old_.rend(); ++it) {
        if (it->existed)
            RegSetKeyValueA(root_, path_.c_str(), it->name.c_str(), it->type, it->bytes.data(),
                            static_cast<DWORD>(it->bytes.size()));
        else
            RegDeleteKeyValueA(root_, path_.c_str(), it->name.c_str());
    }
}

void PlantedKey::Set(const std::string& name, DWORD type, const std::string& bytes) {
    OldValue old{name, false, 0, {}};
    DWORD size = 0;
    if (RegGetValueA(root_, path_.c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &old.type, nullptr, &size) ==
        ERROR_SUCCESS) {
        old.bytes.resize(size);
        old.existed = RegGetValueA(root_, path_.c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &old.type,
                                   old.bytes.data(), &size) == ERROR_SUCCESS;
        old.bytes.resize(size);
    }
    old_.push_back(old);
    if (RegSetKeyValueA(root_, path_.c_str(), name.c_str(), type, bytes.data(), static_cast<DWORD>(bytes.size())) !=
        ERROR_SUCCESS)
        throw std::runtime_error("cannot set " + path_ + "\\" + name);
}

void PlantedKey::SetMultiString(const std::vector<std::string>& strings, const std::string& name) {
    std::string bytes;
    for (const std::string& s : strings) bytes += s + std::string(1, '\0');
    bytes += std::string(1, '\0');
    Set(name, REG_MULTI_SZ, bytes);
}

void PlantedKey::SetWideString(const std::string& name, const std::wstring& value, DWORD type) {
    Set(name, type, std::string(1, '\0'));  // keeps what was there to put back
    const std::wstring wideName(name.begin(), name.end());
    std::wstring wideKey(path_.begin(), path_.end());
    if (RegSetKeyValueW(root_, wideKey.c_str(), wideName.c_str(), type, value.c_str(),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) != ERROR_SUCCESS)
        throw std::runtime_error("cannot set " + path_ + "\\" + name);
}

PlantedKeys::~PlantedKeys() {
    while (!keys_.empty()) keys_.pop_back();
}

PlantedKey& PlantedKeys::operator()(HKEY root, const std::string& path) {
    keys_.push_back(std::make_unique<PlantedKey>(root, path));
    return *keys_.back();
}

PlantedFolder::PlantedFolder(std::string path) : path_(std::move(path)) {
    created_ = FirstMissing(path_, [](const std::string& p) {
        return GetFileAttributesA(p.c_str()) != INVALID_FILE_ATTRIBUTES;
    });
    for (size_t at = path_.find('\\', 3); ; at = path_.find('\\', at + 1)) {
        CreateDirectoryA(path_.substr(0, at).c_str(), nullptr);
        if (at == std::string::npos) break;
    }
    if (GetFileAttributesA(path_.c_str()) == INVALID_FILE_ATTRIBUTES)
        throw std::runtime_error("cannot create folder " + path_);
}

PlantedFolder::~PlantedFolder() {
    if (created_.empty()) return;
    testsupport::RemoveTree(created_);
}

bool WriteShortcut(const std::string& linkPath, const std::string& target) {
    HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    bool written = false;
    IShellLinkA* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   reinterpret_cast<void**>(&link)))) {
        IPersistFile* file = nullptr;
        if (SUCCEEDED(link->SetPath(target.c_str())) &&
            SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            written = SUCCEEDED(file->Save(qov::Widen(linkPath).c_str(), TRUE));
            file->Release();
        }
        link->Release();
    }
    if (SUCCEEDED(init)) CoUninitialize();
    return written;
}

std::string LongPath(const std::string& path) {
    char buffer[MAX_PATH * 2];
    DWORD n = GetLongPathNameA(path.c_str(), buffer, sizeof(buffer));
    return n > 0 && n < sizeof(buffer) ? std::string(buffer, n) : path;
}

std::vector<Filed> FiledUnder(const proctest::Recorder& recorder, const std::string& tag) {
    std::vector<Filed> filed;
    for (const proctest::Event& e : recorder.events) {
        if (e.kind != proctest::Event::AddFile || e.b != tag) continue;
        const std::string path = ModMain::CutAtNull(e.a);
        if (!path.empty()) filed.emplace_back(path, e.b, e.c);
    }
    return filed;
}

std::vector<Filed> SortedFiledUnder(const proctest::Recorder& recorder, const std::string& tag) {
    std::vector<Filed> filed = FiledUnder(recorder, tag);
    std::sort(filed.begin(), filed.end());
    return filed;
}

std::vector<std::string> Captions(const proctest::Recorder& recorder, const std::string& label) {
    std::vector<std::string> texts;
    for (const proctest::Event& e : recorder.events)
        if (e.kind == proctest::Event::Status && e.a == label) texts.push_back(e.b);
    return texts;
}

}  // namespace collectortest
