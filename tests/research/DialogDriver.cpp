/*
 * Drives a dialog from a 100 ms thread timer. The callback and the answered flag are file-wide, so
 * a new DialogDriver replaces the previous one's function. The timer fires only while this thread
 * dispatches messages, such as inside a modal dialog's loop.
 */
#include "DialogDriver.h"

#include <string>

namespace researchtest {
namespace {

std::function<bool(HWND)> g_answer;
bool g_answered = false;

BOOL CALLBACK FindDialog(HWND window, LPARAM found) {
    char className[32] = {};
    GetClassNameA(window, className, sizeof(className));
    if (std::string(className) == "#32770" && IsWindowVisible(window)) {
        *reinterpret_cast<HWND*>(found) = window;
        // FALSE stops the enumeration at the first match.
        return FALSE;
    }
    return TRUE;
}

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (g_answered) return;
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog) return;
    g_answered = g_answer(dialog);
}

}  // namespace

DialogDriver::DialogDriver(std::function<void(HWND)> answer)
    : DialogDriver(UntilDone{[answer = std::move(answer)](HWND dialog) {
          answer(dialog);
          return true;
      }}) {}

DialogDriver::DialogDriver(UntilDone answer) {
    g_answer = std::move(answer.answer);
    g_answered = false;
    timer_ = SetTimer(nullptr, 0, 100, Tick);
}

DialogDriver::~DialogDriver() { KillTimer(nullptr, timer_); }

bool DialogDriver::Answered() const { return g_answered; }

}  // namespace researchtest
