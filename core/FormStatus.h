// The main form's status labels ("Label1", "Label2", ...) as the inspection
// writes them while it works. Until the main form installs itself the texts go
// nowhere; tests install a recorder.
#pragma once

#include <string>

namespace qov {

class FormStatus {
public:
    virtual ~FormStatus() = default;
    // Puts `text` into the form's label named `label` (its caption).
    virtual void ShowStatus(const std::string& label, const std::string& text) = 0;

    // The rest of what a long walk touches on the form (the scan panel's
    // progress bar is the online client's qov::OnlineForm). Each does nothing
    // unless the form (or a test's recorder) takes it up.

    // The text colour (0x00BBGGRR) of the label named `label`.
    virtual void SetForeColor(const std::string& /*label*/, long /*color*/) {}
    // Switches the form's timer named `timer` ("TimerPause") on or off.
    virtual void SetTimerEnabled(const std::string& /*timer*/, bool /*enabled*/) {}
    // Repaints the control named `control` at once, before the next message
    // turn (its new caption shows even while a request blocks).
    virtual void Repaint(const std::string& /*control*/) {}
};

// The status target in use; one that drops every text while none is installed.
FormStatus& Status();
// Installs `status` (not owned); nullptr restores the default.
void SetFormStatus(FormStatus* status);

}  // namespace qov
