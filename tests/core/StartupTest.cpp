#include <gtest/gtest.h>

#include "core/Globals.h"
#include "app/ModMain.h"
#include "core/PathUtil.h"
#include "core/Registry.h"
#include "core/Settings.h"
#include "hasher/HashCore.h"
#include "support/ServiceStandIn.h"
#include "support/TestUtil.h"

using namespace ModMain;

namespace {

void ResetCommandState() {
    SilentMode = false;
    CommandFiles.clear();
    CommandFileCount = 0;
}

struct CommandGuard {
    explicit CommandGuard(const char* command) { qov::App::SetCommandForTest(command); }
    ~CommandGuard() { qov::App::SetCommandForTest(nullptr); }
};

std::string BinFolder() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p = path;
    return p.substr(0, p.find_last_of('\\'));
}

// Runs the real program with a command line and waits for it to end.
DWORD RunQov(const std::string& arguments, std::string exe = {}) {
    if (exe.empty()) exe = BinFolder() + "\\qov.exe";
    std::string command = "\"" + exe + "\" " + arguments;
    STARTUPINFOA si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, BinFolder().c_str(), &si, &pi))
        return 0xFFFFFFFF;
    // A program that does not end leaves no window behind for the next test.
    if (WaitForSingleObject(pi.hProcess, 30000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 0xFFFFFFFD);
    DWORD code = 0xFFFFFFFE;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

}  // namespace

TEST(CommandParse, FieldsAndTheExactSilentSwitch) {
    const struct {
        const char* line;
        long count;
        std::vector<std::string> files;
        bool silent;
    } cases[] = {
        {"C:\\a.exe|C:\\b.exe|", 2, {"C:\\a.exe", "C:\\b.exe", ""}, false},
        {" \"C:\\a b.exe\" |x", 1, {" \"C:\\a b.exe\" ", "x"}, false},
        {"C:\\single.exe", 0, {}, false},
        {"-s", 0, {}, true},
        {"-S", 0, {}, false},
        {" -s", 0, {}, false},
    };
    for (const auto& c : cases) {
        ResetCommandState();
        CommandParse(c.line);
        EXPECT_EQ(CommandFileCount, c.count) << c.line;
        EXPECT_EQ(CommandFiles, c.files) << c.line;
        EXPECT_EQ(SilentMode, c.silent) << c.line;
    }
}

TEST(CommandLineSub, SilentSwitchAnywhereInAnyCase) {
    testsupport::SeamRecorder seams;
    const struct {
        const char* line;
        bool silent;
    } cases[] = {
        {"/S", true}, {"run /s now", true}, {"/s|C:\\x.exe|", true}, {"-s", true}, {"-S", false}, {"", false},
    };
    for (const auto& c : cases) {
        ResetCommandState();
        CommandGuard command(c.line);
        EXPECT_FALSE(CommandLineSub()) << c.line;
        EXPECT_EQ(SilentMode, c.silent) << c.line;
        EXPECT_EQ(CommandFileCount, 0) << "the file list is not examined: " << c.line;
    }
    EXPECT_TRUE(seams.opens.empty());
}

namespace {

struct ContextMenuFixture : ::testing::Test {
    testsupport::TempDir dir;
    testsupport::ServiceStandIn service;
    testsupport::SeamRecorder seams;
    void SetUp() override {
        ResetCommandState();
        AlternateConnection = false;
        UniqueID.clear();
        service.Answer("/new_analyze/qov_get_id.php", " 4711\r\n");
        service.UseForProgram();
        ModGeneral::LoadEnvFolderPaths();
    }
};

}  // namespace

TEST_F(ContextMenuFixture, SendsOneRecordPerExistingFileThenOpensTheResults) {
    std::string a = dir.Write("a.txt", "abc");
    std::string b = dir.Write("notes.html", "");
    CommandGuard command((a + "|" + b + "|").c_str());
    EXPECT_TRUE(CommandLineSub());

    auto ids = service.TargetsFor("/new_analyze/qov_get_id.php");
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_NE(ids[0].find("&context=1&"), std::string::npos) << ids[0];

    auto sent = service.TargetsFor("/new_analyze/analyze_processes.php");
    ASSERT_EQ(sent.size(), 1u);
    std::string expected = "/new_analyze/analyze_processes.php?query_string=" +
                           testsupport::Wire("4711|a.txt|" + a + "|900150983cd24fb0d6963f7d28e17f72|3||" +
                                             "4711|notes.htm|" + b + "||0|");
    EXPECT_EQ(sent[0], expected);

    ASSERT_EQ(seams.opens.size(), 1u);
    EXPECT_EQ(seams.opens[0].file, "http://" + service.Host() + "/spyware/results/new_results.php?uniqueid=4711&mi=" +
                                       MachineHash);
    EXPECT_EQ(seams.opens[0].verb, "Open");
    EXPECT_EQ(seams.opens[0].show, 0);
    EXPECT_EQ(MachineHash.size(), 32u);
}

TEST_F(ContextMenuFixture, LongPayloadIsSentAsSoonAsItPasses1500Characters) {
    std::string folder = dir.Mkdir(std::string(120, 'f'));
    std::string list;
    for (int i = 0; i < 12; ++i) list += dir.Write(std::string(120, 'f') + "\\file" + std::to_string(i) + "&#.txt", "x") + "|";
    CommandGuard command(list.c_str());
    EXPECT_TRUE(CommandLineSub());
    auto sent = service.TargetsFor("/new_analyze/analyze_processes.php");
    ASSERT_GE(sent.size(), 2u);
    size_t records = 0;
    for (const auto& s : sent) {
        std::string payload = s.substr(s.find('=') + 1);
        // Each record ends "|company|"; the one final "|" is dropped.
        EXPECT_NE(payload.substr(payload.size() - 2), "||") << "the last separator is dropped";
        EXPECT_EQ(payload.find('&'), std::string::npos) << "upload text is blanked";
        EXPECT_EQ(payload.find('#'), std::string::npos);
        for (size_t p = payload.find("4711|"); p != std::string::npos; p = payload.find("4711|", p + 1)) ++records;
    }
    EXPECT_EQ(records, 12u);
    EXPECT_EQ(seams.opens.size(), 1u);
}

TEST_F(ContextMenuFixture, APayloadOf1500CharactersWaitsAndOneOf1501GoesAtOnce) {
    // Six records that bring the payload to exactly `limit` characters, then a
    // seventh. Each record is "4711|leaf|path|MD5|length||"; its length is
    // steered by the leaf's length and, for one odd character, by a ten-byte file.
    const std::string folder = dir.Mkdir("f");
    auto record = [&](const std::string& leaf, const std::string& content) {
        return "4711|" + leaf + "|" + folder + "\\" + leaf + "|" + hasher_core::Md5Hex(content.data(), content.size()) +
               "|" + std::to_string(content.size()) + "||";
    };
    for (const size_t limit : {size_t{1500}, size_t{1501}}) {
        SCOPED_TRACE(limit);
        std::string list, six;
        auto add = [&](const std::string& leaf, const std::string& content) {
            list += dir.Write("f\\" + leaf, content) + "|";
            return record(leaf, content);
        };
        const std::string tag = std::to_string(limit) + "_";
        for (int i = 0; i < 5; ++i) six += add(std::string(60, 'a') + tag + std::to_string(i) + ".txt", "x");
        const size_t rest = limit - six.size() - record("", "x").size();  // the sixth leaf's part, twice
        const std::string content = rest % 2 ? "xxxxxxxxxx" : "x";
        const std::string leaf = tag + "5.txt";
        six += add(std::string((rest - rest % 2) / 2 - leaf.size(), 'b') + leaf, content);
        ASSERT_EQ(six.size(), limit);
        const std::string seventh = add(tag + "6.txt", "x");

        ResetCommandState();
        service.Clear();
        CommandGuard command(list.c_str());
        EXPECT_TRUE(CommandLineSub());

        std::vector<std::string> payloads;
        for (const auto& target : service.TargetsFor("/new_analyze/analyze_processes.php"))
            payloads.push_back(target.substr(target.find('=') + 1));
        auto sent = [](std::string text) {
            text.pop_back();  // the final "|" is dropped
            return testsupport::Wire(text);
        };
        if (limit == 1500) {
            // Not past the limit after six records: all seven go in one request.
            EXPECT_EQ(payloads, std::vector<std::string>{sent(six + seventh)});
        } else {
            // Past it: the six go at once; the seventh follows on its own.
            EXPECT_EQ(payloads, (std::vector<std::string>{sent(six), sent(seventh)}));
        }
    }
}

TEST_F(ContextMenuFixture, NoFileListMeansNormalStart) {
    CommandGuard command(dir.Write("one.exe", "x").c_str());
    EXPECT_FALSE(CommandLineSub());
    EXPECT_TRUE(service.RequestLines().empty());
    EXPECT_TRUE(seams.opens.empty());
}

TEST(InstanceMutexName, ByWindowsVersionAndOneTheSystemAccepts) {
    EXPECT_EQ(InstanceMutexName(0), "");
    EXPECT_EQ(InstanceMutexName(3), "_QOV_Delmaro_Technologies");
    EXPECT_EQ(InstanceMutexName(4), "_QOV_Delmaro_Technologies");
    EXPECT_EQ(InstanceMutexName(5), "Global\\_QOV_Delmaro_Technologies");
    // Every name is one a mutex can have, and a second opening finds it.
    for (int code : {1, 3, 4, 5}) {
        const std::string name = InstanceMutexName(code);
        HANDLE made = CreateMutexA(nullptr, FALSE, name.c_str());
        EXPECT_NE(made, nullptr) << name << " error " << GetLastError();
        HANDLE found = OpenMutexA(SYNCHRONIZE, FALSE, name.c_str());
        EXPECT_NE(found, nullptr) << name;
        if (found) CloseHandle(found);
        if (made) CloseHandle(made);
    }
}

TEST(Program, StartUpRecordsItsPathAndMakesTheQuarantine) {
    testsupport::RegKeyGuard key(HKEY_LOCAL_MACHINE, qov::kProductKey);
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, qov::kProductKey);
    // A silent start without an e-mail address ends after start-up and load.
    EXPECT_EQ(RunQov("/s"), 0u);
    RegistryRoot = HKEY_LOCAL_MACHINE;
    RegistryKey = qov::kProductKey;
    EXPECT_EQ(ReadRegistryText("ContextMenu"), BinFolder() + "\\qov.exe");
    EXPECT_TRUE(ModMain::DirExist(BinFolder() + "\\quarantine\\"));
}

TEST(Program, EndsAtOnceWhileAnotherCopyHoldsTheMutex) {
    testsupport::RegKeyGuard key(HKEY_LOCAL_MACHINE, qov::kProductKey);
    // The program is told it runs on Windows 98, whose mutex name every system accepts.
    testsupport::RegKeyGuard wine(HKEY_CURRENT_USER, "Software\\Wine\\AppDefaults\\qov.exe");
    wine.SetString("Version", "win98");
    HANDLE held = CreateMutexA(nullptr, TRUE, InstanceMutexName(4).c_str());
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(RunQov(""), 0u);
    CloseHandle(held);
    RegistryRoot = HKEY_LOCAL_MACHINE;
    RegistryKey = qov::kProductKey;
    EXPECT_EQ(ReadRegistryText("ContextMenu", std::string("absent")), "absent");
    // Once the other copy is gone, the same start goes all the way (silent,
    // without an address: it ends once the form has loaded).
    EXPECT_EQ(RunQov("/s"), 0u);
    EXPECT_EQ(ReadRegistryText("ContextMenu", std::string("absent")), BinFolder() + "\\qov.exe");
}

TEST(Program, EndsAtOnceWhenTheSameProgramAlreadyRuns) {
    testsupport::RegKeyGuard key(HKEY_LOCAL_MACHINE, qov::kProductKey);
    const std::string exe = BinFolder() + "\\qov.exe";
    char shortExe[MAX_PATH] = {};
    ASSERT_GT(GetShortPathNameA(exe.c_str(), shortExe, MAX_PATH), 0u);
    std::string upperExe = exe;
    CharUpperBuffA(upperExe.data(), static_cast<DWORD>(upperExe.size()));
    // What a first copy of bin\qov.exe holds while it runs.
    HANDLE first = CreateMutexA(nullptr, FALSE, qov::App::PrevInstanceName(exe).c_str());
    ASSERT_NE(first, nullptr);
    // The same program started through its path, the path in capitals, or its short form.
    for (const std::string& path : {exe, upperExe, std::string(shortExe)}) {
        EXPECT_EQ(RunQov("", path), 0u) << path;
        RegistryRoot = HKEY_LOCAL_MACHINE;
        RegistryKey = qov::kProductKey;
        EXPECT_EQ(ReadRegistryText("ContextMenu", std::string("absent")), "absent") << path;
    }
    // A context-menu start while the program is open sends nothing either.
    testsupport::TempDir dir;
    testsupport::ServiceStandIn service;
    service.WriteHostSetting();
    EXPECT_EQ(RunQov(dir.Write("a.txt", "abc") + "|", exe), 0u);
    EXPECT_TRUE(service.RequestLines().empty());
    CloseHandle(first);
    // Once it is gone, the same start sends its file (the test above is not vacuous).
    EXPECT_EQ(RunQov(dir / "a.txt|", exe), 0u);
    EXPECT_FALSE(service.TargetsFor("/new_analyze/analyze_processes.php").empty());
}

TEST(Program, CarriesItsVersion) {
    std::string exe = BinFolder() + "\\qov.exe";
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(exe.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::vector<char> data(size);
    ASSERT_TRUE(GetFileVersionInfoA(exe.c_str(), 0, size, data.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &len));
    EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), 3u);
    EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), 0u);
    EXPECT_EQ(LOWORD(fixed->dwFileVersionLS), 12u);
    char* text = nullptr;
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\StringFileInfo\\040904b0\\OriginalFilename",
                               reinterpret_cast<void**>(&text), &len));
    EXPECT_STREQ(text, "qov.exe");
    EXPECT_EQ(qov::App::VersionText(), "3.0.12");
}

TEST(Main, ReadsAlternateConnectionTrimmedAndRecordsThePath) {
    testsupport::RegKeyGuard key(HKEY_LOCAL_MACHINE, qov::kProductKey);
    testsupport::TempDir dir;
    testsupport::AppPathGuard app(dir.Path());
    testsupport::SeamRecorder seams;
    CommandGuard command("");
    const struct {
        const char* value;
        bool on;
    } cases[] = {{"0", false}, {" 1 ", true}};
    for (const auto& c : cases) {
        key.SetString("Alternate Connection", c.value);
        AlternateConnection = false;
        EXPECT_TRUE(Main()) << "start-up goes on to the main form";
        EXPECT_EQ(AlternateConnection, c.on) << c.value;
        // Each start-up here stands for a program of its own: the next must
        // not meet this one's single-instance mutex.
        if (InstanceMutex) CloseHandle(InstanceMutex);
        InstanceMutex = nullptr;
    }
    RegistryRoot = HKEY_LOCAL_MACHINE;
    RegistryKey = qov::kProductKey;
    EXPECT_EQ(ReadRegistryText("ContextMenu"), dir.Path() + "\\" + qov::App::EXEName() + ".exe");
    EXPECT_NE(Predator, nullptr);
    EXPECT_EQ(ModGeneral::WindowsFolder, "C:\\windows\\");
    EXPECT_TRUE(ModMain::DirExist(dir.Path() + "\\quarantine\\"));
}
