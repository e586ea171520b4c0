#include "ui/HijackPanel.h"

#include <memory>
#include <vector>

#include "core/ErrorHandler.h"
#include "ui/Panels.h"
#include "ui/XP_ProgressBar.h"
#include "ui/frmA.h"

namespace HijackPanel {
namespace {

constexpr int kHourglass = 11;
constexpr int kArrow = 1;

// The analyser's list, bar and labels on the form. The rows are kept here as
// well: the list shows four columns but not the Tag the filter and the
// scrubbed log need, and a list item's text ends at its first NUL where the
// log's line goes on.
class FormHijackView : public HijackView {
public:
    explicit FormHijackView(qov::frmA& form) : form_(form) {}

    long RowCount() const override { return static_cast<long>(rows_.size()); }
    HijackRow Row(long row) const override { return Has(row) ? rows_[row - 1] : HijackRow{}; }
    void AddRow(const HijackRow& row) override {
        rows_.push_back(row);
        qov::ListViewControl list = List();
        const long at = list.AddItem(row.Text);
        for (int column = 1; column <= 3; ++column) list.SetText(at, column + 1, row.SubItems[column]);
    }
    void SetSubItem(long row, int column, const std::string& text) override {
        if (!Has(row) || column < 1 || column > 3) return;
        rows_[row - 1].SubItems[column] = text;
        List().SetText(row, column + 1, text);
    }
    void RemoveRow(long row) override {
        if (!Has(row)) return;
        rows_.erase(rows_.begin() + (row - 1));
        List().Remove(row);
    }
    void ClearRows() override {
        rows_.clear();
        List().Clear();
    }
    void SetBarMax(long max) override {
        if (XP_ProgressBar* bar = form_.Bar("pb1")) bar->Max(max);
    }
    void SetBarValue(long value) override {
        if (XP_ProgressBar* bar = form_.Bar("pb1")) bar->Value(value);
    }
    long BarValue() const override {
        XP_ProgressBar* bar = form_.Bar("pb1");
        return bar ? bar->Value() : 0;
    }
    void SetCaption(const std::string& label, const std::string& text) override { form_.SetCaption(label, text); }
    bool NewLogWanted() const override { return form_.Value("chkHijackLog") == 1; }

private:
    bool Has(long row) const { return row >= 1 && row <= RowCount(); }
    qov::ListViewControl List() const { return form_.List("lvHijack"); }

    qov::frmA& form_;
    std::vector<HijackRow> rows_;
};

std::unique_ptr<FormHijackView> g_view;

}  // namespace

HijackView* FormView() { return g_view.get(); }

void lblhijack1_MouseUp() {
    qov::frmA* form = qov::frmA::Instance();
    if (!form || !g_view) return;
    qov::ErrorTrap trap("FRMA", "lblhijack1_MouseUp");
    std::string chosen;
    trap.Do([&] {
        qov::CommonDialog& dialog = form->CD1();
        // A cancelled dialog chooses nothing; the name another panel chose last is no choice.
        if (dialog.ShowOpen(form->hwnd())) chosen = dialog.FileName;
    });
    trap.Do([&] { form->SetMousePointer(kHourglass); });
    trap.Do([&] {
        if (!chosen.empty()) ReadHijackLog(*g_view, chosen);
    });
    trap.Do([&] { form->SetMousePointer(kArrow); });
}

void lblhijack2_Click() {}

void Attach(qov::frmA& form) {
    g_view = std::make_unique<FormHijackView>(form);
    form.OnMouseUp("lblhijack1", [] { lblhijack1_MouseUp(); });
}

}  // namespace HijackPanel
