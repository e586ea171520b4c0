/*
 * Takes the system's IPv4 TCP table, copies the rows that carry traffic into the shared
 * TcpConnections slots, and adds process names and image paths beside them. GetRefreshTCP swaps a
 * new table into g_table. LoadTcpEntries holds its own reference, so a newer table taken while it
 * yields does not free the rows it is reading. LoadNTProcess matches the records by the ProcessId
 * that LoadTcpEntries wrote, so it belongs after that call.
 */
#include "inspection/ModGetStack.h"

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "core/ErrorHandler.h"
#include "core/Globals.h"
#include "inspection/clsRunProc.h"
#include "platform/TcpTable.h"

namespace ModGetStack {
namespace {

// The last table taken, shared so that a copy running while a newer table is
// taken (the copy yields to the message loop) keeps reading its own.
std::shared_ptr<platform::TcpTable> g_table;
// The row count of the last call that saw rows; 0 means none was seen, so the next table with rows
// reports a change.
uint32_t g_previousCount = 0;

// Compared with the record's State, which is the decimal text of the row's state; records in this
// state get no image path.
constexpr const char* kListening = "2";

}  // namespace

short GetRefreshTCP() {
    qov::ErrorTrap trap("ModGetStack", "GetRefreshTCP");
    short changed = 0;
    trap.Do([&] {
        std::unique_ptr<platform::TcpTable> table = platform::TakeTcpTable();
        if (!table) return;
        g_table = std::move(table);  // the table taken before is given back here
        uint32_t count = g_table->Count();
        if (count == 0) return;
        // With 40 rows seen before and 42 now, the result is -1; a next call that again sees 42
        // returns 0.
        changed = count != g_previousCount ? -1 : 0;
        g_previousCount = count;
    });
    return changed;
}

void ResetRefreshCount() { g_previousCount = 0; }

void LoadTcpEntries() {
    qov::ErrorTrap trap("ModGetStack", "LoadTcpEntries");
    // This copy keeps the table alive while DoEvents lets GetRefreshTCP replace g_table.
    std::shared_ptr<platform::TcpTable> table = g_table;
    if (!table) return;
    // The table has no room for rows beyond its last slot.
    uint32_t rows = std::min<uint32_t>(table->Count(), static_cast<uint32_t>(kTcpSlots));
    // One snapshot per process id and copy: a busy machine has thousands of
    // rows, most of them of a few processes (under Wine all of id 0).
    std::map<long, std::string> names;
    for (uint32_t r = 0; r < rows; ++r) {
        trap.Do([&] {
            platform::TcpRow row = table->Row(r);
            // A row with no remote address, no remote port and no local port is passed over, so
            // its slot keeps whatever an earlier load wrote there.
            if (row.RemoteAddress == 0 && row.RemotePort == 0 && row.LocalPort == 0) return;
            TcpConnection& record = TcpConnections[r];
            record.State = std::to_string(row.State);
            record.LocalAddress = static_cast<long>(row.LocalAddress);
            record.LocalPort = static_cast<long>(row.LocalPort);
            record.RemoteAddress = static_cast<long>(row.RemoteAddress);
            record.RemotePort = static_cast<long>(row.RemotePort);
            record.ProcessId = static_cast<long>(row.OwningPid);
            auto known = names.find(record.ProcessId);
            if (known == names.end())
                known = names.emplace(record.ProcessId, ModlLoadProcess::GetProcessName(record.ProcessId)).first;
            record.ProcessName = known->second;
        });
        // Yields after every row, skipped ones included.
        qov::DoEvents();
    }
}

// A table of 5 rows gives 4, the index of its last row.
long GetEntryCount() { return g_table ? static_cast<long>(g_table->Count()) - 1 : -1; }

std::string GetIPAddress(long address) {
    uint32_t value = static_cast<uint32_t>(address);
    return std::to_string(value & 0xFF) + "." + std::to_string((value >> 8) & 0xFF) + "." +
           std::to_string((value >> 16) & 0xFF) + "." + std::to_string((value >> 24) & 0xFF);
}

// A value of 0x5000 becomes 0x0050, that is port 80.
long GetPort(long port) { return ((port & 0xFF) << 8) | ((port >> 8) & 0xFF); }

}  // namespace ModGetStack

namespace ModlLoadProcess {

void LoadNTProcess() {
    qov::ErrorTrap trap("ModlLoadProcess", "LoadNTProcess");
    std::vector<DWORD> ids;
    trap.Do([&] { ids = clsRunProc::ProcessIds(); });
    qov::DoEvents();
    for (DWORD id : ids) {
        trap.Do([&] {
            std::vector<std::string> modules;
            if (!clsRunProc::ProcessModules(id, modules) || modules.empty()) return;
            // Clamped to the last slot; a GetEntryCount of -1 runs no iteration.
            long last = std::min(ModGetStack::GetEntryCount(), ModGetStack::kTcpSlots - 1);
            for (long i = 0; i <= last; ++i) {
                ModGetStack::TcpConnection& record = ModGetStack::TcpConnections[static_cast<size_t>(i)];
                if (record.State != ModGetStack::kListening && record.ProcessId == static_cast<long>(id))
                    record.ImagePath = modules.front();
            }
        });
    }
}

std::string GetProcessName(long processId) {
    qov::ErrorTrap trap("ModlLoadProcess", "GetProcessName");
    std::string name;
    trap.Do([&] {
        // Takes a new snapshot on every call, which is why LoadTcpEntries caches the names per
        // process id.
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPHEAPLIST | TH32CS_SNAPPROCESS | TH32CS_SNAPTHREAD |
                                                       TH32CS_SNAPMODULE,
                                                   0);
        if (snapshot == INVALID_HANDLE_VALUE) return;
        std::unique_ptr<void, decltype(&CloseHandle)> guard(snapshot, &CloseHandle);
        PROCESSENTRY32 entry{};
        entry.dwSize = sizeof(entry);
        for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
            if (static_cast<long>(entry.th32ProcessID) != processId) continue;
            // Copies the whole fixed field, so the name keeps the NULs that pad it.
            name.assign(entry.szExeFile, sizeof(entry.szExeFile));
            break;
        }
    });
    return name;
}

}  // namespace ModlLoadProcess
