// The memory panel on the real form (under Xvfb) and on real processes of our
// own: "Scan Memory" with and without the filter, "Show Only Malware",
// expanding a process node, "Kill Checked Items" with backup and
// prevent-respawn, the cancel link, and the real qov.exe driven by its links.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>


#include "ProcTestUtil.h"
#include "core/Globals.h"
#include "core/PathUtil.h"
#include "online/Http.h"
#include "profiling/HasherBinding.h"
#include "support/GuiTest.h"
#include "support/QovProcess.h"
#include "support/ServiceStandIn.h"
#include "support/TestUtil.h"
#include "ui/FormControls.h"
#include "ui/MemoryPanel.h"
#include "ui/frmA.h"

using proctest::Lower;
using qov::frmA;
using testsupport::Restore;

namespace {

constexpr long kRed = RGB(255, 0, 0);
constexpr long kDoubt = RGB(249, 163, 11);
const char* const kAfterScan =
    "Select 'Show Only Malware from the link below. Each file listed will be compared against the Quendrix "
    "online Database. Safe files will be removed from view leaving only suspect and known malware files.";

// The form built as start-up builds it, showing the memory panel, with the
// program folder, the service and the shell in the test's hands; the files
// of the child processes live in a folder of their own.
struct MemoryPanelTest : ::testing::Test {
    testsupport::TempDir program;
    testsupport::TempDir files;
    testsupport::AppPathGuard app{program.Path()};
    testsupport::ServiceStandIn service;
    proctest::Verdicts verdicts{service};
    testsupport::SeamRecorder seams;
    Restore<std::string> id{ModMain::UniqueID};
    Restore<bool> alternate{ModMain::AlternateConnection};
    Restore<bool> cancel{ModMain::CancelScan};
    Restore<long> filtered{ModMain::FilteredCount};
    Restore<std::vector<std::string>> cache{ModMain::MD5Cache};
    frmA* form = nullptr;

    void SetUp() override {
        service.UseForProgram();
        ModMain::UniqueID = "777";
        ModMain::AlternateConnection = false;
        ModMain::MD5Cache = {""};
        form = frmA::Create();
        form->SwitchActionWindow("memory");
    }
    void TearDown() override { frmA::Destroy(); }

    qov::TreeViewControl& Tree() { return form->Tree("TV1"); }

    std::string Program(const std::string& name) { return proctest::ProgramCopy(files, name); }
    std::string Module(const std::string& name) { return proctest::ModuleCopy(files, name); }
    static std::string Key(const proctest::Child& child, const std::string& path) { return child.NodeKey(path); }
    void ScanWithoutFilter() {
        form->SetValue("chkwl", 0);
        form->FireMouseUp("Label4");
    }
    std::string Log() const { return testsupport::ReadFile(program / "QOV_Error.Log"); }
    static bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

    // The tree item of `key` (for the keys a user presses on it).
    HTREEITEM Item(const std::string& key) {
        HWND tree = Tree().hwnd();
        std::vector<HTREEITEM> stack;
        for (HTREEITEM at = TreeView_GetRoot(tree); at; at = TreeView_GetNextSibling(tree, at)) stack.push_back(at);
        while (!stack.empty()) {
            HTREEITEM at = stack.back();
            stack.pop_back();
            if (Tree().KeyOf(at) == key) return at;
            for (HTREEITEM c = TreeView_GetChild(tree, at); c; c = TreeView_GetNextSibling(tree, c)) stack.push_back(c);
        }
        return nullptr;
    }
    void PressKey(UINT key) {
        SendMessageA(Tree().hwnd(), WM_KEYDOWN, key, 0);
        SendMessageA(Tree().hwnd(), WM_KEYUP, key, 0);
    }
};

}  // namespace

TEST(MemoryPanelKeys, ProcessIdAndPathOfANodeKey) {
    const struct {
        const char* key;
        const char* pid;
        const char* path;
    } cases[] = {
        {"[1234]c:\\windows\\explorer.exe", "1234", "c:\\windows\\explorer.exe"},
        {"[8]c:\\a]b.dll", "8", "c:\\a]b.dll"},  // only the first "]" closes the id
        {"[1234]C:\\a]b\\x.exe", "1234", "C:\\a]b\\x.exe"},
        {"[5]C:\\[x]\\]y]\\z.exe", "5", "C:\\[x]\\]y]\\z.exe"},
        {"[77]", "77", ""},
        {"[]c:\\x.exe", "", "c:\\x.exe"},
        {"c:\\bare\\path.exe", ":\\bare\\path.exe", "c:\\bare\\path.exe"},  // the 95/98 route's keys
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MemoryPanel::GetPidFromBracket(c.key), c.pid) << c.key;
        EXPECT_EQ(MemoryPanel::PathFromKey(c.key), c.path) << c.key;
    }
}

TEST_F(MemoryPanelTest, ScanMemoryWithTheFilterJudgesEveryFileAndSavesTheCache) {
    const std::string exe = Program("scanned.exe");
    const std::string safe = Module("safemod.dll");
    const std::string doubt = Module("doubtmod.dll");
    verdicts.Set(exe, "2");
    verdicts.Set(safe, "1");
    verdicts.Set(doubt, "0");
    const std::string older = "0123456789abcdef0123456789abcdef";
    testsupport::WriteFile(program / "cache.md5", older + "\r\n");
    proctest::Child child(exe, safe + "|" + doubt);

    form->FireMouseUp("Label4");

    EXPECT_EQ(Tree().Text(Key(child, exe)), "scanned.exe Malware!");
    EXPECT_EQ(Tree().Text(Key(child, doubt)), "doubtmod.dll");
    EXPECT_EQ(Tree().Parent(Key(child, doubt)), Key(child, exe));
    EXPECT_FALSE(Tree().Exists(Key(child, safe))) << "a safe module has no node under the safe filter";
    // The digest the service judged safe joins the cache file behind the older one.
    EXPECT_EQ(testsupport::ReadFile(program / "cache.md5"), older + "\r\n" + ModMain::GetMD(safe) + "\r\n");

    EXPECT_TRUE(form->Visible("Label6"));
    EXPECT_TRUE(form->Visible("Label7"));
    EXPECT_FALSE(form->Visible("Label8"));
    EXPECT_EQ(form->Caption("lblMem"), kAfterScan);
    EXPECT_TRUE(form->Enabled("lblPerformscan"));
    EXPECT_TRUE(form->Enabled("TV1"));
    EXPECT_EQ(form->ForeColor("Label4"), qov::kIdleLinkColor);
    EXPECT_EQ(form->MousePointer(), 1);
    EXPECT_EQ(Log(), "");
}

TEST_F(MemoryPanelTest, WithoutTheFilterNothingIsAskedAndTheCacheIsOnlyReloaded) {
    const std::string exe = Program("listed.exe");
    const std::string dll = Module("listedmod.dll");
    testsupport::WriteFile(program / "cache.md5", "fedcba9876543210fedcba9876543210\r\n");
    ModMain::MD5Cache = {"added this run", ""};
    proctest::Child child(exe, dll);

    ScanWithoutFilter();

    EXPECT_EQ(Tree().Text(Key(child, exe)), "listed.exe");
    EXPECT_EQ(Tree().Text(Key(child, dll)), "listedmod.dll");
    EXPECT_TRUE(service.Targets().empty());
    EXPECT_EQ(ModMain::MD5Cache, (std::vector<std::string>{"fedcba9876543210fedcba9876543210", ""}));
    EXPECT_EQ(testsupport::ReadFile(program / "cache.md5"), "fedcba9876543210fedcba9876543210\r\n");
}

TEST_F(MemoryPanelTest, ShowOnlyMalwareColoursJudgedNodesAndTheirParents) {
    const std::string host = Program("hosta.exe");
    const std::string bad = Module("badmod.dll");
    const std::string doubt = Module("doubtmod.dll");
    const std::string evil = Program("evilb.exe");
    const std::string fine = Module("finemod.dll");
    proctest::Child a(host, bad + "|" + doubt);
    proctest::Child b(evil, fine);
    ScanWithoutFilter();
    ASSERT_TRUE(Tree().Exists(Key(a, bad)));
    verdicts.Set(host, "1");
    verdicts.Set(bad, "2");
    verdicts.Set(doubt, "0");
    verdicts.Set(evil, "2");
    verdicts.Set(fine, "1");

    form->FireMouseUp("lblPerformscan");

    EXPECT_EQ(Tree().ForeColor(Key(a, bad)), kRed);
    EXPECT_EQ(Tree().ForeColor(Key(a, doubt)), kDoubt);
    EXPECT_EQ(Tree().ForeColor(Key(a, host)), kDoubt) << "the parent of a judged module";
    EXPECT_EQ(Tree().ForeColor(Key(b, evil)), kRed) << "a malware process node: only the node itself";
    EXPECT_EQ(Tree().ForeColor(Key(b, fine)), -1);
    // Files of the system's maker are filtered locally and keep their colour.
    EXPECT_EQ(Tree().ForeColor(Key(a, "c:\\windows\\system32\\kernel32.dll")), -1);
    // Safe nodes stay in the tree and are only counted.
    EXPECT_TRUE(Tree().Exists(Key(b, fine)));
    EXPECT_EQ(ModMain::FilteredCount, 2);
    EXPECT_EQ(form->Caption("Label8"), "Processes Filtered: 2");

    EXPECT_FALSE(form->Visible("pb2"));
    EXPECT_TRUE(form->Enabled("Label4"));
    EXPECT_TRUE(form->Enabled("lblPerformscan"));
    EXPECT_EQ(form->ForeColor("lblPerformscan"), qov::kSelectedLinkColor);
}

TEST_F(MemoryPanelTest, ShowOnlyMalwareOnAnEmptyTreeSaysSoAndCountsNothing) {
    ModMain::FilteredCount = 5;
    form->FireMouseUp("lblPerformscan");
    EXPECT_EQ(form->Caption("lblMem"), "No spyware was found to be active in memory.");
    EXPECT_EQ(ModMain::FilteredCount, 5);
    EXPECT_TRUE(service.Targets().empty());
}

TEST_F(MemoryPanelTest, ExpandingAProcessTellsEachModulesVerdictOnce) {
    const std::string exe = Program("expanded.exe");
    const std::string bad = Module("badmod.dll");
    const std::string good = Module("goodmod.dll");
    const std::string doubt = Module("doubtmod.dll");
    proctest::Child child(exe, bad + "|" + good + "|" + doubt);
    ScanWithoutFilter();
    form->SetValue("chkwl", 1);
    verdicts.Set(bad, "2");
    verdicts.Set(good, "1");
    verdicts.Set(doubt, "0");
    HTREEITEM item = Item(Key(child, exe));
    ASSERT_NE(item, nullptr);
    TreeView_SelectItem(Tree().hwnd(), item);

    // Expanded by the user, collapsed and expanded again.
    PressKey(VK_ADD);
    PressKey(VK_SUBTRACT);
    PressKey(VK_ADD);

    EXPECT_EQ(Tree().Text(Key(child, bad)), "badmod.dll Quendrix verified Malware!");
    EXPECT_EQ(Tree().Text(Key(child, good)), "goodmod.dll Quendrix verified Safe");
    EXPECT_EQ(Tree().Text(Key(child, doubt)), "doubtmod.dll Status Not Verified");
    EXPECT_EQ(Tree().Text(Key(child, "c:\\windows\\system32\\kernel32.dll")), "kernel32.dll:  Safe, Filtered Locally");
    EXPECT_EQ(Tree().Text(Key(child, exe)), "expanded.exe");
    // Each expansion asks again, but a digest judged safe is known from then on.
    EXPECT_EQ(verdicts.Asked(bad), 2);
    EXPECT_EQ(verdicts.Asked(doubt), 2);
    EXPECT_EQ(verdicts.Asked(good), 1);

    // A node without children: nothing checked, nothing claimed.
    MemoryPanel::TV1_Expand(*form, Key(child, doubt));
    EXPECT_EQ(Tree().Text(Key(child, doubt)), "doubtmod.dll Status Not Verified");
    EXPECT_TRUE(form->Enabled("TV1"));
    EXPECT_EQ(form->MousePointer(), 1);
}

TEST_F(MemoryPanelTest, KillCheckedItemsStopsBacksUpAndMovesAside) {
    const std::string victim = Program("victima.exe");
    const std::string victimModule = Module("moda.dll");
    const std::string host = Program("hostb.exe");
    const std::string injected = Module("injectedb.dll");
    const std::string bystander = Program("bystander.exe");
    const std::string victimImage = testsupport::ReadFile(victim);
    const std::string injectedImage = testsupport::ReadFile(injected);
    proctest::Child a(victim, victimModule);
    proctest::Child b(host, injected);
    proctest::Child c(bystander, proctest::BinFolder() + "proc_module.dll");
    ScanWithoutFilter();
    form->SetValue("Check1", 1);  // Prevent Respawn
    form->SetValue("Check3", 1);  // Backup Item
    // A process node with its modules, and one module of another process.
    Tree().SetChecked(Key(a, victim), true);
    Tree().SetChecked(Key(b, injected), true);

    form->FireMouseUp("Label9");

    ASSERT_TRUE(a.Ended());
    EXPECT_FALSE(Tree().Exists(Key(a, victim)));
    EXPECT_FALSE(Tree().Exists(Key(a, victimModule))) << "removed with its process";
    EXPECT_EQ(testsupport::ReadFile(program / "quarantine\\victima.exe.qov_removed"), victimImage);
    EXPECT_FALSE(Exists(victim));
    EXPECT_TRUE(Exists(victim + ".qov_renamed"));

    // Stopping a module stops the process that loaded it; the process node stays.
    ASSERT_TRUE(b.Ended());
    EXPECT_FALSE(Tree().Exists(Key(b, injected)));
    EXPECT_TRUE(Tree().Exists(Key(b, host)));
    EXPECT_EQ(testsupport::ReadFile(program / "quarantine\\injectedb.dll.qov_removed"), injectedImage);
    EXPECT_TRUE(Exists(injected + ".qov_renamed"));
    // The host is started again, without the module moved aside.
    ASSERT_EQ(seams.opens.size(), 1u);
    EXPECT_EQ(seams.opens[0].verb, "Open");
    EXPECT_EQ(Lower(seams.opens[0].file), Lower(host));

    EXPECT_FALSE(c.Ended(0));
    EXPECT_TRUE(Tree().Exists(Key(c, bystander)));
    EXPECT_EQ(form->Caption("Label2").rfind("Attemping to Kill ", 0), 0u);
    EXPECT_EQ(Log(), "");
}

TEST_F(MemoryPanelTest, ABracketInAFolderNameJudgesKillsAndMovesTheRightFile) {
    files.Mkdir("a]b");
    // What the path cut at the second "]" would name: it must be left alone.
    const std::string decoy = files.Write("a", "decoy");
    const std::string victim = Program("a]b\\x.exe");
    const std::string image = testsupport::ReadFile(victim);
    proctest::Child child(victim, proctest::BinFolder() + "proc_module.dll");
    ScanWithoutFilter();
    ASSERT_TRUE(Tree().Exists(Key(child, victim)));
    verdicts.Set(victim, "2");

    form->FireMouseUp("lblPerformscan");
    EXPECT_EQ(Tree().ForeColor(Key(child, victim)), kRed);

    form->SetValue("Check1", 1);  // Prevent Respawn
    form->SetValue("Check3", 1);  // Backup Item
    Tree().SetChecked(Key(child, victim), true);
    form->FireMouseUp("Label9");

    ASSERT_TRUE(child.Ended());
    EXPECT_EQ(testsupport::ReadFile(program / "quarantine\\x.exe.qov_removed"), image);
    EXPECT_FALSE(Exists(victim));
    EXPECT_TRUE(Exists(victim + ".qov_renamed"));
    EXPECT_EQ(testsupport::ReadFile(decoy), "decoy");
    EXPECT_FALSE(Exists(decoy + ".qov_renamed"));
    EXPECT_FALSE(Exists(program / "quarantine\\a.qov_removed"));
    EXPECT_EQ(Log(), "");
}

TEST_F(MemoryPanelTest, AProgramNamedOutsideTheCodePageIsListedBackedUpAndMovedAside) {
    const std::u8string_view names[] = {u8"мал\\evil2.exe", u8"中文文件夹\\恶意程序.exe"};
    int n = 0;
    for (std::u8string_view name : names) {
        const std::wstring victim = proctest::ProgramCopyWide(files, testsupport::Utf16(name), "wide" + std::to_string(++n));
        SCOPED_TRACE(n);
        proctest::Child child(victim, proctest::BinFolder() + "proc_module.dll");
        ScanWithoutFilter();

        // The process's node: its key names a path the program's own file calls open.
        std::string key;
        for (const std::string& k : Tree().Keys())
            if (MemoryPanel::GetPidFromBracket(k) == std::to_string(child.Pid()) && Tree().Parent(k).empty()) key = k;
        ASSERT_FALSE(key.empty());
        const std::string path = MemoryPanel::PathFromKey(key);
        EXPECT_TRUE(testsupport::SameFile(path, victim)) << path;
        EXPECT_EQ(path.find('?'), std::string::npos) << path;
        EXPECT_FALSE(Tree().Text(key).empty());
        if (n == 1) {
            EXPECT_EQ(Tree().Text(key), "evil2.exe");
        }
        const std::string image = testsupport::ReadFile(path);

        form->SetValue("Check1", 1);  // Prevent Respawn
        form->SetValue("Check3", 1);  // Backup Item
        Tree().SetChecked(key, true);
        form->FireMouseUp("Label9");

        ASSERT_TRUE(child.Ended());
        const std::string leaf = path.substr(path.rfind('\\') + 1);
        EXPECT_EQ(testsupport::ReadFile(program / ("quarantine\\" + leaf + ".qov_removed")), image);
        // Moved aside under its own long name, beside where it was.
        EXPECT_EQ(GetFileAttributesW(victim.c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_NE(GetFileAttributesW((victim + L".qov_renamed").c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(Log(), "");
    }
}

TEST_F(MemoryPanelTest, KillWithoutBackupOrRespawnGuardOnlyStops) {
    const std::string victim = Program("plain.exe");
    proctest::Child child(victim, proctest::BinFolder() + "proc_module.dll");
    ScanWithoutFilter();
    Tree().SetChecked(Key(child, victim), true);

    form->FireMouseUp("Label9");

    ASSERT_TRUE(child.Ended());
    EXPECT_FALSE(Tree().Exists(Key(child, victim)));
    EXPECT_TRUE(Exists(victim));
    EXPECT_FALSE(Exists(program / "quarantine\\plain.exe.qov_removed"));
    EXPECT_TRUE(seams.opens.empty());
}

TEST_F(MemoryPanelTest, AFailedBackupIsLoggedAndTheProcessStillStops) {
    const std::string victim = Program("unbacked.exe");
    proctest::Child child(victim, proctest::BinFolder() + "proc_module.dll");
    form->SetValue("Check3", 1);
    const std::string missing = files / "gone.exe";

    EXPECT_TRUE(MemoryPanel::KillPidItem(*form, std::to_string(child.Pid()), missing, ""));

    EXPECT_TRUE(child.Ended());
    const std::string log = Log();
    EXPECT_NE(log.find("Error [ 53 ]"), std::string::npos) << log;
    EXPECT_NE(log.find("KillPidItem"), std::string::npos) << log;
}

TEST_F(MemoryPanelTest, AKeyWithoutAProcessIdStopsNothing) {
    // The 95/98 route keys its nodes by their bare path.
    EXPECT_FALSE(MemoryPanel::KillPidItem(*form, MemoryPanel::GetPidFromBracket("c:\\x.exe"), "c:\\x.exe", ""));
    EXPECT_NE(Log().find("Error [ 13 ]"), std::string::npos) << Log();
}

TEST_F(MemoryPanelTest, TheCancelLinkStopsTheWalk) {
    // The user's click on "Cancel" waits in the queue and is served at the
    // walk's first yield.
    HWND cancelLink = form->Control("Label5");
    PostMessageA(cancelLink, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    PostMessageA(cancelLink, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));

    ScanWithoutFilter();

    EXPECT_TRUE(ModMain::CancelScan);
    EXPECT_EQ(Tree().Count(), 0);
    EXPECT_EQ(form->Caption("Label6"), "Total Processes: 1");
    // A new scan clears the cancel and walks to the end.
    ScanWithoutFilter();
    EXPECT_FALSE(ModMain::CancelScan);
    EXPECT_GT(Tree().Count(), 1);
}

// The real program, as a user meets it: "Memory Inspection", then "Scan
// Memory", and the tree fills with the running processes, judged by the
// service (the filter is on by design).
TEST(QovExeMemory, ScanMemoryFillsTheTree) {
    testsupport::TempDir files;
    const std::string exe = files / "shown.exe";
    ASSERT_TRUE(proctest::CopyWithTrailer(proctest::BinFolder() + "proc_child.exe", exe, "shown"));
    proctest::Child child(exe, proctest::BinFolder() + "proc_module.dll");
    testsupport::ServiceStandIn service;
    service.WriteHostSetting();
    service.Answer(ServicePath::kQuickMd5, "2");
    testsupport::QovProcess qov;
    ASSERT_TRUE(qov.WaitForWindow());
    ASSERT_TRUE(qov.WaitUntil([&] { return qov.Visible("picQOV"); }));

    qov.Click("lblActionQOVMemory");
    ASSERT_TRUE(qov.WaitUntil([&] { return qov.Visible("picMemory") && qov.Visible("cpMemory"); }));
    qov.Click("Label4");

    EXPECT_TRUE(qov.WaitUntil([&] { return qov.Caption("lblMem") == kAfterScan; }, 60000));
    EXPECT_GT(qov.TreeCount("TV1"), 1);
    EXPECT_TRUE(qov.Enabled("lblPerformscan"));
    EXPECT_FALSE(service.TargetsFor(ServicePath::kQuickMd5).empty());
    EXPECT_TRUE(qov.WaitUntil([&] { return GetFileAttributesA((qov.Folder() + "\\cache.md5").c_str()) != INVALID_FILE_ATTRIBUTES; }));
    qov.SaveScreenshot(std::string(QOV_ARTIFACTS_DIR) + "\\memory_panel.bmp");
}
