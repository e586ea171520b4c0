// The removal program "Pellwick.exe" is not ours: tests put a recorder of
// their own in its place (tests/online/helpers/pellwick_recorder.c). Started,
// it writes "Pellwick.log" beside itself: "args=[<arguments>] show=<show
// command> xml=<.xml files in the "XMLFolder" folder>" and a line end.
#pragma once

#include <string>

namespace testsupport {

// Copies the recorder to <folder>\Pellwick.exe; false when it cannot.
bool InstallRemovalRecorder(const std::string& folder);

// Waits (at most 20 s) for the recorder's log in `folder` and returns it;
// "<never written>" when the recorder never ran.
std::string WaitForRemovalLog(const std::string& folder);

}  // namespace testsupport
