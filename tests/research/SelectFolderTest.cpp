// The folder-browse dialog, answered by the test as a user would.
#include <gtest/gtest.h>
#include <shlobj.h>

#include "DialogDriver.h"
#include "support/TestUtil.h"
#include "ui/SelectFolder.h"

using researchtest::DialogDriver;

TEST(SelectFolderName, CancelGivesEmptyText) {
    DialogDriver driver([](HWND dialog) { PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0); });
    EXPECT_EQ(qov::SelectFolderName("Choose a folder"), "");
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
    const std::string chosen = qov::SelectFolderName("Choose a folder");
    EXPECT_TRUE(driver.Answered());
    EXPECT_EQ(_stricmp(chosen.c_str(), folder.c_str()), 0) << chosen;
}
