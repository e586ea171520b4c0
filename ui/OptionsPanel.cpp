#include "ui/Panels.h"

namespace OptionsPanel {

void Attach(qov::frmA& /*form*/) {}

}  // namespace OptionsPanel
