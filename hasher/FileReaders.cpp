#include "hasher/FileReaders.h"

#include <share.h>

#include <cstdio>
#include <memory>

namespace hasher {
namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// `size` is the runtime's own buffer beneath the reader's blocks: 0 reads
// straight into the reader's block.
void SetStreamBuffer(FILE* f, size_t size) {
    if (size)
        std::setvbuf(f, nullptr, _IOFBF, size);
    else
        std::setvbuf(f, nullptr, _IONBF, 0);
}

// "rb": others may go on reading and writing the file.
File OpenShared(const std::string& path, size_t streamBuffer) {
    File f(std::fopen(path.c_str(), "rb"));
    if (f) SetStreamBuffer(f.get(), streamBuffer);
    return f;
}

// The MD5 reader's 2048-byte blocks come out of a 16 KiB stream buffer: one
// system read per eight blocks instead of one per block. The 8192-byte variant
// gets an 8 KiB buffer so that it never reads more of the file than that.
constexpr size_t kMd5StreamBuffer = 16384;
constexpr size_t kMd5FirstStreamBuffer = 8192;

// Under Wine a system read costs far more than summing its bytes, and CRC-32
// sums them fastest of all: its 4096-byte blocks come out of a 1 MiB stream
// buffer, one system read per 256 blocks. The buffer is the calling thread's
// own and serves every call: allocating a megabyte per file cost more than
// summing a file of a few megabytes.
constexpr size_t kCrcStreamBuffer = 1 << 20;

char* CrcStreamBuffer() {
    static thread_local std::unique_ptr<char[]> buffer;
    if (!buffer) buffer = std::make_unique<char[]>(kCrcStreamBuffer);
    return buffer.get();
}

}  // namespace

uint32_t CrcFile(const std::string& path) {
    uint32_t reg = hasher_core::kCrc32Start;
    File f(_fsopen(path.c_str(), "rb", _SH_DENYWR));
    if (f) {
        std::setvbuf(f.get(), CrcStreamBuffer(), _IOFBF, kCrcStreamBuffer);
        uint8_t block[4096];
        for (;;) {
            const size_t got = std::fread(block, 1, sizeof block, f.get());
            if (got == 0) break;
            reg = hasher_core::Crc32Update(reg, block, got);
        }
    }
    return ~reg;
}

bool ReadWholeFile(const std::string& path, const BlockSink& sink) {
    File f = OpenShared(path, 0);
    if (!f) return false;
    uint8_t block[16000];
    for (;;) {
        const size_t got = std::fread(block, 1, sizeof block, f.get());
        if (got) sink(block, got);
        if (got < sizeof block) break;
    }
    return true;
}

bool ReadFirst8192(const std::string& path, const BlockSink& sink) {
    File f = OpenShared(path, 0);
    if (!f) return false;
    uint8_t block[8192];
    const size_t got = std::fread(block, 1, sizeof block, f.get());
    if (got) sink(block, got);
    return true;
}

uint64_t Md5File(const std::string& path, uint32_t seed, hasher_core::Md5Context& ctx, unsigned maxBlocks) {
    File f = OpenShared(path, maxBlocks ? kMd5FirstStreamBuffer : kMd5StreamBuffer);
    if (!f) return 0;
    hasher_core::Md5Start(ctx, seed);
    uint8_t block[2048];
    uint64_t total = 0;
    for (unsigned n = 1;; ++n) {
        const size_t got = std::fread(block, 1, sizeof block, f.get());
        hasher_core::Md5Update(ctx, block, got);
        total += got;
        if (got < sizeof block || n == maxBlocks) break;
    }
    f.reset();
    hasher_core::Md5Finish(ctx);
    return total;
}

}  // namespace hasher
