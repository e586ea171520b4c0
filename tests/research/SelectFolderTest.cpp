// The folder-browse dialog, answered by the test as a user would.
#include <gtest/gtest.h>
#include <shlobj.h>
#include <commctrl.h>

#include <string>

#include "DialogDriver.h"
#include "support/TestUtil.h"
#include "ui/SelectFolder.h"

using researchtest::DialogDriver;

namespace {

// The text of the selected item of the dialog's folder tree.
std::string SelectedTreeItem(HWND dialog) {
    HWND tree = FindWindowExA(dialog, nullptr, "SysTreeView32", nullptr);
    if (!tree) return {};
    char text[MAX_PATH] = {};
    TVITEMA item{};
    item.mask = TVIF_TEXT;
    item.hItem = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    item.pszText = text;
    item.cchTextMax = MAX_PATH;
    if (!item.hItem || !SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return {};
    return text;
}

std::wstring SelectedTreeItemW(HWND dialog) {
    HWND tree = FindWindowExA(dialog, nullptr, "SysTreeView32", nullptr);
    if (!tree) return {};
    wchar_t text[MAX_PATH] = {};
    TVITEMW item{};
    item.mask = TVIF_TEXT;
    item.hItem = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    item.pszText = text;
    item.cchTextMax = MAX_PATH;
    if (!item.hItem || !SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return {};
    return text;
}

}  // namespace

TEST(SelectFolderName, CancelGivesEmptyText) {
    DialogDriver driver([](HWND dialog) { PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0); });
    EXPECT_EQ(qov::SelectFolderName("Choose a folder"), "");
    EXPECT_TRUE(driver.Answered());
}

TEST(SelectFolderName, ChosenFolderComesBackAsItsPath) {
    // The dialog selects a path by walking its tree and comparing each folder
    // on the way, time stamps included, with the parsed path: a folder that
    // changes meanwhile (the shared temporary folder, which every program of
    // the prefix writes) makes it refuse the selection, and OK then gives the
    // Desktop. So the chosen folder sits where nothing else writes, and the
    // test clicks OK only once the dialog has taken the selection.
    char drive[MAX_PATH] = {};
    GetWindowsDirectoryA(drive, MAX_PATH);
    const std::string quiet = std::string(drive, 3) + "qovselect_" + std::to_string(GetCurrentProcessId());
    testsupport::RemoveTree(quiet);
    ASSERT_TRUE(CreateDirectoryA(quiet.c_str(), nullptr));
    const std::string folder = quiet + "\\Chosen Folder";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    struct Cleanup {
        std::string path;
        ~Cleanup() { testsupport::RemoveTree(path); }
    } cleanup{quiet};
    int tries = 0;
    DialogDriver driver(DialogDriver::UntilDone{[folder, &tries](HWND dialog) {
        // The dialog moves its selection to the folder, as a click in its tree would.
        SendMessageA(dialog, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(folder.c_str()));
        // Its answer to the message says nothing; its tree shows whether it
        // took the selection. After a few refusals OK goes anyway, and the
        // path that comes back tells what the dialog held.
        if (SelectedTreeItem(dialog) != "Chosen Folder" && ++tries < 20) return false;
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        return true;
    }});
    const std::string chosen = qov::SelectFolderName("Choose a folder");
    EXPECT_TRUE(driver.Answered());
    EXPECT_EQ(_stricmp(chosen.c_str(), folder.c_str()), 0) << chosen;
}

TEST(SelectFolderName, AFolderNamedOutsideTheCodePageComesBackAsAPathThatOpens) {
    // Where nothing else writes, for the reason the test above gives.
    wchar_t drive[MAX_PATH] = {};
    GetWindowsDirectoryW(drive, MAX_PATH);
    const std::wstring quiet = std::wstring(drive, 3) + L"qovselectw_" + std::to_wstring(GetCurrentProcessId());
    const std::wstring name = testsupport::Utf16(u8"юни");
    const std::wstring folder = quiet + L"\\" + name;
    testsupport::RemoveTree(std::string(quiet.begin(), quiet.end()));  // a plain ASCII path
    ASSERT_TRUE(CreateDirectoryW(quiet.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring file = folder + L"\\a.txt";
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    struct Cleanup {
        std::wstring file, folder, quiet;
        ~Cleanup() {
            DeleteFileW(file.c_str());
            RemoveDirectoryW(folder.c_str());
            RemoveDirectoryW(quiet.c_str());
        }
    } cleanup{file, folder, quiet};
    int tries = 0;
    DialogDriver driver(DialogDriver::UntilDone{[&folder, &name, &tries](HWND dialog) {
        SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(folder.c_str()));
        if (SelectedTreeItemW(dialog) != name && ++tries < 20) return false;
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        return true;
    }});
    const std::string chosen = qov::SelectFolderName("Choose a folder");
    EXPECT_TRUE(driver.Answered());
    EXPECT_TRUE(testsupport::SameFile(chosen + "\\a.txt", file)) << chosen;
}
