#include "ui/Panels.h"

namespace ResearchPanel {

void Attach(qov::frmA& /*form*/) {}

}  // namespace ResearchPanel
