// The error reports to the analysis service. The error dispatcher (core/) only
// logs; start-up installs this sender so every logged error is also reported.
#pragma once

#include <string>

namespace modErrorHandler {

// Reports one logged error: "/update/client_error.php" with the message, the
// version and the Windows name (not sent with "Alternate Connection"), then the
// forced "/update/qov_upload.php" with an empty query string.
void SendErrorReport(const std::string& message);

// Installs SendErrorReport as the dispatcher's sender.
void InstallErrorReports();

}  // namespace modErrorHandler
