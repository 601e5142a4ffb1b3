// VirtualMemoryTests: pages from vmAllocate, reused after vmDeallocate, always zeroed and never handed out twice.
#include "platform/Mach/Mach.h"
#include "platform/Mach/detail/VirtualMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <set>
#include <vector>

#include <unistd.h>

using namespace platform::mach;

namespace {

const size_t kPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));

bool allZero(const void* address, size_t size)
{
    const auto* bytes = static_cast<const std::byte*>(address);
    return std::all_of(bytes, bytes + size, [](std::byte value) { return value == std::byte{0}; });
}

} // namespace

TEST(VirtualMemory, ArgumentsOutsideThePagesAreRefused)
{
    void* address = nullptr;
    EXPECT_EQ(vmAllocate(&address, 0), KERN_INVALID_ARGUMENT);
    EXPECT_EQ(vmAllocate(nullptr, kPage), KERN_INVALID_ARGUMENT);
    ASSERT_EQ(vmAllocate(&address, kPage), KERN_SUCCESS);
    EXPECT_EQ(vmDeallocate(static_cast<std::byte*>(address) + 8, kPage - 8), KERN_INVALID_ADDRESS);
    EXPECT_EQ(vmDeallocate(address, 0), KERN_SUCCESS);
    EXPECT_EQ(vmDeallocate(address, kPage), KERN_SUCCESS);
}

// More pages than are kept for reuse, of every size a message carries, each
// written whole, given back and taken again: every page comes back zeroed and
// no two held at once overlap.
TEST(VirtualMemory, ReusedPagesComeBackZeroedAndAreNeverHeldTwice)
{
    struct Held {
        std::byte* address;
        size_t size;
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::vector<Held> held;
        for (size_t size : {size_t{1}, kPage / 2, kPage, kPage + 1, 3 * kPage}) {
            for (int copy = 0; copy < 40; ++copy) {
                void* address = nullptr;
                ASSERT_EQ(vmAllocate(&address, size), KERN_SUCCESS);
                ASSERT_EQ(reinterpret_cast<uintptr_t>(address) % kPage, 0u);
                EXPECT_TRUE(allZero(address, size)) << size << " bytes";
                std::memset(address, 0xA5, size);
                held.push_back({static_cast<std::byte*>(address), size});
            }
        }
        std::sort(held.begin(), held.end(), [](const Held& a, const Held& b) { return a.address < b.address; });
        for (size_t index = 1; index < held.size(); ++index)
            EXPECT_GE(held[index].address, held[index - 1].address + held[index - 1].size);
        for (const Held& region : held)
            ASSERT_EQ(vmDeallocate(region.address, region.size), KERN_SUCCESS);
    }
}

// Regions made to hold a received message's bytes, on pages that earlier
// holders wrote all over: each holds the bytes, and zeroes after them to the
// end of its last page.
TEST(VirtualMemory, CopiedRegionsHoldTheirBytesAndZeroesAfterThem)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::pair<void*, size_t>> held;
        for (size_t size : {size_t{1}, kPage / 2, kPage, kPage + 1, 3 * kPage}) {
            const std::vector<std::byte> bytes(size, std::byte {0x3C});
            for (int copy = 0; copy < 40; ++copy) {
                void* address = nullptr;
                ASSERT_EQ(platform::mach::detail::vmAllocateCopy(&address, bytes), KERN_SUCCESS);
                ASSERT_EQ(reinterpret_cast<uintptr_t>(address) % kPage, 0u);
                const auto* start = static_cast<const std::byte*>(address);
                EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), start)) << size << " bytes";
                const size_t pages = (size + kPage - 1) / kPage * kPage;
                EXPECT_TRUE(allZero(start + size, pages - size)) << size << " bytes";
                held.emplace_back(address, size);
            }
        }
        // Dirtied whole before they go back, for the next round to reuse.
        for (auto [address, size] : held) {
            std::memset(address, 0xA5, (size + kPage - 1) / kPage * kPage);
            ASSERT_EQ(vmDeallocate(address, size), KERN_SUCCESS);
        }
    }
}

TEST(VirtualMemory, APageGivenBackTwiceIsHandedOutOnce)
{
    void* first = nullptr;
    ASSERT_EQ(vmAllocate(&first, kPage), KERN_SUCCESS);
    ASSERT_EQ(vmDeallocate(first, kPage), KERN_SUCCESS);
    ASSERT_EQ(vmDeallocate(first, kPage), KERN_SUCCESS);
    std::set<void*> taken;
    std::vector<void*> pages;
    for (int index = 0; index < 4; ++index) {
        void* page = nullptr;
        ASSERT_EQ(vmAllocate(&page, kPage), KERN_SUCCESS);
        EXPECT_TRUE(taken.insert(page).second) << "page " << index << " was already out";
        pages.push_back(page);
    }
    for (void* page : pages)
        ASSERT_EQ(vmDeallocate(page, kPage), KERN_SUCCESS);
}

// A region of several pages given back a part at a time: what was given back
// is handed out again, zeroed, while the part still held keeps its bytes.
TEST(VirtualMemory, PartOfARegionGivenBackIsReusedWithoutTouchingTheRest)
{
    void* address = nullptr;
    ASSERT_EQ(vmAllocate(&address, 4 * kPage), KERN_SUCCESS);
    auto* region = static_cast<std::byte*>(address);
    std::memset(region, 0x5A, 4 * kPage);
    // The middle two pages go back; the first and the last are still held.
    ASSERT_EQ(vmDeallocate(region + kPage, 2 * kPage), KERN_SUCCESS);
    std::vector<void*> taken;
    for (int index = 0; index < 70; ++index) {
        void* page = nullptr;
        ASSERT_EQ(vmAllocate(&page, kPage), KERN_SUCCESS);
        EXPECT_TRUE(allZero(page, kPage));
        EXPECT_TRUE(page != region && page != region + 3 * kPage) << "a held page was handed out";
        std::memset(page, 0xC3, kPage);
        taken.push_back(page);
    }
    for (size_t offset : {size_t {0}, 3 * kPage})
        EXPECT_TRUE(std::all_of(region + offset, region + offset + kPage, [](std::byte value) { return value == std::byte {0x5A}; }));
    for (void* page : taken)
        ASSERT_EQ(vmDeallocate(page, kPage), KERN_SUCCESS);
    ASSERT_EQ(vmDeallocate(region, kPage), KERN_SUCCESS);
    ASSERT_EQ(vmDeallocate(region + 3 * kPage, kPage), KERN_SUCCESS);
}
