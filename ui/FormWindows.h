// The two window classes of our own that the main form is built from besides
// the common controls: the container (picture boxes and frames) and the label
// (text labels, links and the caption-less click areas over the skin).
//
// Neither draws a background of its own unless it has a back colour or a
// picture: it asks its parent to paint the part it covers, so labels and
// frames lie on the skin like printed text.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "ui/GdiUtil.h"

namespace qov {

// What a container or label tells the form; the form routes it by control name.
struct FormWindowEvents {
    std::function<void(HWND control, UINT button)> MouseDown;
    std::function<void(HWND control, UINT button, bool inside)> MouseUp;
    // WM_COMMAND, WM_NOTIFY and WM_CTLCOLOR* of native children, as their
    // parent (a container) receives them. True when handled, with `result`.
    std::function<bool(HWND container, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)> ChildMessage;
    // The cursor to show over the form's windows (nullptr: the class's own).
    std::function<HCURSOR()> Cursor;
};
void SetFormWindowEvents(const FormWindowEvents* events);
// Shows the form's cursor (the hourglass while the form is busy); false when
// the window's own cursor applies.
bool SetFormCursor();

// Paints what `window` shows as its background into `dc` (whose origin is the
// window's top-left corner): its back colour and picture, or, when it has
// neither, what its parent shows there.
void PaintBackground(HWND window, HDC dc);

// The private message with which the form paints its own background for a
// child: wParam = HDC whose origin is the form's top-left corner.
inline constexpr UINT kPaintBackgroundMessage = WM_APP + 20;

class FormContainer {
public:
    static constexpr const char* kClassName = "QOV_Container";
    static HWND Create(HWND parent, int id, const RECT& bounds, DWORD style);
    static FormContainer* FromWindow(HWND window);

    PicturePtr Picture;
    long BackColor = -1;  // -1: none (the parent shows through)

private:
    static LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    explicit FormContainer(HWND window) : window_(window) {}
    HWND window_;
public:
    bool pressed_ = false;
};

class FormLabel {
public:
    static constexpr const char* kClassName = "QOV_Label";
    // A click area draws nothing of its own.
    static HWND Create(HWND parent, int id, const RECT& bounds, DWORD style, const std::string& caption,
                       bool clickArea);
    static FormLabel* FromWindow(HWND window);

    long ForeColor = 0;
    long BackColor = -1;  // -1: transparent
    bool Bold = false;
    UINT Align = DT_LEFT;
    bool ClickArea = false;
    bool Link = false;  // shows the hand cursor

    // The font the label draws its text in (the form's font, bold or not).
    LOGFONTA Face() const;
    // The colour the text is drawn in over `background`, a DC holding what
    // lies behind the label (PaintBackground): the fore colour, or when the
    // label is disabled a grey that still reads on that background.
    COLORREF TextColor(HDC background) const;

private:
    static LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    explicit FormLabel(HWND window) : window_(window) {}
    void OnPaint();
    HWND window_;
    bool pressed_ = false;
};

}  // namespace qov
