/*
 * Implements the shared GDI helpers: checked whole-number conversions that raise errOverflow, the
 * Picture that deletes its bitmap when destroyed, the default font and a field-by-field font
 * comparison, one-time class registration, and the luminance and contrast measures.
 */
#include "ui/GdiUtil.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Runtime.h"

namespace qov {

long CLng(double value) {
    // The default floating-point rounding mode rounds halves to even.
    if (!(value >= -2147483648.5 && value < 2147483647.5)) Raise(errOverflow);
    return static_cast<long>(std::nearbyint(value));
}

short CInt(long value) {
    if (value < -32768 || value > 32767) Raise(errOverflow);
    return static_cast<short>(value);
}

Picture::Picture(HBITMAP bitmap) : bitmap_(bitmap) {
    BITMAP info{};
    if (bitmap_ && GetObjectA(bitmap_, sizeof(info), &info)) {
        width_ = info.bmWidth;
        // A top-down bitmap reports a negative height, so the absolute value is kept; a null or
        // unreadable bitmap leaves both sizes 0.
        height_ = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
    }
}

Picture::~Picture() {
    if (bitmap_) DeleteObject(bitmap_);
}

LOGFONTA StandardFont() {
    LOGFONTA font{};
    // 8 points at the usual 96 pixels per inch.
    font.lfHeight = -MulDiv(8, 96, 72);
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfOutPrecision = OUT_DEFAULT_PRECIS;
    font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    font.lfQuality = DEFAULT_QUALITY;
    font.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    std::strcpy(font.lfFaceName, "MS Sans Serif");
    return font;
}

bool SameFont(const LOGFONTA& a, const LOGFONTA& b) {
    // Comparing fields rather than raw bytes means bytes after the face name's terminator play no
    // part.
    return a.lfHeight == b.lfHeight && a.lfWidth == b.lfWidth && a.lfEscapement == b.lfEscapement &&
           a.lfOrientation == b.lfOrientation && a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic &&
           a.lfUnderline == b.lfUnderline && a.lfStrikeOut == b.lfStrikeOut && a.lfCharSet == b.lfCharSet &&
           a.lfOutPrecision == b.lfOutPrecision && a.lfClipPrecision == b.lfClipPrecision &&
           a.lfQuality == b.lfQuality && a.lfPitchAndFamily == b.lfPitchAndFamily &&
           std::strncmp(a.lfFaceName, b.lfFaceName, LF_FACESIZE) == 0;
}

bool RegisterOwnClass(ATOM& classAtom, const char* className, WNDPROC windowProc, UINT style) {
    // A failed registration leaves the atom 0, so a later call tries again.
    if (classAtom) return true;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.style = style;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
    wc.lpszClassName = className;
    classAtom = RegisterClassExA(&wc);
    return classAtom != 0;
}

double RelativeLuminance(COLORREF color) {
    auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(GetRValue(color)) + 0.7152 * channel(GetGValue(color)) +
           0.0722 * channel(GetBValue(color));
}

double ContrastRatio(COLORREF a, COLORREF b) {
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    // Taking max and min makes the order of the arguments irrelevant: black on white gives 1.05 /
    // 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace qov
