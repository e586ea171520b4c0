// Planted traces for the collector tests: registry keys and values, folders
// and shortcuts put into the test prefix and taken out again exactly (what a
// test created goes, what was there before comes back), and a view of what the
// collectors handed to the profile list.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "ProcTestUtil.h"

namespace collectortest {

// Creates root\path. At the end the outermost key the test had to create is
// deleted with everything under it; values set in keys that were already there
// are put back as they were (or deleted).
class PlantedKey {
public:
    PlantedKey(HKEY root, std::string path);
    ~PlantedKey();
    PlantedKey(const PlantedKey&) = delete;
    PlantedKey& operator=(const PlantedKey&) = delete;

    const std::string& Path() const { return path_; }
    void Set(const std::string& name, DWORD type, const std::string& bytes);
    void SetString(const std::string& name, const std::string& value, DWORD type = REG_SZ) {
        Set(name, type, value + std::string(1, '\0'));
    }
    void SetDword(const std::string& name, DWORD value) {
        Set(name, REG_DWORD, std::string(reinterpret_cast<const char*>(&value), 4));
    }
    void SetBinary(const std::string& name, const std::string& bytes) { Set(name, REG_BINARY, bytes); }
    void SetMultiString(const std::vector<std::string>& strings, const std::string& name);
    // A text value outside the code page, written in UTF-16.
    void SetWideString(const std::string& name, const std::wstring& value, DWORD type = REG_SZ);

private:
    struct OldValue {
        std::string name;
        bool existed;
        DWORD type;
        std::string bytes;
    };
    HKEY root_;
    std::string path_;
    std::string created_;  // the outermost key created here; "" when the key was there
    std::vector<OldValue> old_;
};

// The keys one test plants, taken out in the reverse order of planting.
class PlantedKeys {
public:
    PlantedKeys() = default;
    ~PlantedKeys();
    PlantedKeys(const PlantedKeys&) = delete;
    PlantedKeys& operator=(const PlantedKeys&) = delete;
    PlantedKey& operator()(HKEY root, const std::string& path);

private:
    std::vector<std::unique_ptr<PlantedKey>> keys_;
};

// Creates a folder path. At the end the outermost folder the test had to
// create goes with its content.
class PlantedFolder {
public:
    explicit PlantedFolder(std::string path);
    ~PlantedFolder();
    PlantedFolder(const PlantedFolder&) = delete;
    PlantedFolder& operator=(const PlantedFolder&) = delete;
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

private:
    std::string path_;
    std::string created_;
};

// Writes a shortcut (.lnk) to `target` at `linkPath`; false on failure.
bool WriteShortcut(const std::string& linkPath, const std::string& target);

// The long form of an existing path.
std::string LongPath(const std::string& path);

// One Add_File call: path (cut at its first NUL, as the profile list keeps
// it), section tag, CLSID.
using Filed = std::tuple<std::string, std::string, std::string>;

// The Add_File calls of the recorder whose tag is `tag`, in order. Calls with
// an empty path are left out: the profile list drops them.
std::vector<Filed> FiledUnder(const proctest::Recorder& recorder, const std::string& tag);
// The same, sorted (for places whose enumeration order the test does not fix).
std::vector<Filed> SortedFiledUnder(const proctest::Recorder& recorder, const std::string& tag);

// The texts the recorder saw in the form's label `label`.
std::vector<std::string> Captions(const proctest::Recorder& recorder, const std::string& label = "Label2");

}  // namespace collectortest
