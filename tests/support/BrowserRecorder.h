// The prefix's http handler pointed, for the life of the object, at a command
// that writes each page the shell opens into a file instead of starting a
// browser; the handler comes back as it was at the end. For a separate
// qov.exe, whose shell opens go out for real.
#pragma once

#include <string>
#include <vector>

#include "support/TestUtil.h"

namespace testsupport {

class BrowserRecorder {
public:
    BrowserRecorder();
    ~BrowserRecorder();
    BrowserRecorder(const BrowserRecorder&) = delete;
    BrowserRecorder& operator=(const BrowserRecorder&) = delete;

    // The addresses opened so far, in order.
    std::vector<std::string> Opened() const;

private:
    TempDir dir_;
    bool hadOld_ = false;
    unsigned long oldType_ = 0;
    std::string oldData_;
};

}  // namespace testsupport
