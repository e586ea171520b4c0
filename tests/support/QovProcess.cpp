#include "support/QovProcess.h"

#include <commctrl.h>

#include <vector>

#include "support/GuiTest.h"
#include "ui/FormControls.h"

namespace testsupport {

namespace {

constexpr DWORD kMessageTimeoutMs = 5000;

LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(window, message, wParam, lParam, SMTO_NORMAL, kMessageTimeoutMs, &result)) return -1;
    return static_cast<LRESULT>(result);
}

// Memory in the program's own address space, for the messages whose
// pointers are not carried across processes (list view and tree items).
class RemoteBuffer {
public:
    RemoteBuffer(HANDLE process, size_t size) : process_(process) {
        address_ = VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    }
    ~RemoteBuffer() {
        if (address_) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
    }
    RemoteBuffer(const RemoteBuffer&) = delete;
    RemoteBuffer& operator=(const RemoteBuffer&) = delete;
    char* Address() const { return static_cast<char*>(address_); }
    void Write(size_t offset, const void* data, size_t size) const {
        WriteProcessMemory(process_, Address() + offset, data, size, nullptr);
    }
    void Read(size_t offset, void* data, size_t size) const {
        ReadProcessMemory(process_, Address() + offset, data, size, nullptr);
    }

private:
    HANDLE process_;
    void* address_ = nullptr;
};

// The first visible top-level window of the process that `match` accepts.
HWND FindProcessWindow(DWORD processId, const std::function<bool(HWND)>& match) {
    struct Search {
        DWORD processId;
        const std::function<bool(HWND)>* match;
        HWND found;
    } search{processId, &match, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner != s->processId || !IsWindowVisible(window) || !(*s->match)(window)) return TRUE;
            s->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace

std::string TestProgramFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    return folder.substr(0, folder.find_last_of('\\'));
}

QovProcess::QovProcess(const std::string& arguments) {
    const std::string from = TestProgramFolder();
    for (const char* file : {"qov.exe", "hasher.dll", "ce.sig"})
        CopyFileA((from + "\\" + file).c_str(), (folder_ / file).c_str(), FALSE);
    std::string command = "\"" + (folder_ / "qov.exe") + "\"";
    if (!arguments.empty()) command += " " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder_.Path().c_str(), &startup,
                       &info)) {
        process_ = info.hProcess;
        processId_ = info.dwProcessId;
        CloseHandle(info.hThread);
    }
}

QovProcess::~QovProcess() {
    if (process_) {
        if (Running()) {
            TerminateProcess(process_, 1);
            WaitForSingleObject(process_, 5000);
        }
        CloseHandle(process_);
    }
}

bool QovProcess::WaitUntil(const std::function<bool()>& done, int timeoutMs) const {
    const DWORD start = GetTickCount();
    while (!done()) {
        if (static_cast<int>(GetTickCount() - start) > timeoutMs) return false;
        PumpMessages(20);
    }
    return true;
}

bool QovProcess::WaitForWindow(int timeoutMs) {
    if (!process_) return false;
    return WaitUntil(
        [&] {
            window_ = FindProcessWindow(processId_, [](HWND window) {
                char caption[64] = {};
                GetWindowTextA(window, caption, sizeof(caption));
                return std::string(caption) == "QOV Vantor";
            });
            return window_ != nullptr;
        },
        timeoutMs);
}

HWND QovProcess::Dialog() const {
    return FindProcessWindow(processId_, [](HWND window) {
        char className[32] = {};
        GetClassNameA(window, className, sizeof(className));
        return std::string(className) == "#32770";
    });
}

bool QovProcess::WaitForExit(int timeoutMs) {
    return process_ && WaitForSingleObject(process_, static_cast<DWORD>(timeoutMs)) == WAIT_OBJECT_0;
}

DWORD QovProcess::ExitCode() const {
    DWORD code = STILL_ACTIVE;
    if (process_) GetExitCodeProcess(process_, &code);
    return code;
}

bool QovProcess::Running() const { return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

HWND QovProcess::Control(const std::string& name) const { return qov::FindFormControl(window_, name); }

std::string QovProcess::Caption(const std::string& name) const {
    HWND control = Control(name);
    if (!control) return {};
    std::string text(8192, '\0');
    const LRESULT length = Send(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return text;
}

bool QovProcess::Visible(const std::string& name) const {
    HWND control = Control(name);
    return control && (GetWindowLongPtrA(control, GWL_STYLE) & WS_VISIBLE) != 0;
}

bool QovProcess::Enabled(const std::string& name) const {
    HWND control = Control(name);
    return control && IsWindowEnabled(control);
}

long QovProcess::ForeColor(const std::string& name) const {
    HWND control = Control(name);
    return control ? static_cast<long>(reinterpret_cast<INT_PTR>(GetPropA(control, "QOV_ForeColor"))) : -1;
}

long QovProcess::BackColor(const std::string& name) const {
    HWND control = Control(name);
    return control ? static_cast<long>(reinterpret_cast<INT_PTR>(GetPropA(control, "QOV_BackColor"))) : -1;
}

int QovProcess::Value(const std::string& name) const {
    HWND control = Control(name);
    return control && Send(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
}

void QovProcess::Click(const std::string& name) {
    HWND control = Control(name);
    if (!control) return;
    char className[64] = {};
    GetClassNameA(control, className, sizeof(className));
    if (lstrcmpiA(className, "Button") == 0) {
        PostMessageA(control, BM_CLICK, 0, 0);
        return;
    }
    PostMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    PostMessageA(control, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
}

void QovProcess::SetText(const std::string& name, const std::string& text) {
    if (HWND control = Control(name)) Send(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

long QovProcess::ListCount(const std::string& name) const {
    HWND control = Control(name);
    return control ? static_cast<long>(Send(control, LVM_GETITEMCOUNT, 0, 0)) : 0;
}

std::string QovProcess::ListText(const std::string& name, long row, long column) const {
    HWND control = Control(name);
    if (!control) return {};
    constexpr size_t kText = 4096;
    RemoteBuffer remote(process_, sizeof(LVITEMA) + kText);
    LVITEMA item{};
    item.iSubItem = static_cast<int>(column - 1);
    item.pszText = remote.Address() + sizeof(LVITEMA);
    item.cchTextMax = kText;
    remote.Write(0, &item, sizeof(item));
    const LRESULT length = Send(control, LVM_GETITEMTEXTA, static_cast<WPARAM>(row - 1),
                                reinterpret_cast<LPARAM>(remote.Address()));
    if (length <= 0) return {};
    std::string text(static_cast<size_t>(length), '\0');
    remote.Read(sizeof(LVITEMA), text.data(), text.size());
    return text;
}

bool QovProcess::ListChecked(const std::string& name, long row) const {
    HWND control = Control(name);
    if (!control) return false;
    const LRESULT state = Send(control, LVM_GETITEMSTATE, static_cast<WPARAM>(row - 1), LVIS_STATEIMAGEMASK);
    return ((state & LVIS_STATEIMAGEMASK) >> 12) == 2;
}

void QovProcess::SetListChecked(const std::string& name, long row, bool checked) {
    HWND control = Control(name);
    if (!control) return;
    RemoteBuffer remote(process_, sizeof(LVITEMA));
    LVITEMA item{};
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.state = INDEXTOSTATEIMAGEMASK(checked ? 2 : 1);
    remote.Write(0, &item, sizeof(item));
    Send(control, LVM_SETITEMSTATE, static_cast<WPARAM>(row - 1), reinterpret_cast<LPARAM>(remote.Address()));
}

long QovProcess::ListBoxCount(const std::string& name) const {
    HWND control = Control(name);
    return control ? static_cast<long>(Send(control, LB_GETCOUNT, 0, 0)) : 0;
}

std::string QovProcess::ListBoxText(const std::string& name, long index) const {
    HWND control = Control(name);
    if (!control) return {};
    const LRESULT length = Send(control, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length <= 0) return {};
    // The system carries a list box's text across processes itself, but only
    // the wide message: the ANSI one (converted in this process) ends the
    // program owning the list under Wine 8.
    std::wstring wide(static_cast<size_t>(length) + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(control, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(wide.data()),
                             SMTO_ABORTIFHUNG, 5000, &copied))
        return {};
    wide.resize(static_cast<size_t>(copied));
    const int bytes = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), text.data(), bytes, nullptr, nullptr);
    return text;
}

long QovProcess::TreeCount(const std::string& name) const {
    HWND control = Control(name);
    return control ? static_cast<long>(Send(control, TVM_GETCOUNT, 0, 0)) : 0;
}

bool QovProcess::SaveScreenshot(const std::string& path) const {
    if (!window_) return false;
    RECT area{};
    GetWindowRect(window_, &area);
    HDC screen = GetDC(nullptr);
    Pixels pixels = CaptureDC(screen, area.left, area.top, area.right - area.left, area.bottom - area.top);
    ReleaseDC(nullptr, screen);
    return pixels.SaveBmp(path);
}

}  // namespace testsupport
