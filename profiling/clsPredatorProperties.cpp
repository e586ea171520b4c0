// The fuller profiling path of the profile list: a file's version properties,
// its named streams and its executable headers read into the profile, and the
// report lines made of them. The live scan never takes this path; every
// member works on the already mapped FileMap.
#include <string>
#include <vector>

#include <windows.h>

#include "core/ErrorHandler.h"
#include "core/Globals.h"
#include "core/Runtime.h"
#include "core/TextUtil.h"
#include "profiling/StreamReport.h"
#include "profiling/CMapFile.h"
#include "profiling/FileRoutines.h"
#include "profiling/clsPredator.h"
#include "profiling/modPEFormat.h"

namespace {

// Errors here are reported under the same module name as the rest of the profile list.
constexpr const char* kModule = "clsPredator";
// Every report line ends with CR LF.
constexpr const char* kLineEnd = "\r\n";

// A file time as the short date of the system ("12/12/2026"); "" when unknown.
std::string DateText(const FILETIME& time) {
    // Converts the UTC file time to the local time zone before formatting, so the date is the one
    // this machine would show; any failed step gives an empty text.
    SYSTEMTIME utc{}, local{};
    if (!FileTimeToSystemTime(&time, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) return {};
    char text[64] = {};
    if (!GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &local, nullptr, text, sizeof(text))) return {};
    return text;
}

// Always yields at least one part: an empty text gives one empty part, "a|" gives "a" and "", and
// "a|b|c" gives three.
std::vector<std::string> SplitBars(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t bar = text.find('|'); bar != std::string::npos; bar = text.find('|', start)) {
        parts.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

std::string Escaped(std::string text) { return ModGeneral::Slash(text); }

}  // namespace

// Fills nine of the ten property texts and leaves element 4 as it was; element 9 holds the size as
// decimal text.
void clsPredator::GetFileProperty(long Master_Array_Index) {
    qov::ErrorTrap trap(kModule, "GetFileProperty");
    trap.Do([&] {
        FileProfile& profile = MasterArray.at(Master_Array_Index);
        if (!FileMap) return;
        FileRoutines::FileInfoRecord record;
        FileRoutines::GetFileInfoRecord(*FileMap, record);
        // The two dates: when the file was made and when it was last written.
        WIN32_FILE_ATTRIBUTE_DATA times{};
        // The dates are looked up by the mapped file's path, so both stay empty when that query
        // fails.
        const bool dated = GetFileAttributesExA(FileMap->MappedFile().c_str(), GetFileExInfoStandard, &times) != 0;
        auto& p = profile.Properties.Field;
        p[0] = record.CompanyName;
        p[1] = dated ? DateText(times.ftCreationTime) : "";
        p[2] = dated ? DateText(times.ftLastWriteTime) : "";
        p[3] = record.FileVersion;
        p[5] = record.LegalCopyright;
        p[6] = record.FileDescription;
        p[7] = record.Folder;
        p[8] = record.InternalName;
        p[9] = std::to_string(record.Size);
    });
}

void clsPredator::GetADSProperty(long Master_Array_Index) {
    qov::ErrorTrap trap(kModule, "GetADSProperty");
    trap.Do([&] {
        FileProfile& profile = MasterArray.at(Master_Array_Index);
        if (!FileMap) return;
        const std::string report = modADS::Enumerate_Streams(*FileMap);
        // Shorter than "a|0|" plus one: no stream worth a report.
        if (report.size() < 5) return;
        // parts[0] always exists, since SplitBars returns at least one part; a report without a
        // bar fills only First.
        const std::vector<std::string> parts = SplitBars(report);
        profile.Streams.First = parts[0];
        profile.Streams.Second = parts.size() > 1 ? parts[1] : "";
    });
}

void clsPredator::GetHeaderProperty(long Master_Array_Index) {
    qov::ErrorTrap trap(kModule, "GetHeaderProperty");
    trap.Do([&] {
        FileProfile& profile = MasterArray.at(Master_Array_Index);
        // A file that OpenPE rejects leaves the profile's earlier header entries untouched.
        if (!FileMap || !modPEFormat::OpenPE(FileMap->MappedFile())) return;
        std::vector<std::string> items = Build_DOS_Headers();
        // Items come in header order: DOS fields, then the file header, then the optional header.
        for (auto build : {&clsPredator::Build_PE_Headers, &clsPredator::Build_OH_Headers}) {
            std::vector<std::string> more = (this->*build)();
            items.insert(items.end(), more.begin(), more.end());
        }
        // Restarts the list at one empty entry, so N items give N + 1 entries with the empty one
        // last, the shape Add_Header_String expects.
        profile.HeaderEntries.assign(1, HeaderEntry{});
        // Each field once, in the slot of the trailing empty entry, which
        // moves one on.
        for (const std::string& item : items) {
            const std::vector<std::string> parts = SplitBars(item);
            HeaderEntry& entry = profile.HeaderEntries.back();
            // Missing parts become empty texts. DOS items carry value|name|text while the others
            // carry value|value text|name, so for those Name holds the value's text and Text the
            // field name.
            entry.Value = parts[0];
            entry.Name = parts.size() > 1 ? parts[1] : "";
            entry.Text = parts.size() > 2 ? parts[2] : "";
            profile.HeaderEntries.emplace_back();
        }
    });
}

// Item i pairs the i-th of the joined DOS fields, with the PE offset last, with the i-th entry of
// the DOS name table.
std::vector<std::string> clsPredator::Build_DOS_Headers() {
    std::vector<std::string> items;
    // An error ends the list where it stands, without a report.
    qov::Quietly([&] {
        const modPEFormat::PEHeaders& h = modPEFormat::Headers();
        std::vector<modPEFormat::PEField> fields = h.DosPart1;
        fields.insert(fields.end(), h.DosPart2.begin(), h.DosPart2.end());
        fields.insert(fields.end(), h.DosPart3.begin(), h.DosPart3.end());
        fields.push_back(h.PEOffset);
        const auto& names = modPEFormat::DosFieldNames();
        for (size_t i = 0; i < fields.size(); ++i)
            items.push_back(modPEFormat::FieldValueText(fields[i]) + "|" + names.at(i).Name + "|" + names.at(i).Text);
    });
    return items;
}

// FileHeaderValueText gets the field's index so it can describe that particular field's value.
std::vector<std::string> clsPredator::Build_PE_Headers() {
    std::vector<std::string> items;
    qov::ErrorTrap trap(kModule, "Build_PE_Headers");
    trap.Do([&] {
        const modPEFormat::PEHeaders& h = modPEFormat::Headers();
        const auto& names = modPEFormat::FileHeaderNames();
        for (size_t i = 0; i < h.FileHeader.size(); ++i)
            items.push_back(modPEFormat::FieldValueText(h.FileHeader[i]) + "|" +
                            modPEFormat::FileHeaderValueText(i, h.FileHeader[i]) + "|" + names.at(i).Name);
    });
    return items;
}

// Standard fields are listed before the Windows-specific ones; the flag tells
// OptionalHeaderValueText which table the index belongs to.
std::vector<std::string> clsPredator::Build_OH_Headers() {
    std::vector<std::string> items;
    qov::ErrorTrap trap(kModule, "Build_OH_Headers");
    trap.Do([&] {
        const modPEFormat::PEHeaders& h = modPEFormat::Headers();
        for (bool windows : {false, true}) {
            const auto& fields = windows ? h.WindowsFields : h.StandardFields;
            const auto& names = windows ? modPEFormat::WindowsFieldNames() : modPEFormat::StandardFieldNames();
            for (size_t i = 0; i < fields.size(); ++i)
                items.push_back(modPEFormat::FieldValueText(fields[i]) + "|" +
                                modPEFormat::OptionalHeaderValueText(windows, i, fields[i]) + "|" + names.at(i).Name);
        }
    });
    return items;
}

void clsPredator::Add_Property_String(long Master_Array_Index) {
    qov::ErrorTrap trap(kModule, "Add_Property_String");
    trap.Do([&] {
        const FileProfile& profile = MasterArray.at(Master_Array_Index);
        if (profile.File_Path.empty()) return;
        const auto& p = profile.Properties.Field;
        ModMain::PropertyString += profile.Hashes.MD5 + "|" + p[8] + "|" + p[7] + "|" + p[3] + "|" + p[5] + "|" +
                                   p[6] + "|" + p[2] + "|" + p[1] + kLineEnd;
    });
}

// Both stream parts pass through Slash, the MD5 does not.
void clsPredator::Add_ADS_String(long Master_Array_Index) {
    qov::ErrorTrap trap(kModule, "Add_ADS_String");
    trap.Do([&] {
        const FileProfile& profile = MasterArray.at(Master_Array_Index);
        if (profile.File_Path.empty()) return;
        ModMain::ADSString += profile.Hashes.MD5 + "|" + Escaped(profile.Streams.First) + "|" +
                              Escaped(profile.Streams.Second) + kLineEnd;
    });
}

// One line per header entry, each keyed by the escaped MD5; writing i + 1 < size keeps an empty
// list from wrapping the unsigned bound.
void clsPredator::Add_Header_String(long Master_Array_Index) {
    qov::ErrorTrap trap(kModule, "Add_Header_String");
    trap.Do([&] {
        const FileProfile& profile = MasterArray.at(Master_Array_Index);
        if (profile.File_Path.empty()) return;
        // Every entry but the trailing empty one.
        for (size_t i = 0; i + 1 < profile.HeaderEntries.size(); ++i) {
            const HeaderEntry& entry = profile.HeaderEntries[i];
            ModMain::HeaderString += Escaped(profile.Hashes.MD5) + "|" + Escaped(entry.Value) + "|" +
                                     Escaped(entry.Name) + "|" + Escaped(entry.Text) + kLineEnd;
        }
        // Yields to the window once per profile, after all its lines are added.
        qov::DoEvents();
    });
}
