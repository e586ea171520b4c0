#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "ProcTestUtil.h"
#include "core/Globals.h"
#include "core/PathUtil.h"
#include "core/Settings.h"
#include "inspection/ProcessTree.h"
#include "inspection/clsRunProc.h"
#include "online/Http.h"
#include "profiling/HasherBinding.h"
#include "support/ServiceStandIn.h"
#include "support/TestUtil.h"

using proctest::Event;
using proctest::Lower;
using testsupport::Restore;

namespace {

// The tree as the walk writes it, in the order of the calls.
class TreeRecorder : public qov::ProcessTree {
public:
    struct Node {
        std::string parent, key, text;
        long color = -1;
        long filteredWhenAdded = 0;  // ModMain::FilteredCount at the moment of the add
    };
    std::vector<Node> nodes;
    std::vector<std::string> refused;
    long max = -1;
    std::vector<long> values;
    bool safeFilter = true;
    int clears = 0;
    std::function<void(const Node&)> onAdd;

    void Clear() override {
        nodes.clear();
        ++clears;
    }
    long Count() const override { return static_cast<long>(nodes.size()); }
    bool Add(const std::string& parentKey, const std::string& key, const std::string& text) override {
        if (Find(key)) {
            refused.push_back(key);
            return false;
        }
        nodes.push_back({parentKey, key, text, -1, ModMain::FilteredCount});
        if (onAdd) onAdd(nodes.back());
        return true;
    }
    void SetForeColor(const std::string& key, long color) override {
        if (Node* n = Find(key)) n->color = color;
    }
    void SetProgressMax(long m) override { max = m; }
    void SetProgressValue(long v) override { values.push_back(v); }
    bool SafeFilterTicked() const override { return safeFilter; }

    Node* Find(const std::string& key) {
        for (Node& n : nodes)
            if (n.key == key) return &n;
        return nullptr;
    }
    std::vector<Node> ChildrenOf(const std::string& key) const {
        std::vector<Node> out;
        for (const Node& n : nodes)
            if (n.parent == key) out.push_back(n);
        return out;
    }
};

// A child process of our own with modules of our own, each with a digest of
// its own, in a temporary program folder; the service stand-in answers the
// verdicts.
struct ProcessTreeFixture : ::testing::Test {
    testsupport::TempDir dir;
    testsupport::AppPathGuard app{dir.Path()};
    testsupport::ServiceStandIn service;
    Restore<std::string> id{ModMain::UniqueID};
    Restore<bool> alternate{ModMain::AlternateConnection};
    Restore<bool> cancel{ModMain::CancelScan};
    Restore<long> filtered{ModMain::FilteredCount};
    Restore<std::vector<std::string>> cache{ModMain::MD5Cache};
    TreeRecorder tree;

    void SetUp() override {
        service.UseForProgram();
        ModMain::UniqueID = "777";
        ModMain::AlternateConnection = false;
        ModMain::CancelScan = false;
        ModMain::MD5Cache = {""};
    }

    proctest::Verdicts verdicts{service};
    std::string MakeModule(const std::string& name) { return proctest::ModuleCopy(dir, name); }
    std::string MakeProgram(const std::string& name) { return proctest::ProgramCopy(dir, name); }
    void Verdict(const std::string& path, const std::string& answer) { verdicts.Set(path, answer); }
    bool Asked(const std::string& path) const { return verdicts.Asked(path) > 0; }
    static std::string Key(const proctest::Child& child, const std::string& path) { return child.NodeKey(path); }
    std::string Log() const { return testsupport::ReadFile(dir / "QOV_Error.Log"); }
};

// The captions shown for `label`, in order.
std::vector<std::string> Captions(const proctest::Recorder& recorder, const std::string& label) {
    std::vector<std::string> out;
    for (const Event& e : recorder.events)
        if (e.kind == Event::Status && e.a == label) out.push_back(e.b);
    return out;
}

bool Shown(const proctest::Recorder& recorder, const std::string& label, const std::string& text) {
    const auto c = Captions(recorder, label);
    return std::find(c.begin(), c.end(), text) != c.end();
}

}  // namespace

TEST_F(ProcessTreeFixture, WithoutTheFilterListsEveryProcessAndModuleAndAsksNothing) {
    const std::string exe = MakeProgram("Listed Child.exe");
    const std::string dll = MakeModule("listedmod.dll");
    proctest::Child child(exe, dll);
    proctest::Recorder recorder;
    tree.safeFilter = true;  // without the filter nothing is judged, so nothing is left out

    clsRunProc().ProcessInTreeView(false, tree);

    EXPECT_EQ(tree.clears, 1);
    const std::string processKey = Key(child, exe);
    const TreeRecorder::Node* process = tree.Find(processKey);
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(process->parent, "");
    EXPECT_EQ(process->text, "listed child.exe");
    const TreeRecorder::Node* module = tree.Find(Key(child, dll));
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->parent, processKey);
    EXPECT_EQ(module->text, "listedmod.dll");
    EXPECT_EQ(module->color, -1);
    // Every module of the child sits under it with the child's id in its key.
    for (const auto& n : tree.ChildrenOf(processKey))
        EXPECT_EQ(n.key.rfind("[" + std::to_string(child.Pid()) + "]", 0), 0u) << n.key;
    EXPECT_GT(tree.ChildrenOf(processKey).size(), 1u);

    // Our own process is a root node too.
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    EXPECT_NE(tree.Find("[" + std::to_string(GetCurrentProcessId()) + "]" + Lower(self)), nullptr);

    EXPECT_TRUE(service.Targets().empty());
    EXPECT_EQ(ModMain::FilteredCount, 0);
    EXPECT_TRUE(Shown(recorder, "lblMem", Lower(dll) + " has not been checked with Quendrix!..."));

    // The progress bar counts the processes from 1.
    ASSERT_GT(tree.max, 0);
    std::vector<long> expected{0};
    for (long i = 1; i <= tree.max; ++i) expected.push_back(i);
    EXPECT_EQ(tree.values, expected);

    // End captions: nodes of both kinds, modules, filtered, the review text last.
    long modules = 0;
    for (const auto& n : tree.nodes) modules += n.parent.empty() ? 0 : 1;
    EXPECT_EQ(Captions(recorder, "Label6").back(), "Total Processes: " + std::to_string(tree.nodes.size()));
    EXPECT_EQ(Captions(recorder, "Label7").back(), "Total Modules: " + std::to_string(modules));
    EXPECT_EQ(Captions(recorder, "Label8"), std::vector<std::string>{"Processes Filtered: 0"});
    EXPECT_EQ(Captions(recorder, "lblMem").back(),
              "Please Review the items below. Place a checkmark next to the item to stop.");
    EXPECT_EQ(Log(), "");
}

TEST_F(ProcessTreeFixture, VerdictsShowInTextsAndColours) {
    const std::string exe = MakeProgram("judged.exe");
    const std::string bad = MakeModule("badmod.dll");
    const std::string good = MakeModule("goodmod.dll");
    const std::string unknown = MakeModule("unknownmod.dll");
    proctest::Child child(exe, bad + "|" + good + "|" + unknown);

    struct Case {
        const char* processAnswer;
        bool safeFilter;
        const char* processText;
        const char* processStatus;
        const char* goodText;  // nullptr: no node for the safe module
    } cases[] = {
        {"2", true, "judged.exe Malware!", " is Malware!...", nullptr},
        {"1", false, "judged.exe ", " is found to be safe...", "goodmod.dll"},
        {"0", true, "judged.exe", " is undetermined...", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("process verdict ") + c.processAnswer);
        ModMain::MD5Cache = {""};
        service.Clear();
        Verdict(exe, c.processAnswer);
        Verdict(bad, "2");
        Verdict(good, "1");
        Verdict(unknown, "0");
        tree.safeFilter = c.safeFilter;
        proctest::Recorder recorder;

        clsRunProc().ProcessInTreeView(true, tree);

        const std::string processKey = Key(child, exe);
        const TreeRecorder::Node* process = tree.Find(processKey);
        ASSERT_NE(process, nullptr);
        EXPECT_EQ(process->text, c.processText);
        EXPECT_EQ(process->color, -1);  // a process node tells its verdict by its text only
        EXPECT_TRUE(Shown(recorder, "Label2", "Contacting Quendrix ...." + Lower(exe)));
        EXPECT_TRUE(Shown(recorder, "lblMem", Lower(exe) + c.processStatus));

        const TreeRecorder::Node* badNode = tree.Find(Key(child, bad));
        ASSERT_NE(badNode, nullptr);
        EXPECT_EQ(badNode->text, "badmod.dll Malware!");
        EXPECT_EQ(badNode->color, 255);
        EXPECT_TRUE(Shown(recorder, "lblMem", Lower(bad) + " is Malware!..."));

        const TreeRecorder::Node* unknownNode = tree.Find(Key(child, unknown));
        ASSERT_NE(unknownNode, nullptr);
        EXPECT_EQ(unknownNode->text, "unknownmod.dll");
        EXPECT_EQ(unknownNode->color, -1);
        EXPECT_TRUE(Shown(recorder, "lblMem", Lower(unknown) + " is undetermined..."));

        // The safe module was asked about and counted; under "Apply Safe Filter" it has no node.
        EXPECT_TRUE(Asked(good));
        const TreeRecorder::Node* goodNode = tree.Find(Key(child, good));
        if (c.goodText) {
            ASSERT_NE(goodNode, nullptr);
            EXPECT_EQ(goodNode->text, c.goodText);
            EXPECT_TRUE(Shown(recorder, "lblMem", Lower(good) + "is found to be safe..."));
        } else {
            EXPECT_EQ(goodNode, nullptr);
        }
        // The modules were loaded in this order: the safe one is counted between the other two.
        EXPECT_EQ(unknownNode->filteredWhenAdded - badNode->filteredWhenAdded, 1);
        EXPECT_GE(ModMain::FilteredCount, 1);
        EXPECT_EQ(Captions(recorder, "Label8").back(), "Processes Filtered: " + std::to_string(ModMain::FilteredCount));
    }
    EXPECT_EQ(Log(), "");
}

TEST_F(ProcessTreeFixture, ExcludedFilesAreCountedWithoutAsking) {
    // The maker's own folders are never judged online.
    dir.Mkdir("Delmaro Technologies");
    const std::string exe = MakeProgram("Delmaro Technologies\\own.exe");
    const std::string dll = MakeModule("Delmaro Technologies\\ownmod.dll");
    proctest::Child child(exe, dll);
    proctest::Recorder recorder;

    clsRunProc().ProcessInTreeView(true, tree);

    const TreeRecorder::Node* process = tree.Find(Key(child, exe));
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(process->text, "own.exe ");
    const TreeRecorder::Node* module = tree.Find(Key(child, dll));
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->text, "ownmod.dll");
    EXPECT_GT(module->filteredWhenAdded, process->filteredWhenAdded);
    EXPECT_TRUE(Shown(recorder, "lblMem", Lower(exe) + " has not been checked with Quendrix!..."));
    EXPECT_FALSE(Asked(exe));
    EXPECT_FALSE(Asked(dll));
}

TEST_F(ProcessTreeFixture, ACancelStopsTheWalkWhereItIs) {
    const std::string exe = MakeProgram("cancelled.exe");
    const std::string dll = MakeModule("cancelledmod.dll");
    proctest::Child child(exe, dll);
    // The user clicks "Cancel" while the child's own node is being judged.
    tree.onAdd = [&](const TreeRecorder::Node& n) {
        if (n.key == Key(child, exe)) ModMain::CancelScan = true;
    };
    proctest::Recorder recorder;

    clsRunProc().ProcessInTreeView(false, tree);

    // Nothing after the child's node: not its modules, not another process.
    ASSERT_FALSE(tree.nodes.empty());
    EXPECT_EQ(tree.nodes.back().key, Key(child, exe));
    // The running captions stay as they were; the end captions are not written.
    EXPECT_EQ(Captions(recorder, "lblMem").back(), Lower(exe));
    EXPECT_TRUE(Captions(recorder, "Label8").empty());
    long roots = 0;
    for (const auto& n : tree.nodes) roots += n.parent.empty() ? 1 : 0;
    EXPECT_LT(roots, static_cast<long>(tree.nodes.size()));  // earlier processes' modules are listed
    EXPECT_EQ(Captions(recorder, "Label6").back(), "Total Processes: " + std::to_string(roots));
    EXPECT_LT(static_cast<long>(tree.values.size()), tree.max + 1);
}

TEST_F(ProcessTreeFixture, ACancelBeforeTheWalkListsNothing) {
    ModMain::CancelScan = true;
    proctest::Recorder recorder;
    clsRunProc().ProcessInTreeView(false, tree);
    EXPECT_TRUE(tree.nodes.empty());
    EXPECT_EQ(tree.clears, 1);
    EXPECT_EQ(Captions(recorder, "Label6"), std::vector<std::string>{"Total Processes: 0"});
    EXPECT_TRUE(Captions(recorder, "lblMem").empty());
}

TEST_F(ProcessTreeFixture, AnUnknownWindowsShowsAnEmptyTree) {
    proctest::VersionGuard version(2, 3, 10, 511);
    proctest::Recorder recorder;
    clsRunProc().ProcessInTreeView(true, tree);
    EXPECT_TRUE(tree.nodes.empty());
    EXPECT_EQ(Captions(recorder, "Label6").back(), "Total Processes: 0");
    EXPECT_EQ(Captions(recorder, "Label8").back(), "Processes Filtered: 0");
    EXPECT_EQ(Captions(recorder, "lblMem").back(), "No Spyware was identifed running on this computer.");
    EXPECT_TRUE(service.Targets().empty());
}

namespace {

// The 95/98/ME route, whose snapshot gives bare names: they are found in the
// current folder, which is the test's folder while the object lives.
class NinetyEight {
public:
    explicit NinetyEight(const testsupport::TempDir& dir) {
        GetCurrentDirectoryA(MAX_PATH, old_);
        SetCurrentDirectoryA(dir.Path().c_str());
        if (ModMain::EnvFolders.empty()) ModMain::LoadEnvVariables();
    }
    ~NinetyEight() { SetCurrentDirectoryA(old_); }

private:
    char old_[MAX_PATH] = {};
    proctest::VersionGuard version_{1, 4, 10, 2222};
};

}  // namespace

TEST_F(ProcessTreeFixture, NinetyEightRouteKeysByPathAndAKeyIsNeverAddedTwice) {
    // Two copies of one program: on this route both have the same key.
    const std::string exe = MakeProgram("twin.exe");
    const std::string dll = proctest::BinFolder() + "proc_module.dll";
    proctest::Child first(exe, dll);
    proctest::Child second(exe, dll);
    NinetyEight route(dir);
    proctest::Recorder recorder;

    clsRunProc().ProcessInTreeView(false, tree);

    ASSERT_NE(tree.Find("twin.exe"), nullptr);
    EXPECT_EQ(tree.Find("twin.exe")->text, "twin.exe");
    EXPECT_EQ(std::count(tree.refused.begin(), tree.refused.end(), "twin.exe"), 1);
    // No modules on this route, and the walk went on to its end.
    for (const auto& n : tree.nodes) EXPECT_EQ(n.parent, "") << n.key;
    EXPECT_TRUE(std::any_of(tree.nodes.begin(), tree.nodes.end(), [](const TreeRecorder::Node& n) {
        return Lower(n.key) == "c:\\windows\\system32\\services.exe";
    }));
    EXPECT_EQ(Captions(recorder, "Label6").back(), "Total Processes: " + std::to_string(tree.nodes.size()));
    const std::string log = Log();
    EXPECT_NE(log.find("35602"), std::string::npos) << log;
    EXPECT_NE(log.find("ProcessInTreeView"), std::string::npos) << log;
}

TEST_F(ProcessTreeFixture, NinetyEightRouteWithTheFilterListsOnlyWhatIsNotSafe) {
    const std::string safe = MakeProgram("safe98.exe");
    const std::string bad = MakeProgram("bad98.exe");
    const std::string dll = proctest::BinFolder() + "proc_module.dll";
    proctest::Child safeChild(safe, dll);
    proctest::Child badChild(bad, dll);
    Verdict(safe, "1");
    Verdict(bad, "2");
    NinetyEight route(dir);
    proctest::Recorder recorder;

    clsRunProc().ProcessInTreeView(true, tree);

    EXPECT_EQ(tree.Find("safe98.exe"), nullptr) << "a safe process has no node on this route";
    ASSERT_NE(tree.Find("bad98.exe"), nullptr);
    EXPECT_EQ(tree.Find("bad98.exe")->text, "bad98.exe");  // the bare path, no verdict text
    EXPECT_TRUE(Asked(safe));
    // On this route the running text, not the main status line, tells whom it asks.
    EXPECT_TRUE(Shown(recorder, "lblMem", "Contacting Quendrix ....bad98.exe"));
    EXPECT_TRUE(Captions(recorder, "Label2").empty());
    EXPECT_GE(ModMain::FilteredCount, 1);
    EXPECT_EQ(Captions(recorder, "Label8").back(), "Processes Filtered: " + std::to_string(ModMain::FilteredCount));
}
