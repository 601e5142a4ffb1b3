// The exported byte ring: wrapping on both sides, the edges of a full and an empty ring, resizing and memory
// locking, and a writer racing a reader and flushes that must never hand out a byte twice or out of order.
#include "rbuffer.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Destroy {
    void operator()(rbuffer_t* buffer) const { rbuffer_destroy(buffer); }
};
using Ring = std::unique_ptr<rbuffer_t, Destroy>;

Ring makeRing(int32_t size, int32_t lockable = 0)
{
    return Ring(rbuffer_create(size, lockable));
}

std::vector<unsigned char> bytes(int32_t count, unsigned char first)
{
    std::vector<unsigned char> out(static_cast<size_t>(count));
    std::iota(out.begin(), out.end(), first);
    return out;
}

// Moves both offsets to `offset` through the interface alone, leaving the ring empty.
void advanceTo(rbuffer_t* ring, int32_t offset)
{
    auto filler = bytes(offset, 200);
    ASSERT_EQ(rbuffer_write(ring, filler.data(), offset), offset);
    ASSERT_EQ(rbuffer_read(ring, nullptr, offset), offset);
}

TEST(RingBufferTest, WritesAndReadsWrapAtTheEndOfTheArea)
{
    struct Case {
        const char* name;
        int32_t size;
        int32_t startOffset;
        int32_t preFill;  // written and left unread before the write under test
        int32_t count;
        int32_t written;
        int32_t writeOffsetAfter;
    };
    const Case cases[] = {
        {"ten bytes from offset twelve: four to the end, six at the start", 16, 12, 0, 10, 10, 6},
        {"ending exactly at the end leaves the offset at zero", 16, 12, 0, 4, 4, 0},
        {"one short of the end does not wrap", 16, 12, 0, 3, 3, 15},
        {"more than is free writes only what is free", 16, 12, 10, 10, 6, 12},
        {"into a full ring writes nothing", 16, 5, 16, 3, 0, 5},
        {"the whole area from the middle", 16, 9, 0, 16, 16, 9},
        {"from offset zero to the end", 16, 0, 0, 16, 16, 0},
        {"a zero count", 16, 3, 0, 0, 0, 3},
        {"a negative count", 16, 3, 0, -4, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ring ring = makeRing(c.size);
        advanceTo(ring.get(), c.startOffset);
        auto pre = bytes(c.preFill, 100);
        ASSERT_EQ(rbuffer_write(ring.get(), pre.data(), c.preFill), c.preFill);
        auto payload = bytes(std::max(c.count, 0), 1);
        EXPECT_EQ(rbuffer_write(ring.get(), payload.data(), c.count), c.written);
        EXPECT_EQ(ring->write_offset, c.writeOffsetAfter);
        EXPECT_EQ(rbuffer_used_space(ring.get()), c.preFill + c.written);
        EXPECT_EQ(rbuffer_free_space(ring.get()), c.size - c.preFill - c.written);

        // The reader sees the pre-filled bytes, then the written ones, in order across the wrap.
        std::vector<unsigned char> expected(pre);
        expected.insert(expected.end(), payload.begin(), payload.begin() + c.written);
        std::vector<unsigned char> out(expected.size() + 4, 0xEE);
        EXPECT_EQ(rbuffer_read(ring.get(), out.data(), static_cast<int32_t>(out.size())),
            static_cast<int32_t>(expected.size()));
        out.resize(expected.size());
        EXPECT_EQ(out, expected);
        EXPECT_EQ(ring->read_offset, ring->write_offset);
        EXPECT_EQ(rbuffer_used_space(ring.get()), 0);
    }
}

TEST(RingBufferTest, ReadsWrapAndTakeNoMoreThanIsThere)
{
    struct Case {
        const char* name;
        int32_t startOffset;
        int32_t stored;
        int32_t count;
        int32_t taken;
        int32_t readOffsetAfter;
    };
    const Case cases[] = {
        {"across the end", 12, 10, 10, 10, 6},
        {"up to the end exactly", 12, 10, 4, 4, 0},
        {"more than stored", 3, 5, 9, 5, 8},
        {"part of what is stored, across the end", 14, 8, 5, 5, 3},
        {"a zero count", 3, 5, 0, 0, 3},
        {"from an empty ring", 7, 0, 4, 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ring ring = makeRing(16);
        advanceTo(ring.get(), c.startOffset);
        auto stored = bytes(c.stored, 40);
        ASSERT_EQ(rbuffer_write(ring.get(), stored.data(), c.stored), c.stored);
        std::vector<unsigned char> out(16, 0xEE);
        EXPECT_EQ(rbuffer_read(ring.get(), out.data(), c.count), c.taken);
        EXPECT_TRUE(std::equal(stored.begin(), stored.begin() + c.taken, out.begin()));
        EXPECT_EQ(out[static_cast<size_t>(c.taken)], 0xEE) << "nothing past what was taken is written";
        EXPECT_EQ(ring->read_offset, c.readOffsetAfter);
        EXPECT_EQ(rbuffer_used_space(ring.get()), c.stored - c.taken);
    }
}

TEST(RingBufferTest, AReadWithoutDestinationDropsTheBytesAndFreesTheirSpace)
{
    Ring ring = makeRing(16);
    auto payload = bytes(12, 1);
    ASSERT_EQ(rbuffer_write(ring.get(), payload.data(), 12), 12);
    EXPECT_EQ(rbuffer_read(ring.get(), nullptr, 5), 5);
    EXPECT_EQ(rbuffer_free_space(ring.get()), 9);
    std::array<unsigned char, 16> out {};
    ASSERT_EQ(rbuffer_read(ring.get(), out.data(), 16), 7);
    EXPECT_EQ(out[0], payload[5]);
}

TEST(RingBufferTest, AnEmptyRingOrAMissingSourceTransfersNothing)
{
    Ring empty = makeRing(0);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->data, nullptr);
    unsigned char byte = 7;
    EXPECT_EQ(rbuffer_write(empty.get(), &byte, 1), 0);
    EXPECT_EQ(rbuffer_read(empty.get(), &byte, 1), 0);
    EXPECT_EQ(rbuffer_used_space(empty.get()), 0);
    EXPECT_EQ(rbuffer_free_space(empty.get()), 0);
    rbuffer_flush(empty.get());

    Ring ring = makeRing(8);
    EXPECT_EQ(rbuffer_write(ring.get(), nullptr, 4), 0);
    EXPECT_EQ(rbuffer_used_space(ring.get()), 0);
    EXPECT_EQ(makeRing(-1), nullptr) << "a negative size cannot be allocated";
}

TEST(RingBufferTest, ARingIsCreatedZeroedAndPageAligned)
{
    Ring fresh = makeRing(5000);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(fresh->data) % static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE)), 0u);
    const auto* area = static_cast<const unsigned char*>(fresh->data);
    EXPECT_TRUE(std::all_of(area, area + 5000, [](unsigned char b) { return b == 0; }));
    EXPECT_EQ(rbuffer_size(fresh.get()), 5000);
    EXPECT_EQ(rbuffer_free_space(fresh.get()), 5000);
}

TEST(RingBufferTest, AReadWhileTheLockIsHeldTakesNothingAndChangesNothing)
{
    Ring ring = makeRing(16);
    auto payload = bytes(6, 1);
    ASSERT_EQ(rbuffer_write(ring.get(), payload.data(), 6), 6);
    ring->lock = 1;  // as a flush in progress holds it
    std::array<unsigned char, 16> out {};
    EXPECT_EQ(rbuffer_read(ring.get(), out.data(), 6), 0);
    EXPECT_EQ(rbuffer_used_space(ring.get()), 6);
    EXPECT_EQ(ring->read_offset, 0);
    ring->lock = 0;
    EXPECT_EQ(rbuffer_read(ring.get(), out.data(), 6), 6);
}

TEST(RingBufferTest, FlushesDropWhatIsUnreadAndTheWriterGoesOn)
{
    using Flush = void (*)(rbuffer_t*);
    const std::pair<const char*, Flush> flushes[] = {
        {"flush", rbuffer_flush},
        {"flush_w", rbuffer_flush_w},
        {"flush_sync", rbuffer_flush_sync},
    };
    for (const auto& [name, flush] : flushes) {
        SCOPED_TRACE(name);
        Ring ring = makeRing(16);
        advanceTo(ring.get(), 11);
        auto old = bytes(9, 1);
        ASSERT_EQ(rbuffer_write(ring.get(), old.data(), 9), 9);
        flush(ring.get());
        EXPECT_EQ(rbuffer_used_space(ring.get()), 0);
        std::array<unsigned char, 16> out {};
        EXPECT_EQ(rbuffer_read(ring.get(), out.data(), 16), 0);
        auto fresh = bytes(16, 50);
        EXPECT_EQ(rbuffer_write(ring.get(), fresh.data(), 16), 16) << "the whole area is free again";
        EXPECT_EQ(rbuffer_read(ring.get(), out.data(), 16), 16);
        EXPECT_TRUE(std::equal(fresh.begin(), fresh.end(), out.begin()));
    }
}

TEST(RingBufferTest, ResizingReplacesTheAreaAndEmptiesTheRing)
{
    Ring ring = makeRing(16);
    auto payload = bytes(10, 1);
    rbuffer_write(ring.get(), payload.data(), 10);
    EXPECT_EQ(rbuffer_set_size(ring.get(), 32), 0);
    EXPECT_EQ(rbuffer_size(ring.get()), 32);
    EXPECT_EQ(rbuffer_free_space(ring.get()), 32);
    EXPECT_EQ(ring->read_offset, 0);
    EXPECT_EQ(ring->write_offset, 0);

    EXPECT_EQ(rbuffer_set_size(ring.get(), 0), 0);
    EXPECT_EQ(ring->data, nullptr);
    EXPECT_EQ(rbuffer_size(ring.get()), 0);
    EXPECT_EQ(rbuffer_free_space(ring.get()), 0);

    EXPECT_EQ(rbuffer_set_size(ring.get(), -5), -1);
    EXPECT_EQ(ring->data, nullptr);
    EXPECT_EQ(rbuffer_size(ring.get()), 0);
    EXPECT_EQ(rbuffer_used_space(ring.get()), 0);
    EXPECT_EQ(rbuffer_write(ring.get(), payload.data(), 4), 0);
    EXPECT_EQ(rbuffer_set_size_unprepared(ring.get(), -5), -1);
    EXPECT_EQ(rbuffer_used_space(ring.get()), 0);
}

TEST(RingBufferTest, OnlyALockedAreaIsUnlockedAndAnUnpreparedOneWaitsToBeLocked)
{
    Ring ring = makeRing(4096, 1);
    ASSERT_TRUE(ring);
    const int32_t lockedAtCreation = ring->lock_status;
    EXPECT_TRUE(lockedAtCreation == 0 || lockedAtCreation == -1);

    EXPECT_EQ(rbuffer_set_size_unprepared(ring.get(), 8192), 0);
    EXPECT_EQ(ring->lock_status, -1) << "a new unprepared area is not locked, so destroying it must not unlock";
    EXPECT_EQ(rbuffer_lock_in_memory(ring.get()), ring->lock_status);
    EXPECT_EQ(rbuffer_size(ring.get()), 8192);

    Ring plain = makeRing(4096, 0);
    EXPECT_EQ(rbuffer_lock_in_memory(plain.get()), 0) << "a ring that is not lockable has nothing to lock";
    EXPECT_EQ(plain->lock_status, 0);
    Ring none = makeRing(0, 1);
    EXPECT_EQ(rbuffer_lock_in_memory(none.get()), 0);
}

TEST(RingBufferTest, ALockThatTheSystemRefusesIsRecordedAsFailed)
{
    rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_MEMLOCK, &old), 0);
    rlimit none = old;
    none.rlim_cur = 0;
    if (::setrlimit(RLIMIT_MEMLOCK, &none) != 0)
        GTEST_SKIP() << "the memory-lock limit cannot be lowered here";
    if (::geteuid() == 0) {
        ::setrlimit(RLIMIT_MEMLOCK, &old);
        GTEST_SKIP() << "root locks memory whatever the limit";
    }
    Ring ring = makeRing(8192, 1);
    ::setrlimit(RLIMIT_MEMLOCK, &old);
    ASSERT_TRUE(ring);
    EXPECT_EQ(ring->lock_status, -1);
    auto payload = bytes(8, 1);
    EXPECT_EQ(rbuffer_write(ring.get(), payload.data(), 8), 8) << "an unlocked area still works";
}

// Records of a sequence number and its check value: a byte read twice, stale or out of place breaks either the
// check or the order. Flushes drop whole records only, because the writer adds and the reader takes whole ones.
struct Record {
    uint64_t sequence;
    uint64_t check;
};
constexpr uint64_t checkOf(uint64_t sequence)
{
    return (sequence * 0x9E3779B97F4A7C15ull) ^ 0xA5A5A5A5A5A5A5A5ull;
}

TEST(RingBufferTest, AWriterRacingAReaderAndFlushesNeverYieldsAStaleOrTornRecord)
{
    // An odd number of records fits, so records wrap at every position of the area over the run.
    Ring ring = makeRing(static_cast<int32_t>(sizeof(Record)) * 37);
    constexpr uint64_t total = 300000;
    std::atomic<bool> writerDone {false};
    std::atomic<uint64_t> faults {0};

    std::thread writer([&] {
        for (uint64_t sequence = 1; sequence <= total;) {
            const Record record {sequence, checkOf(sequence)};
            if (rbuffer_free_space(ring.get()) < static_cast<int32_t>(sizeof record)) {
                std::this_thread::yield();
                continue;
            }
            if (rbuffer_write(ring.get(), &record, sizeof record) != static_cast<int32_t>(sizeof record))
                faults.fetch_add(1);
            ++sequence;
        }
        writerDone = true;
    });
    std::thread flusher([&] {
        while (!writerDone) {
            rbuffer_flush(ring.get());
            std::this_thread::yield();
        }
    });

    uint64_t last = 0;
    uint64_t received = 0;
    for (;;) {
        Record record {};
        const int32_t taken = rbuffer_read(ring.get(), &record, sizeof record);
        if (taken == 0) {
            if (writerDone && rbuffer_used_space(ring.get()) == 0)
                break;
            std::this_thread::yield();
            continue;
        }
        ++received;
        if (taken != static_cast<int32_t>(sizeof record) || record.check != checkOf(record.sequence)
            || record.sequence <= last)
            faults.fetch_add(1);
        last = record.sequence;
    }
    writer.join();
    flusher.join();
    EXPECT_EQ(faults.load(), 0u) << "after " << received << " records";
    EXPECT_GT(received, 0u);
    EXPECT_LE(last, total);
}

TEST(RingBufferTest, WithoutFlushesEveryRecordArrivesOnceInOrder)
{
    Ring ring = makeRing(1000);  // not a multiple of the record, so records straddle the end
    constexpr uint64_t total = 200000;
    std::thread writer([&] {
        for (uint64_t sequence = 1; sequence <= total;) {
            const Record record {sequence, checkOf(sequence)};
            if (rbuffer_free_space(ring.get()) < static_cast<int32_t>(sizeof record)) {
                std::this_thread::yield();
                continue;
            }
            rbuffer_write(ring.get(), &record, sizeof record);
            ++sequence;
        }
    });
    uint64_t expected = 1;
    uint64_t faults = 0;
    while (expected <= total) {
        Record record {};
        if (rbuffer_used_space(ring.get()) < static_cast<int32_t>(sizeof record)) {
            std::this_thread::yield();
            continue;
        }
        if (rbuffer_read(ring.get(), &record, sizeof record) != static_cast<int32_t>(sizeof record)
            || record.sequence != expected || record.check != checkOf(expected))
            ++faults;
        ++expected;
    }
    writer.join();
    EXPECT_EQ(faults, 0u);
}

#ifdef FARUNIT_HOST_PROGRAM
TEST(RingBufferTest, TheHostExecutableExportsTheRingAndTheApplicationNoticesByName)
{
    const std::string command = std::string("nm -D --defined-only '") + FARUNIT_HOST_PROGRAM + "' 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    ASSERT_TRUE(pipe);
    std::string symbols;
    std::array<char, 4096> chunk {};
    while (size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe.get()))
        symbols.append(chunk.data(), n);
    const char* names[] = {"rbuffer_create", "rbuffer_destroy", "rbuffer_set_size", "rbuffer_set_size_unprepared",
        "rbuffer_lock_in_memory", "rbuffer_write", "rbuffer_read", "rbuffer_flush", "rbuffer_flush_w",
        "rbuffer_flush_sync", "rbuffer_used_space", "rbuffer_free_space", "rbuffer_size"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_NE(symbols.find(std::string(" T ") + name + "\n"), std::string::npos);
    }
    EXPECT_NE(symbols.find(" T CPApplicationNotificationsActivate\n"), std::string::npos);
    for (const char* name : {"CPApplicationDidLaunchNotification", "CPApplicationDidTerminateNotification"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(symbols.find(std::string(" ") + name + "\n"), std::string::npos);
    }
}
#endif

} // namespace
