// Clicking controls and answering the platform's modal dialogs (the file-open
// and folder dialogs, class "#32770") as a user would, for the panel tests: in
// this process from a timer that runs inside the dialog's own message loop,
// or in the real qov.exe from the test process.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace paneltest {

// While it lives, each modal dialog that this thread shows is handed to
// `answer` once (from a timer inside the dialog's message loop).
class DialogAnswerer {
public:
    using Answer = std::function<void(HWND dialog)>;
    explicit DialogAnswerer(Answer answer);
    ~DialogAnswerer();
    DialogAnswerer(const DialogAnswerer&) = delete;
    DialogAnswerer& operator=(const DialogAnswerer&) = delete;
    int Answered() const { return answered_; }

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
    Answer answer_;
    UINT_PTR timer_ = 0;
    HWND last_ = nullptr;
    int answered_ = 0;
};

// Types `path` as the file name of an open dialog and presses OK.
void ChooseFile(HWND dialog, const std::string& path);
// Selects `folder` in a folder dialog of this process and presses OK.
void ChooseFolder(HWND dialog, const std::string& folder);
// Presses Cancel.
void CancelDialog(HWND dialog);

// A press and release of the left button in the control, as the mouse gives them.
void Click(HWND control);

// The visible dialog window (class "#32770") of process `processId`, or nullptr.
HWND FindDialogOf(DWORD processId);

}  // namespace paneltest
