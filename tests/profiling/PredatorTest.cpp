#include <gtest/gtest.h>

#include <algorithm>

#include "PredatorTestUtil.h"
#include "core/Globals.h"
#include "core/TextUtil.h"
#include "inspection/clsRunProc.h"
#include "online/Http.h"
#include "profiling/HasherBinding.h"
#include "profiling/clsPredator.h"
#include "support/CraftedVersion.h"

using predatortest::kScanId;
using predatortest::PredatorTest;

namespace {

constexpr const char* kMd5Abc = "900150983cd24fb0d6963f7d28e17f72";
constexpr const char* kSha1Abc = "a9993e364706816aba3e25717850c26c9cd0d89d";
constexpr const char* kCrcAbc = "352441c2";
constexpr const char* kClsid = "{5A1B2C3D-0000-1111-2222-333344445555}";

// Number of times `what` occurs in `text`.
size_t Occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// True when `expected` appears in `events` in this order, others between allowed.
bool InOrder(const std::vector<std::string>& events, const std::vector<std::string>& expected, std::string& missing) {
    auto it = events.begin();
    for (const std::string& e : expected) {
        it = std::find(it, events.end(), e);
        if (it == events.end()) {
            missing = e;
            return false;
        }
        ++it;
    }
    return true;
}

std::string AllCategoryTexts() {
    using namespace ModMain;
    return ProcessString + LSPString + BHOString + ActiveXString + ShellExtString + DistributionString +
           ToolbarString + StartupString;
}

}  // namespace

// ---- Adding files -------------------------------------------------------

TEST_F(PredatorTest, AddFileRecordsCleanedPathsOnly) {
    const std::string tool = Write("app\\tool.exe", "abc");
    clsPredator predator;
    predator.Intiailze();

    predator.Add_File("", "bho", kClsid);
    predator.Add_File("\r\n", "bho", kClsid);
    EXPECT_EQ(predator.GetMasterCount(), 0);

    predator.Add_File("\"" + tool + "\" /background", "startup(0)", "Tool Agent");
    ASSERT_EQ(predator.GetMasterCount(), 1);
    const FileProfile& p = predator.Profiles()[0];
    EXPECT_EQ(p.File_Path, tool);
    EXPECT_EQ(p.Section, "startup(0)|");
    EXPECT_EQ(p.CLSID, "Tool Agent");
    // The list always ends with one empty record.
    ASSERT_EQ(predator.Profiles().size(), 2u);
    EXPECT_TRUE(predator.Profiles()[1].File_Path.empty());
    EXPECT_TRUE(predator.Profiles()[1].Section.empty());

    predator.Intiailze();
    EXPECT_EQ(predator.GetMasterCount(), 0);
}

TEST_F(PredatorTest, AddFileExpandsShortNames) {
    const std::string tool = Write("Long Folder Name\\long file name.exe", "abc");
    char shortName[MAX_PATH] = {};
    ASSERT_GT(GetShortPathNameA(tool.c_str(), shortName, MAX_PATH), 0u);
    ASSERT_NE(std::string(shortName).find('~'), std::string::npos) << shortName;
    clsPredator predator;

    predator.Add_File(shortName, "files", "");

    ASSERT_EQ(predator.GetMasterCount(), 1);
    EXPECT_EQ(qov::LCase(predator.Profiles()[0].File_Path), qov::LCase(tool));
}

// ---- Report lines ---------------------------------------------------------

TEST_F(PredatorTest, RecordTextPerCategoryTag) {
    const std::string tool = Write("sub\\Tool.exe", "abc");
    const std::string path = Esc(Resolved(tool));
    const std::string folder = Esc(Resolved(dir.Path() + "\\sub\\"));
    const std::string m = kMd5Abc;
    const std::string c = kClsid;
    const std::string uid = kScanId;
    struct Case {
        std::string tag, clsid;
        std::string* text;
        std::string record;
    } cases[] = {
        {"running", c, &ModMain::ProcessString, uid + "|tool.exe|" + folder + "|" + m + "|||"},
        {"files", c, &ModMain::ProcessString, uid + "|tool.exe|" + folder + "|" + m + "|||"},
        {"lspP", c, &ModMain::LSPString, uid + "|tool.exe|" + folder + "|" + m + "|||"},
        {"lspC", c, &ModMain::LSPString, uid + "|tool.exe|" + folder + "|" + m + "|||"},
        {"bho", c, &ModMain::BHOString, uid + "|tool.exe|" + folder + "|" + m + "|||"},
        {"activex", c, &ModMain::ActiveXString, uid + "|" + c + "|" + m + "|" + folder + "|tool.exe|||"},
        {"shell", c, &ModMain::ShellExtString, uid + "|0|" + c + "|" + folder + "|" + m + "|||"},
        {"distribution", c, &ModMain::DistributionString, uid + "|0|" + c + "|" + folder + "|" + m + "|" + c + "|||"},
        // The whole record is escaped for the service, the class text too.
        {"distribution", "http://dl.example.com/cab/setup.cab", &ModMain::DistributionString,
         uid + "|0|setup.cab|" + folder + "|" + m + "|http:////dl.example.com//cab//setup.cab|||"},
        {"toolbar", c, &ModMain::ToolbarString, uid + "|" + c + "|" + path + "|" + m + "|0"},
        {"startup(0)", "Tool", &ModMain::StartupString, uid + "|0|Tool|" + path + "|" + m + "|||"},
        {"startup(4)", "Tool", &ModMain::StartupString, uid + "|4|Tool|" + path + "|" + m + "|||"},
        {"startup(6)", "Tool", &ModMain::StartupString, uid + "|6|Tool|" + path + "|" + m + "|||"},
        // Recognised or not, these have no category text.
        {"ieextension", c, nullptr, ""},
        {"urlsearch", c, nullptr, ""},
        {"lsp", c, nullptr, ""},
        {"LSPC", c, nullptr, ""},
        {"Bho", c, nullptr, ""},
        {"startup(7)", c, nullptr, ""},
    };
    clsPredator predator;
    for (const Case& k : cases) {
        for (std::string* text : {&ModMain::ProcessString, &ModMain::LSPString, &ModMain::BHOString,
                                  &ModMain::ActiveXString, &ModMain::ShellExtString, &ModMain::DistributionString,
                                  &ModMain::ToolbarString, &ModMain::StartupString, &ModMain::HashString})
            text->clear();
        predator.Intiailze();
        predator.Add_File(tool, k.tag, k.clsid);

        predator.PrepareData();

        if (k.text) {
            EXPECT_EQ(*k.text, k.record) << k.tag;
        }
        EXPECT_EQ(AllCategoryTexts().size(), k.record.size()) << k.tag << ": records elsewhere";
        // Every gathered file has its digest line, with or without a record.
        EXPECT_EQ(ModMain::HashString, m + "|" + m + "|" + kSha1Abc + "|" + kSha1Abc + "|" + kCrcAbc + "\r\n")
            << k.tag;
    }
}

TEST_F(PredatorTest, OneFileUnderTwoTagsIsOneProfileWithARecordForEach) {
    const std::string bho = Write("bar.dll", "abc");
    const std::string run = Write("agent.exe", "abc");
    clsPredator predator;
    predator.Add_File(bho, "bho", kClsid);
    predator.Add_File(run, "bho", "{1}");
    predator.Add_File(bho, "toolbar", "{2}");
    predator.Add_File(run, "startup(2)", "Agent");

    predator.PrepareData();

    ASSERT_EQ(predator.GetMasterCount(), 2);
    EXPECT_EQ(predator.Profiles()[0].Section, "bho|toolbar|");
    // A merged profile keeps what its first finding brought.
    EXPECT_EQ(predator.Profiles()[0].CLSID, kClsid);
    EXPECT_EQ(predator.Profiles()[1].Section, "bho|startup(2)|");
    const std::string folder = Esc(Resolved(dir.Path() + "\\"));
    EXPECT_EQ(ModMain::BHOString, std::string(kScanId) + "|bar.dll|" + folder + "|" + kMd5Abc + "|||" + kScanId +
                                      "|agent.exe|" + folder + "|" + kMd5Abc + "|||");
    EXPECT_EQ(ModMain::ToolbarString,
              std::string(kScanId) + "|" + kClsid + "|" + Esc(Resolved(bho)) + "|" + kMd5Abc + "|0");
    EXPECT_EQ(ModMain::StartupString,
              std::string(kScanId) + "|2|{1}|" + Esc(Resolved(run)) + "|" + kMd5Abc + "|||");
    EXPECT_EQ(Occurrences(ModMain::HashString, "\r\n"), 2u);
}

TEST_F(PredatorTest, TagMerges) {
    // The merge looks for the kept tags inside the newcomer's: a tag that
    // comes back after another one is added again.
    struct Case {
        std::vector<std::string> tags;
        std::string section;
        size_t bhoRecords, toolbarRecords;
    } cases[] = {
        {{"bho", "bho"}, "bho|", 1, 0},
        {{"bho", "toolbar"}, "bho|toolbar|", 1, 1},
        {{"bho", "toolbar", "bho"}, "bho|toolbar|bho|", 2, 1},
        {{"bho", "BHO"}, "bho|", 1, 0},
    };
    const std::string file = Write("bar.dll", "abc");
    const std::string bhoRecord =
        std::string(kScanId) + "|bar.dll|" + Esc(Resolved(dir.Path() + "\\")) + "|" + kMd5Abc + "|||";
    clsPredator predator;
    for (const Case& c : cases) {
        ModMain::BHOString.clear();
        ModMain::ToolbarString.clear();
        predator.Intiailze();
        for (const std::string& tag : c.tags) predator.Add_File(file, tag, kClsid);

        predator.PrepareData();

        ASSERT_EQ(predator.GetMasterCount(), 1) << c.section;
        EXPECT_EQ(predator.Profiles()[0].Section, c.section);
        std::string bhoRecords;
        for (size_t k = 0; k < c.bhoRecords; ++k) bhoRecords += bhoRecord;
        EXPECT_EQ(ModMain::BHOString, bhoRecords) << c.section;
        EXPECT_EQ(Occurrences(ModMain::ToolbarString, kClsid), c.toolbarRecords) << c.section;
    }
}

TEST_F(PredatorTest, ExcludedAndUnresolvablePathsAreDropped) {
    const std::string kept = Write("keep.exe", "abc");
    const std::string safe = Write("safe.exe", "abc");
    const std::string gone = Write("gone.exe", "abc");
    ModMain::System32Folder = dir.Path() + "\\";
    ModMain::FileSafeList = {"", "safe.exe"};
    clsPredator predator;
    predator.Add_File(safe, "bho", kClsid);
    predator.Add_File(kept, "bho", kClsid);
    predator.Add_File("C:\\no such folder\\nowhere.exe", "bho", kClsid);
    predator.Add_File(gone, "bho", kClsid);
    ASSERT_EQ(predator.GetMasterCount(), 4);
    ASSERT_TRUE(DeleteFileA(gone.c_str()));  // vanished before the analysis

    predator.PrepareData();

    ASSERT_EQ(predator.GetMasterCount(), 1);
    EXPECT_EQ(predator.Profiles()[0].File_Path, Resolved(kept));
    EXPECT_EQ(Occurrences(ModMain::BHOString, "|||"), 1u);
    EXPECT_EQ(ModMain::BHOString.find("safe.exe"), std::string::npos);
    EXPECT_EQ(Occurrences(ModMain::HashString, "\r\n"), 1u);
}

TEST_F(PredatorTest, CraftedVersionResourcesNeitherEndTheScanNorHideTheirFiles) {
    // Every gathered file passes the company-name exclusion, which reads its
    // version information: the crafted ones are profiled like any other file.
    clsPredator predator;
    std::vector<std::string> names;
    for (const testsupport::CraftedCase& c : testsupport::HostileVersionFiles()) {
        if (c.Bytes.empty()) continue;  // a zero-byte file has no MD5 text
        names.push_back("v" + std::to_string(names.size()) + ".dll");
        predator.Add_File(Write("crafted\\" + names.back(), c.Bytes), "bho", kClsid);
    }

    predator.PrepareData();

    ASSERT_EQ(predator.GetMasterCount(), static_cast<long>(names.size()));
    for (size_t i = 0; i < names.size(); ++i) {
        const FileProfile& profile = predator.Profiles()[i];
        EXPECT_EQ(profile.Hashes.MD5.size(), 32u) << names[i];
        EXPECT_EQ(profile.Hashes.MD5.find('\0'), std::string::npos) << names[i];
        EXPECT_NE(ModMain::HashString.find(profile.Hashes.MD5), std::string::npos) << names[i];
        EXPECT_NE(ModMain::BHOString.find("|" + names[i] + "|"), std::string::npos) << names[i];
    }
    EXPECT_EQ(Occurrences(ModMain::HashString, "\r\n"), names.size());
}

TEST_F(PredatorTest, AudstubGetsReportLinesButNoDigests) {
    const std::string stub = Write("drivers\\AudStub.SYS", "abc");
    const std::string other = Write("drivers\\other.sys", "abc");
    clsPredator predator;
    predator.Add_File(stub, "bho", kClsid);
    predator.Add_File(other, "bho", kClsid);

    predator.PrepareData();

    ASSERT_EQ(predator.GetMasterCount(), 2);
    EXPECT_TRUE(predator.Profiles()[0].Hashes.MD5.empty());
    EXPECT_TRUE(predator.Profiles()[0].Hashes.CRC32.empty());
    const std::string folder = Esc(Resolved(dir.Path() + "\\drivers\\"));
    EXPECT_EQ(ModMain::BHOString, std::string(kScanId) + "|audstub.sys|" + folder + "||||" + kScanId +
                                      "|other.sys|" + folder + "|" + kMd5Abc + "|||");
    // Only the other file has a digest line.
    EXPECT_EQ(ModMain::HashString,
              std::string(kMd5Abc) + "|" + kMd5Abc + "|" + kSha1Abc + "|" + kSha1Abc + "|" + kCrcAbc + "\r\n");
}

TEST_F(PredatorTest, ToolbarRecordsRunTogether) {
    const std::string a = Write("a.dll", "abc");
    const std::string b = Write("b.dll", "abc");
    clsPredator predator;
    predator.Add_File(a, "toolbar", "{A}");
    predator.Add_File(b, "toolbar", "{B}");

    predator.PrepareData();

    EXPECT_EQ(ModMain::ToolbarString, std::string(kScanId) + "|{A}|" + Esc(Resolved(a)) + "|" + kMd5Abc + "|0" +
                                          kScanId + "|{B}|" + Esc(Resolved(b)) + "|" + kMd5Abc + "|0");
}

TEST_F(PredatorTest, WithoutAScanIdRecordsBeginWithABar) {
    service.Answer(ServicePath::kGetId, "");
    const std::string a = Write("a.dll", "abc");
    const std::string b = Write("b.dll", "abc");
    clsPredator predator;
    predator.Add_File(a, "bho", kClsid);
    predator.Add_File(b, "bho", kClsid);
    predator.Add_File(b, "activex", kClsid);

    predator.PrepareData();

    const std::string folder = Esc(Resolved(dir.Path() + "\\"));
    EXPECT_EQ(ModMain::BHOString, "|a.dll|" + folder + "|" + kMd5Abc + "|||" + "|b.dll|" + folder + "|" + kMd5Abc + "|||");
    EXPECT_EQ(ModMain::ActiveXString, std::string("|") + kClsid + "|" + kMd5Abc + "|" + folder + "|b.dll|||");
    // Each record asked again while no id came.
    EXPECT_GE(service.TargetsFor(ServicePath::kGetId).size(), 3u);
}

TEST_F(PredatorTest, TextsAreNeverClearedBetweenScans) {
    const std::string file = Write("bar.dll", "abc");
    clsPredator predator;
    for (int scan = 0; scan < 2; ++scan) {
        predator.Intiailze();
        predator.Add_File(file, "bho", kClsid);
        predator.PrepareData();
    }
    EXPECT_EQ(Occurrences(ModMain::BHOString, "bar.dll"), 2u);
    EXPECT_EQ(Occurrences(ModMain::HashString, "\r\n"), 2u);
}

// ---- Digests --------------------------------------------------------------

TEST_F(PredatorTest, DigestsOfARealFile) {
    const std::string eightK(8192, 'a');
    const std::string file = Write("long.bin", eightK + "tail");
    clsPredator predator;
    predator.Add_File(file, "files", "");

    predator.PrepareData();

    ASSERT_EQ(predator.GetMasterCount(), 1);
    const FileHashes& h = predator.Profiles()[0].Hashes;
    EXPECT_EQ(h.MD5, predator.GetMD5Filehash(file));
    EXPECT_EQ(h.MD5.size(), 32u);
    EXPECT_EQ(h.MD5_8k, "221994040b14294bdf7fbc128e66633c");  // MD5 of the 8192 "a" alone
    EXPECT_NE(h.MD5, h.MD5_8k);
    EXPECT_EQ(h.SHA1.size(), 40u);
    EXPECT_EQ(h.SHA1_8k.size(), 40u);
    EXPECT_NE(h.SHA1, h.SHA1_8k);
    EXPECT_EQ(h.CRC32.size(), 8u);
    EXPECT_TRUE(h.Unused.empty());
    EXPECT_EQ(ModMain::HashString, h.MD5 + "|" + h.MD5_8k + "|" + h.SHA1 + "|" + h.SHA1_8k + "|" + h.CRC32 + "\r\n");
}

TEST_F(PredatorTest, FilesFromTheSizeLimitOnAreNotDigested) {
    const std::string below = Write("below.bin", std::string(clsPredator::kDigestSizeLimit - 1, 'x'));
    const std::string at = Write("at.bin", std::string(clsPredator::kDigestSizeLimit, 'x'));
    clsPredator predator;
    predator.Add_File(below, "bho", "");
    predator.Add_File(at, "bho", "");

    predator.PrepareData();

    ASSERT_EQ(predator.GetMasterCount(), 2);
    const FileHashes& small = predator.Profiles()[0].Hashes;
    EXPECT_EQ(small.MD5, predator.GetMD5Filehash(below));
    EXPECT_EQ(small.SHA1.size(), 40u);
    EXPECT_EQ(small.CRC32.size(), 8u);
    const FileHashes& big = predator.Profiles()[1].Hashes;
    EXPECT_TRUE(big.MD5.empty() && big.MD5_8k.empty() && big.SHA1.empty() && big.SHA1_8k.empty() &&
                big.CRC32.empty());
    EXPECT_EQ(ModMain::HashString, small.MD5 + "|" + small.MD5_8k + "|" + small.SHA1 + "|" + small.SHA1_8k + "|" +
                                       small.CRC32 + "\r\n" + "||||\r\n");
    const std::string folder = Esc(Resolved(dir.Path() + "\\"));
    EXPECT_NE(ModMain::BHOString.find("|at.bin|" + folder + "||||"), std::string::npos) << ModMain::BHOString;
}

TEST_F(PredatorTest, TheSizeLimitWeighsAllOfAFileBeyondFourGigabytes) {
    // 4 GiB and 4 bytes: its low 32 bits alone would read as a 4-byte file.
    // Holes of a sparse file read as zeros, so it takes no room on disk.
    const std::string huge = dir / "huge.bin";
    HANDLE file = CreateFileA(huge.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LARGE_INTEGER end;
    end.QuadPart = (int64_t{1} << 32) + 4;
    const bool sized = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    if (!sized) GTEST_SKIP() << "cannot make a file beyond 4 GiB here";
    clsPredator predator;
    predator.Add_File(huge, "bho", "");

    predator.PrepareData();

    ASSERT_EQ(predator.GetMasterCount(), 1);
    const FileHashes& h = predator.Profiles()[0].Hashes;
    EXPECT_TRUE(h.MD5.empty() && h.MD5_8k.empty() && h.SHA1.empty() && h.SHA1_8k.empty() && h.CRC32.empty());
    EXPECT_EQ(ModMain::HashString, "||||\r\n");
    DeleteFileA(huge.c_str());
}

TEST_F(PredatorTest, ZeroByteFileHasNoMd5AndKeepsItsRecordWhole) {
    const std::string empty = Write("empty.dat", "");
    clsPredator predator;
    predator.Add_File(empty, "activex", kClsid);

    predator.PrepareData();

    ASSERT_EQ(predator.GetMasterCount(), 1);
    const FileHashes& h = predator.Profiles()[0].Hashes;
    // The library has no MD5 for an empty file: empty texts, no NULs anywhere.
    EXPECT_EQ(h.MD5, "");
    EXPECT_EQ(h.MD5_8k, "");
    EXPECT_EQ(predator.GetMD5Filehash(empty), "");
    EXPECT_EQ(ModMain::HashString.find('\0'), std::string::npos);
    EXPECT_EQ(ModMain::HashString, "||" + h.SHA1 + "|" + h.SHA1_8k + "|" + h.CRC32 + "\r\n");
    // The record goes whole, its empty MD5 field included.
    EXPECT_EQ(ModMain::ActiveXString, std::string(kScanId) + "|" + kClsid + "||" +
                                          Esc(Resolved(dir.Path() + "\\")) + "|empty.dat|||");
}

TEST_F(PredatorTest, WithoutTheLibraryEveryCallIsLoggedAndTheFieldsStayEmpty) {
    struct LibraryNameGuard {
        LibraryNameGuard() { HasherBinding::SetLibraryNameForTest("qov_no_such_hasher.dll"); }
        ~LibraryNameGuard() { HasherBinding::SetLibraryNameForTest(""); }
    } noLibrary;
    const std::string file = Write("bar.dll", "abc");
    clsPredator predator;
    predator.Add_File(file, "bho", kClsid);

    predator.PrepareData();

    const FileHashes& h = predator.Profiles()[0].Hashes;
    EXPECT_TRUE(h.MD5.empty() && h.MD5_8k.empty() && h.SHA1.empty() && h.SHA1_8k.empty() && h.CRC32.empty());
    EXPECT_EQ(ModMain::HashString, "||||\r\n");
    const std::string log = testsupport::ReadFile(appDir / "QOV_Error.Log");
    EXPECT_EQ(Occurrences(log, "Procedure ( GetHashProperty ) - Module ( clsPredator )"), 5u) << log;
    EXPECT_NE(ModMain::BHOString.find("|bar.dll|"), std::string::npos);
}

// ---- The pipeline ---------------------------------------------------------

TEST_F(PredatorTest, ShowsItsProgressInOrder) {
    const std::string file = Write("bar.dll", "abc");
    clsPredator predator;
    predator.Add_File(file, "bho", kClsid);
    predator.Add_File(file, "bho", kClsid);

    predator.PrepareData();

    const std::string frozen = "QOV may appear in a frozen state. Please wait......";
    std::string missing;
    EXPECT_TRUE(InOrder(form.events,
                        {"pb3.Value=0", "pb3.Max=2", "Label3.ForeColor=16777215", "TimerPause.Enabled=1",
                         "Label1=Normalizing File Data...", "pb3.Value=0", "Label2=0 of 2", "pb3.Value=1",
                         "Label2=1 of 2", "pb3.Max=1", "pb3.Visible=1", "Label1=Gathing File Data...", "pb3.Value=0",
                         "Label2=0 of 0", "Label1=Inspecting...", "Label1=Calculating File Hash...",
                         "Label1=Reading File Properties....", "Label2=" + Resolved(file), "Label1=",
                         "pb3.Visible=0", "Label2=" + frozen, "Label1=Sending Hash Properties", "Label2=" + frozen,
                         "Repaint Label2", "Label1=Sending File Properties.", "Label2="},
                        missing))
        << missing;
    // The pause timer is never switched off here.
    EXPECT_EQ(std::count(form.events.begin(), form.events.end(), "TimerPause.Enabled=0"), 0);
}

// Resolving the gathered paths yields to the message loop as it goes: a
// message waiting when the scan's data is prepared is served during that
// step, not only once the files are read afterwards.
TEST_F(PredatorTest, NormalizingYieldsToTheMessageLoop) {
    static std::vector<std::string>* events = nullptr;
    events = &form.events;
    WNDCLASSA type{};
    type.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_APP) events->push_back("message served");
        return DefWindowProcA(window, message, wParam, lParam);
    };
    type.hInstance = GetModuleHandleA(nullptr);
    type.lpszClassName = "QOV_YieldProbe";
    RegisterClassA(&type);
    HWND probe = CreateWindowExA(0, type.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, type.hInstance,
                                 nullptr);
    ASSERT_NE(probe, nullptr);
    const std::string file = Write("bar.dll", "abc");
    clsPredator predator;
    predator.Add_File(file, "bho", kClsid);
    PostMessageA(probe, WM_APP, 0, 0);

    predator.PrepareData();

    std::string missing;
    EXPECT_TRUE(InOrder(form.events,
                        {"Label1=Normalizing File Data...", "message served", "Label1=Gathing File Data..."},
                        missing))
        << missing;
    DestroyWindow(probe);
    UnregisterClassA(type.lpszClassName, type.hInstance);
    events = nullptr;
}

TEST_F(PredatorTest, AnEmptyListStillRunsTheThreeUploads) {
    ModMain::SilentMode = false;
    // What an earlier scan of this run left is sent again.
    ModMain::HashString = std::string(kMd5Abc) + "|" + kMd5Abc + "|" + kSha1Abc + "|" + kSha1Abc + "|" + kCrcAbc + "\r\n";
    ModMain::PropertyString = "property line of an earlier scan\r\n";
    clsPredator predator;

    predator.PrepareData();

    EXPECT_EQ(predator.GetMasterCount(), 0);
    EXPECT_EQ(std::count(form.events.begin(), form.events.end(), "pb3.Max=0"), 2);
    // UploadHashes and UploadProperties: the two texts at the digest loader.
    const auto loads = service.TargetsFor(ServicePath::kHashLoader);
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[0], std::string(ServicePath::kHashLoader) + "?hash=" + kMd5Abc + "|" + kMd5Abc + "|" + kSha1Abc +
                            "|" + kSha1Abc + "|" + kCrcAbc + "|");
    EXPECT_NE(loads[1].find("?properties=property%20line%20of%20an%20earlier%20scan"), std::string::npos) << loads[1];
    // UploadData: a fresh scan id, the results page, the wanted files.
    EXPECT_EQ(service.TargetsFor(ServicePath::kGetId).size(), 1u);
    ASSERT_EQ(seams.opens.size(), 1u);
    EXPECT_EQ(service.TargetsFor(ServicePath::kWantedFiles).size(), 1u);
    EXPECT_TRUE(seams.boxes.empty());
}

// ---- The hand-off from the collectors ---------------------------------------

TEST_F(PredatorTest, TheProcessClassHandsItsFilesToTheProfileList) {
    clsPredator predator;
    struct PredatorGuard {
        clsPredator* old = ModMain::Predator;
        explicit PredatorGuard(clsPredator* p) { ModMain::Predator = p; }
        ~PredatorGuard() { ModMain::Predator = old; }
    } installed(&predator);
    char self[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);

    clsRunProc().RunningProcs();

    const auto& list = predator.Profiles();
    auto own = std::find_if(list.begin(), list.end(),
                            [&](const FileProfile& p) { return qov::LCase(p.File_Path) == qov::LCase(self); });
    ASSERT_NE(own, list.end());
    EXPECT_EQ(own->Section, "running|");
    EXPECT_EQ(own->CLSID, "");
    EXPECT_GT(predator.GetMasterCount(), 1);  // our modules as well
}
