#include <gtest/gtest.h>

#include <regex>

#include "app/ErrorReports.h"
#include "core/ErrorHandler.h"
#include "core/Globals.h"
#include "support/ServiceStandIn.h"
#include "support/TestUtil.h"

using modErrorHandler::ErrorOutcome;
using testsupport::ReadFile;

namespace {

struct ErrorFixture : ::testing::Test {
    testsupport::TempDir dir;
    testsupport::AppPathGuard app{dir.Path()};
    testsupport::ServiceStandIn service;
    void SetUp() override {
        service.UseForProgram();
        ModMain::OSName = "XP";
        ModMain::AlternateConnection = false;
    }
    std::string Log() { return ReadFile(dir / "QOV_Error.Log"); }
};

}  // namespace

TEST(ErrorOutcome, FollowsTheNumberClasses) {
    const struct {
        long number;
        short outcome;
        const char* word;
    } cases[] = {
        {18, 1, "Resume"},          {58, 1, "Resume"},         {5, 2, "Resume Next"},
        {335, 2, "Resume Next"},    {20, 4, "On Error GoTo 0"}, {7, 5, "Resume Next"},
        {91, 5, "Resume Next"},     {53, 5, "Resume Next"},    {12345, 5, "Resume Next"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(modErrorHandler::OutcomeForNumber(c.number), c.outcome) << c.number;
        EXPECT_EQ(modErrorHandler::OutcomeWord(c.outcome), c.word);
    }
}

TEST(ErrorOutcome, OverrideListsWinAndTheLaterListWins) {
    modErrorHandler::OutcomeLists lists;
    lists.Force[2] = "|5|";
    EXPECT_EQ(modErrorHandler::OutcomeForNumber(5, lists), 3);
    lists.Force[3] = "|5|";
    EXPECT_EQ(modErrorHandler::OutcomeForNumber(5, lists), 4);
    EXPECT_EQ(modErrorHandler::OutcomeForNumber(55, lists), 5);  // "|5|" is not "|55|"
}

TEST_F(ErrorFixture, RecordLayoutWithoutLineNumber) {
    short outcome = 0;
    modErrorHandler::HandleError(5, "Invalid procedure call or argument", 0, "ModGeneral", "Proc", outcome);
    EXPECT_EQ(outcome, 2);
    EXPECT_EQ(ErrorOutcome, 2);
    std::string log = Log();
    std::regex shape(
        "Error \\[ 5 \\]:  Invalid procedure call or argument\r\n"
        "Location:  Procedure \\( Proc \\) - Module \\( ModGeneral \\) {20}Outcome: Resume Next\r\n"
        "Date-Time: \\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\r\n"
        "3\\.0\\.12\r\n"
        "XP   -{76}\r\n");
    EXPECT_TRUE(std::regex_match(log, shape)) << log;
}

TEST_F(ErrorFixture, LineNumberLineAndTwoRecordsInOrder) {
    short outcome = 0;
    modErrorHandler::HandleError(58, "File already exists", 120, "Modmain", "First", outcome);
    EXPECT_EQ(outcome, 1);
    modErrorHandler::HandleError(20, "Resume without error", 0, "FRMA", "Second", outcome);
    EXPECT_EQ(outcome, 4);
    std::string log = Log();
    auto first = log.find("Line number:  120                    Outcome: Resume\r\n");
    auto second = log.find("Module ( FRMA )                    Outcome: On Error GoTo 0");
    ASSERT_NE(first, std::string::npos) << log;
    ASSERT_NE(second, std::string::npos) << log;
    EXPECT_LT(first, second);
}

TEST_F(ErrorFixture, ReportsReachTheServiceWithLineBreaksEscaped) {
    short outcome = 0;
    modErrorHandler::HandleError(53, "a&b\r\nHost: evil", 0, "Modmain", "P", outcome);
    auto lines = service.RequestLines();
    ASSERT_EQ(lines.size(), 2u);
    // The text is one value: its "&", CR, LF and blanks go out encoded.
    EXPECT_EQ(lines[0],
              "GET /update/client_error.php?v1=QOV30&ec=0&et=Error%20[%2053%20]:%20%20a%26b%0D%0AHost:%20evil%0D%0A"
              "Location:%20%20Procedure%20(%20P%20)%20-%20Module%20(%20Modmain%20)%20&%20av=3.0.12&os=XP HTTP/1.1");
    EXPECT_EQ(lines[1], "GET /update/qov_upload.php?query_string= HTTP/1.1");
}

TEST_F(ErrorFixture, AlternateConnectionKeepsOnlyTheForcedReport) {
    ModMain::AlternateConnection = true;
    short outcome = 0;
    modErrorHandler::HandleError(91, "Object variable or With block variable not set", 0, "Modmain", "P", outcome);
    ModMain::AlternateConnection = false;
    EXPECT_EQ(service.Targets(), std::vector<std::string>{"/update/qov_upload.php?query_string="});
    EXPECT_NE(Log().find("Error [ 91 ]"), std::string::npos);
}

TEST_F(ErrorFixture, UnwritableLogDoesNotLoopAndStillDecides) {
    // The program folder does not exist: the log cannot be written.
    testsupport::AppPathGuard missing(dir / "no\\such\\folder");
    short outcome = 0;
    modErrorHandler::HandleError(58, "File already exists", 0, "Modmain", "P", outcome);
    EXPECT_EQ(outcome, 1);
    EXPECT_EQ(service.RequestLines().size(), 2u);
}

TEST_F(ErrorFixture, TrapRetriesContinuesAndLeaves) {
    qov::ErrorTrap trap("Modmain", "Trapped");
    int tries = 0;
    // Error 58 asks for the statement again; a lasting failure is passed over.
    EXPECT_FALSE(trap.Do([&] {
        ++tries;
        qov::Raise(58);
    }));
    EXPECT_EQ(tries, 1 + qov::ErrorTrap::kMaxRetries);
    // A retried statement that then succeeds completes.
    int flaky = 0;
    EXPECT_TRUE(trap.Do([&] {
        if (flaky++ == 0) qov::Raise(58);
    }));
    // Error 5 continues with the next statement.
    bool next = false;
    EXPECT_FALSE(trap.Do([] { qov::Raise(5); }));
    EXPECT_TRUE(trap.Do([&] { next = true; }));
    EXPECT_TRUE(next);
    // Error 20 leaves the procedure: every later statement is skipped.
    EXPECT_FALSE(trap.Do([] { qov::Raise(20); }));
    bool ran = false;
    EXPECT_FALSE(trap.Do([&] { ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_TRUE(trap.Left());
}

TEST_F(ErrorFixture, StandardExceptionsBecomeNumberedErrors) {
    qov::ErrorTrap trap("Modmain", "Mapped");
    std::vector<int> v;
    trap.Do([&] { (void)v.at(3); });
    EXPECT_EQ(trap.LastError(), 9);
    EXPECT_NE(Log().find("Error [ 9 ]:  Subscript out of range"), std::string::npos);
}

namespace {
constexpr UINT kFailNow = WM_APP + 7;
LRESULT CALLBACK FailingHandler(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == kFailNow) {
        qov::ErrorTrap trap("FRMA", "Timer3_Timer");
        trap.Do([] { qov::Raise(5); });
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}
}  // namespace

TEST_F(ErrorFixture, AnErrorWhileAReportIsUnderWayIsLoggedButSendsNothing) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = FailingHandler;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "QOVTestFailingHandler";
    RegisterClassA(&wc);
    HWND window = CreateWindowA(wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    // Waiting in the queue: the first report's request yields and runs it.
    PostMessageA(window, kFailNow, 0, 0);
    short outcome = 0;
    modErrorHandler::HandleError(53, "File not found", 0, "Modmain", "Outer", outcome);
    DestroyWindow(window);

    EXPECT_EQ(outcome, 5) << "the nested error does not change the outer outcome";
    std::string log = Log();
    auto outer = log.find("Procedure ( Outer )");
    auto nested = log.find("Procedure ( Timer3_Timer ) - Module ( FRMA )");
    ASSERT_NE(outer, std::string::npos) << log;
    ASSERT_NE(nested, std::string::npos) << "the nested error is not lost: " << log;
    EXPECT_LT(outer, nested);
    auto targets = service.Targets();
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_NE(targets[0].find("Outer"), std::string::npos);
    EXPECT_EQ(targets[1], "/update/qov_upload.php?query_string=");
}

TEST_F(ErrorFixture, ErrorsReachTheServiceOnlyThroughTheSenderStartUpInstalls) {
    // The dispatcher on its own only logs.
    modErrorHandler::SetErrorReportSender(nullptr);
    short outcome = 0;
    modErrorHandler::HandleError(53, "File not found", 0, "ModGeneral", "First", outcome);
    EXPECT_NE(Log().find("Procedure ( First )"), std::string::npos);
    EXPECT_TRUE(service.RequestLines().empty());
    // Start-up's sender: the error report, then the forced upload notice.
    modErrorHandler::InstallErrorReports();
    modErrorHandler::HandleError(53, "File not found", 0, "ModGeneral", "Second", outcome);
    const auto targets = service.Targets();
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].rfind("/update/client_error.php?v1=QOV30&ec=0&et=Error%20[%2053%20]", 0), 0u) << targets[0];
    EXPECT_NE(targets[0].find("Procedure%20(%20Second%20)"), std::string::npos) << targets[0];
    EXPECT_EQ(targets[1], "/update/qov_upload.php?query_string=");
}
