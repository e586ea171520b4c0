#include "support/Loopback.h"

#include <algorithm>

namespace testsupport {
namespace {

struct WinsockUser {
    WinsockUser() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~WinsockUser() { WSACleanup(); }
};

}  // namespace

void StartWinsock() { static WinsockUser winsock; }

SOCKET ListenOnLoopback(int port, int backlog, int& boundPort) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return s;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<u_short>(port));
    int len = sizeof(addr);
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(s, backlog) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    boundPort = ntohs(addr.sin_port);
    return s;
}

LoopbackConnection::LoopbackConnection() {
    StartWinsock();
    listener_ = ListenOnLoopback(0, 1, port_);
    if (listener_ == INVALID_SOCKET) return;
    client_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<u_short>(port_));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (client_ == INVALID_SOCKET || connect(client_, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0) return;
    server_ = accept(listener_, nullptr, nullptr);
    connected_ = server_ != INVALID_SOCKET;
}

LoopbackConnection::~LoopbackConnection() {
    for (SOCKET s : {server_, client_, listener_})
        if (s != INVALID_SOCKET) closesocket(s);
}

bool SendAll(SOCKET s, const char* data, size_t size) {
    size_t sent = 0;
    while (sent < size) {
        int n = send(s, data + sent, static_cast<int>(std::min<size_t>(size - sent, 1 << 16)), 0);
        if (n <= 0) return false;
        sent += n;
    }
    return true;
}

}  // namespace testsupport
