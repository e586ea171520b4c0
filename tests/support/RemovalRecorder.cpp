#include "support/RemovalRecorder.h"

#include <windows.h>

#include "support/QovProcess.h"
#include "support/TestUtil.h"

namespace testsupport {

bool InstallRemovalRecorder(const std::string& folder) {
    const std::string recorder = TestProgramFolder() + "\\pellwick_recorder.exe";
    return CopyFileA(recorder.c_str(), (folder + "\\Pellwick.exe").c_str(), FALSE) != FALSE;
}

std::string WaitForRemovalLog(const std::string& folder) {
    // The recorder renames a finished log into place, so it appears whole.
    const std::string log = folder + "\\Pellwick.log";
    for (int k = 0; k < 400; ++k) {
        if (GetFileAttributesA(log.c_str()) != INVALID_FILE_ATTRIBUTES) return ReadFile(log);
        Sleep(50);
    }
    return "<never written>";
}

}  // namespace testsupport
