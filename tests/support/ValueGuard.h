// One registry value a test changes: absent from the start of the test, the
// value it had (or its absence) put back at the end. The key is created when
// missing.
#pragma once

#include <windows.h>

#include <string>

namespace testsupport {

class ValueGuard {
public:
    ValueGuard(HKEY root, const std::string& key, std::string name);
    ~ValueGuard();
    ValueGuard(const ValueGuard&) = delete;
    ValueGuard& operator=(const ValueGuard&) = delete;

    // Writes the value as REG_SZ.
    void Set(const std::string& text) const;
    // The value's text; "<absent>" when there is none.
    std::string Get() const;

private:
    HKEY key_ = nullptr;
    std::string name_;
    bool had_ = false;
    std::string old_;
};

}  // namespace testsupport
