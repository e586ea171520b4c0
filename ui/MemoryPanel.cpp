#include "ui/MemoryPanel.h"

#include <windows.h>

#include "core/ErrorHandler.h"
#include "core/Globals.h"
#include "core/PathUtil.h"
#include "core/Runtime.h"
#include "core/TextUtil.h"
#include "online/DigestCache.h"
#include "profiling/Exclusions.h"
#include "inspection/ProcessTree.h"
#include "inspection/clsRunProc.h"
#include "online/Verdicts.h"
#include "profiling/HasherBinding.h"
#include "ui/FormControls.h"
#include "ui/Panels.h"
#include "ui/XP_ProgressBar.h"
#include "ui/frmA.h"

namespace MemoryPanel {
namespace {

using qov::frmA;

constexpr const char* kModule = "FRMA";

// The panel's controls.
constexpr const char* kTree = "TV1";
constexpr const char* kBar = "pb2";
constexpr const char* kStatus = "lblMem";
constexpr const char* kMainStatus = "Label2";  // the scan panel's status line
constexpr const char* kScanLink = "Label4";
constexpr const char* kKillLink = "Label9";
constexpr const char* kMalwareLink = "lblPerformscan";
constexpr const char* kPreventRespawn = "Check1";
constexpr const char* kBackupItem = "Check3";
constexpr const char* kQuendrixFilter = "chkwl";
constexpr const char* kSafeFilter = "chksafe";
constexpr const char* kCounters[] = {"Label7", "Label6"};  // shown by "Scan Memory"
constexpr const char* kFilteredLabel = "Label8";

// Node colours.
constexpr long kMalwareColor = RGB(255, 0, 0);
constexpr long kDoubtColor = RGB(249, 163, 11);  // a doubtful node and the parent of a judged one

// The mouse pointer: hourglass and arrow.
constexpr int kHourglass = 11;
constexpr int kArrow = 1;

constexpr const char* kPreloading = "Pre-Loading MD5 Cache....";
constexpr const char* kSaving = "Saving MD5 Cache....";
constexpr const char* kAfterScan =
    "Select 'Show Only Malware from the link below. Each file listed will be compared against the Quendrix "
    "online Database. Safe files will be removed from view leaving only suspect and known malware files.";
constexpr const char* kCheckingLocal = "Checking Local Filters....";
constexpr const char* kContacting = "Contacting Quendrix ....";
constexpr const char* kNoSpyware = "No spyware was found to be active in memory.";
constexpr const char* kFilteredCaption = "Processes Filtered: ";
constexpr const char* kAttempting = "Attemping to Kill ";

// What expanding a node appends to a child's text, by verdict, and what
// "Label2" then says after the child's path. Each text is appended once.
struct ExpandLook {
    const char* suffix;
    const char* mark;  // the text that shows it was appended already
    const char* status;
};
constexpr ExpandLook kExpandLooks[] = {
    /* kNotVerified */ {" Status Not Verified", "Status Not Verified", "is undetermined..."},
    /* kSafe        */ {" Quendrix verified Safe", "Quendrix verified Safe", "Found to be safe..."},
    /* kMalware     */ {" Quendrix verified Malware!", "Quendrix verified Malware!", "is Malware!..."},
};
constexpr const char* kFilteredLocally = ":  Safe, Filtered Locally";

// The quarantine copy of a stopped process's file.
constexpr const char* kQuarantineFolder = "\\quarantine\\";
constexpr const char* kRemovedSuffix = ".qov_removed";

// TV1, its progress bar and the "Apply Safe Filter" box, as the tree fill writes them.
class FormProcessTree final : public qov::ProcessTree {
public:
    explicit FormProcessTree(frmA& form) : form_(form), tree_(form.Tree(kTree)) {}
    void Clear() override { tree_.Clear(); }
    long Count() const override { return tree_.Count(); }
    bool Add(const std::string& parentKey, const std::string& key, const std::string& text) override {
        return tree_.Add(parentKey, key, text);
    }
    void SetForeColor(const std::string& key, long color) override { tree_.SetForeColor(key, color); }
    void SetProgressMax(long max) override {
        if (auto* bar = form_.Bar(kBar)) bar->Max(max);
    }
    void SetProgressValue(long value) override {
        if (auto* bar = form_.Bar(kBar)) bar->Value(value);
    }
    bool SafeFilterTicked() const override { return form_.Value(kSafeFilter) == 1; }

private:
    frmA& form_;
    qov::TreeViewControl& tree_;
};

bool Ticked(const frmA& form, const char* box) { return form.Value(box) == 1; }

// The process id of a key as a number; a key without one is a type mismatch.
DWORD PidNumber(const std::string& pid) {
    if (pid.empty() || !ModGeneral::IsNumber(pid)) qov::Raise(qov::errTypeMismatch);
    const unsigned long long value = std::stoull(pid);
    if (value > 0xFFFFFFFFull) qov::Raise(qov::errOverflow);
    return static_cast<DWORD>(value);
}

void CopyToQuarantine(const std::string& path) {
    const std::string folder = qov::App::Path() + kQuarantineFolder;
    // Start-up makes the folder; one removed since must not cost the backup.
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string copy = folder + ModGeneral::PathLeafName(path) + kRemovedSuffix;
    if (!CopyFileA(path.c_str(), copy.c_str(), FALSE)) qov::RaiseFileError(GetLastError());
}

}  // namespace

std::string GetPidFromBracket(const std::string& key) {
    const std::string first = key.substr(0, key.find(']'));
    return first.empty() ? first : first.substr(1);
}

std::string PathFromKey(const std::string& key) {
    const size_t open = key.find(']');
    // The 95/98 route keys a node by its bare path.
    if (open == std::string::npos) return key;
    // Only the first "]" closes the id: a folder or file name may hold
    // another, and cutting there would judge, back up or move another file.
    return key.substr(open + 1);
}

void Label4_MouseUp(frmA& form) {
    qov::ErrorTrap trap(kModule, "Label4_MouseUp");
    trap.Do([&] {
        for (const char* counter : kCounters) form.SetVisible(counter, true);
    });
    trap.Do([&] { form.SetForeColor(kScanLink, qov::kSelectedLinkColor); });
    ModMain::CancelScan = false;
    trap.Do([&] { form.Tree(kTree).Clear(); });
    trap.Do([&] { LoadMemory(form); });
    trap.Do([&] { form.SetCaption(kStatus, kAfterScan); });
    trap.Do([&] { form.SetEnabled(kMalwareLink, true); });
    trap.Do([&] { form.SetForeColor(kScanLink, qov::kIdleLinkColor); });
}

void LoadMemory(frmA& form) {
    qov::ErrorTrap trap(kModule, "LoadMemory");
    clsRunProc proc;
    trap.Do([&] { form.SetMousePointer(kHourglass); });
    ModMain::CancelScan = false;
    trap.Do([&] { form.SetCaption(kStatus, kPreloading); });
    trap.Do([&] { ModGeneral::LoadLocalmd5Cache(); });
    trap.Do([&] { form.SetEnabled(kTree, false); });
    FormProcessTree tree(form);
    if (Ticked(form, kQuendrixFilter)) {
        trap.Do([&] { proc.ProcessInTreeView(true, tree); });
        trap.Do([&] { form.SetCaption(kStatus, kSaving); });
        trap.Do([&] { ModGeneral::SaveLocalmd5Cache(); });
    } else {
        trap.Do([&] { proc.ProcessInTreeView(false, tree); });
    }
    trap.Do([&] { form.SetMousePointer(kArrow); });
    trap.Do([&] { form.SetEnabled(kTree, true); });
    trap.Do([&] { form.SetCaption(kStatus, ""); });
}

void lblPerformscan_MouseUp(frmA& form) {
    qov::ErrorTrap trap(kModule, "lblPerformscan_MouseUp");
    trap.Do([&] {
        form.SetEnabled(kScanLink, false);
        form.SetVisible(kBar, true);
        form.SetForeColor(kScanLink, qov::kSelectedLinkColor);
        form.SetForeColor(kMalwareLink, qov::kIdleLinkColor);
        form.SetEnabled(kMalwareLink, false);
    });
    trap.Do([&] { PerformMemoryOnlineCheck(form); });
    trap.Do([&] {
        form.SetEnabled(kScanLink, true);
        form.SetVisible(kBar, false);
        form.SetForeColor(kMalwareLink, qov::kSelectedLinkColor);
    });
    trap.Do([&] {
        if (form.Tree(kTree).Count() == 0) form.SetCaption(kStatus, kNoSpyware);
    });
    trap.Do([&] {
        form.SetEnabled(kMalwareLink, true);
        form.SetMousePointer(kArrow);
    });
    qov::DoEvents();
}

void PerformMemoryOnlineCheck(frmA& form) {
    qov::ErrorTrap trap(kModule, "PerformMemoryOnlineCheck");
    qov::TreeViewControl* tree = nullptr;
    XP_ProgressBar* bar = nullptr;
    std::vector<std::string> keys;
    if (!trap.Do([&] {
            tree = &form.Tree(kTree);
            bar = form.Bar(kBar);
            keys = tree->Keys();
            if (bar) {
                bar->Max(static_cast<long>(keys.size()));
                bar->Value(0);
            }
        }))
        return;
    // From here a step that fails is passed over: a node that cannot be read
    // or coloured must not stop the pass over the others.
    long done = 0;
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        const std::string& key = *it;
        qov::Quietly([&] {
            if (bar) bar->Value(done);
        });
        ++done;
        std::string path;
        qov::Quietly([&] { path = PathFromKey(key); });
        qov::Quietly([&] { form.SetCaption(kStatus, kCheckingLocal + path); });
        bool excluded = false;
        qov::Quietly([&] { excluded = ModGeneral::CheckFileExclusion(path); });
        if (excluded) continue;
        qov::Quietly([&] { form.SetCaption(kStatus, kContacting + path); });
        int verdict = ModGeneral::kNotVerified;
        qov::Quietly([&] { verdict = ModGeneral::Md5OnlineCheck(ModMain::GetMD(path), path); });
        std::string parent;
        qov::Quietly([&] { parent = tree->Parent(key); });
        switch (verdict) {
            case ModGeneral::kSafe:
                ModMain::FilteredCount += 1;
                qov::Quietly([&] { form.SetCaption(kFilteredLabel, kFilteredCaption + std::to_string(ModMain::FilteredCount)); });
                break;
            case ModGeneral::kMalware:
                qov::Quietly([&] { tree->SetForeColor(key, kMalwareColor); });
                qov::Quietly([&] {
                    if (!parent.empty()) tree->SetForeColor(parent, kDoubtColor);
                });
                qov::Quietly([&] { form.SetCaption(kStatus, path + " is Malware!..."); });
                break;
            default:
                qov::Quietly([&] { tree->SetForeColor(key, kDoubtColor); });
                qov::Quietly([&] {
                    if (!parent.empty()) tree->SetForeColor(parent, kDoubtColor);
                });
                qov::Quietly([&] { form.SetCaption(kStatus, path + " is undetermined..."); });
                break;
        }
    }
}

void TV1_Expand(frmA& form, const std::string& key) {
    qov::ErrorTrap trap(kModule, "TV1_Expand");
    trap.Do([&] { form.SetMousePointer(kHourglass); });
    trap.Do([&] { form.SetEnabled(kTree, false); });
    qov::TreeViewControl* tree = nullptr;
    trap.Do([&] { tree = &form.Tree(kTree); });
    if (tree && Ticked(form, kQuendrixFilter)) {
        std::vector<std::string> children;
        trap.Do([&] { children = tree->Children(key); });
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            const std::string& child = *it;
            const std::string path = PathFromKey(child);
            // Appends `suffix` unless the child's text shows `mark` already (any case).
            auto append = [&](const char* suffix, const char* mark) {
                trap.Do([&] {
                    const std::string text = tree->Text(child);
                    if (qov::FindNoCase(text, mark) == std::string::npos) tree->SetText(child, text + suffix);
                });
            };
            bool excluded = false;
            trap.Do([&] { excluded = ModGeneral::CheckFileExclusion(path); });
            trap.Do([&] { form.SetCaption(kMainStatus, kContacting + path); });
            qov::DoEvents();
            if (excluded) {
                append(kFilteredLocally, kFilteredLocally);
                continue;
            }
            int verdict = ModGeneral::kNotVerified;
            trap.Do([&] { verdict = ModGeneral::Md5OnlineCheck(ModMain::GetMD(path), path); });
            const ExpandLook& look = kExpandLooks[verdict == ModGeneral::kSafe || verdict == ModGeneral::kMalware
                                                      ? verdict
                                                      : ModGeneral::kNotVerified];
            append(look.suffix, look.mark);
            trap.Do([&] { form.SetCaption(kMainStatus, path + look.status); });
            qov::DoEvents();
        }
    }
    // A node without children gets no verdict text: nothing was checked, so
    // nothing may be claimed safe.
    trap.Do([&] { form.SetEnabled(kTree, true); });
    trap.Do([&] { form.SetMousePointer(kArrow); });
}

void KillProcesses(frmA& form) {
    qov::ErrorTrap trap(kModule, "KillProcesses");
    qov::TreeViewControl* tree = nullptr;
    std::vector<std::string> keys;
    trap.Do([&] {
        tree = &form.Tree(kTree);
        keys = tree->Keys();
    });
    if (!tree || keys.empty()) return;
    // From the last node to the first: a process node's modules come after
    // it, so a ticked module has stopped its process before the process's own
    // node is reached, and a node removed with its process is not met again.
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        const std::string& key = *it;
        if (trap.Left()) return;
        if (!tree->Exists(key) || !tree->Checked(key)) continue;
        std::string pid, path, host;
        trap.Do([&] {
            pid = GetPidFromBracket(key);
            path = PathFromKey(key);
        });
        trap.Do([&] { form.SetCaption(kMainStatus, kAttempting + path); });
        // A module's process is its host: once the module is moved aside, the
        // host is started again without it. The host is the parent's file.
        trap.Do([&] {
            if (tree->Children(key).empty()) {
                const std::string parent = tree->Parent(key);
                if (!parent.empty()) host = PathFromKey(parent);
            }
        });
        bool stopped = false;
        trap.Do([&] { stopped = KillPidItem(form, pid, path, host); });
        if (stopped) trap.Do([&] { tree->Remove(key); });
    }
}

bool KillPidItem(frmA& form, const std::string& pid, const std::string& path, const std::string& host) {
    qov::ErrorTrap trap(kModule, "KillPidItem");
    clsRunProc proc;
    bool stopped = false;
    trap.Do([&] {
        if (Ticked(form, kBackupItem)) CopyToQuarantine(path);
    });
    trap.Do([&] { stopped = proc.KillApp(PidNumber(pid), Ticked(form, kPreventRespawn), path, host); });
    return stopped;
}

void Attach(frmA& form) {
    frmA* f = &form;
    form.OnMouseUp(kScanLink, [f] { Label4_MouseUp(*f); });
    form.OnMouseUp(kMalwareLink, [f] { lblPerformscan_MouseUp(*f); });
    form.OnMouseUp(kKillLink, [f] {
        qov::ErrorTrap trap(kModule, "Label9_MouseUp");
        trap.Do([&] { KillProcesses(*f); });
    });
    form.OnExpand(kTree, [f](const std::string& key) { TV1_Expand(*f, key); });
    form.OnMouseUp(kTree, [f] { qov::Quietly([&] { f->SetMousePointer(kArrow); }); });
}

}  // namespace MemoryPanel
