// Registry access layer (module ModMain). A caller sets ModMain::RegistryRoot
// and ModMain::RegistryKey, then reads, tests, creates, writes or deletes under
// them. Nothing here logs or raises: failures come back as "" or a default.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "core/Globals.h"
#include "core/Runtime.h"

namespace ModMain {

// Reads `name` under the current key. "" when the key cannot be opened,
// `defaultValue` when the value is absent (or of an unknown type).
// `bytesAsText`: REG_BINARY comes back as text, one character per byte.
qov::Variant ReadRegistryValue(const std::string& name, const qov::Variant& defaultValue = {},
                               bool bytesAsText = false);
// The text of ReadRegistryValue, the form most callers compare.
std::string ReadRegistryText(const std::string& name, const qov::Variant& defaultValue = {});

bool RegistryKeyExists();
// Creates RegistryKey & "\" & subKey; "0" when created or opened, "" on failure.
std::string CreateRegistryKey(const std::string& subKey = {});
// type: REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ (text), REG_BINARY (bytes), REG_DWORD.
// False when the value was not written (no key, no right to write there):
// the settings callers tell the user, nothing is logged here.
bool WriteRegistryValue(const std::string& name, const qov::Variant& data, DWORD type);
// 0 on success, the system's code of the failed open or delete otherwise.
LONG DeleteRegistryValue(const std::string& name);

// The value names of root\path, in the order the system gives them.
std::vector<std::string> EnumRegistryValues(HKEY root, const std::string& path);
// "subkey|path" for each sub-key of root\path.
std::vector<std::string> EnumRegistryKeys(HKEY root, const std::string& path);

// Upper bound of an array that may have no storage: size - 1, or -1.
template <class T>
long SafeUBound(const std::vector<T>& array, long dimension = 1) {
    if (dimension < 1) return -1;
    return static_cast<long>(array.size()) - 1;
}

}  // namespace ModMain
