// The system's table of IPv4 TCP connections with the process that owns each.
//
// Windows XP and 2003 give it through AllocateAndGetTcpExTableFromStack (the
// table allocated from a heap the caller names); later Windows only through
// GetExtendedTcpTable. Both are looked up by name. Under Wine the owning
// process id is 0 on every row, so the source is a seam: tests hand in rows
// of their own (real connections, real process ids).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

// One row as the system gives it: state (2 = listening), addresses in
// network byte order, ports in network byte order in the low 16 bits.
struct TcpRow {
    uint32_t State = 0;
    uint32_t LocalAddress = 0;
    uint32_t LocalPort = 0;
    uint32_t RemoteAddress = 0;
    uint32_t RemotePort = 0;
    uint32_t OwningPid = 0;
};

// One table taken from the system, held (and its memory kept) until dropped.
class TcpTable {
public:
    virtual ~TcpTable() = default;
    virtual uint32_t Count() const = 0;
    virtual TcpRow Row(uint32_t index) const = 0;
};

// Takes a fresh table; nullptr when the request failed.
std::unique_ptr<TcpTable> TakeTcpTable();

// A table that holds `rows` (what a test's source hands back).
std::unique_ptr<TcpTable> MakeTcpTable(std::vector<TcpRow> rows);

// Replaces the system as the source of TakeTcpTable (nullptr: the system again).
using TcpTableSource = std::function<std::unique_ptr<TcpTable>()>;
void SetTcpTableSource(TcpTableSource source);

}  // namespace platform
