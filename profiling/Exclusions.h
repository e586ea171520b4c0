// What never leaves the machine: the local tests that drop files, uninstall
// entries and folders already known to be harmless (or the program's own),
// before anything is judged online. No test here touches the network.
#pragma once

#include <string>

namespace ModGeneral {

// True when a gathered file is excluded from verdicts and uploads: the
// program's own folders always; with the local lists on, files of the file
// safe list, of a trusted maker or of a company of the company safe list.
bool CheckFileExclusion(const std::string& path);

// True when an Add/Remove Programs entry (its Uninstall subkey name) is not to
// be sent: trusted publishers, hotfixes, and the fixed lists of known entries.
bool ExcludeUninstall(const std::string& key);

// True when the entry's "Publisher" is one of the trusted ones. Leaves the
// registry layer's current key at that entry.
bool IsPublisher(const std::string& key);

// The company name of a file's version information with every "&" made a
// blank; "" when the file has none.
std::string GetCompanyName(const std::string& path);

// True when the file's company is Microsoft, Symantec or the program's maker.
bool ExcludeCompany(const std::string& path);

// True for a path inside the Norton quarantine folder.
bool Special_Folder_Exclusion(const std::string& path);

}  // namespace ModGeneral

namespace ModMain {

// True for the maker's own folders and two antivirus quarantine folders.
bool ExcludeUploadProgram(const std::string& path);

}  // namespace ModMain
