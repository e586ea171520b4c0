#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "DigestAnswers.h"
#include "HijackData.h"
#include "core/Globals.h"
#include "core/PathUtil.h"
#include "core/TextUtil.h"
#include "online/Http.h"
#include "online/OnlineFixture.h"
#include "ui/HijackLog.h"

namespace {

using hijacktest::HijackData;
using HijackPanel::HijackLogHeader;
using HijackPanel::HijackRow;
using testsupport::Restore;

HijackRow Row(const std::string& text, const std::string& tag, const std::string& s1, const std::string& s2 = "",
              const std::string& s3 = "") {
    HijackRow row;
    row.Text = text;
    row.Tag = tag;
    row.SubItems[1] = s1;
    row.SubItems[2] = s2;
    row.SubItems[3] = s3;
    return row;
}

HijackRow Process(const std::string& path) { return Row("Running Process", "Running Process", path); }

std::string Describe(const std::vector<HijackRow>& rows) {
    std::string out;
    for (const HijackRow& r : rows)
        out += "[" + r.Text + "|" + r.Tag + "|" + r.SubItems[1] + "|" + r.SubItems[2] + "|" + r.SubItems[3] + "]\n";
    return out;
}

struct HijackTest : onlinetest::OnlineFixture {
    Restore<std::vector<std::string>> cache{ModMain::MD5Cache};
    Restore<std::string> scratch{ModGeneral::ScratchRecord};
    Restore<std::vector<std::string>> header{HijackLogHeader};
    Restore<std::vector<std::string>> envFolders{ModMain::EnvFolders};
    testsupport::SeamRecorder seams;
    HijackData view;
    hijacktest::DigestAnswers answers{service};

    void SetUp() override {
        OnlineFixture::SetUp();
        ModMain::MD5Cache = {""};
    }

    // A log of the fixtures folder, its "@DIR@" made this test's folder, copied there.
    std::string Fixture(const std::string& name) {
        std::string text = testsupport::ReadFile(std::string(QOV_HIJACK_FIXTURES) + "/" + name);
        EXPECT_FALSE(text.empty()) << name;
        return dir.Write(name, qov::ReplaceAll(text, "@DIR@", dir.Path()));
    }

    std::string Judged(const std::string& name, const std::string& answer) { return answers.Judged(dir, name, answer); }

    void Read(const std::string& path) { HijackPanel::ReadHijackLog(view, path); }
    std::string Caption(const std::string& label) { return view.Captions[label]; }
};

// ---------------------------------------------------------------- reading

TEST_F(HijackTest, HeaderRunningProcessesAndASectionLine) {
    Read(Fixture("reader_basic.log"));
    EXPECT_EQ(HijackLogHeader, (std::vector<std::string>{"Logfile of HijackThis v1.99.1",
                                                         "Scan saved at 2:06:05 PM, on 12/12/2026",
                                                         "Running processes:", ""}));
    EXPECT_EQ(Describe(view.Rows),
              Describe({Process("C:\\nowhere\\explorer.exe"),
                        Row("BHO", "O2", "BHO: Helper", "{11111111-2222-3333-4444-555555555555}",
                            "C:\\nowhere\\helper.dll")}));
    EXPECT_EQ(Log(), "");
}

TEST_F(HijackTest, TheProcessListEndsAtItsEmptyLineAndSkipsLinesSayingRunning) {
    Read(Fixture("reader_running.log"));
    EXPECT_EQ(Describe(view.Rows),
              Describe({Process("C:\\nowhere\\first.exe"), Process("C:\\nowhere\\second.exe"),
                        Row("Toolbar", "O3", "Toolbar: Bar", "{33333333-2222-3333-4444-555555555555}",
                            "C:\\nowhere\\bar.dll")}));
}

TEST_F(HijackTest, OnlyTheThirteenCodesWrittenExactlyMakeRows) {
    Read(Fixture("reader_codes.log"));
    EXPECT_EQ(Describe(view.Rows), "");
    // A log that starts with its process list has that line as its only header line.
    EXPECT_EQ(HijackLogHeader, (std::vector<std::string>{"Running processes:", ""}));
}

TEST_F(HijackTest, EachSectionFillsItsColumnsFromTheLinesParts) {
    Read(Fixture("reader_sections.log"));
    const std::vector<HijackRow> expected = {
        Row("BHO", "O2", "BHO: Helper", "{22222222-0000-0000-0000-000000000002}", "C:\\nowhere\\bho.dll"),
        Row("BHO", "O2", "BHO: Short", "{22222222-0000-0000-0000-000000000003}"),
        Row("Toolbar", "O3", "Toolbar: Bar", "{33333333-0000-0000-0000-000000000003}", "C:\\nowhere\\bar.dll"),
        Row("Start Up", "O4", "HKLM\\..\\Run: [ctfmon.exe] C:\\nowhere\\ctfmon.exe"),
        Row("Extra items in IE right-click menu", "O8", "Extra context menu item: E&xport",
            "res://C:\\nowhere\\menu.htm"),
        Row("Extra buttons on main IE toolbar", "O9", "Extra button: Messenger",
            "{99999999-0000-0000-0000-000000000009}", "C:\\nowhere\\msmsgs.exe"),
        Row("LSP", "O10", "Hijacked Internet access by Spy", "C:\\nowhere\\spy.dll"),
        Row("IE plugins", "O12", "Plugin for .spop: C:\\nowhere\\NPDocBox.dll", "Plugin for .spop:",
            "C:\\nowhere\\NPDocBox.dll"),
        Row("IE plugins", "O12", "Plugin without colon", "", "lugin without colon"),
        Row("ActiveX", "O16", "DPF: {16161616-0000-0000-0000-000000000016} (Loader)",
            "http://example.invalid/loader.cab", "http://example.invalid/loader.cab"),
        Row("Protocol", "O18", "Protocol: spy", "{18181818-0000-0000-0000-000000000018}", "C:\\nowhere\\proto.dll"),
        Row("Winlogon Notify", "O20", "Winlogon Notify: spy", "", "C:\\nowhere\\notify.dll"),
        Row("ActiveX", "O21", "SSODL: spy", "", "{21212121-0000-0000-0000-000000000021}"),
        Row("SharedTaskScheduler", "O22", "SharedTaskScheduler: spy", "{22222222-0000-0000-0000-000000000022}",
            "C:\\nowhere\\sts.dll"),
        Row("NT Services", "O23", "Service: Spy Service (spysvc)", "Spy Inc", "C:\\nowhere\\spysvc.exe"),
        Row("NT Services", "O23", "Service: Half (half)", "Unknown owner"),
    };
    EXPECT_EQ(Describe(view.Rows), Describe(expected));
    // Without "Running processes:" every line is a header line.
    EXPECT_EQ(HijackLogHeader.size(), expected.size() + 1);
    EXPECT_EQ(HijackLogHeader.back(), "");
}

TEST_F(HijackTest, AFileMissingNoteNamesTheFileOrWhatTheResolverFinds) {
    const std::string here = dir.Write("here.dll", "here");
    const std::string folder = dir.Mkdir("path");
    testsupport::WriteFile(folder + "\\found.dll", "found");
    ModMain::EnvFolders = {folder + "\\"};
    const std::string log = dir.Write("missing.log",
        "Running processes:\r\n\r\n"
        "O9 - Extra button: Here - {99999999-0000-0000-0000-0000000000A1} - " + here + " (file missing)\r\n"
        "O9 - Extra button: Found - {99999999-0000-0000-0000-0000000000A2} - found.dll (FILE MISSING)\r\n"
        "O9 - Extra button: Gone - {99999999-0000-0000-0000-0000000000A3} - C:\\nowhere\\gone.dll (file missing)\r\n"
        "O9 - Extra button: One separator (file missing)\r\n");
    Read(log);
    ASSERT_EQ(view.Rows.size(), 4u) << Describe(view.Rows);
    EXPECT_EQ(view.Rows[0].SubItems[3], here);
    EXPECT_EQ(view.Rows[1].SubItems[3], folder + "\\found.dll");
    EXPECT_EQ(view.Rows[2].SubItems[3], "");
    EXPECT_EQ(view.Rows[3].SubItems[1], "Extra button: One separator (file missing)");
}

TEST_F(HijackTest, ASecondLogReplacesTheFirst) {
    Read(Fixture("reader_basic.log"));
    Read(Fixture("reader_codes.log"));
    EXPECT_EQ(view.Rows.size(), 0u);
    EXPECT_EQ(HijackLogHeader, (std::vector<std::string>{"Running processes:", ""}));
}

TEST_F(HijackTest, ALogThatCannotBeReadLeavesNothingAndSaysSo) {
    view.NewLog = true;
    for (const std::string& path : {dir / "absent.log", dir.Mkdir("a folder")}) {
        SCOPED_TRACE(path);
        Read(Fixture("reader_basic.log"));
        seams.boxes.clear();
        seams.opens.clear();
        Read(path);
        EXPECT_TRUE(view.Rows.empty());
        EXPECT_EQ(HijackLogHeader, std::vector<std::string>{""});
        ASSERT_EQ(seams.boxes.size(), 1u);
        EXPECT_NE(seams.boxes[0].text.find("could not be read"), std::string::npos) << seams.boxes[0].text;
        EXPECT_NE(seams.boxes[0].text.find(path), std::string::npos) << seams.boxes[0].text;
        EXPECT_TRUE(seams.opens.empty());
    }
}

TEST_F(HijackTest, LinesEndAtCrLfCrOrLf) {
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"a\r\nb\rc\n d\r\r\ne", {"a", "b", "c", " d", "", "e"}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"a\n\r\n", {"a", ""}},
        {"a\r\n", {"a"}},
        {"", {}},
    };
    for (const auto& [text, lines] : cases) EXPECT_EQ(HijackPanel::SplitLogLines(text), lines) << testing::PrintToString(text);
}

// The same log saved with other line ends or as Unicode text with its
// byte-order mark: the same header and rows, its text in the system code page.
TEST_F(HijackTest, LogsWithOtherLineEndsOrInUnicodeReadAlike) {
    const std::wstring lines[] = {L"Logfile of HijackThis v1.99.1", L"", L"Running processes:",
                                  L"C:\\nowhere\\caf\u00e9.exe", L"",
                                  L"O2 - BHO: Helper - {11111111-2222-3333-4444-555555555555} - C:\\nowhere\\helper.dll"};
    auto join = [&](const std::wstring& end) {
        std::wstring text;
        for (const std::wstring& line : lines) text += line + end;
        return text;
    };
    auto ansi = [](const std::wstring& text) {
        std::string out;
        for (wchar_t c : text) out += static_cast<char>(c);  // every character is in code page 1252's lower half or U+00E9
        return out;
    };
    auto utf16 = [](const std::wstring& text, bool bigEndian) {
        std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (wchar_t c : text) {
            const char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
            out += bigEndian ? std::string{high, low} : std::string{low, high};
        }
        return out;
    };
    auto utf8 = [](const std::wstring& text) {
        std::string out = "\xEF\xBB\xBF";
        for (wchar_t c : text) {
            if (c < 0x80) out += static_cast<char>(c);
            else out += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
        }
        return out;
    };
    const std::pair<const char*, std::string> logs[] = {
        {"CR LF", ansi(join(L"\r\n"))},
        {"LF", ansi(join(L"\n"))},
        {"CR", ansi(join(L"\r"))},
        {"UTF-16 LE, CR LF", utf16(join(L"\r\n"), false)},
        {"UTF-16 LE, LF", utf16(join(L"\n"), false)},
        {"UTF-16 BE, CR LF", utf16(join(L"\r\n"), true)},
        {"UTF-8, LF", utf8(join(L"\n"))},
    };
    for (const auto& [name, content] : logs) {
        SCOPED_TRACE(name);
        view.Rows.clear();
        Read(dir.Write("format.log", content));
        EXPECT_EQ(HijackLogHeader,
                  (std::vector<std::string>{"Logfile of HijackThis v1.99.1", "Running processes:", ""}));
        EXPECT_EQ(Describe(view.Rows),
                  Describe({Process("C:\\nowhere\\caf\xE9.exe"),
                            Row("BHO", "O2", "BHO: Helper", "{11111111-2222-3333-4444-555555555555}",
                                "C:\\nowhere\\helper.dll")}));
    }
}

// Reading a log starts the status label and the counters afresh, so the
// figures of the log before never pass for this one's; a log that makes no
// row says so.
TEST_F(HijackTest, ANewLogStartsTheStatusAfreshAndSaysWhenItHoldsNoEntry) {
    Judged("safe.exe", "1");
    Judged("bad.exe", "2");
    const std::string judged = dir.Write("judged.log", "Running processes:\r\n" + (dir / "safe.exe") + "\r\n" +
                                                           (dir / "bad.exe") + "\r\n" + (dir / "x.exe") + "\r\n");
    const std::pair<const char*, std::string> empties[] = {
        {"no known line", "Logfile of HijackThis v1.99.1\r\nR0 - HKCU\\Software: Start Page = about:blank\r\n"},
        {"an empty file", ""},
        {"UTF-16 with nothing else", "\xFF\xFE"},
    };
    for (const auto& [name, content] : empties) {
        SCOPED_TRACE(name);
        Read(judged);
        ASSERT_EQ(Caption("lblHijackGood"), "1 Items found safe and removed from View");
        ASSERT_EQ(Caption("lblHijackBad"), "1 Identified Malware");
        Read(dir.Write("empty.log", content));
        EXPECT_TRUE(view.Rows.empty());
        EXPECT_EQ(Caption("lblHijackSkip"), "0 Items Skipped");
        EXPECT_EQ(Caption("lblHijackGood"), "0 Items found safe and removed from View");
        EXPECT_EQ(Caption("lblHijackBad"), "0 Identified Malware");
        EXPECT_EQ(Caption("lblHijack"), "No entries QOV Vantor can analyze were found in this log.");
    }
    // A log that cannot be read leaves no figure of the one before either.
    Read(judged);
    Read(dir / "absent.log");
    EXPECT_EQ(Caption("lblHijackBad"), "0 Identified Malware");
    EXPECT_EQ(Caption("lblHijack"), "");
}

// Every row of a long log costs a path resolution and perhaps a request: the
// window is served after each row the reader makes and after each row the
// filter checks, so the status and the bar it shows move.
TEST_F(HijackTest, TheWindowIsServedAfterEveryRowReadAndChecked) {
    constexpr UINT kProbe = WM_APP + 0x53;
    // Posts a message to this thread at each row added and each status shown,
    // and counts the times the message posted before was still waiting.
    struct Served : HijackData {
        int notes = 0;
        int waiting = 0;
        std::vector<long> bars;  // pb1 when each status was shown
        void Note() {
            ++notes;
            MSG msg;
            if (PeekMessageA(&msg, nullptr, kProbe, kProbe, PM_NOREMOVE)) ++waiting;
            else PostThreadMessageA(GetCurrentThreadId(), kProbe, 0, 0);
        }
        void AddRow(const HijackRow& row) override {
            HijackData::AddRow(row);
            Note();
        }
        void SetCaption(const std::string& label, const std::string& text) override {
            HijackData::SetCaption(label, text);
            if (label == "lblHijack" && text.rfind(HijackPanel::kComparing, 0) == 0) {
                bars.push_back(Bar);
                Note();
            }
        }
    } served;
    std::string log = "Logfile of HijackThis v1.99.1\r\nRunning processes:\r\n";
    for (int i = 0; i < 40; ++i) log += (dir / ("absent" + std::to_string(i) + ".exe")) + "\r\n";
    log += "\r\n";
    for (int i = 0; i < 40; ++i) log += "O23 - Service: S" + std::to_string(i) + " - Corp - " + (dir / "gone.exe") + " (file missing)\r\n";
    HijackPanel::ReadHijackLog(served, dir.Write("long.log", log));
    EXPECT_EQ(served.notes, 160) << "80 rows read, 80 checked";
    EXPECT_EQ(served.waiting, 0);
    ASSERT_EQ(served.bars.size(), 80u);
    for (size_t i = 0; i < served.bars.size(); ++i) EXPECT_EQ(served.bars[i], static_cast<long>(i + 1));
    MSG drain;
    while (PeekMessageA(&drain, nullptr, kProbe, kProbe, PM_REMOVE)) {}
}

// ---------------------------------------------------------------- filtering

TEST_F(HijackTest, SafeRowsGoMalwareIsMarkedTheRestStays) {
    Judged("safe.exe", "1");
    Judged("bad.exe", "2");
    Judged("unknown.exe", "0");
    view.Captions["lblHijackSkip"] = "Items Skipped";
    Read(Fixture("filter_verdicts.log"));
    EXPECT_EQ(Describe(view.Rows), Describe({Row("Running Process", "Running Process", dir / "bad.exe", "", " Is Malware"),
                                             Process(dir / "unknown.exe")}));
    EXPECT_EQ(Caption("lblHijackSkip"), "1 Items Skipped");
    EXPECT_EQ(Caption("lblHijackGood"), "1 Items found safe and removed from View");
    EXPECT_EQ(Caption("lblHijackBad"), "1 Identified Malware");
    // The last row is done first, so the first row's message stays.
    EXPECT_EQ(Caption("lblHijack"), "Comparing Against Quendrix... " + (dir / "safe.exe"));
    EXPECT_EQ(view.BarMax, 3);
    EXPECT_EQ(view.Bar, 3);
    EXPECT_EQ(HijackPanel::HijackSafeCount, 1);
    // Each file was asked about once; the unknown one was described to the service.
    EXPECT_EQ(service.TargetsFor(ServicePath::kQuickMd5).size(), 3u);
    EXPECT_EQ(service.TargetsFor(ServicePath::kProcesses).size(), 1u);
}

TEST_F(HijackTest, EachKindChecksItsFileAndMarksItsColumn) {
    struct Case {
        std::string line;
        std::string file;     // the file the row is about (judged malware)
        int statusColumn;
        int markColumn;
    };
    const std::string d = dir.Path();
    const Case cases[] = {
        {d + "\\process.exe", "process.exe", 1, 3},
        {"O2 - BHO: b - {B0000000-0000-0000-0000-000000000002} - " + d + "\\bho.dll", "bho.dll", 3, 3},
        {"O3 - Toolbar: t - {B0000000-0000-0000-0000-000000000003} - " + d + "\\bar.dll", "bar.dll", 3, 3},
        {"O4 - HKLM\\..\\Run: [Tool] \"" + d + "\\tool.exe\" /min", "tool.exe", 1, 1},
        {"O4 - Global Startup: other.lnk = " + d + "\\other.exe", "other.exe", 1, 1},
        {"O4 - " + d + "\\plain.exe", "plain.exe", 1, 1},
        {"O8 - Extra context menu item: Get - res://" + d + "\\menu.htm", "menu.htm", 2, 3},
        {"O9 - Extra button: x - {B0000000-0000-0000-0000-000000000009} - " + d + "\\button.exe", "button.exe", 3, 3},
        {"O10 - Hijacked Internet access by x - " + d + "\\lsp.dll", "lsp.dll", 2, 2},
        {"O12 - Plugin for .spop: " + d + "\\plugin.dll", "plugin.dll", 3, 3},
        {"O18 - Protocol: p - {B0000000-0000-0000-0000-000000000018} - " + d + "\\proto.dll", "proto.dll", 3, 3},
        {"O20 - Winlogon Notify: n - " + d + "\\notify.dll", "notify.dll", 3, 3},
        {"O21 - SSODL: s - " + d + "\\ssodl.dll", "ssodl.dll", 3, 3},
        {"O22 - SharedTaskScheduler: s - {B0000000-0000-0000-0000-000000000022} - " + d + "\\sts.dll", "sts.dll", 3, 3},
        {"O23 - Service: s (s) - owner - " + d + "\\svc.exe", "svc.exe", 3, 1},
    };
    std::string log = "Running processes:\r\n";
    for (const Case& c : cases) {
        Judged(c.file, "2");
        log += c.line + "\r\n";
        if (c.line.rfind("O", 0) != 0) log += "\r\n";  // the process list ends
    }
    std::vector<std::string> statuses;
    struct Recorder : HijackData {
        std::vector<std::string>* statuses;
        void SetCaption(const std::string& label, const std::string& text) override {
            // The row statuses; the read's own "Reading..." comes before them.
            if (label == "lblHijack" && text.rfind(HijackPanel::kComparing, 0) == 0) statuses->push_back(text);
            HijackData::SetCaption(label, text);
        }
    } recorder;
    recorder.statuses = &statuses;
    HijackPanel::ReadHijackLog(recorder, dir.Write("kinds.log", log));

    ASSERT_EQ(recorder.Rows.size(), std::size(cases)) << Describe(recorder.Rows);
    ASSERT_EQ(statuses.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.line);
        const std::string marked = recorder.Rows[i].SubItems[c.markColumn];
        ASSERT_GE(marked.size(), 11u);
        EXPECT_EQ(marked.substr(marked.size() - 11), " Is Malware");
        // Rows are done last first: the status of row i is message n - 1 - i.
        const std::string status = statuses[std::size(cases) - 1 - i];
        std::string column = recorder.Rows[i].SubItems[c.statusColumn];
        if (c.statusColumn == c.markColumn) column = column.substr(0, column.size() - 11);
        EXPECT_EQ(status, "Comparing Against Quendrix... " + column);
    }
    EXPECT_EQ(HijackPanel::HijackMalwareCount, static_cast<long>(std::size(cases)));
    EXPECT_EQ(HijackPanel::HijackSkippedCount, 0);
}

TEST_F(HijackTest, UnknownTagsAreCountedNowhereButStillRefreshTheLabels) {
    view.Rows = {Row("Odd", "O99", dir / "x.exe")};
    HijackPanel::FilterHijackThisLog(view);
    EXPECT_EQ(view.Rows.size(), 1u);
    EXPECT_EQ(Caption("lblHijackSkip"), "0 Items Skipped");
    EXPECT_EQ(Caption("lblHijack"), "");
    EXPECT_TRUE(service.Targets().empty());
}

TEST_F(HijackTest, AnEmptyListLeavesTheLabelsAsTheyWere) {
    view.Captions["lblHijackGood"] = "Items labeled as Safe";
    view.BarMax = 50;
    HijackPanel::HijackSafeCount = 7;
    HijackPanel::FilterHijackThisLog(view);
    EXPECT_EQ(view.BarMax, 0);
    EXPECT_EQ(HijackPanel::HijackSafeCount, 0);
    EXPECT_EQ(Caption("lblHijackGood"), "Items labeled as Safe");
}

// Classes registered for the test under the local machine's classes key.
struct ClassKeys {
    static constexpr const char* kServer = "{C1A55E50-0000-4000-8000-000000000001}";
    static constexpr const char* kInf = "{C1A55E50-0000-4000-8000-000000000002}";
    static constexpr const char* kNothing = "{C1A55E50-0000-4000-8000-000000000003}";
    static constexpr const char* kUnregistered = "{C1A55E50-0000-4000-8000-000000000004}";
    testsupport::RegKeyGuard server{HKEY_LOCAL_MACHINE, std::string("SOFTWARE\\Classes\\CLSID\\") + kServer};
    testsupport::RegKeyGuard serverDll{HKEY_LOCAL_MACHINE,
                                       std::string("SOFTWARE\\Classes\\CLSID\\") + kServer + "\\InprocServer32"};
    testsupport::RegKeyGuard inf{HKEY_LOCAL_MACHINE, std::string("SOFTWARE\\Classes\\CLSID\\") + kInf};
    testsupport::RegKeyGuard infUnit{HKEY_LOCAL_MACHINE,
                                     std::string("SOFTWARE\\Microsoft\\Code Store Database\\Distribution Units\\") +
                                         kInf};
    testsupport::RegKeyGuard infInfo{HKEY_LOCAL_MACHINE,
                                     std::string("SOFTWARE\\Microsoft\\Code Store Database\\Distribution Units\\") +
                                         kInf + "\\DownloadInformation"};
    testsupport::RegKeyGuard nothing{HKEY_LOCAL_MACHINE, std::string("SOFTWARE\\Classes\\CLSID\\") + kNothing};
};

TEST_F(HijackTest, DownloadedControlsAreFoundThroughTheirClass) {
    ClassKeys keys;
    keys.serverDll.SetString("", Judged("server.dll", "2"));
    keys.inf.SetString("", "");
    keys.infInfo.SetString("INF", Judged("loader.inf", "2"));
    keys.nothing.SetString("", "");
    const std::string log = dir.Write("o16.log",
        std::string("O16 - DPF: ") + ClassKeys::kServer + " (Server) - http://x.invalid/a.cab\r\n" +
        "O16 - DPF: " + ClassKeys::kInf + " (Inf) - http://x.invalid/b.cab\r\n" +
        "O16 - DPF: " + ClassKeys::kNothing + " (Nothing) - http://x.invalid/c.cab\r\n" +
        "O16 - DPF: " + ClassKeys::kUnregistered + " (Unregistered) - http://x.invalid/d.cab\r\n" +
        "O16 - DPF: No class at all - http://x.invalid/e.cab\r\n" +
        "O16 - DPF: {C1A55E50-0000-4000-8000-00000000000 - http://x.invalid/f.cab\r\n");
    Read(log);
    ASSERT_EQ(view.Rows.size(), 6u) << Describe(view.Rows);
    EXPECT_EQ(view.Rows[0].SubItems[3], "http://x.invalid/a.cab Is Malware");
    EXPECT_EQ(view.Rows[1].SubItems[3], "http://x.invalid/b.cab Is Malware");
    EXPECT_EQ(view.Rows[2].SubItems[3], "http://x.invalid/c.cab(File Missing) ");
    // Unregistered, without a class id, or with one cut short: no verdict, not counted.
    for (size_t i = 3; i < 6; ++i) EXPECT_EQ(view.Rows[i].SubItems[3], view.Rows[i].SubItems[2]);
    EXPECT_EQ(HijackPanel::HijackMalwareCount, 2);
    EXPECT_EQ(HijackPanel::HijackSkippedCount, 1);
    EXPECT_EQ(HijackPanel::HijackSafeCount, 0);
    // Row 1 is done last; its status message stays.
    EXPECT_EQ(Caption("lblHijack"), "Comparing Against Quendrix... http://x.invalid/a.cab");
}

TEST_F(HijackTest, ToolbarButtonsWithoutAFileAreFoundThroughTheirClass) {
    ClassKeys keys;
    keys.serverDll.SetString("", Judged("button.dll", "1"));
    keys.nothing.SetString("", "");
    const std::string log = dir.Write("o9.log",
        std::string("O9 - Extra button: Server - ") + ClassKeys::kServer + "\r\n" +
        "O9 - Extra button: Nothing - " + ClassKeys::kNothing + "\r\n" +
        "O9 - Extra button: Unregistered - " + ClassKeys::kUnregistered + "\r\n" +
        "O9 - Extra button: No class\r\n");
    Read(log);
    // The registered button's file is safe: its row goes.
    EXPECT_EQ(Describe(view.Rows),
              Describe({Row("Extra buttons on main IE toolbar", "O9", "Extra button: Nothing", ClassKeys::kNothing,
                            " (File Missing)  "),
                        Row("Extra buttons on main IE toolbar", "O9", "Extra button: Unregistered",
                            ClassKeys::kUnregistered),
                        Row("Extra buttons on main IE toolbar", "O9", "Extra button: No class")}));
    EXPECT_EQ(HijackPanel::HijackSafeCount, 1);
    EXPECT_EQ(HijackPanel::HijackSkippedCount, 1);
}

TEST_F(HijackTest, ALogReadWhileTheServiceIsAskedTakesTheListOver) {
    Judged("first.exe", "2");
    Judged("second.exe", "2");
    const std::string second = dir.Write("second.log", "Running processes:\r\n" + (dir / "second.exe") + "\r\n");
    // The user opens a second log while the first waits for the service.
    struct Reentrant : HijackData {
        std::function<void()> onFirstStatus;
        void SetCaption(const std::string& label, const std::string& text) override {
            HijackData::SetCaption(label, text);
            if (label == "lblHijack" && text.rfind(HijackPanel::kComparing, 0) == 0 && onFirstStatus)
                std::exchange(onFirstStatus, nullptr)();
        }
    } reentrant;
    reentrant.NewLog = true;
    reentrant.onFirstStatus = [&] { HijackPanel::ReadHijackLog(reentrant, second); };
    HijackPanel::ReadHijackLog(
        reentrant, dir.Write("first.log", "Running processes:\r\n" + (dir / "first.exe") + "\r\n" +
                                              (dir / "first.exe") + "\r\n"));
    EXPECT_EQ(Describe(reentrant.Rows),
              Describe({Row("Running Process", "Running Process", dir / "second.exe", "", " Is Malware")}));
    EXPECT_EQ(HijackPanel::HijackMalwareCount, 1);
    // Only the second analysis wrote and opened its log.
    EXPECT_EQ(seams.opens.size(), 1u);
}

// ---------------------------------------------------------------- the scrubbed log

TEST_F(HijackTest, TheScrubbedLogKeepsTheHeaderAndTheRowsLeft) {
    Judged("explorer.exe", "1");
    Judged("spy.exe", "2");
    Judged("spyhelper.dll", "1");
    view.NewLog = true;
    Read(Fixture("scrub_input.log"));

    const std::string expected = qov::ReplaceAll(
        qov::ReplaceAll(testsupport::ReadFile(std::string(QOV_HIJACK_FIXTURES) + "/scrub_expected.log"), "@DIR@",
                        dir.Path()),
        "@SITE@", "http://" + service.Host());
    const std::string written = testsupport::ReadFile(dir / "hijackthis_qov_.log");
    EXPECT_EQ(written, expected);
    ASSERT_EQ(seams.opens.size(), 1u);
    EXPECT_EQ(seams.opens[0].file, dir / "hijackthis_qov_.log");
    EXPECT_EQ(seams.opens[0].verb, "Open");
    EXPECT_EQ(seams.opens[0].parameters, "");
    EXPECT_EQ(seams.opens[0].directory, "");
    EXPECT_EQ(seams.opens[0].show, SW_SHOWNOACTIVATE);
    EXPECT_EQ(HijackPanel::HijackSafeCount, 2);
    EXPECT_EQ(HijackPanel::HijackMalwareCount, 2);
    EXPECT_EQ(HijackPanel::HijackSkippedCount, 1);

    // A second analysis whose rows are all safe writes the file anew: no row lines.
    for (const char* name : {"safe.exe", "bad.exe", "unknown.exe"}) Judged(name, "1");
    Read(Fixture("filter_verdicts.log"));
    EXPECT_TRUE(view.Rows.empty());
    EXPECT_EQ(seams.opens.size(), 2u);
    EXPECT_EQ(testsupport::ReadFile(dir / "hijackthis_qov_.log"),
              "This HijackThis Log file has been scrubbed with Korvalis (QOV) to remove known safe items.\r\n"
              "This Items below were identified on http://" + service.Host() + " and should be reviewed.\r\n"
              "Running processes:\r\n\r\n\r\n\r\n");
}

TEST_F(HijackTest, NoScrubbedLogUnlessTheBoxIsTicked) {
    Read(Fixture("reader_basic.log"));
    EXPECT_EQ(GetFileAttributesA((dir / "hijackthis_qov_.log").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(seams.opens.empty());
}

TEST_F(HijackTest, AScrubbedLogThatCannotBeWrittenIsNotOpened) {
    dir.Mkdir("hijackthis_qov_.log");  // a folder where the file should go
    HijackPanel::CreateHijackLog(view);
    EXPECT_TRUE(seams.opens.empty());
    EXPECT_NE(Log().find("CreateHijackLog"), std::string::npos) << Log();
}

// ---------------------------------------------------------------- hostile logs

TEST_F(HijackTest, HostileLogsNeitherCrashNorHang) {
    std::string longPath(100000, 'a');
    std::string binary;
    unsigned seed = 12345;
    for (int i = 0; i < 65536; ++i) {
        seed = seed * 1103515245u + 12345u;
        binary += static_cast<char>(seed >> 16);
    }
    const char tail[] = "\r\nO2 - \0x - \0y - C:\\nul\0l.dll\r\n";
    binary.append(tail, sizeof(tail) - 1);
    std::string many = "Running processes:\r\n\r\n";
    for (int i = 0; i < 50000; ++i) many += "O21 - SSODL: n" + std::to_string(i) + " - C:\\nowhere\\x.dll\r\n";

    struct Case {
        const char* name;
        std::string content;
        size_t rows;
    } cases[] = {
        {"a line of 100,000 characters",
         "O9 - Extra button: " + longPath + " - {x} - C:\\" + longPath + " (file missing)\r\nO4 - [x] " + longPath +
             "\r\n" + longPath + "\r\n",
         2},
        {"a line of separators only", " -  -  -  - \r\n - \r\n" + std::string(3000, '-') + "\r\n", 0},
        {"binary bytes and NULs", binary, 1},
        {"50,000 lines", many, 50000},
        {"codes without parts", "O2\r\nO9\r\nO12\r\nO16\r\nO23\r\nO4 - \r\nO12 - \r\n", 7},
        {"a class id without its end", "O16 - DPF: {unfinished - http://x.invalid/a.cab\r\nO16 - {\r\n", 2},
        {"a plug-in without a colon", "O12 - x\r\nO12 - \r\nO12 - :\r\n", 3},
    };
    view.NewLog = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seams.opens.clear();
        DeleteFileA((dir / "hijackthis_qov_.log").c_str());
        Read(dir.Write("hostile.log", c.content));
        EXPECT_EQ(view.Rows.size(), c.rows);
        EXPECT_EQ(seams.opens.size(), 1u);
        EXPECT_NE(GetFileAttributesA((dir / "hijackthis_qov_.log").c_str()), INVALID_FILE_ATTRIBUTES);
    }
    EXPECT_EQ(Log(), "");
}

}  // namespace
