#include "profiling/StreamReport.h"

#include <vector>

#include "core/ErrorHandler.h"
#include "core/TextUtil.h"
#include "platform/FileStreams.h"
#include "profiling/CMapFile.h"

namespace modADS {
namespace {

// Kinds and attributes of the backup stream format.
struct Named {
    long Value;
    const char* Text;
};
constexpr Named kStreamIds[] = {
    {2, "Extended Data"}, {3, "Security Data"}, {4, "Alternate Data"}, {5, "Hard Link"},
    {6, "Proprety Data"}, {7, "Object ID"},     {8, "Reparse Data"},   {9, "Sparse Block"},
};
constexpr Named kStreamAttributes[] = {
    {0, "Normal Attribute"}, {1, "Modified when Read"}, {2, "Contains Security"},
    {4, "Contains Propreties"}, {8, "Sparse Attribute"},
};

std::string Lookup(const Named* table, size_t count, long value) {
    for (size_t k = 0; k < count; ++k)
        if (table[k].Value == value) return table[k].Text;
    return "";
}

}  // namespace

std::string Enumerate_Streams(CMapFile& file) {
    qov::ErrorTrap trap("modADS", "Enumerate_Streams");
    std::string result;
    trap.Do([&] {
        std::vector<platform::BackupStreamHeader> headers;
        platform::ReadBackupHeaders(qov::Widen(file.MappedFile()), headers);
        for (const platform::BackupStreamHeader& header : headers) {
            if (header.Name.empty()) continue;
            result += qov::Narrow(header.Name) + "|" + std::to_string(header.Size & 0xFFFFFFFFu) + "|" +
                      StreamIDToString(static_cast<long>(header.Id)) + "|" +
                      StreamAttributeToString(static_cast<long>(header.Attributes)) + "|";
        }
    });
    return result;
}

std::string StreamIDToString(long id) { return Lookup(kStreamIds, std::size(kStreamIds), id); }

std::string StreamAttributeToString(long attribute) {
    return Lookup(kStreamAttributes, std::size(kStreamAttributes), attribute);
}

}  // namespace modADS
