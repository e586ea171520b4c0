#pragma once

#include <string>

namespace qov {

// The parts of the main form the online client writes besides its status
// labels (those go through qov::Status(): "Label2" status line, "Label3"
// counter): the scan panel's progress bar "pb3", the list box "List1" of the
// files the service wants (several items may be selected), the controls
// beside it by name ("List1", "ListView1", "lblQOV4") and the screen's mouse
// pointer. Until the main form installs itself, List1 and the bar's value are
// kept in memory and everything else is dropped; tests install a recorder.
class OnlineForm {
public:
    virtual ~OnlineForm() = default;

    // pb3. The bar takes any maximum, 0 and negative ones included.
    virtual void SetProgressMax(long max) = 0;
    virtual void SetProgressValue(long value) = 0;
    // The value last assigned.
    virtual long ProgressValue() const = 0;
    virtual void SetProgressVisible(bool visible) = 0;

    // List1, items indexed from 0.
    virtual long ListCount() const = 0;
    virtual std::string ListItem(long index) const = 0;
    virtual bool ListSelected(long index) const = 0;
    virtual void SetListSelected(long index, bool selected) = 0;
    virtual void AddListItem(const std::string& text) = 0;
    virtual void RemoveListItem(long index) = 0;

    // Shows or hides, enables or disables the control named `name`.
    virtual void SetControlVisible(const std::string& name, bool visible) = 0;
    virtual void SetControlEnabled(const std::string& name, bool enabled) = 0;

    // The screen's mouse pointer: 11 hourglass, 1 arrow.
    virtual void SetMousePointer(int pointer) = 0;
};

// The form in use (the in-memory stand-in while none is installed).
OnlineForm& Online();
// Installs `form` (not owned); nullptr restores the stand-in.
void SetOnlineForm(OnlineForm* form);

}  // namespace qov
