#include <gtest/gtest.h>

#include <algorithm>

#include "core/Registry.h"
#include "platform/Seams.h"
#include "support/TestUtil.h"

using namespace ModMain;
using testsupport::RegKeyGuard;

namespace {
constexpr const char* kKey = "Software\\QOVTest\\Registry";

void PointAt(const std::string& path) {
    RegistryRoot = HKEY_CURRENT_USER;
    RegistryKey = path;
}
}  // namespace

TEST(Registry, ReadsEachTypeAsTheProgramSeesIt) {
    RegKeyGuard key(HKEY_CURRENT_USER, kKey);
    key.SetString("sz", "hello");
    key.SetString("one", "1");
    key.SetDword("dword", 0xFFFFFFFE);
    key.SetBinary("bin", {0x41, 0x00, 0x42});
    SetEnvironmentVariableA("QOV_TEST_VAR", "expanded");
    key.SetString("expand", "x%QOV_TEST_VAR%y", REG_EXPAND_SZ);
    std::string multi("a\0b\0\0", 5);
    RegSetKeyValueA(HKEY_CURRENT_USER, kKey, "multi", REG_MULTI_SZ, multi.data(), 5);
    std::string emptyFirst("\0b\0\0", 4);
    RegSetKeyValueA(HKEY_CURRENT_USER, kKey, "multiEmpty", REG_MULTI_SZ, emptyFirst.data(), 4);
    PointAt(kKey);

    EXPECT_EQ(ReadRegistryText("sz"), "hello");
    EXPECT_EQ(ReadRegistryText("one"), "1");
    EXPECT_EQ(std::get<long>(ReadRegistryValue("dword")), -2);
    EXPECT_EQ(std::get<std::vector<uint8_t>>(ReadRegistryValue("bin")), (std::vector<uint8_t>{0x41, 0, 0x42}));
    EXPECT_EQ(ReadRegistryText("expand"), "xexpandedy");
    EXPECT_EQ(ReadRegistryText("multi"), std::string("a\0b", 3));
    EXPECT_EQ(ReadRegistryText("multiEmpty", std::string("dflt")), "dflt");
}

TEST(Registry, BinaryAsTextIsTheWholeBufferButItsLastByte) {
    RegKeyGuard key(HKEY_CURRENT_USER, kKey);
    key.SetBinary("bin", {'a', 'b'});
    PointAt(kKey);
    std::string text = std::get<std::string>(ReadRegistryValue("bin", {}, true));
    ASSERT_EQ(text.size(), 1023u);
    EXPECT_EQ(text.substr(0, 3), std::string("ab\0", 3));
}

TEST(Registry, LongStringNeedsTheSecondQuery) {
    RegKeyGuard key(HKEY_CURRENT_USER, kKey);
    std::string big(2000, 'x');
    big[1999] = 'z';
    key.SetString("big", big);
    PointAt(kKey);
    EXPECT_EQ(ReadRegistryText("big"), big);
}

TEST(Registry, LastCharacterIsKeptWhenNoTerminatorWasStored) {
    RegKeyGuard key(HKEY_CURRENT_USER, kKey);
    RegSetKeyValueA(HKEY_CURRENT_USER, kKey, "raw", REG_SZ, "abc", 3);
    PointAt(kKey);
    EXPECT_EQ(ReadRegistryText("raw"), "abc");
}

TEST(Registry, AbsentKeyGivesEmptyTextAbsentValueGivesDefault) {
    RegKeyGuard key(HKEY_CURRENT_USER, kKey);
    PointAt(std::string(kKey) + "\\missing");
    EXPECT_EQ(std::get<std::string>(ReadRegistryValue("x", std::string("d"))), "");
    EXPECT_FALSE(RegistryKeyExists());
    PointAt(kKey);
    EXPECT_EQ(std::get<std::string>(ReadRegistryValue("x", std::string("d"))), "d");
    EXPECT_TRUE(qov::IsEmpty(ReadRegistryValue("x")));
}

TEST(Registry, CreateWriteDelete) {
    RegKeyGuard key(HKEY_CURRENT_USER, kKey);
    PointAt(std::string(kKey) + "\\new");
    EXPECT_FALSE(WriteRegistryValue("v", std::string("1"), REG_SZ));
    EXPECT_EQ(CreateRegistryKey(), "0");
    EXPECT_TRUE(RegistryKeyExists());
    EXPECT_TRUE(WriteRegistryValue("v", std::string("1"), REG_SZ));
    EXPECT_TRUE(WriteRegistryValue("d", 7L, REG_DWORD));
    EXPECT_TRUE(WriteRegistryValue("b", std::vector<uint8_t>{1, 2, 3}, REG_BINARY));
    EXPECT_EQ(ReadRegistryText("v"), "1");
    EXPECT_EQ(std::get<long>(ReadRegistryValue("d")), 7);
    EXPECT_EQ(std::get<std::vector<uint8_t>>(ReadRegistryValue("b")), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(DeleteRegistryValue("v"), ERROR_SUCCESS);
    EXPECT_EQ(DeleteRegistryValue("v"), ERROR_FILE_NOT_FOUND);
    PointAt(std::string(kKey) + "\\absent");
    EXPECT_NE(DeleteRegistryValue("v"), ERROR_SUCCESS);
}

TEST(Registry, EnumerationsGiveNamesAndParentPaths) {
    RegKeyGuard key(HKEY_CURRENT_USER, kKey);
    key.SetString("a", "1");
    key.SetDword("b", 2);
    RegKeyGuard sub(HKEY_CURRENT_USER, std::string(kKey) + "\\S");
    EXPECT_EQ(EnumRegistryValues(HKEY_CURRENT_USER, kKey), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(EnumRegistryKeys(HKEY_CURRENT_USER, kKey), (std::vector<std::string>{std::string("S|") + kKey}));
    EXPECT_TRUE(EnumRegistryValues(HKEY_CURRENT_USER, std::string(kKey) + "\\none").empty());
    EXPECT_TRUE(EnumRegistryKeys(HKEY_CURRENT_USER, std::string(kKey) + "\\none").empty());
}

TEST(Registry, LongValueNameDoesNotHideLaterValues) {
    RegKeyGuard key(HKEY_CURRENT_USER, kKey);
    std::string longName(300, 'n');
    key.SetString("first", "1");
    key.SetString(longName, "hidden?");
    key.SetString("last", "2");
    auto names = EnumRegistryValues(HKEY_CURRENT_USER, kKey);
    std::sort(names.begin(), names.end());  // the order is the system's
    EXPECT_EQ(names, (std::vector<std::string>{"first", "last", longName}));
}

TEST(Registry, SafeUBound) {
    std::vector<std::string> none;
    std::vector<std::string> ten(10);
    EXPECT_EQ(SafeUBound(none), -1);
    EXPECT_EQ(SafeUBound(ten), 9);
    EXPECT_EQ(SafeUBound(ten, 0), -1);
}

// A write the system refuses (on Windows: HKEY_LOCAL_MACHINE without
// administrator rights) comes back to the caller as a failure and changes
// nothing; reads go on.
TEST(Registry, RefusedWritesReportFailureAndChangeNothing) {
    RegKeyGuard key(HKEY_CURRENT_USER, kKey);
    key.SetString("kept", "old");
    PointAt(kKey);
    std::vector<std::string> asked;
    seams::SetRegistryWrite([&](HKEY root, const std::string& path) -> LONG {
        asked.push_back(path);
        return root == HKEY_CURRENT_USER ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
    });
    EXPECT_FALSE(WriteRegistryValue("kept", std::string("new"), REG_SZ));
    EXPECT_FALSE(WriteRegistryValue("fresh", 5L, REG_DWORD));
    EXPECT_EQ(DeleteRegistryValue("kept"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(CreateRegistryKey("Sub"), "");
    seams::SetRegistryWrite(nullptr);

    EXPECT_EQ(asked.size(), 4u) << "every kind of write asks first";
    EXPECT_EQ(ReadRegistryText("kept"), "old");
    EXPECT_EQ(ReadRegistryText("fresh", std::string("none")), "none");
    RegistryKey = std::string(kKey) + "\\Sub";
    EXPECT_FALSE(RegistryKeyExists());
    // Allowed again, the same calls succeed.
    PointAt(kKey);
    EXPECT_TRUE(WriteRegistryValue("kept", std::string("new"), REG_SZ));
    EXPECT_EQ(ReadRegistryText("kept"), "new");
}
