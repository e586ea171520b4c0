// The streams panel (panel key "ads"): files that carry alternate data streams
// in one file, a chosen folder tree or all of drive C:, listed in lvADS with a
// verdict and the streams' size; ticked files are deleted whole. The stream
// logic is modADS (inspection/modADS.h); this is the form code around it.
#pragma once

namespace StreamsPanel {

// "Scan Directory": asks for a folder and scans its tree.
void ScanDirectory();
// "Scan Drives": scans all of C:\.
void ScanDrives();
// "Scan File": asks for one file and lists only it.
void ScanFile();
// "Delete Checked": deletes the files of the ticked rows (with their streams).
void DeleteChecked();
// "View Selected Stream": shows nothing.
void ViewSelected();

}  // namespace StreamsPanel
