// The program-folder walk (module ModMain), the last step of a scan: the
// folders where installed and downloaded software lives are listed with all
// their subfolders, each folder that holds executables is asked about once at
// the analysis service, and the files of the folders it does not clear go to
// the profile list under the tag "files". Folders the service clears are kept
// in "fd.dat" in the program folder, so the next scan passes them by without
// asking (and the scan after that asks again).
#pragma once

#include <string>
#include <vector>

namespace ModMain {

// The pattern of the files that make a folder worth examining; the scan panel
// gives the form's file list box the same one. Several patterns are separated
// by ";", blanks around each are ignored.
inline constexpr const char* kScanFilePattern = "*.exe; *.dll; *.sys; *.ocx; *.com ";

// The folder safe list's file in the program folder.
inline constexpr const char* kFolderSafeListFile = "fd.dat";

// One examined folder.
struct FolderRecord {
    std::string Path;    // the folder, no final "\"
    std::string Root;    // the part before the first "\", and "\"
    std::string Parent;  // every part but the last, each followed by "\"
    std::string Depth;   // the number of "\" in Path, as decimal text
    std::string Status;  // "" not decided, "0" never walked, "1" cleared, "2" walked at the service's word
};

// The folders to examine in discovery order, each without a final "\"; the
// last element is always an empty slot.
extern std::vector<std::string> FolderList;
// One record per FolderList entry (its empty slot excepted), same order.
extern std::vector<FolderRecord> FolderRecords;
// fd.dat as read at the start of the walk (Status "1"); ends with an empty record.
extern std::vector<FolderRecord> FolderSafeList;

// True when the file name matches one of the ";"-separated patterns ("*" and
// "?" wildcards, letters in any case, blanks around each pattern ignored).
bool MatchesFilePattern(const std::string& name, const std::string& pattern);

// The whole walk: application data, desktop, temporary internet files and
// "C:\Program Files\", each with all its subfolders; then ExplodeDirectoryTree.
void EnumerateProgramFiles();
// Empties FolderList (one empty slot).
void RenewFolderList();
// Lists `folder` (no final "\") and, depth first, its subfolders into
// FolderList. Deletes nothing, despite its name.
void DestroyFolderAndFiles(const std::string& folder);
// Adds `folder` to FolderList once, when it holds a file matching kScanFilePattern.
void PreLoadFolderList(const std::string& folder);
// Reads fd.dat into FolderSafeList.
void LoadFolderSafeList();
// Builds FolderRecords, decides each folder, walks those left open and
// rewrites fd.dat with the cleared ones.
void ExplodeDirectoryTree();
// The Status of the listed folder whose path with a final "\" is `parent`;
// "0" for an empty `parent`, "" when that folder is not listed.
std::string GetParentStatus(const std::string& parent);
// The service's word on a folder: 0 walk it (also: no or a malformed answer,
// and the folders never asked about), 1 cleared, 2 walk it.
long QueryFolderOnline(const std::string& folder);
// Files the executables and scripts of `folder` itself (no subfolders) with
// the tag "files".
void RecurseFiles(const std::string& folder);

}  // namespace ModMain
