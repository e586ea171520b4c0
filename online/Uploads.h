// The uploads of one scan (module ModGeneral): the category texts the profile
// list built, cut into batches of query strings and sent to the analysis
// service, one service path per category; then the results page in the
// browser and the service's list of wanted sample files.
//
// Batches: groups (or records, or lines) are appended until the batch passes
// 1500 characters, then it goes out at once; no batch is ever split inside a
// group. Every send is fire-and-forget and honours "Alternate Connection".
#pragma once

#include "core/Globals.h"

#include <string>

namespace qov {

// The parts of the main form the online client writes besides its status
// labels (those go through qov::Status(): "Label2" status line, "Label3"
// counter): the scan panel's progress bar "pb3", the list box "List1" of the
// files the service wants (several items may be selected), the controls
// beside it by name ("List1", "ListView1", "lblQOV4") and the screen's mouse
// pointer. Until the main form installs itself, List1 and the bar's value are
// kept in memory and everything else is dropped; tests install a recorder.
class OnlineForm {
public:
    virtual ~OnlineForm() = default;

    // pb3. The bar takes any maximum, 0 and negative ones included.
    virtual void SetProgressMax(long max) = 0;
    virtual void SetProgressValue(long value) = 0;
    // The value last assigned.
    virtual long ProgressValue() const = 0;
    virtual void SetProgressVisible(bool visible) = 0;

    // List1, items indexed from 0.
    virtual long ListCount() const = 0;
    virtual std::string ListItem(long index) const = 0;
    virtual bool ListSelected(long index) const = 0;
    virtual void SetListSelected(long index, bool selected) = 0;
    virtual void AddListItem(const std::string& text) = 0;
    virtual void RemoveListItem(long index) = 0;

    // Shows or hides, enables or disables the control named `name`.
    virtual void SetControlVisible(const std::string& name, bool visible) = 0;
    virtual void SetControlEnabled(const std::string& name, bool enabled) = 0;

    // The screen's mouse pointer: 11 hourglass, 1 arrow.
    virtual void SetMousePointer(int pointer) = 0;
};

// The form in use (the in-memory stand-in while none is installed).
OnlineForm& Online();
// Installs `form` (not owned); nullptr restores the stand-in.
void SetOnlineForm(OnlineForm* form);

}  // namespace qov

namespace ModGeneral {


// Batches are sent once they pass this many characters.
inline constexpr size_t kBatchLimit = 1500;

// The whole upload of one scan: the scan's id, asked here only when the scan
// has none (unless cancelled; without one the user is told and nothing is sent), every category sender in turn while
// CancelScan stays clear, the machine id, then (unless silent) the results
// page and the wanted-files list.
void UploadData();

// Category senders, in the order UploadData runs them.
void BHOUpload();
void UploadActivex();
void UploadStartup();
void UploadHijackers();
void UploadUninstall();
void UploadProcesses();
void ToolbarUpload();
void UploadDistribution();
void UpLoadShellExt();
void UploadLSP();

// The digest lines (key "hash") and the property lines (key "properties").
void UploadHashes();
void UploadProperties();

}  // namespace ModGeneral
