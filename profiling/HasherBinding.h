// The program's binding of the digest library "hasher.dll". The library is
// loaded at the first call of one of its exports, by its full path in the
// folder of the program's executable and nowhere else, and each export is
// looked up by name when it is first called. A library that cannot be loaded raises
// run-time error 48 at the call, a missing export 453; the calling
// procedure's error trap takes them like any other error.
//
// Every export takes the input as a NUL-terminated ANSI text and writes the
// lower-case hexadecimal digest and a NUL into the caller's buffer. The caller
// hands in a text of the digest's length (8, 32 or 40 characters); the
// buffer passed to the library is one byte longer so the NUL always fits,
// and the text receives those characters as the library left them (NULs
// where it wrote the empty text).
#pragma once

#include <string>

namespace HasherBinding {

inline constexpr const char* kLibraryName = "hasher.dll";

// Calls export `exportName` with `input`; `buffer` keeps its length.
// Returns the export's integer result.
int CallExport(const char* exportName, const std::string& input, std::string& buffer);

// The exports the program uses, all by file path.
int get_MD5_hash(const std::string& path, std::string& buffer);
int get_MD5_8k_hash(const std::string& path, std::string& buffer);
int get_SHA1_hash(const std::string& path, std::string& buffer);
int get_SHA1_8k_hash(const std::string& path, std::string& buffer);
int get_CRC32_hash(const std::string& path, std::string& buffer);

// While one lives, each export call runs on a thread of its own and this
// thread serves its messages meanwhile (qov::RunWhilePumping): a digest of a
// file of gigabytes takes seconds inside one call of the library, and the
// window must go on repainting. Nested guards are counted.
class YieldingCalls {
public:
    YieldingCalls();
    ~YieldingCalls();
    YieldingCalls(const YieldingCalls&) = delete;
    YieldingCalls& operator=(const YieldingCalls&) = delete;
};

// Tests bind a library of another name, relative to the executable's folder
// ("" restores "hasher.dll"); the current binding is dropped so the next call
// loads afresh.
void SetLibraryNameForTest(const std::string& name);

}  // namespace HasherBinding

namespace ModMain {

// The file's MD5 text (quotes around the path dropped); "" for an absent or
// empty file, or when the digest library fails (the failure is logged).
std::string GetMD(std::string path);

}  // namespace ModMain

namespace ProfileDigests {

// The file's MD5 through get_MD5_hash: its 32 characters, or "" when they are
// the digest of empty input or the library wrote none. Errors of the binding
// reach the caller.
std::string GetMD5Filehash(const std::string& Filepath);

}  // namespace ProfileDigests
