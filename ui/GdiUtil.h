// Small GDI helpers the window parts share: conversions of computed values to
// whole numbers, handles that free themselves, the picture object that forms,
// picture boxes and progress bars hold, and the object each window of the
// program's own classes carries.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <utility>

namespace qov {

// A fractional value as a 32-bit whole number: nearest integer, halves to the
// even neighbour (0.5 -> 0, 1.5 -> 2, -2.5 -> -2). Raises errOverflow (6)
// when the result does not fit, as the conversion of a too large value must.
long CLng(double value);

// A 32-bit value as a 16-bit one; raises errOverflow (6) when it does not fit.
short CInt(long value);

// A colour as GDI takes it: a negative value names a system colour.
inline COLORREF ColorOf(long color) {
    if (color < 0) return GetSysColor(static_cast<int>(color & 0x7FFFFFFF));
    return static_cast<COLORREF>(color);
}

// Readability of text on a background, as the web's accessibility rules
// measure it: the relative luminance of a colour (0 black to 1 white, sRGB
// channels linearised) and the contrast of two colours, (L1 + 0.05) /
// (L2 + 0.05) with L1 the lighter, from 1 to 21. Text wants 4.5 or more.
double RelativeLuminance(COLORREF color);
double ContrastRatio(COLORREF a, COLORREF b);

// The colour's red, green and blue bytes (0x00BBGGRR: red is the low byte).
inline int RedOf(long color) { return static_cast<int>(color & 0xFF); }
inline int GreenOf(long color) { return static_cast<int>((color >> 8) & 0xFF); }
inline int BlueOf(long color) { return static_cast<int>((color >> 16) & 0xFF); }

// Owns one GDI object (pen, brush, bitmap, region) and deletes it at the end.
template <class H>
class GdiObject {
public:
    GdiObject() = default;
    explicit GdiObject(H handle) : handle_(handle) {}
    ~GdiObject() { reset(); }
    GdiObject(GdiObject&& other) noexcept : handle_(other.release()) {}
    GdiObject& operator=(GdiObject&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;

    H get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    H release() { return std::exchange(handle_, nullptr); }
    void reset(H handle = nullptr) {
        if (handle_) DeleteObject(handle_);
        handle_ = handle;
    }

private:
    H handle_ = nullptr;
};

// Selects an object into a DC and puts the previous one back at the end, so
// the object can be deleted afterwards.
class SelectGuard {
public:
    SelectGuard(HDC dc, HGDIOBJ object) : dc_(dc), old_(object ? SelectObject(dc, object) : nullptr) {}
    ~SelectGuard() {
        if (old_) SelectObject(dc_, old_);
    }
    SelectGuard(const SelectGuard&) = delete;
    SelectGuard& operator=(const SelectGuard&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

// A memory DC compatible with the display, deleted at the end.
class MemoryDC {
public:
    MemoryDC() : dc_(CreateCompatibleDC(nullptr)) {}
    ~MemoryDC() {
        if (dc_) DeleteDC(dc_);
    }
    MemoryDC(const MemoryDC&) = delete;
    MemoryDC& operator=(const MemoryDC&) = delete;
    HDC get() const { return dc_; }

private:
    HDC dc_;
};

// A window's DC, released at the end.
class WindowDC {
public:
    explicit WindowDC(HWND window) : window_(window), dc_(GetDC(window)) {}
    ~WindowDC() {
        if (dc_) ReleaseDC(window_, dc_);
    }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
    HDC get() const { return dc_; }

private:
    HWND window_;
    HDC dc_;
};

// A loaded picture: a bitmap and its size. Holders share it (a form keeps the
// skin its picture box handed over); the bitmap goes when the last holder does.
class Picture {
public:
    // Takes ownership of `bitmap`.
    explicit Picture(HBITMAP bitmap);
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    HBITMAP Handle() const { return bitmap_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    HBITMAP bitmap_;
    int width_ = 0;
    int height_ = 0;
};
using PicturePtr = std::shared_ptr<const Picture>;


// Registers one of the program's own window classes (arrow cursor, this
// module) on the first call; `classAtom` keeps the class from then on. False
// when the class cannot be registered.
bool RegisterOwnClass(ATOM& classAtom, const char* className, WNDPROC windowProc, UINT style = 0);

// The object of type T a window of one of the program's own classes carries
// in its GWLP_USERDATA. At WM_NCCREATE the object is made by `make` and stored,
// and nullptr comes back (the message goes to the default procedure); for
// every later message the stored object, nullptr while there is none.
template <class T, class Make>
T* WindowObjectFor(HWND window, UINT message, Make make) {
    if (message == WM_NCCREATE) {
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(make()));
        return nullptr;
    }
    return reinterpret_cast<T*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

// The object of `window` when it is of the registered class `classAtom`;
// nullptr for any other window (and while the class is not registered).
template <class T>
T* WindowObjectOf(HWND window, ATOM classAtom) {
    if (!window || !classAtom || GetClassLongPtrA(window, GCW_ATOM) != classAtom) return nullptr;
    return reinterpret_cast<T*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

// The font a new control starts with: "MS Sans Serif", 8 points.
LOGFONTA StandardFont();
bool SameFont(const LOGFONTA& a, const LOGFONTA& b);

}  // namespace qov
