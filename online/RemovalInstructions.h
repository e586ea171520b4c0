// Removal instructions (module ModGeneral): the service's XML document of what
// to remove for one scan, saved into the instructions folder, and the start of
// the removal program "Pellwick.exe" that ships beside the program (it is not
// part of this program; it reads the folder named by "XMLFolder" itself).
#pragma once

#include <string>

namespace ModGeneral {

// The removal program's file name in the program folder.
inline constexpr const char* kRemovalProgram = "Pellwick.exe";
// HKEY_LOCAL_MACHINE key and value naming the instructions folder.
inline constexpr const char* kCompanyKey = "Software\\Delmaro Technologies";
inline constexpr const char* kXmlFolderValue = "XMLFolder";

// Fetches `url`; a reply holding "<root" (any case) is saved as
// "<folder>\<tick count>.xml" with a final line end. Starts the removal
// program (hidden, no arguments) when it is present, whatever the reply.
// True only when a document was received and saved.
bool GetXML(const std::string& url);

// The instructions folder, without a final "\": "XMLFolder", or when that is
// empty the program folder's "worksheet", created when missing and stored.
std::string Get_XMLDropLocation();

}  // namespace ModGeneral
