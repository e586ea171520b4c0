// clsRunProc.ProcessInTreeView: the walk behind the memory panel. Every
// running process becomes a root node of the panel's tree, each module it has
// loaded a child of it; with the safe filter each file is first tested against
// the local exclusions and otherwise judged online by its MD5, and the node's
// text (and a malware module's colour) tells the verdict.
#include "inspection/clsRunProc.h"

#include "core/ErrorHandler.h"
#include "core/Globals.h"
#include "core/PathUtil.h"
#include "profiling/Exclusions.h"
#include "core/FormStatus.h"
#include "inspection/ProcessTree.h"
#include "online/Verdicts.h"
#include "profiling/HasherBinding.h"

namespace {

// The panel's captions the walk writes.
constexpr const char* kProcessesLabel = "Label6";
constexpr const char* kModulesLabel = "Label7";
constexpr const char* kFilteredLabel = "Label8";
constexpr const char* kRunningText = "lblMem";
constexpr const char* kMainStatus = "Label2";

constexpr const char* kProcessesCaption = "Total Processes: ";
constexpr const char* kModulesCaption = "Total Modules: ";
constexpr const char* kFilteredCaption = "Processes Filtered: ";
constexpr const char* kContacting = "Contacting Quendrix ....";
constexpr const char* kReview = "Please Review the items below. Place a checkmark next to the item to stop.";
constexpr const char* kNothingFound = "No Spyware was identifed running on this computer.";

constexpr long kMalwareRed = 255;  // RGB(255, 0, 0)
constexpr long kDefaultColor = -1;

// A keyed tree refuses a key it already holds (a run-time error of the tree).
constexpr long kKeyNotUnique = 35602;

// What became of one file.
enum Finding { kListed, kExcluded, kSafe, kMalware, kUndetermined, kFindings };

// How a finding shows: whether it counts as filtered, what follows the leaf
// name in the node's text, what follows the path in "lblMem" (nullptr: left
// as it is) and the node's colour.
struct Look {
    bool filtered;
    const char* suffix;
    const char* status;
    long color;
};

// Process nodes, by finding.
constexpr Look kProcessLooks[kFindings] = {
    /* kListed       */ {false, "", nullptr, kDefaultColor},
    /* kExcluded     */ {true, " ", " has not been checked with Quendrix!...", kDefaultColor},
    /* kSafe         */ {true, " ", " is found to be safe...", kDefaultColor},
    /* kMalware      */ {false, " Malware!", " is Malware!...", kDefaultColor},
    /* kUndetermined */ {false, "", " is undetermined...", kDefaultColor},
};

// Module nodes, by finding. A safe module under "Apply Safe Filter" gets no node.
constexpr Look kModuleLooks[kFindings] = {
    /* kListed       */ {false, "", " has not been checked with Quendrix!...", kDefaultColor},
    /* kExcluded     */ {true, "", nullptr, kDefaultColor},
    /* kSafe         */ {true, "", "is found to be safe...", kDefaultColor},
    /* kMalware      */ {false, " Malware!", " is Malware!...", kMalwareRed},
    /* kUndetermined */ {false, "", " is undetermined...", kDefaultColor},
};

void Show(const char* label, const std::string& text) { qov::Status().ShowStatus(label, text); }

// One run of the walk: the tree, the counters and the error trap it shares.
class TreeFill {
public:
    TreeFill(bool useWhiteList, qov::ProcessTree& tree, qov::ErrorTrap& trap)
        : useWhiteList_(useWhiteList), tree_(tree), trap_(trap) {}

    void Start() {
        trap_.Do([&] { tree_.Clear(); });
        ModMain::FilteredCount = 0;
        trap_.Do([&] {
            Show(kProcessesLabel, kProcessesCaption + std::to_string(processes_));
            Show(kModulesLabel, kModulesCaption + std::to_string(modules_));
            tree_.SetProgressValue(0);
        });
    }

    // The 2000/XP route. False when the walk was cancelled.
    bool Psapi() {
        std::vector<DWORD> ids;
        trap_.Do([&] { ids = clsRunProc::ProcessIds(); });
        trap_.Do([&] { tree_.SetProgressMax(static_cast<long>(ids.size())); });
        long i = 0;
        for (DWORD pid : ids) {
            if (Cancelled()) return false;
            trap_.Do([&] { tree_.SetProgressValue(++i); });
            std::vector<std::string> files;
            if (!clsRunProc::ProcessModules(pid, files)) continue;
            qov::DoEvents();

            std::string image;
            trap_.Do([&] { image = ModMain::GetRealPath(files.front()); });
            ++processes_;
            trap_.Do([&] {
                Show(kProcessesLabel, kProcessesCaption + std::to_string(processes_));
                Show(kRunningText, image);
            });
            if (Cancelled()) return false;
            const std::string prefix = "[" + std::to_string(pid) + "]";
            const std::string processKey = prefix + image;
            ProcessNode(processKey, image);

            for (size_t k = 1; k < files.size(); ++k) {
                if (Cancelled()) return false;
                std::string path;
                trap_.Do([&] { path = ModMain::GetRealPath(files[k]); });
                ++modules_;
                trap_.Do([&] { Show(kModulesLabel, kModulesCaption + std::to_string(modules_)); });
                qov::DoEvents();
                ModuleNode(processKey, prefix + path, path);
            }
        }
        return true;
    }

    // The 95/98/ME route: processes only, keyed by their bare path; only the
    // files not judged safe or excluded get a node. False when cancelled.
    bool Toolhelp() {
        std::vector<std::string> names;
        trap_.Do([&] { names = clsRunProc::SnapshotExeNames(); });
        for (const std::string& name : names) {
            if (Cancelled()) return false;
            std::string path;
            trap_.Do([&] { path = ModMain::GetRealPath(name); });
            ++processes_;
            trap_.Do([&] { Show(kRunningText, path); });
            const Finding finding = Judge(path, kRunningText);
            if (finding == kExcluded || finding == kSafe) {
                CountFiltered();
                continue;
            }
            AddNode("", path, path);
        }
        return true;
    }

    void EndCaptions() {
        trap_.Do([&] {
            Show(kRunningText, "");
            const long nodes = tree_.Count();
            Show(kProcessesLabel, kProcessesCaption + std::to_string(nodes));
            Show(kModulesLabel, kModulesCaption + std::to_string(modules_));
            Show(kFilteredLabel, kFilteredCaption + std::to_string(ModMain::FilteredCount));
            Show(kRunningText, nodes > 0 ? kReview : kNothingFound);
        });
    }

private:
    // The user's cancel, or an error that left the procedure: the walk stops
    // where it is and the end captions are not written.
    bool Cancelled() const { return ModMain::CancelScan || trap_.Left(); }

    // Without the filter every file is only listed. With it, an excluded file
    // is not asked about; any other is judged by the service (or the cache).
    Finding Judge(const std::string& path, const char* contactingLabel) {
        if (!useWhiteList_) return kListed;
        bool excluded = false;
        trap_.Do([&] { excluded = ModGeneral::CheckFileExclusion(path); });
        if (excluded) return kExcluded;
        int verdict = ModGeneral::kNotVerified;
        trap_.Do([&] { Show(contactingLabel, kContacting + path); });
        trap_.Do([&] { verdict = ModGeneral::Md5OnlineCheck(ModMain::GetMD(path), path); });
        switch (verdict) {
            case ModGeneral::kSafe: return kSafe;
            case ModGeneral::kMalware: return kMalware;
            default: return kUndetermined;
        }
    }

    void ProcessNode(const std::string& key, const std::string& path) {
        const Finding finding = Judge(path, kMainStatus);
        const Look& look = kProcessLooks[finding];
        if (look.filtered) CountFiltered();
        AddNode("", key, ModGeneral::PathLeafName(path) + look.suffix);
        if (look.status) trap_.Do([&] { Show(kRunningText, path + look.status); });
        if (useWhiteList_) qov::DoEvents();
    }

    void ModuleNode(const std::string& parentKey, const std::string& key, const std::string& path) {
        const Finding finding = Judge(path, kMainStatus);
        const Look& look = kModuleLooks[finding];
        if (look.filtered) ModMain::FilteredCount += 1;
        bool safeFiltered = false;
        if (finding == kSafe) trap_.Do([&] { safeFiltered = tree_.SafeFilterTicked(); });
        if (!safeFiltered) {
            if (look.filtered) ShowFiltered();
            if (AddNode(parentKey, key, ModGeneral::PathLeafName(path) + look.suffix) &&
                look.color != kDefaultColor)
                trap_.Do([&] { tree_.SetForeColor(key, look.color); });
            if (look.status) trap_.Do([&] { Show(kRunningText, path + look.status); });
        }
        if (finding != kListed && finding != kExcluded) qov::DoEvents();
    }

    void CountFiltered() {
        ModMain::FilteredCount += 1;
        ShowFiltered();
    }
    void ShowFiltered() {
        trap_.Do([&] { Show(kFilteredLabel, kFilteredCaption + std::to_string(ModMain::FilteredCount)); });
    }

    // A key the tree already holds is an error of the walk, which goes on
    // with the next file; the node that holds the key stays as it was.
    bool AddNode(const std::string& parentKey, const std::string& key, const std::string& text) {
        return trap_.Do([&] {
            if (!tree_.Add(parentKey, key, text)) qov::Raise(kKeyNotUnique, "Key is not unique in collection");
        });
    }

    bool useWhiteList_;
    qov::ProcessTree& tree_;
    qov::ErrorTrap& trap_;
    long processes_ = 0;
    long modules_ = 0;
};

}  // namespace

void clsRunProc::ProcessInTreeView(bool UseWhiteList, qov::ProcessTree& TV1) {
    qov::ErrorTrap trap("clsRunProc", "ProcessInTreeView");
    TreeFill fill(UseWhiteList, TV1, trap);
    fill.Start();
    bool finished = true;
    switch (OS()) {
        case 2:
        case 5: finished = fill.Psapi(); break;
        case 3:
        case 4: finished = fill.Toolhelp(); break;
        default: break;
    }
    if (finished) fill.EndCaptions();
}
