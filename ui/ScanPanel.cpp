#include "ui/Panels.h"

namespace ScanPanel {

void Attach(qov::frmA& /*form*/) {}
void DoScanButton() {}

}  // namespace ScanPanel
