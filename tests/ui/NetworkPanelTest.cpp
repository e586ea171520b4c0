// The network panel: the external address from the service's echo page, the
// connection monitor over rows of real processes handed in through the table
// seam, and the real program over the system's own table.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "PanelDialogs.h"
#include "core/Globals.h"
#include "inspection/ModGetStack.h"
#include "online/Http.h"
#include "platform/TcpTable.h"
#include "support/GuiTest.h"
#include "support/Loopback.h"
#include "support/QovProcess.h"
#include "support/ServiceStandIn.h"
#include "support/TestUtil.h"
#include "ui/FormControls.h"
#include "ui/NetworkPanel.h"
#include "ui/Panels.h"
#include "ui/frmA.h"

namespace {

using platform::TcpRow;

const std::string kArtifacts = QOV_ARTIFACTS_DIR;
constexpr long kMonitorOnColor = qov::kIdleLinkColor;
constexpr long kMonitorOffColor = qov::kSelectedLinkColor;
using testsupport::Addr;
using testsupport::NetPort;
constexpr uint32_t kListen = testsupport::kTcpListen;
constexpr uint32_t kEstablished = testsupport::kTcpEstablished;

// A real process of ours with a known id and file.
class Owner {
public:
    explicit Owner(const std::string& exe) : path_(exe) {
        char self[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, self, MAX_PATH);
        std::string bin(self);
        bin = bin.substr(0, bin.rfind('\\') + 1);
        CopyFileA((bin + "proc_child.exe").c_str(), exe.c_str(), FALSE);
        std::string command = "\"" + exe + "\" wait \"" + bin + "proc_module.dll\" qov_netpanel_" +
                              std::to_string(GetCurrentProcessId());
        HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, ("qov_netpanel_" + std::to_string(GetCurrentProcessId())).c_str());
        STARTUPINFOA startup{};
        startup.cb = sizeof(startup);
        if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                           &startup, &info_))
            WaitForSingleObject(ready, 20000);
        CloseHandle(ready);
    }
    ~Owner() {
        if (!info_.hProcess) return;
        TerminateProcess(info_.hProcess, 1);
        WaitForSingleObject(info_.hProcess, 5000);
        CloseHandle(info_.hThread);
        CloseHandle(info_.hProcess);
    }
    DWORD Pid() const { return info_.dwProcessId; }

private:
    std::string path_;
    PROCESS_INFORMATION info_{};
};

struct NetworkPanelTest : ::testing::Test {
    testsupport::TempDir dir;
    testsupport::AppPathGuard app{dir.Path()};
    testsupport::SeamRecorder seams;
    testsupport::ServiceStandIn service;
    testsupport::Restore<std::vector<ModGetStack::TcpConnection>> table{ModGetStack::TcpConnections};
    std::vector<TcpRow> rows;  // what the next table request gets
    int requests = 0;
    qov::frmA* form = nullptr;

    void SetUp() override {
        service.UseForProgram();
        ModGetStack::TcpConnections.assign(ModGetStack::kTcpSlots, {});
        platform::SetTcpTableSource([this] {
            ++requests;
            return platform::MakeTcpTable(rows);
        });
        form = qov::frmA::Create();
    }
    void TearDown() override {
        qov::frmA::Destroy();
        platform::SetTcpTableSource([] { return platform::MakeTcpTable({}); });
        ModGetStack::GetRefreshTCP();
        platform::SetTcpTableSource(nullptr);
        ModGetStack::ResetRefreshCount();
    }
    qov::ListViewControl List() const { return form->List("lvLSP"); }
    std::vector<std::string> Row(long row) const {
        std::vector<std::string> texts;
        for (long column = 1; column <= 6; ++column) texts.push_back(List().Text(row, column));
        return texts;
    }
    int RowImage(long row) const {
        LVITEMA item{};
        item.mask = LVIF_IMAGE;
        item.iItem = static_cast<int>(row - 1);
        SendMessageA(List().hwnd(), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
        return item.iImage;
    }
    // Waits until `requests` has grown by `ticks` table requests (monitor ticks).
    bool Ticks(int ticks) {
        const int until = requests + ticks;
        return testsupport::PumpUntil([&] { return requests >= until; }, 5000);
    }
};

TEST_F(NetworkPanelTest, ShowsTheAddressTheEchoPageGivesWhenItHasThreeDots) {
    const std::pair<const char*, const char*> cases[] = {
        {"203.0.113.7", "203.0.113.7"},
        {"Your address is 203.0.113.7 today", "Your address is 203.0.113.7 today"},
        {"10.1.2", "Unknown"},
        {"", "Unknown"},
    };
    for (const auto& [reply, shown] : cases) {
        service.Answer(ServicePath::kIpEcho, reply);
        form->SwitchActionWindow("lsp");
        EXPECT_EQ(form->Text("txtExIP"), shown) << reply;
    }
    EXPECT_EQ(service.TargetsFor(ServicePath::kIpEcho).size(), 4u) << "fetched at every showing";
}

TEST_F(NetworkPanelTest, MonitorListsConnectionsWithTrafficAndRefreshesOnlyOnAChangedCount) {
    Owner owner(dir / "talker.exe");
    ASSERT_NE(owner.Pid(), 0u);
    const DWORD nobody = 0x7FFFFFF0;
    rows = {
        {kListen, Addr(0, 0, 0, 0), NetPort(8080), 0, 0, owner.Pid()},
        {kEstablished, Addr(127, 0, 0, 1), NetPort(50000), Addr(127, 0, 0, 1), NetPort(8080), owner.Pid()},
        {kEstablished, Addr(127, 0, 0, 1), NetPort(50001), Addr(0, 0, 0, 0), NetPort(4444), nobody},
    };
    form->SwitchActionWindow("lsp");
    HWND link = form->Control("Label14");

    paneltest::Click(link);
    EXPECT_TRUE(form->TimerEnabled("Timer3"));
    EXPECT_EQ(form->ForeColor("Label14"), kMonitorOnColor);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return List().Count() == 2; }));
    // The listening row is left out; the others keep the table's order.
    EXPECT_EQ(Row(1), (std::vector<std::string>{"talker.exe", std::to_string(owner.Pid()), "50000", "127.0.0.1",
                                                "8080", "localhost"}));
    EXPECT_EQ(Row(2)[0], "Unknown");
    EXPECT_EQ(Row(2)[3], "0.0.0.0");
    EXPECT_EQ(Row(2)[4], "0") << "no remote address, no remote port";
    // One icon per row, at the row's own index.
    EXPECT_EQ(ImageList_GetImageCount(form->ImageList("Iml16")), 2);
    EXPECT_EQ(RowImage(1), 0);
    EXPECT_EQ(RowImage(2), 1);

    // The same count: the list is not rebuilt (a mark on it stays).
    List().SetText(1, 6, "mark");
    ASSERT_TRUE(Ticks(3));
    EXPECT_EQ(List().Text(1, 6), "mark");
    // Another count: rebuilt.
    rows.push_back({kEstablished, Addr(127, 0, 0, 1), NetPort(50002), Addr(127, 0, 0, 1), NetPort(80), owner.Pid()});
    ASSERT_TRUE(testsupport::PumpUntil([&] { return List().Count() == 3; }));
    EXPECT_EQ(List().Text(1, 6), "localhost");

    // Off: the list empties at once.
    paneltest::Click(link);
    EXPECT_FALSE(form->TimerEnabled("Timer3"));
    EXPECT_EQ(form->ForeColor("Label14"), kMonitorOffColor);
    EXPECT_EQ(List().Count(), 0);
    // On again with the count unchanged: the first tick fills the list all the same.
    paneltest::Click(link);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return List().Count() == 3; }));
    paneltest::Click(link);
}

TEST_F(NetworkPanelTest, ARefreshIsNotEnteredAgainWhileItRuns) {
    // A table whose rows, as they are read, run the monitor's tick and a
    // second refresh, as the yields inside a refresh let them.
    struct ReentrantTable : platform::TcpTable {
        std::vector<TcpRow> rows;
        int* nested;
        uint32_t Count() const override { return static_cast<uint32_t>(rows.size()); }
        TcpRow Row(uint32_t index) const override {
            ++*nested;
            NetworkPanel::Timer3_Timer();
            NetworkPanel::RefreshList();
            return rows.at(index);
        }
    };
    int nested = 0;
    platform::SetTcpTableSource([&]() -> std::unique_ptr<platform::TcpTable> {
        ++requests;
        auto t = std::make_unique<ReentrantTable>();
        t->rows = {{kEstablished, Addr(127, 0, 0, 1), NetPort(1), Addr(127, 0, 0, 1), NetPort(2), 0},
                   {kEstablished, Addr(127, 0, 0, 1), NetPort(3), Addr(127, 0, 0, 1), NetPort(4), 0}};
        t->nested = &nested;
        return t;
    });
    ASSERT_EQ(ModGetStack::GetRefreshTCP(), -1);
    ASSERT_EQ(requests, 1);
    NetworkPanel::RefreshList();
    EXPECT_EQ(nested, 2);
    EXPECT_EQ(requests, 1) << "no tick took a table during the refresh";
    EXPECT_EQ(List().Count(), 2);
}

// The user switches the monitor off, or inspects the providers, while a
// refresh yields between the rows it reads: the refresh stops there and the
// list stays empty instead of filling up again with the rest.
TEST_F(NetworkPanelTest, ARefreshStopsWhenTheUserEmptiesTheListMeanwhile) {
    // A table that, as its first row is read, clicks `link` through the queue,
    // as a user's click arrives while the refresh runs.
    struct ClickingTable : platform::TcpTable {
        std::vector<TcpRow> rows;
        HWND link = nullptr;
        bool* clicked = nullptr;
        uint32_t Count() const override { return static_cast<uint32_t>(rows.size()); }
        TcpRow Row(uint32_t index) const override {
            if (!*clicked) {
                PostMessageA(link, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
                PostMessageA(link, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
                *clicked = true;
            }
            return rows.at(index);
        }
    };
    form->SwitchActionWindow("lsp");
    for (const char* link : {"Label14", "Label12"}) {
        SCOPED_TRACE(link);
        bool clicked = false;
        platform::SetTcpTableSource([&]() -> std::unique_ptr<platform::TcpTable> {
            ++requests;
            auto t = std::make_unique<ClickingTable>();
            t->rows = {{kEstablished, Addr(127, 0, 0, 1), NetPort(1), Addr(127, 0, 0, 1), NetPort(2), 0},
                       {kEstablished, Addr(127, 0, 0, 1), NetPort(3), Addr(127, 0, 0, 1), NetPort(4), 0},
                       {kEstablished, Addr(127, 0, 0, 1), NetPort(5), Addr(127, 0, 0, 1), NetPort(6), 0}};
            t->link = form->Control(link);
            t->clicked = &clicked;
            return t;
        });
        paneltest::Click(form->Control("Label14"));
        ASSERT_TRUE(form->TimerEnabled("Timer3"));
        // The refresh runs inside the tick's dispatch: when the click has been
        // posted and the pump is back, the refresh is over.
        ASSERT_TRUE(testsupport::PumpUntil([&] { return clicked; }));
        EXPECT_EQ(List().Count(), 0);
        EXPECT_EQ(form->TimerEnabled("Timer3"), std::string(link) != "Label14");
        if (!form->TimerEnabled("Timer3")) continue;
        // The monitor still runs: its next ticks see the same count and leave
        // the list as it is.
        ASSERT_TRUE(Ticks(2));
        EXPECT_EQ(List().Count(), 0);
        paneltest::Click(form->Control("Label14"));
    }
}

TEST(NetworkPanelText, TrimNullCutsAtTheFirstNul) {
    EXPECT_EQ(NetworkPanel::TrimNull(std::string("abc\0def", 7)), "abc");
    EXPECT_EQ(NetworkPanel::TrimNull("abc"), "abc");
    EXPECT_EQ(NetworkPanel::TrimNull(std::string("\0x", 2)), "");
    EXPECT_EQ(NetworkPanel::TrimNull(""), "");
}

// The real program over the system's own table: a loopback connection of this
// test shows with its ports and host name.
TEST(QovExeNetwork, ShowsTheAddressAndMonitorsALoopbackConnection) {
    testsupport::LoopbackConnection connection;
    const int port = connection.Port();
    ASSERT_NE(port, 0);

    testsupport::ServiceStandIn service;
    service.Answer(ServicePath::kIpEcho, "198.51.100.23");
    service.WriteHostSetting();
    testsupport::QovProcess qov;
    ASSERT_TRUE(qov.WaitForWindow());
    qov.Click("lblActionLSP");
    ASSERT_TRUE(qov.WaitUntil([&] { return qov.Visible("picLSP"); }));
    EXPECT_TRUE(qov.WaitUntil([&] { return qov.Caption("txtExIP") == "198.51.100.23"; }));

    qov.Click("Label14");
    // Our connection puts at least one loopback row into the table. On a busy
    // machine the table holds thousands of rows of other programs (their
    // count moves all the time, and each take of the table costs seconds
    // under Wine), so only the first rows are read: any loopback row among
    // them carries the loopback host name.
    auto loopbackRowShows = [&] {
        const long count = std::min(qov.ListCount("lvLSP"), 50L);
        for (long row = 1; row <= count; ++row)
            if (qov.ListText("lvLSP", row, 4) == "127.0.0.1") return qov.ListText("lvLSP", row, 6) == "localhost";
        return false;
    };
    EXPECT_TRUE(qov.WaitUntil(loopbackRowShows, 60000));
    qov.SaveScreenshot(kArtifacts + "\\network_panel.bmp");

    qov.Click("Label14");
    EXPECT_TRUE(qov.WaitUntil([&] { return qov.ListCount("lvLSP") == 0; }, 30000));
}

}  // namespace
