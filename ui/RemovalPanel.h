// The removal panel (picRemove on the scan panel): after the user chose on the
// results page what to remove, "Start Removal" fetches this scan's removal
// instructions, hands them to the removal program and asks to restart
// Windows, since the removal completes during a restart. The program ends
// after the question, whatever the answer.
#pragma once

namespace RemovalPanel {

inline constexpr const char* kNoInstructions =
    "No removal instructions could be obtained for this scan. Please make sure you selected the items to remove "
    "on the results page, then try again.";
inline constexpr const char* kRebootTitle = "Reboot Request";
inline constexpr const char* kRebootQuestion = "Press Yes to reboot your computer and complete the removal process.";
inline constexpr const char* kRebootLater =
    "Your system will not be rebooted. Removal of Malware will take place on next reboot.";

// The removal launch ("Start Removal", Label22).
void StartRemoval();

}  // namespace RemovalPanel
