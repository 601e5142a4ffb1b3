// KSPayloadExtractFuzzer: payload archives whose expanded record streams come from the fuzzer, extracted into a scratch directory.
//
// Random bytes seldom make valid XZ data, so a fuzzer that writes whole
// archives stops at decompression. Here the input after its first byte is the
// expanded record stream: the target compresses it (XZ, the fastest preset),
// puts the archive's header before it and extracts that, so every mutation
// reaches the records' checks and the writing of files, directories and
// links. The first byte's lowest bit says whether directories are kept.
#include "KSPayloadArchive.h"

#include <lzma.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The header: the expanded length and the stored length, both counting the header, big-endian.
    constexpr size_t kHeader = 8;
    std::vector<uint8_t> archive(kHeader + lzma_stream_buffer_bound(size - 1));
    size_t written = kHeader;
    // The smallest dictionary: the default one's megabytes of tables, cleared for every
    // input by the encoder and again by the extracting decoder, took most of a run's time.
    lzma_options_lzma options;
    if (lzma_lzma_preset(&options, 0))
        std::abort();
    options.dict_size = LZMA_DICT_SIZE_MIN;
    lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_stream_buffer_encode(filters, LZMA_CHECK_CRC32, nullptr, data + 1, size - 1, archive.data(), &written, archive.size()) != LZMA_OK)
        std::abort();
    archive.resize(written);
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
