// The Winsock catalogs: the DLLs of the name-space providers and of the
// layered (protocol) providers that every program's network traffic passes.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/ErrorHandler.h"
#include "core/Runtime.h"
#include "inspection/Collectors.h"
#include "inspection/CollectorsCommon.h"

namespace ModGeneral {
namespace {

// The catalog root names the current catalog in a value; the catalog's
// entries are the sub-keys of <catalog>\Catalog_Entries, each naming its DLL
// in one value. The DLL is filed with the entry's position in the catalog.
constexpr const char* kCatalogRoot = "System\\CurrentControlSet\\Services\\Winsock2\\Parameters";
constexpr const char* kEntries = "\\Catalog_Entries";

struct Catalog {
    const char* procedure;
    const char* currentValue;  // the catalog root's value naming the current catalog
    const char* pathValue;     // the entry's value holding the DLL's path
    const char* tag;
};
constexpr Catalog kNamespaceCatalog = {"GetNamespaceProviders", "Current_NameSpace_Catalog", "LibraryPath", "lspC"};
// The packed item is binary and starts with the DLL's path as text; read one
// character a byte, the profile list keeps it up to the first NUL.
constexpr Catalog kProtocolCatalog = {"GetProtocalProviders", "Current_Protocol_Catalog", "PackedCatalogItem", "lspP"};

std::function<void()>& LspListReset() {
    static std::function<void()> reset;
    return reset;
}

// Files the entries of one catalog; adds their number to LSPCount.
void FileCatalog(const Catalog& catalog) {
    qov::ErrorTrap trap("ModGeneral", catalog.procedure);
    std::string entriesKey;
    std::vector<std::string> entries;
    trap.Do([&] {
        const std::string current = collectors::ReadAt(HKEY_LOCAL_MACHINE, kCatalogRoot, catalog.currentValue);
        entriesKey = std::string(kCatalogRoot) + "\\" + current + kEntries;
        entries = ModMain::EnumRegistryKeys(HKEY_LOCAL_MACHINE, entriesKey);
    });
    ModMain::LSPCount += static_cast<long>(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        trap.Do([&] {
            ModMain::RegistryRoot = HKEY_LOCAL_MACHINE;
            ModMain::RegistryKey = entriesKey + "\\" + collectors::EntryName(entries[i]);
            const std::string path = qov::VarText(ModMain::ReadRegistryValue(catalog.pathValue, {}, true));
            collectors::File(path, catalog.tag, std::to_string(i + 1));
        });
    }
    ModMain::RegistryRoot = HKEY_LOCAL_MACHINE;
}

}  // namespace

void LSPCheck(bool /*fromPanel*/) {
    qov::ErrorTrap trap("ModGeneral", "LSPCheck");
    trap.Do([&] {
        if (LspListReset()) LspListReset()();
    });
    GetNamespaceProviders(true);
    GetProtocalProviders(true);
}

void GetNamespaceProviders(bool /*unused*/) {
    ModMain::LSPCount = 0;
    FileCatalog(kNamespaceCatalog);
}

void GetProtocalProviders(bool /*unused*/) { FileCatalog(kProtocolCatalog); }

}  // namespace ModGeneral

namespace qov {

void SetLspListReset(std::function<void()> reset) { ModGeneral::LspListReset() = std::move(reset); }

}  // namespace qov
