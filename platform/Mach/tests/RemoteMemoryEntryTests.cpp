// RemoteMemoryEntryTests: memory entries in one process: sizes, shared mappings, and rights that are not
// entries.
#include "platform/Mach/Mach.h"
#include "platform/Mach/RemoteMemoryEntry.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace platform::mach;

// Makes entries by size, maps them by name into this one process, and checks which sizes and names
// are refused. Two mappings of one entry lie at different addresses over the same pages, and each
// is unmapped separately after the entry's right is gone.
TEST(RemoteMemoryEntry, MappingsOfOneEntryShareTheirBytes)
{
    PortName entry = MACH_PORT_NULL;
    ASSERT_EQ(makeMemoryEntry(100, &entry), KERN_SUCCESS);
    void* first = nullptr;
    void* second = nullptr;
    uint64_t size = 0;
    ASSERT_EQ(mapMemoryEntry(entry, &first, &size), KERN_SUCCESS);
    EXPECT_EQ(size, 4096u) << "whole pages";
    EXPECT_EQ(static_cast<const uint8_t*>(first)[99], 0) << "zero-filled";
    ASSERT_EQ(mapMemoryEntry(entry, &second, &size), KERN_SUCCESS);
    EXPECT_NE(first, second);
    // Seven bytes take in the terminating zero, so the string ends properly when read through the
    // other mapping.
    std::memcpy(first, "shared", 7);
    EXPECT_STREQ(static_cast<const char*>(second), "shared");

    // The mapping outlives the right.
    ASSERT_EQ(deallocate(entry), KERN_SUCCESS);
    EXPECT_STREQ(static_cast<const char*>(first), "shared");
    // The size is the one the second mapping call stored; both mappings cover the same entry, so
    // it fits either.
    EXPECT_EQ(unmapMemoryEntry(first, size), KERN_SUCCESS);
    EXPECT_EQ(unmapMemoryEntry(second, size), KERN_SUCCESS);
}

TEST(RemoteMemoryEntry, RefusesSizesAndRightsThatAreNoEntries)
{
    PortName entry = MACH_PORT_NULL;
    EXPECT_EQ(makeMemoryEntry(0, &entry), KERN_INVALID_ARGUMENT);
    // One byte above 1 GiB, while zero tests the lower end.
    EXPECT_EQ(makeMemoryEntry((1ull << 30) + 1, &entry), KERN_INVALID_ARGUMENT);

    PortName port = MACH_PORT_NULL;
    ASSERT_EQ(allocate(Right::Receive, &port), KERN_SUCCESS);
    // The name now carries a send right beside its receive right, and mapping it still fails.
    ASSERT_EQ(insertRight(port, port, MACH_MSG_TYPE_MAKE_SEND), KERN_SUCCESS);
    void* address = nullptr;
    uint64_t size = 0;
    EXPECT_EQ(mapMemoryEntry(port, &address, &size), KERN_INVALID_RIGHT) << "a message port";
    EXPECT_NE(mapMemoryEntry(0x7777, &address, &size), KERN_SUCCESS) << "no such name";
    EXPECT_EQ(address, nullptr);

    ASSERT_EQ(makeMemoryEntry(1, &entry), KERN_SUCCESS);
    MessageHeader header;
    header.bits = machMsghBits(MACH_MSG_TYPE_COPY_SEND, 0);
    header.size = sizeof header;
    header.remotePort = entry;
    EXPECT_EQ(send(&header, kNoWait), MACH_SEND_INVALID_DEST) << "an entry queues no messages";
}
