#include "online/SampleFiles.h"

#include <set>
#include <vector>

#include "core/ErrorHandler.h"
#include "core/Globals.h"
#include "core/PathUtil.h"
#include "core/Runtime.h"
#include "core/TextUtil.h"
#include "core/FormStatus.h"
#include "online/Http.h"
#include "online/Uploads.h"
#include "online/clsFTP.h"
#include "platform/Seams.h"
#include "profiling/clsPredator.h"

namespace ModGeneral {
namespace {

constexpr int kHourglass = 11;
constexpr int kArrow = 1;

// The files the profile list holds, each in its canonical spelling: the
// service may ask only for files this run reported, never for any other file
// of the user's. The service names a file as it received it (WinINet turned
// every "\\" into "/"), and may answer with the short 8.3 form or in other
// letters; all of them name the same profiled file.
std::set<std::string> ProfiledThisRun() {
    std::set<std::string> paths;
    if (!ModMain::Predator) return paths;
    for (const FileProfile& profile : ModMain::Predator->Profiles())
        if (!profile.File_Path.empty()) paths.insert(qov::CanonicalPath(profile.File_Path));
    return paths;
}

bool InList(const std::string& text) {
    qov::OnlineForm& form = qov::Online();
    for (long i = 0; i < form.ListCount(); ++i)
        if (form.ListItem(i) == text) return true;
    return false;
}

// The arrow comes back however the upload ends.
class HourglassPointer {
public:
    HourglassPointer() { qov::Online().SetMousePointer(kHourglass); }
    ~HourglassPointer() { qov::Online().SetMousePointer(kArrow); }
    HourglassPointer(const HourglassPointer&) = delete;
    HourglassPointer& operator=(const HourglassPointer&) = delete;
};

// The server's current folder names samples/<id> (servers may put their own
// root before it, and may or may not end it with "/").
bool InScanFolder(const std::string& folder, const std::string& id) {
    std::string f = folder;
    while (!f.empty() && f.back() == '/') f.pop_back();
    const std::string tail = "samples/" + id;
    if (f.size() < tail.size() || f.compare(f.size() - tail.size(), tail.size(), tail) != 0) return false;
    return f.size() == tail.size() || f[f.size() - tail.size() - 1] == '/';
}

}  // namespace

std::string SampleFtpHost() {
    const std::string host = seams::ServiceHost();
    return host.substr(0, host.find(':'));
}

void SendInetDataFTP(const std::string& url) {
    qov::ErrorTrap trap("ModGeneral", "SendInetDataFTP");
    qov::OnlineForm& form = qov::Online();
    std::string reply;
    trap.Do([&] { reply = ModMain::RetrieveWebData(url); });
    if (reply.find('|') != std::string::npos) {
        std::vector<std::string> entries;
        long n = -1;
        trap.Do([&] {
            n = CountFields(reply, "|");
            size_t start = 0;
            for (long k = 0; k < n; ++k) {
                size_t at = reply.find('|', start);
                entries.push_back(reply.substr(start, at - start));
                start = at + 1;
            }
        });
        std::set<std::string> profiled;
        trap.Do([&] { profiled = ProfiledThisRun(); });
        for (const std::string& entry : entries) {
            trap.Do([&] {
                if (entry.empty() || qov::FindNoCase(entry, "http://") != std::string::npos) return;
                if (InList(entry) || !profiled.count(qov::CanonicalPath(entry))) return;
                form.AddListItem(entry);
            });
        }
        trap.Do([&] {
            for (long i = 0; i < form.ListCount(); ++i) form.SetListSelected(i, true);
        });
    }
    trap.Do([&] {
        const bool wanted = form.ListCount() > 0;
        ModMain::AuthorizeFileUpload = wanted;
        form.SetControlVisible("List1", wanted);
        form.SetControlVisible("ListView1", !wanted);
        if (wanted) {
            form.SetControlEnabled("lblQOV4", true);
            form.SetControlVisible("lblQOV4", true);
        }
    });
}

bool UploadSamplesFTP() {
    qov::ErrorTrap trap("ModGeneral", "UploadSamplesFTP");
    qov::OnlineForm& form = qov::Online();
    clsFTP ftp;
    if (form.ListCount() == 0) return true;
    HourglassPointer pointer;
    const std::string id = ModMain::UniqueID;
    std::string host;
    trap.Do([&] {
        host = SampleFtpHost();
        qov::Status().ShowStatus("Label3", "Connecting to " + host + "... Navigvating Directories...");
        qov::DoEvents();
    });
    long connected = 0;
    trap.Do([&] { connected = ftp.Connect(host, seams::ServiceFtpPort(), kSampleFtpUser, kSampleFtpPassword); });
    if (connected != 1) return false;

    // Without the scan's own folder the files would land where they do not belong.
    bool entered = trap.Do([&] {
        ftp.Directory("samples/");
        ftp.Directory(id + "/");
    });
    if (!entered || id.empty() || !InScanFolder(ftp.Directory(), id)) return false;

    bool allSent = true;
    for (long i = form.ListCount() - 1; i >= 0 && !trap.Left(); --i) {
        trap.Do([&] {
            qov::DoEvents();
            if (i >= form.ListCount() || !form.ListSelected(i)) return;
            const std::string item = form.ListItem(i);
            qov::Status().ShowStatus("Label3", "Uploading File: " + item);
            const std::string local = modPathConv::GetShortPath(item);
            if (!local.empty() && ftp.PutFile(local, PathLeafName(item), clsFTP::TransferBinary) == 1) {
                form.RemoveListItem(i);
            } else {
                allSent = false;
            }
        });
    }
    return allSent && !trap.Left();
}

}  // namespace ModGeneral
