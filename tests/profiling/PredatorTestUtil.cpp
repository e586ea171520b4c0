#include "PredatorTestUtil.h"

#include "core/Globals.h"
#include "core/TextUtil.h"
#include "online/Http.h"

namespace predatortest {

FormRecorder::FormRecorder() {
    // Both registrations hold this pointer until the destructor clears them, in the reverse order.
    qov::SetFormStatus(this);
    qov::SetOnlineForm(this);
}
FormRecorder::~FormRecorder() {
    qov::SetOnlineForm(nullptr);
    qov::SetFormStatus(nullptr);
}

void FormRecorder::ShowStatus(const std::string& label, const std::string& text) {
    events.push_back(label + "=" + text);
}
void FormRecorder::SetForeColor(const std::string& label, long color) {
    events.push_back(label + ".ForeColor=" + std::to_string(color));
}
void FormRecorder::SetTimerEnabled(const std::string& timer, bool enabled) {
    events.push_back(timer + ".Enabled=" + std::to_string(enabled ? 1 : 0));
}
void FormRecorder::Repaint(const std::string& control) { events.push_back("Repaint " + control); }
void FormRecorder::SetProgressMax(long max) { events.push_back("pb3.Max=" + std::to_string(max)); }
void FormRecorder::SetProgressValue(long value) {
    // Kept so ProgressValue returns the last value set, e.g. 3 after SetProgressValue(3).
    value_ = value;
    events.push_back("pb3.Value=" + std::to_string(value));
}
void FormRecorder::SetProgressVisible(bool visible) {
    events.push_back("pb3.Visible=" + std::to_string(visible ? 1 : 0));
}

// unique_ptr<Saved> can only be destroyed where Saved is complete, which is why GlobalsGuard's
// destructor is defined in this file.
struct GlobalsGuard::Saved {
    std::string process, lsp, bho, activex, shell, distribution, toolbar, startup, hash, property;
    std::vector<std::string> hijackers, uninstall, companies, files;
    std::string uid, machine, system32;
    bool silent, cancel, filter, alternate;
};

GlobalsGuard::GlobalsGuard() : saved_(new Saved) {
    using namespace ModMain;
    Saved& s = *saved_;
    // The braced list must follow Saved's field order; MachineHash and System32Folder are saved
    // here but left unchanged for the test.
    s = {ProcessString, LSPString,          BHOString,       ActiveXString,
         ShellExtString, DistributionString, ToolbarString,   StartupString,
         HashString,    PropertyString,     HijackerCollection, UninstallCollection,
         CompanySafeList, FileSafeList,     UniqueID,        MachineHash,
         System32Folder, SilentMode,        CancelScan,      FilterEnabled,
         AlternateConnection};
    for (std::string* text : {&ProcessString, &LSPString, &BHOString, &ActiveXString, &ShellExtString,
                              &DistributionString, &ToolbarString, &StartupString, &HashString, &PropertyString})
        text->clear();
    HijackerCollection.clear();
    UninstallCollection.clear();
    // The safe lists hold one empty entry each, not none.
    CompanySafeList = {""};
    FileSafeList = {""};
    UniqueID.clear();
    // No browser and no wanted-files fetch unless a test asks for them.
    SilentMode = true;
    CancelScan = false;
    FilterEnabled = false;
    AlternateConnection = false;
}

GlobalsGuard::~GlobalsGuard() {
    using namespace ModMain;
    const Saved& s = *saved_;
    ProcessString = s.process;
    LSPString = s.lsp;
    BHOString = s.bho;
    ActiveXString = s.activex;
    ShellExtString = s.shell;
    DistributionString = s.distribution;
    ToolbarString = s.toolbar;
    StartupString = s.startup;
    HashString = s.hash;
    PropertyString = s.property;
    HijackerCollection = s.hijackers;
    UninstallCollection = s.uninstall;
    CompanySafeList = s.companies;
    FileSafeList = s.files;
    UniqueID = s.uid;
    MachineHash = s.machine;
    System32Folder = s.system32;
    SilentMode = s.silent;
    CancelScan = s.cancel;
    FilterEnabled = s.filter;
    AlternateConnection = s.alternate;
}

PredatorTest::PredatorTest() {
    service.UseForProgram();
    service.Answer(ServicePath::kGetId, kScanId);
    // The scan obtained its id before the profile list files its records.
    ModMain::UniqueID = kScanId;
}

// For example "C:\Dir\A.EXE" becomes "c:\dir\a.exe".
std::string PredatorTest::Resolved(const std::string& path) { return qov::LCase(path); }

// For example "C:\a" becomes "C:\\a".
std::string PredatorTest::Esc(const std::string& text) { return qov::ReplaceAll(text, "\\", "\\\\"); }

}  // namespace predatortest
