// Path and file utilities. The collectors meet file names in every shape
// (quoted command lines, rundll32 calls, res:// and file:// URLs, "\??\" and
// "\SystemRoot\" paths, 8.3 short names, bare names found on the search path);
// these procedures turn them into existing file paths and give the small file
// tests the program uses everywhere. None of them raises.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ModMain {

// The text up to its first NUL (unchanged without one).
std::string CutAtNull(const std::string& text);
// Removes every double quote; the caller's variable is changed too.
std::string removeChr34(std::string& text);
// True when the path names an existing file or folder.
bool DirExist(const std::string& path);
// The target of a shortcut (.lnk) file; the argument itself when it cannot be read as one.
std::string GetShortcutTarget(const std::string& path);
// The long form of an existing path ("" when it does not exist).
std::string GetLongFileName(const std::string& path);
// Any path-like text resolved to an existing file, else "".
std::string GetRealPath(const std::string& path);

}  // namespace ModMain

namespace ModGeneral {

// True when the path opens for reading; folders and locked or absent files give false.
bool FileExists(const std::string& path);
// The file's length in bytes when FileExists, else 0.
int64_t SafeFileLen(const std::string& path);
// The file name of a path or URL (a switch after a blank cut off), its
// extension cut to three characters.
std::string PathLeafName(const std::string& path);
// PathLeafName for a URL.
std::string UrlLeafName(const std::string& url);
// A command line reduced to the file it starts.
std::string NormalizeName(const std::string& command);
// A registry path resolved with the system root; not tested for existence.
std::string GetRealPath(const std::string& path);

// A folder's entries in the order its list boxes show them (sorted without
// regard to case): the names of its files, or the full paths of its
// subfolders ("." and ".." left out). Empty when the folder cannot be read.
std::vector<std::string> FolderFiles(const std::string& folder);
std::vector<std::string> FolderSubfolders(const std::string& folder);

}  // namespace ModGeneral

namespace modPathConv {

// The long form of a path holding "~"; other paths unchanged.
std::string GetLongPath(const std::string& path);
// The short (8.3) form of an existing path; "" when it does not exist.
std::string GetShortPath(const std::string& path);
// The long form of a path, built component by component from a directory listing.
std::string GetLongFromShortPath(const std::string& path);
// Blanks trimmed, "/" made "\", doubled "\" made single (a leading "\\" kept),
// a final "\" dropped.
std::string FixPath(const std::string& path);

}  // namespace modPathConv
