#include "ui/ControlWrappers.h"

#include <commdlg.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "core/AnsiNames.h"
#include "core/PathUtil.h"
#include "core/Runtime.h"
#include "core/TextUtil.h"
#include "ui/GdiUtil.h"

namespace qov {

namespace {

std::vector<std::string> SortedNoCase(std::vector<std::string> items) {
    std::sort(items.begin(), items.end(),
              [](const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) < 0; });
    items.erase(std::unique(items.begin(), items.end(),
                            [](const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) == 0; }),
                items.end());
    return items;
}

std::string FolderOf(const std::string& path) {
    if (!path.empty() && path.back() == '\\') return path;
    return path + "\\";
}

}  // namespace

// ---------------------------------------------------------------------------
// List view

void ListViewControl::ClearColumns() {
    while (ListView_DeleteColumn(window_, 0)) {
    }
}
long ListViewControl::AddColumn(const std::string& text, long width) {
    const long at = ColumnCount();
    LVCOLUMNA column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.pszText = const_cast<char*>(text.c_str());
    column.cx = static_cast<int>(width);
    column.iSubItem = static_cast<int>(at);
    SendMessageA(window_, LVM_INSERTCOLUMNA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&column));
    return ColumnCount();
}
long ListViewControl::ColumnCount() const {
    HWND header = ListView_GetHeader(window_);
    return header ? Header_GetItemCount(header) : 0;
}
std::string ListViewControl::ColumnText(long column) const {
    char text[260] = {};
    LVCOLUMNA info{};
    info.mask = LVCF_TEXT;
    info.pszText = text;
    info.cchTextMax = sizeof(text);
    SendMessageA(window_, LVM_GETCOLUMNA, static_cast<WPARAM>(column - 1), reinterpret_cast<LPARAM>(&info));
    return text;
}
void ListViewControl::Clear() { ListView_DeleteAllItems(window_); }
long ListViewControl::Count() const { return ListView_GetItemCount(window_); }
long ListViewControl::AddItem(const std::string& text, int image) {
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = Count();
    item.pszText = const_cast<char*>(text.c_str());
    item.lParam = -1;  // the row's text colour
    if (image >= 0) {
        item.mask |= LVIF_IMAGE;
        item.iImage = image;
    }
    const int at = static_cast<int>(SendMessageA(window_, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    return at < 0 ? 0 : at + 1;
}
void ListViewControl::Remove(long row) { ListView_DeleteItem(window_, row - 1); }
std::string ListViewControl::Text(long row, long column) const {
    std::string text(1024, '\0');
    LVITEMA item{};
    item.iSubItem = static_cast<int>(column - 1);
    item.pszText = text.data();
    item.cchTextMax = static_cast<int>(text.size());
    const auto length = SendMessageA(window_, LVM_GETITEMTEXTA, static_cast<WPARAM>(row - 1), reinterpret_cast<LPARAM>(&item));
    text.resize(static_cast<size_t>(std::max<LRESULT>(length, 0)));
    return text;
}
void ListViewControl::SetText(long row, long column, const std::string& text) {
    LVITEMA item{};
    item.iSubItem = static_cast<int>(column - 1);
    item.pszText = const_cast<char*>(text.c_str());
    SendMessageA(window_, LVM_SETITEMTEXTA, static_cast<WPARAM>(row - 1), reinterpret_cast<LPARAM>(&item));
}
bool ListViewControl::Checked(long row) const { return ListView_GetCheckState(window_, row - 1) != 0; }
void ListViewControl::SetChecked(long row, bool checked) { ListView_SetCheckState(window_, row - 1, checked); }
long ListViewControl::SelectedRow() const {
    const int at = ListView_GetNextItem(window_, -1, LVNI_SELECTED);
    return at < 0 ? 0 : at + 1;
}
void ListViewControl::Select(long row) {
    ListView_SetItemState(window_, -1, 0, LVIS_SELECTED);
    if (row > 0) ListView_SetItemState(window_, row - 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}
void ListViewControl::SetRowColor(long row, long color) {
    LVITEMA item{};
    item.mask = LVIF_PARAM;
    item.iItem = static_cast<int>(row - 1);
    item.lParam = color;
    SendMessageA(window_, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    ListView_RedrawItems(window_, row - 1, row - 1);
}
long ListViewControl::RowColor(long row) const {
    LVITEMA item{};
    item.mask = LVIF_PARAM;
    item.iItem = static_cast<int>(row - 1);
    SendMessageA(window_, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    return static_cast<long>(item.lParam);
}
void ListViewControl::SetSmallImages(HIMAGELIST images) { ListView_SetImageList(window_, images, LVSIL_SMALL); }

// ---------------------------------------------------------------------------
// Tree view

void TreeViewControl::Clear() {
    TreeView_DeleteAllItems(window_);
    items_.clear();
    keys_.clear();
    colors_.clear();
}
long TreeViewControl::Count() const { return static_cast<long>(TreeView_GetCount(window_)); }
HTREEITEM TreeViewControl::Item(const std::string& key) const {
    auto it = items_.find(key);
    return it == items_.end() ? nullptr : it->second;
}
bool TreeViewControl::Add(const std::string& parentKey, const std::string& key, const std::string& text) {
    if (items_.count(key)) return false;
    HTREEITEM parent = TVI_ROOT;
    if (!parentKey.empty()) {
        parent = Item(parentKey);
        if (!parent) return false;
    }
    TVINSERTSTRUCTA insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = const_cast<char*>(text.c_str());
    auto item = reinterpret_cast<HTREEITEM>(SendMessageA(window_, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
    if (!item) return false;
    items_[key] = item;
    keys_[item] = key;
    return true;
}
bool TreeViewControl::Exists(const std::string& key) const { return items_.count(key) != 0; }
void TreeViewControl::Remove(const std::string& key) {
    HTREEITEM item = Item(key);
    if (!item) return;
    // The node's children go with it.
    std::vector<std::string> gone;
    std::vector<HTREEITEM> stack{item};
    while (!stack.empty()) {
        HTREEITEM at = stack.back();
        stack.pop_back();
        gone.push_back(KeyOf(at));
        for (HTREEITEM child = TreeView_GetChild(window_, at); child; child = TreeView_GetNextSibling(window_, child))
            stack.push_back(child);
    }
    TreeView_DeleteItem(window_, item);
    for (const auto& k : gone) {
        auto it = items_.find(k);
        if (it == items_.end()) continue;
        keys_.erase(it->second);
        colors_.erase(it->second);
        items_.erase(it);
    }
}
std::string TreeViewControl::Text(const std::string& key) const {
    HTREEITEM item = Item(key);
    if (!item) return {};
    std::string text(4096, '\0');
    TVITEMA info{};
    info.mask = TVIF_TEXT;
    info.hItem = item;
    info.pszText = text.data();
    info.cchTextMax = static_cast<int>(text.size());
    SendMessageA(window_, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&info));
    text.resize(strlen(text.c_str()));
    return text;
}
void TreeViewControl::SetText(const std::string& key, const std::string& text) {
    HTREEITEM item = Item(key);
    if (!item) return;
    TVITEMA info{};
    info.mask = TVIF_TEXT;
    info.hItem = item;
    info.pszText = const_cast<char*>(text.c_str());
    SendMessageA(window_, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&info));
}
long TreeViewControl::ForeColor(const std::string& key) const {
    HTREEITEM item = Item(key);
    auto it = colors_.find(item);
    return it == colors_.end() ? -1 : it->second;
}
void TreeViewControl::SetForeColor(const std::string& key, long color) {
    HTREEITEM item = Item(key);
    if (!item) return;
    colors_[item] = color;
    RECT area;
    if (TreeView_GetItemRect(window_, item, &area, FALSE)) InvalidateRect(window_, &area, FALSE);
}
bool TreeViewControl::Checked(const std::string& key) const {
    HTREEITEM item = Item(key);
    return item && TreeView_GetCheckState(window_, item) == 1;
}
void TreeViewControl::SetChecked(const std::string& key, bool checked) {
    if (HTREEITEM item = Item(key)) TreeView_SetCheckState(window_, item, checked);
}
void TreeViewControl::SetExpanded(const std::string& key, bool expanded) {
    if (HTREEITEM item = Item(key)) TreeView_Expand(window_, item, expanded ? TVE_EXPAND : TVE_COLLAPSE);
}
std::vector<std::string> TreeViewControl::Roots() const { return Children(""); }
std::vector<std::string> TreeViewControl::Children(const std::string& key) const {
    std::vector<std::string> result;
    HTREEITEM first = key.empty() ? TreeView_GetRoot(window_) : nullptr;
    if (!key.empty()) {
        HTREEITEM item = Item(key);
        if (!item) return result;
        first = TreeView_GetChild(window_, item);
    }
    for (HTREEITEM at = first; at; at = TreeView_GetNextSibling(window_, at)) result.push_back(KeyOf(at));
    return result;
}
std::string TreeViewControl::Parent(const std::string& key) const {
    HTREEITEM item = Item(key);
    if (!item) return {};
    HTREEITEM parent = TreeView_GetParent(window_, item);
    return parent ? KeyOf(parent) : std::string();
}
std::vector<std::string> TreeViewControl::Keys() const {
    std::vector<std::string> result;
    std::function<void(const std::string&)> walk = [&](const std::string& key) {
        for (const auto& child : Children(key)) {
            result.push_back(child);
            walk(child);
        }
    };
    walk("");
    return result;
}
std::string TreeViewControl::KeyOf(HTREEITEM item) const {
    auto it = keys_.find(item);
    return it == keys_.end() ? std::string() : it->second;
}
LRESULT TreeViewControl::OnCustomDraw(NMTVCUSTOMDRAW* draw) {
    switch (draw->nmcd.dwDrawStage) {
        case CDDS_PREPAINT:
            return CDRF_NOTIFYITEMDRAW;
        case CDDS_ITEMPREPAINT: {
            auto it = colors_.find(reinterpret_cast<HTREEITEM>(draw->nmcd.dwItemSpec));
            if (it != colors_.end() && it->second >= 0 && !(draw->nmcd.uItemState & CDIS_SELECTED))
                draw->clrText = ColorOf(it->second);
            return CDRF_DODEFAULT;
        }
        default:
            return CDRF_DODEFAULT;
    }
}

// ---------------------------------------------------------------------------
// List box

void ListBoxControl::Clear() { SendMessageA(window_, LB_RESETCONTENT, 0, 0); }
long ListBoxControl::Count() const {
    const auto count = SendMessageA(window_, LB_GETCOUNT, 0, 0);
    return count < 0 ? 0 : static_cast<long>(count);
}
void ListBoxControl::AddItem(const std::string& text) {
    SendMessageA(window_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}
void ListBoxControl::RemoveItem(long index) { SendMessageA(window_, LB_DELETESTRING, static_cast<WPARAM>(index), 0); }
std::string ListBoxControl::Item(long index) const {
    const auto length = SendMessageA(window_, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length < 0) return {};
    std::string text(static_cast<size_t>(length) + 1, '\0');
    SendMessageA(window_, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    return text;
}
bool ListBoxControl::Selected(long index) const {
    return SendMessageA(window_, LB_GETSEL, static_cast<WPARAM>(index), 0) > 0;
}
void ListBoxControl::SetSelected(long index, bool selected) {
    const bool multi = (GetWindowLongPtrA(window_, GWL_STYLE) & (LBS_EXTENDEDSEL | LBS_MULTIPLESEL)) != 0;
    if (multi)
        SendMessageA(window_, LB_SETSEL, selected, static_cast<LPARAM>(index));
    else
        SendMessageA(window_, LB_SETCURSEL, selected ? static_cast<WPARAM>(index) : static_cast<WPARAM>(-1), 0);
}

// ---------------------------------------------------------------------------
// File and folder lists

void FileListBox::Refresh() {
    items_.clear();
    if (Path.empty()) return;
    std::vector<std::string> found;
    std::string patterns = Pattern.empty() ? "*.*" : Pattern;
    size_t start = 0;
    while (start <= patterns.size()) {
        size_t end = patterns.find(';', start);
        if (end == std::string::npos) end = patterns.size();
        const std::string pattern = Trim(patterns.substr(start, end - start));
        start = end + 1;
        if (pattern.empty()) continue;
        WIN32_FIND_DATAA data;
        HANDLE find = FindFirstFileA((FolderOf(Path) + pattern).c_str(), &data);
        if (find == INVALID_HANDLE_VALUE) continue;
        do {
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) found.push_back(data.cFileName);
        } while (FindNextFileA(find, &data));
        FindClose(find);
    }
    items_ = SortedNoCase(std::move(found));
}
std::string FileListBox::List(long index) const {
    if (index < 0 || index >= ListCount()) Raise(errSubscript);
    return items_[static_cast<size_t>(index)];
}

void DirListBox::Refresh() {
    items_.clear();
    if (!Path.empty()) items_ = ModGeneral::FolderSubfolders(Path);
}
std::string DirListBox::List(long index) const {
    if (index < 0 || index >= ListCount()) Raise(errSubscript);
    return items_[static_cast<size_t>(index)];
}

bool CommonDialog::ShowOpen(HWND owner) {
    // The wide dialog, its answer through AnsiPath: a file named outside the
    // code page comes back as a path that opens, not one with "?" in it.
    std::wstring filter = Widen(Filter.empty() ? "All Files (*.*)|*.*" : Filter);
    std::replace(filter.begin(), filter.end(), L'|', L'\0');
    filter.push_back(L'\0');
    filter.push_back(L'\0');
    const std::wstring start = WidePath(FileName);
    std::wstring file(MAX_PATH * 4, L'\0');
    std::copy_n(start.begin(), std::min(start.size(), file.size() - 1), file.begin());
    const std::wstring title = Widen(DialogTitle);
    const std::wstring initDir = WidePath(InitDir);
    OPENFILENAMEW open{};
    open.lStructSize = sizeof(open);
    open.hwndOwner = owner;
    open.lpstrFilter = filter.c_str();
    open.lpstrFile = file.data();
    open.nMaxFile = static_cast<DWORD>(file.size());
    open.lpstrTitle = DialogTitle.empty() ? nullptr : title.c_str();
    open.lpstrInitialDir = InitDir.empty() ? nullptr : initDir.c_str();
    open.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER | OFN_PATHMUSTEXIST;
    if (!GetOpenFileNameW(&open)) {
        // A cancelled dialog chooses nothing, not the previous file again.
        FileName.clear();
        return false;
    }
    FileName = AnsiPath(file.c_str());
    return true;
}

}  // namespace qov
