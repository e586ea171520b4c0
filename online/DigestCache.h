// The cache of known-good digests: the MD5 texts the analysis service judged
// safe, held in ModMain::MD5Cache (which always ends with one empty slot) and
// mirrored in "cache.md5" in the program folder, one digest a line. A file
// with such a digest is not asked about again.
#pragma once

#include <string>

namespace ModGeneral {

// Replaces the cache with the digests of "cache.md5" (empty when the file is
// absent, or held by another program so that it cannot be read).
void LoadLocalmd5Cache();
// Writes the cache to "cache.md5", one digest and CR LF each, replacing the file.
void SaveLocalmd5Cache();
// True when the text is stored (exact comparison, case counts).
bool CheckMD5Cache(const std::string& md5);
// Stores the text unless it is stored already.
void CheckAddCache(const std::string& md5);

}  // namespace ModGeneral
