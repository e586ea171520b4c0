// The walks over the file system's stream records and over the backup stream
// format, on crafted bytes. Under Wine neither answer ever comes from the
// platform, so these are the only runs the walks get. Every buffer ends right
// before a page that cannot be read: a walk that reads one byte too far
// faults instead of passing.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/FileStreams.h"

namespace {

// Bytes placed at the very end of a readable page, followed by a page that
// faults when read.
class GuardedBytes {
public:
    explicit GuardedBytes(const std::vector<unsigned char>& bytes) {
        SYSTEM_INFO info{};
        GetSystemInfo(&info);
        page_ = info.dwPageSize;
        pages_ = (bytes.size() + page_ - 1) / page_ + 1;
        base_ = static_cast<unsigned char*>(
            VirtualAlloc(nullptr, pages_ * page_, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        DWORD old = 0;
        VirtualProtect(base_ + (pages_ - 1) * page_, page_, PAGE_NOACCESS, &old);
        data_ = base_ + (pages_ - 1) * page_ - bytes.size();
        if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
        size_ = bytes.size();
    }
    ~GuardedBytes() { VirtualFree(base_, 0, MEM_RELEASE); }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;
    const unsigned char* data() const { return data_; }
    size_t size() const { return size_; }

private:
    size_t page_ = 0, pages_ = 0;
    unsigned char* base_ = nullptr;
    unsigned char* data_ = nullptr;
    size_t size_ = 0;
};

void Put32(std::vector<unsigned char>& out, uint32_t value) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<unsigned char>(value >> (8 * k)));
}
void Put64(std::vector<unsigned char>& out, uint64_t value) {
    for (int k = 0; k < 8; ++k) out.push_back(static_cast<unsigned char>(value >> (8 * k)));
}
void PutName(std::vector<unsigned char>& out, const std::wstring& name) {
    for (wchar_t c : name) {
        out.push_back(static_cast<unsigned char>(c & 0xFF));
        out.push_back(static_cast<unsigned char>(c >> 8));
    }
}

// One record of the file system's stream information.
struct Record {
    uint32_t Next;
    uint32_t NameBytes;  // as the record says, whatever the name's real length
    uint64_t Size;
    std::wstring Name;
};
std::vector<unsigned char> Records(const std::vector<Record>& records, size_t padTo = 0) {
    std::vector<unsigned char> out;
    for (const Record& r : records) {
        const size_t start = out.size();
        Put32(out, r.Next);
        Put32(out, r.NameBytes);
        Put64(out, r.Size);
        Put64(out, r.Size);  // allocation size
        PutName(out, r.Name);
        // The next record starts where this one's offset says (a plausible one).
        if (r.Next && r.Next < 4096 && start + r.Next > out.size()) out.resize(start + r.Next, 0);
    }
    if (out.size() < padTo) out.resize(padTo, 0);
    return out;
}

std::vector<platform::FileStream> WalkRecords(const std::vector<unsigned char>& bytes) {
    GuardedBytes guarded(bytes);
    std::vector<platform::FileStream> streams;
    platform::WalkStreamRecords(guarded.data(), guarded.size(), streams);
    return streams;
}

std::string Describe(const std::vector<platform::FileStream>& streams) {
    std::string text;
    for (const auto& s : streams) {
        for (wchar_t c : s.Name) text += c < 128 ? static_cast<char>(c) : '?';
        text += "=" + std::to_string(s.Size) + ";";
    }
    return text;
}

// One header of the backup stream format, with its data.
struct Header {
    uint32_t Id;
    uint32_t Attributes;
    uint64_t Size;       // as the header says
    uint32_t NameBytes;  // as the header says
    std::wstring Name;
    size_t DataBytes;    // how much data actually follows
};
std::vector<unsigned char> Backup(const std::vector<Header>& headers) {
    std::vector<unsigned char> out;
    for (const Header& h : headers) {
        Put32(out, h.Id);
        Put32(out, h.Attributes);
        Put64(out, h.Size);
        Put32(out, h.NameBytes);
        PutName(out, h.Name);
        out.insert(out.end(), h.DataBytes, 0xAB);
    }
    return out;
}

std::string Describe(const std::vector<platform::BackupStreamHeader>& headers) {
    std::string text;
    for (const auto& h : headers) {
        text += std::to_string(h.Id) + "/" + std::to_string(h.Attributes) + "/" + std::to_string(h.Size) + "/";
        for (wchar_t c : h.Name) text += c < 128 ? static_cast<char>(c) : '?';
        text += ";";
    }
    return text;
}

}  // namespace

TEST(StreamRecordWalk, FollowsTheChainOfNextEntryOffsets) {
    const std::wstring data = L"::$DATA", zone = L":Zone.Identifier:$DATA", odd = L":x:$DATA";
    // Offsets padded to eight bytes, as the file system aligns its records.
    const auto bytes = Records({{40, static_cast<uint32_t>(data.size() * 2), 1234, data},
                                {72, static_cast<uint32_t>(zone.size() * 2), 26, zone},
                                {0, static_cast<uint32_t>(odd.size() * 2), 0x100000005ull, odd}});
    EXPECT_EQ(Describe(WalkRecords(bytes)), "::$DATA=1234;:Zone.Identifier:$DATA=26;:x:$DATA=4294967301;");
}

TEST(StreamRecordWalk, EndsInsideTheBufferWhateverTheRecordsSay) {
    const std::wstring s = L":s:$DATA";
    const uint32_t sBytes = static_cast<uint32_t>(s.size() * 2);
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        std::string expected;
    } cases[] = {
        {"next offset far outside the buffer", Records({{0x7FFFFFF0u, sBytes, 1, s}}, 48), ":s:$DATA=1;"},
        {"next offset leaves too little for a record head", Records({{48, sBytes, 1, s}}, 60), ":s:$DATA=1;"},
        // An offset of 0 would point the record at itself: it is the last one,
        // even with another record behind it.
        {"record pointing at itself", Records({{0, sBytes, 1, s}, {0, sBytes, 2, s}}), ":s:$DATA=1;"},
        {"zero-length name", Records({{24, 0, 7, L""}, {0, sBytes, 1, s}}), "=7;:s:$DATA=1;"},
        {"name longer than the buffer is cut at its end", Records({{0, 0xFFFFFFFEu, 9, L":ab"}}), ":ab=9;"},
        {"odd name length drops the half character", Records({{0, 5, 3, L":ab"}}, 30), ":a=3;"},
        {"less than one record head", std::vector<unsigned char>(23, 0), ""},
        {"no bytes at all", {}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Describe(WalkRecords(c.bytes)), c.expected) << c.what;
}

TEST(StreamRecordWalk, OverlappingRecordsStillEndAtTheBufferEnd) {
    // Each record claims the next starts 4 bytes on, inside its own head: the
    // walk reads overlapping heads but never past the buffer, and stops.
    std::vector<unsigned char> bytes;
    for (int k = 0; k < 16; ++k) Put32(bytes, 4);
    const auto streams = WalkRecords(bytes);
    EXPECT_EQ(streams.size(), (bytes.size() - 24) / 4 + 1);
}

TEST(BackupHeaderWalk, ReadsEachHeaderAndSkipsItsData) {
    const std::wstring zone = L":Zone.Identifier:$DATA";
    const auto bytes = Backup({
        {BACKUP_DATA, 0, 5, 0, L"", 5},
        {BACKUP_ALTERNATE_DATA, 0, 26, static_cast<uint32_t>(zone.size() * 2), zone, 26},
        {BACKUP_ALTERNATE_DATA, 8, 0, 6, L":z:", 0},
    });
    GuardedBytes guarded(bytes);
    std::vector<platform::BackupStreamHeader> headers;
    EXPECT_TRUE(platform::WalkBackupHeaders(guarded.data(), guarded.size(), headers));
    EXPECT_EQ(Describe(headers), "1/0/5/;4/0/26/:Zone.Identifier:$DATA;4/8/0/:z:;");
}

TEST(BackupHeaderWalk, StopsAtWhatTheBufferDoesNotHold) {
    const std::wstring s = L":s:$DATA";
    const uint32_t sBytes = static_cast<uint32_t>(s.size() * 2);
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        bool answered;
        std::string expected;
    } cases[] = {
        {"data size past the end", Backup({{4, 0, 1000, sBytes, s, 3}, {4, 0, 0, sBytes, s, 0}}), true,
         "4/0/1000/:s:$DATA;"},
        {"data size with its top bit set", Backup({{4, 0, 0x8000000000000001ull, 0, L"", 0}}), true,
         "4/0/9223372036854775809/;"},
        {"name past the end is cut there", Backup({{4, 0, 0, 40, L":ab", 0}}), true, "4/0/0/:ab;"},
        // A name of about 4 GB is no stream name: nothing is allocated for it
        // and the walk ends before that header.
        {"name length beyond any stream name", Backup({{1, 0, 2, 0, L"", 2}, {4, 0, 0, 0xFFFFFFF0u, L":a", 0}}), true,
         "1/0/2/;"},
        {"zero-length names and sizes", Backup({{1, 0, 0, 0, L"", 0}, {4, 0, 0, 0, L"", 0}}), true, "1/0/0/;4/0/0/;"},
        {"head cut short", std::vector<unsigned char>(19, 0), false, ""},
        {"no bytes at all", {}, false, ""},
    };
    for (const Case& c : cases) {
        GuardedBytes guarded(c.bytes);
        std::vector<platform::BackupStreamHeader> headers;
        EXPECT_EQ(platform::WalkBackupHeaders(guarded.data(), guarded.size(), headers), c.answered) << c.what;
        EXPECT_EQ(Describe(headers), c.expected) << c.what;
    }
}
