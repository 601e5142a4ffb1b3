// HDXRemoteIOBufferTests: the area's sizes per page size, the block transfers between a creator and a mapping,
// and areas whose header claims more than they hold.
#include "HDXRemoteIOBuffer.h"

#include "HDXBuffer.h"

#include "platform/Mach/Mach.h"
#include "platform/Mach/RemoteMemoryEntry.h"

#include <gtest/gtest.h>

#include <cstring>

namespace mach = platform::mach;

TEST(HDXRemoteIOBuffer, BlockAndAreaSizesFollowTheLayoutForEachPageSize)
{
    struct Row {
        uint32_t channels, frames;
        uint64_t pageSize;
        uint64_t block, region;
    };
    const Row rows[] = {
        {2, 512, 4096, 4096, 12288},  // 128 + 2 × 4096 = 8320
        {2, 512, 16384, 4096, 16384},
        {1, 1, 4096, 128, 4096},      // the output block at 256
        {1, 1, 16384, 128, 16384},
        {3, 10, 4096, 128, 4096},     // 120 bytes padded to 128
        {8, 4096, 4096, 131072, 266240},
        {1024, 16384, 16384, 67108864, 134234112},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.channels << "ch × " << row.frames << " with " << row.pageSize << "-byte pages");
        EXPECT_EQ(HDXRemoteIOBuffer::blockSize(row.channels, row.frames), row.block);
        EXPECT_EQ(HDXRemoteIOBuffer::regionSize(row.channels, row.frames, row.pageSize), row.region);
    }
}

TEST(HDXRemoteIOBuffer, TheCreatorLaysOutTheHeaderAndAMappingSeesTheSameBlocks)
{
    auto creator = HDXRemoteIOBuffer::initWithChannelCount(1, 1);
    ASSERT_TRUE(creator);
    EXPECT_EQ(creator->header()->inputOffset, 128u);
    EXPECT_EQ(creator->header()->outputOffset, 256u);
    EXPECT_EQ(creator->size(), HDXRemoteIOBuffer::pageSize());

    auto big = HDXRemoteIOBuffer::initWithChannelCount(2, 512);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->header()->outputOffset, 4224u);
    uint64_t size = 0;
    mach::PortName entry = big->makeMemoryEntry(&size);
    ASSERT_TRUE(mach::isValidName(entry));
    auto mapped = HDXRemoteIOBuffer::initWithMemoryEntry(entry, size);
    (void)mach::deallocate(entry);
    ASSERT_TRUE(mapped);
    EXPECT_EQ(mapped->channelCount(), 2u);
    EXPECT_EQ(mapped->frameCount(), 512u);

    // A rate the creator writes after the hand-over is seen once it is resolved.
    EXPECT_EQ(mapped->sampleRate(), 0);
    big->setSampleRate(48000);
    EXPECT_EQ(mapped->sampleRate(), 0);
    mapped->resolveSampleRate();
    EXPECT_EQ(mapped->sampleRate(), 48000);

    auto block = HDXBuffer::create(2, 512, 48000, true);
    for (size_t index = 0; index < block->sampleCount(); ++index)
        block->samples()[index] = float(index);
    big->writeBuffer(block.get(), 777, kAudioObjectPropertyScopeInput);
    auto read = HDXBuffer::create(2, 512, 48000, true);
    int64_t sampleTime = 0;
    mapped->readBuffer(*read, &sampleTime, kAudioObjectPropertyScopeInput);
    EXPECT_EQ(sampleTime, 777);
    EXPECT_EQ(std::memcmp(read->samples(), block->samples(), block->sampleCount() * sizeof(float)), 0);

    // Silence for no buffer: exactly the block's samples, its padding and the next block untouched.
    mapped->writeBuffer(block.get(), 5, kAudioObjectPropertyScopeOutput);
    auto* output = reinterpret_cast<float*>(const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(big->header())) + 4224);
    output[1024] = 9; // past C × F, in no block
    mapped->writeBuffer(nullptr, 6, kAudioObjectPropertyScopeOutput);
    EXPECT_EQ(big->header()->outputSampleTime, 6);
    for (size_t index = 0; index < 1024; ++index)
        ASSERT_EQ(output[index], 0.0f) << index;
    EXPECT_EQ(output[1024], 9.0f);
}

namespace {

// An area of `pages` pages whose header says what the row says.
mach::PortName forgedArea(uint64_t bytes, const HDXRemoteIOBuffer::Header& header)
{
    mach::PortName entry = mach::MACH_PORT_NULL;
    void* address = nullptr;
    uint64_t size = 0;
    EXPECT_EQ(mach::makeMemoryEntry(bytes, &entry), mach::KERN_SUCCESS);
    EXPECT_EQ(mach::mapMemoryEntry(entry, &address, &size), mach::KERN_SUCCESS);
    std::memcpy(address, &header, sizeof header);
    (void)mach::unmapMemoryEntry(address, size);
    return entry;
}

} // namespace

// The header comes from the daemon: every block must lie within both the
// stated size and the mapping, with the product of the counts taken in 64
// bits (in 32 it would wrap to a small number and pass) and its bytes never
// wrapping to an empty block.
TEST(HDXRemoteIOBuffer, RefusesAnAreaWhoseHeaderClaimsMoreThanItHolds)
{
    const uint64_t page = HDXRemoteIOBuffer::pageSize();
    struct Row {
        const char* what;
        uint32_t channels, frames, inputOffset, outputOffset;
        uint64_t statedSize;
        bool accepted;
    };
    const Row rows[] = {
        {"a fitting area", 2, 64, 128, 640, page, true},
        {"more samples than the area", 2, 1024, 128, 8320, page, false},
        {"a product that wraps in 32 bits", 65536, 16384, 128, 128, page, false},
        {"bytes that wrap in 64 bits", 0x80000000u, 0x80000000u, 128, 128, page, false},
        {"an output block past the end", 1, 1, 128, uint32_t(page - 2), page, false},
        {"an offset beyond the area", 1, 1, 128, 0xFFFFFF00u, page, false},
        {"a block over the header", 1, 1, 0, 256, page, false},
        {"a misaligned block", 1, 1, 130, 256, page, false},
        {"a stated size past the mapping", 2, 1024, 128, 8320, 16 * page, false},
        {"a stated size smaller than its blocks", 2, 64, 128, 640, 512, false},
        {"a stated size smaller than a header", 0, 0, 128, 128, 64, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        HDXRemoteIOBuffer::Header header {};
        header.channelCount = row.channels;
        header.frameCount = row.frames;
        header.inputOffset = row.inputOffset;
        header.outputOffset = row.outputOffset;
        mach::PortName entry = forgedArea(page, header);
        auto mapped = HDXRemoteIOBuffer::initWithMemoryEntry(entry, row.statedSize);
        EXPECT_EQ(mapped != nullptr, row.accepted);
        (void)mach::deallocate(entry);
    }
    EXPECT_EQ(HDXRemoteIOBuffer::initWithMemoryEntry(mach::MACH_PORT_NULL, page), nullptr);
}

TEST(HDXRemoteIOBufferDeathTest, ABufferOfAnotherShapeIsAProgrammingFault)
{
    auto area = HDXRemoteIOBuffer::initWithChannelCount(2, 512);
    ASSERT_TRUE(area);
    auto wrong = HDXBuffer::create(2, 256, 48000, true);
    EXPECT_DEATH(area->readBuffer(*wrong, nullptr, kAudioObjectPropertyScopeInput), "");
    auto right = HDXBuffer::create(2, 512, 48000, true);
    EXPECT_DEATH(area->writeBuffer(right.get(), 0, kAudioObjectPropertyScopeGlobal), "");
}
