/*
 * Maps a file, or opens a named mapping, and walks one mapped view with a byte pointer that reads
 * and writes 1, 2, 4 or 8-byte values. Calls go in order: OpenFile, then MapFile (or OpenMap
 * without a file), then OpenView, which sets the entry and exit addresses and the pointer; closing
 * runs the other way. Every move goes through MovePointer, which recomputes the BOM and EOM flags
 * and clamps at a bound unless access past it is allowed. Peek and Poke check the exact byte range
 * against the view before touching memory, and their errors go through the qov error trap, so a
 * failed read returns Bits 0.
 */
#include "profiling/clsFileMapping.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/ErrorHandler.h"

namespace {

// The bytes of a value of `size` bytes (1, 2, 4 or 8); anything else is no size.
bool ValidSize(int size) { return size == 1 || size == 2 || size == 4 || size == 8; }

// Size 8 takes all bits at once, since shifting a 64-bit 1 by 64 is undefined; size 2 gives 0xFFFF
// and size 4 gives 0xFFFFFFFF.
uint64_t SizeMask(int size) { return size >= 8 ? ~0ull : ((1ull << (size * 8)) - 1); }

}  // namespace

// Narrows Bits to the value's size: a Byte stays unsigned (0xFF gives 255), while 2 and 4 bytes
// are sign-extended (0xFFFF gives -1); size 8 and any other size keep all 64 bits.
int64_t MapValue::AsLong() const {
    switch (Size) {
        case 1: return static_cast<uint8_t>(Bits);
        case 2: return static_cast<int16_t>(Bits);
        case 4: return static_cast<int32_t>(Bits);
        default: return static_cast<int64_t>(Bits);
    }
}

// Only an 8-byte value is taken as IEEE double bits; smaller ones become the number AsLong gives,
// so the Integer 0xFFFF reads as -1.0.
double MapValue::AsDouble() const {
    if (Size != 8) return static_cast<double>(AsLong());
    double value;
    std::memcpy(&value, &Bits, sizeof(value));
    return value;
}

// Masks to the value's size before formatting so high bits beyond it never show; 16 hex digits
// plus the NUL fit the 17-byte buffer.
std::string MapValue::Hex() const {
    char text[17];
    std::snprintf(text, sizeof(text), "%llX", static_cast<unsigned long long>(Bits & SizeMask(Size)));
    return text;
}

// Only the length is set; the descriptor stays null and inheritance off, and the same attributes
// serve both CreateFileA and CreateFileMappingA.
clsFileMapping::clsFileMapping() { security_.nLength = sizeof(security_); }

// Releases in the reverse order of opening: view, then mapping, then file.
clsFileMapping::~clsFileMapping() {
    if (view_) CloseView();
    if (mapping_) CloseMap();
    if (file_ != INVALID_HANDLE_VALUE) CloseFile();
}

// The held file is replaced only once the new handle is good, so a failed open keeps the previous
// one. A size query that fails leaves fileSize_ 0, so a later OpenView with bytes 0 ends the view
// at its own start.
bool clsFileMapping::OpenFile(const std::string& name, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    HANDLE file = CreateFileA(name.c_str(), access, share, &security_, disposition, flags, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    file_ = file;
    LARGE_INTEGER size{};
    fileSize_ = GetFileSizeEx(file_, &size) ? static_cast<uint64_t>(size.QuadPart) : 0;
    return true;
}

// Needs an open file and no mapping. Sizes 0, 0 map the file at its current length; a name of
// spaces alone makes the mapping unnamed and stores an empty name. mappingCreated_ tells this path
// from OpenMap.
bool clsFileMapping::MapFile(const std::string& name, DWORD protection) {
    if (file_ == INVALID_HANDLE_VALUE || mapping_) return false;
    std::string trimmed = name;
    const bool blank = trimmed.find_first_not_of(' ') == std::string::npos;
    HANDLE mapping = CreateFileMappingA(file_, &security_, protection, 0, 0, blank ? nullptr : trimmed.c_str());
    if (!mapping) return false;
    mapping_ = mapping;
    mappingCreated_ = true;
    mappingName_ = blank ? "" : name;
    return true;
}

bool clsFileMapping::OpenMap(const std::string& name, DWORD access, BOOL inherit) {
    if (mapping_) return false;
    HANDLE mapping = OpenFileMappingA(access, inherit, name.c_str());
    if (!mapping) return false;
    mapping_ = mapping;
    mappingCreated_ = false;
    mappingName_ = name;
    return true;
}

// Needs a mapping and no view. Entry, pointer and exit are absolute addresses in this process, so
// every later bound check compares addresses, not offsets.
bool clsFileMapping::OpenView(DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes) {
    if (view_ || !mapping_) return false;
    void* view = MapViewOfFile(mapping_, access, offsetHigh, offsetLow, bytes);
    if (!view) return false;
    view_ = reinterpret_cast<uintptr_t>(view);
    entry_ = pointer_ = view_;
    // Bytes 0 maps the rest of the file; without a file (a named mapping
    // opened by name) the view's own size is asked for.
    uint64_t length = bytes;
    if (length == 0) {
        const uint64_t offset = (static_cast<uint64_t>(offsetHigh) << 32) | offsetLow;
        // Example: a 10000-byte file viewed from offset 4096 gives 5904 bytes; an offset past the
        // end gives 0, so EOM is set at once.
        length = fileSize_ > offset ? fileSize_ - offset : 0;
        if (file_ == INVALID_HANDLE_VALUE) {
            MEMORY_BASIC_INFORMATION info{};
            // RegionSize counts whole pages from the view's start.
            if (VirtualQuery(view, &info, sizeof(info))) length = info.RegionSize;
        }
    }
    exit_ = view_ + length;
    // Copy-on-write views take writes as well; any other access makes Poke refuse.
    writable_ = (access & (FILE_MAP_WRITE | FILE_MAP_COPY)) != 0;
    bom_ = true;
    eom_ = pointer_ >= exit_;
    return true;
}

// Leaves entry_, exit_ and pointer_ as they are; reads fail afterwards because InView checks
// view_.
void clsFileMapping::CloseView(bool flush, SIZE_T bytes) {
    if (!view_) return;
    if (flush) FlushViewOfFile(reinterpret_cast<void*>(view_), bytes);
    UnmapViewOfFile(reinterpret_cast<void*>(view_));
    view_ = 0;
    writable_ = false;
}

// Also zeroes the entry and exit addresses; pointer_ keeps its last value.
void clsFileMapping::CloseMap() {
    if (mapping_) CloseHandle(mapping_);
    mapping_ = nullptr;
    entry_ = exit_ = 0;
}

void clsFileMapping::CloseFile() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    fileSize_ = 0;
}

void clsFileMapping::UpdateFlags() {
    bom_ = pointer_ <= entry_;
    eom_ = pointer_ >= exit_;
}

// Standing is never at a bound, so a loop that stops on AtBound ends only by its own count.
bool clsFileMapping::AtBound(long direction) const {
    if (direction == kBackward) return bom_;
    if (direction == kStanding) return false;
    return eom_;
}

// The address check comes first so exit_ - address cannot wrap. Example: entry 0x1000, exit
// 0x1010; a 4-byte value at 0x100C fits (0x10 - 0xC = 4), an 8-byte one does not.
bool clsFileMapping::InView(uintptr_t address, uint64_t size) const {
    if (!view_ || address < entry_ || address > exit_) return false;
    return size <= exit_ - address;
}

// The overflow checks guard the address arithmetic itself; after the move the flags are recomputed
// and, at a bound without access past it, the pointer is clamped onto that bound. Example: pointer
// 4 bytes before exit, n 8, exit access off: the pointer lands on exit and EOM is set.
void clsFileMapping::MovePointer(uint64_t n, long direction) {
    if (direction == 0) direction = direction_;
    if (direction == kStanding) return;
    if (direction == kBackward) {
        if (n > pointer_) qov::Raise(qov::errOverflow);
        pointer_ -= n;
        UpdateFlags();
        if (bom_ && !entryAccess_) pointer_ = entry_;
    } else {
        if (n > UINTPTR_MAX - pointer_) qov::Raise(qov::errOverflow);
        pointer_ += n;
        UpdateFlags();
        if (eom_ && !exitAccess_) pointer_ = exit_;
    }
}

// Reads in place without moving; Size is set before the checks, so a failed read still reports the
// asked size with Bits 0.
MapValue clsFileMapping::Peek(int size) {
    MapValue value;
    value.Size = size;
    qov::ErrorTrap trap("clsFileMapping", "ReadData");
    trap.Do([&] {
        // A value that does not lie wholly inside the view is never read:
        // whatever the access settings allow the pointer, memory beyond the
        // view may belong to anything or to nothing.
        if (!ValidSize(size)) qov::Raise(qov::errInvalidCall);
        if (!InView(pointer_, static_cast<uint64_t>(size))) qov::Raise(qov::errInputPastEnd);
        std::memcpy(&value.Bits, reinterpret_cast<const void*>(pointer_), static_cast<size_t>(size));
    });
    return value;
}

// The checks run size, range, then writability, so a bad size is reported before anything else.
void clsFileMapping::Poke(uint64_t value, int size) {
    qov::ErrorTrap trap("clsFileMapping", "WriteData");
    trap.Do([&] {
        if (!ValidSize(size)) qov::Raise(qov::errInvalidCall);
        if (!InView(pointer_, static_cast<uint64_t>(size))) qov::Raise(qov::errInputPastEnd);
        // A read-only view would fault on the first byte.
        if (!writable_) qov::Raise(qov::errPermissionDenied);
        // Copies the first size bytes of value, which on little-endian Windows are its low-order
        // ones.
        std::memcpy(reinterpret_cast<void*>(pointer_), &value, static_cast<size_t>(size));
    });
}

// The pointer moves by size whether or not the read gave a value; an invalid size moves by 0,
// which still refreshes the flags unless the direction is standing.
MapValue clsFileMapping::ReadData(int size) {
    MapValue value = Peek(size);
    MovePointer(ValidSize(size) ? static_cast<uint64_t>(size) : 0);
    return value;
}

void clsFileMapping::WriteData(uint64_t value, int size) {
    Poke(value, size);
    MovePointer(ValidSize(size) ? static_cast<uint64_t>(size) : 0);
}

// Stops once the current direction's bound flag is set, which ReadData refreshes after each value.
// With direction kStanding no bound stops it and the pointer stays put, so count copies of the
// same value come back.
std::vector<MapValue> clsFileMapping::ReadStream(long count, long* itemsRead, int size) {
    std::vector<MapValue> values;
    if (count >= 1) {
        while (static_cast<long>(values.size()) < count && !AtBound(direction_)) values.push_back(ReadData(size));
    }
    if (itemsRead) *itemsRead = static_cast<long>(values.size());
    return values;
}

// Writes values[0] onward in order; the reported count includes writes that Poke refused inside
// its trap.
void clsFileMapping::WriteStream(const std::vector<uint64_t>& values, long count, long* itemsWritten, int size) {
    long written = 0;
    if (count >= 1) {
        // Never more than asked for, never more than there are.
        const long last = std::min<long>(count, static_cast<long>(values.size()));
        while (written < last && !AtBound(direction_)) WriteData(values[static_cast<size_t>(written++)], size);
    }
    if (itemsWritten) *itemsWritten = written;
}

// Method 0 sets an absolute address, clamped to the nearer bound unless access past it is allowed;
// method 2 steps backwards and any other method forwards. Example: distance 3, size 4 moves up to
// 12 bytes, one 4-byte step at a time, stopping once a bound flag is set.
void clsFileMapping::SetFilePointer(uint64_t distance, long method, int size) {
    if (method == 0) {
        const uintptr_t address = static_cast<uintptr_t>(distance);
        if (address < entry_) pointer_ = entryAccess_ ? address : entry_;
        else if (address > exit_) pointer_ = exitAccess_ ? address : exit_;
        else pointer_ = address;
        UpdateFlags();
        return;
    }
    const long direction = method == 2 ? kBackward : kForward;
    for (uint64_t i = 0; i < distance && !AtBound(direction); ++i) MovePointer(static_cast<uint64_t>(size), direction);
}
