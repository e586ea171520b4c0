#include "profiling/clsCrc.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "core/ErrorHandler.h"
#include "core/Runtime.h"

namespace {

// The runtime's Hex of a 32-bit number: upper-case digits, no leading zeros,
// eight digits when the top bit is set.
std::string HexText(int32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%X", static_cast<uint32_t>(value));
    return buffer;
}

struct FileHandle {
    HANDLE h = INVALID_HANDLE_VALUE;
    ~FileHandle() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

}  // namespace

int32_t clsCrc::InitCrc32(int32_t Seed, int32_t Precondition) {
    const uint32_t seed = static_cast<uint32_t>(Seed);
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t v = i;
        for (int bit = 0; bit < 8; ++bit) v = (v & 1) ? (v >> 1) ^ seed : v >> 1;
        table_[i] = v;
    }
    return Precondition;
}

uint32_t clsCrc::AddBytes(const unsigned char* bytes, size_t count, uint32_t reg) const {
    for (size_t i = 0; i < count; ++i) reg = (reg >> 8) ^ table_[(reg & 0xFF) ^ bytes[i]];
    return reg;
}

int32_t clsCrc::AddCrc32(const std::string& item, int32_t CRC32) {
    return static_cast<int32_t>(
        AddBytes(reinterpret_cast<const unsigned char*>(item.data()), item.size(), static_cast<uint32_t>(CRC32)));
}

int32_t clsCrc::GetCrc32(int32_t CRC32) { return ~CRC32; }

std::string clsCrc::Compute(const std::string& ToGet) {
    std::string result;
    qov::Quietly([&] {
        int32_t reg = InitCrc32(static_cast<int32_t>(0xEDB88320u), -1);
        reg = AddCrc32(ToGet, reg);
        result = HexText(GetCrc32(reg));
    });
    return result;
}

std::string clsCrc::GetCRCforFile(const std::string& TheFile) {
    std::string result;
    qov::Quietly([&] {
        // The file is read in pieces, so a file of any size (beyond 4 GB too)
        // is digested without holding it in memory. A file that cannot be
        // read gives no CRC at all rather than the CRC of something else.
        FileHandle file;
        file.h = CreateFileA(TheFile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (file.h == INVALID_HANDLE_VALUE) return;
        uint32_t reg = static_cast<uint32_t>(InitCrc32(static_cast<int32_t>(0xEDB88320u), -1));
        std::vector<unsigned char> buffer(1 << 16);
        // A file of gigabytes takes seconds: the window is served once a
        // megabyte, like any long walk.
        for (unsigned pieces = 1;; ++pieces) {
            DWORD read = 0;
            if (!ReadFile(file.h, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) return;
            if (read == 0) break;
            reg = AddBytes(buffer.data(), read, reg);
            if (pieces % 16 == 0) qov::DoEvents();
        }
        std::string hex = HexText(GetCrc32(static_cast<int32_t>(reg)));
        result = hex + std::string(8 - hex.size(), ' ');
    });
    return result;
}
