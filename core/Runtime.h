// The small runtime every module of the program stands on: numbered run-time
// errors, the yield to the message loop, the program's own identity (folder,
// name, version, previous instance) and the registry layer's Variant.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace qov {

// A run-time error: a number from the table below (or a system code) and its
// text. Statements raise it; ErrorTrap hands it to HandleError.
struct RuntimeError {
    long Number;
    std::string Description;
};

// Numbers the procedures raise.
enum ErrNo : long {
    errReturnWithoutGosub = 3,
    errInvalidCall = 5,
    errOverflow = 6,
    errOutOfMemory = 7,
    errSubscript = 9,
    errTypeMismatch = 13,
    errResumeWithoutError = 20,
    errBadFileName = 52,
    errFileNotFound = 53,
    errBadFileMode = 54,
    errFileAlreadyOpen = 55,
    errDeviceIO = 57,
    errFileExists = 58,
    errDiskFull = 61,
    errInputPastEnd = 62,
    errPermissionDenied = 70,
    errPathFileAccess = 75,
    errPathNotFound = 76,
    errObjectNotSet = 91,
    errCantCreateObject = 429,
    errFileNotLoaded = 48,   // DLL could not be loaded
    errEntryNotFound = 453,  // DLL entry point not found
};

// The standard description of an error number ("File not found" for 53).
std::string ErrorDescription(long number);

// Raises run-time error `number`; the description defaults to the standard one.
[[noreturn]] void Raise(long number, std::string description = {});

// Raises the run-time error that matches a failed file operation's GetLastError().
[[noreturn]] void RaiseFileError(DWORD lastError);

// Lets the user interface handle its pending messages (VB's DoEvents). Long
// walks call it once per item so clicks and timers are served and a cancel
// link can set CancelScan; a handler may therefore run inside another.
void DoEvents();

// Runs `work` on a thread of its own while this thread goes on serving its
// messages (as DoEvents does) until the work is done; an exception of the
// work is raised again here. For one blocking call that cannot yield by
// itself, such as a digest of a file of gigabytes inside the digest library:
// the work must touch neither the windows nor the program-wide state, which
// the handlers served meanwhile may change. Messages posted before the call
// are served at least once, however quick the work.
void RunWhilePumping(const std::function<void()>& work);

// Booleans as they are written to settings and services: True = -1, False = 0.
constexpr short VbBool(bool b) { return b ? -1 : 0; }

// One spelling of a path for comparing: "\" for every "/", repeated
// separators and "." and ".." steps resolved, short (8.3) names of existing
// files and folders in their long form, lower case. Two spellings of one
// file give the same text.
std::string CanonicalPath(const std::string& path);

// The program itself.
namespace App {
// The program folder, without a final "\".
std::string Path();
// The folder the running executable was started from, without a final "\":
// Path() unless a test moved that.
std::string ExeFolder();
// The executable's name without ".exe".
std::string EXEName();
int Major();
int Minor();
int Revision();
// "major.minor.revision".
std::string VersionText();
// True when another copy of this program already runs (tested once, at start).
bool PrevInstance();
// The name of the object that a running copy of the executable at `exePath`
// holds for PrevInstance.
std::string PrevInstanceName(std::string exePath);
// The command line after the program's name (VB's Command$).
std::string Command();
// Tests point the program folder at a temporary folder ("" restores it).
void SetPathForTest(const std::string& folder);
// Tests give the program a command line (nullptr restores the real one).
void SetCommandForTest(const char* command);
}  // namespace App

// The value ReadRegistryValue returns: Empty, text, 32-bit number or bytes.
using Variant = std::variant<std::monostate, std::string, long, std::vector<uint8_t>>;
inline bool IsEmpty(const Variant& v) { return std::holds_alternative<std::monostate>(v); }
// The text of a value as the program compares it: Empty is "", numbers decimal,
// bytes one character each.
std::string VarText(const Variant& v);

}  // namespace qov
