#include "ui/NetworkPanel.h"

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/ErrorHandler.h"
#include "core/Globals.h"
#include "core/PathUtil.h"
#include "core/TextUtil.h"
#include "inspection/Collectors.h"
#include "inspection/ModGetStack.h"
#include "online/Http.h"
#include "platform/Seams.h"
#include "ui/FormControls.h"
#include "ui/Panels.h"
#include "ui/frmA.h"

namespace NetworkPanel {
namespace {

constexpr const char* kModule = "frmA";
constexpr const char* kList = "lvLSP";
constexpr const char* kAddress = "txtExIP";
constexpr const char* kMonitorLink = "Label14";
constexpr const char* kMonitor = "Timer3";
constexpr const char* kIcons = "Iml16";
constexpr const char* kUnknown = "Unknown";
constexpr const char* kNoAddress = "0.0.0.0";
constexpr long kListening = 2;
// Label14's colour while the monitor is off and while it is on: the selected
// and the idle link colours, both readable on the dark link column.
constexpr long kMonitorOffColor = qov::kSelectedLinkColor;
constexpr long kMonitorOnColor = qov::kIdleLinkColor;
// The shell's small icon of a file in the system image list: system icon
// index, small icon, shell icon size, display name, type name. Not the
// executable-type flag (0x2000): with it the call gives no icon at all.
constexpr UINT kIconQuery = SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_SHELLICONSIZE | SHGFI_DISPLAYNAME |
                            SHGFI_TYPENAME;
constexpr int kIconSize = 16;
constexpr COLORREF kIconMask = RGB(255, 0, 255);

// Row r of lvLSP (from 1) shows TcpConnections[g_rowRecords[r - 1]] (the row's tag).
std::vector<long> g_rowRecords;
bool g_refreshing = false;
// Bumped whenever the list is emptied on the user's word (the monitor switched
// off, the provider inspection). A refresh yields between its steps and rows;
// when it finds the count moved, the list it was building is no longer wanted
// and it stops, leaving the list empty.
unsigned long g_emptied = 0;

void EmptyList() {
    ++g_emptied;
    g_rowRecords.clear();
    if (qov::frmA* f = qov::frmA::Instance()) f->List(kList).Clear();
}

qov::frmA& Form() { return *qov::frmA::Instance(); }

void SetRowImage(HWND list, long row, int image) {
    LVITEMA item{};
    item.mask = LVIF_IMAGE;
    item.iItem = static_cast<int>(row - 1);
    item.iImage = image;
    SendMessageA(list, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

// Draws the small shell icon of `path` (nothing when the shell has none)
// onto a blank 16 x 16 picture and adds it to `images`.
void AddFileIcon(HIMAGELIST images, const std::string& path) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP picture = CreateCompatibleBitmap(screen, kIconSize, kIconSize);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, picture);
    RECT all{0, 0, kIconSize, kIconSize};
    HBRUSH blank = CreateSolidBrush(kIconMask);
    FillRect(dc, &all, blank);
    DeleteObject(blank);
    qov::Quietly([&] {
        if (path.empty()) return;
        SHFILEINFOA info{};
        auto system = reinterpret_cast<HIMAGELIST>(SHGetFileInfoA(path.c_str(), 0, &info, sizeof(info), kIconQuery));
        if (system) ImageList_Draw(system, info.iIcon, dc, 0, 0, ILD_TRANSPARENT);
    });
    SelectObject(dc, old);
    ImageList_AddMasked(images, picture, kIconMask);
    DeleteObject(picture);
    DeleteDC(dc);
}

}  // namespace

std::string TrimNull(const std::string& text) { return ModMain::CutAtNull(text); }

void RefreshList() {
    if (g_refreshing) return;
    g_refreshing = true;
    struct Done {
        ~Done() { g_refreshing = false; }
    } done;
    qov::ErrorTrap trap(kModule, "RefreshList");
    const unsigned long emptied = g_emptied;
    // Every yield below (and those inside the table reads) may run the user's
    // switch-off; from then on nothing more is added.
    auto stopped = [&] { return emptied != g_emptied || trap.Left(); };
    trap.Do([] {
        Form().List(kList).Clear();
        g_rowRecords.clear();
    });
    trap.Do([] { ModGetStack::LoadTcpEntries(); });
    qov::DoEvents();
    if (stopped()) return;
    trap.Do([] { ModlLoadProcess::LoadNTProcess(); });
    qov::DoEvents();
    if (stopped()) return;
    const long last = std::min(ModGetStack::GetEntryCount(), ModGetStack::kTcpSlots - 1);
    for (long i = 0; i <= last; ++i) {
        if (stopped()) return;
        trap.Do([&] {
            const ModGetStack::TcpConnection& record = ModGetStack::TcpConnections[static_cast<size_t>(i)];
            if (std::atol(record.State.c_str()) == kListening) return;
            qov::ListViewControl list = Form().List(kList);
            const std::string name = TrimNull(record.ProcessName);
            const long row = list.AddItem(name.empty() ? kUnknown : name);
            g_rowRecords.push_back(i);
            const std::string remote = ModGetStack::GetIPAddress(record.RemoteAddress);
            list.SetText(row, 2, std::to_string(record.ProcessId));
            list.SetText(row, 3, std::to_string(ModGetStack::GetPort(record.LocalPort)));
            list.SetText(row, 4, remote);
            list.SetText(row, 5, remote == kNoAddress ? "0" : std::to_string(ModGetStack::GetPort(record.RemotePort)));
            list.SetText(row, 6, ModMisc::GetHostFromIP(remote));
        });
        qov::DoEvents();
    }
    if (stopped()) return;
    trap.Do([] { GetAllIcons(); });
    qov::DoEvents();
    if (stopped()) return;
    trap.Do([] {
        qov::frmA& f = Form();
        qov::ListViewControl list = f.List(kList);
        list.SetSmallImages(f.ImageList(kIcons));
        for (long row = 1; row <= list.Count(); ++row) SetRowImage(list.hwnd(), row, static_cast<int>(row - 1));
    });
    qov::DoEvents();
    qov::DoEvents();
}

void GetAllIcons() {
    qov::ErrorTrap trap(kModule, "GetAllIcons");
    trap.Do([] {
        qov::frmA& f = Form();
        qov::ListViewControl list = f.List(kList);
        list.SetSmallImages(nullptr);
        HIMAGELIST images = f.ImageList(kIcons);
        ImageList_RemoveAll(images);
        for (long row = 1; row <= list.Count(); ++row) {
            std::string path;
            if (static_cast<size_t>(row) <= g_rowRecords.size())
                path = ModGetStack::TcpConnections[static_cast<size_t>(g_rowRecords[row - 1])].ImagePath;
            AddFileIcon(images, path);
        }
    });
}

void GetExternalIP() {
    qov::ErrorTrap trap(kModule, "GetExternalIP");
    trap.Do([] {
        const std::string reply = ModMain::RetrieveWebData(seams::ServiceUrl(ServicePath::kIpEcho));
        Form().SetText(kAddress, ModGeneral::CountFields(reply, ".") >= 3 ? reply : kUnknown);
    });
}

void ToggleMonitor() {
    qov::ErrorTrap trap(kModule, "Label14_MouseUp");
    trap.Do([] {
        qov::frmA& f = Form();
        if (f.TimerEnabled(kMonitor)) {
            f.SetTimerEnabledByName(kMonitor, false);
            EmptyList();
            f.SetForeColor(kMonitorLink, kMonitorOffColor);
        } else {
            // The monitor starts afresh: its first tick that sees rows fills the list.
            ModGetStack::ResetRefreshCount();
            f.SetTimerEnabledByName(kMonitor, true);
            f.SetForeColor(kMonitorLink, kMonitorOnColor);
        }
    });
}

void Timer3_Timer() {
    // A rebuild in progress yields to the message loop; a tick meanwhile
    // would take the count it is still to show.
    if (g_refreshing) return;
    qov::ErrorTrap trap(kModule, "Timer3_Timer");
    trap.Do([] {
        if (ModGetStack::GetRefreshTCP() == -1) RefreshList();
    });
    qov::DoEvents();
}

void InspectLSPLayer() {
    qov::ErrorTrap trap(kModule, "Label12_MouseUp");
    trap.Do([] { ModGeneral::LSPCheck(true); });
}

void Attach(qov::frmA& form) {
    form.OnMouseUp("Label12", InspectLSPLayer);
    form.OnMouseUp(kMonitorLink, ToggleMonitor);
    form.OnTimer(kMonitor, Timer3_Timer);
    qov::SetLspListReset(EmptyList);
}

}  // namespace NetworkPanel
