// The nightly scan from end to end: the real qov.exe started with "/s" and an
// e-mail address set, on a prefix with a trace planted in every place the
// collectors read, against the stand-in service. Every category reaches the
// service, with the digests, then the schedule notice; no page is opened.
#include <gtest/gtest.h>

#include <windows.h>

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
constexpr const char* kScanId = "5150";
constexpr const char* kEmail = "night@example.com";

std::string Id(int n) {
    char text[40];
    snprintf(text, sizeof(text), "{0DE1A7E0-7E57-4C0A-9B1D-%012d}", n);
    return text;
}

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
    // A program in "C:\Program Files" for the folder walk.
    PlantedFolder program("C:\\Program Files\\QOV Nightly Test " + std::to_string(GetCurrentProcessId()));
    testsupport::WriteFile(program / "qove2e_agent.exe", "MZ the nightly test's agent");

    testsupport::ServiceStandIn service;
    service.Answer("/new_analyze/qov_get_id.php", kScanId);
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
    // The records carry the scan id; then the notice, last of all.
    EXPECT_TRUE(Sent(service, "/new_analyze/analyze_bho.php", std::string(kScanId) + "|"));
    const std::vector<std::string> targets = service.Targets();
    ASSERT_FALSE(targets.empty());
    EXPECT_EQ(targets.back(),
              "/spyware/client/schedule_notify.php?unique_id=" + std::string(kScanId) + "&email=" + kEmail);
    // A silent scan opens no page and asks for no samples.
    EXPECT_TRUE(browser.Opened().empty());
    EXPECT_TRUE(service.TargetsFor("/spyware/client/qov/files.php").empty());
}
