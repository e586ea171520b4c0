// The data streams of a file. NTFS keeps named ("alternate") data streams
// beside a file's unnamed one and lists them for an open handle; a program
// reaches one as "name:stream".
//
// Some platforms do not implement the listing: Wine answers the stream query
// with STATUS_NOT_IMPLEMENTED, FindFirstStreamW finds nothing, and a write to
// "name:stream" creates a file literally named so beside "name". Only there,
// those sibling files are reported as the streams of "name". Opening, reading
// and deleting "name:stream" then work the same way on both.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct FileStream {
    // As the file system names it: "::$DATA" for the unnamed stream,
    // ":Zone.Identifier:$DATA" for a named one.
    std::wstring Name;
    uint64_t Size = 0;
};

// Who answered a listing.
enum class StreamSource {
    None,        // no listing could be had (the list is empty)
    Native,      // the file system's stream information
    FindStream,  // FindFirstStreamW / FindNextStreamW
    Siblings,    // the "name:stream" files beside the file
};

// Lists the streams of the file open as `file`, which was opened from `path`
// (the path serves only where the platform lacks the listing).
StreamSource ListFileStreams(HANDLE file, const std::wstring& path, std::vector<FileStream>& streams);

// Opens `path` as the stream query wants it (no access rights, no sharing)
// and lists its streams. None when the file cannot be opened.
StreamSource ListFileStreams(const std::wstring& path, std::vector<FileStream>& streams);

// One header of the backup stream format (BackupRead): the stream's kind
// (4 = alternate data), its attributes, size and name (":name:$DATA"; empty
// for the unnamed data and the security data).
struct BackupStreamHeader {
    uint32_t Id = 0;
    uint32_t Attributes = 0;
    uint64_t Size = 0;
    std::wstring Name;
};

// The stream headers of the file at `path` in backup order, read with
// BackupRead and BackupSeek from its start. Where the platform does not
// implement backup reads, the named streams of the listing come back as
// alternate-data headers. False when the file cannot be opened for reading.
bool ReadBackupHeaders(const std::wstring& path, std::vector<BackupStreamHeader>& headers);

// The walks over what the platform answers, kept apart from the calls that
// fetch it so they run on any bytes.

// The records of the file system's stream information in the first `filled`
// bytes of `buffer`: each record's next-entry offset, name length in bytes,
// size, allocation size, then its name. The walk follows the next-entry
// offsets until one is 0 or a record's head would pass `filled`; a name that
// passes it is cut there.
void WalkStreamRecords(const unsigned char* buffer, size_t filled, std::vector<FileStream>& streams);

// Where the backup stream format is read from, in order. Read fills up to
// `count` bytes and says how many it did (fewer at the end); false when the
// read fails. Skip passes `count` bytes of a stream's data; false when it
// cannot.
class BackupReader {
public:
    virtual ~BackupReader() = default;
    virtual bool Read(void* into, size_t count, size_t& got) = 0;
    virtual bool Skip(uint64_t count) = 0;
};

// Appends the stream headers of the backup format as `reader` gives them:
// each header's head (id, attributes, size, name length), its name, then its
// data, skipped. Ends at a short head, a failed read or skip, or a name
// longer than any stream name. True when at least one head was read.
bool WalkBackupHeaders(BackupReader& reader, std::vector<BackupStreamHeader>& headers);
// The same over `size` bytes of the backup format in memory.
bool WalkBackupHeaders(const unsigned char* data, size_t size, std::vector<BackupStreamHeader>& headers);

// Deletes the file with all its streams. False (GetLastError set) when the
// file itself could not be deleted; its streams are then left alone too.
bool DeleteFileWithStreams(const std::wstring& path);

}  // namespace platform
