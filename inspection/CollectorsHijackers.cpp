// Home, search and address-prefix settings of the browser, which unwanted
// software commonly changes: the factory defaults of the browser's reset file,
// then the live registry values, each kept as "code|name|value" unless it is
// a setting known to be harmless.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/ErrorHandler.h"
#include "core/IniFile.h"
#include "core/PathUtil.h"
#include "core/TextUtil.h"
#include "inspection/Collectors.h"
#include "inspection/CollectorsCommon.h"

namespace ModMain {
namespace {

// Code 0: the reset file (the first that exists) and the keys of its [Strings].
constexpr const char* kResetFiles[] = {"c:\\WINNT\\Inf\\iereset.inf", "c:\\Windows\\Inf\\iereset.inf"};
constexpr const char* kResetSection = "Strings";
constexpr const char* kResetKeys[] = {"START_PAGE_URL", "SEARCH_PAGE_URL", "MS_START_PAGE_URL"};

// Codes 1 to 8: the registry places, every value or one named value.
struct SettingPlace {
    int code;
    HKEY root;
    const char* key;
    const char* onlyValue;  // nullptr: every value of the key
};
const SettingPlace kSettingPlaces[] = {
    {1, HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Internet Explorer\\Main", nullptr},
    {2, HKEY_CURRENT_USER, "Software\\Microsoft\\Internet Explorer\\Main", nullptr},
    {3, HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Internet Explorer\\Search", nullptr},
    {4, HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Internet Explorer\\SearchURL", nullptr},
    {5, HKEY_CURRENT_USER, "Software\\Microsoft\\Internet Explorer\\Search", nullptr},
    {6, HKEY_CURRENT_USER, "Software\\Microsoft\\Internet Explorer\\SearchURL", nullptr},
    {7, HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\URL\\Prefixes", nullptr},
    {8, HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\URL", "DefaultPrefix"},
};

void AddRecord(int code, const std::string& name, const std::string& value) {
    HijackerCollection.push_back(std::to_string(code) + "|" + name + "|" + value);
}

// A registry value as the record shows it: text as read, a DWORD in unsigned
// decimal, binary data in hexadecimal (two lower-case digits a byte), the
// strings of a multi-string joined by a blank.
std::string SettingText(const qov::Variant& value) {
    if (const auto* number = std::get_if<long>(&value)) return std::to_string(static_cast<uint32_t>(*number));
    if (const auto* bytes = std::get_if<std::vector<uint8_t>>(&value)) {
        std::string hex;
        char pair[3];
        for (uint8_t b : *bytes) {
            std::snprintf(pair, sizeof(pair), "%02x", b);
            hex += pair;
        }
        return hex;
    }
    std::string text = qov::VarText(value);
    std::replace(text.begin(), text.end(), '\0', ' ');
    return text;
}

std::string ReadSetting(const SettingPlace& place, const std::string& name) {
    RegistryRoot = place.root;
    RegistryKey = place.key;
    return SettingText(ReadRegistryValue(name));
}

}  // namespace

void GetHijackers() {
    qov::ErrorTrap trap("ModMain", "GetHijackers");
    HijackerCollection.clear();
    Class_Initialize();

    // Without a reset file only its defaults are missing; the live settings
    // are read all the same.
    trap.Do([&] {
        const auto file = std::find_if(std::begin(kResetFiles), std::end(kResetFiles),
                                       [](const char* path) { return ModGeneral::FileExists(path); });
        if (file == std::end(kResetFiles)) return;
        LoadIniFile(*file);
        for (const char* key : kResetKeys) {
            std::string v = ReadIniValue(kResetSection, key, "");
            if (!ModGeneral::ExcludeHijackers(v)) AddRecord(0, key, v);
        }
    });

    for (const SettingPlace& place : kSettingPlaces) {
        std::vector<std::string> names;
        trap.Do([&] {
            names = place.onlyValue ? std::vector<std::string>{place.onlyValue}
                                    : EnumRegistryValues(place.root, place.key);
        });
        for (const std::string& n : names) {
            trap.Do([&] {
                std::string value = ReadSetting(place, n);
                if (place.onlyValue) {
                    // The one named value is recorded as the test leaves it.
                    if (!ModGeneral::ExcludeHijackers(value)) AddRecord(place.code, n, value);
                    return;
                }
                std::string nameCopy = n;
                std::string valueCopy = value;
                if (!ModGeneral::ExcludeHijackers(nameCopy) && !ModGeneral::ExcludeHijackers(valueCopy))
                    AddRecord(place.code, n, value);
            });
        }
    }
    HijackerCount = static_cast<long>(HijackerCollection.size());
}

}  // namespace ModMain

namespace ModGeneral {
namespace {

// Setting names and values known to be harmless (compared lower-cased).
constexpr const char* kHarmlessSettings[] = {
    "ucsID", "window title", "Anchor Underline", "Anchor_Visitation_Horizon", "Cache_Update_Frequency",
    "CompanyName", "Customer_Key", "Custom_Key", "Delete_temp_files_on_exit", "Disable Script Debugger",
    "Display Inline Images", "enable_disk_cache", "fullscreen", "lastcheckedhi", "placeholder_height",
    "placeholder_width", "save_session_History_on_exit", "show channelband", "show_fullurl", "show_statusbar",
    "show_toolbar", "show_URLinStatusBar", "show_URLToolBar", "use_Async_dns", "use_Dlgbox_colors",
    "Window_Placement", "Wizard_Version", "cache_percent_of_disk", "show_channelband", "noupdatecheck",
    "nojitsetup", "notifydownloadcomplete", "use formsuggest", "addtofavoritesexpanded", "save directory",
    "showedcheckbrowser", "check_associations", "provider",
    // The browser maker's own default pages.
    "http://home.microsoft.com/search/search.asp",
    "http://www.microsoft.com/isapi/redir.dll?prd=ie&ar=iesearch",
    "http://www.microsoft.com/isapi/redir.dll?prd={sub_prd}&clcid={sub_clsid}&pver={sub_pver}&ar=home",
    "http://search.msn.com/{SUB_RFC1766}/srchasst/srchasst.htm",
    "c:\\windows\\system32\\blank.htm", "no value", "gopher://", "ftp://", "http://", "0", "no", "autosearch", "",
};

}  // namespace

bool ExcludeHijackers(std::string& text) {
    text = qov::LCase(qov::ReplaceAll(text, "\"", ""));
    if (text.empty()) return true;
    return std::any_of(std::begin(kHarmlessSettings), std::end(kHarmlessSettings),
                       [&](const char* entry) { return qov::LCase(entry) == text; });
}

}  // namespace ModGeneral
