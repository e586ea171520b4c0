#include "support/ServiceStandIn.h"

#include <algorithm>
#include <stdexcept>

#include "app/ErrorReports.h"
#include "online/Uploads.h"
#include "platform/Seams.h"
#include "support/Loopback.h"

namespace testsupport {
namespace {

std::string PathOf(const std::string& target) {
    std::string t = target;
    // Absolute-URI requests (through a proxy) carry scheme and host.
    if (t.rfind("http://", 0) == 0) {
        auto slash = t.find('/', 7);
        t = slash == std::string::npos ? "/" : t.substr(slash);
    }
    return t.substr(0, t.find('?'));
}

std::string TargetOf(const std::string& line) {
    auto a = line.find(' ');
    auto b = line.rfind(' ');
    if (a == std::string::npos || b == a) return {};
    return line.substr(a + 1, b - a - 1);
}

const char* StatusText(int status) {
    switch (status) {
        case 200: return "OK";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

}  // namespace

ServiceStandIn::ServiceStandIn(int port) {
    StartWinsock();
    SOCKET s = ListenOnLoopback(port, 16, port_);
    if (s == INVALID_SOCKET) throw std::runtime_error("stand-in: cannot listen");
    listener_ = s;
    thread_ = std::thread([this] { Serve(); });
}

ServiceStandIn::~ServiceStandIn() {
    stop_ = true;
    closesocket(static_cast<SOCKET>(listener_));
    if (thread_.joinable()) thread_.join();
    if (overrideSet_) seams::SetServiceHostOverride("");
}

std::string ServiceStandIn::Host() const { return "127.0.0.1:" + std::to_string(port_); }

void ServiceStandIn::Answer(const std::string& path, const std::string& body, int status) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[path] = {status, body};
}

void ServiceStandIn::AnswerWith(const std::string& path, std::function<std::string(const std::string&)> make) {
    std::lock_guard<std::mutex> lock(mutex_);
    makers_[path] = std::move(make);
}

std::vector<std::string> ServiceStandIn::RequestLines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

std::vector<std::string> ServiceStandIn::HeaderLines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return headers_;
}

std::vector<std::string> ServiceStandIn::Targets() const {
    std::vector<std::string> out;
    for (const auto& line : RequestLines()) out.push_back(TargetOf(line));
    return out;
}

std::vector<std::string> ServiceStandIn::TargetsFor(const std::string& path) const {
    std::vector<std::string> out;
    for (const auto& t : Targets())
        if (PathOf(t) == path) out.push_back(t);
    return out;
}

void ServiceStandIn::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
    headers_.clear();
}

void ServiceStandIn::UseForProgram() {
    // As the program's start-up does: logged errors are reported to the service.
    modErrorHandler::InstallErrorReports();
    // ... and the profile list's uploads go out through the online client.
    ModGeneral::InstallProfileUploads();
    seams::SetServiceHostOverride(Host());
    overrideSet_ = true;
}

void ServiceStandIn::WriteHostSetting() { hostSetting_.Write(Host()); }

void ServiceStandIn::Serve() {
    AcceptUntilStopped(static_cast<SOCKET>(listener_), stop_, [this](SOCKET c) { HandleConnection(c); });
}

void ServiceStandIn::HandleConnection(unsigned long long sock) {
    SOCKET c = static_cast<SOCKET>(sock);
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
        int n = recv(c, buffer, sizeof(buffer), 0);
        if (n <= 0) break;
        request.append(buffer, n);
        if (request.size() > (1u << 20)) break;
    }
    std::string line = request.substr(0, request.find("\r\n"));
    std::pair<int, std::string> answer{200, ""};
    std::function<std::string(const std::string&)> make;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(line);
        const size_t end = std::min(request.find("\r\n\r\n"), request.size());
        for (size_t at = line.size() + 2; at < end;) {
            const size_t next = std::min(request.find("\r\n", at), end);
            headers_.push_back(request.substr(at, next - at));
            at = next + 2;
        }
        auto it = answers_.find(PathOf(TargetOf(line)));
        if (it != answers_.end()) answer = it->second;
        auto maker = makers_.find(PathOf(TargetOf(line)));
        if (maker != makers_.end()) make = maker->second;
    }
    if (make) answer.second = make(TargetOf(line));
    std::string response = "HTTP/1.1 " + std::to_string(answer.first) + " " + StatusText(answer.first) +
                           "\r\nContent-Type: text/plain\r\nContent-Length: " +
                           std::to_string(answer.second.size()) + "\r\nConnection: close\r\n\r\n" + answer.second;
    SendAll(c, response.data(), response.size());
    shutdown(c, SD_SEND);
    closesocket(c);
}

}  // namespace testsupport
