// The analyser's view of the panel as plain data: rows, bar and captions
// a test reads back.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ui/HijackLog.h"

namespace hijacktest {

using HijackPanel::HijackRow;

class HijackData : public HijackPanel::HijackView {
public:
    std::vector<HijackRow> Rows;
    long BarMax = 100;
    long Bar = 0;
    std::map<std::string, std::string> Captions;
    bool NewLog = false;

    long RowCount() const override { return static_cast<long>(Rows.size()); }
    HijackRow Row(long row) const override {
        return row >= 1 && row <= RowCount() ? Rows[row - 1] : HijackRow{};
    }
    void AddRow(const HijackRow& row) override { Rows.push_back(row); }
    void SetSubItem(long row, int column, const std::string& text) override {
        if (row >= 1 && row <= RowCount() && column >= 1 && column <= 3) Rows[row - 1].SubItems[column] = text;
    }
    void RemoveRow(long row) override {
        if (row >= 1 && row <= RowCount()) Rows.erase(Rows.begin() + (row - 1));
    }
    void ClearRows() override { Rows.clear(); }
    void SetBarMax(long max) override { BarMax = max; }
    void SetBarValue(long value) override { Bar = value; }
    long BarValue() const override { return Bar; }
    void SetCaption(const std::string& label, const std::string& text) override { Captions[label] = text; }
    bool NewLogWanted() const override { return NewLog; }
};

}  // namespace hijacktest
