// The folder-browse dialog, answered by the test as a user would.
#include <gtest/gtest.h>
#include <shlobj.h>

#include "DialogDriver.h"
#include "support/TestUtil.h"
#include "ui/SelectFolder.h"

using researchtest::DialogDriver;

TEST(SelectFolderName, CancelGivesEmptyText) {
    DialogDriver driver([](HWND dialog) { PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0); });
    EXPECT_EQ(qov::SelectFolderName(), "");
    EXPECT_TRUE(driver.Answered());
}

TEST(SelectFolderName, ChosenFolderComesBackAsItsPath) {
    testsupport::TempDir temp;
    const std::string folder = temp.Mkdir("Chosen Folder");
    DialogDriver driver([folder](HWND dialog) {
        // The dialog moves its selection to the folder, as a click in its tree would.
        SendMessageA(dialog, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(folder.c_str()));
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    const std::string chosen = qov::SelectFolderName();
    EXPECT_TRUE(driver.Answered());
    EXPECT_EQ(_stricmp(chosen.c_str(), folder.c_str()), 0) << chosen;
}

TEST(SelectFolderName, AFolderNamedOutsideTheCodePageComesBackAsAPathThatOpens) {
    testsupport::TempDir temp;
    const std::wstring file = temp.WriteWide(testsupport::Utf16(u8"юни\\a.txt"), "x");
    const std::wstring folder = file.substr(0, file.rfind(L'\\'));
    DialogDriver driver([folder](HWND dialog) {
        SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(folder.c_str()));
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    const std::string chosen = qov::SelectFolderName();
    EXPECT_TRUE(driver.Answered());
    EXPECT_TRUE(testsupport::SameFile(chosen + "\\a.txt", file)) << chosen;
}
