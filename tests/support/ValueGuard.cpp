#include "support/ValueGuard.h"

namespace testsupport {

ValueGuard::ValueGuard(HKEY root, const std::string& key, std::string name) : name_(std::move(name)) {
    RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
    old_ = Get();
    had_ = old_ != "<absent>";
    RegDeleteValueA(key_, name_.c_str());
}

ValueGuard::~ValueGuard() {
    if (had_) Set(old_);
    else RegDeleteValueA(key_, name_.c_str());
    RegCloseKey(key_);
}

void ValueGuard::Set(const std::string& text) const {
    RegSetValueExA(key_, name_.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
}

std::string ValueGuard::Get() const {
    char buffer[4096] = {};
    DWORD size = sizeof(buffer) - 1;
    if (RegQueryValueExA(key_, name_.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size) !=
        ERROR_SUCCESS)
        return "<absent>";
    return buffer;
}

}  // namespace testsupport
