#include "platform/TcpTable.h"

#include <windows.h>

#include <cstring>

namespace platform {
namespace {

constexpr DWORD kAfInet = 2;
constexpr int kTcpTableOwnerPidAll = 5;  // TCP_TABLE_OWNER_PID_ALL
// Row count, then rows of six 32-bit fields.
constexpr size_t kCountBytes = 4;
constexpr size_t kRowBytes = 24;
constexpr int kAttempts = 4;

using AllocateAndGetFn = DWORD(WINAPI*)(void** table, BOOL order, HANDLE heap, DWORD flags, DWORD family);
using GetExtendedFn = DWORD(WINAPI*)(void* table, DWORD* size, BOOL order, ULONG family, int tableClass, ULONG reserved);

TcpTableSource g_source;

template <class Fn>
Fn Export(const char* name) {
    HMODULE library = LoadLibraryA("iphlpapi.dll");
    return library ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library, name))) : nullptr;
}

TcpRow ReadRow(const unsigned char* table, uint32_t index) {
    uint32_t fields[6];
    std::memcpy(fields, table + kCountBytes + static_cast<size_t>(index) * kRowBytes, sizeof(fields));
    return {fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]};
}

uint32_t ReadCount(const unsigned char* table) {
    uint32_t count = 0;
    std::memcpy(&count, table, kCountBytes);
    return count;
}

// The table as AllocateAndGetTcpExTableFromStack hands it: a block of the
// process heap, given back when the table is dropped.
class HeapTable : public TcpTable {
public:
    explicit HeapTable(void* block) : block_(static_cast<unsigned char*>(block)) {}
    ~HeapTable() override { HeapFree(GetProcessHeap(), 0, block_); }
    HeapTable(const HeapTable&) = delete;
    HeapTable& operator=(const HeapTable&) = delete;
    uint32_t Count() const override { return ReadCount(block_); }
    TcpRow Row(uint32_t index) const override { return ReadRow(block_, index); }

private:
    unsigned char* block_;
};

// The table as GetExtendedTcpTable writes it into a buffer of ours.
class BufferTable : public TcpTable {
public:
    explicit BufferTable(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}
    uint32_t Count() const override {
        uint32_t count = ReadCount(bytes_.data());
        uint32_t room = static_cast<uint32_t>((bytes_.size() - kCountBytes) / kRowBytes);
        return count < room ? count : room;
    }
    TcpRow Row(uint32_t index) const override { return ReadRow(bytes_.data(), index); }

private:
    std::vector<unsigned char> bytes_;
};

class RowsTable : public TcpTable {
public:
    explicit RowsTable(std::vector<TcpRow> rows) : rows_(std::move(rows)) {}
    uint32_t Count() const override { return static_cast<uint32_t>(rows_.size()); }
    TcpRow Row(uint32_t index) const override { return rows_.at(index); }

private:
    std::vector<TcpRow> rows_;
};

std::unique_ptr<TcpTable> TakeSystemTable() {
    if (auto allocate = Export<AllocateAndGetFn>("AllocateAndGetTcpExTableFromStack")) {
        // The system counts the rows, then copies them: on a busy machine new
        // connections between the two make a request fail; the next one serves.
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            void* block = nullptr;
            if (allocate(&block, FALSE, GetProcessHeap(), 0, kAfInet) == NO_ERROR && block)
                return std::make_unique<HeapTable>(block);
        }
        // Still failing: the same rows are had from the newer request below.
    }
    auto extended = Export<GetExtendedFn>("GetExtendedTcpTable");
    if (!extended) return nullptr;
    // Connections come and go between the size query and the copy: ask again
    // while the buffer is too small.
    DWORD size = 0;
    std::vector<unsigned char> bytes;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        bytes.assign(size < kCountBytes ? kCountBytes : size, 0);
        DWORD rc = extended(bytes.data(), &size, FALSE, kAfInet, kTcpTableOwnerPidAll, 0);
        if (rc == NO_ERROR) return std::make_unique<BufferTable>(std::move(bytes));
        if (rc != ERROR_INSUFFICIENT_BUFFER) return nullptr;
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<TcpTable> TakeTcpTable() { return g_source ? g_source() : TakeSystemTable(); }

std::unique_ptr<TcpTable> MakeTcpTable(std::vector<TcpRow> rows) { return std::make_unique<RowsTable>(std::move(rows)); }

void SetTcpTableSource(TcpTableSource source) { g_source = std::move(source); }

}  // namespace platform
