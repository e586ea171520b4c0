// The typed wrappers through which the form's code reaches its native
// controls by name (frmA::List, Tree, ListBox, File1, Dir1, CD1): list views
// and trees as the panels count their rows and nodes, list boxes, the file
// and folder lists and the common Open dialog.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <map>
#include <string>
#include <vector>

namespace qov {

// A report-view list with check boxes (ListView1, lvADS, lvLSP, lvHijack).
// Rows and columns are counted from 1, as the panels count them.
class ListViewControl {
public:
    explicit ListViewControl(HWND window = nullptr) : window_(window) {}
    HWND hwnd() const { return window_; }

    void ClearColumns();
    // Adds a column at the end; returns its number (from 1).
    long AddColumn(const std::string& text, long width);
    long ColumnCount() const;
    std::string ColumnText(long column) const;

    void Clear();
    long Count() const;
    // Adds a row at the end with `text` in column 1; returns its row number.
    long AddItem(const std::string& text, int image = -1);
    void Remove(long row);
    std::string Text(long row, long column = 1) const;
    void SetText(long row, long column, const std::string& text);
    bool Checked(long row) const;
    void SetChecked(long row, bool checked);
    // The selected row (0 when none).
    long SelectedRow() const;
    void Select(long row);
    // Row text colour (0x00BBGGRR, -1 for the default).
    void SetRowColor(long row, long color);
    long RowColor(long row) const;
    void SetSmallImages(HIMAGELIST images);

private:
    HWND window_;
};

// A tree with check boxes whose nodes are found by a unique key (TV1).
class TreeViewControl {
public:
    explicit TreeViewControl(HWND window = nullptr) : window_(window) {}
    HWND hwnd() const { return window_; }

    void Clear();
    long Count() const;
    // Adds a node under `parentKey` ("" = a root node). A key that is already
    // in the tree is refused: returns false and adds nothing.
    bool Add(const std::string& parentKey, const std::string& key, const std::string& text);
    bool Exists(const std::string& key) const;
    void Remove(const std::string& key);
    std::string Text(const std::string& key) const;
    void SetText(const std::string& key, const std::string& text);
    long ForeColor(const std::string& key) const;  // -1: the default colour
    void SetForeColor(const std::string& key, long color);
    bool Checked(const std::string& key) const;
    void SetChecked(const std::string& key, bool checked);
    void SetExpanded(const std::string& key, bool expanded);
    // Keys of the root nodes / of a node's children, in tree order.
    std::vector<std::string> Roots() const;
    std::vector<std::string> Children(const std::string& key) const;
    std::string Parent(const std::string& key) const;  // "" for a root node
    // Every key in tree order (depth first).
    std::vector<std::string> Keys() const;
    std::string KeyOf(HTREEITEM item) const;

    // Called by the form.
    LRESULT OnCustomDraw(NMTVCUSTOMDRAW* draw);

private:
    HTREEITEM Item(const std::string& key) const;
    HWND window_;
    std::map<std::string, HTREEITEM> items_;
    std::map<HTREEITEM, std::string> keys_;
    std::map<HTREEITEM, long> colors_;
};

// A list box (List1, lFile). Items are indexed from 0.
class ListBoxControl {
public:
    explicit ListBoxControl(HWND window = nullptr) : window_(window) {}
    HWND hwnd() const { return window_; }
    void Clear();
    long Count() const;
    void AddItem(const std::string& text);
    void RemoveItem(long index);
    std::string Item(long index) const;
    bool Selected(long index) const;
    void SetSelected(long index, bool selected);

private:
    HWND window_;
};

// File1: the files of a folder that match a pattern. Several patterns are
// separated by ";" (blanks around them are ignored): "*.exe; *.dll".
class FileListBox {
public:
    std::string Path;     // the folder (with or without a final "\")
    std::string Pattern = "*.*";
    // Lists the folder again.
    void Refresh();
    long ListCount() const { return static_cast<long>(items_.size()); }
    // The file name (no folder), index from 0.
    std::string List(long index) const;

private:
    std::vector<std::string> items_;
};

// Dir1: the subfolders of a folder, each as a full path, index from 0.
class DirListBox {
public:
    std::string Path;
    void Refresh();
    long ListCount() const { return static_cast<long>(items_.size()); }
    std::string List(long index) const;

private:
    std::vector<std::string> items_;
};

// CD1: the common Open dialog.
class CommonDialog {
public:
    std::string DialogTitle;
    std::string Filter;      // "Text (*.txt)|*.txt|All (*.*)|*.*"
    std::string FileName;    // in: initial name; out: the chosen path
    std::string InitDir;
    // Shows the dialog over `owner`; false when the user cancels.
    bool ShowOpen(HWND owner);
};

}  // namespace qov
