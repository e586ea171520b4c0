#include "online/Uploads.h"

#include <windows.h>

#include <vector>

#include "core/ErrorHandler.h"
#include "core/Globals.h"
#include "core/Runtime.h"
#include "core/Shell.h"
#include "core/TextUtil.h"
#include "profiling/Exclusions.h"
#include "core/FormStatus.h"
#include "online/Http.h"
#include "online/SampleFiles.h"
#include "online/ScanIds.h"
#include "platform/Seams.h"
#include "profiling/clsPredator.h"

namespace ModGeneral {

namespace {

void Label2(const std::string& text) { qov::Status().ShowStatus("Label2", text); }
// The status line shows its new text at once, before a request blocks the window.
void Label2Now(const std::string& text) {
    Label2(text);
    qov::Status().Repaint("Label2");
}
void Label3(const std::string& text) { qov::Status().ShowStatus("Label3", text); }

// The parts of `text` between the delimiters: CountFields + 1 of them ("" gives one empty part).
std::vector<std::string> Split(const std::string& text, const std::string& delimiter) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at = text.find(delimiter); at != std::string::npos; at = text.find(delimiter, start)) {
        parts.push_back(text.substr(start, at - start));
        start = at + delimiter.size();
    }
    parts.push_back(text.substr(start));
    return parts;
}

// Sends the batch as the value of `key` on `path` (its final "|" dropped, the
// characters that would split or cut the query blanked) and empties it.
void Flush(std::string& batch, const char* path, const char* key) {
    if (!batch.empty() && batch.back() == '|') batch.pop_back();
    SendInetData(seams::ServiceUrl(std::string(path) + "?" + key + "=" + UploadVariableReplace(batch)), false);
    batch.clear();
}

// A category sender that treats its text as one flat run of "|"-separated
// fields and sends them `size` at a time. Each entry of `fields` is one field
// of the group text: the offsets (from the group's start) whose texts are
// joined with nothing between, followed by "|". A group may reach one field
// past its own size (the next group's first field).
struct GroupSender {
    const char* procedure;  // the name the sender's errors are reported under
    const std::string& text;
    long size;
    std::vector<std::vector<long>> fields;
    const char* caption;  // nullptr: the status line keeps what it shows
    bool progress;        // moves pb3 while it runs
    const char* path;
};

void SendGroups(const GroupSender& sender) {
    qov::ErrorTrap trap("ModGeneral", sender.procedure);
    std::vector<std::string> split;
    long last = -1;
    std::string batch;
    trap.Do([&] {
        if (sender.caption) Label2Now(sender.caption);
        last = CountFields(sender.text, "|") - sender.size;
        split = Split(sender.text, "|");
        if (sender.progress) {
            qov::Online().SetProgressValue(0);
            qov::Online().SetProgressMax(last);
        }
    });
    for (long i = 0; i <= last && !trap.Left(); i += sender.size) {
        trap.Do([&] {
            if (sender.progress) qov::Online().SetProgressValue(i);
            std::string group;
            for (const auto& field : sender.fields) {
                for (long offset : field) group += split.at(static_cast<size_t>(i + offset));
                group += '|';
            }
            batch += group;
            if (batch.size() > kBatchLimit) Flush(batch, sender.path, "query_string");
        });
    }
    trap.Do([&] {
        if (!batch.empty()) Flush(batch, sender.path, "query_string");
    });
}

// One field per offset: {{0}, {1}, ..., {count - 1}}.
std::vector<std::vector<long>> Fields(long count) {
    std::vector<std::vector<long>> fields;
    for (long k = 0; k < count; ++k) fields.push_back({k});
    return fields;
}

// The line senders: one line of `text` (CR LF separated) per record, each
// followed by "|" (a final empty line gives a lone "|").
void SendLines(const char* procedure, const std::string& text, const char* key, bool properties) {
    qov::ErrorTrap trap("ModGeneral", procedure);
    std::vector<std::string> lines;
    long m = -1;
    long start = 0;
    std::string batch;
    trap.Do([&] {
        Label2Now("Please wait...");
        m = CountFields(text, "\r\n");
        lines = Split(text, "\r\n");
        if (properties) {
            start = qov::Online().ProgressValue();
        } else {
            qov::Online().SetProgressMax(m + CountFields(ModMain::PropertyString, "\r\n"));
            qov::Online().SetProgressVisible(true);
        }
    });
    for (long i = 0; i <= m && !trap.Left(); ++i) {
        trap.Do([&] {
            qov::Online().SetProgressValue(start + i);
            qov::DoEvents();
            Label3(std::to_string(i) + (properties ? "  of " : " of ") + std::to_string(m));
            batch += lines.at(static_cast<size_t>(i)) + "|";
            if (batch.size() > kBatchLimit) Flush(batch, ServicePath::kHashLoader, key);
        });
    }
    trap.Do([&] {
        if (batch.size() >= (properties ? 6u : 1u)) Flush(batch, ServicePath::kHashLoader, key);
    });
}

// The item senders: one record per collection item, built by `build` into
// ScratchRecord ("" to skip the item).
template <class Build>
void SendItems(const char* procedure, const std::vector<std::string>& collection, const char* path, Build build) {
    qov::ErrorTrap trap("ModGeneral", procedure);
    std::string batch;
    trap.Do([&] { ScratchRecord.clear(); });
    for (size_t n = 0; n < collection.size() && !trap.Left(); ++n) {
        trap.Do([&] {
            build(Split(collection[n], "|"));
            batch += ScratchRecord;
            if (batch.size() > kBatchLimit) Flush(batch, path, "query_string");
        });
        ScratchRecord.clear();
        qov::DoEvents();
    }
    trap.Do([&] {
        if (!batch.empty()) Flush(batch, path, "query_string");
    });
}

// Runs one sender of UploadData unless the scan was cancelled in the meantime.
template <class Sender>
void Turn(const char* caption, Sender sender) {
    if (ModMain::CancelScan) return;
    if (caption) Label2(caption);
    qov::DoEvents();
    sender();
    qov::DoEvents();
}

}  // namespace

void UploadData() {
    using ModMain::UniqueID;
    qov::ErrorTrap trap("ModGeneral", "UploadData");
    trap.Do([&] {
        if (!ModMain::CancelScan) GetID(0);
    });
    if (UniqueID.empty()) {
        trap.Do([&] {
            seams::MessageBox(nullptr,
                              "Unable to contact server. Please try again later, or visit " + seams::ServiceUrl(""),
                              "QOV", MB_OK);
        });
        return;
    }

    trap.Do([&] { Turn("Analyzing Browser Helper Object Information.", BHOUpload); });
    trap.Do([&] { Turn("Analyzing ActiveX Controls...", UploadActivex); });
    trap.Do([&] { Turn("Analyzing Startup Items...", UploadStartup); });
    trap.Do([&] { Turn("Analyzing Hijacker Information...", UploadHijackers); });
    trap.Do([&] { Turn("Analyzing Uninstall Program Information...", UploadUninstall); });
    trap.Do([&] { Turn("Analyzing Applications..", UploadProcesses); });
    trap.Do([&] { Turn("Analyzing Toolbar Information...", ToolbarUpload); });
    trap.Do([&] { Turn("Analyzing Distribution Keys...", UploadDistribution); });
    trap.Do([&] { Turn("Analyzing Shell Extension Information...", UpLoadShellExt); });
    trap.Do([&] { Turn(nullptr, UploadLSP); });

    trap.Do([&] { Label2("Analyzing Data. Please Wait..."); });
    std::string machine;
    trap.Do([&] {
        Set_Hash();
        machine = Get_Hash("");
    });
    if (ModMain::SilentMode) return;
    trap.Do([&] {
        OpenBrowser(seams::ServiceUrl(std::string(ServicePath::kResults) + "?uniqueid=" + UniqueID + "&mi=" + machine),
                    nullptr);
    });
    trap.Do([&] { ModMain::Wait(1); });
    trap.Do([&] { SendInetDataFTP(ServicePath::Url(ServicePath::kWantedFiles, {{"uniqueid", UniqueID}})); });
}

void BHOUpload() {
    SendGroups({"BHOUpload", ModMain::BHOString, 6, {{0}, {1}, {2}, {3, 4}, {5}},
                "Analyzing Browser Helper Object Information...", false, ServicePath::kBho});
}

void UploadActivex() {
    SendGroups({"UploadActivex", ModMain::ActiveXString, 7, Fields(7), "Analyzing ActiveX Information - ", true,
                ServicePath::kActiveX});
}

void UploadStartup() {
    // Fields 6 and 7 of each group are not sent.
    SendGroups({"UploadActivex", ModMain::StartupString, 8, Fields(6), "Analyzing Startup Information - ", true,
                ServicePath::kStartup});
}

void ToolbarUpload() {
    SendGroups({"ToolbarUpload", ModMain::ToolbarString, 8, Fields(8), "Analyzing Toolbar Information - ", false,
                ServicePath::kToolbar});
}

void UploadProcesses() {
    SendGroups({"UploadProcesses", ModMain::ProcessString, 6, Fields(6), "Analyzing Applications - ", true,
                ServicePath::kProcesses});
}

void UploadLSP() {
    // Six fields in groups of five: the last is also the next group's first.
    SendGroups({"UploadLSP", ModMain::LSPString, 5, Fields(6), "Analyzing LSP Information - ", false,
                ServicePath::kLsp});
}

void UpLoadShellExt() {
    SendGroups({"UpLoadShellExt", ModMain::ShellExtString, 6, Fields(6), nullptr, true, ServicePath::kShellExt});
}

void UploadDistribution() {
    // Field 7 is also the next group's first.
    SendGroups({"UploadDistribution", ModMain::DistributionString, 7, {{0}, {1}, {2}, {3, 4}, {5}, {6}, {7}},
                "Analyzing Distribution Information - ", false, ServicePath::kDistribution});
}

void UploadHijackers() {
    SendItems("UploadHijackers", ModMain::HijackerCollection, ServicePath::kHijacker,
              [](const std::vector<std::string>& part) {
                  std::string code = ModMain::CleanString(part.at(0));
                  std::string name = part.at(1);
                  std::string value = part.at(2);
                  ScratchRecord = ModMain::UniqueID + "|" + Slash(name) + "|" + Slash(value) + "|" + code + "|";
              });
}

void UploadUninstall() {
    SendItems("UploadUninstall", ModMain::UninstallCollection, ServicePath::kUninstall,
              [](const std::vector<std::string>& part) {
                  std::string key = ModMain::CleanString(part.at(0));
                  std::string display = ModMain::CleanString(part.at(1));
                  std::string command = part.at(2);
                  if (ExcludeUninstall(key)) return;
                  ScratchRecord = ModMain::UniqueID + "|" + Slash(key) + "|" + Slash(display) + "|" +
                                  Slash(command) + "|";
              });
}

void UploadHashes() { SendLines("UploadProcesses", ModMain::HashString, "hash", false); }

void UploadProperties() { SendLines("UploadProcesses", ModMain::PropertyString, "properties", true); }

void InstallProfileUploads() { qov::SetProfileUploads({&UploadHashes, &UploadProperties, &UploadData}); }

}  // namespace ModGeneral
