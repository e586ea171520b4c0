// Alternate data streams made the way a Windows program makes them (CreateFile
// on "name:stream"), listed, judged, walked and deleted.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "core/Globals.h"
#include "core/TextUtil.h"
#include "core/FormStatus.h"
#include "inspection/modADS.h"
#include "platform/FileStreams.h"
#include "profiling/CMapFile.h"
#include "support/TestUtil.h"

namespace {

using testsupport::TempDir;

// Writes `content` to the stream `stream` of `file` ("" = the unnamed stream).
void WriteStream(const std::string& file, const std::string& stream, const std::string& content) {
    std::wstring path = qov::Widen(stream.empty() ? file : file + ":" + stream);
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << file << ":" << stream;
    DWORD written = 0;
    WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(h);
}

bool Exists(const std::string& path) {
    return GetFileAttributesW(qov::Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Collects the rows and the status texts of the stream scans.
class StreamsFixture : public ::testing::Test, public qov::FormStatus {
protected:
    void SetUp() override {
        qov::SetFormStatus(this);
        modADS::SetRowTarget([this](const modADS::StreamRow& row) { rows.push_back(row); });
        ModMain::CancelScan = false;
    }
    void TearDown() override {
        modADS::SetRowTarget(nullptr);
        qov::SetFormStatus(nullptr);
    }
    void ShowStatus(const std::string& label, const std::string& text) override {
        statuses.push_back(label + "=" + text);
    }

    std::vector<std::string> Paths() const {
        std::vector<std::string> paths;
        for (const auto& row : rows) paths.push_back(row.Path);
        return paths;
    }

    TempDir dir;
    testsupport::AppPathGuard appPath{dir.Path()};
    testsupport::Restore<bool> cancel{ModMain::CancelScan};
    std::vector<modADS::StreamRow> rows;
    std::vector<std::string> statuses;
};

struct StreamCase {
    const char* label;
    std::vector<std::pair<std::string, std::string>> streams;  // name, content
    bool row;
    const char* verdict;  // the whole first sub-item when a row is expected
    const char* size;
};

TEST_F(StreamsFixture, OneFileGetsOneRowWithItsVerdictAndSize) {
    const std::string longName(200, 'L');
    const StreamCase cases[] = {
        {"zone only", {{"Zone.Identifier", "[ZoneTransfer]\r\nZoneId=3\r\n"}}, true, "Safe:Zone.Identifier,", "26"},
        {"zone keeps its case", {{"ZONE.IDENTIFIER", "12345"}}, true, "Safe:ZONE.IDENTIFIER,", "5"},
        {"zone and another", {{"Zone.Identifier", "123"}, {"payload", "1234567"}}, true,
         "Unknown Stream: payload,Zone.Identifier,", "10"},
        {"unknown one", {{"hidden.exe", "MZ"}}, true, "Unknown Stream: hidden.exe,", "2"},
        {"empty stream", {{"marker", ""}}, true, "Unknown Stream: marker,", "0"},
        // The long name comes whole, not cut at 130 characters.
        {"long name whole", {{longName, "abc"}}, true, nullptr, "3"},
        {"unnamed only", {}, false, nullptr, nullptr},
        {"encryptable only", {{"encryptable", "x"}}, false, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        rows.clear();
        std::string file = dir.Write(std::string(c.label) + ".txt", "main data");
        for (const auto& [name, content] : c.streams) WriteStream(file, name, content);

        modADS::ScanFileStreams(file);

        if (!c.row) {
            EXPECT_TRUE(rows.empty()) << c.label;
            continue;
        }
        ASSERT_EQ(rows.size(), 1u) << c.label;
        EXPECT_EQ(rows[0].Path, file) << c.label;
        EXPECT_EQ(rows[0].Size, c.size) << c.label;
        EXPECT_EQ(rows[0].Streams, c.verdict ? std::string(c.verdict) : "Unknown Stream: " + longName + ",")
            << c.label;
    }
}

TEST_F(StreamsFixture, ScanningShowsTheFileAndSkipsWhatCannotBeOpened) {
    std::string file = dir.Write("a.txt", "x");
    WriteStream(file, "Zone.Identifier", "z");
    modADS::ScanFileStreams(file);
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(), "lblAction=Scanning for Alternate Data Streams...." + file);

    // Absent, or after a cancel: no row, no text.
    rows.clear();
    statuses.clear();
    modADS::ScanFileStreams(dir / "absent.txt");
    ModMain::CancelScan = true;
    modADS::ScanFileStreams(file);
    EXPECT_TRUE(rows.empty());
    EXPECT_TRUE(statuses.empty());
    EXPECT_FALSE(Exists(dir / "QOV_Error.Log"));
}

TEST_F(StreamsFixture, ManyStreamsAreListedWhole) {
    // More names than one 4096-byte answer holds.
    std::string file = dir.Write("many.txt", "x");
    std::string expected;
    for (int k = 0; k < 40; ++k) {
        std::string name = "s" + std::to_string(100 + k) + std::string(90, 'n');
        WriteStream(file, name, "ab");
        expected += name + ",";
    }
    modADS::StreamSet set;
    ASSERT_TRUE(modADS::ReadFileStreams(file, set));
    EXPECT_EQ(set.List, expected);
    EXPECT_EQ(set.Size, 80u);
    EXPECT_FALSE(modADS::ReadFileStreams(dir / "absent.txt", set));
}

TEST(StreamVerdict, FollowsTheListsWindowsWrites) {
    const std::pair<const char*, const char*> cases[] = {
        {"Zone.Identifier,", "Safe:Zone.Identifier,"},
        {"zone.identifier,", "Safe:zone.identifier,"},
        {"SummaryInformation,", "Safe: SummaryInformation,"},
        {"Encryptable,", "Safe:Encryptable,"},
        {"Zone.Identifier,evil,", "Unknown Stream: Zone.Identifier,evil,"},
        {"Zone.Identifier", "Unknown Stream: Zone.Identifier"},
        {"x,", "Unknown Stream: x,"},
    };
    for (const auto& [list, verdict] : cases) EXPECT_EQ(modADS::StreamVerdict(list), verdict) << list;
}

TEST_F(StreamsFixture, FolderWalkVisitsTheTreeButNoDotNames) {
    std::string root = dir.Mkdir("tree");
    std::string top = dir.Write("tree\\top.txt", "x");
    std::string deep = dir.Write("tree\\sub\\deeper\\deep.dll", "x");
    dir.Write("tree\\sub\\plain.txt", "no streams");
    std::string inDotFolder = dir.Write("tree\\.hidden\\in.txt", "x");
    std::string dotFile = dir.Write("tree\\.dotfile", "x");
    for (const auto& f : {top, deep, inDotFolder, dotFile}) WriteStream(f, "Zone.Identifier", "z");
    WriteStream(deep, "other", "zz");

    modADS::ADSFolderScan(root + "\\");

    EXPECT_EQ(Paths(), (std::vector<std::string>{deep, top}));
    EXPECT_EQ(rows[0].Streams, "Unknown Stream: other,Zone.Identifier,");
    EXPECT_EQ(rows[1].Streams, "Safe:Zone.Identifier,");
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.front(), "lblAction=Searching for Alternate Data Streams..." + root + "\\");
    for (const auto& s : statuses) EXPECT_EQ(s.find(".hidden"), std::string::npos) << s;
}

TEST_F(StreamsFixture, FolderWalkFindsFilesNamedOutsideTheCodePage) {
    std::string root = dir.Mkdir("tree");
    // Plain files inside a folder whose name does not fit the code page, and
    // files whose own names do not.
    const std::wstring files[] = {
        dir.WriteWide(testsupport::Utf16(u8"tree\\юни\\a.txt"), "x"),
        dir.WriteWide(testsupport::Utf16(u8"tree\\юни\\b.dll"), "x"),
        dir.WriteWide(testsupport::Utf16(u8"tree\\中文.txt"), "x"),
        dir.WriteWide(testsupport::Utf16(u8"tree\\数据\\файл.exe"), "x"),
    };
    for (const std::wstring& f : files) {
        HANDLE h = CreateFileW((f + L":Zone.Identifier").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        CloseHandle(h);
    }

    modADS::ADSFolderScan(root + "\\");

    ASSERT_EQ(rows.size(), std::size(files));
    for (const std::wstring& f : files) {
        bool found = false;
        for (const auto& row : rows) found = found || testsupport::SameFile(row.Path, f);
        EXPECT_TRUE(found) << qov::Narrow(f);
    }
    for (const auto& row : rows) {
        EXPECT_EQ(row.Path.find('?'), std::string::npos) << row.Path;
        EXPECT_EQ(row.Streams, "Safe:Zone.Identifier,") << row.Path;
    }
}

TEST_F(StreamsFixture, CancelEndsEveryLevelOfTheWalk) {
    std::string root = dir.Mkdir("tree");
    // a\b\c\1.txt is found first (folders sort before the "x" files); everything
    // after it must be left alone.
    std::vector<std::string> files = {
        dir.Write("tree\\a\\b\\c\\1.txt", "x"), dir.Write("tree\\a\\b\\c\\2.txt", "x"),
        dir.Write("tree\\a\\b\\x3.txt", "x"),   dir.Write("tree\\a\\x4.txt", "x"),
        dir.Write("tree\\x5.txt", "x"),
    };
    for (const auto& f : files) WriteStream(f, "s", "1");
    modADS::SetRowTarget([this](const modADS::StreamRow& row) {
        rows.push_back(row);
        ModMain::CancelScan = true;
    });

    modADS::ADSFolderScan(root + "\\");

    EXPECT_EQ(Paths(), (std::vector<std::string>{files[0]}));
}

TEST_F(StreamsFixture, DeletingAFileTakesItsStreamsWithIt) {
    std::string file = dir.Write("gone.txt", "x");
    std::string kept = dir.Write("gone.txt.bak", "x");
    WriteStream(file, "Zone.Identifier", "z");
    WriteStream(file, "payload", "p");

    ASSERT_TRUE(platform::DeleteFileWithStreams(qov::Widen(file)));

    EXPECT_FALSE(Exists(file));
    EXPECT_FALSE(Exists(file + ":payload"));
    EXPECT_FALSE(Exists(file + ":Zone.Identifier"));
    EXPECT_TRUE(Exists(kept));
    EXPECT_FALSE(platform::DeleteFileWithStreams(qov::Widen(file)));
}

TEST_F(StreamsFixture, StreamsReadBackThroughTheirOwnName) {
    std::string file = dir.Write("read.txt", "main");
    WriteStream(file, "Zone.Identifier", "[ZoneTransfer]");
    EXPECT_EQ(testsupport::ReadFile(file + ":Zone.Identifier"), "[ZoneTransfer]");
    EXPECT_EQ(testsupport::ReadFile(file), "main");
}

TEST_F(StreamsFixture, BackupWalkDescribesTheNamedStreams) {
    std::string file = dir.Write("mapped.bin", "0123456789");
    WriteStream(file, "Zone.Identifier", "[ZoneTransfer]");
    WriteStream(file, "extra", "1234");
    CMapFile mapped;
    ASSERT_TRUE(mapped.MapFile(file));

    EXPECT_EQ(modADS::Enumerate_Streams(mapped),
              ":extra:$DATA|4|Alternate Data|Normal Attribute|"
              ":Zone.Identifier:$DATA|14|Alternate Data|Normal Attribute|");

    std::string plain = dir.Write("plain.bin", "0123456789");
    CMapFile plainMapped;
    ASSERT_TRUE(plainMapped.MapFile(plain));
    EXPECT_EQ(modADS::Enumerate_Streams(plainMapped), "");
}

TEST(StreamTexts, NameEveryKindAndAttribute) {
    const std::pair<long, const char*> ids[] = {
        {1, ""},          {2, "Extended Data"}, {3, "Security Data"}, {4, "Alternate Data"},
        {5, "Hard Link"}, {6, "Proprety Data"}, {7, "Object ID"},     {8, "Reparse Data"},
        {9, "Sparse Block"}, {10, ""},
    };
    for (const auto& [id, text] : ids) EXPECT_EQ(modADS::StreamIDToString(id), text) << id;
    const std::pair<long, const char*> attributes[] = {
        {0, "Normal Attribute"},    {1, "Modified when Read"}, {2, "Contains Security"},
        {3, ""},                    {4, "Contains Propreties"}, {8, "Sparse Attribute"}, {16, ""},
    };
    for (const auto& [a, text] : attributes) EXPECT_EQ(modADS::StreamAttributeToString(a), text) << a;
}

}  // namespace
