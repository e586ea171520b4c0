#include "online/Http.h"

#include <windows.h>
#include <wininet.h>

#include "core/ErrorHandler.h"
#include "core/Globals.h"
#include "platform/Seams.h"

namespace {
// Closes a WinINet handle on every way out.
struct InetHandle {
    HINTERNET h = nullptr;
    ~InetHandle() {
        if (h) InternetCloseHandle(h);
    }
};

// The values in a service URL come from the machine being inspected: registry
// data, version information, file names. They go out unencoded, as the service
// expects, except CR and LF: raw, either would end the request line and let the
// value add header lines of its own.
std::string LineBreaksEscaped(const std::string& url) {
    std::string wire;
    wire.reserve(url.size());
    for (char c : url) {
        if (c == '\r') wire += "%0D";
        else if (c == '\n') wire += "%0A";
        else wire += c;
    }
    return wire;
}

// The Internet Transfer control's time-out: taken without logging or reporting,
// a report of its own would only time out again.
constexpr long kErrTransferTimeout = 35761;
}  // namespace

namespace ModMain {

std::string RetrieveWebData(const std::string& url) {
    qov::ErrorTrap trap("Modmain", "RetrieveWebData");
    std::string result;
    trap.Do([&] {
        InetHandle session;
        session.h = InternetOpenA("VB OpenUrl", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
        if (!session.h) return;
        InetHandle request;
        // Never from the cache, and never into it: every request of a scan is a
        // URL of its own, and caching each reply would fill the user's browser
        // cache with thousands of entries that make every later request slower.
        request.h = InternetOpenUrlA(session.h, LineBreaksEscaped(url).c_str(), nullptr, 0,
                                     INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0);
        if (!request.h) return;
        char buffer[2048];
        for (;;) {
            qov::DoEvents();
            DWORD read = 0;
            if (!InternetReadFile(request.h, buffer, sizeof(buffer), &read)) {
                result.clear();  // a broken transfer is no answer at all
                return;
            }
            if (read == 0) break;
            result.append(buffer, read);
        }
    });
    return result;
}

}  // namespace ModMain

namespace ModGeneral {

std::string SendInetData(const std::string& url, bool force) {
    if (!force && ModMain::AlternateConnection) return {};
    qov::ErrorTrap trap("ModGeneral", "SendInetData");
    std::string result;
    trap.Do([&] {
        try {
            result = ModMain::RetrieveWebData(url);
        } catch (const qov::RuntimeError& e) {
            if (e.Number != kErrTransferTimeout) throw;
            modErrorHandler::ErrorOutcome = modErrorHandler::kResumeNext;
        }
    });
    return result;
}

std::string UploadVariableReplace(const std::string& text) {
    std::string result = text;
    for (char& c : result)
        if (c == '&' || c == '?' || c == '#' || c == '\'') c = ' ';
    return result;
}

}  // namespace ModGeneral

namespace ServicePath {

std::string Url(const std::string& path, std::initializer_list<std::pair<const char*, std::string>> query) {
    std::string target = path;
    char separator = '?';
    for (const auto& [key, value] : query) {
        target += separator;
        target += key;
        target += '=';
        target += value;
        separator = '&';
    }
    return seams::ServiceUrl(target);
}

}  // namespace ServicePath
