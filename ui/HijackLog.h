// The HijackThis analyser of the "hijack" panel: reads a log that HijackThis
// wrote on this computer, turns its running processes and the findings of the
// sections we know into rows, asks the analysis service about each row's file
// (safe rows are dropped, malware is marked) and writes a shorter log to share.
//
// The procedures work on a HijackView, not on the window: the panel implements
// it over lvHijack, pb1 and the labels, and tests implement it on plain data,
// so the whole analysis runs without a form.
#pragma once

#include <string>
#include <vector>

namespace HijackPanel {

// One row of lvHijack: Text (column "Section"), Tag (the line's section code or
// "Running Process") and SubItems(1) to (3); SubItems[0] is not used.
struct HijackRow {
    std::string Text;
    std::string Tag;
    std::string SubItems[4];
    bool operator==(const HijackRow& other) const = default;
};

// What the analyser reads and writes of the panel. Rows are counted from 1;
// a row that is not there reads as an empty row and is never written.
class HijackView {
public:
    virtual ~HijackView() = default;
    // lvHijack
    virtual long RowCount() const = 0;
    virtual HijackRow Row(long row) const = 0;
    virtual void AddRow(const HijackRow& row) = 0;
    virtual void SetSubItem(long row, int column, const std::string& text) = 0;
    virtual void RemoveRow(long row) = 0;
    virtual void ClearRows() = 0;
    // pb1
    virtual void SetBarMax(long max) = 0;
    virtual void SetBarValue(long value) = 0;
    virtual long BarValue() const = 0;
    // lblHijack and the three counter labels
    virtual void SetCaption(const std::string& label, const std::string& text) = 0;
    // chkHijackLog ("Display New Log") is ticked
    virtual bool NewLogWanted() const = 0;
};

// The header lines of the last log read, in file order, always followed by
// exactly one empty element.
extern std::vector<std::string> HijackLogHeader;
// The outcome of the last filter run.
extern long HijackSkippedCount;
extern long HijackSafeCount;
extern long HijackMalwareCount;

// The scrubbed log's name in the program folder.
inline constexpr const char* kScrubbedLogName = "hijackthis_qov_.log";
// The status message's lead and the marks the filter appends.
inline constexpr const char* kComparing = "Comparing Against Quendrix... ";
inline constexpr const char* kMalwareMark = " Is Malware";
inline constexpr const char* kButtonFileMissing = " (File Missing)  ";
inline constexpr const char* kDownloadFileMissing = "(File Missing) ";

// The lines of a log's text: a line ends at CR LF, at CR or at LF; a final
// line without an end counts too.
std::vector<std::string> SplitLogLines(const std::string& content);

// Reads the log into the view's list and HijackLogHeader, filters the rows
// and, when the view wants it, writes and opens the scrubbed log. The status
// label and the counters start afresh; a log in UTF-16 or UTF-8 with its
// byte-order mark is read as text in the system code page. The window is
// served between lines and rows. A log that cannot be read leaves an empty
// list and a header of one empty element and says so in a message box; a log
// that makes no row says so in the status label.
void ReadHijackLog(HijackView& view, const std::string& fileName);
// Asks for a verdict on every row's file, last row first: safe rows are
// removed, malware rows marked, the three counters shown after every row.
void FilterHijackThisLog(HijackView& view);
// Shows the three counters in their labels.
void RefreshHijackStatus(HijackView& view);
// Writes the scrubbed log (header and the rows left) into the program folder
// and opens it with the shell.
void CreateHijackLog(const HijackView& view);
// The scrubbed log's full path.
std::string ScrubbedLogPath();

}  // namespace HijackPanel
