/*
 * Reads, writes, deletes and enumerates registry values under the key that RegistryRoot and
 * RegistryKey name, opening a fresh handle for each call and closing it on return. Reads and
 * enumerations go through the UTF-16 calls, while creation and writes use the ANSI calls. Every
 * name an enumeration hands out is recorded when its ANSI form loses characters, and later reads,
 * opens and deletes use that record to reach the real key or value. Enumerate first, then read by
 * the names it returned: that is the order in which a name outside the code page still works.
 */
#include "core/Registry.h"

#include <map>

#include "core/AnsiNames.h"
#include "core/TextUtil.h"
#include "platform/Seams.h"

namespace ModMain {
namespace {

// kRead is used for reads, key tests and enumeration, kWrite for WriteRegistryValue, and kAll for
// creating keys and deleting values.
constexpr REGSAM kRead = 0x20019;
constexpr REGSAM kWrite = 0x20006;
constexpr REGSAM kAll = 0xF003F;

// Closes its handle when it leaves scope, so every early return closes the key; a handle left null
// (OpenForEnum on an empty path) is not closed.
struct Key {
    HKEY h = nullptr;
    ~Key() {
        if (h) RegCloseKey(h);
    }
};

// Key and value names outside the code page that the enumerations handed
// out, by the ANSI form they were given ("?" for each such character):
// reading by that name again reaches the real key or value. Two such names
// of one ANSI form reach the last one listed.
std::map<std::string, std::wstring>& LossyNames() {
    // Shared by all calls for the life of the process; entries are added by the enumerations and
    // never removed here.
    static std::map<std::string, std::wstring> names;
    return names;
}

std::string NameFromSystem(const std::wstring& name) {
    std::string ansi = qov::Narrow(name);
    // The round trip shows the loss, for example a character outside the code page that came back
    // as "?".
    if (qov::Widen(ansi) != name) LossyNames()[ansi] = name;
    return ansi;
}

std::wstring WideName(const std::string& name) {
    // While nothing has been recorded, the map lookup is skipped.
    if (!LossyNames().empty()) {
        auto it = LossyNames().find(name);
        if (it != LossyNames().end()) return it->second;
    }
    return qov::Widen(name);
}

// A key path, each component through WideName.
std::wstring WideKeyPath(const std::string& path) {
    // Each component is looked up on its own, because a recorded name is a single key or value
    // name, not a path; "A\B" becomes WideName("A") + "\" + WideName("B").
    if (LossyNames().empty()) return qov::Widen(path);
    std::wstring wide;
    size_t start = 0;
    for (;;) {
        const size_t end = path.find('\\', start);
        wide += WideName(path.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        wide += L'\\';
        start = end + 1;
    }
    return wide;
}

// Adds the trailing separator, so a RegistryKey of "Software\X" is opened as "Software\X\".
std::string CurrentPath() { return RegistryKey + "\\"; }

LONG OpenCurrent(REGSAM access, Key& key) {
    return RegOpenKeyExW(RegistryRoot, WideKeyPath(CurrentPath()).c_str(), 0, access, &key.h);
}

LONG OpenForEnum(HKEY root, const std::string& path, Key& key, HKEY& handle) {
    // An empty path enumerates the root itself; key.h stays null so the caller's root is not
    // closed.
    if (path.empty()) {
        handle = root;
        return ERROR_SUCCESS;
    }
    LONG rc = RegOpenKeyExW(root, WideKeyPath(path).c_str(), 0, kRead, &key.h);
    handle = key.h;
    return rc;
}

}  // namespace

qov::Variant ReadRegistryValue(const std::string& name, const qov::Variant& defaultValue, bool bytesAsText) {
    qov::Variant result = defaultValue;
    Key key;
    // A key that will not open gives an empty string, not the default.
    if (OpenCurrent(kRead, key) != ERROR_SUCCESS) return std::string();

    // Read in UTF-16 and brought to ANSI by AnsiText: the ANSI call would
    // answer a path outside the code page with "?" in it, a file that does
    // not exist; every text that fits comes out as the ANSI call gives it.
    const std::wstring wideName = WideName(name);
    std::vector<BYTE> buffer(1024);
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(buffer.size());
    LONG rc = RegQueryValueExW(key.h, wideName.c_str(), nullptr, &type, buffer.data(), &size);
    // The first call reports the size it needs; the buffer is regrown to that size plus 2, and
    // size is reset so the second call may use the whole buffer.
    if (rc == ERROR_MORE_DATA) {
        buffer.assign(size + 2, 0);
        size = static_cast<DWORD>(buffer.size());
        rc = RegQueryValueExW(key.h, wideName.c_str(), nullptr, &type, buffer.data(), &size);
    }
    if (rc == ERROR_FILE_NOT_FOUND) return defaultValue;
    // Other failures give the default too, since result still holds it.
    if (rc != ERROR_SUCCESS) return result;

    auto wide = [&](DWORD bytes) {
        // Whole UTF-16 units only; an odd trailing byte is dropped.
        return std::wstring(reinterpret_cast<const wchar_t*>(buffer.data()), bytes / sizeof(wchar_t));
    };
    auto text = [&](DWORD bytes) {
        std::string s = qov::AnsiText(wide(bytes));
        // Only a real terminator is dropped: a value stored without one keeps
        // its last character.
        if (!s.empty() && s.back() == '\0') s.pop_back();
        return s;
    };
    switch (type) {
        case REG_SZ:
            if (size != 0) result = text(size);
            break;
        case REG_EXPAND_SZ:
            if (size != 0) {
                std::wstring raw = wide(size);
                if (!raw.empty() && raw.back() == L'\0') raw.pop_back();
                DWORD need = ExpandEnvironmentStringsW(raw.c_str(), nullptr, 0);
                // A failed size query leaves the text unexpanded.
                if (need == 0) {
                    result = text(size);
                } else {
                    std::wstring expanded(need, L'\0');
                    DWORD got = ExpandEnvironmentStringsW(raw.c_str(), expanded.data(), need);
                    // got counts the terminator, so got - 1 is the length; a need of 12 with got
                    // 12 keeps 11 characters.
                    expanded.resize(got > 0 ? got - 1 : 0);
                    result = qov::AnsiText(expanded);
                }
            }
            break;
        case REG_BINARY:
            if (bytesAsText) {
                // One character per byte of the receive buffer except its last.
                size_t n = buffer.size() > 0 ? buffer.size() - 1 : 0;
                result = std::string(reinterpret_cast<const char*>(buffer.data()), n);
            } else {
                result = std::vector<uint8_t>(buffer.begin(), buffer.begin() + size);
            }
            break;
        case REG_DWORD: {
            DWORD v = 0;
            // The 4 bytes are read as signed, so 0xFFFFFFFF comes back as -1.
            if (size >= 4) memcpy(&v, buffer.data(), 4);
            result = static_cast<long>(static_cast<int32_t>(v));
            break;
        }
        case REG_MULTI_SZ:
            // A list whose first UTF-16 unit is NUL is empty and leaves the default.
            if (size >= 4 && (buffer[0] != 0 || buffer[1] != 0)) {
                // Every string but the list's two closing NULs.
                std::string all = qov::AnsiText(wide(size));
                // "a\0b\0\0" becomes "a\0b", with the NUL between the items kept.
                result = all.size() >= 2 ? all.substr(0, all.size() - 2) : std::string();
            }
            break;
        default:
            break;
    }
    return result;
}

std::string ReadRegistryText(const std::string& name, const qov::Variant& defaultValue) {
    return qov::VarText(ReadRegistryValue(name, defaultValue));
}

bool RegistryKeyExists() {
    Key key;
    return OpenCurrent(kRead, key) == ERROR_SUCCESS;
}

std::string CreateRegistryKey(const std::string& subKey) {
    Key key;
    DWORD disposition = 0;
    std::string path = RegistryKey + "\\" + subKey;
    // The seam may refuse the write before any key is touched, and the answer is then "".
    if (seams::RegistryWrite(RegistryRoot, path) != ERROR_SUCCESS) return "";
    LONG rc = RegCreateKeyExA(RegistryRoot, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, kAll, nullptr,
                              &key.h, &disposition);
    // The new key is closed again on return; only the answer is kept.
    return rc == ERROR_SUCCESS ? "0" : "";
}

bool WriteRegistryValue(const std::string& name, const qov::Variant& data, DWORD type) {
    // The seam is asked before opening, so a refused write leaves the registry untouched.
    if (seams::RegistryWrite(RegistryRoot, RegistryKey) != ERROR_SUCCESS) return false;
    Key key;
    if (OpenCurrent(kWrite, key) != ERROR_SUCCESS) return false;
    LONG rc = ERROR_SUCCESS;
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
        case REG_MULTI_SZ: {
            std::string s = qov::VarText(data);
            rc = RegSetValueExA(key.h, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(s.c_str()),
                                static_cast<DWORD>(s.size() + 1));
            break;
        }
        case REG_BINARY: {
            std::vector<uint8_t> bytes;
            // Bytes are taken as they are; any other value is written as its VarText, one byte per
            // character.
            if (auto b = std::get_if<std::vector<uint8_t>>(&data)) bytes = *b;
            else {
                std::string s = qov::VarText(data);
                bytes.assign(s.begin(), s.end());
            }
            rc = RegSetValueExA(key.h, name.c_str(), 0, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size()));
            break;
        }
        case REG_DWORD: {
            DWORD v = 0;
            if (auto n = std::get_if<long>(&data)) v = static_cast<DWORD>(*n);
            else {
                try {
                    // Text that is not a number leaves the value unwritten and gives false.
                    v = static_cast<DWORD>(std::stol(qov::VarText(data)));
                } catch (...) {
                    return false;
                }
            }
            rc = RegSetValueExA(key.h, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
            break;
        }
        default:
            // An unlisted type writes nothing, and rc stays ERROR_SUCCESS.
            break;
    }
    return rc == ERROR_SUCCESS;
}

LONG DeleteRegistryValue(const std::string& name) {
    // The seam's refusal code is returned unchanged, like any system code.
    if (LONG refused = seams::RegistryWrite(RegistryRoot, RegistryKey); refused != ERROR_SUCCESS) return refused;
    Key key;
    // The key is opened through WideKeyPath, so a key name recorded by an enumeration is reached.
    LONG rc = RegOpenKeyExW(RegistryRoot, WideKeyPath(RegistryKey).c_str(), 0, kAll, &key.h);
    if (rc != ERROR_SUCCESS) return rc;
    return RegDeleteValueW(key.h, WideName(name).c_str());
}

std::vector<std::string> EnumRegistryValues(HKEY root, const std::string& path) {
    std::vector<std::string> names;
    Key key;
    HKEY handle = nullptr;
    if (OpenForEnum(root, path, key, handle) != ERROR_SUCCESS) return names;
    // Value names can reach 16383 characters; a name buffer that holds any of
    // them keeps a long name from ending the walk and hiding the values after it.
    constexpr DWORD kMaxName = 16384;
    std::wstring name(kMaxName, L'\0');
    for (DWORD index = 0;; ++index) {
        DWORD nameLen = kMaxName;
        LONG rc = RegEnumValueW(handle, index, name.data(), &nameLen, nullptr, nullptr, nullptr, nullptr);
        // Any failure ends the walk, including the normal end of the list.
        if (rc != ERROR_SUCCESS) break;
        // Passing through NameFromSystem records lossy names, so ReadRegistryValue can later be
        // given this ANSI name.
        names.push_back(NameFromSystem(std::wstring(name.data(), nameLen)));
    }
    return names;
}

std::vector<std::string> EnumRegistryKeys(HKEY root, const std::string& path) {
    std::vector<std::string> items;
    Key key;
    HKEY handle = nullptr;
    if (OpenForEnum(root, path, key, handle) != ERROR_SUCCESS) return items;
    for (DWORD index = 0;; ++index) {
        wchar_t name[260] = {};
        DWORD nameLen = static_cast<DWORD>(std::size(name));
        LONG rc = RegEnumKeyExW(handle, index, name, &nameLen, nullptr, nullptr, nullptr, nullptr);
        if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) break;
        // Each entry is the sub-key name, then "|" and the enumerated path, for example
        // "Run|Software\X".
        items.push_back(NameFromSystem(std::wstring(name, wcsnlen(name, std::size(name)))) + "|" + path);
    }
    return items;
}

}  // namespace ModMain
