// The main form's control table: every control of frmA, declared once.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace qov {

enum class ControlKind {
    Picture,      // picture box: a skin picture and child controls
    Frame,        // frame: a plain container
    Label,        // text label; a link when it has a MouseUp handler
    ClickArea,    // caption-less click area over the skin (draws nothing)
    CheckBox,
    TextBox,
    ListBox,
    ListView,     // report view with check boxes
    TreeView,     // tree with check boxes and lines
    TimePicker,   // date-time picker in time format
    ProgressBar,  // XP_ProgressBar
    Timer,        // no window: interval in `Rect.right`
    ImageList,    // no window
};

// Design state flags.
enum : unsigned {
    kHidden = 1,
    kDisabled = 2,
    kChecked = 4,
    kMultiLine = 8,     // text box
    kReadOnly = 16,     // text box
    kMultiSelect = 32,  // list box
    kBold = 64,         // label font
    kCentered = 128,    // label text
    kRightAlign = 256,  // label text
    kCheckBoxes = 512,  // list view rows with check boxes
};

struct ControlSpec {
    const char* Name;     // "Label2"; array elements as "lblqovsite(0)"
    ControlKind Kind;
    const char* Parent;   // "" = the form
    int X, Y, Width, Height;  // pixels, relative to the parent
    const char* Caption;
    long ForeColor;       // -1: the kind's default
    long BackColor;       // -1: the kind's default (transparent for labels)
    unsigned State;       // kHidden | kDisabled | ...
};

// Colours of the form (0x00BBGGRR). Every text colour reads at 4.5:1 or
// more on the skin behind it: the link colours on the dark link column,
// the others on the light panels (the scan panel's status box is dark).
inline constexpr long kLinkColor = RGB(81, 199, 255);
inline constexpr long kSelectedLinkColor = RGB(239, 167, 47);
inline constexpr long kIdleLinkColor = RGB(170, 178, 196);
// A link on a light panel ("Start Removal", "Click To Set Schedule", ...).
inline constexpr long kPanelLinkColor = RGB(0, 94, 184);
// The dark link column of the window's skin, behind the links and tick boxes.
inline constexpr long kColumnColor = RGB(29, 38, 56);
inline constexpr long kDisabledBoxColor = RGB(192, 192, 192);
inline constexpr long kEnabledBoxColor = RGB(255, 255, 255);
inline constexpr long kFormBackColor = RGB(224, 224, 224);

// The table, in creation order (a parent before its children).
const std::vector<ControlSpec>& FormControlTable();
// The entry named `name` (nullptr when none).
const ControlSpec* FindControlSpec(const std::string& name);
// The control id of `name` in its window (unique within the form; 0 when unknown).
int ControlId(const std::string& name);
// The child window of `form` (any depth) that is the control `name`; works
// from another process too (tests find the real qov.exe's controls this way).
HWND FindFormControl(HWND form, const std::string& name);

// The design columns of a list view (caption and width in pixels).
struct ColumnSpec {
    const char* Caption;
    int Width;
};
std::vector<ColumnSpec> ListViewColumns(const std::string& name);

// The seven panel keys with their picture box, link frame and action link.
struct PanelSpec {
    const char* Key;
    const char* Picture;
    const char* Frame;
    const char* ActionLink;
    const char* Caption;      // lblCurrentAction
    bool ResearchLabel;       // lblResearchPanel shown
};
const std::vector<PanelSpec>& PanelTable();

}  // namespace qov
