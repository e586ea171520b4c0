// What the loopback stand-ins of the service's servers share: Windows Sockets
// started once for the test process, a listening socket on 127.0.0.1, sending
// a whole buffer, and the accept loop of the listening thread.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace testsupport {

// Starts Windows Sockets 2.2 on the first call; it stays started until the
// test process ends.
void StartWinsock();

// A socket listening on 127.0.0.1 at `port` (0: any free port) with room for
// `backlog` waiting connections; `boundPort` is set to the port it got.
// INVALID_SOCKET when none can be had.
SOCKET ListenOnLoopback(int port, int backlog, int& boundPort);

// A TCP connection over 127.0.0.1 held open by this process while the object
// lives: a listener on a free port, a client connected to it, and the
// accepted side. Starts Winsock.
class LoopbackConnection {
public:
    LoopbackConnection();
    ~LoopbackConnection();
    LoopbackConnection(const LoopbackConnection&) = delete;
    LoopbackConnection& operator=(const LoopbackConnection&) = delete;
    // The listener's port; 0 when no connection could be made.
    int Port() const { return connected_ ? port_ : 0; }

private:
    SOCKET listener_ = INVALID_SOCKET, client_ = INVALID_SOCKET, server_ = INVALID_SOCKET;
    int port_ = 0;
    bool connected_ = false;
};

// Rows of the TCP table as the system writes them: the address a.b.c.d and a
// port in network byte order, and two of the states.
inline uint32_t Addr(int a, int b, int c, int d) {
    return static_cast<uint32_t>(a) | static_cast<uint32_t>(b) << 8 | static_cast<uint32_t>(c) << 16 |
           static_cast<uint32_t>(d) << 24;
}
inline uint32_t NetPort(int port) { return htons(static_cast<u_short>(port)); }
inline constexpr uint32_t kTcpListen = 2;
inline constexpr uint32_t kTcpEstablished = 5;

// Sends all of `data`; false when the connection failed first.
bool SendAll(SOCKET s, const char* data, size_t size);

// Accepts connections on `listener` and hands each to `serve` until `stop` is
// set (the owner sets it, then closes the listener to end the wait).
template <class Serve>
void AcceptUntilStopped(SOCKET listener, const std::atomic<bool>& stop, Serve serve) {
    while (!stop) {
        SOCKET c = accept(listener, nullptr, nullptr);
        if (c == INVALID_SOCKET) {
            if (stop) break;
            continue;
        }
        serve(c);
    }
}

}  // namespace testsupport
