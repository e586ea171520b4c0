#include "app/ErrorReports.h"

#include "core/ErrorHandler.h"
#include "core/Globals.h"
#include "core/Runtime.h"
#include "online/Http.h"
#include "platform/Seams.h"

namespace modErrorHandler {

void SendErrorReport(const std::string& message) {
    // Each value is encoded as in every request (the message's CR and LF leave
    // as %0D and %0A); the blanks around " & av=" belong to the query as the
    // service has always received it.
    using ModMain::UrlValueEncoded;
    ModGeneral::SendInetData(seams::ServiceUrl(std::string(ServicePath::kClientError) +
                                               "?v1=QOV30&ec=0&et=" + UrlValueEncoded(message) + " & av=" +
                                               UrlValueEncoded(qov::App::VersionText()) +
                                               "&os=" + UrlValueEncoded(ModMain::OSName)),
                             false);
    ModGeneral::SendInetData(seams::ServiceUrl(std::string(ServicePath::kErrorUpload) + "?query_string="), true);
}

void InstallErrorReports() { SetErrorReportSender(SendErrorReport); }

}  // namespace modErrorHandler
