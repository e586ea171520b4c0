#include "ui/Panels.h"

namespace MemoryPanel {

void Attach(qov::frmA& /*form*/) {}

}  // namespace MemoryPanel
