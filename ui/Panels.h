// The panels of the main form. Each panel lives in its own file set in ui/
// and attaches its handlers to the form's controls by name when the form is
// built; the form calls only what is declared here.
#pragma once

namespace qov { class frmA; }

namespace ScanPanel {      // scan panel, summary list, removal panel
void Attach(qov::frmA& form);
// "Start Scan": the whole scan; also the silent start's scan.
void DoScanButton();
}  // namespace ScanPanel

namespace RemovalPanel {   // picRemove and the removal launch
void Attach(qov::frmA& form);
}  // namespace RemovalPanel

namespace OptionsPanel {   // options and schedule
void Attach(qov::frmA& form);
}  // namespace OptionsPanel

namespace MemoryPanel {    // process tree with verdicts
void Attach(qov::frmA& form);
}  // namespace MemoryPanel

namespace StreamsPanel {   // alternate data streams
void Attach(qov::frmA& form);
}  // namespace StreamsPanel

namespace NetworkPanel {   // TCP connections, providers, external address
void Attach(qov::frmA& form);
// Fills txtExIP with the machine's address as the service sees it.
void GetExternalIP();
}  // namespace NetworkPanel

namespace ResearchPanel {  // file research
void Attach(qov::frmA& form);
}  // namespace ResearchPanel

namespace HijackPanel {    // HijackThis log analyser
void Attach(qov::frmA& form);
}  // namespace HijackPanel
