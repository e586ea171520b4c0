// The scan panel (the form's default panel, key "qov"): "Start Scan" runs the
// whole scan road (inspection, profile, uploads, results page, wanted
// samples), "Click Results" reopens the results page, "Upload Files" sends
// the samples the service asked for, "Remove Malware" shows the removal panel.
// ListView1 sums up the scan, one row per category.
#pragma once

#include <string>

namespace qov { class frmA; }

namespace ScanPanel {

// Attaches the panel's links and installs ListView1 as the scan summary.
void Attach(qov::frmA& form);
// "Start Scan": the whole scan; also the silent start's scan.
void DoScanButton();
// After the inspection: profile, upload, then the samples or the removal panel.
void AnalyzeData();
// Sends the selected entries of List1 by FTP and tells the service.
void DoFileUpload();

// The row of each summary key: its title and the text before and after the
// count. Keys are compared letter for letter.
struct SummaryRow {
    const char* Key;
    const char* Title;
    const char* Detail;  // follows the count
    long* Counter;
};
// The row of `key`, nullptr for a key the list does not know.
const SummaryRow* FindSummaryRow(const std::string& key);

}  // namespace ScanPanel

namespace ModMain {

// Empties ListView1 and rebuilds its columns "Section" and "Details".
void ResetQOVScanListViewHeaders();
// Adds the row of `key` at the end of ListView1, ticked; an unknown key adds nothing.
void UpdateQOVScanListView(const std::string& key);

}  // namespace ModMain
