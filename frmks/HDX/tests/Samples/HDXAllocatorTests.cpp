// HDXAllocatorTests: size classes, recycling and the shared read-only silence.
#include "HDXSampleAllocator.h"
#include "HDXSilenceAllocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

TEST(HDXAudioAllocators, SizeClassesArePowersOfTwoAboveTheSmallestBlock)
{
    struct Row { const char* name; const HDXAudioAllocator& allocator; uint64_t bytes; uint32_t sizeClass; };
    // A class is the exponent of the block size: 1025 bytes need 2^11 = 2048 and 3000 need 2^12 =
    // 4096. Small requests are raised to the lowest class, 10 (1024 bytes) for samples and 18
    // (262144 bytes) for silence. Class 64 is the answer for sizes above 2^63, and a block of 2^64
    // bytes cannot be expressed in 64 bits.
    const Row rows[] = {
        {"samples: nothing", HDXSampleAllocator::shared(), 0, 10},
        {"samples: one byte", HDXSampleAllocator::shared(), 1, 10},
        {"samples: 1024", HDXSampleAllocator::shared(), 1024, 10},
        {"samples: 1025", HDXSampleAllocator::shared(), 1025, 11},
        {"samples: 3000", HDXSampleAllocator::shared(), 3000, 12},
        {"samples: 2^63", HDXSampleAllocator::shared(), uint64_t(1) << 63, 63},
        {"samples: beyond every class", HDXSampleAllocator::shared(), (uint64_t(1) << 63) + 1, 64},
        {"silence: one byte", HDXSilenceAllocator::shared(), 1, 18},
        {"silence: 262144", HDXSilenceAllocator::shared(), 262144, 18},
        {"silence: 262145", HDXSilenceAllocator::shared(), 262145, 19},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.allocator.roundLog2(row.bytes), row.sizeClass);
    }
}

TEST(HDXAudioAllocators, RequestsNoClassCanHoldGetNoBlock)
{
    // One byte above the largest power of two that fits in 64 bits, so the class comes out as 64
    // and both allocators must answer null.
    uint64_t tooLarge = (uint64_t(1) << 63) + 1;
    EXPECT_EQ(HDXSampleAllocator::shared().allocate(tooLarge, false), nullptr);
    EXPECT_EQ(HDXSilenceAllocator::shared().allocate(tooLarge, false), nullptr);
}

TEST(HDXSampleAllocator, RecyclesABlockWithinItsSizeClass)
{
    // A private instance, so no other test's blocks are on its lists.
    HDXSampleAllocator allocator;
    auto* block = static_cast<unsigned char*>(allocator.allocate(3000, false));
    ASSERT_NE(block, nullptr);
    // Dirties the whole 4096-byte block and not just the 3000 bytes asked for, so the comparison
    // below also covers the part beyond the first request.
    std::memset(block, 0xAB, 4096);
    // The size given back selects the class: 3000 leads to class 12, which is where the request
    // for 4000 bytes looks.
    allocator.deallocate(block, 3000);

    auto* again = static_cast<unsigned char*>(allocator.allocate(4000, true));
    EXPECT_EQ(again, block) << "3000 and 4000 bytes share the 4 KiB class";
    std::vector<unsigned char> zeros(4096, 0);
    EXPECT_EQ(std::memcmp(again, zeros.data(), zeros.size()), 0) << "a recycled block asked for zeros is cleared";

    // 5000 bytes belong to class 13, so this request must not be served from the 4 KiB class.
    void* otherClass = allocator.allocate(5000, false);
    EXPECT_NE(otherClass, block);
    allocator.deallocate(again, 4000);
    allocator.deallocate(otherClass, 5000);
}

TEST(HDXSampleAllocator, FreeListsAreLastInFirstOut)
{
    HDXSampleAllocator allocator;
    void* first = allocator.allocate(1024, false);
    void* second = allocator.allocate(1024, false);
    allocator.deallocate(first, 1024);
    allocator.deallocate(second, 1024);
    // `second` was given back last and therefore comes out first.
    EXPECT_EQ(allocator.allocate(1024, false), second);
    EXPECT_EQ(allocator.allocate(1024, false), first);
    allocator.deallocate(first, 1024);
    allocator.deallocate(second, 1024);
}

TEST(HDXSampleAllocator, ConcurrentUsersNeverShareABlock)
{
    HDXSampleAllocator allocator;
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    std::atomic<bool> overlap{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                // 2048 bytes are 512 words, so index 511 below is the last word of the block.
                auto* block = static_cast<uint32_t*>(allocator.allocate(2048, false));
                // Another holder of the same block would overwrite the mark.
                block[1] = uint32_t(t * kRounds + round);
                block[511] = uint32_t(t);
                // The value in word 1 differs for every thread and round, from 0 up to 79999, so
                // it also reveals a second holder that wrote in a different round.
                if (block[1] != uint32_t(t * kRounds + round) || block[511] != uint32_t(t))
                    overlap = true;
                allocator.deallocate(block, 2048);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(overlap);
    // Every block went back: as many distinct blocks come out as threads ever held at once, at most.
    std::set<void*> blocks;
    // These blocks are taken without giving any back. If the race had left one block on the list
    // twice, it would come out twice and the set would hold fewer than four.
    for (int i = 0; i < kThreads; ++i)
        blocks.insert(allocator.allocate(2048, false));
    EXPECT_EQ(blocks.size(), size_t(kThreads));
    for (void* block : blocks)
        allocator.deallocate(block, 2048);
}

TEST(HDXSilenceAllocator, SizesOfOneClassShareOneZeroRegion)
{
    HDXSilenceAllocator allocator;
    auto* small = static_cast<const float*>(allocator.allocate(1000, false));
    // 1000 and 200000 bytes are both raised to class 18, so they get the same region. The request
    // for zeros makes no difference, since the region holds nothing else.
    auto* large = static_cast<const float*>(allocator.allocate(200000, true));
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small, large);
    // Checks the full 262144 bytes of the class, 65536 floats, and not only the 1000 bytes
    // requested.
    for (size_t i = 0; i < 262144 / sizeof(float); ++i)
        ASSERT_EQ(small[i], 0.0f);
    EXPECT_NE(allocator.allocate(262145, false), small);
    // Giving a region back does not retire it: the next request of the class must get the same
    // address.
    allocator.deallocate(const_cast<float*>(small), 1000);
    EXPECT_EQ(allocator.allocate(1, false), small) << "regions live as long as the process";
}

TEST(HDXSilenceAllocatorDeathTest, WritingIntoSilenceFaults)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pointer is volatile so that the compiler cannot drop the store whose fault the test
    // waits for.
    auto* silence = static_cast<volatile float*>(HDXSilenceAllocator::shared().allocate(4096, false));
    ASSERT_NE(silence, nullptr);
    // A plain build dies of SIGSEGV; under AddressSanitizer its handler reports the fault and exits.
    EXPECT_DEATH(silence[100] = 1.0f, "");
    // The write was tried in the child process; this reads the parent's region, which must still
    // be zero.
    EXPECT_EQ(silence[100], 0.0f);
}

TEST(HDXSilenceAllocator, RacingFirstRequestsAllGetTheWinningRegion)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        // A new allocator for each attempt, because only the first request of a class can be
        // raced.
        HDXSilenceAllocator allocator;
        constexpr int kThreads = 6;
        std::atomic<int> ready{0};
        void* regions[kThreads] = {};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                ready.fetch_add(1);
                // Each thread spins until all six have arrived, so that their requests start as
                // close together as possible.
                while (ready.load() < kThreads) { }
                regions[t] = allocator.allocate(1u << 20, false);
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        for (int t = 0; t < kThreads; ++t)
            ASSERT_EQ(regions[t], regions[0]) << "attempt " << attempt << ", thread " << t;
        // A request after the race must also find the region that the threads agreed on.
        ASSERT_EQ(allocator.allocate(1u << 20, false), regions[0]);
    }
}
