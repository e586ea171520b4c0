/*
 * Runs one full inspection: the running processes first, then the nine registry steps of
 * kScanSteps in table order, then the program-folder walk. Each stage runs inside an ErrorTrap,
 * and the registry loop stops early once trap.Left() turns true. The summary list is reached
 * through Summary(), which falls back to a list that drops every row until the scan panel installs
 * its own.
 */
#include "inspection/ScanDriver.h"

#include "core/ErrorHandler.h"
#include "core/Globals.h"
#include "core/Runtime.h"
#include "inspection/Collectors.h"
#include "core/FormStatus.h"
#include "inspection/ProgramFiles.h"
#include "inspection/clsRunProc.h"
#include "online/Uploads.h"

namespace qov {
namespace {

// Lets the driver call Summary() before any list is installed: both calls do nothing.
class NoSummary final : public ScanSummary {
public:
    void ResetQOVScanListViewHeaders() override {}
    void UpdateQOVScanListView(const std::string&) override {}
};

NoSummary g_noSummary;
ScanSummary* g_summary = nullptr;

}  // namespace

// g_summary is not owned; after SetScanSummary(nullptr) the rows go to g_noSummary again.
ScanSummary& Summary() { return g_summary ? *g_summary : g_noSummary; }

void SetScanSummary(ScanSummary* summary) { g_summary = summary; }

}  // namespace qov

namespace ModMain {

namespace {

constexpr const char* kModule = "Modmain";

constexpr const char* kLabelTask = "Label1";
constexpr const char* kLabelDetail = "Label2";

constexpr const char* kProcessCaption = "Inspecting Active Applications...";

// The screen's mouse pointer while the inspection runs, and after it.
constexpr int kHourglass = 11;
constexpr int kArrow = 1;

// Wraps the call so it fits the no-argument Collector pointer of ScanStep.
void LSPCheckForScan() { ModGeneral::LSPCheck(false); }

}  // namespace

const ScanStep kScanSteps[kScanStepCount] = {
    {"Gathering ActiveX Information", "activex", GetActiveX},
    {"Gathering Browser Helper Objects (BHO)....", "bho", BHO},
    {"Gathering Startup Information...", "startup", GetStartup},
    {"Gathering Home Page Settings...", "hijackers", GetHijackers},
    {"Gathering LSP Information...", "lsp", LSPCheckForScan},
    {"Gathering Toolbar Information...", "toolbars", ToolBar},
    {"Reviewing Add\\Remove Programs...", "uninstall", UninstallKey},
    {"Reading Distribution Registry Keys...", "distribution", DistributionKeys},
    // ShellExtension ends with the browser extensions.
    {"Gathering Shell Extensions", "shellextenions", ShellExtension},
};

void GetPRocesses() {
    qov::ErrorTrap trap(kModule, "GetPRocesses");
    trap.Do([&] {
        clsRunProc processes;
        // ProcessList keeps its one empty slot, as the other lists here do.
        ProcessList.assign(1, std::string());
        qov::Online().SetMousePointer(kHourglass);
        qov::Status().ShowStatus(kLabelTask, kProcessCaption);
        qov::DoEvents();
        // The class files each process itself; the list it returns is only
        // filled on the old Windows route and is not used here.
        processes.RunningProcs();
        qov::DoEvents();
    });
}

void StartGathering() {
    qov::ErrorTrap trap(kModule, "StartGathering");
    qov::FormStatus& form = qov::Status();
    trap.Do([&] { CancelScan = false; });
    trap.Do([&] {
        UninstallCollection.clear();
        HijackerCollection.clear();
    });
    trap.Do([&] { qov::Summary().ResetQOVScanListViewHeaders(); });
    trap.Do([&] { qov::DoEvents(); });
    trap.Do([&] { GetPRocesses(); });
    trap.Do([&] { qov::DoEvents(); });

    // The steps after the one where trap.Left() turns true do not run, and neither does their
    // Label2 clearing.
    for (int i = 0; i < kScanStepCount && !trap.Left(); ++i) {
        const ScanStep& step = kScanSteps[i];
        // Tested before each step: the user may cancel while a collector yields.
        if (!CancelScan) {
            trap.Do([&] { form.ShowStatus(kLabelTask, step.Caption); });
            trap.Do([&] { qov::DoEvents(); });
            trap.Do([&] { step.Collector(); });
            trap.Do([&] { qov::Summary().UpdateQOVScanListView(step.SummaryKey); });
        }
        // Clears Label2 after every step but the first, whether it ran or was cancelled. For
        // example, at i = 0 ("activex") Label2 is left as it is.
        if (i > 0) trap.Do([&] { form.ShowStatus(kLabelDetail, ""); });
    }

    // The walk sits outside the CancelScan test, so it runs after a cancelled scan too.
    trap.Do([&] { EnumerateProgramFiles(); });
    trap.Do([&] {
        form.ShowStatus(kLabelTask, "");
        form.ShowStatus(kLabelDetail, kComparingNotice);
        // Brings back the arrow pointer in place of the hourglass that GetPRocesses set.
        qov::Online().SetMousePointer(kArrow);
    });
}

}  // namespace ModMain
