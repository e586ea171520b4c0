// The nightly scan from end to end: the real qov.exe started with "/s" and an
// e-mail address set, on a prefix with a trace planted in every place the
// collectors read, against the stand-in service. Every category reaches the
// service, with the digests, then the schedule notice; no page is opened. The
// stand-in hands out a new id at every request, as a service does: the whole
// scan asks once and every request carries that one id.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CollectorTestUtil.h"
#include "core/TextUtil.h"
#include "support/BrowserRecorder.h"
#include "support/QovProcess.h"
#include "support/ServiceStandIn.h"
#include "support/TestUtil.h"

namespace {

using collectortest::PlantedFolder;
using collectortest::PlantedKeys;

const HKEY HKLM = HKEY_LOCAL_MACHINE;
const HKEY HKCU = HKEY_CURRENT_USER;
const std::string kClasses = "SOFTWARE\\Classes\\CLSID\\";
const std::string kParameters = "System\\CurrentControlSet\\Services\\Winsock2\\Parameters";
constexpr const char* kEmail = "night@example.com";

std::string Id(int n) {
    char text[40];
    snprintf(text, sizeof(text), "{0DE1A7E0-7E57-4C0A-9B1D-%012d}", n);
    return text;
}

// The shell's folder `csidl` ("" when it has none).
std::string ShellFolder(int csidl) {
    char path[MAX_PATH] = {};
    return SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path) == S_OK ? path : "";
}

// Files put into a folder the test did not make (the prefix's own Startup
// folders); they go when the test ends.
struct PlantedFiles {
    std::vector<std::string> paths;
    ~PlantedFiles() {
        for (const std::string& p : paths) DeleteFileA(p.c_str());
    }
};

// The contents of a planted file, different for each.
std::string Content(const std::string& leaf) { return "MZ trace " + leaf; }

// True when some request to `path` holds `text` (letters in any case).
bool Sent(const testsupport::ServiceStandIn& service, const std::string& path, const std::string& text) {
    for (const std::string& target : service.TargetsFor(path))
        if (qov::FindNoCase(target, text) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST(NightlyScan, EveryCategoryAndDigestReachesTheServiceThenTheNoticeAndNoPageOpens) {
    // The files behind the traces, each with contents (and a digest) of its own.
    testsupport::TempDir files;
    struct Trace {
        const char* category;  // the service path its record goes to
        const char* leaf;
        bool byPath;  // the record is known by the file's path, not its MD5
    } const traces[] = {
        {"/new_analyze/analyze_activex.php", "qove2e_activex.ocx", false},
        {"/new_analyze/analyze_bho.php", "qove2e_bho.dll", false},
        {"/new_analyze/analyze_toolbar.php", "qove2e_toolbar.dll", false},
        {"/new_analyze/analyze_toolbar.php", "qove2e_toolbar2.dll", false},
        {"/new_analyze/analyze_shellext.php", "qove2e_shell.dll", false},
        // The startup sender's groups are one field longer than a record, so
        // the last record's digest is cut off; its path goes out.
        {"/new_analyze/analyze_startup.php", "qove2e_run.exe", true},
        {"/new_analyze/analyze_distribution.php", "qove2e_unit.ocx", false},
        {"/new_analyze/analyze_lsp.php", "qove2e_nsp.dll", false},
        {"/new_analyze/analyze_lsp.php", "qove2e_lsp.dll", false},
    };
    for (const Trace& t : traces) files.Write(t.leaf, Content(t.leaf));
    auto path = [&](const char* leaf) { return files / leaf; };

    PlantedKeys plant;
    plant(HKLM, "SOFTWARE\\Microsoft\\Internet Explorer\\ActiveX Compatibility\\" + Id(1))
        .SetDword("Compatibility Flags", 0);
    plant(HKLM, kClasses + Id(1) + "\\InprocServer32").SetString("", path("qove2e_activex.ocx"));
    plant(HKLM, "Software\\Microsoft\\Windows\\CurrentVersion\\explorer\\Browser Helper Objects\\" + Id(2));
    plant(HKLM, kClasses + Id(2) + "\\InprocServer32").SetString("", path("qove2e_bho.dll"));
    // Toolbar records go out in pairs: one toolbar alone is never sent.
    auto& toolbar = plant(HKLM, "SOFTWARE\\Microsoft\\Internet Explorer\\Toolbar");
    toolbar.SetString(Id(3), "");
    toolbar.SetString(Id(6), "");
    plant(HKLM, kClasses + Id(3) + "\\InprocServer32").SetString("", path("qove2e_toolbar.dll"));
    plant(HKLM, kClasses + Id(6) + "\\InprocServer32").SetString("", path("qove2e_toolbar2.dll"));
    plant(HKLM, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved")
        .SetString(Id(4), "Planted extension");
    plant(HKLM, kClasses + Id(4) + "\\InprocServer32").SetString("", path("qove2e_shell.dll"));
    plant(HKLM, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run")
        .SetString("QovE2E", "\"" + path("qove2e_run.exe") + "\" /min");
    const std::string unit = "SOFTWARE\\Microsoft\\Code Store Database\\Distribution Units\\" + Id(5);
    plant(HKLM, unit + "\\DownloadInformation").SetString("CODEBASE", "http://downloads.example/unit.cab");
    plant(HKLM, unit + "\\Contains\\Files").SetString(path("qove2e_unit.ocx"), "");
    auto& uninstall = plant(HKLM, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QovE2EUninstall");
    uninstall.SetString("DisplayName", "Qov E2E Tool");
    uninstall.SetString("UninstallString", path("qove2e_run.exe") + " /uninstall");
    plant(HKCU, "Software\\Microsoft\\Internet Explorer\\Main").SetString("Start Page", "http://hijack.example/start");
    auto& parameters = plant(HKLM, kParameters);
    parameters.SetString("Current_NameSpace_Catalog", "QovE2E_NameSpace");
    parameters.SetString("Current_Protocol_Catalog", "QovE2E_Protocol");
    plant(HKLM, kParameters + "\\QovE2E_NameSpace\\Catalog_Entries\\000000000001")
        .SetString("LibraryPath", path("qove2e_nsp.dll"), REG_EXPAND_SZ);
    const std::string lsp = path("qove2e_lsp.dll");
    plant(HKLM, kParameters + "\\QovE2E_Protocol\\Catalog_Entries\\000000000001")
        .SetBinary("PackedCatalogItem", lsp + std::string(300 - lsp.size(), '\0') + "\x01\x02");
    // A program and a shortcut in the user's and in all users' Startup folders
    // of current Windows; the files behind them are found nowhere else.
    PlantedFiles startup;
    const std::string userStartup = ShellFolder(CSIDL_STARTUP);
    const std::string commonStartup = ShellFolder(CSIDL_COMMON_STARTUP);
    ASSERT_FALSE(userStartup.empty());
    ASSERT_FALSE(commonStartup.empty());
    std::vector<std::string> startupContents;
    for (const auto& [folder, who] : {std::pair{userStartup, "user"}, std::pair{commonStartup, "common"}}) {
        const std::string program = folder + "\\qove2e_" + who + "_startup.exe";
        startupContents.push_back(Content(program));
        testsupport::WriteFile(program, startupContents.back());
        startup.paths.push_back(program);
        const std::string target = files.Write(std::string("qove2e_") + who + "_linked.exe", Content(who));
        startupContents.push_back(Content(who));
        ASSERT_TRUE(collectortest::WriteShortcut(folder + "\\QovE2E " + who + ".lnk", target));
        startup.paths.push_back(folder + "\\QovE2E " + who + ".lnk");
    }
    // A program in "C:\Program Files" for the folder walk.
    PlantedFolder program("C:\\Program Files\\QOV Nightly Test " + std::to_string(GetCurrentProcessId()));
    testsupport::WriteFile(program / "qove2e_agent.exe", "MZ the nightly test's agent");

    testsupport::ServiceStandIn service;
    service.HandOutNewIds();
    service.WriteHostSetting();
    testsupport::ProductSetting email("Email");
    email.Write(kEmail);
    testsupport::BrowserRecorder browser;

    testsupport::QovProcess qov("/s");
    ASSERT_TRUE(qov.WaitForExit(120000)) << "the silent start ends by itself";
    EXPECT_EQ(qov.ExitCode(), 0u);

    // Each trace's record went to its category.
    for (const Trace& t : traces)
        EXPECT_TRUE(Sent(service, t.category, t.byPath ? t.leaf : ModMain::MD5OfString(Content(t.leaf))))
            << t.category << " " << t.leaf;
    EXPECT_TRUE(Sent(service, "/new_analyze/analyze_processes.php", "qove2e_agent.exe"));
    EXPECT_TRUE(Sent(service, "/new_analyze/analyze_uninstall.php", "QovE2EUninstall"));
    EXPECT_TRUE(Sent(service, "/new_analyze/analyze_hijacker.php", "hijack.example"));
    // Every planted file's digest line went out.
    for (const Trace& t : traces)
        EXPECT_TRUE(Sent(service, "/new_analyze/hash_loader.php", ModMain::MD5OfString(Content(t.leaf)))) << t.leaf;
    EXPECT_TRUE(Sent(service, "/new_analyze/hash_loader.php", ModMain::MD5OfString("MZ the nightly test's agent")));
    // What lies in the Startup folders, and what their shortcuts start, was profiled.
    for (const std::string& content : startupContents)
        EXPECT_TRUE(Sent(service, "/new_analyze/hash_loader.php", ModMain::MD5OfString(content))) << content;

    // One scan, one id: asked once, and carried by every request that carries
    // one (the first record of each category, the notice's unique_id).
    const std::vector<std::string> ids = service.IdsHandedOut();
    ASSERT_EQ(ids.size(), 1u) << "the scan asks for its id once";
    const std::string& id = ids[0];
    const std::vector<std::string> targets = service.Targets();
    std::vector<std::string> categories;
    for (const std::string& target : targets) {
        const std::string path = target.substr(0, target.find('?'));
        for (const auto& [name, value] : testsupport::ServiceStandIn::DecodedQuery(target)) {
            if (name == "uniqueid" || name == "unique_id") {
                EXPECT_EQ(value, id) << target;
            }
            if (name != "query_string" || path.rfind("/new_analyze/analyze_", 0) != 0) continue;
            // The senders' flat groups need not start a later batch at a record.
            EXPECT_NE(value.find(id + "|"), std::string::npos) << target;
            if (std::find(categories.begin(), categories.end(), path) != categories.end()) continue;
            categories.push_back(path);
            EXPECT_EQ(value.substr(0, id.size() + 1), id + "|") << target;
        }
    }
    EXPECT_EQ(categories.size(), 10u) << "the nine categories and the processes sent records";
    // The notice, last of all.
    ASSERT_FALSE(targets.empty());
    EXPECT_EQ(targets.back(), "/spyware/client/schedule_notify.php?unique_id=" + id + "&email=" + kEmail);
    // A silent scan opens no page and asks for no samples.
    EXPECT_TRUE(browser.Opened().empty());
    EXPECT_TRUE(service.TargetsFor("/spyware/client/qov/files.php").empty());
}
