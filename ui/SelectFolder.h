// The folder-browse dialog of the main form, shared by the file research and
// the streams panels.
#pragma once

#include <string>

namespace qov {

// Shows the shell's folder dialog (file-system folders only) with `title`
// above its tree, saying what to choose, and returns the chosen folder's
// path; "" when the user cancels or the choice has no path.
std::string SelectFolderName(const std::string& title);

}  // namespace qov
