// The backup-format description of a mapped file's named streams that the
// profile reports carry (module modADS; the streams panel's listing is
// inspection/modADS). It reads the streams through platform/'s lister.
#pragma once

#include <string>

class CMapFile;

namespace modADS {

// The streams of the mapped file as "name|size|kind|attributes|" for each
// named stream in backup order ("" when there are none).
std::string Enumerate_Streams(CMapFile& file);

// The texts of a backup stream's kind and attributes ("" for an unknown one).
std::string StreamIDToString(long id);
std::string StreamAttributeToString(long attribute);

}  // namespace modADS
