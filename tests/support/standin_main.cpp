// The service stand-in as a program of its own, for using the whole program
// by hand: qov-standin [port] [--demo] [path=answer-file ...]. Prints every
// request line. With --demo it answers as a small service would: a new scan
// id per scan, no wanted files, the program's own version, removal
// instructions, and a results page that lists what arrived for the scan.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "support/ServiceStandIn.h"

namespace {

// The decoded value of `name` in the target's query, as the service reads it.
std::string QueryValue(const std::string& target, const std::string& name) {
    const std::string value = testsupport::ServiceStandIn::DecodedValue(target, name);
    return value == "<absent>" ? std::string() : value;
}

void AnswerAsDemo(testsupport::ServiceStandIn& server) {
    auto nextId = std::make_shared<long>(1000);
    server.AnswerWith("/new_analyze/qov_get_id.php", [nextId](const std::string&) {
        return std::to_string(++*nextId);
    });
    server.Answer("/update/get_version.php", "3.0.12");
    // The echo page: the caller's address as the service sees it.
    server.Answer("/update/ip_echo.php", "127.0.0.1");
    server.AnswerWith("/spyware/results/get_xml.php", [](const std::string& target) {
        return "<?xml version=\"1.0\"?>\r\n<root scan=\"" + QueryValue(target, "uniqueid") +
               "\">\r\n</root>\r\n";
    });
    testsupport::ServiceStandIn* service = &server;
    server.AnswerWith("/spyware/results/new_results.php", [service](const std::string& target) {
        const std::string id = QueryValue(target, "uniqueid");
        std::string page = "Korvalis QOV: results of scan " + id + "\r\n\r\nWhat the service received:\r\n";
        long count = 0;
        for (const auto& line : service->RequestLines()) {
            if (id.empty() || line.find(id) == std::string::npos || line.find("new_results.php") != std::string::npos)
                continue;
            page += line + "\r\n";
            ++count;
        }
        page += "\r\n" + std::to_string(count) + " requests.\r\n";
        return page;
    });
}

}  // namespace

int main(int argc, char** argv) {
    int port = 8080;
    bool demo = false;
    int first = 1;
    if (argc > 1 && std::atoi(argv[1]) > 0) {
        port = std::atoi(argv[1]);
        first = 2;
    }
    testsupport::ServiceStandIn server(port);
    for (int i = first; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--demo") {
            demo = true;
            continue;
        }
        auto eq = arg.find('=');
        if (eq == std::string::npos) continue;
        std::ifstream in(arg.substr(eq + 1), std::ios::binary);
        std::stringstream body;
        body << in.rdbuf();
        server.Answer(arg.substr(0, eq), body.str());
    }
    if (demo) AnswerAsDemo(server);
    server.WriteHostSetting();
    std::printf("service stand-in on %s\n", server.Host().c_str());
    std::fflush(stdout);
    size_t shown = 0;
    for (;;) {
        auto lines = server.RequestLines();
        for (; shown < lines.size(); ++shown) std::printf("%s\n", lines[shown].c_str());
        std::fflush(stdout);
        Sleep(200);
    }
}
