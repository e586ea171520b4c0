// A loopback stand-in of the analysis service's web server. It records every
// raw request line and answers each path with the body a test gave it ("" for
// any other path). Start it in a test, point the program at it with
// UseForProgram(), read RequestLines() afterwards.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/TestUtil.h"

namespace testsupport {

class ServiceStandIn {
public:
    // Listens on 127.0.0.1 at `port` (0: any free port).
    explicit ServiceStandIn(int port = 0);
    ~ServiceStandIn();
    ServiceStandIn(const ServiceStandIn&) = delete;
    ServiceStandIn& operator=(const ServiceStandIn&) = delete;

    int Port() const { return port_; }
    // "127.0.0.1:<port>", the value for the program's "Service Host".
    std::string Host() const;

    // Answers GETs of `path` (the part before "?") with `body` and `status`.
    void Answer(const std::string& path, const std::string& body, int status = 200);
    // Answers GETs of `path` with what `make` builds from the whole target
    // ("/x?y"); it runs on the server's thread.
    void AnswerWith(const std::string& path, std::function<std::string(const std::string& target)> make);
    // Raw request lines in arrival order ("GET /x?y HTTP/1.1").
    std::vector<std::string> RequestLines() const;
    // The header lines of every request, in arrival order ("Host: ...").
    std::vector<std::string> HeaderLines() const;
    // The request targets only ("/x?y").
    std::vector<std::string> Targets() const;
    // Targets whose path equals `path`.
    std::vector<std::string> TargetsFor(const std::string& path) const;
    void Clear();

    // Answers every request for a scan id with a new one ("5001", "5002", ...),
    // as a service does; IdsHandedOut() lists them in order.
    void HandOutNewIds(int first = 5001);
    std::vector<std::string> IdsHandedOut() const;

    // The query of `target` ("/x?a=1&b=%41+c") as a standard web server reads
    // it: split at "&", each pair at its first "=", then percent-decoded with
    // "+" as a blank ({{"a", "1"}, {"b", "A c"}}).
    static std::vector<std::pair<std::string, std::string>> DecodedQuery(const std::string& target);
    // The decoded value of the first `name` in `target`'s query; "<absent>" when none.
    static std::string DecodedValue(const std::string& target, const std::string& name);
    // A standard decoder's reading of one query component: "%XX" gives that
    // byte, "+" a blank, everything else stays.
    static std::string Decode(const std::string& component);

    // Points this test process's program code at this server (in-process, so
    // tests running side by side in one prefix never see each other's server),
    // with the error reports installed as start-up installs them.
    void UseForProgram();
    // Writes "Service Host" under the product key, so a separate qov.exe talks
    // to this server; the earlier value comes back when the stand-in ends.
    void WriteHostSetting();

private:
    void Serve();
    void HandleConnection(unsigned long long sock);

    unsigned long long listener_;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::map<std::string, std::pair<int, std::string>> answers_;
    std::map<std::string, std::function<std::string(const std::string&)>> makers_;
    std::vector<std::string> lines_;
    std::vector<std::string> headers_;
    std::vector<std::string> ids_;
    bool overrideSet_ = false;
    ProductSetting hostSetting_{"Service Host"};
};

}  // namespace testsupport
