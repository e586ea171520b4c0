// The TCP connection table: rows handed in through the table seam (real
// processes, real ids), and once the system's own table under Wine.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ProcTestUtil.h"
#include "core/Globals.h"
#include "core/PathUtil.h"
#include "inspection/ModGetStack.h"
#include "platform/TcpTable.h"
#include "support/Loopback.h"
#include "support/TestUtil.h"

namespace {

using platform::TcpRow;

using testsupport::Addr;
using testsupport::NetPort;
constexpr uint32_t kListen = testsupport::kTcpListen;
constexpr uint32_t kEstablished = testsupport::kTcpEstablished;

// A table that tells when it is given back.
class CountedTable : public platform::TcpTable {
public:
    CountedTable(std::vector<TcpRow> rows, int& released) : rows_(std::move(rows)), released_(released) {}
    ~CountedTable() override { ++released_; }
    uint32_t Count() const override { return static_cast<uint32_t>(rows_.size()); }
    TcpRow Row(uint32_t index) const override { return rows_.at(index); }

private:
    std::vector<TcpRow> rows_;
    int& released_;
};

// Hands out the queued tables, one per request; an empty optional is a failed request.
class TcpFixture : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetTcpTableSource([this]() -> std::unique_ptr<platform::TcpTable> {
            ++requests;
            if (queue.empty() || !queue.front().has_value()) {
                if (!queue.empty()) queue.pop_front();
                return nullptr;
            }
            auto rows = std::move(*queue.front());
            queue.pop_front();
            return std::make_unique<CountedTable>(std::move(rows), released);
        });
        ModGetStack::TcpConnections.assign(ModGetStack::kTcpSlots, {});
        ModGetStack::ResetRefreshCount();
    }
    void TearDown() override {
        // The module keeps the last table; put one there that outlives this fixture.
        platform::SetTcpTableSource([] { return platform::MakeTcpTable({}); });
        ModGetStack::GetRefreshTCP();
        platform::SetTcpTableSource(nullptr);
        ModGetStack::ResetRefreshCount();
    }

    void Queue(std::vector<TcpRow> rows) { queue.emplace_back(std::move(rows)); }
    void QueueFailure() { queue.emplace_back(std::nullopt); }
    static std::vector<TcpRow> Rows(size_t n) {
        return std::vector<TcpRow>(n, TcpRow{kEstablished, Addr(127, 0, 0, 1), NetPort(1), Addr(127, 0, 0, 1), NetPort(2), 0});
    }

    testsupport::TempDir dir;
    testsupport::AppPathGuard appPath{dir.Path()};
    testsupport::Restore<std::vector<ModGetStack::TcpConnection>> table{ModGetStack::TcpConnections};
    std::deque<std::optional<std::vector<TcpRow>>> queue;
    int requests = 0;
    int released = 0;
};

TEST_F(TcpFixture, RefreshReportsOnlyAChangedRowCount) {
    struct Step {
        int rows;  // -1: the request fails
        short changed;
        long entryCount;
    };
    const Step steps[] = {
        {0, 0, -1},   // an empty table: no change, nothing to walk
        {2, -1, 1},   // the first table with rows after start
        {2, 0, 1},
        {3, -1, 2},
        {-1, 0, 2},   // a failed request keeps the old table
        {3, 0, 2},
        {0, 0, -1},   // an empty table leaves the stored count alone...
        {3, 0, 2},    // ...so the same count again is no change
        {1, -1, 0},
    };
    for (const auto& s : steps) {
        if (s.rows < 0) QueueFailure();
        else Queue(Rows(static_cast<size_t>(s.rows)));
    }
    int k = 0;
    for (const auto& s : steps) {
        EXPECT_EQ(ModGetStack::GetRefreshTCP(), s.changed) << "step " << k;
        EXPECT_EQ(ModGetStack::GetEntryCount(), s.entryCount) << "step " << k;
        ++k;
    }
    // Switching the monitor on again forgets the count: the same count is a change.
    Queue(Rows(1));
    ModGetStack::ResetRefreshCount();
    EXPECT_EQ(ModGetStack::GetRefreshTCP(), -1);
}

TEST_F(TcpFixture, EachTableIsGivenBackWhenTheNextIsTaken) {
    Queue(Rows(1));
    Queue(Rows(2));
    QueueFailure();
    Queue(Rows(3));
    ModGetStack::GetRefreshTCP();
    EXPECT_EQ(released, 0);
    ModGetStack::GetRefreshTCP();
    EXPECT_EQ(released, 1);
    ModGetStack::GetRefreshTCP();  // failed: the second table stays in use
    EXPECT_EQ(released, 1);
    EXPECT_EQ(ModGetStack::GetEntryCount(), 1);
    ModGetStack::GetRefreshTCP();
    EXPECT_EQ(released, 2);
}

TEST_F(TcpFixture, CopiesRowsWithTrafficAtTheirOwnIndex) {
    const std::string exe = dir / "netowner.exe";
    ASSERT_TRUE(CopyFileA((proctest::BinFolder() + "proc_child.exe").c_str(), exe.c_str(), FALSE));
    proctest::Child child(exe, proctest::BinFolder() + "proc_module.dll");
    char selfPath[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, selfPath, MAX_PATH);
    const DWORD self = GetCurrentProcessId();
    const DWORD nobody = 0x7FFFFFF0;
    Queue({
        {kListen, Addr(0, 0, 0, 0), NetPort(8080), 0, 0, self},                                          // 0
        {kEstablished, Addr(10, 0, 0, 5), 0, 0, 0, self},                                                // 1: no traffic
        {kEstablished, Addr(127, 0, 0, 1), NetPort(50000), Addr(127, 0, 0, 1), NetPort(80), child.Pid()},  // 2
        {kEstablished, Addr(192, 168, 0, 1), NetPort(50001), Addr(93, 184, 216, 34), NetPort(443), nobody},  // 3
        {8, 0, 0, 0, NetPort(9), self},                                                                  // 4: remote port only
    });
    ModGetStack::TcpConnections[1].State = "untouched";
    ASSERT_EQ(ModGetStack::GetRefreshTCP(), -1);

    ModGetStack::LoadTcpEntries();
    ModlLoadProcess::LoadNTProcess();

    const auto& t = ModGetStack::TcpConnections;
    EXPECT_EQ(t[0].State, "2");
    EXPECT_EQ(ModGetStack::GetPort(t[0].LocalPort), 8080);
    EXPECT_EQ(ModMain::CutAtNull(t[0].ProcessName), "inspection_tests.exe");
    EXPECT_EQ(t[0].ImagePath, "");  // listening rows get no image path

    EXPECT_EQ(t[1].State, "untouched");
    EXPECT_EQ(t[1].ProcessName, "");

    EXPECT_EQ(t[2].State, "5");
    EXPECT_EQ(t[2].ProcessId, static_cast<long>(child.Pid()));
    EXPECT_EQ(ModMain::CutAtNull(t[2].ProcessName), "netowner.exe");
    EXPECT_EQ(t[2].ProcessName.size(), static_cast<size_t>(MAX_PATH));
    EXPECT_EQ(ModGetStack::GetIPAddress(t[2].RemoteAddress), "127.0.0.1");
    EXPECT_EQ(ModGetStack::GetPort(t[2].RemotePort), 80);
    EXPECT_EQ(proctest::Lower(t[2].ImagePath), proctest::Lower(child.Path()));

    EXPECT_EQ(t[3].ProcessName, "");  // no process has the id
    EXPECT_EQ(t[3].ImagePath, "");
    EXPECT_EQ(ModGetStack::GetIPAddress(t[3].LocalAddress), "192.168.0.1");

    EXPECT_EQ(t[4].State, "8");
    EXPECT_EQ(proctest::Lower(t[4].ImagePath), proctest::Lower(selfPath));  // ours, not listening
}

TEST_F(TcpFixture, RowsBeyondTheLastSlotAreNotCopied) {
    // Only the rows from index 2000 on carry traffic, so one name is looked up.
    std::vector<TcpRow> rows(2005);
    for (size_t r = 2000; r < rows.size(); ++r) rows[r] = {kEstablished, 0, NetPort(1000 + static_cast<int>(r)), 0, 0, 0};
    Queue(rows);
    ModGetStack::GetRefreshTCP();
    EXPECT_EQ(ModGetStack::GetEntryCount(), 2004);

    ModGetStack::LoadTcpEntries();
    ModlLoadProcess::LoadNTProcess();

    ASSERT_EQ(ModGetStack::TcpConnections.size(), static_cast<size_t>(ModGetStack::kTcpSlots));
    EXPECT_EQ(ModGetStack::GetPort(ModGetStack::TcpConnections[2000].LocalPort), 3000);
    EXPECT_EQ(ModGetStack::TcpConnections[1999].State, "");
}

TEST(TcpTexts, AddressesAndPortsReadInNetworkOrder) {
    EXPECT_EQ(ModGetStack::GetIPAddress(static_cast<long>(Addr(192, 168, 0, 1))), "192.168.0.1");
    EXPECT_EQ(ModGetStack::GetIPAddress(static_cast<long>(Addr(255, 255, 255, 255))), "255.255.255.255");
    EXPECT_EQ(ModGetStack::GetIPAddress(0), "0.0.0.0");
    const std::pair<long, long> ports[] = {{0x5000, 80}, {0x0100, 1}, {0xFFFF, 65535}, {0xBB01, 443}, {0, 0}};
    for (const auto& [raw, port] : ports) EXPECT_EQ(ModGetStack::GetPort(raw), port) << raw;
}

TEST(TcpSystemTable, ListsALoopbackConnectionOfThisProcess) {
    testsupport::LoopbackConnection connection;
    const int port = connection.Port();
    ASSERT_NE(port, 0);
    testsupport::Restore<std::vector<ModGetStack::TcpConnection>> table{ModGetStack::TcpConnections};

    // The system's table lists our listener and our connection...
    std::unique_ptr<platform::TcpTable> system = platform::TakeTcpTable();
    ASSERT_TRUE(system);
    bool listening = false, connected = false;
    for (uint32_t r = 0; r < system->Count(); ++r) {
        const TcpRow row = system->Row(r);
        if (row.LocalPort != NetPort(port)) continue;
        if (row.State == kListen) listening = true;
        if (row.State == kEstablished && row.RemoteAddress == Addr(127, 0, 0, 1)) connected = true;
    }
    EXPECT_TRUE(listening);
    EXPECT_TRUE(connected);
    system.reset();

    // ...and the copy takes a table of its own and fills the slots of its
    // rows with traffic (a crowded table's rows beyond the last slot excepted).
    ModGetStack::ResetRefreshCount();
    ASSERT_EQ(ModGetStack::GetRefreshTCP(), -1);
    ModGetStack::LoadTcpEntries();
    const long last = std::min(ModGetStack::GetEntryCount(), ModGetStack::kTcpSlots - 1);
    long copied = 0;
    for (long i = 0; i <= last; ++i)
        if (!ModGetStack::TcpConnections[static_cast<size_t>(i)].State.empty()) ++copied;
    EXPECT_GT(copied, 0);
}

}  // namespace
