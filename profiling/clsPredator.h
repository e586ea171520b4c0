// The profile list: every file a scan finds, with the category tags it was
// found under. Collectors hand files in with Add_File; after the walk
// PrepareData resolves and filters the paths, merges duplicates, digests each
// file through the digest library, appends the category report lines and the
// digest lines to the program-wide upload texts and sends them. The one
// object of the run is ModMain::Predator.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "profiling/ProfilerSink.h"

class CMapFile;

// One field of an executable header: its value, its name and a third text.
struct HeaderEntry {
    std::string Value;
    std::string Name;
    std::string Text;
};

// Ten property texts of a file; field n (1-based, as the reports count them)
// is element n - 1. The live scan leaves them empty.
struct FileProperties {
    std::array<std::string, 10> Field;
};

// The two parts of a file's stream report.
struct StreamInfo {
    std::string First;
    std::string Second;
};

// Lower-case hexadecimal digests; empty when not computed or when the library
// had none for the file.
struct FileHashes {
    std::string MD5;      // 32 characters
    std::string MD5_8k;   // 32, of the first 8192 bytes
    std::string SHA1;     // 40
    std::string SHA1_8k;  // 40, of the first 8192 bytes
    std::string Unused;   // no digest is kept here
    std::string CRC32;    // 8
};

struct FileProfile {
    std::vector<HeaderEntry> HeaderEntries;
    FileProperties Properties;
    StreamInfo Streams;
    FileHashes Hashes;
    std::string File_Path;
    std::string Section;  // the tags found under, each followed by "|", in the order found
    std::string CLSID;    // the collector's class identifier or key text; may be ""
};

class clsPredator final : public qov::ProfilerSink {
public:
    // Files of this size or larger that can be mapped are not digested.
    static constexpr long long kDigestSizeLimit = 5000000;

    clsPredator();
    ~clsPredator() override;
    clsPredator(const clsPredator&) = delete;
    clsPredator& operator=(const clsPredator&) = delete;

    // The file's MD5 text; "" for a file the library has no digest of and for
    // the digest of empty input. Errors of the digest library reach the caller.
    std::string GetMD5Filehash(const std::string& Filepath);
    // The number of filled profiles.
    long GetMasterCount();
    // Drops every profile: the list holds only its trailing empty record.
    void Intiailze();
    // Records one found file under `Section` ("bho", "startup(2)", ...). A path
    // that cleans up to nothing is not recorded; the caller is not told.
    void Add_File(std::string File_Path, std::string Section, std::string CLSID) override;
    // Digests of profile `Master_Array_Index` and its digest line.
    void GatherCompleteData(long Master_Array_Index);
    // Everything after the walk: resolve, filter, merge, digest, report, upload.
    void PrepareData();

    // The profiles as they stand (read only), the trailing empty record included.
    const std::vector<FileProfile>& Profiles() const { return MasterArray; }

private:
    // The fuller profiling path: version properties, streams and executable
    // headers of profile `Master_Array_Index`, read from the already mapped
    // FileMap, and their report lines. Nothing in the program calls it.
    void GetFileProperty(long Master_Array_Index);
    void GetADSProperty(long Master_Array_Index);
    void GetHeaderProperty(long Master_Array_Index);
    void Add_Property_String(long Master_Array_Index);
    void Add_ADS_String(long Master_Array_Index);
    void Add_Header_String(long Master_Array_Index);
    std::vector<std::string> Build_DOS_Headers();
    std::vector<std::string> Build_PE_Headers();
    std::vector<std::string> Build_OH_Headers();
    friend struct PredatorPropertiesProbe;  // the tests' way in

    void GetHashProperty(long Master_Array_Index);
    void RemoveArrayDuplicates();
    void Add_Hash_String(long Master_Array_Index);
    void Add_Section_Array(long Master_Array_Index, const std::string& Section);

    std::vector<FileProfile> MasterArray;
    std::unique_ptr<CMapFile> FileMap;
};

namespace qov {

// Where PrepareData sends what it built, in this order: the digest lines, the
// property lines, then the whole upload of the scan. Start-up installs the
// online client's senders (ModGeneral::InstallProfileUploads), so the profile
// list never includes the layer above it; until then nothing is sent.
struct ProfileUploads {
    void (*Hashes)() = nullptr;
    void (*Properties)() = nullptr;
    void (*Data)() = nullptr;
};
void SetProfileUploads(const ProfileUploads& uploads);

}  // namespace qov
