// The mapped-file cursor and the executable header reader, on images the
// tests write and on hostile files: nothing is read outside a file, every
// way out releases it.
#include <gtest/gtest.h>
#include <windows.h>
#include <imagehlp.h>

#include "PEImages.h"
#include "core/TextUtil.h"
#include "profiling/clsFileMapping.h"
#include "profiling/modPEFormat.h"
#include "support/ServiceStandIn.h"
#include "support/TestUtil.h"

using namespace researchtest;
using testsupport::TempDir;

namespace {

// Path of the running test executable, truncated to MAX_PATH; the header test reads this image
// both from disk and from memory.
std::string ThisProgram() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
}

// A cursor with a read-only view of the whole file.
void OpenWhole(clsFileMapping& cursor, const std::string& path) {
    // A failed ASSERT here returns only from this helper, so the calling test goes on with
    // whatever the cursor managed to open.
    ASSERT_TRUE(cursor.OpenFile(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0));
    ASSERT_TRUE(cursor.MapFile());
    ASSERT_TRUE(cursor.OpenView(FILE_MAP_READ, 0, 0, 0));
}

// The error log and the service reports of the dispatcher stay in the test's world.
struct DispatcherWorld {
    TempDir appDir;
    // Declared after appDir so the folder exists before the program is pointed at it, and the
    // pointer is undone before the folder is removed.
    testsupport::AppPathGuard appPath{appDir.Path()};
    testsupport::ServiceStandIn service;
    DispatcherWorld() { service.UseForProgram(); }
    std::string Log() const {
        // Empty when the log was never written, so a test sees a missing message rather than a
        // read failure.
        const std::string path = appDir / "QOV_Error.Log";
        return GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES ? "" : testsupport::ReadFile(path);
    }
};

}  // namespace

// ---- The cursor ----------------------------------------------------------

TEST(FileMappingCursor, ViewOfWholeFileEndsAtFileSize) {
    TempDir dir;
    const std::string file = dir.Write("ten.bin", "0123456789");
    clsFileMapping cursor;
    OpenWhole(cursor, file);
    EXPECT_EQ(cursor.GetFileSizeX(), 10u);
    // The exit point is one past the last byte: entry + 10 for this ten-byte file.
    EXPECT_EQ(cursor.GetFileExitPoint(), cursor.GetFileEntryPoint() + 10);
    EXPECT_EQ(cursor.GetFilePointer(), cursor.GetFileEntryPoint());
    EXPECT_TRUE(cursor.BOM());
    EXPECT_FALSE(cursor.EOM());
}

TEST(FileMappingCursor, ForwardReadsStopAtTheExitPoint) {
    TempDir dir;
    const std::string file = dir.Write("five.bin", "ABCDE");
    clsFileMapping cursor;
    OpenWhole(cursor, file);
    long read = -1;
    // Ten values are asked for but only five bytes exist, so read reports 5 and the pointer stops
    // at the exit point.
    const std::vector<MapValue> values = cursor.ReadStream(10, &read, 1);
    ASSERT_EQ(read, 5);
    EXPECT_EQ(values[0].AsLong(), 'A');
    EXPECT_EQ(values[4].AsLong(), 'E');
    EXPECT_TRUE(cursor.EOM());
    EXPECT_EQ(cursor.GetFilePointer(), cursor.GetFileExitPoint());
    // Moving past the end leaves the pointer at the exit point, and a further read gives nothing
    // and reports 0.
    cursor.MovePointer(100);
    EXPECT_EQ(cursor.GetFilePointer(), cursor.GetFileExitPoint());
    EXPECT_TRUE(cursor.ReadStream(0, &read).empty());
    EXPECT_EQ(read, 0);
}

TEST(FileMappingCursor, BackwardReadTakesTheValueThenMovesBack) {
    TempDir dir;
    const std::string file = dir.Write("words.bin", std::string("\x01\x00\x02\x00\x03\x00", 6));
    clsFileMapping cursor;
    OpenWhole(cursor, file);
    cursor.SetFilePointer(2, 1, 2);  // two words forwards: at the third
    EXPECT_EQ(cursor.GetFilePointer(), cursor.GetFileEntryPoint() + 4);
    // Both lodsw calls give 3, so lodsw reads the word at the pointer without moving it.
    EXPECT_EQ(cursor.lodsw().AsLong(), 3);
    EXPECT_EQ(cursor.lodsw().AsLong(), 3);
    cursor.SetPointerDirection(clsFileMapping::kBackward);
    // Backwards, each ReadData(2) takes the word at the pointer and then steps back two bytes:
    // offsets 4, 2 and 0 give 3, 2 and 1, and the pointer stays at the entry point rather than
    // going below it.
    EXPECT_EQ(cursor.ReadData(2).AsLong(), 3);
    EXPECT_EQ(cursor.ReadData(2).AsLong(), 2);
    EXPECT_EQ(cursor.ReadData(2).AsLong(), 1);
    EXPECT_TRUE(cursor.BOM());
    EXPECT_EQ(cursor.GetFilePointer(), cursor.GetFileEntryPoint());
}

TEST(FileMappingCursor, ValuesKeepTheirWidthAndSign) {
    TempDir dir;
    const std::string file = dir.Write("neg.bin", std::string("\xFF\xFF\xFF\xFF\x4D\x5A", 6));
    clsFileMapping cursor;
    OpenWhole(cursor, file);
    // The same bytes read as 255 for a byte but -1 for a word or double word, while Hex keeps four
    // digits for the word.
    EXPECT_EQ(cursor.lodsb().AsLong(), 255);
    EXPECT_EQ(cursor.lodsw().AsLong(), -1);
    EXPECT_EQ(cursor.lodsw().Hex(), "FFFF");
    EXPECT_EQ(cursor.lodsd().AsLong(), -1);
    // With 0 as second argument the first is an address in the view; bytes 4D 5A at offset 4 read
    // little-endian as 5A4D.
    cursor.SetFilePointer(cursor.GetFileEntryPoint() + 4, 0);
    EXPECT_EQ(cursor.lodsw().Hex(), "5A4D");
}

TEST(FileMappingCursor, NoReadOrWriteLeavesTheViewWhateverTheAccessSettings) {
    DispatcherWorld world;
    TempDir dir;
    const std::string file = dir.Write("three.bin", "xyz");
    clsFileMapping cursor;
    OpenWhole(cursor, file);
    cursor.SetBExitAccess(true);
    cursor.SetBEntryAccess(true);

    // A word that would cross the end: refused, 0.
    cursor.SetFilePointer(cursor.GetFileEntryPoint() + 2, 0);
    // At offset 2 of a three-byte file a word would also need offset 3, so the read is refused and
    // gives 0.
    EXPECT_EQ(cursor.ReadData(2).Bits, 0u);
    // Far past the end and before the start: the pointer may go, no read follows it.
    cursor.SetFilePointer(cursor.GetFileExitPoint() + 4096, 0);
    EXPECT_TRUE(cursor.EOM());
    EXPECT_EQ(cursor.lodsd().Bits, 0u);
    cursor.SetFilePointer(cursor.GetFileEntryPoint() - 4096, 0);
    EXPECT_TRUE(cursor.BOM());
    EXPECT_EQ(cursor.lodsq().Bits, 0u);
    // The view is read-only: a write inside it is refused too, instead of faulting.
    cursor.SetFilePointer(cursor.GetFileEntryPoint(), 0);
    // The byte at the entry point stays 'x', the first of "xyz".
    cursor.stosb('Q');
    EXPECT_EQ(cursor.lodsb().AsLong(), 'x');

    const std::string log = world.Log();
    // Each refusal is written to the error log in the test's app folder, naming the procedure that
    // refused.
    EXPECT_NE(log.find("Procedure ( ReadData ) - Module ( clsFileMapping )"), std::string::npos) << log;
    EXPECT_NE(log.find("Procedure ( WriteData ) - Module ( clsFileMapping )"), std::string::npos) << log;
}

TEST(FileMappingCursor, WritableViewTakesWritesAndStreamsStopAtTheEnd) {
    TempDir dir;
    const std::string file = dir.Write("four.bin", "abcd");
    {
        clsFileMapping cursor;
        ASSERT_TRUE(cursor.OpenFile(file, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, 0));
        ASSERT_TRUE(cursor.MapFile("", PAGE_READWRITE));
        ASSERT_TRUE(cursor.OpenView(FILE_MAP_WRITE, 0, 0, 0));
        long written = -1;
        // Three values asked for, two fit: the stream stops at the exit point.
        cursor.SetFilePointer(1, 1, 1);
        // Writing starts at offset 1, so '1', '2' and '3' land on offsets 1 to 3 and the pointer
        // reaches the exit point.
        cursor.WriteStream({'1', '2', '3', '4'}, 3, &written, 1);
        EXPECT_EQ(written, 3);
        EXPECT_TRUE(cursor.EOM());
        cursor.SetFilePointer(cursor.GetFileEntryPoint(), 0);
        // Back at the entry point only the first value is taken: '9' replaces 'a'.
        cursor.WriteStream({'9', '8'}, 1, &written, 1);
        EXPECT_EQ(written, 1);  // one asked, one written
        cursor.CloseView(true, 0);
    }
    // The cursor's scope has ended, so the file is read after it is released: "abcd" with '9' at 0
    // and "123" at 1 gives "9123".
    EXPECT_EQ(testsupport::ReadFile(file), "9123");
}

// ---- The header reader ---------------------------------------------------

TEST(PEHeaderReader, ThisProgramIsPE32PlusWithItsChecksum) {
    const std::string program = ThisProgram();
    // The path is padded with spaces on both sides and OpenPE still opens it.
    ASSERT_TRUE(modPEFormat::OpenPE("  " + program + " "));
    // Headers describes the last OpenPE call; the next call replaces it.
    const modPEFormat::PEHeaders& h = modPEFormat::Headers();
    EXPECT_EQ(h.ErrorText, "");
    EXPECT_FALSE(h.PE32);
    EXPECT_EQ(h.FormatText, "PE32+/PE64");
    EXPECT_EQ(h.StandardFields.size(), 8u);
    ASSERT_EQ(h.WindowsFields.size(), 21u);
    ASSERT_EQ(h.FileHeader.size(), 8u);
    // FileHeader[1] is the machine field; 0x8664 is the x64 machine.
    EXPECT_EQ(h.FileHeader[1].Value, 0x8664u);
    EXPECT_EQ(h.DosPart1.size(), 14u);
    EXPECT_EQ(h.DosPart2.size(), 4u);
    EXPECT_EQ(h.DosPart3.size(), 12u);
    EXPECT_EQ(h.DosPart1[0].Value, 0x5A4Du);
    // The image base of a 64-bit image is all eight bytes.
    const HMODULE self = GetModuleHandleA(nullptr);
    // The loaded image is the reference: e_lfanew in the DOS header gives the offset of the NT
    // headers.
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(
        reinterpret_cast<const BYTE*>(self) + reinterpret_cast<const IMAGE_DOS_HEADER*>(self)->e_lfanew);
    EXPECT_EQ(h.WindowsFields[0].Value, nt->OptionalHeader.ImageBase);
    EXPECT_EQ(h.WindowsFields[0].Size, 8);
    EXPECT_EQ(h.WindowsFields[15].Value, nt->OptionalHeader.SizeOfStackReserve);
    EXPECT_EQ(h.WindowsFields[20].Value, 16u);
    DWORD headerSum = 0, checkSum = 0;
    // MapFileAndCheckSumA gives the sum stored in the header and one computed over the file; the
    // reader must match both.
    ASSERT_EQ(MapFileAndCheckSumA(program.c_str(), &headerSum, &checkSum), CHECKSUM_SUCCESS);
    EXPECT_EQ(h.HeaderSum, headerSum);
    EXPECT_EQ(h.CheckSum, checkSum);
    // A nonzero sum keeps the comparison from passing with both sides 0.
    EXPECT_NE(h.CheckSum, 0u);
}

TEST(PEHeaderReader, WrittenPE32HeadersReadBackFieldByField) {
    TempDir dir;
    const std::string file = dir.Write("pe32.exe", Pe32Image());
    ASSERT_TRUE(modPEFormat::OpenPE(file));
    const modPEFormat::PEHeaders& h = modPEFormat::Headers();
    // Linker version 0.0: the magic's double word reads "10B" and is still PE32.
    EXPECT_TRUE(h.PE32);
    EXPECT_EQ(h.FormatText, "PE32");
    ASSERT_EQ(h.StandardFields.size(), 9u);
    // 0x10B is the PE32 magic; field 1 is a single byte.
    EXPECT_EQ(h.StandardFields[0].Value, 0x10Bu);
    EXPECT_EQ(h.StandardFields[1].Size, 1);
    EXPECT_EQ(h.StandardFields[6].Value, 0x1000u);
    EXPECT_EQ(h.StandardFields[8].Value, 0x2000u);
    ASSERT_EQ(h.WindowsFields.size(), 21u);
    EXPECT_EQ(h.WindowsFields[0].Value, 0x400000u);
    EXPECT_EQ(h.WindowsFields[0].Size, 4);
    EXPECT_EQ(h.WindowsFields[3].Value, 5u);
    EXPECT_EQ(h.WindowsFields[3].Size, 2);
    EXPECT_EQ(h.WindowsFields[13].Value, 2u);
    EXPECT_EQ(h.WindowsFields[15].Value, 0x100000u);
    EXPECT_EQ(h.WindowsFields[20].Value, 16u);
    EXPECT_EQ(h.FileHeader[0].Value, 0x4550u);
    EXPECT_EQ(h.FileHeader[1].Value, 0x14Cu);
    EXPECT_EQ(h.FileHeader[7].Value, 0x102u);
    // 0x80 PE offset + 4 signature bytes + 20 file-header bytes = 0x98.
    EXPECT_EQ(h.OptionalHeaderOffset, 0x98u);
    EXPECT_EQ(h.OptionalHeaderSize, 0xE0);
    EXPECT_EQ(h.PEOffset.Value, 0x80u);
    EXPECT_EQ(h.DosPart1[1].Value, 0x90u);
    EXPECT_EQ(h.DosPart3[0].Value, 0x1234u);
    // Value texts come from the field index and value: machine 0x14C is "Intel 386", field 13 with
    // value 2 is "Windows GUI".
    EXPECT_EQ(modPEFormat::FileHeaderValueText(1, h.FileHeader[1]), "Intel 386");
    EXPECT_EQ(modPEFormat::OptionalHeaderValueText(true, 13, h.WindowsFields[13]), "Windows GUI");
}

TEST(PEHeaderReader, EveryBadFileEndsWithItsMessageAndIsReleased) {
    TempDir dir;
    std::string badMagic = Pe32Image();
    // The signature at the PE offset 0x80 becomes "NE", so only the signature check fails.
    badMagic.replace(0x80, 2, "NE");
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    // An empty file already fails at mapping, one byte is too short to be executable, and "MZ"
    // reaches the PE check. pastend and wrapped hand DosImage 0x7FFFFFF0 and 0xFFFFFFF8;
    // 0xFFFFFFF8 + 8 is 0x100000000, which is 0 in 32 bits, and both must still end as kNotPE.
    // cutopt stops 40 bytes into the optional header at 0x98.
    const Case cases[] = {
        {"empty.exe", "", modPEFormat::kFailedMap},
        {"text.txt", "This is a plain text file.\r\n", modPEFormat::kNotExecutable},
        {"one.exe", "M", modPEFormat::kNotExecutable},
        {"mzonly.exe", "MZ", modPEFormat::kNotPE},
        {"dosonly.exe", DosImage(64), modPEFormat::kNotPE},
        {"pastend.exe", DosImage(0x7FFFFFF0, 512), modPEFormat::kNotPE},
        {"wrapped.exe", DosImage(0xFFFFFFF8u, 512), modPEFormat::kNotPE},
        {"nosig.exe", badMagic, modPEFormat::kNotPE},
        {"hugeopt.exe", Pe32Image(0xFFFF), modPEFormat::kNotPE},
        {"cutopt.exe", Pe32Image().substr(0, 0x98 + 40), modPEFormat::kNotPE},
    };
    for (const Case& c : cases) {
        const std::string file = dir.Write(c.name, c.bytes);
        EXPECT_FALSE(modPEFormat::OpenPE(file)) << c.name;
        EXPECT_EQ(modPEFormat::Headers().ErrorText, c.message) << c.name;
        // A failure leaves no fields behind, not even those of the successful opens in earlier
        // tests.
        EXPECT_TRUE(modPEFormat::Headers().StandardFields.empty()) << c.name;
        // Nothing of the file is held: it can be deleted at once.
        EXPECT_TRUE(DeleteFileA(file.c_str())) << c.name << " is still held";
    }
    // A missing file fails earlier, at opening, with its own message.
    EXPECT_FALSE(modPEFormat::OpenPE(dir / "absent.exe"));
    EXPECT_EQ(modPEFormat::Headers().ErrorText, modPEFormat::kFailedOpen);
}

TEST(PEHeaderReader, HexFormatting) {
    struct Case {
        uint64_t value;
        int width;
        const char* text;
    };
    const Case cases[] = {
        {0x5A4D, 4, "5A4D"}, {0x90, 4, "0090"}, {0, 8, "00000000"}, {0x10B, 2, "10B"},
        {0x140000000ull, 16, "0000000140000000"}, {0xFFFFFFFFFFFFFFFFull, 16, "FFFFFFFFFFFFFFFF"},
    };
    // StringIt pads with zeros to the width but never cuts: 0x10B at width 2 stays "10B".
    for (const Case& c : cases) EXPECT_EQ(modPEFormat::StringIt(c.value, c.width), c.text);
    // TwoH adds one leading zero to a shorter text: "" gives "0", "A" gives "0A".
    EXPECT_EQ(modPEFormat::TwoH(""), "0");
    EXPECT_EQ(modPEFormat::TwoH("A"), "0A");
    EXPECT_EQ(modPEFormat::TwoH("AB"), "AB");
    // FieldValueText writes lower-case hex, two digits per byte of the field's size, then "h": 0xE
    // in one byte gives "0eh".
    EXPECT_EQ(modPEFormat::FieldValueText({0xE, 1}), "0eh");
    EXPECT_EQ(modPEFormat::FieldValueText({0x5A4D, 2}), "5a4dh");
    EXPECT_EQ(modPEFormat::FieldValueText({0x140000000ull, 8}), "0000000140000000h");
}
