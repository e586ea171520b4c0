/*
 * Tests the sample-file path. SendInetDataFTP fetches the list of files the service wants, keeps
 * only the entries naming files the clsPredator profile holds, and adds them selected to List1.
 * UploadSamplesFTP sends the selected items by FTP into samples/<scan id> and removes each item it
 * sent. FormRecorder captures what the form calls change, and SampleUploadTest adds an FTP server
 * backed by a local folder.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "OnlineFixture.h"
#include "core/Globals.h"
#include "core/TextUtil.h"
#include "core/FormStatus.h"
#include "online/Http.h"
#include "online/SampleFiles.h"
#include "online/Uploads.h"
#include "profiling/clsPredator.h"
#include "support/FtpStandIn.h"
#include "support/ServiceStandIn.h"
#include "support/TestUtil.h"

namespace {

using testsupport::Restore;

// The defaulted == lets EXPECT_EQ compare whole lists of items.
struct Item {
    std::string text;
    bool selected;
    bool operator==(const Item&) const = default;
};

// Googletest calls this to print an item in failure messages, e.g. "[x] C:\a.exe".
void PrintTo(const Item& item, std::ostream* os) { *os << (item.selected ? "[x] " : "[ ] ") << item.text; }

// List1 and the controls beside it, the labels and the pointer as the sample
// code leaves them.
class FormRecorder final : public onlinetest::FormStandIn {
public:
    // Only Label3 texts are kept, in the order they were shown.
    void ShowStatus(const std::string& label, const std::string& text) override {
        if (label == "Label3") label3.push_back(text);
    }
    long ListCount() const override { return static_cast<long>(items.size()); }
    // at() throws on an index out of range, so a bad index fails the test instead of reading past
    // the list.
    std::string ListItem(long index) const override { return items.at(static_cast<size_t>(index)).text; }
    bool ListSelected(long index) const override { return items.at(static_cast<size_t>(index)).selected; }
    void SetListSelected(long index, bool selected) override { items.at(static_cast<size_t>(index)).selected = selected; }
    void AddListItem(const std::string& text) override { items.push_back({text, false}); }
    void RemoveListItem(long index) override { items.erase(items.begin() + index); }
    // Keeps the last value each control was given; a control never touched has no entry.
    void SetControlVisible(const std::string& name, bool visible) override { this->visible[name] = visible; }
    void SetControlEnabled(const std::string& name, bool enabled) override { this->enabled[name] = enabled; }
    void SetMousePointer(int pointer) override { pointers.push_back(pointer); }

    std::vector<Item> items;
    std::map<std::string, bool> visible, enabled;
    std::vector<int> pointers;
    std::vector<std::string> label3;
};

// Only a and b are profiled; notProfiled is written to disk but never added to the profile.
struct SampleFilesTest : onlinetest::OnlineFixture {
    FormRecorder form;
    clsPredator predator;
    // Puts back the global pointer, which aims at this fixture's member while the test runs.
    Restore<clsPredator*> profiler{ModMain::Predator};
    Restore<bool> authorize{ModMain::AuthorizeFileUpload};

    std::string a, b, notProfiled;

    void SetUp() override {
        OnlineFixture::SetUp();
        ModMain::Predator = &predator;
        a = dir.Write("a.exe", "first");
        b = dir.Write("b.dll", "second");
        notProfiled = dir.Write("private.doc", "the user's own");
        // Intiailze is called before any Add_File.
        predator.Intiailze();
        predator.Add_File(a, "running", "");
        predator.Add_File(b, "bho", "{CLSID}");
    }

    // Sets the service reply, then fetches the list for the current UniqueID.
    void Fetch(const std::string& reply) {
        service.Answer(ServicePath::kWantedFiles, reply);
        ModGeneral::SendInetDataFTP(ServicePath::Url(ServicePath::kWantedFiles, {{"uniqueid", ModMain::UniqueID}}));
    }
};

}  // namespace

TEST_F(SampleFilesTest, TheWantedListTakesOnlyProfiledFilesOnce) {
    struct Case {
        const char* name;
        std::vector<Item> before;
        std::string reply;
        std::vector<Item> after;
    };
    // An upper-case copy of a's path, for the case that names the same file in other letters.
    std::string shoutA = a;
    for (char& c : shoutA) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    const Case cases[] = {
        {"two files and a web address", {}, a + "|" + b + "|http://www.example.com/c.exe|", {{a, true}, {b, true}}},
        {"repeats", {}, a + "|" + a + "|" + b + "|" + a + "|", {{a, true}, {b, true}}},
        {"nothing after the last bar counts", {}, a + "|" + b, {{a, true}}},
        {"one path without a bar", {}, a, {}},
        {"no answer", {}, "", {}},
        {"files this run did not profile", {}, a + "|" + notProfiled + "|C:\\windows\\win.ini|", {{a, true}}},
        {"web addresses in any case and empty entries", {}, "HTTP://X/a.exe||" + b + "|", {{b, true}}},
        {"the same file in other letters", {}, shoutA + "|", {{shoutA, true}}},
        {"items already there are selected again", {{b, false}}, a + "|" + b + "|", {{b, true}, {a, true}}},
        {"a reply without a bar leaves the list as it is", {{b, false}}, "garbage", {{b, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form.items = c.before;
        form.visible.clear();
        form.enabled.clear();
        // Starts from the opposite of the expected value, so the check below shows the fetch wrote
        // it.
        ModMain::AuthorizeFileUpload = c.after.empty();  // the opposite of what must come out

        Fetch(c.reply);

        EXPECT_EQ(form.items, c.after);
        const bool wanted = !c.after.empty();
        // The flag is set exactly when the list ends up non-empty; in the "garbage" case the old
        // unselected item keeps it true.
        EXPECT_EQ(ModMain::AuthorizeFileUpload, wanted);
        // List1 is shown and ListView1 hidden exactly when something is wanted.
        EXPECT_EQ(form.visible["List1"], wanted);
        EXPECT_EQ(form.visible["ListView1"], !wanted);
        if (wanted) {
            EXPECT_TRUE(form.enabled["lblQOV4"]);
            EXPECT_TRUE(form.visible["lblQOV4"]);
        } else {
            EXPECT_EQ(form.enabled.count("lblQOV4"), 0u);  // the link is left as it was
            EXPECT_EQ(form.visible.count("lblQOV4"), 0u);
        }
    }
    EXPECT_EQ(Log(), "");
}

// Entries match a profiled file whatever separators, doubled separators, short form or letter case
// the service uses, and each item keeps the spelling the service sent.
TEST_F(SampleFilesTest, FilesAreKnownByEverySpellingTheServiceMayUse) {
    const std::string longName = dir.Write("Long Sample Name.exe", "third");
    predator.Add_File(longName, "running", "");
    char shortName[MAX_PATH] = {};
    // The short form must differ from the long one, or the short-form cases would prove nothing.
    ASSERT_GT(GetShortPathNameA(longName.c_str(), shortName, MAX_PATH), 0u);
    ASSERT_NE(qov::LCase(shortName), qov::LCase(longName));
    auto slashed = [](std::string path) {
        for (char& c : path)
            if (c == '\\') c = '/';
        return path;
    };
    auto upper = [](std::string text) {
        for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        return text;
    };
    const struct {
        const char* name;
        std::string entry;
        bool wanted;
    } cases[] = {
        {"as it reached the service", slashed(a), true},
        {"doubled separators", slashed(b).insert(3, "/"), true},
        {"the short form", shortName, true},
        {"the short form in other letters and separators", slashed(upper(shortName)), true},
        {"a file not profiled, however written", slashed(notProfiled), false},
        {"a folder of a profiled file", slashed(dir.Path()), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        form.items.clear();
        Fetch(c.entry + "|");
        const std::vector<Item> expected = c.wanted ? std::vector<Item>{{c.entry, true}} : std::vector<Item>{};
        EXPECT_EQ(form.items, expected);
    }
}

// With no profile object, nothing is listed and uploads stay unauthorised.
TEST_F(SampleFilesTest, WithoutAProfileListNothingIsWanted) {
    ModMain::Predator = nullptr;
    Fetch(a + "|" + b + "|");
    EXPECT_TRUE(form.items.empty());
    EXPECT_FALSE(ModMain::AuthorizeFileUpload);
}

// Unlike sends, this fetch goes out with AlternateConnection on, and its reply still fills the
// list.
TEST_F(SampleFilesTest, TheListIsFetchedEvenWithAlternateConnection) {
    ModMain::AlternateConnection = true;
    Fetch(a + "|");
    EXPECT_EQ(service.TargetsFor(ServicePath::kWantedFiles),
              std::vector<std::string>{"/spyware/client/qov/files.php?uniqueid=777"});
    EXPECT_EQ(form.items, (std::vector<Item>{{a, true}}));
}

namespace {

struct SampleUploadTest : SampleFilesTest {
    // The server is built with the program's sample account, so the program's login succeeds.
    testsupport::FtpStandIn server{ModGeneral::kSampleFtpUser, ModGeneral::kSampleFtpPassword};
    void SetUp() override {
        SampleFilesTest::SetUp();
        server.UseForProgram();
        CreateDirectoryA(server.LocalPath("samples").c_str(), nullptr);
    }
    void MakeScanFolder() { CreateDirectoryA(server.LocalPath("samples/777").c_str(), nullptr); }
    // Lists, in order, the names the program stored, each cut from after the five characters of
    // "STOR ".
    std::vector<std::string> Stored() {
        std::vector<std::string> names;
        for (const std::string& line : server.Commands())
            if (line.rfind("STOR ", 0) == 0) names.push_back(line.substr(5));
        return names;
    }
};

}  // namespace

TEST_F(SampleUploadTest, SelectedFilesLandInTheScansFolderUnderTheirCutNames) {
    MakeScanFolder();
    // The content holds CR LF and a 5000-byte run of 0x7F, compared whole after the upload.
    std::string binary = "MZ\r\n\0\x90\xff";
    binary += std::string(5000, '\x7f');
    const std::string exe = dir.Write("tool.exe", binary);
    const std::string page = dir.Write("page.html", "<html></html>");
    const std::string kept = dir.Write("keep.dll", "not chosen");
    form.items = {{exe, true}, {page, true}, {kept, false}};

    EXPECT_TRUE(ModGeneral::UploadSamplesFTP());

    EXPECT_EQ(testsupport::ReadFile(server.LocalPath("samples/777/tool.exe")), binary);
    // "page.html" is stored as "page.htm".
    EXPECT_EQ(testsupport::ReadFile(server.LocalPath("samples/777/page.htm")), "<html></html>");
    // Items go from the last in the list to the first, and each one sent is removed from it.
    EXPECT_EQ(Stored(), (std::vector<std::string>{"page.htm", "tool.exe"}));  // from the last item to the first
    EXPECT_EQ(form.items, (std::vector<Item>{{kept, false}}));  // the unselected one stays

    // Login comes first, then two directory changes: into samples and then into the scan's folder.
    const auto commands = server.Commands();
    ASSERT_GE(commands.size(), 4u);
    EXPECT_EQ(commands[0], "USER qovsamples");
    EXPECT_EQ(commands[1], "PASS pler7vud3");
    EXPECT_EQ(commands[2], "CWD samples//");
    EXPECT_EQ(commands[3], "CWD 777//");
    EXPECT_EQ(form.label3, (std::vector<std::string>{"Connecting to 127.0.0.1... Navigvating Directories...",
                                                      "Uploading File: " + page, "Uploading File: " + exe}));
    // The pointer is set to 11 before the work and back to 1 after it.
    EXPECT_EQ(form.pointers, (std::vector<int>{11, 1}));
    EXPECT_EQ(Log(), "");
}

// With no scan folder, or no scan id, nothing is stored, the list stays as it was, the pointer is
// still put back, and the log names ChangeDir.
TEST_F(SampleUploadTest, NoFolderForTheScanStopsTheUpload) {
    struct Case {
        const char* name;
        std::string id;
        bool folder;
    } cases[] = {
        {"the server has no folder for the scan", "777", false},
        {"no scan id", "", true},
    };
    const std::string exe = dir.Write("tool.exe", "x");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.folder) MakeScanFolder();
        ModMain::UniqueID = c.id;
        form.items = {{exe, true}};
        form.pointers.clear();
        server.Clear();

        EXPECT_FALSE(ModGeneral::UploadSamplesFTP());

        EXPECT_EQ(Stored(), std::vector<std::string>{});
        EXPECT_EQ(form.items, (std::vector<Item>{{exe, true}}));
        EXPECT_EQ(form.pointers, (std::vector<int>{11, 1}));
    }
    EXPECT_NE(Log().find("ChangeDir"), std::string::npos);
}

TEST_F(SampleUploadTest, AFileThatCouldNotBeSentStaysInTheList) {
    MakeScanFolder();
    const std::string good = dir.Write("good.exe", "good");
    const std::string refused = dir.Write("refused.exe", "refused");
    const std::string gone = dir / "gone.exe";
    // The server cannot create a file where a folder of that name stands.
    CreateDirectoryA(server.LocalPath("samples/777/refused.exe").c_str(), nullptr);
    form.items = {{refused, true}, {good, true}, {gone, true}};

    // Any failed file makes the result false; only the good file leaves the list, and the log
    // names PutFile.
    EXPECT_FALSE(ModGeneral::UploadSamplesFTP());

    EXPECT_EQ(testsupport::ReadFile(server.LocalPath("samples/777/good.exe")), "good");
    EXPECT_EQ(form.items, (std::vector<Item>{{refused, true}, {gone, true}}));
    EXPECT_NE(Log().find("PutFile"), std::string::npos);
}

// An empty list returns true without connecting and without touching the pointer.
TEST_F(SampleUploadTest, AnEmptyListConnectsToNobody) {
    MakeScanFolder();
    EXPECT_TRUE(ModGeneral::UploadSamplesFTP());
    EXPECT_EQ(server.Connections(), 0);
    EXPECT_TRUE(form.pointers.empty());
}

// From fetching the wanted list to storing both profiled files, after which the list is empty.
TEST_F(SampleUploadTest, TheWholeRoadFromTheWantedListToTheServer) {
    MakeScanFolder();
    Fetch(a + "|" + b + "|");
    ASSERT_TRUE(ModMain::AuthorizeFileUpload);
    EXPECT_TRUE(ModGeneral::UploadSamplesFTP());
    EXPECT_EQ(testsupport::ReadFile(server.LocalPath("samples/777/a.exe")), "first");
    EXPECT_EQ(testsupport::ReadFile(server.LocalPath("samples/777/b.dll")), "second");
    EXPECT_TRUE(form.items.empty());
}
