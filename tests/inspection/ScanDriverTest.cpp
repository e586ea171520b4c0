#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "core/FormStatus.h"
#include "inspection/ScanDriver.h"
#include "profiling/ProfilerSink.h"
#include "support/ServiceStandIn.h"
#include "support/TestUtil.h"

namespace {

using testsupport::Restore;

constexpr const char* kProcessCaption = "Inspecting Active Applications...";
constexpr const char* kWalkCaption = "Checking Application Directory...";

const std::vector<std::string> kCaptions = {
    "Gathering ActiveX Information",
    "Gathering Browser Helper Objects (BHO)....",
    "Gathering Startup Information...",
    "Gathering Home Page Settings...",
    "Gathering LSP Information...",
    "Gathering Toolbar Information...",
    "Reviewing Add\\Remove Programs...",
    "Reading Distribution Registry Keys...",
    "Gathering Shell Extensions",
};
const std::vector<std::string> kKeys = {"activex",   "bho",       "startup",      "hijackers",     "lsp",
                                        "toolbars",  "uninstall", "distribution", "shellextenions"};

// The labels the driver writes and the summary rows it adds, as one list of
// events ("Label1=...", "reset", "row:bho"), and the files it files. A test
// may set CancelScan when a given caption shows, as the user's click would.
class ScanRecorder : public qov::FormStatus, public qov::ScanSummary, public qov::ProfilerSink {
public:
    ScanRecorder() {
        qov::SetFormStatus(this);
        qov::SetScanSummary(this);
        qov::SetProfilerSink(this);
    }
    ~ScanRecorder() override {
        qov::SetFormStatus(nullptr);
        qov::SetScanSummary(nullptr);
        qov::SetProfilerSink(nullptr);
    }
    void ShowStatus(const std::string& label, const std::string& text) override {
        if (label != "Label1" && label != "Label2") return;
        // The collectors show what they read in Label2: only clears count here.
        if (label == "Label2" && !text.empty() && text.rfind("QOV is now", 0) != 0) return;
        events.push_back(label + "=" + text);
        if (label == "Label1" && !cancelAt.empty() && text == cancelAt) ModMain::CancelScan = true;
    }
    void ResetQOVScanListViewHeaders() override { events.push_back("reset"); }
    void UpdateQOVScanListView(const std::string& key) override { events.push_back("row:" + key); }
    void Add_File(std::string File_Path, std::string Section, std::string) override {
        sections.push_back(Section);
        (void)File_Path;
    }

    std::string cancelAt;
    std::vector<std::string> events;
    std::vector<std::string> sections;
};

class ScanDriverTest : public ::testing::Test {
protected:
    ScanDriverTest() { service.UseForProgram(); }

    Restore<bool> cancel{ModMain::CancelScan};
    Restore<std::vector<std::string>> hijackers{ModMain::HijackerCollection};
    Restore<std::vector<std::string>> uninstall{ModMain::UninstallCollection};
    Restore<std::vector<std::string>> processList{ModMain::ProcessList};
    testsupport::TempDir appDir;
    testsupport::AppPathGuard app{appDir.Path()};
    testsupport::ServiceStandIn service;
};

// What the driver shows and adds when the steps from `firstSkipped` (0-based)
// on are skipped: each step that runs shows its caption and adds its row,
// every step from the second on clears Label2 whether it ran or not.
std::vector<std::string> ExpectedSteps(size_t firstSkipped) {
    std::vector<std::string> expected;
    for (size_t i = 0; i < kCaptions.size(); ++i) {
        if (i < firstSkipped) {
            expected.push_back("Label1=" + kCaptions[i]);
            expected.push_back("row:" + kKeys[i]);
        }
        if (i > 0) expected.push_back("Label2=");
    }
    return expected;
}

// The events between the process step and the folder walk.
std::vector<std::string> StepEvents(const std::vector<std::string>& events) {
    auto from = std::find(events.begin(), events.end(), std::string("Label1=") + kProcessCaption);
    auto to = std::find(events.begin(), events.end(), std::string("Label1=") + kWalkCaption);
    if (from == events.end() || to == events.end() || to < from) return {"walk or process step missing"};
    return std::vector<std::string>(from + 1, to);
}

}  // namespace

TEST_F(ScanDriverTest, RunsEveryStepInOrderThenWalksAndHandsOver) {
    ModMain::CancelScan = true;  // left set by a cancelled memory scan
    ModMain::HijackerCollection = {"1|Start Page|http://old.example/"};
    ModMain::UninstallCollection = {"Old|Old App|old.exe /u"};
    ModMain::ProcessList = {"C:\\old.exe", ""};
    ScanRecorder rec;

    ModMain::StartGathering();

    EXPECT_FALSE(ModMain::CancelScan);
    ASSERT_FALSE(rec.events.empty());
    EXPECT_EQ(rec.events.front(), "reset");
    EXPECT_EQ(StepEvents(rec.events), ExpectedSteps(kCaptions.size()));
    // The last words: Label1 empty, then the notice in Label2.
    ASSERT_GE(rec.events.size(), 2u);
    EXPECT_EQ(rec.events[rec.events.size() - 2], "Label1=");
    EXPECT_EQ(rec.events.back(), std::string("Label2=") + ModMain::kComparingNotice);
    // Records of an earlier scan are not carried over.
    EXPECT_EQ(std::count(ModMain::HijackerCollection.begin(), ModMain::HijackerCollection.end(),
                         "1|Start Page|http://old.example/"),
              0);
    EXPECT_EQ(std::count(ModMain::UninstallCollection.begin(), ModMain::UninstallCollection.end(),
                         "Old|Old App|old.exe /u"),
              0);
    EXPECT_EQ(ModMain::ProcessList, std::vector<std::string>{""});
    // The running processes come first (this test among them).
    ASSERT_FALSE(rec.sections.empty());
    EXPECT_EQ(rec.sections.front(), "running");
}

TEST_F(ScanDriverTest, ACancelSkipsEveryLaterStepButNotTheWalk) {
    // A cancel during step k (0: the process step) skips the steps after it.
    for (size_t k = 0; k <= kCaptions.size(); ++k) {
        ScanRecorder rec;
        rec.cancelAt = k == 0 ? kProcessCaption : kCaptions[k - 1];

        ModMain::StartGathering();

        EXPECT_EQ(StepEvents(rec.events), ExpectedSteps(k)) << "cancelled at " << rec.cancelAt;
        EXPECT_EQ(rec.events.back(), std::string("Label2=") + ModMain::kComparingNotice);
        EXPECT_TRUE(ModMain::CancelScan);
    }
}
