// RemoteRingTests: entries through a shared ring in order, its room and wake-ups, and rings a hostile peer
// left.
#include "platform/Mach/RemoteRing.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <thread>
#include <vector>

using namespace platform::mach;

namespace {

// Exercises the ring from three sides: through a writer and a reader that map the same memory,
// through a raw mapping that reads and overwrites the shared words, and through two threads on one
// ring object. Writing advances the tail; next() looks at the oldest entry, take() copies it out
// and moves the head, and discardWaiting() consumes without copying. Positions count bytes since
// the start and are reduced modulo the capacity only to find an entry's place, so tail minus head
// is what waits. The raw offsets must match the ring's own layout, or the tests that overwrite
// positions prove nothing.
constexpr size_t kHeaderPage = 4096;
// The exact length adopt() accepts: a page more or less, or a single byte more, is refused below.
constexpr size_t kFileSize = kHeaderPage + RemoteRing::kCapacity;

// Bytes that tell entries and places within them apart.
std::vector<std::byte> frameBytes(uint64_t sequence, size_t size)
{
    std::vector<std::byte> bytes(size);
    // The factor 7 alone repeats after 256 bytes, so i >> 8 shifts each further block by one. For
    // sequence 1, byte 0 is 131 and byte 256 is 132, which exposes a copy that is off by a whole
    // block.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = std::byte(uint8_t(sequence * 131 + i * 7 + (i >> 8)));
    return bytes;
}

size_t entrySize(size_t frameSize)
{
    // Room an entry takes: a 16-byte header plus the frame rounded up to 16. An empty frame takes
    // 16, 5 bytes take 32 and 1,000 bytes take 1,024. The arithmetic is in size_t, so even the
    // largest 32-bit size does not wrap here.
    return 16 + (frameSize + 15) / 16 * 16;
}

RemoteFd duplicate(int fd)
{
    // A second descriptor for the same open file, so that the reader can own and close its own
    // while the writer keeps the first.
    return RemoteFd(fcntl(fd, F_DUPFD_CLOEXEC, 0));
}

// A writer's ring and a reader's mapping of the same memory, as two processes hold them.
struct RingPair {
    // Declared before the reader because members are initialised in this order and the reader
    // needs the writer's descriptor. A failed create() leaves both null, so checking the reader is
    // enough for a test.
    std::unique_ptr<RemoteRing> writer = RemoteRing::create();
    std::unique_ptr<RemoteRing> reader = writer ? RemoteRing::adopt(duplicate(writer->fd())) : nullptr;
};

// The memory as the peer's process sees it, for writing what a hostile peer
// could: the writer's position at 0, the reader's at 64, the reader's
// sleeping word at 128, the entries from the second page.
class RawRing {
public:
    // A shared mapping, so stores here are seen by the ring objects at once. It stays valid
    // without the descriptor, which is not kept.
    explicit RawRing(int fd)
        : m_bytes(
            static_cast<std::byte*>(mmap(nullptr, kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)))
    {
        EXPECT_NE(m_bytes, MAP_FAILED);
    }
    ~RawRing() { munmap(m_bytes, kFileSize); }
    // A copy would unmap the same pages a second time.
    RawRing(const RawRing&) = delete;
    RawRing& operator=(const RawRing&) = delete;

    uint64_t tail() const { return load<uint64_t>(0); }
    uint64_t head() const { return load<uint64_t>(64); }
    uint32_t sleeping() const { return load<uint32_t>(128); }
    void setTail(uint64_t value) { store(0, value); }
    void setHead(uint64_t value) { store(64, value); }
    void setSleeping(uint32_t value) { store(128, value); }
    // An entry's header at a position (bytes since the start, any lap).
    void setEntry(uint64_t position, uint32_t size, uint64_t sequence)
    {
        // Laid out as 4 + 4 + 8 bytes without padding, the same 16 bytes a real entry starts with.
        // No frame bytes are written, so a test can check the size and sequence of such an entry
        // but not its contents.
        const struct {
            uint32_t size, reserved;
            uint64_t sequence;
        } header {size, 0, sequence};
        // One byte at a time: the header may run past the end of the entries.
        for (size_t i = 0; i < sizeof header; ++i)
            m_bytes[kHeaderPage + (position + i) % RemoteRing::kCapacity]
                = reinterpret_cast<const std::byte*>(&header)[i];
    }
    // Counts from the start of the entries and does not wrap, unlike the position setEntry()
    // takes.
    std::byte entryByte(size_t offset) const { return m_bytes[kHeaderPage + offset]; }
    template<typename T> T entryWord(size_t offset) const { return load<T>(kHeaderPage + offset); }

private:
    template<typename T> T load(size_t offset) const
    {
        // A plain copy, not an atomic access: it suits tests in which no other thread uses the
        // ring meanwhile.
        T value;
        std::memcpy(&value, m_bytes + offset, sizeof value);
        return value;
    }
    template<typename T> void store(size_t offset, T value)
    {
        std::memcpy(m_bytes + offset, &value, sizeof value);
    }

    std::byte* m_bytes;
};

RemoteFd memoryFile(off_t size, int seals, unsigned flags = MFD_CLOEXEC | MFD_ALLOW_SEALING)
{
    RemoteFd fd(memfd_create("ring-test", flags));
    EXPECT_TRUE(fd);
    // The size must be set before the seals go on, since F_SEAL_GROW and F_SEAL_SHRINK would make
    // ftruncate() fail.
    EXPECT_EQ(ftruncate(fd.get(), size), 0);
    // Zero skips the call, which a file made without MFD_ALLOW_SEALING would refuse.
    if (seals) {
        EXPECT_EQ(fcntl(fd.get(), F_ADD_SEALS, seals), 0);
    }
    return fd;
}

// Without the shrink seal the other process could cut the file, and touching a mapped page past
// its new end raises SIGBUS. F_SEAL_SEAL stops further seals from being added later.
constexpr int kRingSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;

} // namespace

TEST(RemoteRing, WritesTheLayoutBothProcessesAgreeOn)
{
    RingPair ring;
    ASSERT_TRUE(ring.reader);
    RawRing raw(ring.writer->fd());
    // Five bytes leave eleven of padding, so the tail of 32 checks the rounding as well as the
    // header.
    const auto frame = frameBytes(1, 5);
    EXPECT_EQ(ring.writer->write(42, frame), RemoteRing::Written::Written);
    EXPECT_EQ(raw.tail(), 32u) << "a 16-byte header and the frame padded to 16";
    EXPECT_EQ(raw.entryWord<uint32_t>(0), 5u) << "the frame's size";
    EXPECT_EQ(raw.entryWord<uint32_t>(4), 0u);
    EXPECT_EQ(raw.entryWord<uint64_t>(8), 42u) << "its sequence";
    for (size_t i = 0; i < frame.size(); ++i)
        EXPECT_EQ(raw.entryByte(16 + i), frame[i]);

    // Sized for the longest entry because take() copies a whole frame into the buffer it is given.
    std::vector<std::byte> into(RemoteRing::kMaximumEntry);
    ASSERT_EQ(ring.reader->next(), 42u);
    EXPECT_EQ(raw.head(), 0u) << "next() only looks";
    EXPECT_EQ(ring.reader->take(into), 5u);
    EXPECT_EQ(raw.head(), 32u);
    // With head and tail both at 32 nothing waits, so the reader may sleep and its word becomes 1.
    EXPECT_TRUE(ring.reader->sleepUnlessWaiting());
    EXPECT_EQ(raw.sleeping(), 1u);
}

TEST(RemoteRing, EntriesComeOutInOrderWithTheirBytesLapAfterLap)
{
    RingPair ring;
    ASSERT_TRUE(ring.reader);
    // The fixed seed makes a failing run repeat with the same bursts and cuts.
    std::mt19937 random(7);
    std::vector<std::byte> into(RemoteRing::kMaximumEntry);
    uint64_t written = 0, taken = 0, bytes = 0, longest = 0;
    // Sizes from empty to the longest, in one part or several, so that entries
    // and their headers straddle the end of the memory at every offset.
    auto sizeOf = [](uint64_t sequence) {
        // Zero is a multiple of 97 too, so the very first entry is one of the longest.
        if (sequence % 97 == 0)
            return size_t(RemoteRing::kMaximumEntry);
        // Scatters sizes between 0 and 3,000: sequence 1 gives 244 bytes and sequence 2 gives 488.
        // The reader calls the same function, so no list of sizes has to be kept.
        return size_t(sequence * 2654435761u % 3001);
    };
    // Counts room consumed, headers and padding included, so the loop ends after at least twenty
    // laps have been read.
    while (bytes < 20 * RemoteRing::kCapacity) {
        const int burst = int(random() % 40) + 1;
        for (int i = 0; i < burst; ++i) {
            const auto frame = frameBytes(written, sizeOf(written));
            const std::span<const std::byte> whole(frame);
            const size_t cut = frame.empty() ? 0 : random() % frame.size();
            // Splits what follows the cut in two. A 10-byte frame cut at 4 goes out as 4, 3 and 3
            // bytes, and the reader must still get one frame of 10. Parts may be empty, as the
            // first of these is for a 1-byte frame.
            const std::span<const std::byte> parts[] = {
                whole.subspan(cut, (frame.size() - cut) / 2), whole.subspan(cut + (frame.size() - cut) / 2)};
            // Odd sequences go out whole and even ones in parts, so both ways of writing mix in
            // one ring.
            const auto result = written % 2 ? ring.writer->write(written, whole)
                                            : ring.writer->write(written, whole.first(cut), parts);
            // The counter has not advanced, so the refused sequence is tried again in the next
            // burst and the reader sees no gap.
            if (result == RemoteRing::Written::NoRoom)
                break;
            ++written;
        }
        // Sometimes everything, sometimes some: the reader trails by varying amounts.
        const uint64_t readUpTo = random() % 3 ? written : taken + (written - taken) / 2;
        // When some are left, about half of the backlog is read: with 10 written and 4 taken,
        // reading stops at 7.
        while (taken < readUpTo) {
            auto sequence = ring.reader->next();
            ASSERT_EQ(sequence, taken);
            const size_t size = ring.reader->take(into);
            ASSERT_EQ(size, sizeOf(taken));
            ASSERT_TRUE(std::equal(into.begin(), into.begin() + long(size), frameBytes(taken, size).begin()))
                << "entry " << taken;
            bytes += entrySize(size);
            longest += size == RemoteRing::kMaximumEntry;
            ++taken;
        }
    }
    EXPECT_FALSE(ring.writer->broken());
    EXPECT_FALSE(ring.reader->broken());
    EXPECT_GE(longest, 5u) << "the longest entries went through several times";
}

TEST(RemoteRing, FullRingSaysNoRoomUntilTheReaderTakes)
{
    RingPair ring;
    ASSERT_TRUE(ring.reader);
    // 1,000 bytes take 1,024 with the header: exactly kFrames fill the ring.
    constexpr uint64_t kFrames = RemoteRing::kCapacity / 1024;
    const auto frame = frameBytes(0, 1000);
    for (uint64_t i = 0; i < kFrames; ++i)
        ASSERT_EQ(ring.writer->write(i, frame), RemoteRing::Written::Written) << i;
    // The ring is full to the last byte only because its capacity is a multiple of 1,024.
    EXPECT_EQ(ring.writer->write(kFrames, frame), RemoteRing::Written::NoRoom);
    EXPECT_EQ(ring.writer->write(kFrames, {}), RemoteRing::Written::NoRoom)
        << "not even an empty frame's header fits";

    std::vector<std::byte> into(RemoteRing::kMaximumEntry);
    ASSERT_EQ(ring.reader->next(), 0u);
    EXPECT_EQ(ring.writer->write(kFrames, frame), RemoteRing::Written::NoRoom) << "looking frees nothing";
    ring.reader->take(into);
    // One taken entry frees 1,024 bytes, exactly enough for this one, so the next write is refused
    // again.
    EXPECT_EQ(ring.writer->write(kFrames, frame), RemoteRing::Written::Written);
    EXPECT_EQ(ring.writer->write(kFrames + 1, frame), RemoteRing::Written::NoRoom);
    EXPECT_FALSE(ring.writer->broken()) << "a full ring is not a broken one";
}

TEST(RemoteRing, FramesLongerThanTheLongestEntryGoElsewhere)
{
    // The two halves add up to the longest entry exactly because that length is even; one byte
    // more then crosses the limit.
    const auto half = frameBytes(0, RemoteRing::kMaximumEntry / 2);
    const auto longest = frameBytes(0, RemoteRing::kMaximumEntry);
    const auto tooLong = frameBytes(0, RemoteRing::kMaximumEntry + 1);
    const std::byte one[1] {};
    // An audio buffer of 4,096 stereo frames of floats behind its message's packet head (well under a
    // kilobyte), the stream the ring is for: going by the socket, each one cost several times as much.
    const auto packetHead = frameBytes(0, 1024);
    // The samples are 4,096 * 2 * 4 = 32,768 bytes; with the 1,024 of the packet head the frame is
    // 33,792 bytes.
    const auto samples = frameBytes(0, 4096 * 2 * sizeof(float));
    const std::span<const std::byte> audioBuffer[] = {samples};
    const std::span<const std::byte> halves[] = {half, half};
    const std::span<const std::byte> halvesAndOne[] = {half, half, one};
    struct Row {
        const char* name;
        // Both spans only point at the buffers declared above, which therefore have to outlive the
        // rows.
        std::span<const std::byte> head;
        std::span<const std::span<const std::byte>> tail;
        RemoteRing::Written result;
    };
    const Row rows[] = {
        {"the longest in one part", longest, {}, RemoteRing::Written::Written},
        {"the longest in parts", {}, halves, RemoteRing::Written::Written},
        {"an audio buffer of 4,096 stereo frames", packetHead, audioBuffer, RemoteRing::Written::Written},
        {"one byte more in one part", tooLong, {}, RemoteRing::Written::NoRoom},
        {"one byte more in parts", one, halves, RemoteRing::Written::NoRoom},
        {"one byte more in the last part", {}, halvesAndOne, RemoteRing::Written::NoRoom},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets an empty ring, so a refusal comes from the frame's length and not from
        // entries already waiting.
        RingPair ring;
        ASSERT_TRUE(ring.reader);
        EXPECT_EQ(ring.writer->write(1, row.head, row.tail), row.result);
        // A refused frame must leave nothing behind for the reader, not even a header.
        EXPECT_EQ(ring.reader->next().has_value(), row.result == RemoteRing::Written::Written);
        EXPECT_FALSE(ring.writer->broken());
    }
}

TEST(RemoteRing, DiscardingConsumesWhatWaitsAndFreesItsRoom)
{
    RingPair ring;
    ASSERT_TRUE(ring.reader);
    const auto frame = frameBytes(0, 1000);
    for (uint64_t i = 0; i < 64; ++i)
        ASSERT_EQ(ring.writer->write(i, frame), RemoteRing::Written::Written);
    // next() has looked at entry 0 without taking it, so it is still in the ring when the rest are
    // discarded.
    ASSERT_EQ(ring.reader->next(), 0u);
    EXPECT_EQ(ring.reader->discardWaiting(), 64u) << "the entry looked at counts too";
    EXPECT_FALSE(ring.reader->next());
    EXPECT_EQ(ring.reader->discardWaiting(), 0u);
    for (uint64_t i = 64; i < 128; ++i)
        ASSERT_EQ(ring.writer->write(i, frame), RemoteRing::Written::Written)
            << "the whole ring is free again";
}

TEST(RemoteRing, AClosedRingRefusesItsWriterAndCountsWhatItHeld)
{
    // A reader whose connection closes must stop its writer, or the writer's
    // messages would go where nobody reads, counted as in flight for ever.
    RingPair ring;
    ASSERT_TRUE(ring.reader);
    const auto frame = frameBytes(0, 100);
    for (uint64_t i = 0; i < 3; ++i)
        ASSERT_EQ(ring.writer->write(i, frame), RemoteRing::Written::Written);
    ASSERT_EQ(ring.reader->next(), 0u);
    // Closing returns the number of entries left unread, again with the one next() has already
    // looked at.
    EXPECT_EQ(ring.reader->close(), 3u);
    // A closed ring gives the same answer as a full one, so a writer cannot tell them apart by
    // this result alone.
    EXPECT_EQ(ring.writer->write(3, frame), RemoteRing::Written::NoRoom);
    EXPECT_EQ(ring.writer->write(4, frame), RemoteRing::Written::NoRoom);
    EXPECT_FALSE(ring.reader->next());
    EXPECT_EQ(ring.reader->close(), 0u) << "closed once";
}

TEST(RemoteRing, AWriterWakesASleepingReaderOnce)
{
    RingPair ring;
    ASSERT_TRUE(ring.reader);
    const auto frame = frameBytes(0, 8);
    std::vector<std::byte> into(RemoteRing::kMaximumEntry);

    EXPECT_EQ(ring.writer->write(0, frame), RemoteRing::Written::Written) << "a reader that never slept";
    // The refused sleep must also leave the sleeping word clear, or the next write would ask for a
    // wake the reader does not need.
    EXPECT_FALSE(ring.reader->sleepUnlessWaiting()) << "an entry waits: read it first";
    EXPECT_EQ(ring.writer->write(1, frame), RemoteRing::Written::Written) << "still awake";
    EXPECT_EQ(ring.reader->discardWaiting(), 2u);

    ASSERT_TRUE(ring.reader->sleepUnlessWaiting());
    // The write that reports the wake also ends the recorded sleep, which is why the following one
    // reports none.
    EXPECT_EQ(ring.writer->write(2, frame), RemoteRing::Written::WrittenWakeReader);
    EXPECT_EQ(ring.writer->write(3, frame), RemoteRing::Written::Written) << "one wake packet a sleep";
    ring.reader->awake();
    EXPECT_EQ(ring.reader->discardWaiting(), 2u);

    ASSERT_TRUE(ring.reader->sleepUnlessWaiting());
    // Takes the sleep back before a writer has seen it. Left in place, it would make the next
    // write ask for a wake, as write 2 did.
    ring.reader->awake();
    EXPECT_EQ(ring.writer->write(4, frame), RemoteRing::Written::Written) << "it looks again by itself";
    EXPECT_EQ(ring.reader->discardWaiting(), 1u);

    RawRing raw(ring.writer->fd());
    // Neither 0 nor 1. The writer clears the odd value without treating it as a sleep.
    raw.setSleeping(7);
    EXPECT_EQ(ring.writer->write(5, frame), RemoteRing::Written::Written) << "only a sleep the reader said";
    EXPECT_EQ(raw.sleeping(), 0u);
}

TEST(RemoteRing, AdoptsOnlyAMemoryFileOfTheRingSealedAgainstResizing)
{
    struct Row {
        const char* name;
        // A function rather than a descriptor, so that each file is made when its row runs and is
        // handed straight to adopt().
        std::function<RemoteFd()> make;
    };
    const Row rows[] = {
        {"unsealed", [] { return memoryFile(kFileSize, 0); }},
        {"not sealable", [] { return memoryFile(kFileSize, 0, MFD_CLOEXEC); }},
        {"without the seal on seals", [] { return memoryFile(kFileSize, F_SEAL_SHRINK | F_SEAL_GROW); }},
        {"without the seal on growing", [] { return memoryFile(kFileSize, F_SEAL_SHRINK | F_SEAL_SEAL); }},
        {"a page short", [] { return memoryFile(kFileSize - 4096, kRingSeals); }},
        {"a page long", [] { return memoryFile(kFileSize + 4096, kRingSeals); }},
        {"a byte long", [] { return memoryFile(kFileSize + 1, kRingSeals); }},
        {"sealed against writing", [] { return memoryFile(kFileSize, kRingSeals | F_SEAL_WRITE); }},
        {"a pipe",
            [] {
                int ends[2];
                EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
                // The write end is closed here because the returned descriptor owns just the read
                // end.
                close(ends[1]);
                return RemoteFd(ends[0]);
            }},
        {"a file of the ring's size",
            [] {
                // O_TMPFILE makes a file without a name, so nothing has to be removed afterwards.
                // Its size is right, but it does not carry the ring's seals.
                RemoteFd fd(open(
                    std::filesystem::temp_directory_path().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
                EXPECT_TRUE(fd);
                EXPECT_EQ(ftruncate(fd.get(), kFileSize), 0);
                return fd;
            }},
        {"no descriptor", [] { return RemoteFd(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RemoteRing::adopt(row.make()), nullptr);
    }
    // The accepted case beside the refused ones. A new file is zero-filled, so head and tail are
    // both 0, which reads as an empty ring and not a broken one.
    auto ring = RemoteRing::adopt(memoryFile(kFileSize, kRingSeals));
    ASSERT_NE(ring, nullptr) << "what create() makes";
    EXPECT_FALSE(ring->next());
    EXPECT_FALSE(ring->broken());
}

TEST(RemoteRing, AReaderGivesUpARingItsWriterLeftMeaningless)
{
    constexpr uint64_t kTop = std::numeric_limits<uint64_t>::max();
    constexpr uint64_t kLap = RemoteRing::kCapacity;
    struct Entry {
        uint32_t size;
    };
    struct Row {
        const char* name;
        uint64_t head, tail;
        std::vector<Entry> entries; // laid from head on
        // The number of entries next() yields before it finds none or gives up.
        size_t readable;
        bool broken;
    };
    // In the first row the 20-byte frame takes 48 bytes from 32 before the lap's end, so its last
    // 4 bytes land at the start. In the second, head is 2^64 - 48 and 32 bytes wait. A 17-byte
    // frame needs 48 bytes and so overruns a tail at 32; after a 5-byte one it would end at 80,
    // past 64. The overlong rows put tail a whole lap ahead, to leave the size itself as the
    // reason. Rounding 0xFFFFFFFF up in 32 bits would wrap to 0 and pass for an empty frame.
    const Row rows[] = {
        {"two entries a few laps on, one across the end", 3 * kLap - 32, 3 * kLap + 32, {{20}, {0}}, 2,
            false},
        {"one entry just below the top", kTop - 47, kTop - 15, {{16}}, 1, false},
        {"tail behind head", 1024, 512, {}, 0, true},
        {"tail more than the ring ahead", 0, kLap + 16, {{0}}, 0, true},
        {"tail within an entry's header", 0, 8, {}, 0, true},
        {"tail within an entry's header, past the top", kTop - 7, kTop, {}, 0, true},
        {"an entry past tail", 0, 32, {{17}}, 0, true},
        {"an entry past tail after a good one", 0, 64, {{5}, {17}}, 1, true},
        {"an entry longer than the longest", 0, kLap, {{uint32_t(RemoteRing::kMaximumEntry + 1)}}, 0, true},
        {"an entry of almost 4 GiB", 0, kLap, {{0xFFFF'FFFFu}}, 0, true},
    };
    std::vector<std::byte> into(RemoteRing::kMaximumEntry);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto writer = RemoteRing::create();
        ASSERT_TRUE(writer);
        RawRing raw(writer->fd());
        // Positions and headers are laid before adopt(), so the reader meets them from its first
        // look.
        raw.setHead(row.head);
        raw.setTail(row.tail);
        uint64_t position = row.head;
        for (size_t i = 0; i < row.entries.size(); ++i) {
            // Sequences start at 100, so a reader that returned a zeroed or misplaced header would
            // be noticed.
            raw.setEntry(position, row.entries[i].size, 100 + i);
            position += entrySize(row.entries[i].size);
        }
        auto reader = RemoteRing::adopt(duplicate(writer->fd()));
        ASSERT_TRUE(reader);

        size_t read = 0;
        while (auto sequence = reader->next()) {
            EXPECT_EQ(*sequence, 100 + read);
            EXPECT_EQ(reader->take(into), row.entries[read].size);
            ++read;
        }
        EXPECT_EQ(read, row.readable);
        EXPECT_EQ(reader->broken(), row.broken);
        EXPECT_TRUE(reader->sleepUnlessWaiting()) << "nothing more to read, so no reason to look again";
        EXPECT_FALSE(reader->next());
        EXPECT_EQ(reader->discardWaiting(), 0u);
        // For the good entry followed by a bad one this gives 32: the head passes the first and
        // stays before the second.
        uint64_t consumed = row.head;
        for (size_t i = 0; i < row.readable; ++i)
            consumed += entrySize(row.entries[i].size);
        EXPECT_EQ(raw.head(), consumed) << "a broken ring's position stays where the last good entry ended";
    }
}

TEST(RemoteRing, AWriterGivesUpARingItsReaderLeftMeaningless)
{
    struct Row {
        const char* name;
        uint64_t head;
    };
    // The writer has written and seen taken three laps' worth, so it stands at 3 * kCapacity.
    constexpr uint64_t kWriterAt = 3 * RemoteRing::kCapacity;
    // With tail at three laps, a head 16 beyond it would mean less than nothing waits, and one a
    // lap and 16 behind it would mean more waits than the ring holds.
    const Row rows[] = {
        {"head ahead of tail", kWriterAt + 16},
        {"head more than the ring behind", kWriterAt - RemoteRing::kCapacity - 16},
        {"head at the top", std::numeric_limits<uint64_t>::max()},
    };
    const auto frame = frameBytes(0, 1000);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RingPair ring;
        ASSERT_TRUE(ring.reader);
        // 1,000 bytes take 1,024 with the header.
        for (uint64_t i = 0; i < 3 * RemoteRing::kCapacity / 1024; ++i) {
            // Each entry is consumed before the next is written, so the ring has room throughout
            // the three laps.
            ASSERT_EQ(ring.writer->write(i, frame), RemoteRing::Written::Written);
            ASSERT_TRUE(ring.reader->next());
            ring.reader->discardWaiting();
        }
        RawRing raw(ring.writer->fd());
        ASSERT_EQ(raw.tail(), kWriterAt);
        raw.setHead(row.head);
        EXPECT_EQ(ring.writer->write(1, frame), RemoteRing::Written::NoRoom);
        // This tells the refusal from that of a full ring, which answers NoRoom too but is not
        // broken.
        EXPECT_TRUE(ring.writer->broken());
        EXPECT_EQ(raw.tail(), kWriterAt) << "nothing written";
        // Restores a valid head. The writer still refuses, so its verdict does not depend on what
        // the shared memory says now.
        raw.setHead(kWriterAt);
        EXPECT_EQ(ring.writer->write(1, frame), RemoteRing::Written::NoRoom) << "given up for good";
    }
}

// A writer thread streams entries while the reader sleeps whenever it finds
// none, woken through an eventfd as a wake packet would wake it. One ring
// object serves both ends, so that ThreadSanitizer, which knows memory by its
// address, sees both threads' accesses to the same bytes.
TEST(RemoteRing, AStreamBetweenThreadsArrivesWholeWithNoWakeLost)
{
    constexpr uint64_t kEntries = 100'000;
    auto ring = RemoteRing::create();
    ASSERT_TRUE(ring);
    RemoteFd wakes(eventfd(0, EFD_CLOEXEC));
    ASSERT_TRUE(wakes);
    std::atomic<bool> stop {false};
    // Needs no atomic: the writer thread alone changes it, and it is read after join().
    uint64_t wakesSent = 0;
    // Gives 0 to 1,499 bytes: sequence 1 has 3 bytes, and sequences 0 and 500 are empty.
    auto sizeOf = [](uint64_t sequence) { return size_t(sequence * 40503u % 1500); };

    std::thread writer([&] {
        // The flag is checked on each turn, retries included, so a writer facing a full ring still
        // ends once the reader has left. Relaxed order is enough because nothing else is passed
        // through it.
        for (uint64_t sequence = 0; sequence < kEntries && !stop.load(std::memory_order_relaxed);) {
            const auto frame = frameBytes(sequence, sizeOf(sequence));
            const std::span<const std::byte> whole(frame);
            const std::span<const std::byte> rest[] = {whole.subspan(frame.size() / 3)};
            const auto result = ring->write(sequence, whole.first(frame.size() / 3), rest);
            if (result == RemoteRing::Written::NoRoom) {
                std::this_thread::yield();
                // The sequence stays as it is, so the same frame is built and offered again.
                continue;
            }
            if (result == RemoteRing::Written::WrittenWakeReader) {
                const uint64_t one = 1;
                // An eventfd adds its writes up, so a wake sent before the reader polls is kept.
                EXPECT_EQ(::write(wakes.get(), &one, sizeof one), ssize_t(sizeof one));
                ++wakesSent;
            }
            ++sequence;
        }
    });

    std::vector<std::byte> into(RemoteRing::kMaximumEntry);
    uint64_t received = 0, looks = 0;
    while (received < kEntries) {
        // Failures end the loop rather than the test, so that the writer is stopped and joined.
        if (auto sequence = ring->next()) {
            const size_t size = ring->take(into);
            // The size is compared before the bytes, and the first mismatch ends the loop, since
            // later entries would be judged against the wrong count.
            const bool whole = *sequence == received && size == sizeOf(received)
                && std::equal(into.begin(), into.begin() + long(size), frameBytes(received, size).begin());
            if (!whole) {
                ADD_FAILURE() << "entry " << received << " came as " << *sequence << " of " << size
                              << " bytes";
                break;
            }
            ++received;
            continue;
        }
        // A look that finds an entry after all may still have been seen as a
        // sleep by the writer: its wake is one the reader reads later, early.
        ++looks;
        // False means an entry arrived between next() and this call, so the reader goes back to
        // read it instead of polling.
        if (!ring->sleepUnlessWaiting())
            continue;
        // A lost wake would leave the reader here for good; a minute stands for that.
        pollfd wake {wakes.get(), POLLIN, 0};
        if (poll(&wake, 1, 60'000) != 1) {
            ADD_FAILURE() << "no wake after entry " << received;
            break;
        }
        uint64_t count;
        // Reading returns the sum of the wakes and sets it back to 0. A stale wake costs one more
        // look and loses nothing.
        EXPECT_EQ(read(wakes.get(), &count, sizeof count), ssize_t(sizeof count));
        ring->awake();
    }
    // Each way out of the loop comes through here: destroying a thread that is still joinable
    // would end the program.
    stop = true;
    writer.join();
    EXPECT_EQ(received, kEntries);
    EXPECT_LE(wakesSent, looks) << "a wake packet only for a reader that said it sleeps";
    EXPECT_FALSE(ring->broken());
}
