#include "online/Update.h"

#include <cctype>
#include <climits>

#include "core/ErrorHandler.h"
#include "core/Globals.h"
#include "core/TextUtil.h"
#include "online/Http.h"

namespace {

// One part of a version text as a 32-bit number. Blanks and line ends around
// it are allowed (a reply may end with one); anything else is a type mismatch,
// a number beyond 32 bits an overflow.
long VersionPart(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t\r\n");
    size_t end = text.find_last_not_of(" \t\r\n");
    if (begin == std::string::npos) qov::Raise(qov::errTypeMismatch);
    std::string part = text.substr(begin, end - begin + 1);
    size_t digits = (part[0] == '-' || part[0] == '+') ? 1 : 0;
    if (digits == part.size()) qov::Raise(qov::errTypeMismatch);
    long long value = 0;
    for (size_t k = digits; k < part.size(); ++k) {
        if (!std::isdigit(static_cast<unsigned char>(part[k]))) qov::Raise(qov::errTypeMismatch);
        value = value * 10 + (part[k] - '0');
        if (value > static_cast<long long>(LONG_MAX) + 1) qov::Raise(qov::errOverflow);
    }
    if (part[0] == '-') value = -value;
    if (value > LONG_MAX || value < LONG_MIN) qov::Raise(qov::errOverflow);
    return static_cast<long>(value);
}

}  // namespace

namespace ModMain {

bool LatestVersion() {
    qov::ErrorTrap trap("Modmain", "LatestVersion");
    std::string reply;
    trap.Do([&] {
        reply = RetrieveWebData(ServicePath::Url(ServicePath::kGetVersion));
        LatestVersionText = reply;
    });
    if (trap.Left() || ModGeneral::CountFields(reply, ".") != 2) return false;

    size_t first = reply.find('.');
    size_t second = reply.find('.', first + 1);
    const std::string texts[3] = {reply.substr(0, first), reply.substr(first + 1, second - first - 1),
                                  reply.substr(second + 1)};
    // A part that is not a number goes to the error handler; when it lets the
    // procedure go on, that part counts as 0.
    long offered[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) trap.Do([&] { offered[k] = VersionPart(texts[k]); });
    if (trap.Left()) return false;

    const long running[3] = {qov::App::Major(), qov::App::Minor(), qov::App::Revision()};
    for (int k = 0; k < 3; ++k)
        if (offered[k] != running[k]) return offered[k] > running[k];
    return false;
}

}  // namespace ModMain
