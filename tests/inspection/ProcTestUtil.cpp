#include "ProcTestUtil.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "core/PathUtil.h"
#include "online/Http.h"
#include "profiling/HasherBinding.h"

namespace proctest {

namespace {
std::string ReadyEventName() {
    return "qov_proc_child_ready_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(GetTickCount64());
}
std::wstring Wide(const std::string& text) {
    std::wstring wide(static_cast<size_t>(MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), static_cast<int>(wide.size()));
    return wide;
}
}  // namespace

std::string BinFolder() {
    char self[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path(self, n);
    return path.substr(0, path.rfind('\\') + 1);
}

int RunAndWait(const std::string& commandLine) {
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    std::string command = commandLine;
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &info))
        return -1;
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(info.hProcess, 30000) == WAIT_OBJECT_0) GetExitCodeProcess(info.hProcess, &code);
    else TerminateProcess(info.hProcess, 1);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return static_cast<int>(code);
}

bool CopyWithTrailer(const std::string& from, const std::string& to, const std::string& trailer) {
    if (!CopyFileA(from.c_str(), to.c_str(), FALSE)) return false;
    HANDLE file = CreateFileA(to.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, trailer.data(), static_cast<DWORD>(trailer.size()), &written, nullptr) &&
                    written == trailer.size();
    CloseHandle(file);
    return ok;
}

std::string ProgramCopy(const testsupport::TempDir& dir, const std::string& name) {
    const std::string path = dir / name;
    if (!CopyWithTrailer(BinFolder() + "proc_child.exe", path, name)) throw std::runtime_error("cannot write " + path);
    return path;
}

std::string ModuleCopy(const testsupport::TempDir& dir, const std::string& name) {
    const std::string path = dir / name;
    if (!CopyWithTrailer(BinFolder() + "proc_module.dll", path, name)) throw std::runtime_error("cannot write " + path);
    return path;
}

std::wstring ProgramCopyWide(const testsupport::TempDir& dir, const std::wstring& name, const std::string& trailer) {
    const std::wstring path = dir.WriteWide(name, "");
    const std::wstring from = Wide(BinFolder() + "proc_child.exe");
    if (!CopyFileW(from.c_str(), path.c_str(), FALSE)) throw std::runtime_error("cannot copy the child program");
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot append to the child program");
    DWORD written = 0;
    WriteFile(file, trailer.data(), static_cast<DWORD>(trailer.size()), &written, nullptr);
    CloseHandle(file);
    return path;
}

Verdicts::Verdicts(testsupport::ServiceStandIn& service) : service_(service) {
    service.AnswerWith(ServicePath::kQuickMd5, [this](const std::string& target) {
        std::lock_guard<std::mutex> lock(mutex_);
        const size_t at = target.find("query_string=");
        auto it = at == std::string::npos ? answers_.end() : answers_.find(target.substr(at + 13));
        return it == answers_.end() ? std::string() : it->second;
    });
}

void Verdicts::Set(const std::string& path, const std::string& answer) {
    const std::string md5 = ModMain::GetMD(path);
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[md5] = answer;
}

long Verdicts::Asked(const std::string& path) const {
    const std::string md5 = ModMain::GetMD(path);
    long n = 0;
    for (const std::string& target : service_.TargetsFor(ServicePath::kQuickMd5))
        n += target.find(md5) != std::string::npos ? 1 : 0;
    return n;
}


Child::Child(const std::string& exePath, const std::string& dll) : path_(exePath) {
    const std::string eventName = ReadyEventName();
    Start(Wide("\"" + exePath + "\" wait \"" + dll + "\" " + eventName), eventName);
}

Child::Child(const std::wstring& exePath, const std::string& dll) : path_("(wide)") {
    const std::string eventName = ReadyEventName();
    Start(L"\"" + exePath + L"\" wait \"" + Wide(dll) + L"\" " + Wide(eventName), eventName);
}

void Child::Start(std::wstring command, const std::string& eventName) {
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, eventName.c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &info_)) {
        CloseHandle(ready);
        throw std::runtime_error("cannot start " + path_);
    }
    HANDLE waits[2] = {ready, info_.hProcess};
    DWORD r = WaitForMultipleObjects(2, waits, FALSE, 20000);
    CloseHandle(ready);
    if (r != WAIT_OBJECT_0) throw std::runtime_error("child did not get ready: " + path_);
}

Child::~Child() {
    if (!Ended(0)) {
        TerminateProcess(info_.hProcess, 1);
        WaitForSingleObject(info_.hProcess, 5000);
    }
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
}

std::string Child::NodeKey(const std::string& path) const {
    return "[" + std::to_string(Pid()) + "]" + Lower(path);
}

bool Child::Ended(DWORD ms) const { return WaitForSingleObject(info_.hProcess, ms) == WAIT_OBJECT_0; }

Recorder::Recorder() {
    qov::SetProfilerSink(this);
    qov::SetFormStatus(this);
}

Recorder::~Recorder() {
    qov::SetProfilerSink(nullptr);
    qov::SetFormStatus(nullptr);
}

void Recorder::Add_File(std::string File_Path, std::string Section, std::string CLSID) {
    events.push_back({Event::AddFile, File_Path, Section, CLSID});
}

void Recorder::ShowStatus(const std::string& label, const std::string& text) {
    events.push_back({Event::Status, label, text, ""});
}

VersionGuard::VersionGuard(DWORD platform, DWORD major, DWORD minor, DWORD build, bool succeed) {
    seams::SetGetVersion([=, this](OSVERSIONINFOA* info) -> BOOL {
        askedSize = info->dwOSVersionInfoSize;
        if (!succeed) return FALSE;
        info->dwPlatformId = platform;
        info->dwMajorVersion = major;
        info->dwMinorVersion = minor;
        info->dwBuildNumber = build;
        return TRUE;
    });
}

VersionGuard::~VersionGuard() { seams::SetGetVersion(nullptr); }

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace proctest
