#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <optional>

#include "core/PathUtil.h"
#include "core/Runtime.h"
#include "profiling/HasherBinding.h"
#include "support/ServiceStandIn.h"
#include "support/TestUtil.h"

using testsupport::TempDir;

namespace {

constexpr const char* kMd5Abc = "900150983cd24fb0d6963f7d28e17f72";

// Binds another library for one test and restores "hasher.dll" afterwards.
struct LibraryNameGuard {
    explicit LibraryNameGuard(const std::string& name) { HasherBinding::SetLibraryNameForTest(name); }
    ~LibraryNameGuard() { HasherBinding::SetLibraryNameForTest(""); }
};

long ErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const qov::RuntimeError& e) {
        return e.Number;
    }
    return 0;
}

}  // namespace

TEST(HasherBinding, ExportsFillTheCallersFixedWidthBuffers) {
    TempDir dir;
    std::string path = dir.Write("abc.txt", "abc");
    const std::string before = path;
    struct {
        int (*call)(const std::string&, std::string&);
        size_t width;
        std::string digest;
    } cases[] = {
        {HasherBinding::get_MD5_hash, 32, kMd5Abc},
        {HasherBinding::get_MD5_8k_hash, 32, kMd5Abc},
        {HasherBinding::get_SHA1_hash, 40, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {HasherBinding::get_SHA1_8k_hash, 40, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {HasherBinding::get_CRC32_hash, 8, "352441c2"},
    };
    for (const auto& c : cases) {
        std::string buffer(c.width, '\0');
        EXPECT_EQ(c.call(path, buffer), 0);
        EXPECT_EQ(buffer, c.digest);
    }
    EXPECT_EQ(path, before);
}

TEST(HasherBinding, EightKilobyteDigestsReadOnlyTheFileStart) {
    TempDir dir;
    std::string path = dir.Write("long.bin", std::string(8192, 'a') + "tail");
    std::string whole(32, '\0'), start(32, '\0');
    HasherBinding::get_MD5_hash(path, whole);
    HasherBinding::get_MD5_8k_hash(path, start);
    EXPECT_NE(whole, start);
    EXPECT_EQ(start, "221994040b14294bdf7fbc128e66633c");  // MD5 of 8192 "a"
}

TEST(GetMD5Filehash, EmptyAndAbsentFilesGiveNoDigest) {
    TempDir dir;
    EXPECT_EQ(ProfileDigests::GetMD5Filehash(dir.Write("abc.txt", "abc")), kMd5Abc);
    EXPECT_EQ(ProfileDigests::GetMD5Filehash(dir.Write("empty.txt", "")), "");
    EXPECT_EQ(ProfileDigests::GetMD5Filehash(dir / "absent.txt"), "");
}

TEST(GetMD, TheDigestOrNothing) {
    TempDir dir;
    std::string abc = dir.Write("abc.txt", "abc");
    EXPECT_EQ(ModMain::GetMD(abc), kMd5Abc);
    EXPECT_EQ(ModMain::GetMD("\"" + abc + "\""), kMd5Abc);
    EXPECT_EQ(ModMain::GetMD(dir.Write("empty.txt", "")), "");
    EXPECT_EQ(ModMain::GetMD(dir / "absent.txt"), "");
}

TEST(HasherBinding, AMissingLibraryRaises48AtTheCall) {
    LibraryNameGuard other("qov_no_such_library.dll");
    std::string buffer(32, '\0');
    EXPECT_EQ(ErrorOf([&] { HasherBinding::get_MD5_hash("x", buffer); }), qov::errFileNotLoaded);
    EXPECT_EQ(ErrorOf([&] { ProfileDigests::GetMD5Filehash("x"); }), qov::errFileNotLoaded);
}

TEST(HasherBinding, ALibraryOnlyTheSearchOrderWouldFindIsNeverLoaded) {
    // A copy of the library planted in the current folder, and a system
    // library, are both found by a bare name; neither is in the program's folder.
    TempDir dir;
    const std::string planted = dir / "qov_planted.dll";
    ASSERT_TRUE(CopyFileA((testsupport::BinFolder() + "hasher.dll").c_str(), planted.c_str(), FALSE));
    char before[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, before);
    ASSERT_TRUE(SetCurrentDirectoryA(dir.Path().c_str()));
    std::string buffer(32, '\0');
    for (const char* name : {"qov_planted.dll", "kernel32.dll"}) {
        LibraryNameGuard other(name);
        EXPECT_EQ(ErrorOf([&] { HasherBinding::get_MD5_hash("x", buffer); }), qov::errFileNotLoaded) << name;
    }
    SetCurrentDirectoryA(before);
    EXPECT_EQ(GetModuleHandleA("qov_planted.dll"), nullptr);
}

TEST(HasherBinding, AMissingExportRaises453) {
    LibraryNameGuard other("fixtures\\qovfix_noversion.dll");
    std::string buffer(32, '\0');
    EXPECT_EQ(ErrorOf([&] { HasherBinding::get_MD5_hash("x", buffer); }), qov::errEntryNotFound);
}

TEST(GetMD, WithoutTheLibraryTheErrorIsLoggedAndTheAnswerEmpty) {
    TempDir dir;
    testsupport::AppPathGuard app(dir.Path());
    testsupport::ServiceStandIn service;
    service.UseForProgram();
    LibraryNameGuard other("qov_no_such_library.dll");
    EXPECT_EQ(ModMain::GetMD(dir.Write("abc.txt", "abc")), "");
    std::string log = testsupport::ReadFile(dir / "QOV_Error.Log");
    EXPECT_NE(log.find("Error [ 48 ]"), std::string::npos) << log;
    EXPECT_NE(log.find("Procedure ( GetMD ) - Module ( Modmain )"), std::string::npos) << log;
}

// The work runs on a thread of its own while this thread serves its messages:
// work that waits for this thread's timer finishes, and its exception comes
// back here.
TEST(RunWhilePumping, ServesTheMessagesWhileTheWorkRuns) {
    static HANDLE served = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ResetEvent(served);
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) { SetEvent(served); });
    DWORD waited = WAIT_TIMEOUT;
    qov::RunWhilePumping([&] { waited = WaitForSingleObject(served, 20000); });
    KillTimer(nullptr, timer);
    EXPECT_EQ(waited, WAIT_OBJECT_0) << "the timer ran while the work waited for it";

    EXPECT_EQ(ErrorOf([] { qov::RunWhilePumping([] { qov::Raise(qov::errDeviceIO); }); }), qov::errDeviceIO);
}

// While YieldingCalls lives, a digest call serves the thread's queue (a
// message posted before it is taken) and gives the same digest; without it
// the call leaves the queue alone.
TEST(HasherBinding, YieldingCallsServeTheQueueAndGiveTheSameDigest) {
    TempDir dir;
    const std::string path = dir.Write("abc.txt", "abc");
    constexpr UINT kProbe = WM_APP + 0x52;
    auto pending = [] {
        MSG msg;
        return PeekMessageA(&msg, nullptr, kProbe, kProbe, PM_NOREMOVE) != FALSE;
    };
    for (const bool yielding : {false, true}) {
        SCOPED_TRACE(yielding);
        MSG drain;
        while (PeekMessageA(&drain, nullptr, kProbe, kProbe, PM_REMOVE)) {}
        ASSERT_TRUE(PostThreadMessageA(GetCurrentThreadId(), kProbe, 0, 0));
        std::string md5(32, '\0');
        {
            std::optional<HasherBinding::YieldingCalls> guard;
            if (yielding) guard.emplace();
            HasherBinding::get_MD5_hash(path, md5);
        }
        EXPECT_EQ(md5, kMd5Abc);
        EXPECT_EQ(pending(), !yielding);
    }
    // A library that cannot be bound still raises at the call, on this thread.
    LibraryNameGuard missing("absent-hasher.dll");
    HasherBinding::YieldingCalls guard;
    std::string buffer(32, '\0');
    EXPECT_EQ(ErrorOf([&] { HasherBinding::get_MD5_hash(path, buffer); }), qov::errFileNotLoaded);
}
