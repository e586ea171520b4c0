/*
 * Holds the main form's controls as one static table, in creation order, and a table of its seven
 * panels. Each control row gives its name, kind, parent, pixel position within the parent,
 * caption, colours and design-state flags. Each panel row ties a panel key to its picture box,
 * link frame, action link, status caption and research-label switch. Macros build the repeated
 * shapes (panels, link frames, link rows, action rows, tick boxes) from a row index. Lookups scan
 * the table by name, and a control's id is 1000 plus its index, so inserting or moving a row
 * shifts the id of every row after it.
 */
#include "ui/FormControls.h"

namespace qov {

namespace {

// Marks ForeColor or BackColor as "use the kind's default" (for labels the default back colour is
// transparent); PaintBackground and the colour code test for a negative value.
constexpr long D = -1;  // the kind's default colour
constexpr long kWhite = RGB(255, 255, 255);
constexpr long kText = RGB(40, 44, 56);
constexpr long kNote = RGB(87, 78, 94);  // option texts

// Geometry of the skin (ui/skins, drawn by scripts/draw-skins): a title band
// with the two logos and the minimise and exit glyphs, the link column on the
// left, the panels on the right and the status band at the bottom.
constexpr int kPanelX = 200, kPanelY = 68, kPanelW = 528, kPanelH = 404;
// The action menu frame and the panels share the top edge 68; the menu ends at 68 + 200 = 268,
// leaving an 8-pixel gap above the link area at 276.
constexpr int kColumnX = 12, kMenuY = 68, kMenuH = 200;
// The link area's width 176 is also frmenu's width; 276 + 196 = 472 is the same bottom edge as the
// panels (68 + 404), and 12 + 176 = 188 leaves 12 pixels before the panels at x 200.
constexpr int kLinksY = 276, kLinksW = 176, kLinksH = 196;

// A full panel-sized picture box placed directly on the form, hidden until its panel is shown.
#define PANEL(name) {name, ControlKind::Picture, "", kPanelX, kPanelY, kPanelW, kPanelH, "", D, D, kHidden}
// A link frame that covers the whole of Picture2 from its corner. Every panel's frame overlaps the
// others and starts hidden; PanelSpec::Frame names the one that belongs to each panel.
#define LINKS(name) {name, ControlKind::Frame, "Picture2", 0, 0, kLinksW, kLinksH, "", D, D, kHidden}
// Link rows are 24 pixels apart from y 10, 18 high, in the link colour; row 4 ("Click Results")
// sits at y 106.
#define LINK(name, parent, row, caption) \
    {name, ControlKind::Label, parent, 10, 10 + (row) * 24, 156, 18, caption, kLinkColor, D, 0}
// Action rows are 26 pixels apart inside frmenu and bold; the last, row 6 ("Options"), spans y 166
// to 186, inside the menu's 200-pixel height.
#define ACTION(name, row, caption) \
    {name, ControlKind::Label, "frmenu", 8, 10 + (row) * 26, 160, 20, caption, kLinkColor, D, kBold}
// A tick box in the idle link colour on an explicit column-colour background, so its text reads on
// the dark link column like the links around it.
#define TICK(name, parent, x, y, caption, state) \
    {name, ControlKind::CheckBox, parent, x, y, 156, 18, caption, kIdleLinkColor, kColumnColor, state}

// The order matters twice. Every parent row comes before its children, which Picture2 shows for
// the cp* frames. A row's index also fixes its control id through ControlId. The names must be
// unique, because FindControlSpec and ControlId both stop at the first match. For Timer rows the
// Width column carries the interval (15 for TimerPause, 100 for Timer3); since X is 0, that is
// also the right edge. Timer3 starts disabled.
const std::vector<ControlSpec> kControls = {
    // Form level.
    {"picback", ControlKind::Picture, "", 0, 0, 0, 0, "", D, D, kHidden},
    {"frmenu", ControlKind::Frame, "", kColumnX, kMenuY, kLinksW, kMenuH, "", D, D, 0},
    ACTION("lblActionQOV", 0, "Malware Scan"),
    ACTION("lblActionQOVMemory", 1, "Memory Inspection"),
    ACTION("lblActionHijack", 2, "HijackThis  Analyzer"),
    ACTION("lblActionADS", 3, "ADS Scanner"),
    ACTION("lblActionFR", 4, "File Researcher"),
    ACTION("lblActionLSP", 5, "Internet Connection Test"),
    ACTION("lblActionOption", 6, "Options"),
    {"Picture2", ControlKind::Picture, "", kColumnX, kLinksY, kLinksW, kLinksH, "", D, D, 0},
    {"TimerPause", ControlKind::Timer, "", 0, 0, 15, 0, "", D, D, 0},
    {"Timer3", ControlKind::Timer, "", 0, 0, 100, 0, "", D, D, kDisabled},
    {"txtTemp", ControlKind::TextBox, "", 0, 0, 20, 20, "", D, D, kHidden},
    {"Iml16", ControlKind::ImageList, "", 0, 0, 16, 16, "", D, D, 0},
    {"Pic16", ControlKind::Picture, "", 0, 0, 16, 16, "", D, D, kHidden},
    {"PicQuestion", ControlKind::Picture, "", 0, 0, 16, 16, "", D, D, kHidden},
    {"Label34", ControlKind::ClickArea, "", 672, 16, 22, 22, "", D, D, 0},
    {"Label29", ControlKind::ClickArea, "", 700, 16, 22, 22, "", D, D, 0},
    {"lblqovsite(0)", ControlKind::ClickArea, "", 14, 8, 42, 42, "", D, D, 0},
    {"lblqovsite(1)", ControlKind::ClickArea, "", 60, 12, 190, 34, "", D, D, 0},
    {"lbldelmarosite(0)", ControlKind::ClickArea, "", 14, 482, 26, 26, "", D, D, 0},
    {"lbldelmarosite(1)", ControlKind::ClickArea, "", 42, 484, 150, 22, "", D, D, 0},
    {"lblCurrentAction", ControlKind::Label, "", 206, 486, 380, 20, "Current Action", kWhite, D, kBold},
    {"lblResearchPanel", ControlKind::Label, "", 596, 486, 126, 20, "Research Details", kWhite, D, kRightAlign},

    // Scan panel.
    PANEL("picQOV"),
    // The status box: white, the uploads' counter white or orange, on the
    // dark box the panel's skin draws behind them.
    {"Label2", ControlKind::Label, "picQOV", 12, 38, 504, 34, "", kWhite, D, 0},
    {"Label1", ControlKind::Label, "picQOV", 12, 76, 504, 18, "", kWhite, D, kBold},
    {"Label3", ControlKind::Label, "picQOV", 12, 96, 504, 18, "", kWhite, D, 0},
    {"ListView1", ControlKind::ListView, "picQOV", 12, 118, 504, 190, "", D, D, 0},
    {"pb3", ControlKind::ProgressBar, "picQOV", 12, 316, 504, 20, "", D, D, 0},
    {"List1", ControlKind::ListBox, "picQOV", 12, 342, 504, 54, "", D, D, kMultiSelect},
    {"picRemove", ControlKind::Picture, "picQOV", 12, 118, 504, 278, "", D, RGB(246, 248, 251), kHidden},
    {"Label21", ControlKind::Label, "picRemove", 16, 16, 472, 96,
     "Open the results page, select the items you want removed and confirm them there. "
     "Then click 'Start Removal' below: QOV Vantor fetches the removal instructions for this "
     "scan and hands them to the removal tool, which completes the removal when Windows restarts.",
     kText, D, 0},
    {"Label22", ControlKind::Label, "picRemove", 16, 124, 200, 20, "Start Removal", kPanelLinkColor, D, kBold},
    {"picMemory", ControlKind::Picture, "", kPanelX, kPanelY, kPanelW, kPanelH, "", D, D, kHidden},
    {"picHijack", ControlKind::Picture, "", kPanelX, kPanelY, kPanelW, kPanelH, "", D, D, kHidden},
    {"picADS", ControlKind::Picture, "", kPanelX, kPanelY, kPanelW, kPanelH, "", D, D, kHidden},
    {"picLSP", ControlKind::Picture, "", kPanelX, kPanelY, kPanelW, kPanelH, "", D, D, kHidden},
    {"picFR", ControlKind::Picture, "", kPanelX, kPanelY, kPanelW, kPanelH, "", D, D, kHidden},
    {"picOptions", ControlKind::Picture, "", kPanelX, kPanelY, kPanelW, kPanelH, "", D, D, kHidden},
    LINKS("cpQOV"),
    LINK("lblQOV1", "cpQOV", 0, "Start Scan"),
    LINK("lblQOV2", "cpQOV", 1, "Analyze Online"),
    LINK("lblQOV3", "cpQOV", 2, "Remove Malware"),
    LINK("lblQOV4", "cpQOV", 3, "Upload Files"),
    LINK("lblOnlineScan", "cpQOV", 4, "Click Results"),

    // Memory panel.
    {"lblMem", ControlKind::Label, "picMemory", 12, 38, 504, 48, "", kText, D, 0},
    {"Label6", ControlKind::Label, "picMemory", 12, 90, 160, 18, "Total Processes", kText, D, kHidden},
    {"Label7", ControlKind::Label, "picMemory", 180, 90, 160, 18, "Total Modules", kText, D, kHidden},
    {"Label8", ControlKind::Label, "picMemory", 348, 90, 168, 18, "Processes Filtered", kText, D, kHidden},
    {"TV1", ControlKind::TreeView, "picMemory", 12, 112, 504, 254, "", D, D, 0},
    {"pb2", ControlKind::ProgressBar, "picMemory", 12, 372, 504, 20, "", D, D, 0},
    LINKS("cpMemory"),
    LINK("Label4", "cpMemory", 0, "Scan Memory"),
    LINK("Label5", "cpMemory", 1, "Cancel"),
    LINK("Label9", "cpMemory", 2, "Kill Checked Items"),
    {"lblPerformscan", ControlKind::Label, "cpMemory", 10, 82, 156, 18, "Show Only Malware", kLinkColor, D, kDisabled},
    TICK("Check1", "cpMemory", 10, 112, "Prevent Respawn", 0),
    TICK("Check3", "cpMemory", 10, 134, "Backup Item", 0),
    // Below the frame's visible area: always ticked, never seen.
    TICK("chkwl", "cpMemory", 10, 210, "Enable Quendrix Filter", kChecked),
    TICK("chksafe", "cpMemory", 10, 232, "Apply Safe Filter", kChecked),

    // Options panel.
    {"Check2", ControlKind::CheckBox, "picOptions", 16, 44, 18, 18, "", D, D, 0},
    {"Label24", ControlKind::Label, "picOptions", 38, 44, 300, 18, "Start on computer start", kNote, D, 0},
    {"Check6", ControlKind::CheckBox, "picOptions", 16, 70, 18, 18, "", D, D, 0},
    {"Label33", ControlKind::Label, "picOptions", 38, 70, 300, 18, "Auto check for updates", kNote, D, 0},
    {"Check4", ControlKind::CheckBox, "picOptions", 16, 96, 18, 18, "", D, D, 0},
    {"Label25", ControlKind::Label, "picOptions", 38, 96, 300, 18, "Run nightly scan and email report to:", kNote, D, 0},
    {"Text1", ControlKind::TextBox, "picOptions", 38, 118, 280, 22, "", D, D, 0},
    {"Check5", ControlKind::CheckBox, "picOptions", 16, 150, 18, 18, "", D, D, 0},
    {"Label23", ControlKind::Label, "picOptions", 38, 150, 312, 32,
     "Run silent and terminate when nightly scan completes.", kNote, D, 0},
    {"DTPicker1", ControlKind::TimePicker, "picOptions", 38, 186, 120, 22, "", D, D, 0},
    {"Label35", ControlKind::Label, "picOptions", 170, 189, 170, 18, "Click To Set Schedule", kPanelLinkColor, D, 0},
    {"Label31", ControlKind::Label, "picOptions", 16, 224, 320, 120,
     "NOTE: When scheduling scans an email address is required. Your email address is used to "
     "provide the results of your QOV Malware scan. Delmaro Technologies does not rent, sell or "
     "otherwise provide your email address to third parties. To stop receiving emails on the scan "
     "results do not schedule a scan.",
     kNote, D, 0},
    {"Label26", ControlKind::Label, "picOptions", 356, 44, 160, 34, "", kText, D, kBold},
    {"lblUpdate", ControlKind::Label, "picOptions", 356, 86, 160, 18, "Check for updates", kPanelLinkColor, D, 0},
    {"Label32", ControlKind::Label, "picOptions", 356, 110, 160, 18, "Privacy Policy", kPanelLinkColor, D, 0},
    {"Label27", ControlKind::Label, "picOptions", 356, 350, 160, 40,
     "Korvalis QOV Vantor, a Delmaro Technologies product", kNote, D, 0},
    LINKS("cpOptions"),

    // Streams panel.
    {"lblads1", ControlKind::Label, "picADS", 12, 38, 504, 18,
     "Files that carry alternate data streams:", kText, D, kBold},
    {"lblAction", ControlKind::Label, "picADS", 12, 60, 504, 34, "", kText, D, 0},
    {"lvADS", ControlKind::ListView, "picADS", 12, 98, 504, 294, "", D, D, kCheckBoxes},
    LINKS("cpADS"),
    LINK("lblADSDir", "cpADS", 0, "Scan Directory"),
    LINK("lblADSdrives", "cpADS", 1, "Scan Drives"),
    LINK("lblADSfile", "cpADS", 2, "Scan File"),
    LINK("Label10", "cpADS", 3, "Delete Checked"),
    LINK("Label11", "cpADS", 4, "View Selected Stream"),
    {"lblcan", ControlKind::Label, "cpADS", 10, 130, 156, 18, "Cancel", kLinkColor, D, kHidden},

    // Network panel.
    {"Label30", ControlKind::Label, "picLSP", 12, 42, 86, 18, "External IP", kText, D, kBold},
    {"txtExIP", ControlKind::TextBox, "picLSP", 100, 39, 160, 22, "", D, D, kReadOnly},
    {"lblLSP", ControlKind::Label, "picLSP", 272, 38, 244, 36, "", kText, D, 0},
    {"lvLSP", ControlKind::ListView, "picLSP", 12, 80, 504, 312, "", D, D, 0},
    LINKS("cpLSP"),
    LINK("Label14", "cpLSP", 0, "Monitor Communication"),
    LINK("Label20", "cpLSP", 1, "Repair LSP Layer"),
    LINK("Label12", "cpLSP", 2, "Inspect LSP Layer"),

    // File research panel.
    {"Label15(0)", ControlKind::Label, "picFR", 12, 42, 80, 18, "Name", kText, D, kBold},
    {"txtfn", ControlKind::TextBox, "picFR", 94, 40, 250, 20, "", D, D, kReadOnly},
    {"Label15(1)", ControlKind::Label, "picFR", 12, 66, 80, 18, "Path", kText, D, kBold},
    {"txtfp", ControlKind::TextBox, "picFR", 94, 64, 250, 20, "", D, D, kReadOnly},
    {"Label15(2)", ControlKind::Label, "picFR", 12, 90, 80, 18, "Company", kText, D, kBold},
    {"txtco", ControlKind::TextBox, "picFR", 94, 88, 250, 20, "", D, D, kReadOnly},
    {"Label15(3)", ControlKind::Label, "picFR", 12, 114, 80, 18, "Version", kText, D, kBold},
    {"txtver", ControlKind::TextBox, "picFR", 94, 112, 250, 20, "", D, D, kReadOnly},
    {"Label15(4)", ControlKind::Label, "picFR", 12, 138, 80, 18, "MD5 Hash", kText, D, kBold},
    {"txtmd5", ControlKind::TextBox, "picFR", 94, 136, 250, 20, "", D, D, kReadOnly},
    {"Label15(5)", ControlKind::Label, "picFR", 12, 162, 80, 18, "SHA1 Hash", kText, D, kBold},
    {"txtsha", ControlKind::TextBox, "picFR", 94, 160, 250, 20, "", D, D, kReadOnly},
    {"Label15(6)", ControlKind::Label, "picFR", 12, 186, 80, 18, "CRC", kText, D, kBold},
    {"txtcrc", ControlKind::TextBox, "picFR", 94, 184, 250, 20, "", D, D, kReadOnly},
    {"Label15(7)", ControlKind::Label, "picFR", 356, 42, 160, 18, "File Dependency's", kText, D, kBold},
    {"lFile", ControlKind::ListBox, "picFR", 356, 62, 160, 230, "", D, D, 0},
    {"chkrunning", ControlKind::CheckBox, "picFR", 12, 222, 18, 18, "", D, D, kDisabled},
    {"lblkrunning", ControlKind::Label, "picFR", 34, 222, 300, 18, "Is currently running on your computer", kNote, D, 0},
    {"chkstart", ControlKind::CheckBox, "picFR", 12, 244, 18, 18, "", D, D, kDisabled},
    {"lblstart", ControlKind::Label, "picFR", 34, 244, 300, 18, "Starts when your computer starts.", kNote, D, 0},
    {"chkbho", ControlKind::CheckBox, "picFR", 12, 266, 18, 18, "", D, D, kDisabled},
    {"lblbho", ControlKind::Label, "picFR", 34, 266, 300, 18, "Installed as a  Browser Helper Object", kNote, D, 0},
    {"chkactivex", ControlKind::CheckBox, "picFR", 12, 288, 18, 18, "", D, D, kDisabled},
    {"lblactivex", ControlKind::Label, "picFR", 34, 288, 300, 18, "Installed as an ActiveX Control", kNote, D, 0},
    {"chktoolbar", ControlKind::CheckBox, "picFR", 12, 310, 18, 18, "", D, D, kDisabled},
    {"lbltoolbar", ControlKind::Label, "picFR", 34, 310, 300, 18, "Installed as a Toolbar", kNote, D, 0},
    {"chkads", ControlKind::CheckBox, "picFR", 12, 332, 18, 18, "", D, D, kDisabled},
    {"lblads", ControlKind::Label, "picFR", 34, 332, 300, 18, "Contains Alternate Directory Stream", kNote, D, 0},
    {"lblresearch", ControlKind::Label, "picFR", 356, 300, 160, 18, "Research Online", kPanelLinkColor, D, kBold},
    LINKS("cpFR"),
    LINK("Label19", "cpFR", 0, "Open File"),

    // HijackThis panel.
    {"lblHijack", ControlKind::Label, "picHijack", 12, 38, 504, 34,
     "QOV Vantor will only analyze HijackThis logs that were generated on this computer.", kText, D, 0},
    {"lvHijack", ControlKind::ListView, "picHijack", 12, 76, 504, 246, "", D, D, 0},
    {"pb1", ControlKind::ProgressBar, "picHijack", 12, 328, 504, 18, "", D, D, 0},
    // "12345 Items found safe and removed from View" takes a line of its own.
    {"lblHijackGood", ControlKind::Label, "picHijack", 12, 352, 504, 18, "Items labeled as Safe", kText, D, 0},
    {"lblHijackBad", ControlKind::Label, "picHijack", 12, 374, 250, 18, "Items Skipped", kText, D, 0},
    {"lblHijackSkip", ControlKind::Label, "picHijack", 266, 374, 250, 18, "Items Skipped", kText, D, 0},
    LINKS("cpHijack"),
    LINK("lblhijack1", "cpHijack", 0, "Open Hijack This Log"),
    TICK("chkHijackLog", "cpHijack", 10, 34, "Display New Log", 0),
};

#undef PANEL
#undef LINKS
#undef LINK
#undef ACTION
#undef TICK

// Every picture, frame and action-link name here must match a kControls name exactly. A misspelt
// name gives nullptr from FindControlSpec and 0 from ControlId. Only hijack, ads and lsp show
// lblResearchPanel. cpOptions carries no link rows, so the options panel shows an empty frame.
const std::vector<PanelSpec> kPanels = {
    {"qov", "picQOV", "cpQOV", "lblActionQOV", "QOV Spyware Scan", false},
    {"memory", "picMemory", "cpMemory", "lblActionQOVMemory", "Remove Malware from Memory ", false},
    {"hijack", "picHijack", "cpHijack", "lblActionHijack", "Hijack This Log Analyzer", true},
    {"ads", "picADS", "cpADS", "lblActionADS", "Alternate Directory System Scan", true},
    {"lsp", "picLSP", "cpLSP", "lblActionLSP", "Internet Connection Tester...", true},
    {"fr", "picFR", "cpFR", "lblActionFR", "File Researcher", false},
    {"options", "picOptions", "cpOptions", "lblActionOption", "QOV Settings and Options", false},
};

}  // namespace

// Returns the static table itself, so references and pointers into it stay valid for the whole
// run.
const std::vector<ControlSpec>& FormControlTable() { return kControls; }

// Chooses columns by exact, case-sensitive name. Each set's widths add up to 500 pixels, which
// fits the 504-pixel list views with a little room for the border.
std::vector<ColumnSpec> ListViewColumns(const std::string& name) {
    // 300 + 130 + 70 = 500.
    if (name == "lvADS") return {{"File", 300}, {"Streams", 130}, {"Size", 70}};
    // 110 + 50 + 70 + 100 + 75 + 95 = 500.
    if (name == "lvLSP")
        return {{"File Name", 110}, {"PID", 50}, {"Local Port", 70},
                {"Remote Host", 100}, {"Remote Port", 75}, {"Host Name", 95}};
    // 110 + 250 + 90 + 50 = 500; the fourth column has no caption.
    if (name == "lvHijack") return {{"Section", 110}, {"Item", 250}, {"Status", 90}, {"", 50}};
    // Every other name, ListView1 included, gets an empty list.
    return {};  // ListView1: the scan sets its own columns
}
const std::vector<PanelSpec>& PanelTable() { return kPanels; }

// Linear search by exact name; the returned pointer points into the static table and is never
// freed by the caller.
const ControlSpec* FindControlSpec(const std::string& name) {
    for (const auto& spec : kControls)
        if (name == spec.Name) return &spec;
    return nullptr;
}

// Derives the id from the table position: picback (index 0) is 1000 and frmenu is 1001. Returning
// 0 for an unknown name cannot collide with a real id, since ids start at 1000.
int ControlId(const std::string& name) {
    for (size_t i = 0; i < kControls.size(); ++i)
        if (name == kControls[i].Name) return 1000 + static_cast<int>(i);
    return 0;
}

HWND FindFormControl(HWND form, const std::string& name) {
    const int id = ControlId(name);
    // A null form or an unknown name returns at once, without walking any windows.
    if (!form || id == 0) return nullptr;
    // The lambda below captures nothing, so it converts to the plain callback pointer
    // EnumChildWindows takes; the id and the result travel through the LPARAM instead.
    struct Search {
        int id;
        HWND found;
    } search{id, nullptr};
    // EnumChildWindows visits descendants at every depth, so a control inside a picture box or a
    // link frame is found as readily as one placed on the form. This relies on each control having
    // been created with its ControlId as its child id.
    EnumChildWindows(
        form,
        [](HWND child, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            if (GetDlgCtrlID(child) == s->id) {
                s->found = child;
                // Returning FALSE stops the walk at the first window with the id.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    // Stays nullptr when no descendant carries the id.
    return search.found;
}

}  // namespace qov
