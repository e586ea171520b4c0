// The research panel's own procedures: version strings of fixture DLLs built
// with our resources, the module-name scan over written files, the small
// file helpers.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>

#include "support/CraftedVersion.h"
#include "support/TestUtil.h"
#include "ui/ResearchPanel.h"

using ResearchPanel::VersionRecord;
using testsupport::TempDir;

TEST(ResearchVersion, CompleteResourceGivesAllEightValues) {
    VersionRecord record;
    // 1 when every value was read; the tests below get 2 whenever a value is missing or nothing
    // was read.
    EXPECT_EQ(ResearchPanel::GetFileVersionInformation("research\\rescomplete.dll", record), 1);
    EXPECT_EQ(record.CompanyName(), "Complete Research Co");
    EXPECT_EQ(record.Value[1], "Every value present");
    EXPECT_EQ(record.Value[5], "rescomplete.dll");
    EXPECT_EQ(record.ProductVersion(), "7.8.9.10");
}

TEST(ResearchVersion, ReadingStopsAtTheFirstMissingValue) {
    VersionRecord record;
    // The stale value is cleared, so reading empties every value before filling any.
    record.Value[7] = "left over";
    // The company is read before the first missing value (the description), yet the result is
    // still 2.
    EXPECT_EQ(ResearchPanel::GetFileVersionInformation("research\\resnodesc.dll", record), 2);
    EXPECT_EQ(record.CompanyName(), "Nodesc Research Co");
    for (size_t i = 1; i < record.Value.size(); ++i) EXPECT_EQ(record.Value[i], "") << i;
}

TEST(ResearchVersion, TranslationFrom0x8000UpReadsLikeAnyOther) {
    VersionRecord record;
    EXPECT_EQ(ResearchPanel::GetFileVersionInformation("research\\reshigh.dll", record), 1);
    EXPECT_EQ(record.CompanyName(), "High Translation Co");
    EXPECT_EQ(record.ProductVersion(), "7.8.9.10");
}

TEST(ResearchVersion, NoResourceOrNoFileGivesEmptyValues) {
    TempDir dir;
    VersionRecord record;
    // The same record is reused for both calls; each leaves every value empty.
    EXPECT_EQ(ResearchPanel::GetFileVersionInformation(dir.Write("plain.txt", "text"), record), 2);
    EXPECT_EQ(ResearchPanel::GetFileVersionInformation(dir / "absent.dll", record), 2);
    for (const std::string& value : record.Value) EXPECT_EQ(value, "");
}

TEST(ResearchVersion, CraftedVersionResourcesGiveEmptyValues) {
    TempDir dir;
    int n = 0;
    for (const testsupport::CraftedCase& c : testsupport::HostileVersionFiles()) {
        VersionRecord record;
        // A stale value that must be gone after each hostile file.
        record.Value[0] = "left over";
        // Numbered names give each case its own file.
        const std::string path = dir.Write("crafted" + std::to_string(++n) + ".dll", c.Bytes);
        EXPECT_EQ(ResearchPanel::GetFileVersionInformation(path, record), 2) << c.Name;
        for (const std::string& value : record.Value) EXPECT_EQ(value, "") << c.Name;
    }
}

namespace {

// Writes the bytes to a temporary file and scans it in pieces of `piece` bytes, by default the
// panel's own size.
std::vector<std::string> Scan(const std::string& bytes, size_t piece = ResearchPanel::kModuleScanPiece) {
    TempDir dir;
    return ResearchPanel::ListReferencedModules(dir.Write("scan.bin", bytes), piece);
}

using Names = std::vector<std::string>;

}  // namespace

TEST(ResearchModules, NamesAfterBackslashNulAndBinaryBytes) {
    // The explicit lengths keep the embedded NULs: 36 is 35 characters plus the NUL ending
    // "kernel32.dll". The ".ocx" name starts after the NUL that ends "user32.DLL", so the two
    // binary bytes before it belong to it, and the space ends it.
    const std::string bytes = std::string("\x01\x02 C:\\WINDOWS\\system32\\kernel32.dll\0", 36) +
                              std::string("\0user32.DLL\0", 12) + std::string("\x90\xAB" "ole.ocx ", 10) +
                              std::string("\0main.exe", 9);
    // Upper case; DLLs first, then EXEs, then OCXs; binary bytes stay in the name.
    EXPECT_EQ(Scan(bytes), (Names{"KERNEL32.DLL", "USER32.DLL", "MAIN.EXE", std::string("\x90\xAB") + "OLE.OCX"}));
}

TEST(ResearchModules, EveryOccurrenceCountsAndTheTextStartEndsTheScan) {
    // The first name has only spaces before it, so the start of the text bounds it; the second
    // "a.dll" is reported again.
    EXPECT_EQ(Scan(std::string("  a.dll\\b.dll\0a.dll", 19)), (Names{"A.DLL", "B.DLL", "A.DLL"}));
    EXPECT_EQ(Scan("nothing here"), Names{});
    EXPECT_EQ(Scan(""), Names{});
}

TEST(ResearchModules, NameAcrossAPieceBoundaryIsFoundWhole) {
    // Piece size 16: the name and its extension fall across the boundaries
    // at several offsets; every split gives the same single name.
    for (size_t lead = 0; lead < 16; ++lead) {
        const std::string bytes = std::string(lead, '\x7F') + std::string("\0", 1) + "advapi32.dll" +
                                  std::string("\0", 1) + "x\\shell32.exe";
        EXPECT_EQ(Scan(bytes, 16), (Names{"ADVAPI32.DLL", "SHELL32.EXE"})) << "lead " << lead;
        EXPECT_EQ(Scan(bytes, 5), (Names{"ADVAPI32.DLL", "SHELL32.EXE"})) << "lead " << lead;
    }
}

TEST(ResearchModules, NamesAreInUpperCaseAsTheSystemMakesIt) {
    // Every byte but NUL and the backslash, in a name the scan finds whole.
    std::string name;
    // Starting at 1 leaves out NUL; the backslash is left out as well, so the 254 bytes and ".dll"
    // make one name.
    for (int b = 1; b < 256; ++b)
        if (b != '\\') name += static_cast<char>(b);
    name += ".dll";
    std::string upper = name;
    // CharUpperBuffA converts by the current ANSI code page; the scan must give the same bytes.
    CharUpperBuffA(upper.data(), static_cast<DWORD>(upper.size()));
    EXPECT_EQ(Scan("\\" + name), Names{upper});
}

TEST(ResearchModules, ScanOfARealDllFindsItsImports) {
    // With the default piece size, the import names of a real DLL appear as text.
    const std::vector<std::string> names = ResearchPanel::ListReferencedModules("research\\rescomplete.dll");
    EXPECT_NE(std::find(names.begin(), names.end(), "KERNEL32.DLL"), names.end());
}

TEST(ResearchHelpers, FileNameSizeAndDigest) {
    TempDir dir;
    const std::string file = dir.Write("Mixed Case.TXT", "abc");
    // An empty path gives "Unknown", while a path to no file gives an empty name.
    EXPECT_EQ(ResearchPanel::GetFileNameFromPath(""), "Unknown");
    EXPECT_EQ(ResearchPanel::GetFileNameFromPath(file), "Mixed Case.TXT");
    EXPECT_EQ(ResearchPanel::GetFileNameFromPath(dir / "absent.txt"), "");
    EXPECT_EQ(ResearchPanel::GetFileSHA1(file), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(ResearchPanel::GetFileSizeStr(1023), "1023 Bytes");
    // Below 1024 the size is in bytes; 1536 / 1024 gives 1.5 KB.
    EXPECT_EQ(ResearchPanel::GetFileSizeStr(1536), "1.5 KB");
    EXPECT_EQ(ResearchPanel::GetFileSizeStr(0), "0 Bytes");
}
