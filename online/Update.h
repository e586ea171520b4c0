// The update check (module ModMain): is the service offering a newer version
// of the program than the one running?
#pragma once

#include <string>

namespace ModMain {

// Fetches "major.minor.revision" from the service and stores the reply in
// LatestVersionText. True only when the service's version is greater than
// the program's own; no reply, or a reply without exactly two ".", gives false.
bool LatestVersion();

}  // namespace ModMain
