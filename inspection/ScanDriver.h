// The scan driver (module ModMain): one full system inspection, run by the
// scan panel's "Start Scan" and by the silent start. It lists the running
// processes, runs the nine registry collectors in a fixed order (each step
// announced in "Label1", skipped once CancelScan is set, and summed up in one
// row of the scan summary list), then walks the program folders.
#pragma once

#include <string>

namespace qov {

// The scan summary list (the scan panel's "ListView1") as the driver fills
// it. The scan panel installs the form's list; until then the rows go nowhere.
class ScanSummary {
public:
    virtual ~ScanSummary() = default;
    // Empties the list and rebuilds its two columns.
    virtual void ResetQOVScanListViewHeaders() = 0;
    // Adds the row of the category `key` ("activex", "bho", ...).
    virtual void UpdateQOVScanListView(const std::string& key) = 0;
};

// The summary list in use; one that drops every row while none is installed.
ScanSummary& Summary();
// Installs `summary` (not owned); nullptr restores the default.
void SetScanSummary(ScanSummary* summary);

}  // namespace qov

namespace ModMain {

// One registry step of the scan: its caption in "Label1" and its key in the
// summary list, in the order they run.
struct ScanStep {
    const char* Caption;
    const char* SummaryKey;
    void (*Collector)();
};
inline constexpr int kScanStepCount = 9;
extern const ScanStep kScanSteps[kScanStepCount];

// The last text of the inspection in "Label2", while the findings go out.
inline constexpr const char* kComparingNotice = "QOV is now comparing anonymous malware information with Quendrix...";

// The whole inspection: clears CancelScan, forgets what an earlier scan of the
// run found (category texts, digest and property lines, record collections,
// found-item counters, the scan id), resets the summary, lists the processes,
// runs the registry steps while CancelScan stays clear, walks the program
// folders, and asks the service for this scan's id (UniqueID).
void StartGathering();
// Hands every running process's files to the profile list (tag "running").
void GetPRocesses();

}  // namespace ModMain
