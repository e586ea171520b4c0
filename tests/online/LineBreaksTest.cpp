// Values written by the software under inspection reach the service's URLs.
// Whatever their source, a CR or LF in them must arrive as %0D or %0A inside
// the one request line, never as a line of its own.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "OnlineFixture.h"
#include "core/ErrorHandler.h"
#include "core/Globals.h"
#include "app/ModMain.h"
#include "core/PathUtil.h"
#include "online/Http.h"
#include "online/Uploads.h"
#include "online/Verdicts.h"
#include "support/ServiceStandIn.h"
#include "support/TestUtil.h"

namespace {

using testsupport::Restore;

constexpr const char* kInjected = "X-Injected: yes";

struct LineBreaksTest : onlinetest::OnlineFixture {
    onlinetest::FormStandIn form;
    testsupport::SeamRecorder seams;
    Restore<std::string> startup{ModMain::StartupString}, hash{ModMain::HashString};
    Restore<std::vector<std::string>> hijackers{ModMain::HijackerCollection}, uninstall{ModMain::UninstallCollection};
    Restore<bool> filter{ModMain::FilterEnabled}, silent{ModMain::SilentMode};
    Restore<long> count{ModMain::CommandFileCount};
    Restore<std::vector<std::string>> files{ModMain::CommandFiles};
    Restore<std::string> machine{ModMain::MachineHash};

    void SetUp() override {
        OnlineFixture::SetUp();
        ModMain::FilterEnabled = true;  // nothing is left out as trusted
        service.Answer(ServicePath::kGetId, "777");
    }
    void TearDown() override { qov::App::SetCommandForTest(nullptr); }
};

// A file whose version information names its company "Evil Corp" CR LF
// "X-Injected: yes".
std::string LineBreakCompanyFile() { return testsupport::BinFolder() + "fixtures\\qovfix_linebreak.dll"; }

}  // namespace

TEST_F(LineBreaksTest, EveryKindOfRecordKeepsItsLineBreaksInsideTheRequestLine) {
    const std::string evilValue = std::string("http://x.example/\r\n") + kInjected;
    const struct {
        const char* kind;
        const char* path;  // where the record goes
        std::function<void()> send;
    } cases[] = {
        {"hijacker record", ServicePath::kHijacker,
         [&] {
             ModMain::HijackerCollection = {"1|Start Page|" + evilValue};
             ModGeneral::UploadHijackers();
         }},
        {"uninstall record", ServicePath::kUninstall,
         [&] {
             ModMain::UninstallCollection = {"Evil|Evil Tool|C:\\evil.exe\r\n" + std::string(kInjected)};
             ModGeneral::UploadUninstall();
         }},
        {"category batch (registry data of a Run value)", ServicePath::kStartup,
         [&] {
             ModMain::StartupString = "777|Evil|" + evilValue + "|0|C:\\evil.exe|m|x|y|";
             ModGeneral::UploadStartup();
         }},
        {"digest line", ServicePath::kHashLoader,
         [&] {
             ModMain::HashString = "777|C:\\evil.exe\n" + std::string(kInjected) + "|0123";
             ModGeneral::UploadHashes();
         }},
        {"single-file record (company name)", ServicePath::kProcesses,
         [&] { ModGeneral::UploadSingleProcess(LineBreakCompanyFile()); }},
        {"context-menu record (company name)", ServicePath::kProcesses,
         [&] {
             const std::string list = LineBreakCompanyFile() + "|";
             qov::App::SetCommandForTest(list.c_str());
             ModMain::CommandFileCount = 0;
             ModMain::ContextMenuScan();
         }},
        {"error report", ServicePath::kClientError,
         [&] {
             qov::ErrorTrap trap("LineBreaks", "Report");
             trap.Do([] { qov::Raise(5, std::string("bad value\r\n") + kInjected); });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        service.Clear();
        c.send();

        const std::vector<std::string> lines = service.RequestLines();
        std::vector<std::string> sent;
        for (const std::string& target : service.TargetsFor(c.path)) sent.push_back(target);
        ASSERT_EQ(sent.size(), 1u) << ::testing::PrintToString(lines);
        EXPECT_NE(sent[0].find("%0AX-Injected:%20yes"), std::string::npos) << sent[0];
        EXPECT_EQ(sent[0].find_first_of("\r\n"), std::string::npos) << sent[0];
        for (const std::string& line : lines) EXPECT_EQ(line.substr(line.size() - 9), " HTTP/1.1") << line;
        for (const std::string& header : service.HeaderLines())
            EXPECT_EQ(header.find("X-Injected"), std::string::npos) << header;
    }
}

TEST_F(LineBreaksTest, AFetchEncodesWhatTheRequestLineCannotCarryOrTheServerWouldDecode) {
    // Control characters, blanks and backslashes arrive encoded, so the
    // request line stays whole and the service decodes the text that was
    // meant ("c:\x", not "c:/x"); so do "&", "#", "%", "+" and the bytes from
    // 0x7F up. The readable rest goes out as it is.
    const std::string value = "a&b?c#d'e|f%g{h}+\r\n c:\\x\t\x7f\xe9/y";
    ModMain::RetrieveWebData(ServicePath::Url(ServicePath::kQuickMd5, {{"query_string", value}}));
    const auto targets = service.TargetsFor(ServicePath::kQuickMd5);
    EXPECT_EQ(targets, std::vector<std::string>{"/new_analyze/quick_analyze_md5.php?query_string="
                                                "a%26b?c%23d'e|f%25g{h}%2B%0D%0A%20c:%5Cx%09%7F%E9/y"});
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(testsupport::ServiceStandIn::DecodedValue(targets[0], "query_string"), value);
}
