#include "ui/OptionsPanel.h"

#include <windows.h>

#include "core/ErrorHandler.h"
#include "core/Globals.h"
#include "core/Registry.h"
#include "core/Runtime.h"
#include "core/Shell.h"
#include "core/TextUtil.h"
#include "online/Http.h"
#include "online/Update.h"
#include "platform/Seams.h"
#include "ui/FormControls.h"
#include "ui/NightlyScan.h"
#include "ui/Panels.h"
#include "ui/frmA.h"

namespace OptionsPanel {
namespace {

using qov::frmA;

constexpr const char* kModule = "FRMA";
constexpr const char* kTitle = "QOV";
constexpr const char* kUpdateTitle = "QOV Update";
// What the nightly-scan tick box switches on and off.
constexpr const char* kScheduleControls[] = {"Check5", "Text1", "DTPicker1", "Label23", "Label25", "Label35"};

void UseProductKey() {
    ModMain::RegistryRoot = HKEY_LOCAL_MACHINE;
    ModMain::RegistryKey = qov::kProductKey;
}

void TellNotSaved(frmA& form) {
    // The box takes the focus from the e-mail box, whose lost focus stores the
    // address again: one box at a time.
    static bool telling = false;
    if (telling) return;
    telling = true;
    qov::Quietly([&] { seams::MessageBox(form.hwnd(), kNotSaved, kTitle, MB_OK | MB_ICONEXCLAMATION); });
    telling = false;
}

// Writes one setting of the product key; tells the user when it was not saved.
bool StoreSetting(frmA& form, const char* name, const std::string& value) {
    UseProductKey();
    const bool saved = ModMain::WriteRegistryValue(name, value, REG_SZ);
    if (!saved) TellNotSaved(form);
    return saved;
}

// The nightly tasks of this program, whatever schedule made them.
void RemoveNightlyTasks() {
    for (const std::string& name : NightlyScan::TasksOf(qov::App::Path() + "\\qov.exe"))
        qov::Quietly([&] { NightlyScan::Remove(name); });
}

// "0" or "1", as the tick box stands.
std::string State(const frmA& form, const char* box) { return std::to_string(form.Value(box)); }

std::string UserName() {
    char name[256] = {};
    DWORD size = GetEnvironmentVariableA("USERNAME", name, sizeof(name));
    return size > 0 && size < sizeof(name) ? std::string(name, size) : std::string();
}

// "Start on computer start".
void Check2_MouseUp(frmA& form) {
    qov::ErrorTrap trap(kModule, "Check2_MouseUp");
    std::string stored;
    trap.Do([&] {
        ModMain::RegistryRoot = HKEY_LOCAL_MACHINE;
        ModMain::RegistryKey = kRunKey;
        stored = qov::Trim(ModMain::ReadRegistryText(kRunValue));
    });
    trap.Do([&] {
        bool saved = true;
        if (form.Value("Check2") == 0) {
            const LONG rc = ModMain::DeleteRegistryValue(kRunValue);
            saved = rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
        } else if (stored != RunCommand()) {
            saved = ModMain::WriteRegistryValue(kRunValue, RunCommand(), REG_SZ);
        }
        if (!saved) TellNotSaved(form);
    });
}

// "Run nightly scan and email report to:".
// Unticked, no nightly scan may run on: its tasks go with the tick.
void Check4_MouseUp(frmA& form) {
    StoreSetting(form, "AutoScan", State(form, "Check4"));
    EnableScheduleControls(form);
    if (form.Value("Check4") == 0) RemoveNightlyTasks();
}

// "Run silent and terminate when nightly scan completes." (stored only).
void Check5_MouseUp(frmA& form) { StoreSetting(form, "Terminate", State(form, "Check5")); }

// The e-mail address: at each release of the button over the box and when
// the box loses the focus, so an address typed and never clicked is kept.
void StoreEmail(frmA& form) { StoreSetting(form, "Email", form.Text("Text1")); }

// "Click To Set Schedule". Each step goes on whatever the one before did.
void Label35_MouseUp(frmA& form) {
    bool saved = true;
    qov::Quietly([&] { saved = StoreSetting(form, "ScheduleTime", form.TimeText("DTPicker1")); });
    std::string email;
    qov::Quietly([&] { email = form.Text("Text1"); });
    if (email.empty()) {
        qov::Quietly([&] { seams::MessageBox(form.hwnd(), kNeedEmail, kTitle, MB_OK); });
        return;
    }
    // One box for the click: a refused time says it for the address too.
    qov::Quietly([&] {
        UseProductKey();
        if (!ModMain::WriteRegistryValue("Email", email, REG_SZ) && saved) TellNotSaved(form);
    });
    bool scheduled = false;
    qov::Quietly([&] {
        scheduled = NightlyScan::Schedule(qov::App::Path() + "\\qov.exe", form.Time("DTPicker1"), UserName());
    });
    qov::Quietly([&] { seams::MessageBox(form.hwnd(), scheduled ? kScheduled : kNotScheduled, kTitle, MB_OK); });
}

// "Privacy Policy".
void Label32_MouseUp() {
    qov::ErrorTrap trap(kModule, "Label32_MouseUp");
    trap.Do([] {
        ModGeneral::ShellExecuteOpen(seams::ServiceUrl(ServicePath::kSpywareList), "Open", "", "", SW_SHOWNOACTIVATE);
    });
}

// "Check for updates".
void lblUpdate_MouseUp(frmA& form) {
    qov::ErrorTrap trap(kModule, "lblUpdate_MouseUp");
    bool newer = false;
    trap.Do([&] { newer = ModMain::LatestVersion(); });
    if (!newer) {
        trap.Do([&] {
            seams::MessageBox(form.hwnd(), "No updates are available at this time.", kUpdateTitle, MB_ICONINFORMATION);
        });
        return;
    }
    int answer = IDNO;
    trap.Do([&] {
        answer = seams::MessageBox(form.hwnd(),
                                   "A newer version of QOV is available for download. Would you like to download "
                                   "version " + ModMain::LatestVersionText + " Now?",
                                   kTitle, MB_YESNO);
    });
    if (answer != IDYES) return;
    trap.Do([] {
        ModGeneral::ShellExecuteOpen(seams::ServiceUrl(ServicePath::kDownload), "Open", "", "", SW_SHOWNOACTIVATE);
    });
    trap.Do([&] {
        seams::MessageBox(form.hwnd(), "Please exit QOV and continue the install.", kUpdateTitle, MB_ICONINFORMATION);
    });
}

}  // namespace

std::string RunCommand() { return "\"" + qov::App::Path() + "\\" + qov::App::EXEName() + ".exe\" /s"; }

void EnableScheduleControls(frmA& form) {
    const bool on = form.Value("Check4") != 0;
    for (const char* name : kScheduleControls) form.SetEnabled(name, on);
    form.SetBackColor("Text1", on ? qov::kEnabledBoxColor : qov::kDisabledBoxColor);
}

void Attach(frmA& form) {
    frmA* f = &form;
    form.OnMouseUp("Check2", [f] { Check2_MouseUp(*f); });
    form.OnMouseUp("Check4", [f] { Check4_MouseUp(*f); });
    form.OnMouseUp("Check5", [f] { Check5_MouseUp(*f); });
    form.OnMouseUp("Text1", [f] { StoreEmail(*f); });
    form.OnLostFocus("Text1", [f] { StoreEmail(*f); });
    form.OnMouseUp("Label35", [f] { Label35_MouseUp(*f); });
    form.OnMouseUp("Label32", [] { Label32_MouseUp(); });
    form.OnMouseUp("lblUpdate", [f] { lblUpdate_MouseUp(*f); });
}

}  // namespace OptionsPanel
