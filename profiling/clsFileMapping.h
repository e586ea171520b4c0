// A cursor over a mapped view of a file: the class wraps the file, its
// mapping object and one view, and walks the view with a pointer that moves
// forwards or backwards by the size of each value read or written. The
// pointer stops at the view's entry and exit points unless access beyond them
// is allowed; even then, no read or write ever touches memory outside the
// view: such a read fails through the error dispatcher and gives 0, such a
// write writes nothing. The executable header reader walks files with it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// One value read from the view: 1 byte (Byte), 2 (Integer), 4 (Long) or
// 8 (eight bytes as a Double); its bits as they lie in the file.
struct MapValue {
    uint64_t Bits = 0;
    int Size = 0;

    // Byte unsigned, Integer and Long sign-extended, eight bytes as they are.
    int64_t AsLong() const;
    double AsDouble() const;
    // Upper-case hex of the value's own bytes without leading zeros ("5A4D",
    // "FFFF" for the Integer -1); "0" for 0.
    std::string Hex() const;
};

class clsFileMapping {
public:
    enum Direction : long { kForward = 1, kBackward = 2, kStanding = 4 };

    clsFileMapping();
    ~clsFileMapping();
    clsFileMapping(const clsFileMapping&) = delete;
    clsFileMapping& operator=(const clsFileMapping&) = delete;

    // CreateFileA with these values; true when a handle came back (the file
    // size is then known).
    bool OpenFile(const std::string& name, DWORD access, DWORD share, DWORD disposition, DWORD flags);
    // A mapping of the open file ("" or blank: unnamed). False without a file
    // or when a mapping exists.
    bool MapFile(const std::string& name = "", DWORD protection = PAGE_READONLY);
    // Opens an existing named mapping when none is held.
    bool OpenMap(const std::string& name, DWORD access, BOOL inherit);
    // Maps `bytes` of the mapping from the offset (0: to the end of the file)
    // and puts the pointer at its start.
    bool OpenView(DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes);

    const std::string& GetMappingName() const { return mappingName_; }
    HANDLE GetFileHandle() const { return file_; }
    HANDLE GetMappingHandle() const { return mapping_; }
    uintptr_t GetMappingViewHandle() const { return view_; }
    uintptr_t GetFilePointer() const { return pointer_; }
    uintptr_t GetFileEntryPoint() const { return entry_; }
    uintptr_t GetFileExitPoint() const { return exit_; }
    uint64_t GetFileSizeX() const { return fileSize_; }
    bool MappingCreated() const { return mappingCreated_; }

    void CloseView(bool flush = false, SIZE_T bytes = 0);
    void CloseMap();
    void CloseFile();

    // Pointer at or before the entry point / at or after the exit point.
    bool BOM() const { return bom_; }
    bool EOM() const { return eom_; }

    // Moves the pointer by n bytes in `direction` (0: the current direction),
    // stopping at the bound unless access beyond it is allowed. An address
    // that would overflow raises error 6 to the caller.
    void MovePointer(uint64_t n, long direction = 0);
    // The value of `size` bytes (1, 2, 4, 8) at the pointer, then a move by size.
    MapValue ReadData(int size);
    // Writes the low `size` bytes of value at the pointer, then moves by size.
    void WriteData(uint64_t value, int size);

    long PointerDirection() const { return direction_; }
    void SetPointerDirection(long direction) { direction_ = direction; }
    bool BEntryAccess() const { return entryAccess_; }
    void SetBEntryAccess(bool allowed) { entryAccess_ = allowed; }
    bool BExitAccess() const { return exitAccess_; }
    void SetBExitAccess(bool allowed) { exitAccess_ = allowed; }

    // Values at the pointer without moving it.
    MapValue lodsb() { return Peek(1); }
    MapValue lodsw() { return Peek(2); }
    MapValue lodsd() { return Peek(4); }
    MapValue lodsq() { return Peek(8); }
    void stosb(uint64_t value) { Poke(value, 1); }
    void stosw(uint64_t value) { Poke(value, 2); }
    void stosd(uint64_t value) { Poke(value, 4); }
    void stosq(uint64_t value) { Poke(value, 8); }

    // Up to `count` values read by ReadData(size), stopping early at the bound
    // of the current direction; itemsRead = the number read. count < 1: none.
    std::vector<MapValue> ReadStream(long count, long* itemsRead = nullptr, int size = 1);
    // Writes up to `count` of the values by WriteData(size), stopping at the bound.
    void WriteStream(const std::vector<uint64_t>& values, long count, long* itemsWritten = nullptr, int size = 1);

    // method 0: `distance` is an address; 1: `distance` moves of `size`
    // forwards; 2: backwards (each stopping at the bound).
    void SetFilePointer(uint64_t distance, long method, int size = 1);

private:
    MapValue Peek(int size);
    void Poke(uint64_t value, int size);
    // True when [address, address + size) lies inside the view.
    bool InView(uintptr_t address, uint64_t size) const;
    bool AtBound(long direction) const;
    void UpdateFlags();

    SECURITY_ATTRIBUTES security_{};
    HANDLE file_ = INVALID_HANDLE_VALUE;
    HANDLE mapping_ = nullptr;
    uintptr_t view_ = 0;
    long direction_ = kForward;
    uint64_t fileSize_ = 0;
    uintptr_t pointer_ = 0;
    uintptr_t entry_ = 0;
    uintptr_t exit_ = 0;
    bool entryAccess_ = false;
    bool exitAccess_ = false;
    bool bom_ = false;
    bool eom_ = false;
    bool writable_ = false;
    std::string mappingName_;
    bool mappingCreated_ = false;
};
