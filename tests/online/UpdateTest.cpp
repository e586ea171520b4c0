#include <gtest/gtest.h>

#include "core/Globals.h"
#include "core/Runtime.h"
#include "online/Http.h"
#include "online/Update.h"
#include "support/TestUtil.h"
#include "OnlineFixture.h"

namespace {

struct LatestVersionTest : onlinetest::OnlineFixture {
    testsupport::Restore<std::string> text{ModMain::LatestVersionText};
};

}  // namespace

TEST_F(LatestVersionTest, AnswersAgainstTheRunningVersion) {
    ASSERT_EQ(qov::App::VersionText(), "3.0.12");
    const struct {
        const char* reply;
        bool newer;
    } cases[] = {
        {"3.1.0", true},    {"3.0.12", false},  {"2.9.99", false}, {"3.0.13", true},
        {"4.0.0", true},    {"3.0.11", false},  {"10.0.0", true},  {"3.0.9", false},
        {"3.1", false},     {"3.1.0.5", false}, {"", false},       {"3.1.0\r\n", true},
    };
    for (const auto& c : cases) {
        service.Answer(ServicePath::kGetVersion, c.reply);
        service.Clear();
        EXPECT_EQ(ModMain::LatestVersion(), c.newer) << c.reply;
        EXPECT_EQ(ModMain::LatestVersionText, c.reply);
        EXPECT_EQ(service.Targets(), std::vector<std::string>{"/update/get_version.php"}) << c.reply;
    }
    EXPECT_EQ(Log(), "");
}

TEST_F(LatestVersionTest, AlternateConnectionDoesNotStopTheCheck) {
    ModMain::AlternateConnection = true;
    service.Answer(ServicePath::kGetVersion, "3.2.0");
    EXPECT_TRUE(ModMain::LatestVersion());
}

TEST_F(LatestVersionTest, APartThatIsNoNumberIsLoggedAndCountsAsZero) {
    // Type mismatch lets the procedure go on: "3.x.0" compares as 3.0.0.
    service.Answer(ServicePath::kGetVersion, "3.x.0");
    EXPECT_FALSE(ModMain::LatestVersion());
    const std::string log = Log();
    EXPECT_NE(log.find("Error [ 13 ]"), std::string::npos) << log;
    EXPECT_NE(log.find("Procedure ( LatestVersion ) - Module ( Modmain )"), std::string::npos) << log;
}

TEST_F(LatestVersionTest, NoServiceGivesFalse) {
    ModMain::LatestVersionText = "3.0.1";
    seams::SetServiceHostOverride("127.0.0.1:1");  // refused at once
    EXPECT_FALSE(ModMain::LatestVersion());
    EXPECT_EQ(ModMain::LatestVersionText, "");
}
