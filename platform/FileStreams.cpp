#include "platform/FileStreams.h"

#include <cstring>
#include <memory>

namespace platform {
namespace {

// NTSTATUS answers of the stream query.
constexpr LONG kStatusSuccess = 0;
constexpr LONG kStatusBufferOverflow = static_cast<LONG>(0x80000005);
constexpr LONG kStatusInfoLengthMismatch = static_cast<LONG>(0xC0000004);
constexpr LONG kStatusBufferTooSmall = static_cast<LONG>(0xC0000023);
constexpr LONG kStatusNotImplemented = static_cast<LONG>(0xC0000002);
constexpr LONG kStatusInvalidInfoClass = static_cast<LONG>(0xC0000003);
constexpr LONG kStatusNotSupported = static_cast<LONG>(0xC00000BB);

constexpr ULONG kFileStreamInformation = 22;
constexpr size_t kQueryStep = 4096;
// A file with more stream names than this is not a file we can list.
constexpr size_t kQueryLimit = 64u << 20;
// Head of one stream information record: next offset, name length (bytes),
// size, allocation size.
constexpr size_t kRecordHead = 24;

constexpr wchar_t kDataSuffix[] = L":$DATA";

// The longest stream name a backup header may carry, in bytes: NTFS names
// are at most 255 characters, ":name:$DATA" a few more.
constexpr DWORD kBackupNameLimit = 64u << 10;

struct IoStatus {
    void* Status;
    ULONG_PTR Information;
};
using QueryInformationFileFn = LONG(WINAPI*)(HANDLE, IoStatus*, void*, ULONG, ULONG);

struct FindStreamData {
    LARGE_INTEGER StreamSize;
    WCHAR StreamName[MAX_PATH + 36];
};
using FindFirstStreamFn = HANDLE(WINAPI*)(LPCWSTR, int, void*, DWORD);
using FindNextStreamFn = BOOL(WINAPI*)(HANDLE, void*);

template <class Fn>
Fn Export(const char* module, const char* name) {
    HMODULE library = GetModuleHandleA(module);
    return library ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library, name))) : nullptr;
}

struct HandleCloser {
    void operator()(HANDLE h) const { CloseHandle(h); }
};
using FileHandle = std::unique_ptr<void, HandleCloser>;
struct FindCloser {
    void operator()(HANDLE h) const { FindClose(h); }
};
using FindHandle = std::unique_ptr<void, FindCloser>;

FileHandle Open(const std::wstring& path, DWORD access, DWORD share) {
    HANDLE h = CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    return FileHandle(h == INVALID_HANDLE_VALUE ? nullptr : h);
}

bool EqualNoCase(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

bool EndsWithNoCase(const std::wstring& text, const std::wstring& tail) {
    return text.size() >= tail.size() && EqualNoCase(text.substr(text.size() - tail.size()), tail);
}

// The stream information of the open file. The buffer grows while the file
// system says it was too small: a partial answer would hide streams.
enum class Query { Listed, NotImplemented, Failed };
Query QueryNative(HANDLE file, std::vector<FileStream>& streams) {
    auto query = Export<QueryInformationFileFn>("ntdll.dll", "NtQueryInformationFile");
    if (!query) return Query::NotImplemented;
    std::vector<unsigned char> buffer(kQueryStep);
    IoStatus io{};
    LONG status;
    for (;;) {
        io = {};
        status = query(file, &io, buffer.data(), static_cast<ULONG>(buffer.size()), kFileStreamInformation);
        bool tooSmall = status == kStatusBufferOverflow || status == kStatusBufferTooSmall ||
                        status == kStatusInfoLengthMismatch;
        if (!tooSmall) break;
        if (buffer.size() * 2 > kQueryLimit) return Query::Failed;
        buffer.assign(buffer.size() * 2, 0);
    }
    if (status == kStatusNotImplemented || status == kStatusInvalidInfoClass || status == kStatusNotSupported)
        return Query::NotImplemented;
    if (status != kStatusSuccess) return Query::Failed;

    size_t filled = io.Information ? static_cast<size_t>(io.Information) : buffer.size();
    if (filled > buffer.size()) filled = buffer.size();
    WalkStreamRecords(buffer.data(), filled, streams);
    return Query::Listed;
}

bool ListWithFindStream(const std::wstring& path, std::vector<FileStream>& streams) {
    auto first = Export<FindFirstStreamFn>("kernel32.dll", "FindFirstStreamW");
    auto next = Export<FindNextStreamFn>("kernel32.dll", "FindNextStreamW");
    if (!first || !next) return false;
    FindStreamData data{};
    HANDLE h = first(path.c_str(), 0, &data, 0);
    if (h == INVALID_HANDLE_VALUE) return false;
    FindHandle find(h);
    do {
        data.StreamName[MAX_PATH + 35] = L'\0';
        streams.push_back({data.StreamName, static_cast<uint64_t>(data.StreamSize.QuadPart)});
    } while (next(find.get(), &data));
    return true;
}

void SplitPath(const std::wstring& path, std::wstring& folder, std::wstring& leaf) {
    size_t cut = path.find_last_of(L"\\/");
    folder = cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
    leaf = cut == std::wstring::npos ? path : path.substr(cut + 1);
}

// The platform without stream listing keeps "name:stream" as a file of its own
// beside "name". Calls `visit` with each such file's full path, its stream name
// (":stream") and size. Nothing when the folder cannot be listed.
template <class Visit>
void ForEachSibling(const std::wstring& path, Visit visit) {
    std::wstring folder, leaf;
    SplitPath(path, folder, leaf);
    if (leaf.empty()) return;
    const std::wstring prefix = leaf + L":";
    WIN32_FIND_DATAW found{};
    HANDLE h = FindFirstFileW((folder + prefix + L"*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return;
    FindHandle find(h);
    do {
        std::wstring name = found.cFileName;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (name.size() <= prefix.size() || !EqualNoCase(name.substr(0, prefix.size()), prefix)) continue;
        // "name:stream:$DATA" written as such names the same stream as "name:stream".
        std::wstring stream = name.substr(leaf.size());
        if (EndsWithNoCase(stream, kDataSuffix)) stream.resize(stream.size() - (std::size(kDataSuffix) - 1));
        if (stream.size() < 2) continue;
        visit(folder + name, stream, (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow);
    } while (FindNextFileW(find.get(), &found));
}

bool ListSiblings(const std::wstring& path, std::vector<FileStream>& streams) {
    WIN32_FILE_ATTRIBUTE_DATA own{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &own)) return false;
    streams.push_back({L"::$DATA", (static_cast<uint64_t>(own.nFileSizeHigh) << 32) | own.nFileSizeLow});
    ForEachSibling(path, [&](const std::wstring&, const std::wstring& stream, uint64_t size) {
        streams.push_back({stream + kDataSuffix, size});
    });
    return true;
}

// The backup stream format as BackupRead gives it, from the file's start.
class BackupApiReader final : public BackupReader {
public:
    explicit BackupApiReader(HANDLE file) : file_(file) {}
    bool Read(void* into, size_t count, size_t& got) override {
        DWORD read = 0;
        const bool ok = BackupRead(file_, static_cast<BYTE*>(into), static_cast<DWORD>(count), &read, FALSE, FALSE,
                                   &context_);
        got = read;
        return ok;
    }
    bool Skip(uint64_t count) override {
        DWORD low = 0, high = 0;
        return BackupSeek(file_, static_cast<DWORD>(count), static_cast<DWORD>(count >> 32), &low, &high, &context_);
    }
    // Ends the read, which frees what BackupRead keeps between calls.
    void Finish() {
        if (!context_) return;
        DWORD ignored = 0;
        BackupRead(file_, nullptr, 0, &ignored, TRUE, FALSE, &context_);
        context_ = nullptr;
    }

private:
    HANDLE file_;
    void* context_ = nullptr;
};

// The backup stream format held in memory.
class BufferReader final : public BackupReader {
public:
    BufferReader(const unsigned char* data, size_t size) : data_(data), size_(size) {}
    bool Read(void* into, size_t count, size_t& got) override {
        got = count < size_ - at_ ? count : size_ - at_;
        if (got) std::memcpy(into, data_ + at_, got);
        at_ += got;
        return true;
    }
    bool Skip(uint64_t count) override {
        if (count > size_ - at_) return false;
        at_ += static_cast<size_t>(count);
        return true;
    }

private:
    const unsigned char* data_;
    size_t size_;
    size_t at_ = 0;
};

}  // namespace

void WalkStreamRecords(const unsigned char* buffer, size_t filled, std::vector<FileStream>& streams) {
    for (size_t offset = 0; filled && offset + kRecordHead <= filled;) {
        ULONG next = 0, nameBytes = 0;
        LARGE_INTEGER size{};
        std::memcpy(&next, &buffer[offset], 4);
        std::memcpy(&nameBytes, &buffer[offset + 4], 4);
        std::memcpy(&size, &buffer[offset + 8], 8);
        size_t available = filled - offset - kRecordHead;
        size_t take = nameBytes < available ? nameBytes : available;
        FileStream stream;
        stream.Name.resize(take / 2);
        std::memcpy(stream.Name.data(), &buffer[offset + kRecordHead], stream.Name.size() * 2);
        stream.Size = static_cast<uint64_t>(size.QuadPart);
        streams.push_back(std::move(stream));
        if (next == 0) break;
        offset += next;
    }
}

bool WalkBackupHeaders(BackupReader& reader, std::vector<BackupStreamHeader>& headers) {
    bool answered = false;
    for (;;) {
        // WIN32_STREAM_ID up to its name: id, attributes, size, name size.
        unsigned char head[20] = {};
        size_t read = 0;
        if (!reader.Read(head, sizeof(head), read) || read < sizeof(head)) break;
        answered = true;
        BackupStreamHeader header;
        DWORD nameBytes = 0;
        LARGE_INTEGER size{};
        std::memcpy(&header.Id, head, 4);
        std::memcpy(&header.Attributes, head + 4, 4);
        std::memcpy(&size, head + 8, 8);
        std::memcpy(&nameBytes, head + 16, 4);
        header.Size = static_cast<uint64_t>(size.QuadPart);
        // No stream name comes near this; a header that says otherwise is not
        // the format, and its name is never allocated.
        if (nameBytes > kBackupNameLimit) break;
        if (nameBytes) {
            std::vector<wchar_t> name(nameBytes / 2 + 1, L'\0');
            if (!reader.Read(name.data(), nameBytes, read)) break;
            header.Name.assign(name.data(), read / 2);
        }
        headers.push_back(header);
        if (header.Size && !reader.Skip(header.Size)) break;
    }
    return answered;
}

bool WalkBackupHeaders(const unsigned char* data, size_t size, std::vector<BackupStreamHeader>& headers) {
    BufferReader reader(data, size);
    return WalkBackupHeaders(reader, headers);
}

StreamSource ListFileStreams(HANDLE file, const std::wstring& path, std::vector<FileStream>& streams) {
    streams.clear();
    switch (QueryNative(file, streams)) {
        case Query::Listed: return StreamSource::Native;
        case Query::Failed: streams.clear(); return StreamSource::None;
        case Query::NotImplemented: break;
    }
    streams.clear();
    if (ListWithFindStream(path, streams)) return StreamSource::FindStream;
    streams.clear();
    if (ListSiblings(path, streams)) return StreamSource::Siblings;
    streams.clear();
    return StreamSource::None;
}

StreamSource ListFileStreams(const std::wstring& path, std::vector<FileStream>& streams) {
    streams.clear();
    HANDLE h = CreateFileW(path.c_str(), 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return StreamSource::None;
    FileHandle file(h);
    return ListFileStreams(file.get(), path, streams);
}

bool ReadBackupHeaders(const std::wstring& path, std::vector<BackupStreamHeader>& headers) {
    headers.clear();
    FileHandle file = Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (!file) return false;
    SetFilePointer(file.get(), 0, nullptr, FILE_BEGIN);

    BackupApiReader reader(file.get());
    const bool answered = WalkBackupHeaders(reader, headers);
    DWORD lastError = GetLastError();
    reader.Finish();
    if (answered || (lastError != ERROR_NOT_SUPPORTED && lastError != ERROR_CALL_NOT_IMPLEMENTED)) return true;

    // No backup reads here: the named streams of the listing stand for them.
    file.reset();
    std::vector<FileStream> streams;
    if (ListFileStreams(path, streams) != StreamSource::Siblings) return true;
    for (const FileStream& stream : streams) {
        if (stream.Name == L"::$DATA") continue;
        headers.push_back({BACKUP_ALTERNATE_DATA, 0, stream.Size, stream.Name});
    }
    return true;
}

bool DeleteFileWithStreams(const std::wstring& path) {
    std::vector<FileStream> streams;
    bool siblings = ListFileStreams(path, streams) == StreamSource::Siblings;
    if (!DeleteFileW(path.c_str())) return false;
    if (!siblings) return true;  // the file system removed its streams with it
    DWORD saved = GetLastError();
    ForEachSibling(path, [](const std::wstring& file, const std::wstring&, uint64_t) { DeleteFileW(file.c_str()); });
    SetLastError(saved);
    return true;
}

}  // namespace platform
