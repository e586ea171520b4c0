// Answers a modal dialog of this thread as a user would: a timer finds the
// first visible "#32770" window and hands it to the test's function once, or
// (UntilDone) on every tick until the function says the dialog took its answer.
#pragma once

#include <windows.h>

#include <functional>

namespace researchtest {

class DialogDriver {
public:
    explicit DialogDriver(std::function<void(HWND dialog)> answer);
    struct UntilDone {
        std::function<bool(HWND dialog)> answer;
    };
    explicit DialogDriver(UntilDone answer);
    ~DialogDriver();
    DialogDriver(const DialogDriver&) = delete;
    DialogDriver& operator=(const DialogDriver&) = delete;
    bool Answered() const;

private:
    UINT_PTR timer_;
};

}  // namespace researchtest
