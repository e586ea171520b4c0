#include "profiling/Exclusions.h"

#include "core/ErrorHandler.h"
#include "core/Globals.h"
#include "core/Registry.h"
#include "core/TextUtil.h"
#include "profiling/FileRoutines.h"

namespace {

// Folders of the program's maker and two antivirus quarantines (any case).
constexpr const char* kOwnFolders[] = {"delmaro ", "norton antivirus\\quarantine", "navnt\\quarantine",
                                       "delmaro technologies"};

// The antivirus quarantine whose files are always judged online (any case).
constexpr const char* kQuarantineFolder = "norton quarantine";

// Trusted makers: the lower-cased company equals one of these...
constexpr const char* kTrustedCompanies[] = {"microsoft corporation", "microsoft corp", "symantec corp",
                                             "symantec corporation", "microsoft business solutions"};
// ...or contains one of these.
constexpr const char* kTrustedCompanyWords[] = {"microsoft", "symantec", "delmaro"};

// Trusted publishers of Add/Remove Programs entries (contained, any case).
constexpr const char* kTrustedPublishers[] = {"AOL",    "Microsoft",         "Macromedia",        "Analog Devices",
                                              "Yahoo",  "Adobe",             "Analog Devices",    "Sun Microsystems,",
                                              "Texas Instruments", "InterVideo", "Hewlett",       "AOL"};

// Uninstall subkey names that contain one of these are known entries.
struct KeyWord {
    const char* text;
    bool exactCase;
};
constexpr KeyWord kKnownKeyWords[] = {
    {"Microsoft", false},       {"AOL", true},          {"yahoo", false},          {"MyWitchDLL", false},
    {"AddressBook", true},      {"ActiveSkin", false},  {"Agere Systems", false},  {"MySQL", false},
    {"IE40", true},             {"DirectAnimation", false}, {"InstallShield", false}, {"IE5", false},
    {"OutlookExpress", false},  {"PCHealth", true},     {"DirectAnimation", false}, {"PHP", false},
    {"Quick Launch Buttons", false}, {"winamp", false}, {"Fontcore", false},       {"DXM_Runtime", false},
    {"IE4", true},              {"ShockwaveFlash", false}, {"VB Watch 2", false},  {"Visual Studio", false},
    {"winrar", false},          {"MsJavaVM", false},    {"NetMeeting", false},     {"IEData", false},
    {"ieupdate", false},        {"webpost", false},
};

// Uninstall subkey names that are known entries as a whole (any case).
constexpr const char* kKnownKeys[] = {
    "{0BEDBD4E-2D34-47B5-9973-57E62B29307C}", "{2FCE4FC5-6930-40E7-A4F1-F862207424EF}",
    "{43B6667D-7520-4186-B05B-F5C0494C495D}", "{45EBDA59-D33B-433A-956E-B2F236468B56}",
    "{46DDF76F-ACD4-42BC-B48F-B89C4EE2E1A9}", "{882F2BCD-C6A3-4D91-8A09-B2B34CB7E481}",
    "{98E8A2EF-4EAE-43B8-A172-74842B764777}", "{C9D20484-D3CC-4CD2-B1ED-B72A9CEFD45D}",
    "{43B6667D-7520-4186-B05B-F5C0494C495D}", "{46DDF76F-ACD4-42BC-B48F-B89C4EE2E1A9}",
    "",                                       "MobileOptionPack",
    "Mplayer2",                               "MSTASK",
    "ICW",                                    "Expinst",
    "HTMLHelp",                               "s3gamma2",
    "s3info2",                                "s3overlay",
    "schedulingagent",                        "Korvalis",
    "VGX",                                    "s3display",
    "iereadme",                               "branding",
    "directdrawex",
};

constexpr const char* kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

bool ContainsNoCase(const std::string& text, const std::string& what) {
    return qov::FindNoCase(text, what) != std::string::npos;
}

// A lower-cased company name of a trusted maker.
bool IsTrustedCompany(const std::string& company) {
    for (const char* name : kTrustedCompanies)
        if (company == name) return true;
    for (const char* word : kTrustedCompanyWords)
        if (company.find(word) != std::string::npos) return true;
    return false;
}

}  // namespace

namespace ModGeneral {

bool CheckFileExclusion(const std::string& path) {
    qov::ErrorTrap trap("ModGeneral", "CheckFileExclusion");
    bool excluded = false;
    trap.Do([&] {
        if (path.empty() || ModMain::ExcludeUploadProgram(path)) {
            excluded = true;
            return;
        }
        if (ModMain::FilterEnabled || Special_Folder_Exclusion(path)) return;
        // The safe list holds names relative to the system folder; the paths
        // gathered are resolved to lower case, so the comparison ignores case.
        // Every element counts, the empty first one included: it stands for
        // the system folder itself.
        const std::string lowerPath = qov::LCase(path);
        for (const std::string& entry : ModMain::FileSafeList) {
            if (qov::LCase(ModMain::System32Folder + entry) == lowerPath) {
                excluded = true;
                return;
            }
        }
        // One read of the version information serves both company tests: it
        // is the costliest step of the test, and it runs for every file a
        // scan gathers.
        const std::string company = qov::LCase(GetCompanyName(path));
        if (IsTrustedCompany(company)) {
            excluded = true;
            return;
        }
        if (company.empty()) return;
        for (const std::string& entry : ModMain::CompanySafeList) {
            if (entry == company) {
                excluded = true;
                return;
            }
        }
    });
    return excluded;
}

bool ExcludeUninstall(const std::string& key) {
    qov::ErrorTrap trap("ModGeneral", "ExcludeUninstall");
    bool excluded = false;
    trap.Do([&] {
        if (ModMain::FilterEnabled) return;
        if (IsPublisher(key)) {
            excluded = true;
            return;
        }
        // Hotfixes: KB and six digits, or Q and six digits.
        if ((key.size() == 7 || key.size() == 8) && (key.compare(0, 2, "KB") == 0 || key[0] == 'Q')) {
            excluded = true;
            return;
        }
        for (const KeyWord& word : kKnownKeyWords) {
            const bool found = word.exactCase ? key.find(word.text) != std::string::npos
                                              : ContainsNoCase(key, word.text);
            if (found) {
                excluded = true;
                return;
            }
        }
        const std::string lowerKey = qov::LCase(key);
        for (const char* known : kKnownKeys) {
            if (lowerKey == qov::LCase(known)) {
                excluded = true;
                return;
            }
        }
    });
    return excluded;
}

bool IsPublisher(const std::string& key) {
    qov::ErrorTrap trap("ModGeneral", "IsPublisher");
    bool trusted = false;
    trap.Do([&] {
        ModMain::RegistryRoot = HKEY_LOCAL_MACHINE;
        ModMain::RegistryKey = std::string(kUninstallKey) + key;
        const std::string publisher = ModMain::ReadRegistryText("Publisher");
        for (const char* name : kTrustedPublishers) {
            if (ContainsNoCase(publisher, name)) {
                trusted = true;
                return;
            }
        }
    });
    return trusted;
}

std::string GetCompanyName(const std::string& path) {
    qov::ErrorTrap trap("ModGeneral", "GetCompanyName");
    std::string company;
    trap.Do([&] { company = qov::ReplaceAll(FileRoutines::GetVersionCompanyName(path), "&", " "); });
    return company;
}

bool ExcludeCompany(const std::string& path) {
    qov::ErrorTrap trap("ModGeneral", "ExcludeCompany");
    bool trusted = false;
    trap.Do([&] { trusted = IsTrustedCompany(qov::LCase(GetCompanyName(path))); });
    return trusted;
}

bool Special_Folder_Exclusion(const std::string& path) {
    qov::ErrorTrap trap("ModGeneral", "Special_Folder_Exclusion");
    bool inside = false;
    trap.Do([&] { inside = ContainsNoCase(path, kQuarantineFolder); });
    return inside;
}

}  // namespace ModGeneral

namespace ModMain {

bool ExcludeUploadProgram(const std::string& path) {
    qov::ErrorTrap trap("Modmain", "ExcludeUploadProgram");
    bool own = false;
    trap.Do([&] {
        for (const char* folder : kOwnFolders)
            if (ContainsNoCase(path, folder)) own = true;
    });
    return own;
}

}  // namespace ModMain
