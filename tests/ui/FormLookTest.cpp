// The main form as a reader meets it: every text of the control table can be
// read on the skin behind it, fits its rectangle in the font the label draws
// with, and no control sticks out of its panel. The form is the program's
// own, built from the same table and skins that qov.exe links.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "support/TestUtil.h"
#include "support/ValueGuard.h"
#include "ui/FormControls.h"
#include "ui/FormWindows.h"
#include "ui/GdiUtil.h"
#include "ui/frmA.h"

using qov::ControlKind;
using qov::ControlSpec;
using qov::frmA;

namespace {

constexpr double kReadable = 4.5;

// What lies behind a control: its parent's skin (or fill) as the control
// paints it beneath its text, in a 32-bit bitmap read back exactly.
class Behind {
public:
    explicit Behind(HWND control) {
        GetClientRect(control, &size_);
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), size_.right, -size_.bottom, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        old_ = SelectObject(dc_, bitmap_);
        qov::PaintBackground(control, dc_);
        GdiFlush();
        pixels_ = static_cast<const DWORD*>(bits);
    }
    ~Behind() {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    HDC dc() const { return dc_; }
    // The lowest contrast of `color` against any pixel behind the control.
    double WorstContrast(COLORREF color) const {
        double worst = 21;
        for (int i = 0; i < size_.right * size_.bottom; ++i) {
            const DWORD p = pixels_[i];
            worst = std::min(worst, qov::ContrastRatio(color, RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF)));
        }
        return worst;
    }

private:
    RECT size_{};
    HDC dc_ = CreateCompatibleDC(nullptr);
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    const DWORD* pixels_ = nullptr;
};

bool IsLinkFrame(const std::string& parent) {
    if (parent == "frmenu") return true;
    for (const auto& panel : qov::PanelTable())
        if (parent == panel.Frame) return true;
    return false;
}

// The colours the program gives a label while it runs, beyond its design
// colour: the links take the link, selected and idle colours; the uploads'
// counter turns white, and orange while the service is asked about a folder;
// "Is currently running" turns amber or dark.
std::vector<long> ColoursOf(const ControlSpec& spec) {
    std::vector<long> colours{spec.ForeColor < 0 ? 0 : spec.ForeColor};
    if (IsLinkFrame(spec.Parent))
        colours.insert(colours.end(), {qov::kLinkColor, qov::kSelectedLinkColor, qov::kIdleLinkColor});
    const std::string name = spec.Name;
    if (name == "Label3") colours.insert(colours.end(), {RGB(255, 255, 255), RGB(239, 167, 47)});
    if (name == "lblkrunning") colours.insert(colours.end(), {RGB(153, 84, 0), RGB(87, 78, 94)});
    return colours;
}

// The longest texts the program puts into a label besides its caption, with
// counters of five digits. Texts that carry a path or a host name have no
// longest form and are left out; their labels wrap them.
const std::map<std::string, std::vector<std::string>>& LongestTexts() {
    static const std::map<std::string, std::vector<std::string>> texts = {
        {"Label1",
         {"Gathering Browser Helper Objects (BHO)....", "Reading Distribution Registry Keys...",
          "Inspecting Active Applications...", "Reading File Properties....", "Sending Hash Properties"}},
        {"Label2",
         {"Click the 'Start Scan' link below to have QOV begin to analyze your computer....",
          "Please review your scan results in your browser. You can select the Spyware Files you want removed from "
          "the results provided online.",
          "File Upload Incomplete: 99999 files are still waiting to be sent."}},
        {"Label3", {"99999  of 99999", "Asking Quendrix..."}},
        {"Label6", {"Total Processes: 99999"}},
        {"Label7", {"Total Modules: 99999"}},
        {"Label8", {"Processes Filtered: 99999"}},
        {"lblMem",
         {"Click the 'Scan Memory' link to the bottom left. After that has comleted you can filter out all the safe "
          "data by clicking 'Show Only Malware'",
          "Select 'Show Only Malware from the link below. Each file listed will be compared against the Quendrix "
          "online Database. Safe files will be removed from view leaving only suspect and known malware files.",
          "No spyware was found to be active in memory."}},
        {"lblHijackGood", {"99999 Items found safe and removed from View"}},
        {"lblHijackBad", {"99999 Identified Malware"}},
        {"lblHijackSkip", {"99999 Items Skipped"}},
        {"lblAction", {"Alternate Data Stream scan results are displayed below."}},
        {"lblCurrentAction",
         {"QOV Spyware Scan", "Remove Malware from Memory ", "Hijack This Log Analyzer",
          "Alternate Directory System Scan", "Internet Connection Tester...", "File Researcher",
          "QOV Settings and Options"}},
        {"Label26", {"QOV Vantor Version 99999.99999.99999"}},
    };
    return texts;
}

class FormLook : public ::testing::Test {
protected:
    void SetUp() override {
        ModMain::SilentMode = false;
        form = frmA::Create();
        form->Load();
    }
    void TearDown() override { frmA::Destroy(); }
    std::vector<const ControlSpec*> Labels() const {
        std::vector<const ControlSpec*> labels;
        for (const auto& spec : qov::FormControlTable())
            if (spec.Kind == ControlKind::Label) labels.push_back(&spec);
        return labels;
    }

    testsupport::RegKeyGuard product{HKEY_LOCAL_MACHINE, qov::kProductKey};
    testsupport::ValueGuard run{HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "QOV"};
    testsupport::SeamRecorder seams;
    testsupport::Restore<bool> silent{ModMain::SilentMode};
    frmA* form = nullptr;
};

}  // namespace

TEST_F(FormLook, EveryLabelColourReadsOnTheSkinBehindIt) {
    for (const ControlSpec* spec : Labels()) {
        HWND window = form->Control(spec->Name);
        auto* label = qov::FormLabel::FromWindow(window);
        ASSERT_NE(label, nullptr) << spec->Name;
        Behind behind(window);
        const bool wasEnabled = IsWindowEnabled(window);
        const long design = form->ForeColor(spec->Name);
        for (long colour : ColoursOf(*spec)) {
            form->SetForeColor(spec->Name, colour);
            for (bool enabled : {true, false}) {
                // Disabled labels too: "Run nightly scan ..." must be read before it is ticked.
                EnableWindow(window, enabled);
                const COLORREF drawn = label->TextColor(behind.dc());
                EXPECT_GE(behind.WorstContrast(drawn), kReadable)
                    << spec->Name << " colour " << std::hex << drawn << (enabled ? "" : " (disabled)");
            }
        }
        EnableWindow(window, wasEnabled);
        form->SetForeColor(spec->Name, design);
    }
}

TEST_F(FormLook, TickBoxCaptionsReadOnTheirFill) {
    for (const auto& spec : qov::FormControlTable()) {
        if (spec.Kind != ControlKind::CheckBox || !*spec.Caption) continue;
        const long back = form->BackColor(spec.Name) >= 0 ? form->BackColor(spec.Name) : RGB(246, 248, 251);
        EXPECT_GE(qov::ContrastRatio(qov::ColorOf(form->ForeColor(spec.Name)), back), kReadable) << spec.Name;
        // A box in the dark link column is filled with the column's colour.
        if (IsLinkFrame(spec.Parent)) {
            EXPECT_EQ(back, qov::kColumnColor) << spec.Name;
        }
    }
}

// The uploads' counter in white, as the scan sets it: readable where the
// panel's skin puts it.
TEST_F(FormLook, TheUploadCounterIsReadableInWhite) {
    form->SetForeColor("Label3", RGB(255, 255, 255));
    Behind behind(form->Control("Label3"));
    EXPECT_GE(behind.WorstContrast(RGB(255, 255, 255)), kReadable);
}

TEST_F(FormLook, EveryLabelsLongestTextFitsItsRectangle) {
    HDC dc = CreateCompatibleDC(nullptr);
    for (const ControlSpec* spec : Labels()) {
        auto* label = qov::FormLabel::FromWindow(form->Control(spec->Name));
        ASSERT_NE(label, nullptr) << spec->Name;
        std::vector<std::string> texts{spec->Caption, form->Caption(spec->Name)};
        if (auto it = LongestTexts().find(spec->Name); it != LongestTexts().end())
            texts.insert(texts.end(), it->second.begin(), it->second.end());
        // The font the label selects when it paints, as Wine substitutes it.
        LOGFONTA face = label->Face();
        HFONT font = CreateFontIndirectA(&face);
        HGDIOBJ old = SelectObject(dc, font);
        for (const std::string& text : texts) {
            if (text.empty()) continue;
            RECT area{0, 0, spec->Width, 0};
            DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &area,
                      DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | label->Align);
            EXPECT_LE(area.bottom, spec->Height) << spec->Name << ": \"" << text << "\" needs more lines";
            EXPECT_LE(area.right, spec->Width) << spec->Name << ": \"" << text << "\" is too wide";
        }
        SelectObject(dc, old);
        DeleteObject(font);
    }
    DeleteDC(dc);
}

// Every control lies inside its container; a panel's controls end above the
// band at the panel skin's foot. The two filter boxes of the memory panel lie
// below their frame's visible area by design: always ticked, never seen.
TEST_F(FormLook, NoControlSticksOutOfItsPanel) {
    constexpr int kPanelFoot = 398;  // where the panel skin's bottom band begins
    const std::set<std::string> unseenByDesign = {"chkwl", "chksafe"};
    std::set<std::string> panels;
    for (const auto& panel : qov::PanelTable()) panels.insert(panel.Picture);
    for (const auto& spec : qov::FormControlTable()) {
        if (!*spec.Parent || unseenByDesign.count(spec.Name)) continue;
        if (spec.Kind == ControlKind::Timer || spec.Kind == ControlKind::ImageList) continue;
        const ControlSpec* parent = qov::FindControlSpec(spec.Parent);
        ASSERT_NE(parent, nullptr) << spec.Name;
        const int bottom = panels.count(parent->Name) ? kPanelFoot : parent->Height;
        EXPECT_GE(spec.X, 0) << spec.Name;
        EXPECT_GE(spec.Y, 0) << spec.Name;
        EXPECT_LE(spec.X + spec.Width, parent->Width) << spec.Name << " in " << parent->Name;
        EXPECT_LE(spec.Y + spec.Height, bottom) << spec.Name << " in " << parent->Name;
        // The real window has the table's size: nothing cut by its creation.
        RECT shown{};
        GetWindowRect(form->Control(spec.Name), &shown);
        EXPECT_EQ(shown.bottom - shown.top, spec.Height) << spec.Name;
    }
}
