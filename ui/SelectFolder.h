// The folder-browse dialog of the main form, shared by the file research and
// the streams panels.
#pragma once

#include <string>

namespace qov {

// Shows the shell's folder dialog (file-system folders only) and returns the
// chosen folder's path; "" when the user cancels or the choice has no path.
std::string SelectFolderName();

}  // namespace qov
