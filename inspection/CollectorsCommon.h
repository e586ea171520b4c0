// What every collector does the same way: name the entry of an enumerated
// key, read a value at a place (setting the registry layer's current root and
// key first, as every reader of the program does), hand a found file to the
// profile list and show what is being read.
#pragma once

#include <windows.h>

#include <string>

#include "core/Globals.h"
#include "core/Registry.h"
#include "core/FormStatus.h"
#include "profiling/ProfilerSink.h"

namespace collectors {

// The sub-key name of an EnumRegistryKeys item ("name|path"): the part before
// its first "|".
inline std::string EntryName(const std::string& item) { return item.substr(0, item.find('|')); }

// Points the registry layer at root\key and reads `value` there as text.
inline std::string ReadAt(HKEY root, const std::string& key, const std::string& value) {
    ModMain::RegistryRoot = root;
    ModMain::RegistryKey = key;
    return ModMain::ReadRegistryText(value);
}

// True when root\key exists; the registry layer is left pointing at it.
inline bool KeyExists(HKEY root, const std::string& key) {
    ModMain::RegistryRoot = root;
    ModMain::RegistryKey = key;
    return ModMain::RegistryKeyExists();
}

// The status line under the scan's caption ("Label2").
inline void Caption(const std::string& text) { qov::Status().ShowStatus("Label2", text); }

inline void File(const std::string& path, const std::string& tag, const std::string& clsid) {
    qov::Profiler().Add_File(path, tag, clsid);
}

}  // namespace collectors
