#include "ui/ScanPanel.h"

#include <algorithm>
#include <string>

#include "core/ErrorHandler.h"
#include "core/Globals.h"
#include "core/Runtime.h"
#include "core/Shell.h"
#include "inspection/ProgramFiles.h"
#include "inspection/ScanDriver.h"
#include "online/Http.h"
#include "online/SampleFiles.h"
#include "profiling/clsPredator.h"
#include "ui/Panels.h"
#include "ui/frmA.h"

namespace ScanPanel {

namespace {

constexpr const char* kModule = "FRMA";
constexpr const char* kListModule = "Modmain";

// The screen's mouse pointer.
constexpr int kHourglass = 11;
constexpr int kArrow = 1;
// Shown without being activated.
constexpr long kShowNoActivate = 4;

constexpr const char* kReviewNotice =
    "Please review your scan results in your browser. You can select the Spyware Files you want removed from the "
    "results provided online.";
constexpr const char* kUploadCompleted = "File Upload Completed.";

// The summary list's columns. The titles are short; the details
// ("12345 possiable hijacker settings will be inspected") take the rest of
// the list's width, so nothing is left to an empty column and no detail ends
// in "...".
constexpr const char* kSectionColumn = "Section";
constexpr const char* kDetailsColumn = "Details";
constexpr long kSectionWidth = 170;
constexpr long kMinDetailsWidth = 200;

const SummaryRow kSummaryRows[] = {
    {"bho", "Browser Helper Objects", " BHO's are installed .", &ModMain::BHOCount},
    {"activex", "Installed ActiveX Controls", " ActiveX controls have been identified.", &ModMain::ActiveXCount},
    {"shellextenions", "Extensions", " Extensions have been found .", &ModMain::ShellExtCount},
    {"toolbars", "Browser Toolbars", " Toolbars installed.", &ModMain::ToolbarCount},
    {"startup", "Computer Startup", " Startup programs discovered.", &ModMain::StartupCount},
    {"hijackers", "Internet Settings", " possiable hijacker settings will be inspected", &ModMain::HijackerCount},
    {"lsp", "Internet Communications", " LSP components installed.", &ModMain::LSPCount},
    {"distribution", "Browser Components", " Distribution Items installed.", &ModMain::DistributionCount},
    {"uninstall", "Add/Remove Programs", " Programs registry keys will be inspected.", &ModMain::UninstallCount},
};

// ListView1 filled by the scan driver.
class FormSummary final : public qov::ScanSummary {
public:
    void ResetQOVScanListViewHeaders() override { ModMain::ResetQOVScanListViewHeaders(); }
    void UpdateQOVScanListView(const std::string& key) override { ModMain::UpdateQOVScanListView(key); }
};
FormSummary g_summary;

qov::frmA& Form() {
    qov::frmA* form = qov::frmA::Instance();
    if (!form) qov::Raise(qov::errObjectNotSet);
    return *form;
}

void lblOnlineScan_MouseUp() {
    qov::ErrorTrap trap(kModule, "lblOnlineScan_MouseUp");
    trap.Do([] {
        ModGeneral::ShellExecuteOpen(ServicePath::Url(ServicePath::kResults, {{"uniqueid", ModMain::UniqueID}}),
                                     "Open", "", "", kShowNoActivate);
    });
}

void lblQOV2_MouseUp() {
    qov::ErrorTrap trap(kModule, "lblQOV2_MouseUp");
    trap.Do([] { Form().SetForeColor("lblOnlineScan", qov::kSelectedLinkColor); });
}

void lblQOV3_Click() {
    qov::ErrorTrap trap(kModule, "lblQOV3_Click");
    trap.Do([] { Form().SetVisible("List1", false); });
    trap.Do([] {
        // The removal panel takes the summary list's place, whatever ran before.
        Form().SetVisible("ListView1", false);
        Form().SetVisible("picRemove", true);
        Form().SetEnabled("picRemove", true);
    });
    trap.Do([] { Form().SetEnabled("lblQOV3", true); });
    trap.Do([] { Form().SetEnabled("lblQOV4", false); });
}

// The selected entries of List1: the files still waiting to be sent.
long WaitingFiles(const qov::frmA& form) {
    long waiting = 0;
    for (long i = 0; i < form.ListCount(); ++i)
        if (form.ListSelected(i)) ++waiting;
    return waiting;
}

}  // namespace

const SummaryRow* FindSummaryRow(const std::string& key) {
    for (const SummaryRow& row : kSummaryRows)
        if (key == row.Key) return &row;
    return nullptr;
}

void Attach(qov::frmA& form) {
    form.OnMouseUp("lblQOV1", [] { DoScanButton(); });
    form.OnMouseUp("lblQOV2", [] { lblQOV2_MouseUp(); });
    form.OnClick("lblQOV3", [] { lblQOV3_Click(); });
    form.OnMouseUp("lblQOV4", [] { DoFileUpload(); });
    form.OnMouseUp("lblOnlineScan", [] { lblOnlineScan_MouseUp(); });
    qov::SetScanSummary(&g_summary);
}

void DoScanButton() {
    qov::ErrorTrap trap(kModule, "DoScanButton");
    trap.Do([] { Form().File1().Pattern = ModMain::kScanFilePattern; });
    trap.Do([] {
        if (!ModMain::Predator) qov::Raise(qov::errObjectNotSet);
        ModMain::Predator->Intiailze();
    });
    trap.Do([] { Form().SetMousePointer(kHourglass); });
    // Locked: no second scan and no other panel until this one ends.
    trap.Do([] { Form().SetVisible("List1", false); });
    // The summary list shows the scan's progress, also after an earlier scan
    // ended on the removal panel.
    trap.Do([] {
        Form().SetVisible("picRemove", false);
        Form().SetVisible("ListView1", true);
    });
    trap.Do([] {
        Form().SetEnabled("frmenu", false);
        Form().SetEnabled("cpQOV", false);
    });
    trap.Do([] { Form().SetEnabled("lblQOV2", false); });
    trap.Do([] {
        Form().SetEnabled("lblQOV3", false);
        Form().SetForeColor("lblQOV3", qov::kIdleLinkColor);
    });
    trap.Do([] { Form().SetForeColor("lblOnlineScan", qov::kIdleLinkColor); });
    trap.Do([] { Form().SetCaption("Label2", ""); });

    trap.Do([] { ModMain::StartGathering(); });

    trap.Do([] {
        Form().SetVisible("lblQOV2", true);
        Form().SetEnabled("lblQOV2", true);
    });
    trap.Do([] { qov::DoEvents(); });
    trap.Do([] { AnalyzeData(); });

    trap.Do([] {
        Form().SetEnabled("frmenu", true);
        Form().SetEnabled("cpQOV", true);
    });
    trap.Do([] { Form().SetForeColor("lblQOV1", qov::kLinkColor); });
    trap.Do([] { Form().SetVisible("lblQOV2", false); });
    trap.Do([] {
        Form().SetVisible("lblQOV3", true);
        Form().SetForeColor("lblQOV3", qov::kLinkColor);
    });
    trap.Do([] {
        qov::frmA& form = Form();
        const bool filesWanted = form.ListCount() > 0;
        form.SetEnabled("lblQOV4", filesWanted);
        form.SetVisible("lblQOV4", filesWanted);
        form.SetForeColor("lblQOV4", filesWanted ? qov::kLinkColor : qov::kIdleLinkColor);
        form.SetVisible("ListView1", false);
        form.SetVisible(filesWanted ? "List1" : "picRemove", true);
    });
    trap.Do([] { Form().SetCaption("Label3", ""); });
    trap.Do([] { Form().SetMousePointer(kArrow); });
}

void AnalyzeData() {
    qov::ErrorTrap trap(kModule, "AnalyzeData");
    trap.Do([] {
        if (!ModMain::Predator) qov::Raise(qov::errObjectNotSet);
        ModMain::Predator->PrepareData();
    });
    trap.Do([] { Form().SetCaption("Label2", kReviewNotice); });
    trap.Do([] { Form().SetVisible("lblOnlineScan", true); });
    trap.Do([] { Form().SetEnabled("lblQOV3", true); });
    if (ModMain::AuthorizeFileUpload) {
        trap.Do([] { Form().SetForeColor("lblQOV4", qov::kSelectedLinkColor); });
        trap.Do([] { DoFileUpload(); });
        trap.Do([] { Form().SetVisible("List1", false); });
    } else {
        trap.Do([] { Form().SetForeColor("lblQOV3", qov::kSelectedLinkColor); });
        trap.Do([] { Form().SetVisible("picRemove", true); });
    }
    trap.Do([] { Form().SetForeColor("lblQOV4", qov::kIdleLinkColor); });
    trap.Do([] { Form().SetVisible("picRemove", true); });
}

void DoFileUpload() {
    qov::ErrorTrap trap(kModule, "DoFileUpload");
    trap.Do([] {
        Form().SetVisible("List1", true);
        Form().SetVisible("picRemove", false);
    });
    trap.Do([] { Form().SetMousePointer(kHourglass); });
    trap.Do([] { Form().SetCaption("Label3", "Connecting to " + ModGeneral::SampleFtpHost() + "..."); });
    trap.Do([] { ModGeneral::UploadSamplesFTP(); });
    // "Completed" only when nothing selected is left behind: a file that did
    // not go up stays in List1, and the user is told how many wait.
    trap.Do([] {
        const long waiting = WaitingFiles(Form());
        Form().SetCaption("Label2", waiting == 0 ? std::string(kUploadCompleted)
                                                 : "File Upload Incomplete: " + std::to_string(waiting) +
                                                       (waiting == 1 ? " file is" : " files are") +
                                                       " still waiting to be sent.");
    });
    trap.Do([] {
        ModGeneral::SendInetData(ServicePath::Url(ServicePath::kFilesChangeStatus, {{"uniqueid", ModMain::UniqueID}}),
                                 false);
    });
    trap.Do([] { Form().SetMousePointer(kArrow); });
    trap.Do([] { Form().SetEnabled("lblQOV4", false); });
}

}  // namespace ScanPanel

namespace ModMain {

void ResetQOVScanListViewHeaders() {
    qov::ErrorTrap trap(ScanPanel::kListModule, "ResetQOVScanListViewHeaders");
    trap.Do([] {
        qov::ListViewControl list = ScanPanel::Form().List("ListView1");
        list.Clear();
        list.ClearColumns();
        RECT client{};
        GetClientRect(list.hwnd(), &client);
        list.AddColumn(ScanPanel::kSectionColumn, ScanPanel::kSectionWidth);
        list.AddColumn(ScanPanel::kDetailsColumn,
                       std::max<long>(client.right - ScanPanel::kSectionWidth, ScanPanel::kMinDetailsWidth));
    });
}

void UpdateQOVScanListView(const std::string& key) {
    qov::ErrorTrap trap(ScanPanel::kListModule, "UpdateQOVScanListView");
    trap.Do([&] {
        const ScanPanel::SummaryRow* row = ScanPanel::FindSummaryRow(key);
        if (!row) return;
        qov::ListViewControl list = ScanPanel::Form().List("ListView1");
        const long at = list.AddItem(row->Title);
        list.SetText(at, 2, std::to_string(*row->Counter) + row->Detail);
        list.SetChecked(at, true);
    });
}

}  // namespace ModMain
