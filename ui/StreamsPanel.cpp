#include "ui/StreamsPanel.h"

#include <string>

#include "core/AnsiNames.h"
#include "core/ErrorHandler.h"
#include "core/Globals.h"
#include "core/TextUtil.h"
#include "inspection/modADS.h"
#include "platform/FileStreams.h"
#include "ui/Panels.h"
#include "ui/SelectFolder.h"
#include "ui/frmA.h"

namespace StreamsPanel {
namespace {

constexpr const char* kModule = "frmA";
constexpr const char* kList = "lvADS";
constexpr const char* kStatus = "lblAction";
constexpr const char* kCancel = "lblcan";
constexpr const char* kLinks = "cpADS";
constexpr const char* kMenu = "frmenu";
// The links a running scan disables. "Cancel" shares their frame, so the
// frame itself stays enabled: a disabled frame would disable Cancel too.
constexpr const char* kScanLinks[] = {"lblADSDir", "lblADSdrives", "lblADSfile", "Label10", "Label11"};
constexpr const char* kDrive = "C:\\";
constexpr const char* kFolderTitle = "Choose a folder to search for alternate data streams";

constexpr const char* kFoundText = "Alternate Data Stream scan results are displayed below.";
constexpr const char* kNoneInFolder = "No Alternate Data Streams were located in the directory ";
constexpr const char* kNoneInFile = "No Alternate Data Streams were located in the file ";

qov::frmA& Form() { return *qov::frmA::Instance(); }

void SetBusy(bool busy) {
    qov::frmA& f = Form();
    for (const char* link : kScanLinks) f.SetEnabled(link, !busy);
    f.SetEnabled(kMenu, !busy);
}

// Runs one scan with Cancel shown and the cancel flag cleared first.
template <class Scan>
void RunScan(qov::ErrorTrap& trap, Scan scan) {
    trap.Do([&] {
        Form().SetVisible(kCancel, true);
        ModMain::CancelScan = false;
    });
    trap.Do(scan);
    trap.Do([&] { Form().SetVisible(kCancel, false); });
}

void ShowResult(const std::string& noneText, const std::string& where) {
    qov::frmA& f = Form();
    f.SetCaption(kStatus, f.List(kList).Count() == 0 ? noneText + where + "." : kFoundText);
}

void AddRow(const modADS::StreamRow& row) {
    qov::frmA* f = qov::frmA::Instance();
    if (!f) return;
    qov::ListViewControl list = f->List(kList);
    long at = list.AddItem(row.Path);
    list.SetText(at, 2, row.Streams);
    list.SetText(at, 3, row.Size);
}

}  // namespace

void ScanDirectory() {
    qov::ErrorTrap trap(kModule, "lblADSDir_MouseUp");
    trap.Do([] { SetBusy(true); });
    std::string folder;
    trap.Do([&] { folder = qov::SelectFolderName(kFolderTitle); });
    if (!folder.empty()) {
        const std::string start = folder.back() == '\\' ? folder : folder + "\\";
        RunScan(trap, [&] { modADS::ADSFolderScan(start); });
        trap.Do([&] { ShowResult(kNoneInFolder, folder); });
    }
    trap.Do([] { SetBusy(false); });
}

void ScanDrives() {
    qov::ErrorTrap trap(kModule, "lblADSdrives_MouseUp");
    trap.Do([] { SetBusy(true); });
    RunScan(trap, [] { modADS::ADSFolderScan(kDrive); });
    trap.Do([] { SetBusy(false); });
}

void ScanFile() {
    qov::ErrorTrap trap(kModule, "lblADSfile_Click");
    trap.Do([] { SetBusy(true); });
    std::string file;
    trap.Do([&] {
        qov::CommonDialog& dialog = Form().CD1();
        // Another panel may have left its own filter: any file may carry streams.
        dialog.Filter.clear();
        dialog.DialogTitle.clear();
        dialog.FileName.clear();
        dialog.ShowOpen(Form().hwnd());
        file = dialog.FileName;
    });
    if (!file.empty()) {
        trap.Do([] { Form().List(kList).Clear(); });
        RunScan(trap, [&] { modADS::ScanFileStreams(file); });
        trap.Do([&] { ShowResult(kNoneInFile, file); });
    }
    trap.Do([] { SetBusy(false); });
}

void DeleteChecked() {
    qov::ErrorTrap trap(kModule, "Label10_Click");
    trap.Do([] { Form().SetEnabled(kLinks, false); });
    qov::ListViewControl list = Form().List(kList);
    for (long row = list.Count(); row >= 1; --row) {
        if (!list.Checked(row)) continue;
        const std::string path = list.Text(row);
        // A file that could not be deleted keeps its row: it is still there.
        bool deleted = trap.Do([&] {
            if (!platform::DeleteFileWithStreams(qov::WidePath(path))) qov::RaiseFileError(GetLastError());
        });
        if (deleted) list.Remove(row);
    }
    trap.Do([] { Form().SetEnabled(kLinks, true); });
}

void ViewSelected() {
    qov::ErrorTrap trap(kModule, "Label11_Click");
    trap.Do([] { Form().SetEnabled(kLinks, false); });
    trap.Do([] { Form().SetEnabled(kLinks, true); });
}

void Attach(qov::frmA& form) {
    modADS::SetRowTarget(AddRow);
    form.OnMouseUp("lblADSDir", ScanDirectory);
    form.OnMouseUp("lblADSdrives", ScanDrives);
    form.OnMouseUp("lblADSfile", ScanFile);
    form.OnMouseUp("Label10", DeleteChecked);
    form.OnMouseUp("Label11", ViewSelected);
    form.OnItemClick(kList, [](long row) {
        qov::ErrorTrap trap(kModule, "lvADS_ItemClick");
        trap.Do([&] {
            qov::frmA& f = Form();
            if (row >= 1) f.SetCaption(kStatus, f.List(kList).Text(row));
        });
    });
}

}  // namespace StreamsPanel
