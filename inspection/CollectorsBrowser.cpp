// Browser add-ons and the shell's approved extensions: the executable behind
// each ActiveX Compatibility entry, browser helper object, toolbar, approved
// shell extension and browser extension.
#include <span>
#include <string>
#include <vector>

#include "core/ErrorHandler.h"
#include "core/PathUtil.h"
#include "core/Runtime.h"
#include "inspection/Collectors.h"
#include "inspection/CollectorsCommon.h"

namespace ModMain {
namespace {

// Where an entry's identifier comes from: the sub-keys or the value names of the key.
enum class Listing { Subkeys, Values };
// What becomes of the server path before it is filed.
enum class PathForm { AsRead, LongThenReal, Real };
// The third argument of Add_File: the class identifier, or the server path
// itself (per-user helper objects).
enum class Tagged { ClassId, ServerPath };
// What the user sees per entry.
enum class Shown { Nothing, Caption, CaptionAndYield };

struct AddOnPlace {
    HKEY root;
    const char* key;
    Listing listing;
    const char* gateValue;  // the entry's value that must be set and not the kill bit alone
    const char* execValue;  // the entry's value that names the file itself, before any class lookup
    HKEY classRoot;
    const char* classes;    // the class key is classes & id; its server is that & kServer's default value
    bool classMustExist;
    PathForm form;
    const char* tag;
    Tagged tagged;
    Shown shown;
};

// A class's server: the default value of this sub-key (registry names ignore case).
constexpr const char* kServer = "\\InprocServer32";
// "Compatibility Flags" holding only the kill bit: the control may never run.
constexpr const char* kKillBitOnly = "1024";

constexpr const char* kMachineClasses = "SOFTWARE\\Classes\\CLSID\\";
constexpr const char* kMergedClasses = "CLSID\\";

// clang-format off
const AddOnPlace kActiveX[] = {
    {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Internet Explorer\\ActiveX Compatibility", Listing::Subkeys,
     "Compatibility Flags", nullptr, HKEY_LOCAL_MACHINE, kMachineClasses, true, PathForm::AsRead,
     "activex", Tagged::ClassId, Shown::Caption},
};
const AddOnPlace kBrowserHelpers[] = {
    {HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\explorer\\Browser Helper Objects",
     Listing::Subkeys, nullptr, nullptr, HKEY_CLASSES_ROOT, kMergedClasses, false, PathForm::AsRead,
     "bho", Tagged::ClassId, Shown::Caption},
    {HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\explorer\\Browser Helper Objects",
     Listing::Subkeys, nullptr, nullptr, HKEY_CLASSES_ROOT, kMergedClasses, false, PathForm::AsRead,
     "bho", Tagged::ServerPath, Shown::Caption},
};
const AddOnPlace kToolbars[] = {
    {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Internet Explorer\\Toolbar", Listing::Values,
     nullptr, nullptr, HKEY_LOCAL_MACHINE, kMachineClasses, true, PathForm::LongThenReal,
     "toolbar", Tagged::ClassId, Shown::CaptionAndYield},
    {HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Internet Explorer\\Toolbar\\WebBrowser", Listing::Values,
     nullptr, nullptr, HKEY_LOCAL_MACHINE, kMachineClasses, true, PathForm::Real,
     "toolbar", Tagged::ClassId, Shown::Nothing},
};
const AddOnPlace kShellExtensions[] = {
    {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved",
     Listing::Values, nullptr, nullptr, HKEY_LOCAL_MACHINE, kMachineClasses, false, PathForm::AsRead,
     "shell", Tagged::ClassId, Shown::Nothing},
};
const AddOnPlace kBrowserExtensions[] = {
    {HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Internet Explorer\\Extensions", Listing::Subkeys,
     nullptr, "Exec", HKEY_LOCAL_MACHINE, kMachineClasses, false, PathForm::AsRead,
     "ieextension", Tagged::ClassId, Shown::Nothing},
};
// clang-format on

std::vector<std::string> Entries(const AddOnPlace& place) {
    if (place.listing == Listing::Values) return EnumRegistryValues(place.root, place.key);
    std::vector<std::string> ids;
    for (const std::string& item : EnumRegistryKeys(place.root, place.key)) ids.push_back(collectors::EntryName(item));
    return ids;
}

// Files one entry, or passes it over (kill bit, unregistered class).
void FileEntry(const AddOnPlace& place, const std::string& id) {
    const std::string entryKey = std::string(place.key) + "\\" + id;
    if (place.gateValue) {
        const std::string flags = collectors::ReadAt(place.root, entryKey, place.gateValue);
        if (flags.empty() || flags == kKillBitOnly) return;
    }
    std::string path;
    if (place.execValue) path = collectors::ReadAt(place.root, entryKey, place.execValue);
    if (path.empty()) {
        const std::string classKey = place.classes + id;
        if (place.classMustExist && !collectors::KeyExists(place.classRoot, classKey)) return;
        path = collectors::ReadAt(place.classRoot, classKey + kServer, "");
    }
    if (place.form == PathForm::LongThenReal) path = modPathConv::GetLongPath(path);
    if (place.form != PathForm::AsRead) path = GetRealPath(path);
    collectors::File(path, place.tag, place.tagged == Tagged::ServerPath ? path : id);
    if (place.shown != Shown::Nothing) collectors::Caption(path);
    if (place.shown == Shown::CaptionAndYield) qov::DoEvents();
}

// Walks the places of one collector in order; `counter` (when given) becomes
// the number of entries listed there, filed or not.
void Walk(const char* procedure, std::span<const AddOnPlace> places, long* counter) {
    qov::ErrorTrap trap("ModMain", procedure);
    if (counter) *counter = 0;
    for (const AddOnPlace& place : places) {
        std::vector<std::string> ids;
        trap.Do([&] { ids = Entries(place); });
        if (counter) *counter += static_cast<long>(ids.size());
        for (const std::string& id : ids) trap.Do([&] { FileEntry(place, id); });
    }
}

}  // namespace

void GetActiveX() { Walk("GetActiveX", kActiveX, &ActiveXCount); }

void BHO() { Walk("BHO", kBrowserHelpers, &BHOCount); }

void ToolBar() { Walk("ToolBar", kToolbars, &ToolbarCount); }

void ShellExtension() {
    Walk("ShellExtension", kShellExtensions, &ShellExtCount);
    InternetExplorerExtensions();
}

void InternetExplorerExtensions() { Walk("InternetExplorerExtensions", kBrowserExtensions, nullptr); }

}  // namespace ModMain
