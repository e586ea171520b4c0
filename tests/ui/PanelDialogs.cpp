#include "PanelDialogs.h"

#include <shlobj.h>

#include "support/GuiTest.h"

namespace paneltest {
namespace {

DialogAnswerer* g_answerer = nullptr;

constexpr int kFileNameCombo = 0x47C;  // cmb13 of the explorer-style open dialog
constexpr int kFileNameEdit = 0x480;   // edt1 of the older one

bool IsDialog(HWND window) {
    char name[16] = {};
    GetClassNameA(window, name, sizeof(name));
    return lstrcmpA(name, "#32770") == 0 && IsWindowVisible(window);
}

struct Search {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK FindInThread(HWND window, LPARAM data) {
    if (!IsDialog(window)) return TRUE;
    *reinterpret_cast<HWND*>(data) = window;
    return FALSE;
}

BOOL CALLBACK FindInProcess(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->processId || !IsDialog(window)) return TRUE;
    search->found = window;
    return FALSE;
}

void PressButton(HWND dialog, int id) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

}  // namespace

DialogAnswerer::DialogAnswerer(Answer answer) : answer_(std::move(answer)) {
    g_answerer = this;
    timer_ = SetTimer(nullptr, 0, 50, &DialogAnswerer::Tick);
}

DialogAnswerer::~DialogAnswerer() {
    KillTimer(nullptr, timer_);
    g_answerer = nullptr;
}

void CALLBACK DialogAnswerer::Tick(HWND, UINT, UINT_PTR, DWORD) {
    DialogAnswerer* self = g_answerer;
    if (!self) return;
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindInThread, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog || dialog == self->last_) return;
    self->last_ = dialog;
    ++self->answered_;
    self->answer_(dialog);
}

void ChooseFile(HWND dialog, const std::string& path) {
    HWND edit = GetDlgItem(dialog, kFileNameEdit);
    if (!edit) edit = FindWindowExA(GetDlgItem(dialog, kFileNameCombo), nullptr, "Edit", nullptr);
    if (!edit) edit = GetDlgItem(dialog, kFileNameCombo);
    // WM_SETTEXT reaches a control of another process too (SetWindowText does not).
    SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    PressButton(dialog, IDOK);
}

void ChooseFolder(HWND dialog, const std::string& folder) {
    // The dialog may still be filling its tree when it first shows: select
    // again after its pending messages have been served.
    SendMessageA(dialog, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(folder.c_str()));
    testsupport::PumpMessages(200);
    SendMessageA(dialog, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(folder.c_str()));
    PressButton(dialog, IDOK);
}

void Click(HWND control) {
    SendMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
    SendMessageA(control, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
}

void CancelDialog(HWND dialog) { PressButton(dialog, IDCANCEL); }

HWND FindDialogOf(DWORD processId) {
    Search search{processId, nullptr};
    EnumWindows(FindInProcess, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace paneltest
