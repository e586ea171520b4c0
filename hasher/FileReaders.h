// The readers that feed a file into the digest algorithms. Each opens the file
// for binary reading (never creating it), reads it through a fixed buffer of
// its own, and closes it before returning; nothing survives the call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "hasher/HashCore.h"

namespace hasher {

// Receives one block of a file.
using BlockSink = std::function<void(const uint8_t* data, size_t length)>;

// CRC-32 of a file, read in blocks of 4096 bytes (out of a larger stream
// buffer) while others may read it but not write it. The register starts at 0xFFFFFFFF and is complemented at the
// end, so a file that cannot be opened, like an empty one, gives 0. A read
// that fails ends the reading.
uint32_t CrcFile(const std::string& path);

// The whole file in blocks of 16000 bytes, every non-empty block fed, up to the
// first block shorter than 16000 bytes. False when the file cannot be opened.
bool ReadWholeFile(const std::string& path, const BlockSink& sink);

// One read of at most 8192 bytes, fed when not empty. False when the file
// cannot be opened.
bool ReadFirst8192(const std::string& path, const BlockSink& sink);

// MD5 of a file in blocks of 2048 bytes, each fed (an empty last one too), up
// to the first block shorter than 2048 bytes; `maxBlocks` (0 = no limit) stops
// the reading earlier. Opens first: returns 0 at once when that fails;
// otherwise starts MD5 with `seed`, reads, closes, finishes into ctx.digest and
// returns the number of bytes digested, counted in 64 bits so that no file
// size comes back as 0.
uint64_t Md5File(const std::string& path, uint32_t seed, hasher_core::Md5Context& ctx, unsigned maxBlocks = 0);

}  // namespace hasher
