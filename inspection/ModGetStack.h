// The program-wide table of IPv4 TCP connections (ModGetStack::TcpConnections
// in core/Globals.h) that the network panel shows. ModGetStack takes the
// system's table and copies the rows that carry traffic; ModlLoadProcess puts
// process names and image paths beside them. The panel's timer asks
// GetRefreshTCP every tick and rebuilds its list only when the row count moved.
#pragma once

#include <string>

namespace ModGetStack {

// Takes a fresh table: -1 when it has rows and their count differs from the
// count of the previous call that saw rows, else 0 (also when the request
// failed; the old table then stays in use).
short GetRefreshTCP();
// Forgets the count seen last, so the next GetRefreshTCP that sees rows
// reports a change (the monitor being switched on).
void ResetRefreshCount();
// Copies the rows of the last table that have a remote address, a remote
// port or a local port into TcpConnections at their own index (at most the
// 2001 slots), with the owning process's name. Yields after each row.
void LoadTcpEntries();
// The row count of the last table minus one (-1 when it is empty or none was taken).
long GetEntryCount();
// Dotted text of the four bytes in memory order (network order gives the usual form).
std::string GetIPAddress(long address);
// The port number of a port in network byte order (its two low bytes swapped).
long GetPort(long port);

}  // namespace ModGetStack

namespace ModlLoadProcess {

// Sets the image path of every record (index 0 to GetEntryCount) that is not
// listening, from the main module of the process with its id. Processes that
// cannot be opened leave their records as they were.
void LoadNTProcess();
// The executable name of process `processId` from a system snapshot, as the
// snapshot's 260-character field (the name followed by NULs); "" when no
// process has that id.
std::string GetProcessName(long processId);

}  // namespace ModlLoadProcess
