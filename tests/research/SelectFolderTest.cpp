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
    DialogDriver driver(DialogDriver::UntilDone{[folder](HWND dialog) {
        // The dialog moves its selection to the folder, as a click in its tree would.
        if (!SendMessageA(dialog, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(folder.c_str()))) return false;
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        return true;
    }});
    const std::string chosen = qov::SelectFolderName();
    EXPECT_TRUE(driver.Answered());
    EXPECT_EQ(_stricmp(chosen.c_str(), folder.c_str()), 0) << chosen;
}
