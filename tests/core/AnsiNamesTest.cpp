// Names outside the ANSI code page, brought to the program's ANSI texts:
// each must still open the file it names, and every name the code page holds
// must come out exactly as the ANSI calls give it.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/AnsiNames.h"
#include "core/Globals.h"
#include "core/PathUtil.h"
#include "core/Registry.h"
#include "core/TextUtil.h"
#include "support/TestUtil.h"

using testsupport::SameFile;
using testsupport::Utf16;

namespace {

// With ansi set to nullptr, only the checks that the name opens and carries no "?" apply.
struct NameCase {
    std::u8string_view name;  // under the test's folder
    const char* ansi;         // the exact ANSI form when the code page holds it, else nullptr
};

}  // namespace

// Each name is created through the wide API, converted with AnsiPath, and then checked three ways.
// The result must name the same file, must contain no "?", and, when the code page holds the name,
// must equal its exact ANSI bytes.
TEST(AnsiPath, EveryNameOpensAndNamesTheCodePageHoldsStayByteForByte) {
    testsupport::TempDir dir;
    // A folder the look-alike conversion of "a\u0101b" would name instead.
    dir.Write("aab\\x.exe", "decoy");
    // The café case expects é as byte 0xE9, so it assumes an ANSI code page that places it there.
    const NameCase cases[] = {
        {u8"plain\\x.exe", "plain\\x.exe"},
        {u8"Program Files\\x.exe", "Program Files\\x.exe"},
        {u8"café\\x.exe", "caf\xE9\\x.exe"},
        {u8"мал\\evil2.exe", nullptr},
        {u8"中文\\恶意程序.exe", nullptr},
        {u8"plain\\злой файл.dll", nullptr},
        {u8"aāb\\x.exe", nullptr},
        {u8"a]b\\юни\\数据\\deep.sys", nullptr},
    };
    for (const NameCase& c : cases) {
        // Creates the file with the content "x" under the temporary folder and returns its full
        // wide path, which is the reference each check compares against.
        const std::wstring wide = dir.WriteWide(Utf16(c.name), "x");
        const std::string ansi = qov::AnsiPath(wide);
        SCOPED_TRACE(ansi);
        EXPECT_TRUE(SameFile(ansi, wide));
        // A "?" is what the lossy conversion writes for a character the code page lacks (see the
        // next test), so its absence shows that the name was shortened instead.
        EXPECT_EQ(ansi.find('?'), std::string::npos);
        if (c.ansi) {
            EXPECT_EQ(ansi, dir.Path() + "\\" + c.ansi);
        }
        // What the program does with such a path next: the long form of it
        // (a "~" is in it) still opens the same file.
        EXPECT_TRUE(SameFile(modPathConv::GetLongPath(ansi), wide));
        // GetRealPath must also keep the shortened path opening the same file.
        EXPECT_TRUE(SameFile(ModMain::GetRealPath(ansi), wide));
    }
    // Only the components the code page cannot hold are shortened.
    const std::string mixed = qov::AnsiPath(dir.WriteWide(Utf16(u8"Program Files\\мал\\readable name.exe"), "x"));
    // The readable folder before the shortened component keeps its full name.
    EXPECT_EQ(mixed.rfind(dir.Path() + "\\Program Files\\", 0), 0u) << mixed;
    // The 18 characters are the backslash plus "readable name.exe" (17), so the file name after
    // the shortened "мал" folder also stays unchanged.
    EXPECT_EQ(mixed.substr(mixed.size() - 18), "\\readable name.exe") << mixed;
}

// A missing path has no short form to fall back on, so each of the three Cyrillic letters becomes
// "?".
TEST(AnsiPath, APathThatDoesNotExistIsConvertedAsTheAnsiCallsWould) {
    const std::wstring missing = L"C:\\no such folder\\" + Utf16(u8"мал\\x.exe");
    EXPECT_EQ(qov::AnsiPath(missing), "C:\\no such folder\\???\\x.exe");
}

TEST(AnsiText, PathsInFreeTextOpenAndTheRestIsKept) {
    testsupport::TempDir dir;
    const std::wstring exe = dir.WriteWide(Utf16(u8"юни\\злой.exe"), "x");
    const std::wstring dll = dir.WriteWide(Utf16(u8"中文\\模块.dll"), "x");
    const std::wstring plain = dir.WriteWide(L"plain\\ok.exe", "x");

    const std::string quoted = qov::AnsiText(L"\"" + exe + L"\" /min " + Utf16(u8"ключ"));
    ASSERT_EQ(quoted.front(), '"');
    const size_t close = quoted.find('"', 1);
    ASSERT_NE(close, std::string::npos);
    EXPECT_TRUE(SameFile(quoted.substr(1, close - 1), exe)) << quoted;
    EXPECT_EQ(quoted.substr(close), "\" /min ????");

    // Later, 13 is the length of "rundll32.exe " and 19 is that plus the six characters of
    // ",Start", which leaves exactly the DLL path between them.
    const std::string call = qov::AnsiText(L"rundll32.exe " + dll + L",Start");
    EXPECT_EQ(call.rfind("rundll32.exe ", 0), 0u);
    EXPECT_EQ(call.substr(call.size() - 6), ",Start");
    EXPECT_TRUE(SameFile(call.substr(13, call.size() - 19), dll)) << call;

    // The strings of a multi-string, apart by NULs, each keep their own path.
    const std::string multi = qov::AnsiText(exe + std::wstring(1, L'\0') + plain);
    const size_t nul = multi.find('\0');
    ASSERT_NE(nul, std::string::npos);
    EXPECT_TRUE(SameFile(multi.substr(0, nul), exe)) << multi;
    // A path the code page holds comes through exactly as its narrow form, even after a converted
    // string.
    EXPECT_EQ(multi.substr(nul + 1), qov::Narrow(plain));

    // Text the code page holds is left exactly as it is.
    const std::wstring fits = L"\"" + plain + L"\" /s caf\u00e9";
    EXPECT_EQ(qov::AnsiText(fits), qov::Narrow(fits));
}

// ForEachEntry must also report false for a folder that does not exist.
TEST(ForEachEntry, ListsNamesOutsideTheCodePageAsNamesThatOpen) {
    testsupport::TempDir dir;
    const std::wstring files[] = {dir.WriteWide(Utf16(u8"юни.txt"), "a"), dir.WriteWide(Utf16(u8"中文.exe"), "b"),
                                  dir.WriteWide(L"plain.txt", "c")};
    std::vector<std::string> names;
    EXPECT_TRUE(qov::ForEachEntry(dir.Path() + "\\*", [&](const qov::FoundEntry& e) {
        if (!e.IsFolder()) names.push_back(e.Name);
        return true;
    }));
    // Folders are skipped, so exactly the three written files are counted, whichever names they
    // came back under.
    ASSERT_EQ(names.size(), std::size(files));
    for (const std::wstring& f : files) {
        bool found = false;
        for (const std::string& n : names) found = found || SameFile(dir.Path() + "\\" + n, f);
        EXPECT_TRUE(found) << qov::Narrow(f);
    }
    EXPECT_NE(std::find(names.begin(), names.end(), "plain.txt"), names.end());
    EXPECT_FALSE(qov::ForEachEntry(dir.Path() + "\\none\\*", [](const qov::FoundEntry&) { return true; }));
}

TEST(ReadRegistryText, PathsOutsideTheCodePageComeBackAsPathsThatOpen) {
    constexpr const char* kKey = "Software\\QOVTest\\WideTexts";
    testsupport::RegKeyGuard guard(HKEY_CURRENT_USER, kKey);
    testsupport::TempDir dir;
    const std::wstring exe = dir.WriteWide(Utf16(u8"мал\\evil2.exe"), "x");
    // The byte count includes the terminating NUL: (size + 1) * 2.
    auto set = [&](const wchar_t* name, DWORD type, const std::wstring& data) {
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\QOVTest\\WideTexts", name, type, data.c_str(),
                                  static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    };
    set(L"sz", REG_SZ, exe);
    const std::wstring dll = dir.WriteWide(Utf16(u8"юни\\a.dll"), "x");
    // The variable holds a wide path, so the REG_EXPAND_SZ value becomes that path only once it is
    // expanded in this process.
    SetEnvironmentVariableW(L"QOV_TEST_WIDE", dll.c_str());
    set(L"expand", REG_EXPAND_SZ, L"%QOV_TEST_WIDE%");
    set(L"multi", REG_MULTI_SZ, exe + std::wstring(1, L'\0') + L"second" + std::wstring(1, L'\0'));
    set(L"fits", REG_SZ, L"C:\\caf\u00e9\\x.exe");
    // The Restore guards put the program's registry globals back when the test ends.
    testsupport::Restore<HKEY> root{ModMain::RegistryRoot};
    testsupport::Restore<std::string> key{ModMain::RegistryKey};
    ModMain::RegistryRoot = HKEY_CURRENT_USER;
    ModMain::RegistryKey = kKey;

    EXPECT_TRUE(SameFile(ModMain::ReadRegistryText("sz"), exe)) << ModMain::ReadRegistryText("sz");
    EXPECT_TRUE(SameFile(ModMain::ReadRegistryText("expand"), dll)) << ModMain::ReadRegistryText("expand");
    const std::string multi = ModMain::ReadRegistryText("multi");
    ASSERT_NE(multi.find('\0'), std::string::npos);
    EXPECT_TRUE(SameFile(multi.substr(0, multi.find('\0')), exe)) << multi;
    EXPECT_EQ(multi.substr(multi.find('\0') + 1), "second");
    // A path the code page holds is returned with its exact ANSI bytes.
    EXPECT_EQ(ModMain::ReadRegistryText("fits"), "C:\\caf\xE9\\x.exe");
    SetEnvironmentVariableW(L"QOV_TEST_WIDE", nullptr);
}

TEST(RegistryNames, KeysAndValuesNamedOutsideTheCodePageAreListedReadAndDeleted) {
    constexpr const char* kKey = "Software\\QOVTest\\WideNames";
    const std::wstring wideKey = L"Software\\QOVTest\\WideNames";
    testsupport::RegKeyGuard guard(HKEY_CURRENT_USER, kKey);
    const std::wstring valueName = Utf16(u8"злой запуск");
    // sizeof of the wide literal counts its NUL: 9 characters at 2 bytes each, so 18 bytes.
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, wideKey.c_str(), valueName.c_str(), REG_SZ, L"C:\\a.exe", sizeof(L"C:\\a.exe")),
              ERROR_SUCCESS);
    const std::wstring subKey = wideKey + L"\\" + Utf16(u8"中文");
    // 12 bytes is "inner" plus its NUL, six wide characters.
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, subKey.c_str(), L"x", REG_SZ, L"inner", 12), ERROR_SUCCESS);
    testsupport::Restore<HKEY> root{ModMain::RegistryRoot};
    testsupport::Restore<std::string> key{ModMain::RegistryKey};
    ModMain::RegistryRoot = HKEY_CURRENT_USER;

    // The value name lies outside the code page, so reading it back through the listed name shows
    // that the listed form still finds the value.
    const std::vector<std::string> values = ModMain::EnumRegistryValues(HKEY_CURRENT_USER, kKey);
    ASSERT_EQ(values.size(), 1u);
    ModMain::RegistryKey = kKey;
    EXPECT_EQ(ModMain::ReadRegistryText(values[0]), "C:\\a.exe");

    const std::vector<std::string> keys = ModMain::EnumRegistryKeys(HKEY_CURRENT_USER, kKey);
    ASSERT_EQ(keys.size(), 1u);
    // Only the text before the first "|" of a listed key is used as the key name.
    ModMain::RegistryKey = std::string(kKey) + "\\" + keys[0].substr(0, keys[0].find('|'));
    EXPECT_EQ(ModMain::ReadRegistryText("x"), "inner");

    ModMain::RegistryKey = kKey;
    // The value is deleted through its listed name, and 0 is expected on success; the listing that
    // follows must be empty.
    EXPECT_EQ(ModMain::DeleteRegistryValue(values[0]), 0);
    EXPECT_TRUE(ModMain::EnumRegistryValues(HKEY_CURRENT_USER, kKey).empty());
}
