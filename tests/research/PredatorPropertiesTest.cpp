// The profile list's fuller path: properties, headers and their report lines,
// on a fixture DLL with our own version resource and on a file that is no
// executable.
#include <gtest/gtest.h>

#include "core/Globals.h"
#include "core/PathUtil.h"
#include "profiling/CMapFile.h"
#include "profiling/clsPredator.h"
#include "support/TestUtil.h"

// The tests' way to the private members of the fuller path.
struct PredatorPropertiesProbe {
    clsPredator predator;
    explicit PredatorPropertiesProbe(const std::string& path, const std::string& md5 = "0123456789abcdef0123456789abcdef") {
        FileProfile profile;
        profile.File_Path = path;
        profile.Hashes.MD5 = md5;
        // Index 0 is the file under test, beside an empty second profile; each probe call works on
        // index 0.
        predator.MasterArray = {profile, FileProfile{}};
        predator.FileMap = std::make_unique<CMapFile>();
        // The file is mapped here, before any property call reads from FileMap.
        predator.FileMap->MapFile(path);
    }
    FileProfile& Profile() { return predator.MasterArray[0]; }
    // Each pair fills the profile first, then appends the report line built from what was filled,
    // so the order of the two calls matters.
    void Properties() {
        predator.GetFileProperty(0);
        predator.Add_Property_String(0);
    }
    void Headers() {
        predator.GetHeaderProperty(0);
        predator.Add_Header_String(0);
    }
    void Streams() {
        predator.GetADSProperty(0);
        predator.Add_ADS_String(0);
    }
    void EmptyPathLines() {
        // With the path cleared, none of the three report calls is expected to append a line.
        predator.MasterArray[0].File_Path.clear();
        predator.Add_Property_String(0);
        predator.Add_Header_String(0);
        predator.Add_ADS_String(0);
    }
};

namespace {

// Clears the three report texts so each test sees only its own lines; the old contents come back
// at the end.
struct TextsGuard {
    testsupport::Restore<std::string> property{ModMain::PropertyString};
    testsupport::Restore<std::string> header{ModMain::HeaderString};
    testsupport::Restore<std::string> ads{ModMain::ADSString};
    TextsGuard() {
        ModMain::PropertyString.clear();
        ModMain::HeaderString.clear();
        ModMain::ADSString.clear();
    }
};

std::string Fixture(const testsupport::TempDir& dir) {
    const std::string copy = dir / "rescomplete.dll";
    // A copy inside the temporary folder, so the folder field is known and a named stream can be
    // written without touching the fixture.
    CopyFileA("research\\rescomplete.dll", copy.c_str(), FALSE);
    return copy;
}

// Counts CRLF pairs: "a\r\nb\r\n" gives 2, while text after the last pair is not counted.
size_t Lines(const std::string& text) {
    size_t n = 0;
    for (size_t p = text.find("\r\n"); p != std::string::npos; p = text.find("\r\n", p + 2)) ++n;
    return n;
}

}  // namespace

TEST(PredatorProperties, VersionPropertiesAndTheirLine) {
    TextsGuard texts;
    testsupport::TempDir dir;
    const std::string file = Fixture(dir);
    PredatorPropertiesProbe probe(file);
    probe.Properties();
    const auto& p = probe.Profile().Properties.Field;
    EXPECT_EQ(p[0], "Complete Research Co");
    EXPECT_FALSE(p[1].empty());
    EXPECT_FALSE(p[2].empty());
    EXPECT_EQ(p[3], "4.3.2.1");
    EXPECT_EQ(p[4], "");
    EXPECT_EQ(p[5], "Copyright (C) Complete Research Co");
    EXPECT_EQ(p[6], "Every value present");
    // The folder keeps its trailing backslash; index 8 is the name without its extension and index
    // 9 the size.
    EXPECT_EQ(p[7], dir.Path() + "\\");
    EXPECT_EQ(p[8], "rescomplete");
    EXPECT_EQ(p[9], std::to_string(ModGeneral::SafeFileLen(file)));
    EXPECT_EQ(ModMain::PropertyString, "0123456789abcdef0123456789abcdef|rescomplete|" + dir.Path() + "\\|4.3.2.1|" +
                                           "Copyright (C) Complete Research Co|Every value present|" + p[2] + "|" +
                                           p[1] + "\r\n");
}

TEST(PredatorProperties, HeaderEntriesOncePerFieldAndTheirLines) {
    TextsGuard texts;
    testsupport::TempDir dir;
    PredatorPropertiesProbe probe(Fixture(dir));
    probe.Headers();
    const std::vector<HeaderEntry>& entries = probe.Profile().HeaderEntries;
    // 31 DOS fields, 8 of the file header, 8 standard and 21 Windows fields
    // of a PE32+ optional header, then the trailing empty entry.
    ASSERT_EQ(entries.size(), 31u + 8u + 8u + 21u + 1u);
    // Values are lower-case hex with an "h" suffix, four digits for a word and eight for a double
    // word, as in entry 31.
    EXPECT_EQ(entries[0].Value, "5a4dh");
    EXPECT_EQ(entries[0].Name, "e_magic");
    EXPECT_EQ(entries[0].Text, "Magic number");
    EXPECT_EQ(entries[31].Value, "00004550h");
    EXPECT_EQ(entries[31].Text, "Signature");
    // Entry 32 follows the signature and gives the machine by name; entry 39, that is 31 + 8, is
    // the first optional-header entry, its magic.
    EXPECT_EQ(entries[32].Name, "AMD64");
    EXPECT_EQ(entries[39].Value, "020bh");
    EXPECT_EQ(entries[39].Name, "PE32+/PE64");
    // The last field once, then the empty entry.
    EXPECT_EQ(entries[entries.size() - 3].Text, "LoaderFlags");
    EXPECT_EQ(entries[entries.size() - 2].Text, "NumberOfRvaAndSizes");
    EXPECT_EQ(entries.back().Value + entries.back().Name + entries.back().Text, "");

    // One line per entry except the trailing empty one.
    EXPECT_EQ(Lines(ModMain::HeaderString), entries.size() - 1);
    // rfind from position 0 returning 0 means the text starts with this line.
    EXPECT_EQ(ModMain::HeaderString.rfind("0123456789abcdef0123456789abcdef|5a4dh|e_magic|Magic number\r\n", 0), 0u);
    // Each text passes through the service's escapes.
    EXPECT_NE(ModMain::HeaderString.find("|020bh|PE32+//PE64|Magic\r\n"), std::string::npos);
}

TEST(PredatorProperties, NoExecutableFillsNoHeadersAndEmptyPathAddsNoLines) {
    TextsGuard texts;
    testsupport::TempDir dir;
    // The file begins with "MZ" yet holds no PE headers, so no entries are filled and no line is
    // added.
    PredatorPropertiesProbe probe(dir.Write("notes.txt", "MZ but nothing more of an executable"));
    probe.Headers();
    EXPECT_TRUE(probe.Profile().HeaderEntries.empty());
    EXPECT_EQ(ModMain::HeaderString, "");
    probe.EmptyPathLines();
    EXPECT_EQ(ModMain::PropertyString, "");
    EXPECT_EQ(ModMain::HeaderString, "");
    EXPECT_EQ(ModMain::ADSString, "");
}

TEST(PredatorProperties, NamedStreamAndItsLine) {
    TextsGuard texts;
    testsupport::TempDir dir;
    const std::string file = Fixture(dir);
    {
        PredatorPropertiesProbe plain(file);
        plain.Streams();
        // A file without named streams still gets a line, with both stream fields empty.
        EXPECT_EQ(plain.Profile().Streams.First, "");
        EXPECT_EQ(ModMain::ADSString, "0123456789abcdef0123456789abcdef||\r\n");
    }
    ModMain::ADSString.clear();
    // A named stream of twelve bytes, written as a program writes one.
    HANDLE stream = CreateFileA((file + ":Zone.Identifier").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(stream, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(stream, "[ZoneTransf]", 12, &written, nullptr);
    CloseHandle(stream);
    // A new probe, so the mapping and the stream list are read after the write.
    PredatorPropertiesProbe probe(file);
    probe.Streams();
    EXPECT_NE(probe.Profile().Streams.First.find("Zone.Identifier"), std::string::npos);
    EXPECT_EQ(probe.Profile().Streams.Second, "12");
    EXPECT_EQ(ModMain::ADSString,
              "0123456789abcdef0123456789abcdef|" + probe.Profile().Streams.First + "|12\r\n");
}
