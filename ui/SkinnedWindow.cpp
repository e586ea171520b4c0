#include "ui/SkinnedWindow.h"

#include "core/ErrorHandler.h"
#include "core/Runtime.h"

namespace {

ATOM g_classAtom = 0;

}  // namespace

// ---------------------------------------------------------------------------
// The window

bool SkinnedWindow::RegisterWindowClass() { return qov::RegisterOwnClass(g_classAtom, kClassName, WndProc); }

SkinnedWindow* SkinnedWindow::Create(const std::string& caption, const RECT& bounds, HICON icon) {
    if (!RegisterWindowClass()) return nullptr;
    // No frame and no caption: the skin is all there is. Children are clipped
    // so painting the skin never covers the panels on it.
    HWND window = CreateWindowExA(0, kClassName, caption.c_str(), WS_POPUP | WS_CLIPCHILDREN,
                                  bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top,
                                  nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!window) return nullptr;
    if (icon) {
        SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }
    return FromWindow(window);
}

SkinnedWindow* SkinnedWindow::FromWindow(HWND window) {
    return qov::WindowObjectOf<SkinnedWindow>(window, g_classAtom);
}

void SkinnedWindow::Picture(qov::PicturePtr picture) {
    Picture_ = std::move(picture);
    InvalidateRect(window_, nullptr, FALSE);
}

void SkinnedWindow::BackColor(long color) {
    BackColor_ = color;
    InvalidateRect(window_, nullptr, FALSE);
}

void SkinnedWindow::DragWindow(HWND window) {
    // Let go of the mouse and tell the window its caption was pressed: the
    // system then moves the window with the mouse until the button is released.
    ReleaseCapture();
    SendMessageA(window, WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

void SkinnedWindow::OnPaint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window_, &paint);
    RECT client;
    GetClientRect(window_, &client);
    qov::GdiObject<HBRUSH> back(CreateSolidBrush(qov::ColorOf(BackColor_)));
    if (back) FillRect(dc, &client, back.get());
    if (Picture_) {
        qov::MemoryDC source;
        qov::SelectGuard select(source.get(), Picture_->Handle());
        BitBlt(dc, 0, 0, Picture_->Width(), Picture_->Height(), source.get(), 0, 0, SRCCOPY);
    }
    EndPaint(window_, &paint);
}

LRESULT CALLBACK SkinnedWindow::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = qov::WindowObjectFor<SkinnedWindow>(window, message, [&] { return new SkinnedWindow(window); });
    if (!self) return DefWindowProcA(window, message, wParam, lParam);

    if (message == WM_NCDESTROY) {
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        delete self;
        return DefWindowProcA(window, message, wParam, lParam);
    }
    if (self->Handler) {
        LRESULT result = 0;
        if (self->Handler(window, message, wParam, lParam, result)) return result;
    }
    switch (message) {
        case WM_ERASEBKGND:
            // The paint fills everything; erasing first would only flicker.
            return 1;
        case WM_PAINT:
            self->OnPaint();
            return 0;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            DragWindow(window);
            return 0;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

// ---------------------------------------------------------------------------
// Shaping

namespace ModMain {

void createSkinnedForm(SkinnedWindow& form, PictureBox& picture, long& transparentColor) {
    qov::ErrorTrap trap("Modmain", "createSkinnedForm");
    // Without a picture there is nothing to cut the window from: every step
    // that needs it fails, and the window is shown unshaped.
    auto needPicture = [&] {
        if (!picture.Picture) qov::Raise(qov::errObjectNotSet);
    };
    HWND window = form.hwnd();

    // Hidden while it is shaped, so no half-cut outline is ever drawn.
    trap.Do([&] { ShowWindow(window, SW_HIDE); });
    trap.Do([&] {
        needPicture();
        form.Picture(picture.Picture);
        SetWindowPos(window, nullptr, 0, 0, picture.Picture->Width(), picture.Picture->Height(),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    });

    qov::GdiObject<HRGN> region(CreateRectRgn(0, 0, 0, 0));
    qov::MemoryDC pixels;
    HGDIOBJ previous = nullptr;
    trap.Do([&] {
        needPicture();
        previous = SelectObject(pixels.get(), picture.Picture->Handle());
    });

    long width = 0, height = 0;
    trap.Do([&] {
        needPicture();
        width = picture.Picture->Width();
        height = picture.Picture->Height();
    });
    trap.Do([&] {
        if (transparentColor < 1) transparentColor = static_cast<long>(GetPixel(pixels.get(), 0, 0));
    });

    // One rectangle per horizontal run of pixels that are not the key colour.
    const COLORREF key = static_cast<COLORREF>(transparentColor);
    for (long y = 0; y < height; ++y) {
        trap.Do([&] {
            long x = 0;
            while (x < width) {
                if (GetPixel(pixels.get(), x, y) == key) {
                    ++x;
                    continue;
                }
                const long start = x;
                while (x < width && GetPixel(pixels.get(), x, y) != key) ++x;
                qov::GdiObject<HRGN> run(CreateRectRgn(start, y, x, y + 1));
                CombineRgn(region.get(), region.get(), run.get(), RGN_OR);
            }
        });
    }

    trap.Do([&] {
        needPicture();
        // On success the window owns the region.
        if (SetWindowRgn(window, region.get(), TRUE)) region.release();
    });
    if (previous) SelectObject(pixels.get(), previous);
    trap.Do([&] { picture.Picture.reset(); });
    trap.Do([&] { ShowWindow(window, SW_SHOW); });
}

}  // namespace ModMain
