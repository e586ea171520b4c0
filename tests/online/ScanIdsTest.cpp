#include <gtest/gtest.h>

#include "core/Globals.h"
#include "core/Runtime.h"
#include "online/Http.h"
#include "online/ScanIds.h"
#include "support/ServiceStandIn.h"
#include "support/TestUtil.h"

namespace {

using testsupport::Restore;

bool AllDigits(const std::string& text) {
    std::string digits = text.size() > 0 && text[0] == '-' ? text.substr(1) : text;
    return !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

TEST(GetID, SendsTheWholeQueryWithItsValuesEncoded) {
    testsupport::ServiceStandIn service;
    service.UseForProgram();
    testsupport::AppPathGuard app("C:\\Program Files\\QOV Test");
    Restore<std::string> allUsers(ModMain::AllUsersStartupFolder), user(ModMain::UserStartupFolder),
        id(ModMain::UniqueID);
    ModMain::AllUsersStartupFolder = "C:\\Documents and Settings\\All Users\\Start Menu\\Programs\\Startup";
    ModMain::UserStartupFolder = "C:\\Documents and Settings\\Ann\\Start Menu\\Programs\\Startup";

    ModGeneral::GetID(1);

    const auto targets = service.TargetsFor(ServicePath::kGetId);
    ASSERT_EQ(targets.size(), 1u);
    const std::string head = "/new_analyze/qov_get_id.php?begin=";
    const std::string tail = "&version=" + qov::App::VersionText() +
                             "&context=1"
                             "&backupath=C:%5CProgram%20Files%5CQOV%20Test%5Cquarantine%5C"
                             "&globalsetting=C:%5CDocuments%20and%20Settings%5CAll%20Users%5CStart%20Menu%5CPrograms%5CStartup"
                             "&localsetting=C:%5CDocuments%20and%20Settings%5CAnn%5CStart%20Menu%5CPrograms%5CStartup";
    ASSERT_EQ(targets[0].substr(0, head.size()), head);
    const size_t end = targets[0].find("&version=");
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(targets[0].substr(end), tail);

    // begin: the tick count, then the date and time digits (no separators, no AM/PM).
    const std::string begin = targets[0].substr(head.size(), end - head.size());
    EXPECT_TRUE(AllDigits(begin)) << begin;
    SYSTEMTIME now;
    GetLocalTime(&now);
    EXPECT_NE(begin.find(std::to_string(now.wMonth) + std::to_string(now.wDay) + std::to_string(now.wYear)),
              std::string::npos)
        << begin;
}

TEST(GetID, ContextIsOneOnlyForOne) {
    testsupport::ServiceStandIn service;
    service.UseForProgram();
    Restore<std::string> id(ModMain::UniqueID);
    for (auto [context, sent] : {std::pair{0, "0"}, {1, "1"}, {7, "0"}, {-1, "0"}}) {
        service.Clear();
        ModGeneral::GetID(context);
        const auto targets = service.TargetsFor(ServicePath::kGetId);
        ASSERT_EQ(targets.size(), 1u);
        EXPECT_NE(targets[0].find(std::string("&context=") + sent + "&"), std::string::npos) << context;
    }
}

TEST(GetID, TakesOnlyANumericReply) {
    struct Case {
        std::string reply;
        int status;
        std::string id;
    } cases[] = {
        {" 12345\r\n", 200, "12345"},
        {"12 34 5", 200, "12345"},
        {"\r\n987\r\n", 200, "987"},
        {std::string("321\0trailing", 12), 200, "321"},
        {"12a45", 200, ""},
        {"-5", 200, ""},
        {"", 200, ""},
        {"404", 404, "404"},  // an error page is a body like any other
        {"<html>Server Error</html>", 500, ""},
    };
    testsupport::ServiceStandIn service;
    service.UseForProgram();
    Restore<std::string> id(ModMain::UniqueID);
    for (const Case& c : cases) {
        service.Answer(ServicePath::kGetId, c.reply, c.status);
        ModMain::UniqueID = "999";
        ModGeneral::GetID(0);
        EXPECT_EQ(ModMain::UniqueID, c.id) << "reply: " << c.reply;
    }
}

TEST(VolumeSerialNumber, FormatsTheSerial) {
    struct Case {
        DWORD serial;
        const char* text;
    } cases[] = {
        {0xABCD, "ABCD-ABCD"},     {0x1234, "0000-1234"},     {0x1A2B3C4D, "1A2B-3C4D"},
        {0xABC1234, "ABC1-1234"},  {0xABC, "ABC-ABC"},        {0x12345678, "1234-5678"},
        {0, "0000-0000"},          {0x43000000, "4300-0000"}, {0xFFFFFFFF, "FFFF-FFFF"},
    };
    for (const Case& c : cases) EXPECT_EQ(ModGeneral::FormatVolumeSerial(c.serial), c.text) << std::hex << c.serial;
}

TEST(VolumeSerialNumber, ReadsTheDrive) {
    EXPECT_EQ(ModGeneral::VolumeSerialNumber("C:\\"), "4300-0000");
    EXPECT_EQ(ModGeneral::VolumeSerialNumber("Q:\\"), "0000-0000");
}

TEST(MachineHash, IsTheMd5OfTheSystemDriveSerialAndSalt) {
    Restore<std::string> hash(ModMain::MachineHash), system(ModGeneral::SystemFolder);
    ModMain::MachineHash.clear();
    EXPECT_EQ(ModGeneral::Get_Hash(), "");

    ModGeneral::SystemFolder = "C:\\windows\\system32\\";
    ModGeneral::Set_Hash();
    // MD5 of "4300-0000Tq7mHxvA", lower case like every digest of the program.
    EXPECT_EQ(ModGeneral::Get_Hash("ignored"), "77cfab1854b006c2f1c154e7899354b5");
}
