// Shared pieces of the process tests: the helper programs beside the tests,
// a child process that waits to be listed or ended, and the recorders of what
// the process class hands to the profiler and shows in the form.
#pragma once

#include <windows.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/FormStatus.h"
#include "platform/Seams.h"
#include "profiling/ProfilerSink.h"
#include "support/ServiceStandIn.h"
#include "support/TestUtil.h"

namespace proctest {

// The folder of the test program, with a final "\".
std::string BinFolder();

// Runs `commandLine` and waits for it to end (at most 30 s); its exit code, or -1.
int RunAndWait(const std::string& commandLine);

// A copy of `from` at `to` with `trailer` appended: the same program or module,
// but a digest of its own. False when it cannot be written.
bool CopyWithTrailer(const std::string& from, const std::string& to, const std::string& trailer);

// Copies of the child program and of its module named `name` in `dir`, each
// with a digest of its own (the name is their trailer).
std::string ProgramCopy(const testsupport::TempDir& dir, const std::string& name);
std::string ModuleCopy(const testsupport::TempDir& dir, const std::string& name);
// A copy of the child program at `path` (folders made), a path outside the
// code page, with `trailer` appended.
std::wstring ProgramCopyWide(const testsupport::TempDir& dir, const std::wstring& name, const std::string& trailer);

// The service's verdicts on files, one per digest, answered by `service` on
// the digest path ("" for every other digest).
class Verdicts {
public:
    explicit Verdicts(testsupport::ServiceStandIn& service);
    void Set(const std::string& path, const std::string& answer);
    // How often the service was asked about the file's digest.
    long Asked(const std::string& path) const;

private:
    testsupport::ServiceStandIn& service_;
    std::mutex mutex_;
    std::map<std::string, std::string> answers_;
};

// A copy of proc_child.exe at `exePath`, started to load `dll` (several
// separated by "|", loaded in that order) and wait. Ended (if still running)
// when the object goes.
class Child {
public:
    Child(const std::string& exePath, const std::string& dll);
    // The same for a program whose path is outside the code page.
    Child(const std::wstring& exePath, const std::string& dll);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    DWORD Pid() const { return info_.dwProcessId; }
    HANDLE Process() const { return info_.hProcess; }
    const std::string& Path() const { return path_; }
    // True once the child has ended (waits at most `ms`).
    bool Ended(DWORD ms = 5000) const;
    // The key of the child's node for `path` in the memory panel's tree.
    std::string NodeKey(const std::string& path) const;

private:
    void Start(std::wstring command, const std::string& eventName);
    std::string path_;
    PROCESS_INFORMATION info_{};
};

// One call the process class made: a file handed to the profiler or a status text.
struct Event {
    enum Kind { AddFile, Status } kind;
    std::string a, b, c;  // AddFile: path, section, CLSID; Status: label, text
};

// Installs itself as the profiler and the form's status until it goes.
class Recorder : public qov::ProfilerSink, public qov::FormStatus {
public:
    Recorder();
    ~Recorder() override;
    void Add_File(std::string File_Path, std::string Section, std::string CLSID) override;
    void ShowStatus(const std::string& label, const std::string& text) override;
    std::vector<Event> events;
};

// Answers seams::GetVersionEx with a fixed version (or a failure) until it goes.
class VersionGuard {
public:
    VersionGuard(DWORD platform, DWORD major, DWORD minor, DWORD build, bool succeed = true);
    ~VersionGuard();
    DWORD askedSize = 0;  // the record size the caller filled in
};

std::string Lower(std::string s);

}  // namespace proctest
