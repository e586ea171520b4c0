#include "app/ModMain.h"

#include <windows.h>

#include "app/ErrorReports.h"
#include "core/ErrorHandler.h"
#include "core/Globals.h"
#include "core/PathUtil.h"
#include "core/Registry.h"
#include "core/Settings.h"
#include "core/Shell.h"
#include "core/TextUtil.h"
#include "profiling/Exclusions.h"
#include "inspection/clsRunProc.h"
#include "online/Http.h"
#include "online/ScanIds.h"
#include "online/Uploads.h"
#include "platform/Seams.h"
#include "profiling/HasherBinding.h"
#include "profiling/clsPredator.h"

namespace ModMain {
namespace {

constexpr size_t kPayloadFlush = 1500;

void SendContextPayload(std::string payload) {
    if (!payload.empty() && payload.back() == '|') payload.pop_back();
    payload = ModGeneral::UploadVariableReplace(payload);
    ModGeneral::SendInetData(seams::ServiceUrl("/new_analyze/analyze_processes.php?query_string=" + payload), false);
}

}  // namespace

std::string InstanceMutexName(int osCode) {
    switch (osCode) {
        case 1:
        case 2:
        case 3:
        case 4:
            return "_QOV_Delmaro_Technologies";
        case 5:
            // Two backslashes, as the program has always named it; the
            // previous-instance test guards where this name is refused.
            return "Global\\\\_QOV_Delmaro_Technologies";
        default:
            return "";
    }
}

bool Main() {
    // From here on every logged error is also reported to the service.
    modErrorHandler::InstallErrorReports();
    // The profile list's uploads go out through the online client.
    ModGeneral::InstallProfileUploads();
    qov::ErrorTrap trap("Modmain", "Main");
    // The process class keeps no state: one object for the version query.
    clsRunProc runProc;
    trap.Do([&] { EnvFolders.clear(); });
    if (qov::App::PrevInstance()) return false;
    trap.Do([&] { if (!Predator) Predator = new clsPredator(); });
    trap.Do([&] { ModGeneral::LoadEnvFolderPaths(); });

    bool ended = false;
    trap.Do([&] { ended = CommandLineSub(); });
    if (ended) return false;

    trap.Do([&] { OSCode = runProc.OS(); });

    std::string mutexName = InstanceMutexName(OSCode);
    if (!mutexName.empty()) {
        HANDLE existing = OpenMutexA(1 /* MUTANT_QUERY_STATE */, FALSE, mutexName.c_str());
        if (existing) {
            CloseHandle(existing);
            return false;
        }
        InstanceMutex = CreateMutexA(nullptr, TRUE, mutexName.c_str());
    }

    trap.Do([&] { IntializeVariables(); });
    trap.Do([&] {
        RegistryRoot = HKEY_LOCAL_MACHINE;
        RegistryKey = qov::kProductKey;
        if (!RegistryKeyExists()) CreateRegistryKey("");
    });
    trap.Do([&] {
        WriteRegistryValue("ContextMenu", qov::App::Path() + "\\" + qov::App::EXEName() + ".exe", REG_SZ);
    });
    trap.Do([&] {
        RegistryRoot = HKEY_LOCAL_MACHINE;
        RegistryKey = qov::kProductKey;
        if (qov::Trim(ReadRegistryText("Alternate Connection")) == "1") AlternateConnection = true;
    });
    // The caller shows the main form and runs its message loop.
    return true;
}

bool CommandLineSub() {
    qov::ErrorTrap trap("Modmain", "CommandLineSub");
    bool ended = false;
    trap.Do([&] {
        if (qov::FindNoCase(qov::App::Command(), "/s") != std::string::npos) SilentMode = true;
        else ended = ContextMenuScan();
    });
    return ended;
}

void CommandParse(const std::string& commandLine) {
    qov::ErrorTrap trap("Modmain", "CommandParse");
    trap.Do([&] {
        long n = ModGeneral::CountFields(commandLine, "|");
        if (n > 0) {
            CommandFiles.assign(static_cast<size_t>(n) + 1, std::string());
            CommandFileCount = n;
            size_t start = 0;
            for (long i = 0; i <= n; ++i) {
                size_t bar = commandLine.find('|', start);
                CommandFiles[i] = commandLine.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
                start = bar == std::string::npos ? commandLine.size() : bar + 1;
            }
        } else if (commandLine == "-s") {
            SilentMode = true;
        }
    });
}

bool ContextMenuScan() {
    qov::ErrorTrap trap("Modmain", "ContextMenuScan");
    trap.Do([&] { CommandParse(qov::App::Command()); });
    if (CommandFileCount < 1) return false;

    trap.Do([&] { ModGeneral::Set_Hash(); });
    trap.Do([&] { ModGeneral::GetID(1); });
    std::string payload;
    for (long i = 0; i <= CommandFileCount; ++i) {
        qov::DoEvents();
        trap.Do([&] {
            const std::string& path = CommandFiles[i];
            if (!ModGeneral::FileExists(path)) return;
            payload += UniqueID + "|";
            payload += ModGeneral::PathLeafName(path) + "|";
            payload += path + "|";
            payload += GetMD(path) + "|";
            payload += std::to_string(ModGeneral::SafeFileLen(path)) + "|";
            payload += ModGeneral::GetCompanyName(path) + "|";
        });
        if (payload.size() > kPayloadFlush) {
            trap.Do([&] { SendContextPayload(payload); });
            payload.clear();
        }
    }
    if (!payload.empty()) trap.Do([&] { SendContextPayload(payload); });
    trap.Do([&] {
        ModGeneral::ShellExecuteOpen(
            seams::ServiceUrl("/spyware/results/new_results.php?uniqueid=" + UniqueID + "&mi=" + MachineHash), "Open",
            "", "", 0);
    });
    return true;
}

}  // namespace ModMain
