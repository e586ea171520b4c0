// The report texts the profile list feeds: one digest line per gathered file
// in HashString, and one record per file and category tag in the category
// texts the uploads send. Both are wire formats the service parses as they
// stand: field order, separators and endings are exact.
#include <string>
#include <vector>

#include "core/ErrorHandler.h"
#include "core/Globals.h"
#include "core/PathUtil.h"
#include "core/TextUtil.h"
#include "profiling/FileRoutines.h"
#include "profiling/clsPredator.h"

namespace {

// How a category's record is laid out.
enum class Layout {
    Located,       // uid, leaf, folder, MD5, P10, P1
    ActiveX,       // uid, CLSID, MD5, folder, leaf, P10, P1
    Shell,         // uid, "0", leaf(CLSID), folder, MD5, P10, P1
    Distribution,  // uid, "0", leaf(CLSID), folder, MD5, CLSID, P10, P1
    Toolbar,       // uid, CLSID, path, MD5, "0" -- no "|" after the last field
    Startup,       // uid, startup kind, CLSID, path, MD5, P10, P1
};

struct CategoryReport {
    const char* tag;
    std::string* text;
    Layout layout;
};

// Tags are compared exactly: "lspC" and "lspP" differ only in one letter's case.
// "ieextension", "urlsearch" and "lsp" have no report text.
const CategoryReport kReports[] = {
    {"running", &ModMain::ProcessString, Layout::Located},
    {"files", &ModMain::ProcessString, Layout::Located},
    {"lspP", &ModMain::LSPString, Layout::Located},
    {"lspC", &ModMain::LSPString, Layout::Located},
    {"bho", &ModMain::BHOString, Layout::Located},
    {"activex", &ModMain::ActiveXString, Layout::ActiveX},
    {"shell", &ModMain::ShellExtString, Layout::Shell},
    {"distribution", &ModMain::DistributionString, Layout::Distribution},
    {"toolbar", &ModMain::ToolbarString, Layout::Toolbar},
    {"startup(0)", &ModMain::StartupString, Layout::Startup},
    {"startup(1)", &ModMain::StartupString, Layout::Startup},
    {"startup(2)", &ModMain::StartupString, Layout::Startup},
    {"startup(3)", &ModMain::StartupString, Layout::Startup},
    {"startup(4)", &ModMain::StartupString, Layout::Startup},
    {"startup(5)", &ModMain::StartupString, Layout::Startup},
    {"startup(6)", &ModMain::StartupString, Layout::Startup},
};

const CategoryReport* ReportFor(const std::string& tag) {
    for (const CategoryReport& report : kReports)
        if (tag == report.tag) return &report;
    return nullptr;
}

// The fields of one record, in the order the service reads them.
std::vector<std::string> RecordFields(const CategoryReport& report, const FileProfile& profile) {
    const std::string& uid = ModMain::UniqueID;
    const std::string leaf = ModGeneral::PathLeafName(profile.File_Path);
    const std::string folder = FileRoutines::ExtractFolderPath(profile.File_Path);
    const std::string& md5 = profile.Hashes.MD5;
    const std::string& p10 = profile.Properties.Field[9];
    const std::string& p1 = profile.Properties.Field[0];
    switch (report.layout) {
        case Layout::Located: return {uid, leaf, folder, md5, p10, p1};
        case Layout::ActiveX: return {uid, profile.CLSID, md5, folder, leaf, p10, p1};
        case Layout::Shell: return {uid, "0", ModGeneral::PathLeafName(profile.CLSID), folder, md5, p10, p1};
        case Layout::Distribution:
            return {uid, "0", ModGeneral::PathLeafName(profile.CLSID), folder, md5, profile.CLSID, p10, p1};
        case Layout::Toolbar: return {uid, profile.CLSID, profile.File_Path, md5, "0"};
        case Layout::Startup:
            // The kind is the digit between the tag's parentheses.
            return {uid, std::string(1, report.tag[8]), profile.CLSID, profile.File_Path, md5, p10, p1};
    }
    return {};
}

}  // namespace

void clsPredator::Add_Hash_String(long Master_Array_Index) {
    qov::ErrorTrap trap("clsPredator", "Add_Hash_String");
    trap.Do([&] {
        const FileProfile& profile = MasterArray.at(Master_Array_Index);
        if (profile.File_Path.empty()) return;
        const FileHashes& h = profile.Hashes;
        ModMain::HashString += h.MD5 + "|" + h.MD5_8k + "|" + h.SHA1 + "|" + h.SHA1_8k + "|" + h.CRC32 + "\r\n";
    });
}

void clsPredator::Add_Section_Array(long Master_Array_Index, const std::string& Section) {
    // Every record carries the id the scan obtained before its first record.
    qov::ErrorTrap trap("clsPredator", "Add_Section_Array");
    trap.Do([&] {
        const CategoryReport* report = ReportFor(Section);
        if (!report) return;
        std::string record;
        for (const std::string& field : RecordFields(*report, MasterArray.at(Master_Array_Index)))
            record += field + "|";
        // The toolbar record alone ends without a "|": the next one follows
        // directly behind its last field.
        if (report->layout == Layout::Toolbar) record.pop_back();
        *report->text += ModGeneral::Slash(record);
    });
}
