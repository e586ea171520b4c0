// One registry value a test changes: absent from the start of the test, the
// value it had (its type and bytes), or its absence, put back at the end. The
// key is created when missing.
#pragma once

#include <windows.h>

#include <string>

#include "support/TestUtil.h"

namespace testsupport {

class ValueGuard : public RegValueGuard {
public:
    ValueGuard(HKEY root, const std::string& key, std::string name) : RegValueGuard(root, key, std::move(name)) {
        Remove();
    }
    // Writes the value as REG_SZ.
    void Set(const std::string& text) { Write(text); }
    // The value's text; "<absent>" when there is none.
    std::string Get() const { return Read(); }
};

}  // namespace testsupport
