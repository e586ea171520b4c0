#include "online/Verdicts.h"

#include "core/ErrorHandler.h"
#include "core/Globals.h"
#include "core/PathUtil.h"
#include "core/TextUtil.h"
#include "online/DigestCache.h"
#include "profiling/Exclusions.h"
#include "online/Http.h"
#include "online/ScanIds.h"
#include "online/Uploads.h"
#include "platform/Seams.h"
#include "profiling/FileRoutines.h"
#include "profiling/HasherBinding.h"

namespace ModGeneral {

int Md5OnlineCheck(const std::string& md5, const std::string& path) {
    qov::ErrorTrap trap("ModGeneral", "Md5OnlineCheck");
    int verdict = kNotVerified;
    if (md5.empty()) return verdict;
    bool known = false;
    trap.Do([&] { known = CheckMD5Cache(md5); });
    if (known) return kSafe;

    std::string reply;
    trap.Do([&] { reply = ModMain::RetrieveWebData(ServicePath::Url(ServicePath::kQuickMd5, {{"query_string", md5}})); });
    // The whole reply decides, exactly as it came: "1\r\n" is no "1".
    if (reply.empty() || reply == "-1" || reply == "0") {
        trap.Do([&] { UploadSingleProcess(path); });
    } else if (reply == "1") {
        verdict = kSafe;
        trap.Do([&] { CheckAddCache(md5); });
    } else if (reply == "2" || reply == "4") {
        verdict = kMalware;
    }
    return verdict;
}

void UploadSingleProcess(const std::string& path) {
    qov::ErrorTrap trap("ModGeneral", "UploadSingleProcess");
    trap.Do([&] {
        ScratchRecord.clear();
        if (ModMain::UniqueID.empty()) GetID(0);
    });
    std::string real;
    trap.Do([&] { real = GetRealPath(path); });
    trap.Do([&] {
        std::string leaf = PathLeafName(real);
        std::string folder = FileRoutines::ExtractFolderPath(real);
        ScratchRecord = ModMain::UniqueID + "|" + Slash(leaf) + "|" + Slash(folder) + "|" + ModMain::GetMD(real) +
                        "|" + std::to_string(SafeFileLen(real)) + "|" + GetCompanyName(real) + "|";
    });
    trap.Do([&] {
        SendInetData(seams::ServiceUrl(std::string(ServicePath::kProcesses) + "?query_string=" + ScratchRecord), false);
    });
}

}  // namespace ModGeneral
