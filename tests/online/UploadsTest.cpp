#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "OnlineFixture.h"
#include "core/Globals.h"
#include "core/Runtime.h"
#include "core/FormStatus.h"
#include "online/Http.h"
#include "online/Uploads.h"
#include "support/ServiceStandIn.h"
#include "support/TestUtil.h"

namespace {

using testsupport::Restore;
using testsupport::Wire;

// Records the status labels and the progress bar as the uploads write them.
class FormRecorder final : public onlinetest::FormStandIn {
public:
    void ShowStatus(const std::string& label, const std::string& text) override {
        events.push_back(label + "=" + text);
        if (onStatus) onStatus(label, text);
    }
    void SetProgressMax(long max) override { events.push_back("pb3.Max=" + std::to_string(max)); }
    void SetProgressValue(long value) override {
        value_ = value;
        events.push_back("pb3.Value=" + std::to_string(value));
    }
    long ProgressValue() const override { return value_; }
    void SetProgressVisible(bool visible) override { events.push_back(std::string("pb3.Visible=") + (visible ? "1" : "0")); }
    void Repaint(const std::string& control) override { events.push_back("Repaint " + control); }

    // The texts one label received, in order.
    std::vector<std::string> Label(const std::string& label) const {
        std::vector<std::string> texts;
        for (const std::string& e : events)
            if (e.rfind(label + "=", 0) == 0) texts.push_back(e.substr(label.size() + 1));
        return texts;
    }

    std::vector<std::string> events;
    std::function<void(const std::string&, const std::string&)> onStatus;

private:
    long value_ = 0;
};

struct UploadsTest : onlinetest::OnlineFixture {
    testsupport::SeamRecorder seams;
    FormRecorder form;
    Restore<std::string> bho{ModMain::BHOString}, activex{ModMain::ActiveXString}, startup{ModMain::StartupString},
        toolbar{ModMain::ToolbarString}, process{ModMain::ProcessString}, lsp{ModMain::LSPString},
        shell{ModMain::ShellExtString}, distribution{ModMain::DistributionString}, hash{ModMain::HashString},
        property{ModMain::PropertyString}, machine{ModMain::MachineHash};
    Restore<std::vector<std::string>> hijackers{ModMain::HijackerCollection}, uninstall{ModMain::UninstallCollection};
    Restore<bool> cancel{ModMain::CancelScan}, silent{ModMain::SilentMode}, filter{ModMain::FilterEnabled};

    void SetUp() override {
        OnlineFixture::SetUp();
        for (std::string* text : {&ModMain::BHOString, &ModMain::ActiveXString, &ModMain::StartupString,
                                  &ModMain::ToolbarString, &ModMain::ProcessString, &ModMain::LSPString,
                                  &ModMain::ShellExtString, &ModMain::DistributionString, &ModMain::HashString,
                                  &ModMain::PropertyString})
            text->clear();
        ModMain::HijackerCollection.clear();
        ModMain::UninstallCollection.clear();
        ModMain::CancelScan = false;
        ModMain::SilentMode = false;
        ModMain::FilterEnabled = false;
        service.Answer(ServicePath::kGetId, "777");
    }

    // The values of `key` sent to `path`, as they arrived.
    std::vector<std::string> Sent(const std::string& path, const std::string& key = "query_string") {
        std::vector<std::string> values;
        for (const std::string& target : service.TargetsFor(path)) {
            const std::string head = path + "?" + key + "=";
            EXPECT_EQ(target.rfind(head, 0), 0u) << target;
            values.push_back(target.substr(head.size()));
        }
        return values;
    }

    // The request paths in arrival order, the error reports left out.
    std::vector<std::string> Paths() {
        std::vector<std::string> paths;
        for (const std::string& target : service.Targets()) {
            std::string path = target.substr(0, target.find('?'));
            if (path != ServicePath::kClientError && path != ServicePath::kErrorUpload) paths.push_back(path);
        }
        return paths;
    }
};

using Sender = void (*)();

struct GroupCase {
    const char* name;
    Sender send;
    std::string* text;
    std::string input;
    std::string expected;  // the one query value sent
    const char* path;
    const char* caption;  // nullptr: none
    bool progress;
};

}  // namespace

// Each group sender's grouping, joining and path, one whole group each (and
// what it makes of the records that do not fit its group size).
TEST_F(UploadsTest, GroupSendersSendTheirFieldsInOneQuery) {
    const GroupCase cases[] = {
        {"bho", ModGeneral::BHOUpload, &ModMain::BHOString, "a|b|c|d|e|f|", "a|b|c|de|f", ServicePath::kBho,
         "Analyzing Browser Helper Object Information...", false},
        {"activex", ModGeneral::UploadActivex, &ModMain::ActiveXString, "1|2|3|4|5|6|7|", "1|2|3|4|5|6|7",
         ServicePath::kActiveX, "Analyzing ActiveX Information - ", true},
        // Groups of eight, of which the last two fields are not sent.
        {"startup", ModGeneral::UploadStartup, &ModMain::StartupString, "1|2|3|4|5|6|7|8|", "1|2|3|4|5|6",
         ServicePath::kStartup, "Analyzing Startup Information - ", true},
        // Two toolbar records run together; the group of eight ends before the second "0".
        {"toolbar", ModGeneral::ToolbarUpload, &ModMain::ToolbarString, "u|c|p|m|0u|c|p|m|0", "u|c|p|m|0u|c|p|m",
         ServicePath::kToolbar, "Analyzing Toolbar Information - ", false},
        {"processes", ModGeneral::UploadProcesses, &ModMain::ProcessString, "u|n.exe|C:\\d\\|m|||",
         "u|n.exe|C:%5Cd%5C|m||", ServicePath::kProcesses, "Analyzing Applications - ", true},
        // Six fields in steps of five: the group takes the next group's first field.
        {"lsp", ModGeneral::UploadLSP, &ModMain::LSPString, "1|2|3|4|5|6|a|b|c|d|e|f|", "1|2|3|4|5|6|6|a|b|c|d|e",
         ServicePath::kLsp, "Analyzing LSP Information - ", false},
        {"shellext", ModGeneral::UpLoadShellExt, &ModMain::ShellExtString, "1|2|3|4|5|6|", "1|2|3|4|5|6",
         ServicePath::kShellExt, nullptr, true},
        {"distribution", ModGeneral::UploadDistribution, &ModMain::DistributionString, "u|0|l|f|m|c|p|q|",
         "u|0|l|fm|c|p|q", ServicePath::kDistribution, "Analyzing Distribution Information - ", false},
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.name);
        service.Clear();
        form.events.clear();
        *c.text = c.input;
        c.send();
        EXPECT_EQ(Sent(c.path), std::vector<std::string>{c.expected});
        EXPECT_EQ(Paths(), std::vector<std::string>{c.path});
        EXPECT_EQ(form.Label("Label2"), c.caption ? std::vector<std::string>{c.caption} : std::vector<std::string>{});
        // A caption is painted at once, before the first request can block the window.
        if (c.caption) {
            ASSERT_GE(form.events.size(), 2u);
            EXPECT_EQ(form.events[0], std::string("Label2=") + c.caption);
            EXPECT_EQ(form.events[1], "Repaint Label2");
        } else {
            EXPECT_EQ(std::count(form.events.begin(), form.events.end(), "Repaint Label2"), 0);
        }
        bool moved = false;
        for (const std::string& e : form.events) moved = moved || e.rfind("pb3.", 0) == 0;
        EXPECT_EQ(moved, c.progress);
        EXPECT_EQ(*c.text, c.input);  // read, never consumed
        c.text->clear();
    }
    EXPECT_EQ(Log(), "");
}

TEST_F(UploadsTest, EmptyTextsSendNothing) {
    for (Sender send : {ModGeneral::BHOUpload, ModGeneral::UploadActivex, ModGeneral::UploadStartup,
                        ModGeneral::UploadHijackers, ModGeneral::UploadUninstall, ModGeneral::UploadProcesses,
                        ModGeneral::ToolbarUpload, ModGeneral::UploadDistribution, ModGeneral::UpLoadShellExt,
                        ModGeneral::UploadLSP, ModGeneral::UploadHashes, ModGeneral::UploadProperties})
        send();
    EXPECT_EQ(service.Targets(), std::vector<std::string>{});
    EXPECT_EQ(Log(), "");
}

TEST_F(UploadsTest, ABatchIsSentOnceItPasses1500Characters) {
    // Twenty process records of exactly 100 characters each ("|" included).
    std::vector<std::string> groups;
    for (int k = 0; k < 20; ++k) {
        char number[8];
        std::snprintf(number, sizeof(number), "%02d", k);
        std::string group = std::string("777|file") + number + ".exe|C:/folder/|" + std::string(32, 'a' + k % 6) + "|||";
        group.insert(group.find("|C:"), 100 - group.size(), 'x');
        ASSERT_EQ(group.size(), 100u);
        groups.push_back(group);
    }
    std::string all;
    for (const std::string& g : groups) all += g;
    ModMain::ProcessString = all;

    ModGeneral::UploadProcesses();

    // Fifteen groups make exactly 1500: not yet past; the sixteenth passes it.
    std::string first, second;
    for (int k = 0; k < 16; ++k) first += groups[k];
    for (int k = 16; k < 20; ++k) second += groups[k];
    first.pop_back();
    second.pop_back();
    EXPECT_EQ(Sent(ServicePath::kProcesses), (std::vector<std::string>{first, second}));

    // The bar runs from 0 to the start of the last group.
    std::vector<std::string> bar;
    for (const std::string& e : form.events)
        if (e.rfind("pb3.", 0) == 0) bar.push_back(e);
    ASSERT_GE(bar.size(), 3u);
    EXPECT_EQ(bar[0], "pb3.Value=0");
    EXPECT_EQ(bar[1], "pb3.Max=114");
    EXPECT_EQ(bar.back(), "pb3.Value=114");
}

TEST_F(UploadsTest, UploadBatchesHaveTheQueryBreakingCharactersBlanked) {
    ModMain::BHOString = "777|a&b.exe|C:\\x?y\\|m#d|'|z|";
    ModGeneral::BHOUpload();
    EXPECT_EQ(Sent(ServicePath::kBho), std::vector<std::string>{"777|a%20b.exe|C:%5Cx%20y%5C|m%20d%20|z"});
}

TEST_F(UploadsTest, HijackerAndUninstallRecordsCarryTheScanId) {
    ModMain::UniqueID = "4242";
    ModMain::HijackerCollection = {"3\r\n|Start Page|http://www.example.com/a&b", "0|SearchAssistant|C:\\s.htm"};
    ModMain::UninstallCollection = {"Acme Tool|Acme Tool 1.0|C:\\Program Files\\Acme\\unins.exe /x",
                                    "KB123456|Security Update|C:\\hotfix.exe",  // a hotfix: not sent
                                    "Zed|Zed Viewer|"};
    ModGeneral::UploadHijackers();
    ModGeneral::UploadUninstall();

    EXPECT_EQ(Sent(ServicePath::kHijacker),
              std::vector<std::string>{Wire("4242|Start Page|http:////www.example.com//a{amp}b|3|"
                                            "4242|SearchAssistant|C:\\\\s.htm|0")});
    EXPECT_EQ(Sent(ServicePath::kUninstall),
              std::vector<std::string>{Wire("4242|Acme Tool|Acme Tool 1.0|C:\\\\Program Files\\\\Acme\\\\unins.exe //x|"
                                            "4242|Zed|Zed Viewer|")});
    EXPECT_EQ(ModGeneral::ScratchRecord, "");
    EXPECT_EQ(Log(), "");
}

TEST_F(UploadsTest, ItemRecordsAreBatchedLikeGroups) {
    ModMain::UniqueID = "1";
    for (int k = 0; k < 40; ++k) ModMain::HijackerCollection.push_back("5|" + std::string(62, 'n') + "|v");
    ModGeneral::UploadHijackers();
    // Each record is 69 characters: 22 of them pass 1500 (1518), the other 18 follow.
    const auto sent = Sent(ServicePath::kHijacker);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].size(), 22u * 69 - 1);
    EXPECT_EQ(sent[1].size(), 18u * 69 - 1);
}

TEST_F(UploadsTest, DigestLinesGoOneRecordEachUnderHash) {
    ModMain::HashString = "a|b|c|d|e\r\nf|g|h|i|j\r\n";
    ModGeneral::UploadHashes();
    // The final empty line adds a lone "|", of which the flush drops one.
    EXPECT_EQ(Sent(ServicePath::kHashLoader, "hash"), std::vector<std::string>{"a|b|c|d|e|f|g|h|i|j|"});
    EXPECT_EQ(form.Label("Label2"), std::vector<std::string>{"Please wait..."});
    EXPECT_EQ(form.Label("Label3"), (std::vector<std::string>{"0 of 2", "1 of 2", "2 of 2"}));
    ASSERT_GE(form.events.size(), 4u);
    EXPECT_EQ(form.events[0], "Label2=Please wait...");
    EXPECT_EQ(form.events[1], "Repaint Label2");  // shown before the first send blocks
    EXPECT_EQ(form.events[2], "pb3.Max=1");  // 2 digest lines + (-1) for the empty property text
    EXPECT_EQ(form.events[3], "pb3.Visible=1");
}

TEST_F(UploadsTest, PropertyLinesContinueTheBarAndNeedSixCharacters) {
    form.SetProgressValue(5);
    form.events.clear();
    ModMain::PropertyString = "abc\r\n";  // "abc|" : too short to be sent
    ModGeneral::UploadProperties();
    EXPECT_EQ(Sent(ServicePath::kHashLoader, "properties"), std::vector<std::string>{});
    EXPECT_EQ(form.Label("Label3"), (std::vector<std::string>{"0  of 1", "1  of 1"}));
    EXPECT_EQ(form.ProgressValue(), 6);

    ModMain::PropertyString = "abcdef\r\n";
    ModGeneral::UploadProperties();
    EXPECT_EQ(Sent(ServicePath::kHashLoader, "properties"), std::vector<std::string>{"abcdef|"});
}

TEST_F(UploadsTest, WithoutAScanIdTheUserIsToldAndNothingIsSent) {
    service.Answer(ServicePath::kGetId, "");
    ModMain::BHOString = "a|b|c|d|e|f|";
    ModGeneral::UploadData();
    EXPECT_EQ(ModMain::UniqueID, "");
    ASSERT_EQ(seams.boxes.size(), 1u);
    EXPECT_EQ(seams.boxes[0].text,
              "Unable to contact server. Please try again later, or visit http://" + service.Host());
    EXPECT_EQ(seams.boxes[0].type, static_cast<UINT>(MB_OK));
    EXPECT_EQ(Paths(), std::vector<std::string>{ServicePath::kGetId});
    EXPECT_TRUE(seams.opens.empty());
}

TEST_F(UploadsTest, AWholeUploadRunsEverySenderThenOpensTheResults) {
    service.Answer(ServicePath::kGetId, "9001\r\n");
    ModMain::BHOString = "b|b|b|b|b|b|";
    ModMain::ActiveXString = "a|a|a|a|a|a|a|";
    ModMain::StartupString = "s|s|s|s|s|s|s|s|";
    ModMain::HijackerCollection = {"1|n|v"};
    ModMain::UninstallCollection = {"Key|Name|cmd"};
    ModMain::ProcessString = "p|p|p|p|p|p|";
    ModMain::ToolbarString = "t|t|t|t|0t|t|t|t|0";
    ModMain::DistributionString = "d|d|d|d|d|d|d|d|";
    ModMain::ShellExtString = "x|x|x|x|x|x|x|";
    ModMain::LSPString = "l|l|l|l|l|l|";

    ModGeneral::UploadData();

    EXPECT_EQ(ModMain::UniqueID, "9001");
    EXPECT_EQ(Paths(), (std::vector<std::string>{
                           ServicePath::kGetId, ServicePath::kBho, ServicePath::kActiveX, ServicePath::kStartup,
                           ServicePath::kHijacker, ServicePath::kUninstall, ServicePath::kProcesses,
                           ServicePath::kToolbar, ServicePath::kDistribution, ServicePath::kShellExt,
                           ServicePath::kLsp, ServicePath::kWantedFiles}));
    // Records built now carry the new id.
    EXPECT_EQ(Sent(ServicePath::kHijacker), std::vector<std::string>{"9001|n|v|1"});
    EXPECT_EQ(service.TargetsFor(ServicePath::kWantedFiles),
              std::vector<std::string>{"/spyware/client/qov/files.php?uniqueid=9001"});

    EXPECT_EQ(form.Label("Label2"),
              (std::vector<std::string>{"Analyzing Browser Helper Object Information.",
                                        "Analyzing Browser Helper Object Information...",
                                        "Analyzing ActiveX Controls...",
                                        "Analyzing ActiveX Information - ",
                                        "Analyzing Startup Items...",
                                        "Analyzing Startup Information - ",
                                        "Analyzing Hijacker Information...",
                                        "Analyzing Uninstall Program Information...",
                                        "Analyzing Applications..",
                                        "Analyzing Applications - ",
                                        "Analyzing Toolbar Information...",
                                        "Analyzing Toolbar Information - ",
                                        "Analyzing Distribution Keys...",
                                        "Analyzing Distribution Information - ",
                                        "Analyzing Shell Extension Information...",
                                        "Analyzing LSP Information - ",
                                        "Analyzing Data. Please Wait..."}));

    // The results page, with its scheme, the new scan id and the machine id.
    ASSERT_EQ(ModMain::MachineHash.size(), 32u);
    ASSERT_EQ(seams.opens.size(), 1u);
    EXPECT_EQ(seams.opens[0].file, "http://" + service.Host() +
                                       "/spyware/results/new_results.php?uniqueid=9001&mi=" + ModMain::MachineHash);
    EXPECT_TRUE(seams.boxes.empty());
    EXPECT_EQ(Log(), "");
}

TEST_F(UploadsTest, AlternateConnectionSendsNothingButStillFetches) {
    ModMain::AlternateConnection = true;
    ModMain::BHOString = "b|b|b|b|b|b|";
    ModMain::HijackerCollection = {"1|n|v"};
    ModMain::HashString = "1|2|3|4|5\r\n";
    ModGeneral::UploadHashes();
    ModGeneral::UploadData();
    EXPECT_EQ(Paths(), (std::vector<std::string>{ServicePath::kGetId, ServicePath::kWantedFiles}));
    EXPECT_EQ(seams.opens.size(), 1u);  // the results page still opens
}

TEST_F(UploadsTest, CancelledBeforeTheUploadSendsNothingButShowsTheResults) {
    ModMain::CancelScan = true;
    ModMain::UniqueID = "555";
    ModMain::BHOString = "b|b|b|b|b|b|";
    ModGeneral::UploadData();
    // No new id is asked for; the earlier one serves the results and the wanted files.
    EXPECT_EQ(Paths(), std::vector<std::string>{ServicePath::kWantedFiles});
    ASSERT_EQ(seams.opens.size(), 1u);
    EXPECT_NE(seams.opens[0].file.find("uniqueid=555&mi="), std::string::npos);
}

TEST_F(UploadsTest, CancelDuringTheUploadStopsTheSendersStillToCome) {
    ModMain::ActiveXString = "a|a|a|a|a|a|a|";
    ModMain::StartupString = "s|s|s|s|s|s|s|s|";
    ModMain::ProcessString = "p|p|p|p|p|p|";
    ModMain::LSPString = "l|l|l|l|l|l|";
    // The user cancels while the startup items are announced: that sender still finishes.
    form.onStatus = [](const std::string& label, const std::string& text) {
        if (label == "Label2" && text == "Analyzing Startup Items...") ModMain::CancelScan = true;
    };
    ModGeneral::UploadData();
    EXPECT_EQ(Paths(), (std::vector<std::string>{ServicePath::kGetId, ServicePath::kActiveX, ServicePath::kStartup,
                                                 ServicePath::kWantedFiles}));
    EXPECT_EQ(seams.opens.size(), 1u);
}

TEST_F(UploadsTest, SilentRunUploadsButOpensNoBrowserAndAsksForNoFiles) {
    ModMain::SilentMode = true;
    ModMain::BHOString = "b|b|b|b|b|b|";
    ModGeneral::UploadData();
    EXPECT_EQ(Paths(), (std::vector<std::string>{ServicePath::kGetId, ServicePath::kBho}));
    EXPECT_TRUE(seams.opens.empty());
    EXPECT_EQ(ModMain::MachineHash.size(), 32u);
}
