/*
 * Checks clsRunProc's two entry points against faked and real Windows versions. OS() is driven
 * through proctest::VersionGuard, which fakes what GetVersionEx reports. OS() must store its
 * result in ModMain::OSCode and, for versions it knows, in ModMain::OSName. RunningProcs() is
 * watched through proctest::Recorder, which captures the AddFile and Status events handed to the
 * profiler, while proctest::Child keeps a copied child process running with a known module loaded.
 * The Wine cases run that child as a probe that reports its own OS() result under a per-program
 * version override.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ProcTestUtil.h"
#include "core/Globals.h"
#include "core/Settings.h"
#include "hasher/HashCore.h"
#include "inspection/clsRunProc.h"
#include "support/TestUtil.h"

using proctest::Event;
using proctest::Lower;

namespace {

// One faked GetVersionEx answer (platform id, major, minor, build) and the code and name OS() must
// produce for it.
struct VersionCase {
    DWORD platform, major, minor, build;
    int code;
    const char* name;  // nullptr: the name is left as it was
};

}  // namespace

TEST(RunProcOS, NamesEveryVersionOfItsTable) {
    const VersionCase cases[] = {
        {1, 4, 0, 950, 3, "Windows 95"},
        {1, 4, 10, 2222, 4, "Windows 98"},
        {1, 4, 90, 3000, 4, "Windows 98"},  // ME
        {2, 3, 51, 1057, 1, "Windows NT 3.51"},
        {2, 4, 0, 1381, 4, "NT 4.0"},
        {2, 5, 0, 2195, 5, "Windows 2000"},
        {2, 5, 1, 2600, 5, "XP"},
        {2, 5, 2, 3790, 5, "2.5.2.3790"},
        // Every NT after 5.2 is named by its numbers the same way.
        {2, 6, 0, 6002, 5, "2.6.0.6002"},
        {2, 6, 1, 7601, 5, "2.6.1.7601"},
        {2, 10, 0, 19045, 5, "2.10.0.19045"},
        // Not in the table.
        {2, 3, 10, 511, 0, nullptr},
        {2, 4, 1, 0, 0, nullptr},
        {2, 5, 3, 0, 5, "2.5.3.0"},
        {1, 3, 95, 0, 0, nullptr},
        {1, 5, 0, 0, 0, nullptr},
        {0, 3, 10, 0, 0, nullptr},  // Win32s
        {3, 5, 0, 0, 0, nullptr},   // CE
    };
    // Each case presets OSName to "earlier" and OSCode to 99 so the checks show whether OS()
    // overwrote them; for example {2, 3, 10, 511} must end with code 0 and the name still
    // "earlier".
    for (const auto& c : cases) {
        proctest::VersionGuard version(c.platform, c.major, c.minor, c.build);
        ModMain::OSName = "earlier";
        ModMain::OSCode = 99;
        const std::string label = std::to_string(c.platform) + ":" + std::to_string(c.major) + "." +
                                  std::to_string(c.minor);
        EXPECT_EQ(clsRunProc().OS(), c.code) << label;
        EXPECT_EQ(ModMain::OSCode, c.code) << label;
        EXPECT_EQ(ModMain::OSName, c.name ? c.name : "earlier") << label;
        // OS() must ask with the size of the plain OSVERSIONINFOA structure, which the guard
        // records.
        EXPECT_EQ(version.askedSize, sizeof(OSVERSIONINFOA)) << label;
    }
}

TEST(RunProcOS, FailedQueryGivesZeroAndKeepsTheName) {
    // The trailing false makes the faked query fail; OS() then reports 0 and leaves the name
    // untouched.
    proctest::VersionGuard version(2, 5, 1, 2600, false);
    ModMain::OSName = "XP";
    EXPECT_EQ(clsRunProc().OS(), 0);
    EXPECT_EQ(ModMain::OSCode, 0);
    EXPECT_EQ(ModMain::OSName, "XP");
}

TEST(RunProcOS, WhatWineReportsUnderVersionOverrides) {
    // Each Windows version Wine can pretend to be, asked by a child process of
    // its own name whose version is overridden in the registry.
    const struct {
        const char* wineVersion;
        const char* expected;  // "code|name"
    } cases[] = {
        {"win95", "3|Windows 95"},         {"win98", "4|Windows 98"},
        {"winme", "4|Windows 98"},         {"nt351", "1|Windows NT 3.51"},
        {"nt40", "4|NT 4.0"},              {"win2k", "5|Windows 2000"},
        {"winxp", "5|XP"},                 {"winxp64", "5|2.5.2.3790"},
        {"win2003", "5|2.5.2.3790"},       {"win7", "5|2.6.1.7601"},
    };
    testsupport::TempDir dir;
    // The probe is a copy under its own file name because Wine looks up the AppDefaults key by the
    // executable's name, so the override reaches only this probe.
    const std::string probe = dir / "qov_osprobe.exe";
    ASSERT_TRUE(CopyFileA((proctest::BinFolder() + "proc_child.exe").c_str(), probe.c_str(), FALSE));
    testsupport::RegKeyGuard appDefaults(HKEY_CURRENT_USER, "Software\\Wine\\AppDefaults\\qov_osprobe.exe");
    for (const auto& c : cases) {
        appDefaults.SetString("Version", c.wineVersion);
        const std::string out = dir / (std::string(c.wineVersion) + ".txt");
        // The probe's "os" mode writes "code|name" to the given file; a nonzero exit fails the
        // case before the file is read.
        ASSERT_EQ(proctest::RunAndWait("\"" + probe + "\" os \"" + out + "\""), 0) << c.wineVersion;
        EXPECT_EQ(testsupport::ReadFile(out), c.expected) << c.wineVersion;
    }
}

TEST(RunProcOS, WineDefaultIsNamedByItsNumbers) {
    // No override in the test prefix: Wine's own default version.
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof(info);
    // The real version comes through the same seam OS() uses, so the expected numbers match what
    // OS() sees.
    ASSERT_TRUE(seams::GetVersionEx(&info));
    ASSERT_EQ(info.dwPlatformId, 2u);
    ModMain::OSName.clear();
    EXPECT_EQ(clsRunProc().OS(), 5);
    EXPECT_EQ(ModMain::OSName, "2." + std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) +
                                   "." + std::to_string(info.dwBuildNumber));
}

TEST(RunningProcs, HandsEveryImageAndItsModulesToTheProfiler) {
    testsupport::TempDir dir;
    const std::string exe = dir / "listed_child.exe";
    const std::string dll = proctest::BinFolder() + "proc_module.dll";
    ASSERT_TRUE(CopyFileA((proctest::BinFolder() + "proc_child.exe").c_str(), exe.c_str(), FALSE));
    proctest::Child child(exe, dll);
    proctest::Recorder recorder;

    // On this route every image is handed to the profiler and the returned list stays empty.
    EXPECT_TRUE(clsRunProc().RunningProcs().empty());

    const auto& ev = recorder.events;
    for (const auto& e : ev) {
        if (e.kind != Event::AddFile) continue;
        // Every file handed over here goes to the "running" section with an empty third argument.
        EXPECT_EQ(e.b, "running") << e.a;
        EXPECT_EQ(e.c, "") << e.a;
    }
    // The child's image comes first, then the modules it loaded; while they
    // are handed over "Label2" shows the image.
    auto image = std::find_if(ev.begin(), ev.end(), [&](const Event& e) {
        return e.kind == Event::AddFile && Lower(e.a) == Lower(exe);
    });
    ASSERT_NE(image, ev.end());
    ASSERT_NE(image + 1, ev.end());
    EXPECT_EQ(image[1].kind, Event::Status);
    EXPECT_EQ(image[1].a, "Label2");
    EXPECT_EQ(Lower(image[1].b), Lower(exe));
    bool moduleSeen = false;
    // Events come in AddFile/Status pairs; the loop walks the pairs after the image while Label2
    // still shows the image, and the it + 1 bound keeps it[1] inside the vector.
    for (auto it = image + 2; it + 1 < ev.end() && it->kind == Event::AddFile; it += 2) {
        ASSERT_EQ(it[1].kind, Event::Status);
        if (Lower(it[1].b) != Lower(image->a)) break;  // the next process
        if (Lower(it->a) == Lower(dll)) moduleSeen = true;
    }
    EXPECT_TRUE(moduleSeen);

    // Our own process is listed too.
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    EXPECT_TRUE(std::any_of(ev.begin(), ev.end(), [&](const Event& e) {
        return e.kind == Event::AddFile && Lower(e.a) == Lower(self);
    }));
}

TEST(RunningProcs, AProgramNamedOutsideTheCodePageReachesTheProfilerWithAPathThatOpens) {
    testsupport::TempDir dir;
    for (std::u8string_view name : {u8"мал\\evil2.exe", u8"中文\\程序.exe"}) {
        const std::wstring exe = proctest::ProgramCopyWide(dir, testsupport::Utf16(name), "listed");
        proctest::Child child(exe, proctest::BinFolder() + "proc_module.dll");
        proctest::Recorder recorder;

        clsRunProc().RunningProcs();

        const auto& ev = recorder.events;
        auto image = std::find_if(ev.begin(), ev.end(), [&](const Event& e) {
            return e.kind == Event::AddFile && testsupport::SameFile(e.a, exe);
        });
        ASSERT_NE(image, ev.end());
        // A '?' would mean the name passed through the ANSI code page and lost characters, giving
        // a path that does not open.
        EXPECT_EQ(image->a.find('?'), std::string::npos) << image->a;
    }
}

TEST(RunningProcs, ListsNothingOnAnUnknownWindows) {
    // NT 3.10 is outside the table (OS() gives 0 for it), so RunningProcs() must list nothing and
    // hand nothing over.
    proctest::VersionGuard version(2, 3, 10, 511);
    proctest::Recorder recorder;
    EXPECT_TRUE(clsRunProc().RunningProcs().empty());
    EXPECT_TRUE(recorder.events.empty());
}

TEST(RunningProcs, NinetyEightRouteListsPathsAndDigestsWithoutProfiling) {
    testsupport::TempDir dir;
    const std::string exe = dir / "unfindable_child.exe";
    ASSERT_TRUE(CopyFileA((proctest::BinFolder() + "proc_child.exe").c_str(), exe.c_str(), FALSE));
    proctest::Child child(exe, proctest::BinFolder() + "proc_module.dll");
    // Faking Windows 98 after the child has started switches RunningProcs() to its list-returning
    // route.
    proctest::VersionGuard version(1, 4, 10, 2222);
    proctest::Recorder recorder;
    // Start-up has read the folders of the environment that bare names are looked up in.
    if (ModMain::EnvFolders.empty()) ModMain::LoadEnvVariables();

    std::vector<std::string> list = clsRunProc().RunningProcs();

    EXPECT_TRUE(recorder.events.empty());
    ASSERT_FALSE(list.empty());
    // A process whose bare file name is found nowhere keeps an empty element.
    EXPECT_NE(std::find(list.begin(), list.end(), ""), list.end());
    // A system process resolves to its file, followed by "|" and the file's MD5.
    const std::string file = testsupport::ReadFile("C:\\windows\\system32\\services.exe");
    ASSERT_FALSE(file.empty());
    // The expected record is lower case and each listed entry is lowered before the comparison, so
    // case in the reported path does not matter.
    const std::string record = "c:\\windows\\system32\\services.exe|" + hasher_core::Md5Hex(file.data(), file.size());
    EXPECT_TRUE(std::any_of(list.begin(), list.end(), [&](const std::string& s) { return Lower(s) == record; }))
        << ::testing::PrintToString(list);
}
