// The "hijack" panel's handlers and its view of the form (lvHijack, pb1, the
// status and counter labels, chkHijackLog) for the analyser of ui/HijackLog.
#pragma once

#include "ui/HijackLog.h"

namespace HijackPanel {

// "Open Hijack This Log": the open dialog, then the whole analysis of the
// chosen log under the hourglass.
void lblhijack1_MouseUp();
// Does nothing.
void lblhijack2_Click();
// The view over the form the panel was attached to (nullptr before).
HijackView* FormView();

}  // namespace HijackPanel
