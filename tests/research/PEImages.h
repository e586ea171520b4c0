// Executable images written byte by byte by the tests: a PE32 image from its
// headers and the hostile files the header reader must survive.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace researchtest {

inline void Put16(std::string& bytes, size_t at, uint16_t value) { std::memcpy(&bytes[at], &value, 2); }
inline void Put32(std::string& bytes, size_t at, uint32_t value) { std::memcpy(&bytes[at], &value, 4); }

// A DOS header ("MZ", e_cblp 0x90, e_cp 3, e_lfanew = peOffset) of `size` bytes.
inline std::string DosImage(uint32_t peOffset, size_t size = 64) {
    std::string bytes(size, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    Put16(bytes, 2, 0x90);
    Put16(bytes, 4, 3);
    Put16(bytes, 0x24, 0x1234);  // e_oemid
    Put32(bytes, 0x3C, peOffset);
    return bytes;
}

// A PE32 image of 512 bytes: headers only, no sections; linker version 0.0
// (the magic's double word then reads 0x0000010B).
inline std::string Pe32Image(uint16_t optionalHeaderSize = 0xE0) {
    std::string bytes = DosImage(0x80, 512);
    const size_t pe = 0x80;
    bytes.replace(pe, 4, std::string("PE\0\0", 4));
    Put16(bytes, pe + 4, 0x14C);                // Machine: Intel 386
    Put16(bytes, pe + 6, 0);                    // NumberOfSections
    Put32(bytes, pe + 8, 0x3B9ACA00);           // TimeDateStamp
    Put16(bytes, pe + 20, optionalHeaderSize);  // SizeOfOptionalHeader
    Put16(bytes, pe + 22, 0x0102);              // executable, 32-bit machine
    const size_t opt = pe + 24;
    Put16(bytes, opt + 0, 0x10B);        // Magic
    Put32(bytes, opt + 4, 0x200);        // SizeOfCode
    Put32(bytes, opt + 16, 0x1000);      // AddressOfEntryPoint
    Put32(bytes, opt + 24, 0x2000);      // BaseOfData
    Put32(bytes, opt + 28, 0x400000);    // ImageBase
    Put32(bytes, opt + 32, 0x1000);      // SectionAlignment
    Put32(bytes, opt + 36, 0x200);       // FileAlignment
    Put16(bytes, opt + 40, 5);           // MajorOperatingSystemVersion
    Put32(bytes, opt + 56, 0x3000);      // SizeOfImage
    Put32(bytes, opt + 60, 0x200);       // SizeOfHeaders
    Put16(bytes, opt + 68, 2);           // Subsystem: Windows GUI
    Put32(bytes, opt + 72, 0x100000);    // SizeOfStackReserve
    Put32(bytes, opt + 92, 16);          // NumberOfRvaAndSizes
    return bytes;
}

}  // namespace researchtest
