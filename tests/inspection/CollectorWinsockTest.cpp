// The Winsock catalog walk against planted name-space and protocol catalogs.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CollectorTestUtil.h"
#include "core/Globals.h"
#include "core/Registry.h"
#include "inspection/Collectors.h"
#include "support/TestUtil.h"

namespace {

using collectortest::Filed;
using collectortest::PlantedKey;

const std::string kParameters = "System\\CurrentControlSet\\Services\\Winsock2\\Parameters";

std::string EntryKey(int n) {
    char name[16];
    snprintf(name, sizeof(name), "%012d", n);
    return name;
}

std::string Expand(const std::string& text) {
    char buffer[MAX_PATH];
    DWORD n = ExpandEnvironmentStringsA(text.c_str(), buffer, MAX_PATH);
    return std::string(buffer, n > 0 ? n - 1 : 0);
}

class WinsockCatalogs : public ::testing::Test {
protected:
    PlantedKey& Plant(const std::string& path) { return planted_(HKEY_LOCAL_MACHINE, path); }
    void SetReset(std::function<void()> reset) {
        qov::SetLspListReset(std::move(reset));
        resetInstalled_ = true;
    }
    ~WinsockCatalogs() override {
        if (resetInstalled_) qov::SetLspListReset(nullptr);
    }

    testsupport::Restore<long> count_{ModMain::LSPCount};
    collectortest::PlantedKeys planted_;
    bool resetInstalled_ = false;
};

TEST_F(WinsockCatalogs, EveryProviderOfBothCurrentCatalogsIsFiledWithItsPosition) {
    PlantedKey& parameters = Plant(kParameters);
    parameters.SetString("Current_NameSpace_Catalog", "QovTest_NameSpace");
    parameters.SetString("Current_Protocol_Catalog", "QovTest_Protocol");
    std::vector<Filed> expected;
    for (int i = 1; i <= 3; ++i) {
        const std::string dll = "%SystemRoot%\\system32\\nsp" + std::to_string(i) + ".dll";
        Plant(kParameters + "\\QovTest_NameSpace\\Catalog_Entries\\" + EntryKey(i))
            .SetString("LibraryPath", dll, REG_EXPAND_SZ);
        expected.emplace_back(Expand(dll), "lspC", std::to_string(i));
    }
    for (int i = 1; i <= 12; ++i) {
        const std::string dll = "C:\\Providers\\lsp" + std::to_string(i) + ".dll";
        // The packed item: the path, NULs to its fixed width, then the
        // provider's binary description.
        std::string packed = dll + std::string(300 - dll.size(), '\0') + "\x01\x02\x03\x04";
        Plant(kParameters + "\\QovTest_Protocol\\Catalog_Entries\\" + EntryKey(i)).SetBinary("PackedCatalogItem", packed);
        expected.emplace_back(dll, "lspP", std::to_string(i));
    }
    int resets = 0;
    SetReset([&] { ++resets; });
    proctest::Recorder recorder;
    ModMain::LSPCount = 99;

    ModGeneral::LSPCheck(true);

    std::vector<Filed> filed = collectortest::FiledUnder(recorder, "lspC");
    const std::vector<Filed> protocol = collectortest::FiledUnder(recorder, "lspP");
    filed.insert(filed.end(), protocol.begin(), protocol.end());
    EXPECT_EQ(filed, expected);
    EXPECT_EQ(ModMain::LSPCount, 15);
    EXPECT_EQ(resets, 1);
}

TEST_F(WinsockCatalogs, WithoutCurrentCatalogsNothingIsFiledAndTheCountIsZero) {
    // A catalog key that no current-catalog value names is not read.
    Plant(kParameters + "\\QovTest_Orphan\\Catalog_Entries\\" + EntryKey(1)).SetString("LibraryPath", "C:\\orphan.dll");
    ModMain::RegistryRoot = HKEY_LOCAL_MACHINE;
    ModMain::RegistryKey = kParameters;
    ASSERT_EQ(ModMain::ReadRegistryText("Current_NameSpace_Catalog") + ModMain::ReadRegistryText("Current_Protocol_Catalog"), "")
        << "a fresh prefix names no current catalog";
    proctest::Recorder recorder;
    ModMain::LSPCount = 7;

    ModGeneral::LSPCheck(false);

    EXPECT_TRUE(collectortest::FiledUnder(recorder, "lspC").empty());
    EXPECT_TRUE(collectortest::FiledUnder(recorder, "lspP").empty());
    EXPECT_EQ(ModMain::LSPCount, 0);
}

}  // namespace
