#include "ui/Panels.h"

namespace StreamsPanel {

void Attach(qov::frmA& /*form*/) {}

}  // namespace StreamsPanel
