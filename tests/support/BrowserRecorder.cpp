#include "support/BrowserRecorder.h"

#include <windows.h>

namespace testsupport {

namespace {
constexpr const char* kHandlerKey = "http\\shell\\open\\command";
}  // namespace

BrowserRecorder::BrowserRecorder() {
    char buffer[2048];
    DWORD size = sizeof(buffer);
    DWORD type = 0;
    if (RegGetValueA(HKEY_CLASSES_ROOT, kHandlerKey, nullptr, RRF_RT_ANY | RRF_NOEXPAND, &type, buffer, &size) ==
        ERROR_SUCCESS) {
        hadOld_ = true;
        oldType_ = type;
        oldData_.assign(buffer, size);
    }
    // The address is quoted: an "&" in it would end the echo.
    const std::string command = "cmd.exe /c echo \"%1\">>\"" + (dir_ / "opened.log") + "\"";
    RegSetKeyValueA(HKEY_CLASSES_ROOT, kHandlerKey, nullptr, REG_SZ, command.c_str(),
                    static_cast<DWORD>(command.size() + 1));
}

BrowserRecorder::~BrowserRecorder() {
    if (hadOld_)
        RegSetKeyValueA(HKEY_CLASSES_ROOT, kHandlerKey, nullptr, oldType_, oldData_.data(),
                        static_cast<DWORD>(oldData_.size()));
    else
        RegDeleteKeyValueA(HKEY_CLASSES_ROOT, kHandlerKey, nullptr);
}

std::vector<std::string> BrowserRecorder::Opened() const {
    std::vector<std::string> opened;
    const std::string log = ReadFile(dir_ / "opened.log");
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        std::string line = log.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '"')) line.pop_back();
        if (!line.empty() && line.front() == '"') line.erase(0, 1);
        if (!line.empty()) opened.push_back(line);
        start = end + 1;
    }
    return opened;
}

}  // namespace testsupport
