/*
 * Runs the removal launch when Label22 is released. It sets and reads a machine hash, asks the
 * service for this scan's removal instructions with the unique id and that hash, then offers a
 * Windows restart and ends the program. Each step runs in its own ErrorTrap step, so the steps
 * after it still run.
 */
#include "ui/RemovalPanel.h"

#include <windows.h>

#include "core/ErrorHandler.h"
#include "core/ExitWindows.h"
#include "core/Globals.h"
#include "online/Http.h"
#include "online/RemovalInstructions.h"
#include "online/ScanIds.h"
#include "platform/Seams.h"
#include "ui/Panels.h"
#include "ui/frmA.h"

namespace RemovalPanel {
namespace {

constexpr const char* kModule = "FRMA";

// Owner of every message box here; null when no form exists.
HWND Owner() {
    qov::frmA* form = qov::frmA::Instance();
    return form ? form->hwnd() : nullptr;
}

}  // namespace

void StartRemoval() {
    qov::ErrorTrap trap(kModule, "StartRemoval");
    std::string machine;
    bool received = false;
    trap.Do([] { ModGeneral::Set_Hash(); });
    trap.Do([&] { machine = ModGeneral::Get_Hash(); });
    trap.Do([&] {
        received = ModGeneral::GetXML(
            ServicePath::Url(ServicePath::kGetXml, {{"unique_id", ModMain::UniqueID}, {"mi", machine}}));
    });
    // received starts false, so a step that never set it counts as nothing received.
    if (!received) {
        // Nothing to remove yet: the panel stays, and the user may try again.
        trap.Do([] { seams::MessageBox(Owner(), kNoInstructions, "QOV", MB_OK | MB_ICONEXCLAMATION); });
        return;
    }
    // Starting at IDNO means a box that never answered takes the no-restart path; Cancel takes it
    // too.
    int answer = IDNO;
    trap.Do([&] { answer = seams::MessageBox(Owner(), kRebootQuestion, kRebootTitle, MB_YESNOCANCEL); });
    if (answer == IDYES)
        trap.Do([] { ModMain::ExitWindows(); });
    else
        trap.Do([] { seams::MessageBox(Owner(), kRebootLater, kRebootTitle, MB_OK | MB_ICONINFORMATION); });
    // The removal launch is the run's last action; a refused restart changes nothing.
    ModMain::EndProgram();
}

void Attach(qov::frmA& form) {
    form.OnMouseUp("Label22", [] {
        qov::ErrorTrap trap(kModule, "Label22_MouseUp");
        trap.Do([] { StartRemoval(); });
    });
}

}  // namespace RemovalPanel
