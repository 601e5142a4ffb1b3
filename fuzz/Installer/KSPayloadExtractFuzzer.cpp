// KSPayloadExtractFuzzer: payload archives whose expanded record streams come from the fuzzer, extracted into a scratch directory.
//
// Random bytes seldom make valid XZ data, so a fuzzer that writes whole
// archives stops at decompression. Here the input after its first byte is the
// expanded record stream: the target wraps it in an XZ stream of stored (not
// compressed) LZMA2 chunks, puts the archive's header before it and extracts
// that, so every mutation reaches the records' checks and the writing of files,
// directories and links. The first byte's lowest bit says whether directories
// are kept.
#include "KSPayloadArchive.h"

#include <lzma.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace {

void putLittle32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int index = 0; index < 4; ++index)
        out.push_back(uint8_t(value >> (8 * index)));
}

void putNumber(std::vector<uint8_t>& out, uint64_t value)
{
    for (; value >= 0x80; value >>= 7)
        out.push_back(uint8_t(value | 0x80));
    out.push_back(uint8_t(value));
}

void padToFour(std::vector<uint8_t>& out, size_t from)
{
    while ((out.size() - from) % 4)
        out.push_back(0);
}

// The XZ stream a compressor would write, but with the bytes stored: an encoder
// set up and torn down for every input (its tables are hundreds of kilobytes,
// mapped, cleared and unmapped each time) took most of a run, and the decoder
// reads stored chunks through the same stream, block and check code.
void appendStoredXz(std::vector<uint8_t>& out, const uint8_t* data, size_t size)
{
    const uint8_t streamFlags[] = {0x00, LZMA_CHECK_CRC32};
    const uint8_t headerMagic[] = {0xFD, '7', 'z', 'X', 'Z', 0x00};
    out.insert(out.end(), std::begin(headerMagic), std::end(headerMagic));
    out.insert(out.end(), std::begin(streamFlags), std::end(streamFlags));
    putLittle32(out, lzma_crc32(streamFlags, sizeof streamFlags, 0));

    // Block header: no sizes given, one filter (LZMA2, the smallest dictionary).
    const size_t blockStart = out.size();
    const uint8_t blockHeader[] = {0x02, 0x00, 0x21, 0x01, 0x00, 0x00, 0x00, 0x00};
    out.insert(out.end(), std::begin(blockHeader), std::end(blockHeader));
    putLittle32(out, lzma_crc32(out.data() + blockStart, sizeof blockHeader, 0));
    // Stored chunks of up to 64 KiB, the first resetting the dictionary, then the end mark.
    constexpr size_t kChunk = 0x10000;
    for (size_t at = 0; at < size; at += kChunk) {
        const size_t length = std::min(kChunk, size - at);
        out.push_back(at == 0 ? 0x01 : 0x02);
        out.push_back(uint8_t((length - 1) >> 8));
        out.push_back(uint8_t(length - 1));
        out.insert(out.end(), data + at, data + at + length);
    }
    out.push_back(0x00);
    const size_t unpadded = out.size() - blockStart + 4;
    padToFour(out, blockStart);
    putLittle32(out, lzma_crc32(data, size, 0));

    // Index of the one block.
    const size_t indexStart = out.size();
    out.push_back(0x00);
    putNumber(out, 1);
    putNumber(out, unpadded);
    putNumber(out, size);
    padToFour(out, indexStart);
    putLittle32(out, lzma_crc32(out.data() + indexStart, out.size() - indexStart, 0));

    // Footer: the index's size in four-byte units less one, the flags again, the magic.
    std::vector<uint8_t> backward;
    putLittle32(backward, uint32_t((out.size() - indexStart) / 4 - 1));
    backward.insert(backward.end(), std::begin(streamFlags), std::end(streamFlags));
    putLittle32(out, lzma_crc32(backward.data(), backward.size(), 0));
    out.insert(out.end(), backward.begin(), backward.end());
    out.push_back('Y');
    out.push_back('Z');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The header: the expanded length and the stored length, both counting the header, big-endian.
    constexpr size_t kHeader = 8;
    std::vector<uint8_t> archive(kHeader);
    archive.reserve(kHeader + size + size / 0x10000 * 3 + 64);
    appendStoredXz(archive, data + 1, size - 1);
    const size_t written = archive.size();
    auto putBig32 = [&](size_t at, size_t value) {
        for (size_t index = 0; index < 4; ++index)
            archive[at + index] = uint8_t(value >> (24 - 8 * index));
    };
    putBig32(0, kHeader + size - 1);
    putBig32(4, written);
    // In memory where the machine has it: on a disk, creating and removing the files took most of a run.
    std::string scratch = access("/dev/shm", W_OK) == 0 ? "/dev/shm/ks-payload-extract-fuzz-XXXXXX" : "/tmp/ks-payload-extract-fuzz-XXXXXX";
    if (!mkdtemp(scratch.data()))
        std::abort();
    const std::string destination = scratch + "/destination";
    ArchiveExtract(archive, destination.c_str(), data[0] & 1);
    // Whatever the records said, everything written stays below the scratch directory and goes with it.
    if (ArchiveDelete(scratch.c_str()) != 0)
        std::abort();
    return 0;
}
