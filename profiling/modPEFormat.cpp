/*
 * Reads the headers of a PE file through one reused file-mapping cursor into a module-level
 * PEHeaders table, then turns the stored fields into display text. OpenPE clears the table and
 * opens, maps and views the file. It then reads the DOS header in three runs of words plus
 * e_lfanew, jumps to the PE signature, and reads the file header by a width table. The standard
 * and Windows fields follow, and their count and widths depend on the magic; the image checksum
 * comes last. The text helpers pick a field's meaning by its index, so the value tables and the
 * name tables must keep the same order.
 */
#include "profiling/modPEFormat.h"

#include <windows.h>
#include <imagehlp.h>

#include <cstdio>
#include <ctime>
#include <memory>

#include "core/ErrorHandler.h"
#include "core/TextUtil.h"
#include "profiling/clsFileMapping.h"

namespace modPEFormat {
namespace {

// Byte widths of the file header's fields: signature, Machine,
// NumberOfSections, TimeDateStamp, PointerToSymbolTable, NumberOfSymbols,
// SizeOfOptionalHeader, Characteristics.
constexpr int kFileHeaderSizes[8] = {4, 2, 2, 4, 4, 4, 2, 2};
// Standard fields: Magic, the two linker version bytes, then the sizes and
// addresses; the ninth (BaseOfData) exists in PE32 only.
constexpr int kStandardSizes[9] = {2, 1, 1, 4, 4, 4, 4, 4, 4};
// Windows fields; 0 marks the fields that are eight bytes wide in PE32+.
constexpr int kWindowsSizes[21] = {0, 4, 4, 2, 2, 2, 2, 2, 2, 4, 4, 4, 4, 2, 2, 0, 0, 0, 0, 4, 4};

// The 30 words of the DOS header (14 + 4 + 12) take 60 bytes, and the four-byte e_lfanew brings
// that to 64.
constexpr uint64_t kDosHeaderBytes = 64;
// The sum of kFileHeaderSizes (4+2+2+4+4+4+2+2 = 24), so the optional header starts 24 bytes after
// the PE offset.
constexpr uint64_t kFileHeaderBytes = 24;  // signature and the COFF file header

// 31 names, matching DosPart1 (14), DosPart2 (4), DosPart3 (12) and then PEOffset, in that order.
const std::vector<FieldName> kDosNames = {
    {"e_magic", "Magic number"},
    {"e_cblp", "Bytes on last page of file"},
    {"e_cp", "Pages in file"},
    {"e_crlc", "Relocations"},
    {"e_cparhdr", "Size of header in paragraphs"},
    {"e_minalloc", "Minimum extra paragraphs needed"},
    {"e_maxalloc", "Maximum extra paragraphs needed"},
    {"e_ss", "Initial (relative) SS value"},
    {"e_sp", "Initial SP value"},
    {"e_csum", "Checksum"},
    {"e_ip", "Initial IP value"},
    {"e_cs", "Initial (relative) CS value"},
    {"e_lfarlc", "File address of relocation table"},
    {"e_ovno", "Overlay number"},
    {"e_res[0]", "Reserved word"},
    {"e_res[1]", "Reserved word"},
    {"e_res[2]", "Reserved word"},
    {"e_res[3]", "Reserved word"},
    {"e_oemid", "OEM identifier"},
    {"e_oeminfo", "OEM information"},
    {"e_res2[0]", "Reserved word"},
    {"e_res2[1]", "Reserved word"},
    {"e_res2[2]", "Reserved word"},
    {"e_res2[3]", "Reserved word"},
    {"e_res2[4]", "Reserved word"},
    {"e_res2[5]", "Reserved word"},
    {"e_res2[6]", "Reserved word"},
    {"e_res2[7]", "Reserved word"},
    {"e_res2[8]", "Reserved word"},
    {"e_res2[9]", "Reserved word"},
    {"e_lfanew", "File address of new exe header"},
};

// One name per kFileHeaderSizes entry; FileHeaderValueText picks its formatting by these same
// indices.
const std::vector<FieldName> kFileHeaderNames = {
    {"Signature", "PE signature"},
    {"Machine", "Target machine"},
    {"NumberOfSections", "Number of sections"},
    {"TimeDateStamp", "Time the file was created"},
    {"PointerToSymbolTable", "File offset of the COFF symbol table"},
    {"NumberOfSymbols", "Number of symbol table entries"},
    {"SizeOfOptionalHeader", "Size of the optional header"},
    {"Characteristics", "Attributes of the file"},
};

// Nine names; a PE32+ file has only eight StandardFields, so BaseOfData has no value there.
const std::vector<FieldName> kStandardNames = {
    {"Magic", "Image format"},
    {"MajorLinkerVersion", "Linker major version"},
    {"MinorLinkerVersion", "Linker minor version"},
    {"SizeOfCode", "Size of the code sections"},
    {"SizeOfInitializedData", "Size of the initialized data sections"},
    {"SizeOfUninitializedData", "Size of the uninitialized data sections"},
    {"AddressOfEntryPoint", "Entry point address"},
    {"BaseOfCode", "Address of the code section"},
    {"BaseOfData", "Address of the data section"},
};

// Parallel to kWindowsSizes; OptionalHeaderValueText relies on these positions (13 is Subsystem;
// 0, 1, 2, 10 and 11 are shown as hex).
const std::vector<FieldName> kWindowsNames = {
    {"ImageBase", "Preferred load address"},
    {"SectionAlignment", "Alignment of sections in memory"},
    {"FileAlignment", "Alignment of sections in the file"},
    {"MajorOperatingSystemVersion", "Required OS major version"},
    {"MinorOperatingSystemVersion", "Required OS minor version"},
    {"MajorImageVersion", "Image major version"},
    {"MinorImageVersion", "Image minor version"},
    {"MajorSubsystemVersion", "Subsystem major version"},
    {"MinorSubsystemVersion", "Subsystem minor version"},
    {"Win32VersionValue", "Reserved"},
    {"SizeOfImage", "Size of the image in memory"},
    {"SizeOfHeaders", "Size of the headers"},
    {"CheckSum", "Image checksum"},
    {"Subsystem", "Subsystem"},
    {"DllCharacteristics", "DLL characteristics"},
    {"SizeOfStackReserve", "Stack reserve"},
    {"SizeOfStackCommit", "Stack commit"},
    {"SizeOfHeapReserve", "Heap reserve"},
    {"SizeOfHeapCommit", "Heap commit"},
    {"LoaderFlags", "Reserved"},
    {"NumberOfRvaAndSizes", "Number of data directories"},
};

// Shared by every OpenPE call and replaced at the start of each one, so Headers() always shows the
// last file tried.
PEHeaders g_headers;
// Created on the first OpenPE and reused for later files; Release closes it after each call but
// never destroys it.
std::unique_ptr<clsFileMapping> g_cursor;

PEField Field(const MapValue& value) { return {value.Bits, value.Size}; }

// OpenPE calls this three times in a row, so the words of each call follow those of the previous
// one.
std::vector<PEField> ReadWords(clsFileMapping& cursor, long count) {
    std::vector<PEField> words;
    for (const MapValue& value : cursor.ReadStream(count, nullptr, 2)) words.push_back(Field(value));
    return words;
}

std::string Decimal(uint64_t value) { return std::to_string(value); }

// Codes not listed fall back to four hex digits; for example, 0x1A2 gives "Machine 01A2".
std::string MachineText(uint64_t machine) {
    switch (machine) {
        case 0x0: return "Unknown machine";
        case 0x14C: return "Intel 386";
        case 0x166: return "MIPS R4000";
        case 0x184: return "Alpha AXP";
        case 0x1C0: return "ARM";
        case 0x1C4: return "ARM Thumb-2";
        case 0x1F0: return "PowerPC";
        case 0x200: return "Intel Itanium";
        case 0x8664: return "AMD64";
        case 0xAA64: return "ARM64";
        default: return "Machine " + StringIt(machine, 4);
    }
}

// Each set bit found in the table is named, in table order and joined by ", "; bits missing from
// the table are ignored. For example, 0x2102 gives "Executable image, 32-bit machine, DLL", and 0
// gives "None".
std::string CharacteristicsText(uint64_t flags) {
    static const std::pair<uint64_t, const char*> kFlags[] = {
        {0x0001, "Relocations stripped"}, {0x0002, "Executable image"}, {0x0004, "Line numbers stripped"},
        {0x0008, "Local symbols stripped"}, {0x0020, "Large address aware"}, {0x0100, "32-bit machine"},
        {0x0200, "Debug information stripped"}, {0x1000, "System file"}, {0x2000, "DLL"},
        {0x4000, "Uniprocessor only"},
    };
    std::string text;
    for (const auto& [bit, name] : kFlags) {
        if (!(flags & bit)) continue;
        if (!text.empty()) text += ", ";
        text += name;
    }
    return text.empty() ? "None" : text;
}

// Any code not listed, including 0, gives "Unknown subsystem".
std::string SubsystemText(uint64_t subsystem) {
    switch (subsystem) {
        case 1: return "Native";
        case 2: return "Windows GUI";
        case 3: return "Windows console";
        case 5: return "OS/2 console";
        case 7: return "POSIX console";
        case 9: return "Windows CE GUI";
        case 10: return "EFI application";
        case 14: return "Xbox";
        default: return "Unknown subsystem";
    }
}

// Treats the value as seconds since 1970 UTC, so 0 gives "1970-01-01 00:00:00 UTC". A stamp that
// gmtime_s cannot convert is shown as its decimal number instead.
std::string DateText(uint64_t seconds) {
    const time_t stamp = static_cast<time_t>(seconds);
    std::tm parts{};
    if (gmtime_s(&parts, &stamp) != 0) return Decimal(seconds);
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S UTC", &parts);
    return text;
}

// Releases the cursor's view, mapping and file when OpenPE leaves, whichever way.
struct Release {
    clsFileMapping& cursor;
    // Closes in the reverse order of opening: view, then mapping, then file.
    ~Release() {
        cursor.CloseView();
        cursor.CloseMap();
        cursor.CloseFile();
    }
};

}  // namespace

// The reference stays valid, but the next OpenPE overwrites what it refers to.
const PEHeaders& Headers() { return g_headers; }

bool OpenPE(const std::string& fileName) {
    // Resetting first keeps a failed call from leaving the previous file's fields behind next to
    // the new ErrorText.
    g_headers = PEHeaders{};
    PEHeaders& h = g_headers;
    if (!g_cursor) g_cursor = std::make_unique<clsFileMapping>();
    clsFileMapping& cursor = *g_cursor;
    // Declared before the first open, so every return below, the early ones included, runs the
    // closes.
    Release release{cursor};

    // Sharing read and write lets a file that another process holds open for writing still be
    // read.
    if (!cursor.OpenFile(qov::Trim(fileName), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL)) {
        h.ErrorText = kFailedOpen;
        return false;
    }
    if (!cursor.MapFile("", PAGE_READONLY)) {
        h.ErrorText = kFailedMap;
        return false;
    }
    if (!cursor.OpenView(FILE_MAP_READ, 0, 0, 0)) {
        h.ErrorText = kFailedView;
        return false;
    }
    // Used as the base address of the view: absolute positions are viewStart plus a file offset,
    // and the checksum reads from here.
    const uintptr_t viewStart = cursor.GetFileEntryPoint();
    const uint64_t size = cursor.GetFileSizeX();
    // The size is checked before the first word is read; the word must be the MS-DOS e_magic, else
    // the file is not an executable at all.
    if (size < 2 || cursor.lodsw().Hex() != "5A4D") {
        h.ErrorText = kNotExecutable;
        return false;
    }
    h.FileSize = size;

    // Every offset and size below comes from the file and is checked against
    // it before it is followed.
    if (size < kDosHeaderBytes) {
        h.ErrorText = kNotPE;
        return false;
    }
    h.DosPart1 = ReadWords(cursor, 14);
    h.DosPart2 = ReadWords(cursor, 4);
    h.DosPart3 = ReadWords(cursor, 12);
    h.PEOffset = Field(cursor.lodsd());
    // Cast to its 32-bit unsigned value. Testing peOffset > size first keeps size - peOffset from
    // wrapping. For example, with size 1000 and peOffset 980, only 20 bytes remain, which is fewer
    // than 24, so the file is rejected.
    const uint64_t peOffset = static_cast<uint32_t>(h.PEOffset.Value);
    if (peOffset > size || size - peOffset < kFileHeaderBytes) {
        h.ErrorText = kNotPE;
        return false;
    }
    // Seeks to an absolute address in the view, not to a file offset.
    cursor.SetFilePointer(viewStart + peOffset, 0);
    if (cursor.lodsw().Hex() != "4550") {
        h.ErrorText = kNotPE;
        return false;
    }
    // Eight fields in kFileHeaderSizes order; index 6 is SizeOfOptionalHeader, which is used next.
    for (int width : kFileHeaderSizes) h.FileHeader.push_back(Field(cursor.ReadData(width)));
    h.OptionalHeaderOffset = peOffset + kFileHeaderBytes;
    h.OptionalHeaderSize = static_cast<uint16_t>(h.FileHeader[6].Value);
    // This cannot wrap, because the check above proved peOffset + 24 <= size.
    const uint64_t rest = size - h.OptionalHeaderOffset;
    // Four bytes are needed for the magic's double word, and the declared optional header size
    // must fit in the file.
    if (rest < 4 || h.OptionalHeaderSize > rest) {
        h.ErrorText = kNotPE;
        return false;
    }
    // The magic alone tells the format (0x10B PE32); the linker version bytes
    // that follow it in the same double word say nothing about it.
    h.PE32 = (cursor.lodsd().Bits & 0xFFFF) == 0x10B;
    // Any magic other than 0x10B, unknown ones included, is read with the PE32+ layout.
    h.FormatText = h.PE32 ? "PE32" : "PE32+/PE64";
    // For PE32, 28 bytes of standard fields plus 48 bytes of fixed Windows fields plus five 4-byte
    // fields gives 96. For PE32+, 24 + 48 + five 8-byte fields gives 112.
    const uint64_t fieldBytes = h.PE32 ? 96 : 112;
    if (rest < fieldBytes) {
        h.ErrorText = kNotPE;
        return false;
    }
    const size_t standardCount = h.PE32 ? 9 : 8;
    for (size_t i = 0; i < standardCount; ++i) h.StandardFields.push_back(Field(cursor.ReadData(kStandardSizes[i])));
    // A width of 0 takes 4 bytes in PE32 and two halves in PE32+. For example, a low half of
    // 0x40000000 and a high half of 0x1 give 0x140000000 with width 8.
    for (int width : kWindowsSizes) {
        if (width != 0) {
            h.WindowsFields.push_back(Field(cursor.ReadData(width)));
        } else if (h.PE32) {
            h.WindowsFields.push_back(Field(cursor.ReadData(4)));
        } else {
            const uint64_t low = static_cast<uint32_t>(cursor.ReadData(4).Bits);
            const uint64_t high = static_cast<uint32_t>(cursor.ReadData(4).Bits);
            h.WindowsFields.push_back({high << 32 | low, 8});
        }
    }
    // Both sums start at 0, and the table gets 0 unless CheckSumMappedFile writes them; OpenPE
    // returns true either way.
    DWORD headerSum = 0, checkSum = 0;
    qov::ErrorTrap trap("modPEFormat", "OpenPE");
    trap.Do([&] {
        // CheckSumMappedFile takes a DWORD length, so a larger file is clamped to MAXDWORD bytes.
        const DWORD length = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
        CheckSumMappedFile(reinterpret_cast<void*>(viewStart), length, &headerSum, &checkSum);
    });
    h.HeaderSum = headerSum;
    h.CheckSum = checkSum;
    return true;
}

// Widths 9 to 16 always give exactly 16 digits, and larger widths add width - 16 leading zeros. At
// widths of 8 or less, a longer value is not cut: StringIt(0x12345, 4) gives "12345", and a width
// of 0 gives bare hex.
std::string StringIt(uint64_t value, int width) {
    char text[24];
    if (width > 8) {
        std::snprintf(text, sizeof(text), "%08lX%08lX", static_cast<unsigned long>(value >> 32),
                      static_cast<unsigned long>(value & 0xFFFFFFFFu));
        std::string both = text;
        return width > 16 ? std::string(static_cast<size_t>(width - 16), '0') + both : both;
    }
    std::snprintf(text, sizeof(text), "%llX", static_cast<unsigned long long>(value));
    std::string hex = text;
    if (static_cast<int>(hex.size()) < width) hex.insert(0, static_cast<size_t>(width) - hex.size(), '0');
    return hex;
}

// For example, "A" becomes "0A" and an empty text becomes "0".
std::string TwoH(const std::string& text) { return text.size() <= 1 ? "0" + text : text; }

std::string FieldValueText(const PEField& field) {
    // One-byte fields get at least two digits, and wider ones get two digits per byte. For
    // example, a Size 1 value 0xE gives "0eh", and a Size 2 value 0x14C gives "014ch".
    const std::string hex = field.Size == 1 ? TwoH(StringIt(field.Value, 0)) : StringIt(field.Value, field.Size * 2);
    return qov::LCase(hex) + "h";
}

const std::vector<FieldName>& DosFieldNames() { return kDosNames; }
const std::vector<FieldName>& FileHeaderNames() { return kFileHeaderNames; }
const std::vector<FieldName>& StandardFieldNames() { return kStandardNames; }
const std::vector<FieldName>& WindowsFieldNames() { return kWindowsNames; }

// The index is the field's position in FileHeader and kFileHeaderNames; indices 2, 4 and 5 fall to
// plain decimal.
std::string FileHeaderValueText(size_t index, const PEField& field) {
    switch (index) {
        case 0: return field.Value == 0x4550 ? "PE" : "Unknown signature";
        case 1: return MachineText(field.Value);
        case 3: return DateText(field.Value);
        case 6: return Decimal(field.Value) + " bytes";
        case 7: return CharacteristicsText(field.Value);
        default: return Decimal(field.Value);
    }
}

// windowsField chooses which table the index counts in. Fields shown in hex get "0x" and bare
// upper-case digits, so an ImageBase of 0x400000 shows as "0x400000".
std::string OptionalHeaderValueText(bool windowsField, size_t index, const PEField& field) {
    if (!windowsField) {
        if (index == 0) return field.Value == 0x10B ? "PE32" : field.Value == 0x20B ? "PE32+/PE64" : "Unknown format";
        return Decimal(field.Value);
    }
    if (index == 13) return SubsystemText(field.Value);
    if (index == 0 || index == 1 || index == 2 || index == 10 || index == 11) return "0x" + StringIt(field.Value, 0);
    return Decimal(field.Value);
}

}  // namespace modPEFormat
