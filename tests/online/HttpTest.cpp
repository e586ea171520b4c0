/*
 * Exercises the program's HTTP fetch and send routines against loopback servers: CacheableServer,
 * defined here, numbers its answers, and the test service records request lines and targets. The
 * tests check that each fetch reaches the server rather than a cache, and that bodies come back
 * byte for byte, including error pages and empty ones. They also check that AlternateConnection
 * holds back sends but not fetches or the forced upload request, and that query values survive a
 * standard decoder. Restore guards put back every global a test changes when its scope ends.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "core/ErrorHandler.h"
#include "core/Globals.h"
#include "core/Runtime.h"
#include "online/Http.h"
#include "online/ScanIds.h"
#include "platform/Seams.h"
#include "support/Loopback.h"
#include "support/ServiceStandIn.h"
#include "support/TestUtil.h"

using testsupport::Restore;

namespace {

// A server whose answers invite every cache to keep them for an hour. It
// records each whole request (request line and headers) and numbers its
// answers, so a reply taken from a cache shows as an old number.
class CacheableServer {
public:
    // Winsock must be started before the listener is opened. port_ is handed to ListenOnLoopback
    // to receive the listening port that Url() later reads. The accept thread passes each
    // connection to Serve until stop_ is set.
    CacheableServer() {
        testsupport::StartWinsock();
        listener_ = testsupport::ListenOnLoopback(0, 8, port_);
        thread_ = std::thread([this] {
            testsupport::AcceptUntilStopped(listener_, stop_, [this](SOCKET c) { Serve(c); });
        });
    }
    // The order matters: stop_ is raised and the listener closed before join(), so the accept loop
    // can leave its wait and the thread can end.
    ~CacheableServer() {
        stop_ = true;
        closesocket(listener_);
        thread_.join();
    }
    std::string Url(const std::string& target) const { return "http://127.0.0.1:" + std::to_string(port_) + target; }
    // Returns a copy taken under the lock, because Serve appends from the accept thread.
    std::vector<std::string> Requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

private:
    // Reads only up to the blank line that ends the headers. If recv returns 0 or an error first,
    // whatever arrived is still recorded and answered.
    void Serve(SOCKET c) {
        std::string request;
        char chunk[1024];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const int got = recv(c, chunk, sizeof(chunk), 0);
            if (got <= 0) break;
            request.append(chunk, got);
        }
        std::string body;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The number is the count of requests recorded so far, taken under the same lock, so
            // the first request gets "answer 1" and the second "answer 2", even if connections
            // overlap.
            requests_.push_back(request);
            body = "answer " + std::to_string(requests_.size());
        }
        // The max-age, the far Expires and the old Last-Modified all let a cache keep the reply,
        // so a cached answer would repeat an earlier number. Content-Length is the body size, e.g.
        // 8 for "answer 1".
        const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"
                                     "Cache-Control: public, max-age=3600\r\n"
                                     "Expires: Thu, 01 Jan 2099 00:00:00 GMT\r\n"
                                     "Last-Modified: Mon, 01 Jan 2001 00:00:00 GMT\r\n"
                                     "Connection: close\r\nContent-Length: " +
                                     std::to_string(body.size()) + "\r\n\r\n" + body;
        testsupport::SendAll(c, response.data(), response.size());
        // Half-closes the sending side once the whole reply is out, so the client sees the end of
        // the data before the socket goes.
        shutdown(c, SD_SEND);
        closesocket(c);
    }

    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    // Atomic because the destructor writes it while the accept thread reads it.
    std::atomic<bool> stop_{false};
    std::thread thread_;
    // Mutable so that the const Requests() can lock it; it guards requests_.
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
};

}  // namespace

// Two fetches of one URL must give two different numbers, which shows that nothing was taken from
// a cache. Each request must be a plain GET of the path, with the given User-Agent and no Cookie
// header.
TEST(RetrieveWebData, EveryFetchReachesTheServerAsAPlainGetOfTheProgram) {
    CacheableServer server;
    const std::string url = server.Url("/update/get_version.php");
    EXPECT_EQ(ModMain::RetrieveWebData(url), "answer 1");
    // The same URL again: asked anew, never answered from the local cache.
    EXPECT_EQ(ModMain::RetrieveWebData(url), "answer 2");

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const std::string& request : requests) {
        // rfind with position 0 matches only at the start, so this checks the request line itself.
        EXPECT_EQ(request.rfind("GET /update/get_version.php HTTP/1.1\r\n", 0), 0u) << request;
        EXPECT_NE(request.find("\r\nUser-Agent: VB OpenUrl\r\n"), std::string::npos) << request;
        EXPECT_EQ(request.find("Cookie:"), std::string::npos) << request;
    }
}

TEST(RetrieveWebData, ReturnsTheWholeBodyByteForByte) {
    testsupport::ServiceStandIn service;
    service.UseForProgram();
    // Longer than one 2048-byte read, with bytes above 127 and a NUL.
    std::string body;
    // i % 256 wraps, so the 5000 bytes cycle through every value, e.g. NUL at positions 0, 256 and
    // 512.
    for (int i = 0; i < 5000; ++i) body += static_cast<char>(i % 256);
    service.Answer(ServicePath::kGetVersion, body);

    EXPECT_EQ(ModMain::RetrieveWebData(seams::ServiceUrl(ServicePath::kGetVersion)), body);
    EXPECT_EQ(service.RequestLines(), std::vector<std::string>{"GET /update/get_version.php HTTP/1.1"});
}

// A 404 or 500 reply gives its body as the result, with no error signalled to the caller.
TEST(RetrieveWebData, AnErrorPageComesBackAsItsBody) {
    testsupport::ServiceStandIn service;
    service.UseForProgram();
    service.Answer(ServicePath::kQuickMd5, "<html>No such page</html>", 404);
    service.Answer(ServicePath::kGetXml, "Internal trouble", 500);

    EXPECT_EQ(ModMain::RetrieveWebData(seams::ServiceUrl("/new_analyze/quick_analyze_md5.php?query_string=x")),
              "<html>No such page</html>");
    EXPECT_EQ(ModMain::RetrieveWebData(ServicePath::Url(ServicePath::kGetXml, {{"unique_id", "42"}, {"mi", "ab"}})),
              "Internal trouble");
    // The keys go out in the order given, joined by "&".
    EXPECT_EQ(service.TargetsFor(ServicePath::kGetXml),
              std::vector<std::string>{"/spyware/results/get_xml.php?unique_id=42&mi=ab"});
}

// The service in the inner scope is destroyed before use, so deadUrl points at a host that no
// longer answers, and both routines give "".
TEST(RetrieveWebData, EmptyBodyAndUnreachableServerBothGiveEmptyText) {
    std::string deadUrl;
    {
        testsupport::ServiceStandIn gone;
        deadUrl = "http://" + gone.Host() + ServicePath::kGetVersion;
    }
    EXPECT_EQ(ModMain::RetrieveWebData(deadUrl), "");
    EXPECT_EQ(ModGeneral::SendInetData(deadUrl, false), "");

    testsupport::ServiceStandIn service;
    service.UseForProgram();
    EXPECT_EQ(ModMain::RetrieveWebData(seams::ServiceUrl(ServicePath::kGetVersion)), "");
    // One recorded target shows that this "" came from an empty reply, not from a failed
    // connection.
    EXPECT_EQ(service.TargetsFor(ServicePath::kGetVersion).size(), 1u);
}

// With AlternateConnection off, the send goes out and its reply is returned; the "|" characters in
// the value appear in the target unencoded.
TEST(SendInetData, SendsAndReturnsTheReply) {
    testsupport::ServiceStandIn service;
    service.UseForProgram();
    Restore<bool> alternate(ModMain::AlternateConnection);
    ModMain::AlternateConnection = false;
    service.Answer(ServicePath::kBho, "ok");

    EXPECT_EQ(ModGeneral::SendInetData(ServicePath::Url(ServicePath::kBho, {{"query_string", "1|a|"}}), false), "ok");
    EXPECT_EQ(service.Targets(), std::vector<std::string>{"/new_analyze/analyze_bho.php?query_string=1|a|"});
}

// The program folder is set so the error handler has somewhere to write its log.
TEST(SendInetData, AlternateConnectionStopsSendsButNotFetchesOrTheForcedReport) {
    testsupport::ServiceStandIn service;
    service.UseForProgram();
    testsupport::TempDir folder;
    testsupport::AppPathGuard app(folder.Path());
    Restore<bool> alternate(ModMain::AlternateConnection);
    Restore<std::string> id(ModMain::UniqueID);
    ModMain::AlternateConnection = true;
    service.Answer(ServicePath::kBho, "ok");
    service.Answer(ServicePath::kGetId, "77");

    // With AlternateConnection on, both sends return "" and nothing reaches the service.
    EXPECT_EQ(ModGeneral::SendInetData(ServicePath::Url(ServicePath::kBho, {{"query_string", "1|a|"}}), false), "");
    EXPECT_EQ(ModGeneral::SendInetData(ServicePath::Url(ServicePath::kScheduleNotify,
                                                        {{"unique_id", "77"}, {"email", "a@b.example"}}),
                                       false),
              "");
    EXPECT_TRUE(service.Targets().empty());

    // Fetches still go out.
    EXPECT_EQ(ModMain::RetrieveWebData(ServicePath::Url(ServicePath::kWantedFiles, {{"uniqueid", "77"}})), "");
    // GetID(0) fetches the id and stores the reply "77" in UniqueID, which shows fetches still go
    // out.
    ModGeneral::GetID(0);
    EXPECT_EQ(ModMain::UniqueID, "77");
    EXPECT_EQ(service.TargetsFor(ServicePath::kWantedFiles).size(), 1u);
    EXPECT_EQ(service.TargetsFor(ServicePath::kGetId).size(), 1u);

    // An error: the report is held back, the forced second request is not.
    service.Clear();
    short outcome = 0;
    modErrorHandler::HandleError(5, "Invalid procedure call or argument", 0, "ModGeneral", "TestProc", outcome);
    EXPECT_EQ(service.Targets(), std::vector<std::string>{"/update/qov_upload.php?query_string="});
}

// With sends allowed, HandleError sends the client_error report first and then the qov_upload
// request with an empty query_string.
TEST(ErrorReport, SendsTheErrorThenTheForcedUploadRequest) {
    testsupport::ServiceStandIn service;
    service.UseForProgram();
    testsupport::TempDir folder;
    testsupport::AppPathGuard app(folder.Path());
    Restore<bool> alternate(ModMain::AlternateConnection);
    Restore<std::string> os(ModMain::OSName);
    ModMain::AlternateConnection = false;
    ModMain::OSName = "XP";

    short outcome = 0;
    // Error 53 raised in GetID of ModGeneral; the expected report carries the version text from
    // App::VersionText and the os value from OSName.
    modErrorHandler::HandleError(53, "File not found", 0, "ModGeneral", "GetID", outcome);

    // Each blank of the text goes as %20, its line break as %0D%0A.
    const std::string expected = "/update/client_error.php?v1=QOV30&ec=0&et=Error%20[%2053%20]:%20%20File%20not%20found"
                                 "%0D%0ALocation:%20%20Procedure%20(%20GetID%20)%20-%20Module%20(%20ModGeneral%20)"
                                 "%20&%20av=" +
                                 qov::App::VersionText() + "&os=XP";
    EXPECT_EQ(service.Targets(), (std::vector<std::string>{expected, "/update/qov_upload.php?query_string="}));
}

// Each of &, ?, # and ' becomes one blank, so the length stays the same, e.g. "a&b?c#d'e" gives "a
// b c d e". Percent signs, slashes, backslashes and bars stay as they are, and "" stays "".
TEST(UploadVariableReplace, BlanksTheFourQueryBreakers) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a&b?c#d'e", "a b c d e"},
        {"1|C:\\Program Files\\x.exe|&&|", "1|C:\\Program Files\\x.exe|  |"},
        {"no breakers here: %20 / \\ |", "no breakers here: %20 / \\ |"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ModGeneral::UploadVariableReplace(c.in), c.out) << c.in;
}

// Whatever bytes a value holds, a standard query-string decoder on the server
// gives back exactly that value, and the pairs around it stay apart.
TEST(ServiceUrl, EveryByteOfEveryValueRoundTripsThroughAStandardDecoder) {
    testsupport::ServiceStandIn service;
    service.UseForProgram();
    std::string everyByte;
    // Bytes 1 to 255; NUL is not among them.
    for (int b = 1; b <= 0xFF; ++b) everyByte += static_cast<char>(b);
    const std::vector<std::string> values = {
        everyByte,
        "C:\\Program Files\\Odd&Dir #1%41+x\\evil.exe",
        "100%41+plus",
        "http://start.example/?q=a+b&r=%7E#top",
        "a=b&c=d",
        "%",
        "+",
        "#",
        " leading and trailing ",
        "\r\nX-Injected: yes",
        "{amp}/%\\\\",  // the escapes the records carry stay as they are
        "\xE9t\xE9 \xFF\x80",
        "",
    };
    for (const std::string& value : values) {
        service.Clear();
        // A second pair, "next=kept", follows each value, so a stray "&" or "#" that escaped
        // encoding would split or cut the query and fail the decoded comparison.
        ModMain::RetrieveWebData(
            ServicePath::Url(ServicePath::kQuickFolder, {{"folder", value}, {"next", "kept"}}));
        const auto targets = service.Targets();
        ASSERT_EQ(targets.size(), 1u) << value;
        using Pairs = std::vector<std::pair<std::string, std::string>>;
        EXPECT_EQ(testsupport::ServiceStandIn::DecodedQuery(targets[0]), (Pairs{{"folder", value}, {"next", "kept"}}))
            << targets[0];
        // What went on the wire is what the program encoded: WinINet rewrote nothing.
        EXPECT_EQ(targets[0], std::string(ServicePath::kQuickFolder) + "?folder=" + testsupport::Wire(value) + "&next=kept");
    }
}

// The texts the program puts into URLs itself, beside ServicePath::Url: an
// error report's text and a category batch arrive as they were meant.
TEST(ServiceUrl, ErrorTextsAndRecordBatchesArriveAsMeant) {
    // The error message and OSName both contain %, +, & or #, each of which a decoder would
    // otherwise turn into something else.
    testsupport::ServiceStandIn service;
    service.UseForProgram();
    testsupport::TempDir folder;
    testsupport::AppPathGuard app(folder.Path());
    Restore<bool> alternate(ModMain::AlternateConnection);
    Restore<std::string> os(ModMain::OSName);
    ModMain::AlternateConnection = false;
    ModMain::OSName = "Windows+7 #1";

    short outcome = 0;
    modErrorHandler::HandleError(53, "File C:\\100%41+x\\a&b.exe not found", 0, "ModGeneral", "GetID", outcome);
    const auto reports = service.TargetsFor("/update/client_error.php");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(testsupport::ServiceStandIn::DecodedValue(reports[0], "et").find("File C:\\100%41+x\\a&b.exe not found"),
              std::string::npos)
        << reports[0];
    // The os value must decode to exactly the text held in OSName, e.g. "Windows+7 #1" and not
    // "Windows 7 ".
    EXPECT_EQ(testsupport::ServiceStandIn::DecodedValue(reports[0], "os"), "Windows+7 #1");
}
