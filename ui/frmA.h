// frmA: the program's one window. A borderless skinned form with a column of
// seven action links, one work panel at a time and a status line.
//
// Every control is declared once, in the control table of ui/FormControls.cpp
// (name, kind, parent, rectangle in pixels, caption, colours, design state);
// code and tests find a control by its name ("Label2", "lbldelmarosite(1)").
// The panels attach their event handlers by name when the form is built:
//
//     form.OnMouseUp("Label4", [] { MemoryPanel::ScanMemory(); });
//     form.SetCaption("lblMem", "Scanning...");
//     form.List("ListView1").AddItem("Processes");
//
// The other subsystems reach the form through qov::FormStatus and
// qov::OnlineForm, which it implements.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/FormStatus.h"
#include "online/Uploads.h"
#include "ui/ControlWrappers.h"
#include "ui/FormControls.h"

class XP_ProgressBar;
class SkinnedWindow;

namespace qov {

class frmA : public FormStatus, public OnlineForm {
public:
    using Handler = std::function<void()>;

    // The one form of the run (nullptr until Create).
    static frmA* Instance();
    // Builds the window and every control of the table, hidden, and lets each
    // panel attach its handlers. Form_Load is separate (Load).
    static frmA* Create();
    // Unloads the one form (tests).
    static void Destroy();

    // Form_Load. In a silent start the program ends inside it; see
    // ModMain::RunMainForm for how a test keeps the process alive.
    void Load();
    // Shows the form (after Load).
    void Show();

    HWND hwnd() const;
    HWND Control(const std::string& name) const;  // nullptr when unknown
    bool Exists(const std::string& name) const;
    ControlKind Kind(const std::string& name) const;

    // Properties by control name (labels, links, check boxes, text boxes,
    // pictures, frames, buttons).
    std::string Caption(const std::string& name) const;
    void SetCaption(const std::string& name, const std::string& text);
    std::string Text(const std::string& name) const { return Caption(name); }
    void SetText(const std::string& name, const std::string& text) { SetCaption(name, text); }
    bool Visible(const std::string& name) const;
    void SetVisible(const std::string& name, bool visible);
    bool Enabled(const std::string& name) const;
    void SetEnabled(const std::string& name, bool enabled);
    // Check boxes: 0 clear, 1 ticked. Setting a new value runs its click handler.
    int Value(const std::string& name) const;
    void SetValue(const std::string& name, int value);
    long ForeColor(const std::string& name) const;
    void SetForeColor(const std::string& name, long color) override;
    long BackColor(const std::string& name) const;
    void SetBackColor(const std::string& name, long color);
    void Refresh(const std::string& name);
    // The picture of a picture box (Pic16, PicQuestion, the panel skins).
    HBITMAP Picture(const std::string& name) const;

    // Timers (TimerPause, Timer3).
    bool TimerEnabled(const std::string& name) const;
    void SetTimerEnabledByName(const std::string& name, bool enabled);
    long TimerInterval(const std::string& name) const;
    void SetTimerInterval(const std::string& name, long milliseconds);

    // DTPicker1's time as text ("2:06:05 AM") and as hour/minute/second.
    std::string TimeText(const std::string& name) const;
    void SetTimeText(const std::string& name, const std::string& text);
    SYSTEMTIME Time(const std::string& name) const;

    // Typed access to the richer controls.
    ListViewControl List(const std::string& name) const;
    TreeViewControl& Tree(const std::string& name);
    ListBoxControl ListBox(const std::string& name) const;
    XP_ProgressBar* Bar(const std::string& name) const;
    HIMAGELIST ImageList(const std::string& name) const;
    FileListBox& File1() { return file1_; }
    DirListBox& Dir1() { return dir1_; }
    CommonDialog& CD1() { return cd1_; }

    // Event hooks by control name. MouseUp: labels used as links (they react
    // to the button's release). Click: check boxes, lists, the site areas.
    // Change: a text box's or label's text changed. DblClick, ItemCheck and
    // Expand (tree) give the row or key concerned.
    void OnMouseUp(const std::string& name, Handler handler);
    void OnClick(const std::string& name, Handler handler);
    void OnChange(const std::string& name, Handler handler);
    void OnLostFocus(const std::string& name, Handler handler);
    void OnTimer(const std::string& name, Handler handler);
    void OnExpand(const std::string& name, std::function<void(const std::string& key)> handler);
    void OnItemClick(const std::string& name, std::function<void(long row)> handler);
    // Raises the event as the user would (tests and the form itself).
    void FireMouseUp(const std::string& name);
    void FireClick(const std::string& name);

    // The panel key last shown by SwitchActionWindow (tests).
    void SwitchActionWindow(const std::string& item);
    static void FormDrag(HWND form);

    // qov::FormStatus
    void ShowStatus(const std::string& label, const std::string& text) override;
    void SetTimerEnabled(const std::string& timer, bool enabled) override { SetTimerEnabledByName(timer, enabled); }
    void Repaint(const std::string& control) override { Refresh(control); }

    // qov::OnlineForm (pb3, List1, controls by name, mouse pointer)
    void SetProgressMax(long max) override;
    void SetProgressValue(long value) override;
    long ProgressValue() const override;
    void SetProgressVisible(bool visible) override;
    long ListCount() const override;
    std::string ListItem(long index) const override;
    bool ListSelected(long index) const override;
    void SetListSelected(long index, bool selected) override;
    void AddListItem(const std::string& text) override;
    void RemoveListItem(long index) override;
    void SetControlVisible(const std::string& name, bool visible) override { SetVisible(name, visible); }
    void SetControlEnabled(const std::string& name, bool enabled) override { SetEnabled(name, enabled); }
    void SetMousePointer(int pointer) override;
    int MousePointer() const { return mousePointer_; }

    // The form's own icon (also the tray icon).
    HICON Icon() const;

    struct Impl;

private:
    frmA();
    ~frmA() override;
    std::unique_ptr<Impl> impl_;
    FileListBox file1_;
    DirListBox dir1_;
    CommonDialog cd1_;
    int mousePointer_ = 0;
    friend struct Impl;
};

}  // namespace qov

namespace ModMain {

// Start-up's last step: builds and loads the form and runs the message loop
// until the form is unloaded; returns the process's exit code.
int RunMainForm();

// Ends the program (Form_Unload, the exit area, the end of a silent start):
// cleans up Winsock, removes the tray icon and ends the process through
// seams::EndProcess, which tests replace with a recorder.
void EndProgram();

}  // namespace ModMain
