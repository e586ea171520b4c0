#include "ui/Panels.h"

namespace NetworkPanel {

void Attach(qov::frmA& /*form*/) {}
void GetExternalIP() {}

}  // namespace NetworkPanel
