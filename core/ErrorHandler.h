// The program's one way of failing (module modErrorHandler).
//
// A procedure that can fail creates an ErrorTrap with its module and procedure
// name and runs each statement that can fail through trap.Do([&]{ ... }). A
// statement fails by raising a numbered qov::RuntimeError (qov::Raise); the
// trap hands it to HandleError, which logs and reports it and decides the
// ErrorOutcome, and the trap acts on it: retry the statement (bounded), go on
// with the next statement, or leave the procedure (every later Do is skipped).
//
//     std::string GetMD(std::string path) {
//         ErrorTrap trap("Modmain", "GetMD");
//         std::string answer;
//         trap.Do([&] { answer = Predator().GetMD5Filehash(path); });
//         return answer;
//     }
//
// Procedures that skip their errors without logging (the registry layer, the
// small text utilities) use qov::Quietly instead.
#pragma once

#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "core/Runtime.h"

namespace modErrorHandler {

// 99 while HandleError decides, then 1 to 5 (see OutcomeWord).
extern short ErrorOutcome;

enum Outcome : short {
    kRetry = 1,          // "Resume": run the failing statement again
    kResumeNext = 2,     // "Resume Next": go on with the next statement
    kResumeLabel = 3,    // "Resume at label": leave the procedure
    kTrapOff = 4,        // "On Error GoTo 0": leave the procedure
    kResumeNext5 = 5,    // "Resume Next"
};

// Per-procedure overrides: texts of "|"-enclosed numbers forcing outcome 1..5.
// The program always passes them empty.
struct OutcomeLists {
    std::string Force[5];
};

// Decides the outcome of error `errNumber`, writes it to "QOV_Error.Log" in the
// program folder and reports it through the installed sender. Always leaves
// `outcome` (and ErrorOutcome) at 1..5.
void HandleError(long errNumber, const std::string& description, long errLine,
                 const std::string& moduleName, const std::string& procedureName, short& outcome,
                 const OutcomeLists& lists = {});

// Appends one record to the log and hands the message to the report sender. `message` is changed
// as the record needs it (blank lines removed, final line break cut).
void WriteErrorToLog(std::string& message, short& outcome);

// Where a logged error is reported. The error dispatcher is below every
// layer that can talk to the analysis service, so the program's start-up
// installs the sender (app/ErrorReports); until one is installed errors are
// logged and go nowhere else. `message` is the record's message (blank lines
// removed, final line break cut).
using ErrorReportSender = void (*)(const std::string& message);
void SetErrorReportSender(ErrorReportSender send);

// The log word of an outcome ("Resume", "Resume Next", ...).
std::string OutcomeWord(short outcome);

// The outcome the fixed number classes give (what HandleError decides with
// empty override lists).
short OutcomeForNumber(long errNumber, const OutcomeLists& lists = {});

}  // namespace modErrorHandler

namespace qov {

// Runs one procedure's statements under the error convention.
class ErrorTrap {
public:
    // A failing statement that is told to retry is run at most this many more times;
    // after that it is passed over as for "Resume Next".
    static constexpr int kMaxRetries = 3;

    ErrorTrap(const char* moduleName, const char* procedureName)
        : module_(moduleName), procedure_(procedureName) {}

    // Runs `statement`. True when it completed; false when it failed (the error
    // was handled) or the procedure was already left.
    template <class F>
    bool Do(F&& statement, long line = 0) {
        if (left_) return false;
        for (int attempt = 0;; ++attempt) {
            short outcome;
            try {
                statement();
                return true;
            } catch (const RuntimeError& e) {
                outcome = Handle(e.Number, e.Description, line);
            } catch (const std::bad_alloc&) {
                outcome = Handle(errOutOfMemory, ErrorDescription(errOutOfMemory), line);
            } catch (const std::out_of_range&) {
                outcome = Handle(errSubscript, ErrorDescription(errSubscript), line);
            } catch (const std::invalid_argument&) {
                outcome = Handle(errTypeMismatch, ErrorDescription(errTypeMismatch), line);
            } catch (const std::exception& e) {
                outcome = Handle(errInvalidCall, e.what(), line);
            }
            if (outcome == modErrorHandler::kRetry && attempt < kMaxRetries) continue;
            if (outcome == modErrorHandler::kResumeLabel || outcome == modErrorHandler::kTrapOff) left_ = true;
            return false;
        }
    }

    // The procedure was left by an outcome (3 or 4); callers may return early.
    bool Left() const { return left_; }
    // The number of the last error handled by this trap (0 when none).
    long LastError() const { return lastError_; }

private:
    short Handle(long number, const std::string& description, long line);

    const char* module_;
    const char* procedure_;
    bool left_ = false;
    long lastError_ = 0;
};

// Runs `statement`, skipping any failure without logging (for the procedures
// whose errors are ignored by design). True when it completed.
template <class F>
bool Quietly(F&& statement) {
    try {
        statement();
        return true;
    } catch (const RuntimeError&) {
    } catch (const std::exception&) {
    }
    return false;
}

}  // namespace qov
