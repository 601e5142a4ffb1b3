// CarriedMemoryTests: out-of-line bytes in flight reach their receiver whole, on a region only it holds.
#include "platform/Mach/Mach.h"
#include "platform/Mach/detail/CarriedMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include <unistd.h>

using namespace platform::mach;
using platform::mach::detail::CarriedMemory;

namespace {

const size_t kPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));

std::vector<std::byte> patterned(size_t size, int seed)
{
    std::vector<std::byte> bytes(size);
    for (size_t index = 0; index < size; ++index)
        bytes[index] = std::byte(uint8_t(index * 7 + size_t(seed)));
    return bytes;
}

bool holds(const void* address, const std::vector<std::byte>& bytes)
{
    return std::equal(bytes.begin(), bytes.end(), static_cast<const std::byte*>(address));
}

} // namespace

TEST(CarriedMemory, ReceiverGetsTheBytesAndZeroesToTheEndOfTheirLastPage)
{
    for (size_t size : {size_t {1}, kPage / 2, kPage, kPage + 1, 3 * kPage}) {
        SCOPED_TRACE(size);
        const std::vector<std::byte> bytes = patterned(size, 1);
        CarriedMemory memory;
        memory.assign(bytes);
        ASSERT_EQ(memory.size(), size);
        void* address = nullptr;
        ASSERT_EQ(memory.moveOut(&address), KERN_SUCCESS);
        EXPECT_TRUE(memory.empty());
        ASSERT_EQ(reinterpret_cast<uintptr_t>(address) % kPage, 0u);
        EXPECT_TRUE(holds(address, bytes));
        const size_t rounded = (size + kPage - 1) / kPage * kPage;
        const auto* tail = static_cast<const std::byte*>(address) + size;
        EXPECT_TRUE(std::all_of(
            tail, tail + (rounded - size), [](std::byte value) { return value == std::byte {0}; }));
        EXPECT_EQ(vmDeallocate(address, size), KERN_SUCCESS);
    }
}

// Regions handed out, and carriers moved from, must never give their page to
// anyone else: more regions than the pool keeps are carried, moved and
// handed out while the first ones are still held, and none is touched.
TEST(CarriedMemory, ARegionHandedOutOrMovedIsNeverHeldTwice)
{
    struct Held {
        void* address;
        std::vector<std::byte> bytes;
    };
    std::vector<Held> handedOut;
    std::vector<CarriedMemory> carried;
    for (int index = 0; index < 100; ++index) {
        std::vector<std::byte> bytes = patterned(kPage, index);
        CarriedMemory memory;
        memory.assign(bytes);
        CarriedMemory moved = std::move(memory); // the moved-from one gives nothing back
        if (index % 2 == 0) {
            void* address = nullptr;
            ASSERT_EQ(moved.moveOut(&address), KERN_SUCCESS);
            handedOut.push_back({address, std::move(bytes)});
        } else {
            carried.push_back(std::move(moved));
        }
    }
    for (size_t index = 0; index < carried.size(); ++index)
        EXPECT_TRUE(holds(carried[index].data(), patterned(kPage, int(2 * index + 1)))) << index;
    for (const Held& region : handedOut) {
        EXPECT_TRUE(holds(region.address, region.bytes));
        EXPECT_EQ(vmDeallocate(region.address, kPage), KERN_SUCCESS);
    }
}

// A carrier moved keeps seeing its bytes wherever they live (pool page, heap
// block or the sender's own), and what it hands out is the receiver's alone:
// a borrowed region is copied then, and its lender's bytes stay as they were.
TEST(CarriedMemory, MovedCarriersKeepTheirBytesAndBorrowedOnesHandOutACopy)
{
    for (bool borrowed : {false, true}) {
        for (size_t size : {kPage / 2, 3 * kPage}) {
            SCOPED_TRACE(::testing::Message() << (borrowed ? "borrowed " : "copied ") << size);
            std::vector<std::byte> lender = patterned(size, 5);
            const std::vector<std::byte> sent = lender;
            CarriedMemory memory;
            if (borrowed)
                memory.borrow(lender);
            else
                memory.assign(lender);
            EXPECT_EQ(memory.data() == lender.data(), borrowed);
            CarriedMemory moved = std::move(memory);
            EXPECT_TRUE(memory.empty());
            ASSERT_EQ(moved.size(), size);
            EXPECT_TRUE(holds(moved.data(), sent));

            void* address = nullptr;
            ASSERT_EQ(moved.moveOut(&address), KERN_SUCCESS);
            EXPECT_NE(address, static_cast<void*>(lender.data()));
            std::fill(lender.begin(), lender.end(), std::byte {0xEE});
            EXPECT_TRUE(holds(address, sent));
            EXPECT_EQ(vmDeallocate(address, size), KERN_SUCCESS);
        }
    }
}
