// The network panel (panel key "lsp"): the machine's address as the service
// sees it, the connection monitor (Timer3) over the TCP table of
// inspection/ModGetStack.h with each connection's program, ports, remote
// address, host name and icon, and the Winsock provider inspection.
// NetworkPanel::Attach and GetExternalIP are declared in ui/Panels.h.
#pragma once

#include <string>

namespace NetworkPanel {

// Rebuilds lvLSP from a fresh copy of the connection table. A call while a
// rebuild runs (its yields let the timer tick) does nothing.
void RefreshList();
// Gives every row of lvLSP the icon of its program's file (Iml16, index = row - 1).
void GetAllIcons();
// "Monitor Communication": switches the monitor (Timer3) on or off.
void ToggleMonitor();
// The monitor's tick: rebuilds the list when the table's row count moved.
void Timer3_Timer();
// "Inspect LSP Layer": the Winsock provider catalogs.
void InspectLSPLayer();

// The text up to its first NUL; the whole text when it has none.
std::string TrimNull(const std::string& text);

}  // namespace NetworkPanel
