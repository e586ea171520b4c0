#include "ui/Panels.h"

namespace RemovalPanel {

void Attach(qov::frmA& /*form*/) {}

}  // namespace RemovalPanel
