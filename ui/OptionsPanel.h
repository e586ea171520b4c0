// The options panel: start with Windows, the nightly scan with its e-mail
// address and time, the schedule in the system's Task Scheduler, the privacy
// page and the update check. Every setting is stored the moment its control
// is used; Form_Load puts the stored values back.
#pragma once

#include <string>

namespace qov { class frmA; }

namespace OptionsPanel {

// The autostart: HKEY_LOCAL_MACHINE Run value "QOV".
inline constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* kRunValue = "QOV";

// What the Run value holds: the program quoted (a folder with blanks would
// otherwise start "C:\Program.exe" first) and the silent switch.
std::string RunCommand();

// The schedule's answers.
inline constexpr const char* kNeedEmail = "Please fill out your email address";
inline constexpr const char* kScheduled = "Run has been scheduled.";
inline constexpr const char* kNotScheduled =
    "The nightly scan could not be scheduled: the Windows Task Scheduler refused the task.";
// On Windows the settings live under HKEY_LOCAL_MACHINE, which only an
// elevated administrator may write; a setting that silently failed to save
// would be gone at the next start.
inline constexpr const char* kNotSaved =
    "The setting could not be saved. Please run QOV Vantor as administrator to change its settings.";

// The nightly-scan controls follow Check4: enabled with a white e-mail box
// when it is ticked, disabled with a grey one when not (at load and at a click).
void EnableScheduleControls(qov::frmA& form);

}  // namespace OptionsPanel
