// The real qov.exe as its own process, driven from a test as a user would:
// its window found by caption, its controls by name, links clicked, boxes
// ticked, texts typed and read back.
//
//     testsupport::QovProcess qov;           // copies the program to a temp folder, starts it
//     ASSERT_TRUE(qov.WaitForWindow());
//     qov.Click("lblActionQOVMemory");
//     EXPECT_TRUE(qov.WaitUntil([&] { return qov.Visible("picMemory"); }));
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "support/TestUtil.h"

namespace testsupport {

class QovProcess {
public:
    // Copies qov.exe, hasher.dll and ce.sig from beside the test program into
    // a program folder of its own (so its logs and caches stay there) and
    // starts it with `arguments` ("" or "/s").
    explicit QovProcess(const std::string& arguments = "");
    // Ends the program when it still runs and removes its folder.
    ~QovProcess();
    QovProcess(const QovProcess&) = delete;
    QovProcess& operator=(const QovProcess&) = delete;

    // The program folder (no final "\").
    const std::string& Folder() const { return folder_.Path(); }
    HANDLE Process() const { return process_; }

    // Waits for the top-level window "QOV Vantor" of this process to be shown.
    bool WaitForWindow(int timeoutMs = 15000);
    HWND Window() const { return window_; }
    // A modal box or common dialog ("#32770") the program shows; nullptr when none.
    HWND Dialog() const;
    // Waits for the process to end; its exit code.
    bool WaitForExit(int timeoutMs = 15000);
    DWORD ExitCode() const;
    bool Running() const;

    // Controls by their names in the form's table.
    HWND Control(const std::string& name) const;
    std::string Caption(const std::string& name) const;
    bool Visible(const std::string& name) const;  // the control's own visibility flag
    bool Enabled(const std::string& name) const;
    long ForeColor(const std::string& name) const;
    long BackColor(const std::string& name) const;
    int Value(const std::string& name) const;  // check boxes
    // The button's press and release on a label, link or click area; a click
    // on a check box; the text typed into a text box.
    void Click(const std::string& name);
    void SetText(const std::string& name, const std::string& text);
    // List views (rows and columns from 1), list boxes (items from 0), trees.
    long ListCount(const std::string& name) const;
    std::string ListText(const std::string& name, long row, long column = 1) const;
    bool ListChecked(const std::string& name, long row) const;
    void SetListChecked(const std::string& name, long row, bool checked);
    long ListBoxCount(const std::string& name) const;
    std::string ListBoxText(const std::string& name, long index) const;
    long TreeCount(const std::string& name) const;

    // Polls `done` (the program runs on meanwhile) until it holds.
    bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 15000) const;
    // A picture of the window as it shows on the screen.
    bool SaveScreenshot(const std::string& path) const;

private:
    TempDir folder_;
    HANDLE process_ = nullptr;
    DWORD processId_ = 0;
    HWND window_ = nullptr;
};

// The folder of the running test program (build\bin), no final "\".
std::string TestProgramFolder();

}  // namespace testsupport
