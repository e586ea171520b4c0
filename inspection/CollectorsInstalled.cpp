// Installed software: every Add/Remove Programs entry as a text record, and
// the files of the browser's downloaded program units.
#include <string>
#include <vector>

#include "core/ErrorHandler.h"
#include "core/PathUtil.h"
#include "core/Runtime.h"
#include "core/TextUtil.h"
#include "inspection/Collectors.h"
#include "inspection/CollectorsCommon.h"

namespace ModMain {
namespace {

// Add/Remove Programs: one record per sub-key, "subkey|DisplayName|command",
// the command from the first of these values that holds one.
constexpr const char* kUninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr const char* kDisplayName = "DisplayName";
// UninstallString is read first, and QuietUninstallString is read only when UninstallString is
// empty.
constexpr const char* kUninstallCommands[] = {"UninstallString", "QuietUninstallString"};

// Downloaded program units: each value name of <unit>\Contains\Files is a
// file, filed as "distribution" with "unit|CODEBASE".
constexpr const char* kUnits = "SOFTWARE\\Microsoft\\Code Store Database\\Distribution Units";
constexpr const char* kDownloadInformation = "\\DownloadInformation";
constexpr const char* kCodeBase = "CODEBASE";
constexpr const char* kFiles = "\\Contains\\Files";
constexpr const char* kUnitTag = "distribution";

}  // namespace

std::string UninstallParameters(const std::string& /*command*/) { return {}; }

void UninstallKey() {
    qov::ErrorTrap trap("ModMain", "UninstallKey");
    UninstallCollection.clear();
    RegistryRoot = HKEY_LOCAL_MACHINE;
    std::vector<std::string> keys;
    trap.Do([&] { keys = EnumRegistryKeys(HKEY_LOCAL_MACHINE, kUninstall); });
    // The count is the number of sub-keys listed, including entries whose read fails or whose
    // record is a duplicate. It is 0 when the enumeration itself fails.
    UninstallCount = static_cast<long>(keys.size());
    for (const std::string& item : keys) {
        trap.Do([&] {
            const std::string k = collectors::EntryName(item);
            const std::string entry = std::string(kUninstall) + "\\" + k;
            // Each ReadAt repoints RegistryRoot/RegistryKey, so after the walk they name the last
            // entry read.
            const std::string name = collectors::ReadAt(HKEY_LOCAL_MACHINE, entry, kDisplayName);
            std::string cmd;
            for (const char* value : kUninstallCommands) {
                cmd = collectors::ReadAt(HKEY_LOCAL_MACHINE, entry, value);
                // This compares pointers, so it is true only on the first pass of the loop. Its
                // answer is discarded.
                if (value == kUninstallCommands[0]) UninstallParameters(cmd);
                if (!cmd.empty()) break;
            }
            // The command is cleaned and then put in long-path form. An entry with no command
            // keeps an empty third field, as in "App|App 1.0|".
            removeChr34(cmd);
            cmd = modPathConv::GetLongPath(cmd);
            collectors::Caption(name);
            // Yields once per entry, so the caption and the form stay responsive during a long
            // walk.
            qov::DoEvents();
            RemoveCollectionDuplications(UninstallCollection, k + "|" + name + "|" + cmd);
        });
    }
}

void DistributionKeys() {
    qov::ErrorTrap trap("ModMain", "DistributionKeys");
    RegistryRoot = HKEY_LOCAL_MACHINE;
    std::vector<std::string> units;
    trap.Do([&] { units = EnumRegistryKeys(HKEY_LOCAL_MACHINE, kUnits); });
    // The count is the number of units, not the number of files filed under them.
    DistributionCount = static_cast<long>(units.size());
    for (const std::string& item : units) {
        trap.Do([&] {
            const std::string u = collectors::EntryName(item);
            const std::string unit = std::string(kUnits) + "\\" + u;
            // Without DownloadInformation the base is empty, and each file is filed with "unit|".
            const std::string base = collectors::ReadAt(HKEY_LOCAL_MACHINE, unit + kDownloadInformation, kCodeBase);
            // A failure while listing or filing stops the rest of this unit's files and its
            // caption. The walk then moves on to the next unit.
            for (const std::string& file : EnumRegistryValues(HKEY_LOCAL_MACHINE, unit + kFiles))
                collectors::File(file, kUnitTag, u + "|" + base);
            collectors::Caption(base);
        });
    }
}

}  // namespace ModMain
