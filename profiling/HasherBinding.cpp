#include "profiling/HasherBinding.h"

#include <windows.h>

#include <map>

#include "core/ErrorHandler.h"
#include "core/PathUtil.h"
#include "core/Runtime.h"
#include "core/TextUtil.h"

namespace HasherBinding {
namespace {

using ExportFn = int(WINAPI*)(const char* input, char* output);

// The loaded library and the exports found so far. A failed load is not
// remembered: the next call tries again, as a user may put the file back.
struct Binding {
    std::string name = kLibraryName;
    HMODULE module = nullptr;
    std::map<std::string, ExportFn> exports;

    void Drop() {
        exports.clear();
        if (module) FreeLibrary(module);
        module = nullptr;
    }
    ~Binding() { Drop(); }
};

Binding& TheBinding() {
    static Binding binding;
    return binding;
}

ExportFn Bind(const char* exportName) {
    Binding& b = TheBinding();
    auto it = b.exports.find(exportName);
    if (it != b.exports.end()) return it->second;
    if (!b.module) {
        // By its full path in the program's own folder: a bare name would let
        // the system's search order load a planted copy from elsewhere into a
        // process that may hold the debug privilege.
        const std::string path = qov::App::ExeFolder() + "\\" + b.name;
        b.module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!b.module) qov::Raise(qov::errFileNotLoaded, "Error in loading DLL: " + b.name);
    }
    FARPROC proc = GetProcAddress(b.module, exportName);
    if (!proc) qov::Raise(qov::errEntryNotFound, "Can't find DLL entry point " + std::string(exportName) + " in " + b.name);
    // Through a generic function pointer: the export's real signature is ExportFn.
    auto fn = reinterpret_cast<ExportFn>(reinterpret_cast<void (*)()>(proc));
    b.exports.emplace(exportName, fn);
    return fn;
}

int g_yielding = 0;

}  // namespace

YieldingCalls::YieldingCalls() { ++g_yielding; }
YieldingCalls::~YieldingCalls() { --g_yielding; }

int CallExport(const char* exportName, const std::string& input, std::string& buffer) {
    ExportFn fn = Bind(exportName);
    std::string out = buffer;
    out.push_back('\0');  // room for the terminating NUL the library writes
    int result = 0;
    // Only the library's own call leaves this thread: binding and errors stay here.
    auto call = [&] { result = fn(input.c_str(), out.data()); };
    if (g_yielding > 0) qov::RunWhilePumping(call);
    else call();
    buffer.assign(out.data(), buffer.size());
    return result;
}

int get_MD5_hash(const std::string& path, std::string& buffer) { return CallExport("get_MD5_hash", path, buffer); }
int get_MD5_8k_hash(const std::string& path, std::string& buffer) {
    return CallExport("get_MD5_8k_hash", path, buffer);
}
int get_SHA1_hash(const std::string& path, std::string& buffer) { return CallExport("get_SHA1_hash", path, buffer); }
int get_SHA1_8k_hash(const std::string& path, std::string& buffer) {
    return CallExport("get_SHA1_8k_hash", path, buffer);
}
int get_CRC32_hash(const std::string& path, std::string& buffer) {
    return CallExport("get_CRC32_hash", path, buffer);
}

void SetLibraryNameForTest(const std::string& name) {
    Binding& b = TheBinding();
    b.Drop();
    b.name = name.empty() ? kLibraryName : name;
}

}  // namespace HasherBinding

namespace ProfileDigests {

std::string GetMD5Filehash(const std::string& Filepath) {
    std::string md5(32, '\0');
    HasherBinding::get_MD5_hash(Filepath, md5);
    // The library writes nothing for a file it cannot read or an empty one;
    // an unwritten buffer is no digest, and NULs must never reach a record.
    md5 = ModMain::CutAtNull(md5);
    if (md5 == "d41d8cd98f00b204e9800998ecf8427e") return "";
    return md5;
}

}  // namespace ProfileDigests

namespace ModMain {

std::string GetMD(std::string path) {
    qov::ErrorTrap trap("Modmain", "GetMD");
    std::string answer;
    trap.Do([&] { removeChr34(path); });
    trap.Do([&] { answer = ProfileDigests::GetMD5Filehash(path); });
    if (qov::FindNoCase(answer, "FILE NOT FOUND") != std::string::npos) return "";
    return answer;
}

}  // namespace ModMain
