// The headers of a Windows executable (module modPEFormat): the MS-DOS
// header, the PE file header and the optional header of the PE/COFF format,
// read through one mapped-file cursor into module-level tables, with the
// image checksum. The file is untrusted: every offset and size it gives is
// checked against the file before it is followed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace modPEFormat {

// One field read from a header: its value and its width in bytes (1, 2, 4 or
// 8). For PE32+ the eight-byte fields are read as two four-byte halves, the
// first (low) then the second (high).
struct PEField {
    uint64_t Value = 0;
    int Size = 0;
};

// What OpenPE gathered; every table is empty until a file was read.
struct PEHeaders {
    std::string ErrorText;          // "" on success, else one of the messages below
    uint64_t FileSize = 0;
    std::vector<PEField> DosPart1;  // 14 words: signature to overlay number
    std::vector<PEField> DosPart2;  // 4 reserved words
    std::vector<PEField> DosPart3;  // OEM id, OEM information, 10 reserved words
    PEField PEOffset;               // offset of the PE header
    std::vector<PEField> FileHeader;   // signature, Machine, ..., Characteristics
    uint64_t OptionalHeaderOffset = 0;  // from the file's start
    uint16_t OptionalHeaderSize = 0;
    bool PE32 = false;
    std::string FormatText;             // "PE32" or "PE32+/PE64"
    std::vector<PEField> StandardFields;  // 9 (PE32) or 8 (PE32+)
    std::vector<PEField> WindowsFields;   // 21
    uint32_t HeaderSum = 0;
    uint32_t CheckSum = 0;
};

inline constexpr const char* kFailedOpen = "Failed to Open the File";
inline constexpr const char* kFailedMap = "Failed to Map the File";
inline constexpr const char* kFailedView = "Failed to Open Views of File";
inline constexpr const char* kNotExecutable = "Not a Valid Executable File";
inline constexpr const char* kNotPE = "Not a Valid PE Executable File Format";

// Reads the headers of the file into the module's tables (Headers()). True
// when they were all read; otherwise the error text tells why. The view, the
// mapping and the file are released on every way out.
bool OpenPE(const std::string& fileName);
// The tables of the last OpenPE.
const PEHeaders& Headers();

// The value's upper-case hex text filled on the left with "0" to `width`
// characters. Widths above 8 write the value as its two 32-bit halves, the
// high one first, each of eight digits.
std::string StringIt(uint64_t value, int width);
// "0" & text for a text of at most one character, else the text.
std::string TwoH(const std::string& text);

// The names of the fields, in table order, with their second texts.
struct FieldName {
    const char* Name;
    const char* Text;
};
const std::vector<FieldName>& DosFieldNames();       // part 1, part 2, part 3, then the PE offset
const std::vector<FieldName>& FileHeaderNames();      // 8
const std::vector<FieldName>& StandardFieldNames();   // 9 (the last is PE32 only)
const std::vector<FieldName>& WindowsFieldNames();    // 21
// A readable text of a field's value ("Intel 386", "Windows GUI", a date...).
std::string FileHeaderValueText(size_t index, const PEField& field);
std::string OptionalHeaderValueText(bool windowsField, size_t index, const PEField& field);
// A field's value as the reports show it: its hex text, padded to the
// field's width, lower case, followed by "h".
std::string FieldValueText(const PEField& field);

}  // namespace modPEFormat
