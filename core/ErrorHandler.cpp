#include "core/ErrorHandler.h"

#include <cstdio>

#include "core/Globals.h"
#include "core/TextUtil.h"

namespace modErrorHandler {

short ErrorOutcome = 0;

namespace {

// Number classes, tested in this order; a later match wins.
struct NumberClass {
    const char* list;
    short outcome;
};
constexpr NumberClass kClasses[] = {
    {"|18|58|", kRetry},
    {"|3|5|6|9|10|11|13|14|17|35|49|59|63|335|", kResumeNext},
    {"|20|", kTrapOff},
    {"|7|16|28|47|48|51|67|70|92|93|94|", kResumeNext5},
};

// How many WriteErrorToLog calls are under way. Only the outermost sends the
// reports: a report's request yields to the message loop, so another handler
// may fail meanwhile; its record is still written, but it sends nothing, so
// logging can never feed itself.
int g_logDepth = 0;

ErrorReportSender g_sendReport = nullptr;

using qov::ReplaceAll;

std::string NowText() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%02u/%02u/%02u %02u:%02u:%02u", t.wMonth, t.wDay, t.wYear % 100,
                  t.wHour, t.wMinute, t.wSecond);
    return buffer;
}

bool AppendToLog(const std::string& record) {
    std::string path = qov::App::Path() + "\\QOV_Error.Log";
    HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == record.size();
}

}  // namespace

std::string OutcomeWord(short outcome) {
    switch (outcome) {
        case kRetry: return "Resume";
        case kResumeNext: return "Resume Next";
        case kResumeLabel: return "Resume at label";
        case kTrapOff: return "On Error GoTo 0";
        case kResumeNext5: return "Resume Next";
        default: return "";
    }
}

short OutcomeForNumber(long errNumber, const OutcomeLists& lists) {
    const std::string token = "|" + std::to_string(errNumber) + "|";
    short outcome = 99;
    for (short k = 0; k < 5; ++k)
        if (!lists.Force[k].empty() && lists.Force[k].find(token) != std::string::npos) outcome = k + 1;
    if (outcome == 99) {
        for (const auto& c : kClasses)
            if (std::string(c.list).find(token) != std::string::npos) outcome = c.outcome;
        if (outcome == 99) outcome = kResumeNext5;
    }
    if (outcome < 1 || outcome > 5) outcome = kResumeNext5;
    return outcome;
}

void HandleError(long errNumber, const std::string& description, long errLine, const std::string& moduleName,
                 const std::string& procedureName, short& outcome, const OutcomeLists& lists) {
    std::string message = "Error [ " + std::to_string(errNumber) + " ]:  " + description;
    message += "\r\n\r\nLocation:  Procedure ( " + procedureName + " ) - Module ( " + moduleName + " )";
    if (errLine != 0) message += "\r\n\r\nLine number:  " + std::to_string(errLine);
    message += "\r\n";

    ErrorOutcome = 99;
    ErrorOutcome = OutcomeForNumber(errNumber, lists);
    outcome = ErrorOutcome;
    // Nothing that happens while logging may change the decided outcome.
    const short decided = ErrorOutcome;
    try {
        WriteErrorToLog(message, outcome);
    } catch (...) {
    }
    ErrorOutcome = decided;
    outcome = decided;
}

void WriteErrorToLog(std::string& message, short& outcome) {
    ++g_logDepth;
    struct Reset {
        ~Reset() { --g_logDepth; }
    } reset;

    message = ReplaceAll(message, "\r\n\r\n", "\r\n");
    message = ReplaceAll(message, "\r\n\r\n", "\r\n");
    if (message.size() >= 2) message.erase(message.size() - 2);

    std::string record = message + std::string(20, ' ') + "Outcome: " + OutcomeWord(outcome) + "\r\n";
    record += "Date-Time: " + NowText() + "\r\n";
    record += qov::App::VersionText() + "\r\n";
    record += ModMain::OSName + "   " + std::string(76, '-') + "\r\n";

    // The log is retried a bounded number of times; a folder that cannot be
    // written must not hold the program in a loop.
    bool written = false;
    for (int attempt = 0; attempt <= qov::ErrorTrap::kMaxRetries && !written; ++attempt) written = AppendToLog(record);

    if (g_logDepth > 1) return;

    if (g_sendReport) g_sendReport(message);
}

void SetErrorReportSender(ErrorReportSender send) { g_sendReport = send; }

}  // namespace modErrorHandler

namespace qov {

short ErrorTrap::Handle(long number, const std::string& description, long line) {
    lastError_ = number;
    short outcome = modErrorHandler::ErrorOutcome;
    modErrorHandler::HandleError(number, description, line, module_, procedure_, outcome);
    return outcome;
}

}  // namespace qov
