// Times the scan's real road on whatever the prefix holds: the inspection
// (StartGathering: processes, the registry steps, the folder walk over
// "C:\Program Files\" and the user's folders) and then the profile list's
// PrepareData (paths, exclusions, merging, digests, report lines, uploads),
// against an in-process stand-in of the service that tells the walk to walk
// every folder it asks about. scripts/bench-scan plants the trees.
//
//   scan_bench <tree>
//
// Prints one line: "<profiles> <files under tree> <gather s> <prepare s>",
// where <tree> is the Windows path whose files are counted.
#include <windows.h>

#include <cstdio>
#include <string>

#include "core/Globals.h"
#include "core/Runtime.h"
#include "core/Settings.h"
#include "core/TextUtil.h"
#include "inspection/ScanDriver.h"
#include "platform/Seams.h"
#include "profiling/clsPredator.h"
#include "support/ServiceStandIn.h"
#include "support/TestUtil.h"

namespace {

double Now() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: scan_bench <tree>\n");
        return 2;
    }
    const std::string tree = qov::LCase(argv[1]);

    testsupport::ServiceStandIn service;
    service.Answer("/new_analyze/quick_analyze_folder.php", "0|0|5|0");  // walk
    service.Answer("/new_analyze/qov_get_id.php", "1");
    service.UseForProgram();
    // Nothing may wait for a click.
    seams::SetMessageBox([](HWND, const std::string& text, const std::string&, UINT) {
        std::fprintf(stderr, "message box: %s\n", text.c_str());
        return IDOK;
    });
    seams::SetShellExecute([](const seams::ShellExecuteCall&) { return INT_PTR(42); });

    // Start-up's part: the folders the walk and the exclusions read, a
    // program folder of its own (error log, fd.dat), the one profile list.
    testsupport::TempDir programFolder;
    testsupport::AppPathGuard app(programFolder.Path());
    ModMain::LoadEnvVariables();
    ModGeneral::LoadEnvFolderPaths();
    ModMain::SilentMode = true;
    ModMain::Predator = new clsPredator();

    const double t0 = Now();
    ModMain::StartGathering();
    const double t1 = Now();
    ModMain::Predator->PrepareData();
    const double t2 = Now();

    long inTree = 0;
    for (const FileProfile& p : ModMain::Predator->Profiles())
        if (!p.File_Path.empty() && qov::LCase(p.File_Path).rfind(tree, 0) == 0 && !p.Hashes.MD5.empty()) ++inTree;
    std::printf("%ld %ld %.3f %.3f\n", ModMain::Predator->GetMasterCount(), inTree, t1 - t0, t2 - t1);
    return 0;
}
