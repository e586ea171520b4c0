#include "ui/Panels.h"

namespace HijackPanel {

void Attach(qov::frmA& /*form*/) {}

}  // namespace HijackPanel
