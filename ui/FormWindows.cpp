/*
 * Implements the form's two custom window classes: containers (picture boxes and frames) and
 * labels, including caption-less click areas. They share mouse handling, cursor choice and
 * background painting. Both WndProcs get their object through WindowObjectFor with a factory that
 * makes a new one, and delete it at WM_NCDESTROY. Mouse presses go through MouseMessage, which
 * reports MouseDown and MouseUp to the one process-wide FormWindowEvents installed by
 * SetFormWindowEvents. Containers also pass their children's notifications to its ChildMessage.
 * Painting goes through an off-screen bitmap; PaintBackground uses a window's own colour or
 * picture, or else paints the parent's pixels beneath, so transparent labels show the skin.
 */
#include "ui/FormWindows.h"

#include <windowsx.h>

namespace qov {

namespace {

// Zero until the first Create registers the class; FromWindow passes the atom to WindowObjectOf to
// tell this class's windows from others.
ATOM g_containerAtom = 0;
ATOM g_labelAtom = 0;
// Null means no callbacks at all; every use checks both the pointer and the member it calls.
const FormWindowEvents* g_events = nullptr;

// Maps the message to a button code: 1 for left, 2 for right and 4 for the middle button, which is
// the default branch. Only the six button messages are routed here, so the default is reached only
// by middle-button messages.
LRESULT MouseMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool& pressed) {
    UINT button = 0;
    switch (message) {
        case WM_LBUTTONDOWN: case WM_LBUTTONUP: button = 1; break;
        case WM_RBUTTONDOWN: case WM_RBUTTONUP: button = 2; break;
        default: button = 4; break;
    }
    const bool down = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
    // `pressed` is the window's own flag; it lets the release be reported only when this window
    // saw the press.
    if (down) {
        pressed = true;
        // Capture, so the release arrives here even off the control.
        SetCapture(window);
        if (g_events && g_events->MouseDown) g_events->MouseDown(window, button);
        return 0;
    }
    // Clears the flag and releases capture before reporting, so the callback runs with the mouse
    // free.
    const bool wasPressed = pressed;
    pressed = false;
    if (GetCapture() == window) ReleaseCapture();
    // A release without a matching press (the press began elsewhere) reports nothing.
    if (!wasPressed) return 0;
    RECT client;
    GetClientRect(window, &client);
    // Under capture, the release point can lie outside the window; GET_X_LPARAM sign-extends, so a
    // release at (-5, 10) stays negative, fails PtInRect, and is reported with inside false.
    POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    const bool inside = PtInRect(&client, at) != 0;
    (void)wParam;
    if (g_events && g_events->MouseUp) g_events->MouseUp(window, button, inside);
    return 0;
}

// Paints `window` through an off-screen bitmap copied in one block, so the
// skin beneath and the text on it never flicker.
template <class Draw>
void PaintBuffered(HWND window, Draw&& draw) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    MemoryDC buffer;
    WindowDC screen(window);
    // The bitmap is made compatible with the window's DC, not the memory DC, because a fresh
    // memory DC holds a 1x1 monochrome bitmap and would yield a monochrome buffer.
    GdiObject<HBITMAP> bitmap(CreateCompatibleBitmap(screen.get(), client.right, client.bottom));
    {
        // Order matters: the background goes first, then the caller's drawing over it, then one
        // blit to the screen. The selection guard ends with this block, so the bitmap is
        // deselected before it is destroyed when the function returns.
        SelectGuard select(buffer.get(), bitmap.get());
        PaintBackground(window, buffer.get());
        draw(buffer.get(), client);
        BitBlt(dc, 0, 0, client.right, client.bottom, buffer.get(), 0, 0, SRCCOPY);
    }
    EndPaint(window, &paint);
}

}  // namespace

// Stores the pointer only; the caller keeps the struct and must keep it alive while any form
// window can get messages. Passing null turns every callback off.
void SetFormWindowEvents(const FormWindowEvents* events) { g_events = events; }

// True only when the callback yields a non-null cursor. On false, the caller falls back (the
// label's hand cursor for links, or DefWindowProc's cursor).
bool SetFormCursor() {
    if (!g_events || !g_events->Cursor) return false;
    HCURSOR cursor = g_events->Cursor();
    if (!cursor) return false;
    SetCursor(cursor);
    return true;
}

// Tries three sources in order: a container with its own back colour or picture, then a label with
// its own back colour, then the parent's painting. A container with neither falls through to the
// parent.
void PaintBackground(HWND window, HDC dc) {
    if (auto* container = FormContainer::FromWindow(window)) {
        RECT client;
        GetClientRect(window, &client);
        if (container->BackColor >= 0 || container->Picture) {
            // The colour fill comes first, so any area the picture does not reach shows the back
            // colour.
            if (container->BackColor >= 0) {
                GdiObject<HBRUSH> brush(CreateSolidBrush(ColorOf(container->BackColor)));
                FillRect(dc, &client, brush.get());
            }
            if (container->Picture) {
                MemoryDC source;
                SelectGuard select(source.get(), container->Picture->Handle());
                // The picture is copied at its own size from the corner and is not stretched to
                // the client area.
                BitBlt(dc, 0, 0, container->Picture->Width(), container->Picture->Height(), source.get(), 0, 0,
                       SRCCOPY);
            }
            return;
        }
    }
    // A label with BackColor -1 is transparent and falls through to the parent below.
    if (auto* label = FormLabel::FromWindow(window); label && label->BackColor >= 0) {
        RECT client;
        GetClientRect(window, &client);
        GdiObject<HBRUSH> brush(CreateSolidBrush(ColorOf(label->BackColor)));
        FillRect(dc, &client, brush.get());
        return;
    }
    HWND parent = GetParent(window);
    if (!parent) return;
    // Move the origin to the parent's corner and let it paint what lies there.
    POINT corner{0, 0};
    // Example: for a label at (12, 38) in picQOV, the corner is (12, 38). Moving the origin to
    // (-12, -38) makes the parent's pixel (12, 38) land on the label's (0, 0). The offsets add up
    // as the recursion climbs.
    MapWindowPoints(window, parent, &corner, 1);
    POINT old;
    OffsetViewportOrgEx(dc, -corner.x, -corner.y, &old);
    // A form container or label parent is painted directly. Any other parent, such as the form, is
    // asked through kPaintBackgroundMessage with the DC in wParam.
    if (FormContainer::FromWindow(parent) || FormLabel::FromWindow(parent))
        PaintBackground(parent, dc);
    else
        SendMessageA(parent, kPaintBackgroundMessage, reinterpret_cast<WPARAM>(dc), 0);
    // Restores the origin, so the caller's drawing after this uses the window's own coordinates.
    SetViewportOrgEx(dc, old.x, old.y, nullptr);
}

// ---------------------------------------------------------------------------
// Containers

HWND FormContainer::Create(HWND parent, int id, const RECT& bounds, DWORD style) {
    // Registers the class on the first call and returns nullptr if that fails. WS_EX_CONTROLPARENT
    // lets dialog keyboard navigation enter the children. WS_CLIPCHILDREN keeps the container's
    // paint off its children. The id passed as the menu handle becomes the child id that
    // FindFormControl matches with GetDlgCtrlID.
    if (!RegisterOwnClass(g_containerAtom, kClassName, WndProc)) return nullptr;
    return CreateWindowExA(WS_EX_CONTROLPARENT, kClassName, "", style | WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                           bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
}

// Null for any window that is not a FormContainer.
FormContainer* FormContainer::FromWindow(HWND window) {
    return WindowObjectOf<FormContainer>(window, g_containerAtom);
}

LRESULT CALLBACK FormContainer::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = WindowObjectFor<FormContainer>(window, message, [&] { return new FormContainer(window); });
    if (!self) return DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
        case WM_NCDESTROY:
            // Clears the window's slot before deleting, so no later lookup through GWLP_USERDATA
            // reaches the freed object.
            SetWindowLongPtrA(window, GWLP_USERDATA, 0);
            delete self;
            return DefWindowProcA(window, message, wParam, lParam);
        case WM_ERASEBKGND:
            // The paint covers everything; erasing first would only flicker.
            return 1;
        case WM_PAINT:
            // A container draws nothing of its own beyond the background: its colour, its picture
            // or its parent's pixels.
            PaintBuffered(window, [](HDC, const RECT&) {});
            return 0;
        case WM_SETCURSOR:
            if (SetFormCursor()) return TRUE;
            break;
        case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN:
        case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_MBUTTONUP:
            return MouseMessage(window, message, wParam, lParam, self->pressed_);
        case WM_COMMAND:
        case WM_NOTIFY:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORLISTBOX:
        case WM_HSCROLL:
        case WM_VSCROLL:
            // Child controls send these notifications and colour requests to their parent. The
            // callback returns true when it handled the message, and its result is then returned;
            // otherwise the message falls to DefWindowProc.
            if (g_events && g_events->ChildMessage) {
                LRESULT result = 0;
                if (g_events->ChildMessage(window, message, wParam, lParam, result)) return result;
            }
            break;
        default:
            break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// ---------------------------------------------------------------------------
// Labels

HWND FormLabel::Create(HWND parent, int id, const RECT& bounds, DWORD style, const std::string& caption,
                       bool clickArea) {
    if (!RegisterOwnClass(g_labelAtom, kClassName, WndProc)) return nullptr;
    // The caption is stored as the window text, which OnPaint reads back. Labels have no children,
    // so unlike containers there is no WS_CLIPCHILDREN.
    HWND window = CreateWindowExA(0, kClassName, caption.c_str(), style | WS_CHILD | WS_CLIPSIBLINGS, bounds.left,
                                  bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, parent,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr),
                                  nullptr);
    // ClickArea is set only after CreateWindowExA returns, so any message handled during creation
    // sees the default.
    if (auto* label = FromWindow(window)) label->ClickArea = clickArea;
    return window;
}

FormLabel* FormLabel::FromWindow(HWND window) { return WindowObjectOf<FormLabel>(window, g_labelAtom); }

LOGFONTA FormLabel::Face() const {
    LOGFONTA face = StandardFont();
    if (Bold) face.lfWeight = FW_BOLD;
    return face;
}

COLORREF FormLabel::TextColor(HDC background) const {
    // When disabled, the label samples 32 points of the background already painted into the
    // buffer, at the centres of an 8 by 4 grid. For a 160 by 18 label, x runs 10, 30 … 150 and y
    // is 2, 6, 11 and 15. Invalid samples are skipped. An average RelativeLuminance below 0.4
    // counts as dark and selects the lighter grey. With no valid sample, the background counts as
    // light.
    if (IsWindowEnabled(window_)) return ColorOf(ForeColor);
    // The system's grey reads on neither the dark link column nor the light
    // panels; a disabled text ("Run nightly scan ...") must still be read.
    RECT client;
    GetClientRect(window_, &client);
    double sum = 0;
    int samples = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            const COLORREF pixel = GetPixel(background, client.right * (2 * x + 1) / 16, client.bottom * (2 * y + 1) / 8);
            if (pixel == CLR_INVALID) continue;
            sum += RelativeLuminance(pixel);
            ++samples;
        }
    const bool dark = samples > 0 && sum / samples < 0.4;
    return dark ? RGB(140, 146, 160) : RGB(105, 105, 112);
}

void FormLabel::OnPaint() {
    PaintBuffered(window_, [this](HDC dc, const RECT& client) {
        // A click area paints only the background, so the skin shows through it unchanged.
        if (ClickArea) return;
        char text[4096];
        // Text longer than 4095 characters is cut off by GetWindowTextA.
        const int length = GetWindowTextA(window_, text, sizeof(text));
        const COLORREF color = TextColor(dc);
        LOGFONTA face = Face();
        GdiObject<HFONT> font(CreateFontIndirectA(&face));
        SelectGuard selectFont(dc, font.get());
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, color);
        RECT area = client;
        // DT_WORDBREAK wraps the text within the label's rectangle; DT_NOPREFIX shows '&'
        // literally instead of underlining the next character.
        DrawTextA(dc, text, length, &area, Align | DT_WORDBREAK | DT_NOPREFIX);
    });
}

LRESULT CALLBACK FormLabel::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = WindowObjectFor<FormLabel>(window, message, [&] { return new FormLabel(window); });
    if (!self) return DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
        case WM_NCDESTROY:
            SetWindowLongPtrA(window, GWLP_USERDATA, 0);
            delete self;
            return DefWindowProcA(window, message, wParam, lParam);
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            self->OnPaint();
            return 0;
        case WM_SETTEXT: {
            // This class draws its own text, so a new caption needs a repaint. FALSE skips
            // erasing, which WM_ERASEBKGND would ignore anyway.
            LRESULT result = DefWindowProcA(window, message, wParam, lParam);
            InvalidateRect(window, nullptr, FALSE);
            return result;
        }
        // A repaint makes TextColor choose between the fore colour and the readable grey.
        case WM_ENABLE:
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        case WM_SETCURSOR:
            // The form's cursor takes priority, then the hand for links; otherwise DefWindowProc
            // sets the class cursor.
            if (SetFormCursor()) return TRUE;
            if (self->Link) {
                SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_HAND)));
                return TRUE;
            }
            break;
        case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN:
        case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_MBUTTONUP:
            return MouseMessage(window, message, wParam, lParam, self->pressed_);
        default:
            break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace qov
