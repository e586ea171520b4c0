/*
 * Builds the program's main window from FormControlTable and routes Win32 notifications to
 * handlers that panels attach by control name. Impl keeps one Control record per table row, with
 * colours, timer settings, handler lists and helper objects, and finds records by name through
 * byName or by window through byWindow. Create builds the window once and attaches panel and link
 * handlers, Load then restores settings from the registry and shows the first panel, and
 * RunMainForm runs the message loop. Timer ids are kTimerIdBase plus the control's table index,
 * and SetTimer, KillTimer and WM_TIMER all use that same formula.
 */
#include "ui/frmA.h"

#include <windowsx.h>
#include <winsock2.h>

#include <algorithm>
#include <cstring>

#include "core/ErrorHandler.h"
#include "core/Globals.h"
#include "core/PathUtil.h"
#include "core/Registry.h"
#include "core/Runtime.h"
#include "core/Shell.h"
#include "core/TextUtil.h"
#include "online/Http.h"
#include "platform/Seams.h"
#include "profiling/clsPredator.h"
#include "ui/FormWindows.h"
#include "ui/OptionsPanel.h"
#include "ui/Panels.h"
#include "ui/SkinnedWindow.h"
#include "ui/TrayModule.h"
#include "ui/XP_ProgressBar.h"
#include "ui/skins/SkinIds.h"

namespace qov {

namespace {

// The control at table index 12 gets timer id 7012, and WM_TIMER subtracts this base to find the
// control again.
constexpr UINT kTimerIdBase = 7000;
constexpr const char* kModule = "FRMA";
// The colour is stored cast to a handle, so the "no colour" value -1 is stored as well.
constexpr const char* kForeColorProp = "QOV_ForeColor";
constexpr const char* kBackColorProp = "QOV_BackColor";

// Set by Create, cleared by the destructor, and read when a handler runs, not when it is attached.
frmA* g_form = nullptr;

// Loads a bitmap resource of this module as a DIB section. A null result means the id has no
// bitmap, and callers test for that.
PicturePtr LoadSkin(int id) {
    HBITMAP bitmap = static_cast<HBITMAP>(
        LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!bitmap) return nullptr;
    return std::make_shared<const Picture>(bitmap);
}

// The skin of each panel picture box.
int PanelSkinId(const std::string& name) {
    // Matching is exact and case-sensitive ("PicQuestion" has a capital P). A return of 0 means no
    // skin, which CreateControl treats as false.
    static const std::pair<const char*, int> kSkins[] = {
        {"picQOV", IDB_PANEL_QOV}, {"picMemory", IDB_PANEL_MEMORY}, {"picHijack", IDB_PANEL_HIJACK},
        {"picADS", IDB_PANEL_ADS}, {"picLSP", IDB_PANEL_LSP},       {"picFR", IDB_PANEL_FR},
        {"picOptions", IDB_PANEL_OPTIONS}, {"PicQuestion", IDB_QUESTION}, {"picback", IDB_WINDOW},
    };
    for (const auto& [control, id] : kSkins)
        if (name == control) return id;
    return 0;
}

// The buffer holds length + 1 chars for the terminator, then shrinks to the count actually copied,
// so a failed read (0) gives an empty string.
std::string WindowText(HWND window) {
    if (!window) return {};
    const int length = GetWindowTextLengthA(window);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    const int got = GetWindowTextA(window, text.data(), length + 1);
    text.resize(static_cast<size_t>(std::max(got, 0)));
    return text;
}

// A stored whole number ("1"); anything else is a type mismatch, as the
// conversion of a text that is no number must be.
int IntegerOf(const std::string& text) {
    // "12" gives 12. "" and "1x" raise, and so does "1 ", because end stops at the blank, which is
    // why callers trim first. Leading blanks are skipped by strtol.
    char* end = nullptr;
    const long value = strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0') Raise(errTypeMismatch);
    return static_cast<int>(value);
}

}  // namespace

// ---------------------------------------------------------------------------
// The form's inner state

struct frmA::Impl {
    // One record per table row. Only the fields of its kind are used: interval and flag for
    // timers, images for image lists, tree for tree views, bar for progress bars.
    struct Control {
        const ControlSpec* spec = nullptr;
        HWND window = nullptr;
        // -1 means no colour was set, and the WM_CTLCOLOR replies then use their defaults.
        long foreColor = -1;
        long backColor = -1;
        bool timerEnabled = false;
        long timerInterval = 0;
        HIMAGELIST images = nullptr;
        PicturePtr picture;
        // Lists filled by the On* methods, in attach order, and run by Fire in that order.
        std::vector<Handler> mouseUp, click, change, lostFocus, timer;
        std::vector<std::function<void(const std::string&)>> expand;
        std::vector<std::function<void(long)>> itemClick;
        std::unique_ptr<TreeViewControl> tree;
        XP_ProgressBar* bar = nullptr;
    };

    frmA& form;
    SkinnedWindow* window = nullptr;
    std::vector<Control> controls;  // in table order
    // byName and byWindow hold indexes into controls. Build sizes the vector once, and nothing
    // resizes it afterwards, so these indexes and the Control pointers handed out stay valid.
    std::map<std::string, size_t> byName;
    // Holds only controls that got a window. Destroy clears it before DestroyWindow, so messages
    // during teardown find no control.
    std::map<HWND, size_t> byWindow;
    FormWindowEvents events;
    HICON icon = nullptr;
    HICON smallIcon = nullptr;
    // One brush per colour value, shared by every WM_CTLCOLOR reply with that colour and deleted
    // only in the destructor.
    std::map<long, HBRUSH> brushes;  // back-colour brushes for native controls

    explicit Impl(frmA& owner) : form(owner) {}
    // Frees brushes and image lists. The windows themselves are not destroyed here.
    ~Impl() {
        for (auto& [color, brush] : brushes) DeleteObject(brush);
        for (auto& control : controls)
            if (control.images) ImageList_Destroy(control.images);
    }

    Control* Find(const std::string& name) {
        auto it = byName.find(name);
        return it == byName.end() ? nullptr : &controls[it->second];
    }
    const Control* Find(const std::string& name) const {
        auto it = byName.find(name);
        return it == byName.end() ? nullptr : &controls[it->second];
    }
    Control* Of(HWND window) {
        auto it = byWindow.find(window);
        return it == byWindow.end() ? nullptr : &controls[it->second];
    }

    HBRUSH Brush(long color) {
        // operator[] inserts a null handle for a new colour, so the first call creates the brush
        // and later calls reuse it.
        auto& brush = brushes[color];
        if (!brush) brush = CreateSolidBrush(ColorOf(color));
        return brush;
    }

    void Build();
    void CreateControl(Control& control);
    void Fire(const std::vector<Handler>& handlers) {
        // A copy: a handler may attach or replace handlers while it runs.
        auto copy = handlers;
        for (auto& handler : copy)
            if (handler) handler();
    }
    bool OnChildMessage(HWND container, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    bool OnFormMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    static LRESULT CALLBACK NativeSubclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                           DWORD_PTR data);
};

// Order matters: the form window must exist before controls are parented to it, and the events
// must be set before any control can report a mouse action.
void frmA::Impl::Build() {
    INITCOMMONCONTROLSEX init{sizeof(init), ICC_LISTVIEW_CLASSES | ICC_TREEVIEW_CLASSES | ICC_DATE_CLASSES |
                                                ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&init);

    // Only the large icon falls back to the system icon. A missing small icon is simply not sent.
    icon = static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_QOV), IMAGE_ICON, 32, 32, 0));
    smallIcon =
        static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_QOV), IMAGE_ICON, 16, 16, 0));
    if (!icon) icon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));

    RECT bounds{0, 0, 740, 520};
    const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    // Centres a 740x520 window. On 1024x768 the offset is (142, 124), and on a smaller screen max
    // clamps it to 0.
    OffsetRect(&bounds, std::max(0, (screenW - 740) / 2), std::max(0, (screenH - 520) / 2));
    window = SkinnedWindow::Create("QOV Vantor", bounds, icon);
    if (!window) Raise(errObjectNotSet);
    if (smallIcon) SendMessageA(window->hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
    window->BackColor(kFormBackColor);
    // Messages of the form window itself go to OnFormMessage.
    window->Handler = [this](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
        return OnFormMessage(hwnd, message, wParam, lParam, result);
    };

    // Mouse-up from the custom label and container windows. Click handlers run only when the
    // button is released inside the control, and the control is looked up again by name after the
    // MouseUp handlers have run.
    events.MouseUp = [this](HWND control, UINT, bool inside) {
        Control* c = Of(control);
        if (!c) return;
        const std::string name = c->spec->Name;
        Fire(c->mouseUp);
        if (inside && Find(name)) Fire(Find(name)->click);
    };
    events.MouseDown = [this](HWND control, UINT button) {
        Control* c = Of(control);
        // Labels and pictures without an action move the window, as the skin does.
        if (button == 1 && c && c->mouseUp.empty() && c->click.empty()) {
            // Releases the control's mouse capture first so the window drag can take the mouse.
            ReleaseCapture();
            FormDrag(window->hwnd());
        }
    };
    events.ChildMessage = [this](HWND container, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
        return OnChildMessage(container, message, wParam, lParam, result);
    };
    events.Cursor = [this]() -> HCURSOR {
        // Pointer 11 is the wait cursor, the same value SetMousePointer maps to IDC_WAIT. Null
        // leaves the cursor to the window.
        if (form.mousePointer_ == 11) return LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT));
        return nullptr;
    };
    SetFormWindowEvents(&events);

    const auto& table = FormControlTable();
    // The only place controls is sized. A duplicate name in the table leaves byName pointing at
    // the later row.
    controls.resize(table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        controls[i].spec = &table[i];
        byName[table[i].Name] = i;
    }
    // Controls are created in table order, and a child looks up its parent's window by name, so a
    // parent must come before its children in the table.
    for (auto& control : controls) CreateControl(control);
}

void frmA::Impl::CreateControl(Control& control) {
    const ControlSpec& spec = *control.spec;
    const int id = ControlId(spec.Name);
    HWND parent = window->hwnd();
    // An empty Parent, or a name that is not found, puts the control directly on the form.
    if (spec.Parent[0]) {
        if (const Control* p = Find(spec.Parent)) parent = p->window;
    }
    const RECT bounds{spec.X, spec.Y, spec.X + spec.Width, spec.Y + spec.Height};
    // Siblings that share a rectangle never paint over the one on top.
    DWORD style = ((spec.State & kHidden) ? 0 : WS_VISIBLE) | WS_CLIPSIBLINGS;
    if (spec.State & kDisabled) style |= WS_DISABLED;
    control.foreColor = spec.ForeColor;
    control.backColor = spec.BackColor;
    HWND hwnd = nullptr;
    HINSTANCE instance = GetModuleHandleA(nullptr);
    // The control id goes in as the menu handle, as child windows require. WM_COMMAND handling
    // here still finds the sender by its window, in lParam.
    HMENU menuId = reinterpret_cast<HMENU>(static_cast<INT_PTR>(id));
    const int w = spec.Width, h = spec.Height;

    switch (spec.Kind) {
        case ControlKind::Picture:
        case ControlKind::Frame: {
            hwnd = FormContainer::Create(parent, id, bounds, style);
            if (auto* container = FormContainer::FromWindow(hwnd)) {
                container->BackColor = spec.BackColor;
                // Kept on both the container, which paints it, and the record, which Picture(name)
                // reads.
                if (int skin = PanelSkinId(spec.Name)) control.picture = container->Picture = LoadSkin(skin);
            }
            break;
        }
        case ControlKind::Label:
        case ControlKind::ClickArea: {
            hwnd = FormLabel::Create(parent, id, bounds, style, spec.Caption, spec.Kind == ControlKind::ClickArea);
            if (auto* label = FormLabel::FromWindow(hwnd)) {
                // A label with no fore colour (-1) draws in black (0).
                label->ForeColor = spec.ForeColor < 0 ? 0 : spec.ForeColor;
                label->BackColor = spec.BackColor;
                label->Bold = (spec.State & kBold) != 0;
                // kCentered takes precedence over kRightAlign.
                label->Align = (spec.State & kCentered) ? DT_CENTER : (spec.State & kRightAlign) ? DT_RIGHT : DT_LEFT;
            }
            break;
        }
        case ControlKind::CheckBox:
            hwnd = CreateWindowExA(0, "BUTTON", spec.Caption, style | WS_CHILD | WS_TABSTOP | BS_AUTOCHECKBOX,
                                   spec.X, spec.Y, w, h, parent, menuId, instance, nullptr);
            // Set before any handler is attached, so no click handlers run for the initial state.
            if (spec.State & kChecked) SendMessageA(hwnd, BM_SETCHECK, BST_CHECKED, 0);
            break;
        case ControlKind::TextBox: {
            DWORD edit = style | WS_CHILD | WS_TABSTOP | ES_AUTOHSCROLL;
            // A multi-line box also scrolls vertically. Without kMultiLine the edit only scrolls
            // horizontally.
            if (spec.State & kMultiLine) edit |= ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL;
            if (spec.State & kReadOnly) edit |= ES_READONLY;
            hwnd = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", spec.Caption, edit, spec.X, spec.Y, w, h, parent, menuId,
                                   instance, nullptr);
            break;
        }
        case ControlKind::ListBox: {
            DWORD list = style | WS_CHILD | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
            if (spec.State & kMultiSelect) list |= LBS_EXTENDEDSEL;
            hwnd = CreateWindowExA(WS_EX_CLIENTEDGE, "LISTBOX", "", list, spec.X, spec.Y, w, h, parent, menuId,
                                   instance, nullptr);
            break;
        }
        case ControlKind::ListView: {
            hwnd = CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "",
                                   style | WS_CHILD | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SINGLESEL,
                                   spec.X, spec.Y, w, h, parent, menuId, instance, nullptr);
            DWORD extended = LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES;
            if (spec.State & kCheckBoxes) extended |= LVS_EX_CHECKBOXES;
            ListView_SetExtendedListViewStyle(hwnd, extended);
            ListViewControl list(hwnd);
            // Columns come from ListViewColumns by control name. The wrapper is used only to add
            // them and is not kept.
            for (const auto& column : ListViewColumns(spec.Name)) list.AddColumn(column.Caption, column.Width);
            break;
        }
        case ControlKind::TreeView: {
            hwnd = CreateWindowExA(WS_EX_CLIENTEDGE, WC_TREEVIEWA, "",
                                   style | WS_CHILD | WS_TABSTOP | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT |
                                       TVS_SHOWSELALWAYS,
                                   spec.X, spec.Y, w, h, parent, menuId, instance, nullptr);
            // Check boxes must be switched on after the tree exists.
            SetWindowLongPtrA(hwnd, GWL_STYLE, GetWindowLongPtrA(hwnd, GWL_STYLE) | TVS_CHECKBOXES);
            // Kept in the record because OnChildMessage hands custom draw and expand keys to it.
            control.tree = std::make_unique<TreeViewControl>(hwnd);
            break;
        }
        case ControlKind::TimePicker:
            hwnd = CreateWindowExA(0, DATETIMEPICK_CLASSA, "", style | WS_CHILD | WS_TABSTOP | DTS_TIMEFORMAT, spec.X,
                                   spec.Y, w, h, parent, menuId, instance, nullptr);
            break;
        case ControlKind::ProgressBar: {
            XP_ProgressBarSettings settings = XP_ProgressBar::FormSettings(spec.Name);
            control.bar = XP_ProgressBar::Create(parent, bounds, id, &settings, style | WS_CHILD);
            // A failed bar creation leaves both bar and window null, and the registration below is
            // skipped.
            hwnd = control.bar ? control.bar->Window() : nullptr;
            break;
        }
        case ControlKind::Timer:
            // For timers the table's Width column is the interval in milliseconds, and kDisabled
            // decides the start state. No OS timer exists yet; Load starts it.
            control.timerInterval = spec.Width;
            control.timerEnabled = (spec.State & kDisabled) == 0;
            // Returns before the window registration below, because timers and image lists have no
            // window.
            return;
        case ControlKind::ImageList:
            // Width and Height are the image size. The list starts empty and grows 16 images at a
            // time.
            control.images = ImageList_Create(spec.Width, spec.Height, ILC_COLOR32 | ILC_MASK, 0, 16);
            return;
    }
    control.window = hwnd;
    if (!hwnd) return;
    // The index is derived from the record's address, which is valid only because control is an
    // element of controls.
    byWindow[hwnd] = static_cast<size_t>(&control - controls.data());
    // Captions and colours are readable from outside the process (tests).
    SetPropA(hwnd, kForeColorProp, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(control.foreColor)));
    SetPropA(hwnd, kBackColorProp, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(control.backColor)));
    // Only native controls get the GUI font and the subclass. Labels, pictures, frames and bars
    // report mouse actions through FormWindowEvents instead.
    if (spec.Kind != ControlKind::Label && spec.Kind != ControlKind::ClickArea && spec.Kind != ControlKind::Picture &&
        spec.Kind != ControlKind::Frame && spec.Kind != ControlKind::ProgressBar) {
        SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
        // The reference data is this Impl, so the Impl must outlive every subclassed control.
        SetWindowSubclass(hwnd, NativeSubclass, 1, reinterpret_cast<DWORD_PTR>(this));
    }
}

LRESULT CALLBACK frmA::Impl::NativeSubclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                            DWORD_PTR data) {
    auto* self = reinterpret_cast<Impl*>(data);
    switch (message) {
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP: {
            // Default processing runs first, so a check box or list has updated its state before
            // the handlers read it.
            LRESULT result = DefSubclassProc(window, message, wParam, lParam);
            if (Control* c = self->Of(window)) self->Fire(c->mouseUp);
            return result;
        }
        case WM_KILLFOCUS: {
            LRESULT result = DefSubclassProc(window, message, wParam, lParam);
            if (Control* c = self->Of(window)) self->Fire(c->lostFocus);
            return result;
        }
        case WM_SETCURSOR:
            // When SetFormCursor reports that it set a cursor, TRUE stops the default handling
            // from resetting it.
            if (SetFormCursor()) return TRUE;
            break;
        case WM_NCDESTROY:
            // WM_NCDESTROY is the last message a window gets, so the subclass is removed here and
            // the default handling still runs below.
            RemoveWindowSubclass(window, NativeSubclass, 1);
            break;
        default:
            break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

// Reached both from controls' containers and from the form itself, so the first argument is
// ignored. Returning false hands the message to default processing.
bool frmA::Impl::OnChildMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
        case WM_COMMAND: {
            // lParam is the sending control. Commands from menus or accelerators, where lParam is
            // 0, find no control and fall through.
            Control* c = Of(reinterpret_cast<HWND>(lParam));
            if (!c) return false;
            const UINT code = HIWORD(wParam);
            // A check box toggle and a list-box selection change both run the click list, while an
            // edit change runs the change list.
            if (c->spec->Kind == ControlKind::CheckBox && code == BN_CLICKED) Fire(c->click);
            if (c->spec->Kind == ControlKind::TextBox && code == EN_CHANGE) Fire(c->change);
            if (c->spec->Kind == ControlKind::ListBox && code == LBN_SELCHANGE) Fire(c->click);
            result = 0;
            return true;
        }
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            Control* c = Of(header->hwndFrom);
            if (!c) return false;
            if (c->spec->Kind == ControlKind::TreeView) {
                if (header->code == NM_CUSTOMDRAW) {
                    result = c->tree->OnCustomDraw(reinterpret_cast<NMTVCUSTOMDRAW*>(lParam));
                    return true;
                }
                // Both the ANSI and wide expanding codes are accepted. Only expanding runs the
                // handlers, with the item's key, and collapsing does nothing; FALSE lets the
                // change go ahead.
                if (header->code == TVN_ITEMEXPANDINGA || header->code == TVN_ITEMEXPANDINGW) {
                    auto* change = reinterpret_cast<NMTREEVIEWA*>(lParam);
                    if (change->action & TVE_EXPAND) {
                        const std::string key = c->tree->KeyOf(change->itemNew.hItem);
                        auto copy = c->expand;
                        for (auto& handler : copy) handler(key);
                    }
                    result = FALSE;
                    return true;
                }
            }
            if (c->spec->Kind == ControlKind::ListView && header->code == NM_CLICK) {
                auto* activate = reinterpret_cast<NMITEMACTIVATE*>(lParam);
                auto copy = c->itemClick;
                // iItem is zero-based and handlers get it one-based, so row 0 becomes 1 and a
                // click on empty space (-1) becomes 0.
                for (auto& handler : copy) handler(activate->iItem + 1);
                Fire(c->click);
                result = 0;
                return true;
            }
            return false;
        }
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN: {
            // Check boxes lie on their panel: its colour behind their text.
            Control* c = Of(reinterpret_cast<HWND>(lParam));
            if (!c) return false;
            HDC dc = reinterpret_cast<HDC>(wParam);
            if (c->foreColor >= 0) SetTextColor(dc, ColorOf(c->foreColor));
            // Without a colour, the background defaults to a light blue-grey.
            long back = c->backColor >= 0 ? c->backColor : RGB(246, 248, 251);
            // Read-only edits send WM_CTLCOLORSTATIC, so a text box without its own colour gets a
            // grey background here.
            if (c->spec->Kind == ControlKind::TextBox && c->backColor < 0) back = RGB(240, 240, 240);
            SetBkColor(dc, ColorOf(back));
            // The returned brush must stay alive after this reply, which is why it comes from the
            // shared brush cache.
            result = reinterpret_cast<LRESULT>(Brush(back));
            return true;
        }
        case WM_CTLCOLOREDIT: {
            Control* c = Of(reinterpret_cast<HWND>(lParam));
            // An editable text box without a back colour keeps the system's default colours.
            if (!c || c->backColor < 0) return false;
            HDC dc = reinterpret_cast<HDC>(wParam);
            if (c->foreColor >= 0) SetTextColor(dc, ColorOf(c->foreColor));
            SetBkColor(dc, ColorOf(c->backColor));
            result = reinterpret_cast<LRESULT>(Brush(c->backColor));
            return true;
        }
        default:
            return false;
    }
}

bool frmA::Impl::OnFormMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
        // Fills the client area with the form colour, then draws the skin bitmap at its own size
        // at the top left.
        case kPaintBackgroundMessage: {
            HDC dc = reinterpret_cast<HDC>(wParam);
            RECT client;
            GetClientRect(hwnd, &client);
            GdiObject<HBRUSH> back(CreateSolidBrush(ColorOf(kFormBackColor)));
            FillRect(dc, &client, back.get());
            if (auto picture = window->Picture()) {
                MemoryDC source;
                SelectGuard select(source.get(), picture->Handle());
                BitBlt(dc, 0, 0, picture->Width(), picture->Height(), source.get(), 0, 0, SRCCOPY);
            }
            result = 0;
            return true;
        }
        case WM_TIMER: {
            // Ids outside base through base + count - 1 are not ours and go to default handling.
            if (wParam < kTimerIdBase || wParam >= kTimerIdBase + controls.size()) return false;
            Control& c = controls[wParam - kTimerIdBase];
            Fire(c.timer);
            result = 0;
            return true;
        }
        case TrayModule::kTrayCallbackMessage:
            // Form_MouseMove as the tray's callback.
            if (TrayModule::RespondToTray(lParam) != 0) TrayModule::RestoreFromTray(hwnd);
            result = 0;
            return true;
        case WM_SETCURSOR:
            if (!SetFormCursor()) return false;
            result = TRUE;
            return true;
        case WM_CLOSE:
            // Alt+F4 and the task bar's close: the same as the exit area.
            ModMain::EndProgram();
            result = 0;
            return true;
        // Controls placed directly on the form notify the form, so the same child handling applies
        // to them.
        case WM_COMMAND:
        case WM_NOTIFY:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLOREDIT:
            return OnChildMessage(hwnd, message, wParam, lParam, result);
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------
// The form

frmA::frmA() : impl_(std::make_unique<Impl>(*this)) {}

frmA::~frmA() {
    // Only the current form clears the global. The events are detached so that no window callback
    // can reach this deleted object.
    if (g_form == this) g_form = nullptr;
    SetFormWindowEvents(nullptr);
}

frmA* frmA::Instance() { return g_form; }

frmA* frmA::Create() {
    // A second call returns the existing form and builds nothing.
    if (g_form) return g_form;
    g_form = new frmA();
    // Build must come before any Attach, because the On* methods silently ignore names that are
    // not yet in byName.
    g_form->impl_->Build();
    SetFormStatus(g_form);
    SetOnlineForm(g_form);
    // Every panel attaches its handlers; the form's own come last so its
    // repaint handlers run after a panel's.
    ScanPanel::Attach(*g_form);
    RemovalPanel::Attach(*g_form);
    OptionsPanel::Attach(*g_form);
    MemoryPanel::Attach(*g_form);
    StreamsPanel::Attach(*g_form);
    NetworkPanel::Attach(*g_form);
    ResearchPanel::Attach(*g_form);
    HijackPanel::Attach(*g_form);

    frmA& f = *g_form;
    // Each action link switches to the panel whose PanelTable key matches.
    static const std::pair<const char*, const char*> kActions[] = {
        {"lblActionQOV", "qov"}, {"lblActionQOVMemory", "memory"}, {"lblActionHijack", "hijack"},
        {"lblActionADS", "ads"}, {"lblActionFR", "fr"},            {"lblActionLSP", "lsp"},
        {"lblActionOption", "options"},
    };
    for (const auto& [link, key] : kActions) {
        std::string panelKey = key;
        // The key is captured by value, and g_form is read when the link is clicked.
        f.OnMouseUp(link, [panelKey] { g_form->SwitchActionWindow(panelKey); });
    }
    // Label34: to the tray. Label29: exit.
    f.OnMouseUp("Label34", [] { TrayModule::AddToTray(g_form->Icon(), "QOV Vantor", g_form->hwnd()); });
    f.OnMouseUp("Label29", [] { ModMain::EndProgram(); });
    for (const char* site : {"lblqovsite(0)", "lblqovsite(1)"})
        f.OnClick(site, [] {
            ErrorTrap trap(kModule, "lblqovsite_Click");
            trap.Do([] { ModGeneral::ShellExecuteOpen(seams::ServiceUrl(ServicePath::kHome), "Open", "", "", 4); });
        });
    for (const char* site : {"lbldelmarosite(0)", "lbldelmarosite(1)"})
        f.OnClick(site, [] {
            ErrorTrap trap(kModule, "lbldelmarosite_Click");
            trap.Do([] { ModGeneral::ShellExecuteOpen(seams::ServiceUrl("/delmaro/"), "Open", "", "", 4); });
        });
    f.OnMouseUp("lblresearch", [] {
        ErrorTrap trap(kModule, "lblresearch_MouseUp");
        // Shown (4) like the other site links: a hidden page would show the user nothing.
        trap.Do([] {
            ModGeneral::ShellExecuteOpen(seams::ServiceUrl(ServicePath::kMalwarePage + g_form->Text("txtfn") + ".php"),
                                         "Open", "", "", 4);
        });
    });
    // Both labels only set the flag. A running scan has to check CancelScan itself.
    for (const char* cancel : {"Label5", "lblcan"}) f.OnMouseUp(cancel, [] { ModMain::CancelScan = true; });
    // TimerPause runs DoEvents on each tick.
    f.OnTimer("TimerPause", [] { DoEvents(); });
    for (const char* label : {"Label1", "Label2", "Label3", "lblAction", "lblHijack"}) {
        std::string name = label;
        // SetCaption runs a label's change list, so each new text is redrawn at once, not at the
        // next paint.
        f.OnChange(name, [name] { g_form->Refresh(name); });
    }
    return g_form;
}

void frmA::Destroy() {
    // Does nothing when no form exists, so a second call is harmless.
    if (!g_form) return;
    frmA* form = g_form;
    for (auto& control : form->impl_->controls)
        if (control.spec->Kind == ControlKind::Timer) KillTimer(form->hwnd(), kTimerIdBase + (&control - form->impl_->controls.data()));
    SetFormStatus(nullptr);
    SetOnlineForm(nullptr);
    TrayModule::RemoveFromTray();
    HWND window = form->hwnd();
    // Cleared before DestroyWindow so the messages sent while children are destroyed find no
    // control.
    form->impl_->byWindow.clear();
    if (window) DestroyWindow(window);
    delete form;
}

HWND frmA::hwnd() const { return impl_->window ? impl_->window->hwnd() : nullptr; }
HICON frmA::Icon() const { return impl_->icon; }

// Null for unknown names and for kinds without a window, such as timers and image lists.
HWND frmA::Control(const std::string& name) const {
    const auto* c = impl_->Find(name);
    return c ? c->window : nullptr;
}
bool frmA::Exists(const std::string& name) const { return impl_->Find(name) != nullptr; }
ControlKind frmA::Kind(const std::string& name) const {
    const auto* c = impl_->Find(name);
    // Unlike the other getters, an unknown name raises here instead of giving a default.
    if (!c) Raise(errObjectNotSet);
    return c->spec->Kind;
}

std::string frmA::Caption(const std::string& name) const {
    const auto* c = impl_->Find(name);
    return c ? WindowText(c->window) : std::string();
}

void frmA::SetCaption(const std::string& name, const std::string& text) {
    auto* c = impl_->Find(name);
    if (!c || !c->window) return;
    // Unchanged text returns early: no repaint, no EN_CHANGE and no change handlers.
    if (WindowText(c->window) == text) return;
    SetWindowTextA(c->window, text.c_str());
    // Labels have no change notice of their own; text boxes send EN_CHANGE.
    if (c->spec->Kind == ControlKind::Label) impl_->Fire(c->change);
}

bool frmA::Visible(const std::string& name) const {
    const auto* c = impl_->Find(name);
    // Reads WS_VISIBLE of the control alone, so a control inside a hidden panel still reports
    // true.
    return c && c->window && (GetWindowLongPtrA(c->window, GWL_STYLE) & WS_VISIBLE) != 0;
}
void frmA::SetVisible(const std::string& name, bool visible) {
    auto* c = impl_->Find(name);
    if (!c || !c->window) return;
    if (!visible) {
        ShowWindow(c->window, SW_HIDE);
        return;
    }
    // What is shown goes on top of its siblings: panels and lists share
    // rectangles (ListView1, List1 and picRemove; the seven panels and link
    // frames), and the one shown last must be the one seen and clicked.
    SetWindowPos(c->window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}
bool frmA::Enabled(const std::string& name) const {
    const auto* c = impl_->Find(name);
    if (!c) return false;
    // A timer reports its flag, because it has no window to ask.
    if (c->spec->Kind == ControlKind::Timer) return c->timerEnabled;
    return c->window && IsWindowEnabled(c->window);
}
void frmA::SetEnabled(const std::string& name, bool enabled) {
    auto* c = impl_->Find(name);
    if (!c) return;
    if (c->spec->Kind == ControlKind::Timer) return SetTimerEnabledByName(name, enabled);
    if (c->window) EnableWindow(c->window, enabled);
}

int frmA::Value(const std::string& name) const {
    const auto* c = impl_->Find(name);
    if (!c || !c->window) return 0;
    // 1 only for a checked button. Anything else, including a missing control, gives 0.
    return SendMessageA(c->window, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
}
void frmA::SetValue(const std::string& name, int value) {
    auto* c = impl_->Find(name);
    if (!c || !c->window) return;
    // Any nonzero value means checked. An unchanged state returns without running handlers;
    // otherwise the click list runs as if the user had clicked.
    if (Value(name) == (value ? 1 : 0)) return;
    SendMessageA(c->window, BM_SETCHECK, value ? BST_CHECKED : BST_UNCHECKED, 0);
    impl_->Fire(c->click);
}

long frmA::ForeColor(const std::string& name) const {
    const auto* c = impl_->Find(name);
    return c ? c->foreColor : -1;
}
void frmA::SetForeColor(const std::string& name, long color) {
    auto* c = impl_->Find(name);
    if (!c || !c->window) return;
    // The colour is kept in three places: the record (read by the WM_CTLCOLOR replies), the window
    // property and the label's own field.
    c->foreColor = color;
    SetPropA(c->window, kForeColorProp, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(color)));
    if (auto* label = FormLabel::FromWindow(c->window)) label->ForeColor = color;
    InvalidateRect(c->window, nullptr, FALSE);
}
long frmA::BackColor(const std::string& name) const {
    const auto* c = impl_->Find(name);
    return c ? c->backColor : -1;
}
void frmA::SetBackColor(const std::string& name, long color) {
    auto* c = impl_->Find(name);
    if (!c || !c->window) return;
    c->backColor = color;
    SetPropA(c->window, kBackColorProp, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(color)));
    if (auto* label = FormLabel::FromWindow(c->window)) label->BackColor = color;
    if (auto* container = FormContainer::FromWindow(c->window)) container->BackColor = color;
    // Unlike SetForeColor, this erases the background on repaint, because the background is what
    // changed.
    InvalidateRect(c->window, nullptr, TRUE);
}

void frmA::Refresh(const std::string& name) {
    HWND window = Control(name);
    // RDW_UPDATENOW paints at once, and RDW_ALLCHILDREN includes the controls inside a panel.
    if (window) RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

HBITMAP frmA::Picture(const std::string& name) const {
    const auto* c = impl_->Find(name);
    return c && c->picture ? c->picture->Handle() : nullptr;
}

bool frmA::TimerEnabled(const std::string& name) const {
    const auto* c = impl_->Find(name);
    return c && c->timerEnabled;
}
void frmA::SetTimerEnabledByName(const std::string& name, bool enabled) {
    auto* c = impl_->Find(name);
    // Names that are not timers are ignored.
    if (!c || c->spec->Kind != ControlKind::Timer) return;
    c->timerEnabled = enabled;
    const UINT_PTR id = kTimerIdBase + (c - impl_->controls.data());
    // SetTimer with an existing id replaces that timer. An interval of 0 or less kills the timer
    // even when the flag is on.
    if (enabled && c->timerInterval > 0)
        SetTimer(hwnd(), id, static_cast<UINT>(c->timerInterval), nullptr);
    else
        KillTimer(hwnd(), id);
}
long frmA::TimerInterval(const std::string& name) const {
    const auto* c = impl_->Find(name);
    return c ? c->timerInterval : 0;
}
void frmA::SetTimerInterval(const std::string& name, long milliseconds) {
    auto* c = impl_->Find(name);
    if (!c) return;
    c->timerInterval = milliseconds;
    // A running timer is restarted with the new interval; a stopped one only stores it.
    if (c->timerEnabled) SetTimerEnabledByName(name, true);
}

SYSTEMTIME frmA::Time(const std::string& name) const {
    SYSTEMTIME time{};
    // An unknown name leaves the zeroed time.
    if (HWND window = Control(name)) DateTime_GetSystemtime(window, &time);
    return time;
}
std::string frmA::TimeText(const std::string& name) const {
    SYSTEMTIME time = Time(name);
    char text[64] = {};
    // Formats with the user's locale, so the text differs between machines.
    GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &time, nullptr, text, sizeof(text));
    return text;
}
void frmA::SetTimeText(const std::string& name, const std::string& text) {
    HWND window = Control(name);
    if (!window) return;
    // "2:06:05 PM", "14:06", "12/12/2026 2:06:05 PM": the time part counts.
    std::string rest = text;
    // For "12/12/2026 2:06:05 PM" the blank is at 10 and '/' at 2, so rest becomes "2:06:05 PM".
    if (auto blank = rest.find(' '); blank != std::string::npos && rest.find('/') != std::string::npos &&
                                      rest.find('/') < blank)
        rest = rest.substr(blank + 1);
    int hour = 0, minute = 0, second = 0;
    char marker[8] = {};
    // "2:06:05 PM" gives 4 fields with marker "PM", and "14:06" gives 2 fields, leaving second at
    // 0.
    const int fields = sscanf(rest.c_str(), "%d:%d:%d %7s", &hour, &minute, &second, marker);
    if (fields < 2) {
        if (sscanf(rest.c_str(), "%d:%d %7s", &hour, &minute, marker) < 2) Raise(errTypeMismatch);
    }
    const std::string ampm = Trim(std::string(marker));
    // "2:06:05 PM" becomes 14:06:05, and a 12 with AM becomes hour 0.
    if (lstrcmpiA(ampm.c_str(), "PM") == 0 && hour < 12) hour += 12;
    if (lstrcmpiA(ampm.c_str(), "AM") == 0 && hour == 12) hour = 0;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) Raise(errTypeMismatch);
    SYSTEMTIME time{};
    // The date comes from today; only the time fields are replaced.
    GetLocalTime(&time);
    time.wHour = static_cast<WORD>(hour);
    time.wMinute = static_cast<WORD>(minute);
    time.wSecond = static_cast<WORD>(second);
    time.wMilliseconds = 0;
    DateTime_SetSystemtime(window, GDT_VALID, &time);
}

// Returned by value around the handle, which is null for unknown names.
ListViewControl frmA::List(const std::string& name) const { return ListViewControl(Control(name)); }
TreeViewControl& frmA::Tree(const std::string& name) {
    auto* c = impl_->Find(name);
    // Raises for names without a tree, including controls of other kinds.
    if (!c || !c->tree) Raise(errObjectNotSet);
    return *c->tree;
}
ListBoxControl frmA::ListBox(const std::string& name) const { return ListBoxControl(Control(name)); }
XP_ProgressBar* frmA::Bar(const std::string& name) const {
    const auto* c = impl_->Find(name);
    return c ? c->bar : nullptr;
}
HIMAGELIST frmA::ImageList(const std::string& name) const {
    const auto* c = impl_->Find(name);
    return c ? c->images : nullptr;
}

void frmA::OnMouseUp(const std::string& name, Handler handler) {
    if (auto* c = impl_->Find(name)) {
        c->mouseUp.push_back(std::move(handler));
        // Labels with a handler become links. A non-empty mouseUp list also stops MouseDown from
        // dragging the window.
        if (auto* label = FormLabel::FromWindow(c->window)) label->Link = true;
    }
}
void frmA::OnClick(const std::string& name, Handler handler) {
    if (auto* c = impl_->Find(name)) {
        c->click.push_back(std::move(handler));
        if (auto* label = FormLabel::FromWindow(c->window)) label->Link = true;
    }
}
void frmA::OnChange(const std::string& name, Handler handler) {
    if (auto* c = impl_->Find(name)) c->change.push_back(std::move(handler));
}
void frmA::OnLostFocus(const std::string& name, Handler handler) {
    if (auto* c = impl_->Find(name)) c->lostFocus.push_back(std::move(handler));
}
void frmA::OnTimer(const std::string& name, Handler handler) {
    if (auto* c = impl_->Find(name)) c->timer.push_back(std::move(handler));
}
void frmA::OnExpand(const std::string& name, std::function<void(const std::string&)> handler) {
    if (auto* c = impl_->Find(name)) c->expand.push_back(std::move(handler));
}
void frmA::OnItemClick(const std::string& name, std::function<void(long)> handler) {
    if (auto* c = impl_->Find(name)) c->itemClick.push_back(std::move(handler));
}
// Runs the handlers without any window message, so code can act as if the control had been used.
void frmA::FireMouseUp(const std::string& name) {
    if (auto* c = impl_->Find(name)) impl_->Fire(c->mouseUp);
}
void frmA::FireClick(const std::string& name) {
    if (auto* c = impl_->Find(name)) impl_->Fire(c->click);
}

void frmA::SwitchActionWindow(const std::string& item) {
    ErrorTrap trap(kModule, "SwitchActionWindow");
    // Every link colour is reset first, so a key that is not found still clears the selection.
    for (const auto& panel : PanelTable()) trap.Do([&] { SetForeColor(panel.ActionLink, kLinkColor); });
    const PanelSpec* shown = nullptr;
    // "blank" hides every panel and clears the current-action caption.
    if (item != "blank") {
        for (const auto& panel : PanelTable())
            if (item == panel.Key) shown = &panel;
        // Any other key only resets the link colours.
        if (!shown) return;
    }
    for (const auto& panel : PanelTable()) {
        // SetVisible brings the shown panel on top of siblings that share its rectangle.
        const bool show = shown == &panel;
        trap.Do([&] {
            SetVisible(panel.Picture, show);
            SetVisible(panel.Frame, show);
        });
    }
    trap.Do([&] { SetCaption("lblCurrentAction", shown ? shown->Caption : ""); });
    trap.Do([&] { SetVisible("lblResearchPanel", shown && shown->ResearchLabel); });
    if (!shown) return;
    trap.Do([&] { SetForeColor(shown->ActionLink, kSelectedLinkColor); });
    if (item == "qov")
        trap.Do([&] {
            SetCaption("Label2", "Click the 'Start Scan' link below to have QOV begin to analyze your computer....");
        });
    if (item == "memory")
        trap.Do([&] {
            SetCaption("lblMem",
                       "Click the 'Scan Memory' link to the bottom left. After that has comleted you can filter out "
                       "all the safe data by clicking 'Show Only Malware'");
        });
    // The network panel shows the outside address as soon as it opens.
    if (item == "lsp") trap.Do([&] { NetworkPanel::GetExternalIP(); });
}

void frmA::FormDrag(HWND form) { SkinnedWindow::DragWindow(form); }

// Must run after Create: the SetValue calls below run click handlers that panels have already
// attached.
void frmA::Load() {
    ErrorTrap trap(kModule, "Form_Load");
    using namespace ModMain;
    trap.Do([] { ModMisc::IP_Initialize(); });
    trap.Do([] {
        if (!Predator) Predator = new clsPredator();
    });
    trap.Do([] {
        // Root and key must be set before the reads below, which depend on them.
        RegistryRoot = HKEY_LOCAL_MACHINE;
        RegistryKey = kProductKey;
    });
    trap.Do([&] {
        std::string value = Trim(ReadRegistryText("AutoScan"));
        // A stored "1" ticks Check4 and runs its click handlers. A value that is not a number
        // raises inside the trap.
        if (!value.empty()) SetValue("Check4", IntegerOf(value));
    });
    trap.Do([&] {
        std::string value = Trim(ReadRegistryText("Terminate"));
        if (!value.empty()) SetValue("Check5", IntegerOf(value));
    });
    trap.Do([&] {
        std::string value = Trim(ReadRegistryText("ScheduleTime"));
        if (!value.empty()) SetTimeText("DTPicker1", value);
    });
    trap.Do([&] {
        std::string value = ReadRegistryText("Email");
        if (!value.empty()) SetText("Text1", value);
    });
    // Later reads now come from the Run key, where a "QOV" value means the program starts with
    // Windows.
    trap.Do([] { RegistryKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"; });
    trap.Do([&] {
        if (!Trim(ReadRegistryText("QOV")).empty()) SetValue("Check2", 1);
    });
    trap.Do([&] { OptionsPanel::EnableScheduleControls(*this); });
    trap.Do([&] {
        PictureBox picback{LoadSkin(IDB_WINDOW)};
        long keyColor = 0;
        createSkinnedForm(*impl_->window, picback, keyColor);
    });
    trap.Do([&] {
        SetCaption("Label26", "QOV Vantor Version " + std::to_string(App::Major()) + "." +
                                  std::to_string(App::Minor()) + "." + std::to_string(App::Revision()));
    });
    trap.Do([&] { SwitchActionWindow("qov"); });
    trap.Do([&] {
        if (OSName == "Windows 95" || OSName == "Windows 98") SetVisible("lblActionADS", false);
    });
    // CreateControl starts no OS timers. This starts TimerPause when its table row left it
    // enabled.
    trap.Do([&] { SetTimerEnabledByName("TimerPause", TimerEnabled("TimerPause")); });
    // A normal start ends here, with the window ready to be shown.
    if (!SilentMode) return;
    trap.Do([&] { TrayModule::AddToTray(Icon(), "QOV Scheduled Scan Running...", hwnd()); });
    trap.Do([&] {
        // Without an e-mail address, neither the scan nor the notice takes place.
        if (Text("Text1").empty()) return;
        ScanPanel::DoScanButton();
        ModGeneral::SendInetData(seams::ServiceUrl(std::string(ServicePath::kScheduleNotify) + "?unique_id=" + UniqueID +
                                                   "&email=" + Text("Text1")),
                                 false);
    });
    // In either case the silent start ends here; no window stays.
    EndProgram();
}

void frmA::Show() {
    // Does nothing when Build produced no window.
    if (hwnd()) ShowWindow(hwnd(), SW_SHOW);
}

// qov::FormStatus
void frmA::ShowStatus(const std::string& label, const std::string& text) { SetCaption(label, text); }

// qov::OnlineForm
void frmA::SetProgressMax(long max) {
    // pb3 is the bar used for online progress, and an unknown bar makes these calls do nothing.
    if (auto* bar = Bar("pb3")) bar->Max(max);
}
void frmA::SetProgressValue(long value) {
    if (auto* bar = Bar("pb3")) bar->Value(value);
}
long frmA::ProgressValue() const {
    auto* bar = Bar("pb3");
    return bar ? bar->Value() : 0;
}
void frmA::SetProgressVisible(bool visible) { SetVisible("pb3", visible); }
// The list calls pass indexes to List1 unchanged.
long frmA::ListCount() const { return ListBox("List1").Count(); }
std::string frmA::ListItem(long index) const { return ListBox("List1").Item(index); }
bool frmA::ListSelected(long index) const { return ListBox("List1").Selected(index); }
void frmA::SetListSelected(long index, bool selected) { ListBox("List1").SetSelected(index, selected); }
void frmA::AddListItem(const std::string& text) { ListBox("List1").AddItem(text); }
void frmA::RemoveListItem(long index) { ListBox("List1").RemoveItem(index); }
void frmA::SetMousePointer(int pointer) {
    // Stored for the cursor callback and WM_SETCURSOR; only 11 gives the wait cursor, and every
    // other value gives the arrow.
    mousePointer_ = pointer;
    SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(pointer == 11 ? IDC_WAIT : IDC_ARROW)));
}

}  // namespace qov

namespace ModMain {

int RunMainForm() {
    // Create must come before Load: Load needs the controls and attached handlers.
    qov::frmA* form = qov::frmA::Create();
    form->Load();
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        // IsDialogMessage gives Tab moves between the WS_TABSTOP controls, and such messages are
        // not dispatched again.
        if (IsDialogMessageA(form->hwnd(), &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    // The loop ends on WM_QUIT, returning its exit code, or when GetMessage fails.
    return static_cast<int>(msg.wParam);
}

void EndProgram() {
    // The tray icon goes first: an icon left behind by an ended program stays
    // in the tray until the mouse passes over it.
    qov::Quietly([] { TrayModule::RemoveFromTray(); });
    // Winsock is cleaned up after the tray icon is gone.
    qov::Quietly([] { WSACleanup(); });
    // The process ends here with exit code 0, so nothing after this call runs.
    seams::EndProcess(0);
}

}  // namespace ModMain
