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

// The Internet Transfer control's time-out: taken without logging or reporting,
// a report of its own would only time out again.
constexpr long kErrTransferTimeout = 35761;
}  // namespace

namespace ModMain {

// The values in a service URL come from the machine being inspected: registry
// data, version information, file names, the user's e-mail. The service reads
// them through a standard query-string decoder, so every byte that decoder
// would change goes out encoded: "%" (else "%41" arrives as "A"), "+" (else a
// blank), "&" and "#" (else the value is cut), and the bytes from 0x80 up.
// The bytes a request line cannot carry raw are encoded as well:
// - CR, LF and the other control characters: a line break would end the
//   request line and let the value add header lines of its own;
// - blanks: they would split the request line;
// - backslashes: left to WinINet, each one reaches the service as "/", and
//   the paths in the records are mostly backslashes. WinINet's own rewriting
//   of an URL full of blanks and backslashes also costs tens of milliseconds a
//   request under Wine, where an encoded URL costs about two.
// The rest ("|", "{", "/", letters, digits) stays readable: the records are
// "|"-separated and long, and encoding them would triple their length.
namespace {
// `text` with every byte `encode` picks written as "%XX" (upper-case digits).
template <typename Pick>
std::string PercentEncoded(const std::string& text, Pick encode) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string wire;
    wire.reserve(text.size() + text.size() / 4);
    for (char c : text) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (encode(b)) {
            wire += '%';
            wire += kHex[b >> 4];
            wire += kHex[b & 0xF];
        } else {
            wire += c;
        }
    }
    return wire;
}
}  // namespace

std::string UrlValueEncoded(const std::string& value) {
    return PercentEncoded(value, [](unsigned char b) {
        return b <= 0x20 || b >= 0x7F || b == '"' || b == '#' || b == '%' || b == '&' || b == '+' || b == '\\';
    });
}

std::string UrlBytesEscaped(const std::string& url) {
    return PercentEncoded(url, [](unsigned char b) { return b < 0x20 || b == 0x7F || b == ' ' || b == '\\'; });
}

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
        request.h = InternetOpenUrlA(session.h, UrlBytesEscaped(url).c_str(), nullptr, 0,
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
        target += ModMain::UrlValueEncoded(value);
        separator = '&';
    }
    return seams::ServiceUrl(target);
}

}  // namespace ServicePath
