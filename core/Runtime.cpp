#include "core/Runtime.h"

#include <exception>
#include <map>
#include <mutex>

#include "core/AnsiNames.h"
#include "hasher/HashCore.h"

namespace qov {

std::string ErrorDescription(long number) {
    static const std::map<long, const char*> kTexts = {
        {3, "Return without GoSub"},
        {5, "Invalid procedure call or argument"},
        {6, "Overflow"},
        {7, "Out of memory"},
        {9, "Subscript out of range"},
        {10, "This array is fixed or temporarily locked"},
        {11, "Division by zero"},
        {13, "Type mismatch"},
        {14, "Out of string space"},
        {16, "Expression too complex"},
        {17, "Can't perform requested operation"},
        {18, "User interrupt occurred"},
        {20, "Resume without error"},
        {28, "Out of stack space"},
        {35, "Sub or Function not defined"},
        {47, "Too many DLL application clients"},
        {48, "Error in loading DLL"},
        {49, "Bad DLL calling convention"},
        {51, "Internal error"},
        {52, "Bad file name or number"},
        {53, "File not found"},
        {54, "Bad file mode"},
        {55, "File already open"},
        {57, "Device I/O error"},
        {58, "File already exists"},
        {59, "Bad record length"},
        {61, "Disk full"},
        {62, "Input past end of file"},
        {63, "Bad record number"},
        {67, "Too many files"},
        {68, "Device unavailable"},
        {70, "Permission denied"},
        {71, "Disk not ready"},
        {74, "Can't rename with different drive"},
        {75, "Path/File access error"},
        {76, "Path not found"},
        {91, "Object variable or With block variable not set"},
        {92, "For loop not initialized"},
        {93, "Invalid pattern string"},
        {94, "Invalid use of Null"},
        {335, "Could not access system registry"},
        {429, "ActiveX component can't create object"},
        {453, "Can't find DLL entry point"},
    };
    auto it = kTexts.find(number);
    if (it != kTexts.end()) return it->second;
    return "Application-defined or object-defined error";
}

void Raise(long number, std::string description) {
    if (description.empty()) description = ErrorDescription(number);
    throw RuntimeError{number, std::move(description)};
}

void RaiseFileError(DWORD lastError) {
    switch (lastError) {
        case ERROR_FILE_NOT_FOUND: Raise(errFileNotFound);
        case ERROR_PATH_NOT_FOUND: Raise(errPathNotFound);
        case ERROR_ACCESS_DENIED: Raise(errPermissionDenied);
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: Raise(errPathFileAccess);
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: Raise(errFileExists);
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: Raise(errDiskFull);
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME: Raise(errBadFileName);
        default: Raise(errPathFileAccess);
    }
}

void DoEvents() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // Leave the quit request for the main loop that owns it.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void RunWhilePumping(const std::function<void()>& work) {
    struct Job {
        const std::function<void()>* work;
        std::exception_ptr error;
    } job{&work, nullptr};
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID data) -> DWORD {
            Job* j = static_cast<Job*>(data);
            try {
                (*j->work)();
            } catch (...) {
                j->error = std::current_exception();
            }
            return 0;
        },
        &job, 0, nullptr);
    if (!thread) {
        // No thread to spare: the work blocks as it would have.
        work();
        return;
    }
    DoEvents();
    while (MsgWaitForMultipleObjectsEx(1, &thread, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE) != WAIT_OBJECT_0) {
        MSG quit;
        if (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) {
            // The program is ending: the quit stays for the main loop, and
            // serving it again here would only spin.
            WaitForSingleObject(thread, INFINITE);
            break;
        }
        DoEvents();
    }
    CloseHandle(thread);
    if (job.error) std::rethrow_exception(job.error);
}

std::string CanonicalPath(const std::string& path) {
    std::string p = path;
    for (char& c : p)
        if (c == '/') c = '\\';
    // A UNC path keeps its two leading separators; every other run becomes one.
    std::string single;
    for (size_t i = 0; i < p.size(); ++i)
        if (!(p[i] == '\\' && i > 1 && p[i - 1] == '\\')) single += p[i];
    p = single;
    std::string buffer(32768, '\0');
    DWORD n = p.empty() ? 0 : GetFullPathNameA(p.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (n > 0 && n < buffer.size()) p.assign(buffer.data(), n);
    n = p.empty() ? 0 : GetLongPathNameA(p.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n > 0 && n < buffer.size()) p.assign(buffer.data(), n);
    if (!p.empty()) CharLowerBuffA(p.data(), static_cast<DWORD>(p.size()));
    return p;
}

namespace App {
namespace {
std::string g_pathOverride;

// Wide, then AnsiPath: a program folder named outside the code page must
// still be one the program's ANSI file calls open.
std::string ModulePath() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n < buffer.size()) {
            buffer.resize(n);
            return qov::AnsiPath(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}
}  // namespace

std::string Path() {
    if (!g_pathOverride.empty()) return g_pathOverride;
    return ExeFolder();
}

std::string ExeFolder() {
    std::string p = ModulePath();
    auto slash = p.find_last_of('\\');
    p = slash == std::string::npos ? std::string() : p.substr(0, slash);
    // The root folder keeps its "\" ("C:\"), like the runtime's App.Path.
    if (p.size() == 2 && p[1] == ':') p += '\\';
    return p;
}

std::string EXEName() {
    std::string p = ModulePath();
    auto slash = p.find_last_of('\\');
    std::string leaf = slash == std::string::npos ? p : p.substr(slash + 1);
    auto dot = leaf.find_last_of('.');
    return dot == std::string::npos ? leaf : leaf.substr(0, dot);
}

int Major() { return QOV_VERSION_MAJOR; }
int Minor() { return QOV_VERSION_MINOR; }
int Revision() { return QOV_VERSION_REVISION; }
std::string VersionText() {
    return std::to_string(Major()) + "." + std::to_string(Minor()) + "." + std::to_string(Revision());
}

std::string PrevInstanceName(std::string path) {
    // One program, one name: the same file started through a path in another
    // case or through its short (8.3) form is the same program. The digest
    // keeps the name within the length a mutex name may have.
    path = CanonicalPath(path);
    return "QOV.PrevInstance." + hasher_core::Md5Hex(path.data(), path.size());
}

bool PrevInstance() {
    // A session-local name per executable: works on every Windows version
    // and is independent of the single-instance mutex the start-up claims later.
    static int answer = -1;
    if (answer < 0) {
        std::string name = PrevInstanceName(ModulePath());
        HANDLE h = CreateMutexA(nullptr, FALSE, name.c_str());
        answer = (h != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) ? 1 : 0;
        // The handle stays open for the life of the process on purpose.
    }
    return answer == 1;
}

void SetPathForTest(const std::string& folder) { g_pathOverride = folder; }

namespace {
bool g_commandOverridden = false;
std::string g_commandOverride;
}  // namespace

std::string Command() {
    if (g_commandOverridden) return g_commandOverride;
    const char* line = GetCommandLineA();
    if (!line) return {};
    const char* p = line;
    // Skip the program's own name, quoted or not, then the blanks after it.
    if (*p == '"') {
        ++p;
        while (*p && *p != '"') ++p;
        if (*p == '"') ++p;
    } else {
        while (*p && *p != ' ' && *p != '\t') ++p;
    }
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

void SetCommandForTest(const char* command) {
    g_commandOverridden = command != nullptr;
    g_commandOverride = command ? command : "";
}
}  // namespace App

std::string VarText(const Variant& v) {
    if (auto s = std::get_if<std::string>(&v)) return *s;
    if (auto n = std::get_if<long>(&v)) return std::to_string(*n);
    if (auto b = std::get_if<std::vector<uint8_t>>(&v)) return std::string(b->begin(), b->end());
    return {};
}

}  // namespace qov
