#include "app/ErrorReports.h"

#include "core/ErrorHandler.h"
#include "core/Globals.h"
#include "core/Runtime.h"
#include "online/Http.h"
#include "platform/Seams.h"

namespace modErrorHandler {

void SendErrorReport(const std::string& message) {
    // The message goes into the query as it is; its CR and LF leave as %0D and
    // %0A, as in every request.
    ModGeneral::SendInetData(seams::ServiceUrl(std::string(ServicePath::kClientError) + "?v1=QOV30&ec=0&et=" + message +
                                               " & av=" + qov::App::VersionText() + "&os=" + ModMain::OSName),
                             false);
    ModGeneral::SendInetData(seams::ServiceUrl(std::string(ServicePath::kErrorUpload) + "?query_string="), true);
}

void InstallErrorReports() { SetErrorReportSender(SendErrorReport); }

}  // namespace modErrorHandler
