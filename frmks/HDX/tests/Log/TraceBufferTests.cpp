// TraceBufferTests: ring geometry and byte layout, loss, ordering, two writer processes and forged rings.
#include "tracebuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// A ring name of this process and test, so parallel test processes never meet.
std::string uniqueRing(const char* tag)
{
    // A tag has to stay short, because tracebuffer_create returns null for a name over its limit,
    // as the last test here shows with one of 33 characters.
    return std::string("t") + std::to_string(getpid()) + "-" + tag;
}

struct Record {
    std::string text;
    // Set on the first record delivered after a loss: something before this record is missing,
    // while the text itself is whole.
    bool lost = false;
};

// Reading consumes. Each tracebuffer_read delivers one record and frees its blocks, and false
// means the ring is empty, so a second call returns only what was written in between. Tests use
// this both to inspect the ring and to empty it.
std::vector<Record> readAll(tracebuffer_t ring)
{
    std::vector<Record> records;
    while (tracebuffer_read(ring, [&](const char* bytes, size_t length, bool lost) {
        // The explicit length keeps empty records as records of their own, and the string copy
        // stays valid after the read has zeroed the blocks.
        records.push_back(Record{std::string(bytes, length), lost});
    })) { }
    return records;
}

// The child side of the two-process test: runs before main() when asked.
const bool s_childRan = [] {
    // An ordinary run has no such variable, so this returns false and main() goes on to the tests.
    // Once the variable is set, each path below ends in _exit, so the child neither runs tests of
    // its own nor destroys statics of a program that is only half initialised.
    const char* ring = std::getenv("TRACE_CHILD_RING");
    if (!ring)
        return false;
    tracebuffer_t buffer = tracebuffer_connect(ring, false);
    if (!buffer)
        _exit(3);
    // The 400 records here and the parent's 400 stay below the 2048 blocks of the smallest ring,
    // so neither writer can push out a record of the other.
    for (int index = 0; index < 400; ++index) {
        std::string text = "child " + std::to_string(index);
        // Exit code 4 tells a failed write from a failed connect, which is 3; the parent accepts
        // only 0.
        if (tracebuffer_write(buffer, text.data(), text.size()) < 0)
            _exit(4);
    }
    tracebuffer_destroy(buffer);
    _exit(0);
}();

// The ring of a handle, read through its own mapping of the object.
struct Mapping {
    void* address = nullptr;
    size_t length = 0;
    explicit Mapping(const std::string& ring)
    {
        // A second, read-only view shows the raw bytes without tracebuffer_read, which would free
        // and zero the very blocks a test wants to look at. Being shared, it also follows later
        // writes, so one Mapping serves a whole test.
        int fd = shm_open(("/IOAudio-vl-" + ring).c_str(), O_RDONLY, 0);
        EXPECT_GE(fd, 0);
        struct stat status {};
        fstat(fd, &status);
        // The size comes from the object itself, so the mapping covers the page rounding behind
        // the last block too.
        length = size_t(status.st_size);
        address = mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
        // The mapping stays valid after its descriptor is closed; only munmap in the destructor
        // ends it.
        close(fd);
    }
    ~Mapping() { munmap(address, length); }
    const uint8_t* bytes() const { return static_cast<const uint8_t*>(address); }
    template<typename T>
    T at(size_t offset) const
    {
        // Copying through memcpy allows offsets that are not aligned for T.
        T value;
        std::memcpy(&value, bytes() + offset, sizeof value);
        return value;
    }
    uint32_t state(uint32_t block) const
    {
        // Each 64-bit word holds 32 two-bit states, with the lowest block in the highest bits.
        // Block 33 is in the word at byte 64 + 8 = 72, and its shift is 62 - 2 = 60.
        uint64_t word = at<uint64_t>(64 + (block / 32) * 8);
        return uint32_t((word >> (62 - 2 * (block % 32))) & 3);
    }
};

// The header a ring of `geometry` is created with.
TraceBufferHeader soundHeader(const TraceBufferGeometry& geometry)
{
    // Value initialisation leaves the flags and the rest of the header zero; the layout test
    // expects bytes 28 to 63 to be zero.
    TraceBufferHeader header{};
    header.length = geometry.length;
    header.blockCount = geometry.blockCount;
    header.bitmapOffset = 64;
    // The blocks follow the bitmap directly: in the smallest ring they begin at 64 + 512 = 576.
    header.blocksOffset = 64 + geometry.bitmapSize;
    header.blockSize = 64;
    header.maxRecord = 4096;
    return header;
}

// An empty region of `geometry` with its header written, for forging ring states.
std::vector<uint64_t> emptyRegion(const TraceBufferGeometry& geometry)
{
    // The 64-bit elements give the region the alignment its bitmap words need, and the length is a
    // whole number of pages, so dividing by 8 loses nothing. The zero fill marks every block free.
    // Element 8 is byte 64, the first bitmap word, which is why the tests below forge states from
    // memory[8] on.
    std::vector<uint64_t> memory(geometry.length / 8);
    const TraceBufferHeader header = soundHeader(geometry);
    std::memcpy(memory.data(), &header, sizeof header);
    return memory;
}

} // namespace

TEST(TraceBuffer, GeometryFollowsTheRequestedSize)
{
    long page = sysconf(_SC_PAGESIZE);
    struct Row {
        const char* name;
        size_t requested;
        uint32_t blocks;
        // Two bits per block, in whole words, rounded up to a multiple of 64 bytes: 2048 blocks
        // need exactly 512 bytes, while 2049 need 65 words, or 520 bytes, and so get 576.
        uint32_t bitmap;
    };
    const Row rows[] = {
        {"the log ring", 1048576, 16384, 4096},
        {"small sizes get the minimum", 4096, 2048, 512},
        {"the minimum exactly", 131072, 2048, 512},
        {"just above the minimum", 131073, 2049, 576},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TraceBufferGeometry geometry = tracebuffer_geometry(row.requested);
        EXPECT_EQ(geometry.blockCount, row.blocks);
        EXPECT_EQ(geometry.bitmapSize, row.bitmap);
        uint64_t raw = 64 + uint64_t(row.bitmap) + uint64_t(row.blocks) * 64;
        // The length is rounded up to whole pages of the running system, so the expectation is
        // computed from the page size and not written down.
        EXPECT_EQ(geometry.length, (raw + page - 1) / page * page);
    }
    if (page == 4096) {
        // 64 + 4096 + 1048576 bytes end 4160 bytes past the megabyte, which takes two more pages
        // of 4096.
        EXPECT_EQ(tracebuffer_geometry(1048576).length, 1048576u + 8192u);
    }
}

TEST(TraceBuffer, HeaderAndRecordsKeepTheirByteLayout)
{
    std::string name = uniqueRing("layout");
    // A requested size of 0 gives the minimum of 2048 blocks. The last argument asks for a new
    // ring even if the name exists, so leftovers of an earlier run cannot disturb the offsets
    // checked below.
    tracebuffer_t ring = tracebuffer_create(name.c_str(), 0, false, true);
    ASSERT_NE(ring, nullptr);
    EXPECT_STREQ(tracebuffer_shm_name(ring), ("IOAudio-vl-" + name).c_str());
    std::string text(100, 'x');
    // Neighbouring bytes differ, so text stored or read one byte off fails the comparison.
    for (size_t index = 0; index < text.size(); ++index)
        text[index] = char('a' + index % 26);
    ASSERT_EQ(tracebuffer_write(ring, text.data(), text.size()), 100);

    Mapping map(name);
    struct Field {
        const char* name;
        size_t offset;
        uint32_t value;
    };
    TraceBufferGeometry geometry = tracebuffer_geometry(0);
    const Field fields[] = {
        {"flags", 0, 0},
        {"length", 4, geometry.length},
        {"block count", 8, 2048},
        {"bitmap offset", 12, 64},
        {"block area offset", 16, 64 + 512},
        {"block size", 20, 64},
        {"maximum record", 24, 4096},
    };
    for (const Field& field : fields) {
        SCOPED_TRACE(field.name);
        EXPECT_EQ(map.at<uint32_t>(field.offset), field.value);
    }
    EXPECT_TRUE(std::all_of(map.bytes() + 28, map.bytes() + 64, [](uint8_t byte) { return byte == 0; }));

    // 100 bytes: 52 in the first block, 48 in a second one; blocks 0 and 1,
    // states in the top bits of the first bitmap word.
    EXPECT_EQ(map.state(0), kTraceBlockFirst);
    EXPECT_EQ(map.state(1), kTraceBlockFurther);
    // The shift leaves the pairs of blocks 0 and 1: binary 10 for a first block, 11 for a further
    // one.
    EXPECT_EQ(map.at<uint64_t>(64) >> 60, 0b1011u);
    const size_t first = 64 + 512;
    // A first block begins with an 8-byte stamp, a 2-byte length and a 2-byte next index, which
    // leaves 64 - 12 = 52 bytes of text. A further block has only the next index in front and so
    // carries 62.
    EXPECT_GT(map.at<uint64_t>(first), 1600000000000000u) << "microseconds since 1970";
    EXPECT_EQ(map.at<uint16_t>(first + 8), 100);
    EXPECT_EQ(map.at<uint16_t>(first + 10), 1);
    EXPECT_EQ(std::memcmp(map.bytes() + first + 12, text.data(), 52), 0);
    EXPECT_EQ(map.at<uint16_t>(first + 64), 0) << "the last block's next index";
    EXPECT_EQ(std::memcmp(map.bytes() + first + 64 + 2, text.data() + 52, 48), 0);

    auto records = readAll(ring);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, text);
    EXPECT_EQ(map.state(0), kTraceBlockFree);
    // 128 bytes are both blocks of the record, so this also covers the further block, whose state
    // is not checked separately.
    EXPECT_TRUE(std::all_of(map.bytes() + first, map.bytes() + first + 128, [](uint8_t byte) { return byte == 0; }))
        << "read blocks are zeroed";
    tracebuffer_destroy(ring);
}

TEST(TraceBuffer, RecordsTakeBlocksByLength)
{
    std::string name = uniqueRing("blocks");
    tracebuffer_t ring = tracebuffer_create(name.c_str(), 0, false, true);
    ASSERT_NE(ring, nullptr);
    struct Row {
        const char* name;
        size_t length;
        // The first block holds 52 bytes and each further one 62. For 4096 bytes, 4044 remain
        // after the first block; 65 further blocks hold 4030 of them and a 66th takes the last 14,
        // which makes 67.
        uint32_t blocks;
        // The write returns the bytes it stored, not the bytes it was given: 5000 comes back as
        // 4096. An empty record returns 0, so only a negative result means failure.
        ssize_t stored;
    };
    const Row rows[] = {
        {"fits the first block", 52, 1, 52},
        {"one byte more", 53, 2, 53},
        {"the maximum", 4096, 67, 4096},
        {"cut to the maximum", 5000, 67, 4096},
        {"empty", 0, 1, 0},
    };
    Mapping map(name);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The block count is asked for the length after the cut, since tracebuffer_write shortens
        // a longer text before storing it.
        EXPECT_EQ(tracebuffer_blocks_for_length(std::min<size_t>(row.length, 4096)), row.blocks);
        std::string text(row.length, 'q');
        EXPECT_EQ(tracebuffer_write(ring, text.data(), text.size()), row.stored);
        uint32_t used = 0;
        for (uint32_t block = 0; block < 2048; ++block)
            used += map.state(block) != kTraceBlockFree;
        EXPECT_EQ(used, row.blocks);
        // This also empties the ring, so the next row counts its used blocks from zero.
        auto records = readAll(ring);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].text.size(), size_t(row.stored));
    }
    tracebuffer_destroy(ring);
}

TEST(TraceBuffer, FullRingDropsTheOldestAndReportsTheLossOnce)
{
    std::string name = uniqueRing("full");
    tracebuffer_t ring = tracebuffer_create(name.c_str(), 0, false, true);
    ASSERT_NE(ring, nullptr);
    // 2048 one-block records fill the ring; one more pushes out the oldest.
    for (int index = 0; index <= 2048; ++index) {
        std::string text = "record " + std::to_string(index);
        ASSERT_GT(tracebuffer_write(ring, text.data(), text.size()), 0);
    }
    auto records = readAll(ring);
    // The ring takes 2049 writes and keeps 2048 records. The loss is reported on the oldest
    // survivor, because that is where the gap lies.
    ASSERT_EQ(records.size(), 2048u);
    EXPECT_EQ(records.front().text, "record 1");
    EXPECT_TRUE(records.front().lost);
    EXPECT_EQ(records.back().text, "record 2048");
    EXPECT_EQ(std::count_if(records.begin(), records.end(), [](const Record& r) { return r.lost; }), 1);
    tracebuffer_destroy(ring);
}

TEST(TraceBuffer, EqualStampsReadLowestBlockFirst)
{
    TraceBufferGeometry geometry = tracebuffer_geometry(0);
    const TraceBufferHeader header = soundHeader(geometry);
    std::vector<uint64_t> memory = emptyRegion(geometry);
    auto* bytes = reinterpret_cast<uint8_t*>(memory.data());
    // Two one-block records with one stamp, in blocks 5 and 3.
    for (uint32_t block : {5u, 3u}) {
        uint8_t* at = bytes + header.blocksOffset + block * 64;
        uint64_t stamp = 1000;
        uint16_t length = 1;
        std::memcpy(at, &stamp, 8);
        std::memcpy(at + 8, &length, 2);
        at[12] = uint8_t('0' + block);
        // For block 3 the shift is 56 and for block 5 it is 52, both in the first bitmap word.
        // Or-ing keeps the pair that the other pass has set.
        memory[8] |= uint64_t(kTraceBlockFirst) << (62 - 2 * block);
    }
    // The ring works on this memory in place, so the vector has to outlive the handle and must not
    // be resized while the ring is open.
    tracebuffer_t ring = tracebuffer_open_region(memory.data(), geometry.length);
    ASSERT_NE(ring, nullptr);
    auto records = readAll(ring);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].text, "3");
    EXPECT_EQ(records[1].text, "5");
    tracebuffer_destroy(ring);
}

TEST(TraceBuffer, ReadsOldestFirstAcrossBitmapWordsAndNothingPastTheLastBlock)
{
    // 2053 blocks: the last bitmap word holds five, and the page behind the
    // ring leaves room for the blocks its other pairs would name.
    TraceBufferGeometry geometry = tracebuffer_geometry(131072 + 5 * 64);
    ASSERT_EQ(geometry.blockCount, 2053u);
    const TraceBufferHeader header = soundHeader(geometry);
    std::vector<uint64_t> memory = emptyRegion(geometry);
    auto* bytes = reinterpret_cast<uint8_t*>(memory.data());
    auto setState = [&](uint32_t block, uint32_t state) {
        // Block 2052 lands in word 8 + 64 at shift 62 - 2 * 4 = 54. States are only or-ed in, so a
        // block's state can be set just once.
        memory[8 + block / 32] |= uint64_t(state) << (62 - 2 * (block % 32));
    };
    // One-block records at word edges, oldest last in the bitmap, each among
    // neighbours in the other states.
    const uint32_t blocks[] = {2052, 63, 32, 31, 0};
    // The index gives both stamp and letter: block 2052 gets stamp 100 and "a", block 0 gets 104
    // and "e". A reader that merely followed the bitmap would return the letters backwards.
    for (size_t index = 0; index < std::size(blocks); ++index) {
        uint8_t* at = bytes + header.blocksOffset + blocks[index] * 64;
        uint64_t stamp = 100 + index;
        uint16_t length = 1;
        std::memcpy(at, &stamp, 8);
        std::memcpy(at + 8, &length, 2);
        at[12] = uint8_t('a' + index);
        setState(blocks[index], kTraceBlockFirst);
    }
    // Block 1 shares a word with block 0, and block 30 with block 31. Neither state starts a
    // record, so the reader has to pick out the first blocks among them.
    setState(1, kTraceBlockFurther);
    setState(30, kTraceBlockClaimed);
    // Pairs past block 2052 name no block of the ring: never read, though
    // the zeroed bytes behind them would pass for empty records.
    for (uint32_t block = 2053; block < 2080; ++block)
        setState(block, kTraceBlockFirst);
    tracebuffer_t ring = tracebuffer_open_region(memory.data(), geometry.length);
    ASSERT_NE(ring, nullptr);
    std::vector<std::string> order;
    for (const Record& record : readAll(ring))
        order.push_back(record.text);
    EXPECT_EQ(order, (std::vector<std::string> {"a", "b", "c", "d", "e"}));
    tracebuffer_destroy(ring);
}

TEST(TraceBuffer, TwoProcessesWriteOneRing)
{
    std::string name = uniqueRing("two");
    tracebuffer_t ring = tracebuffer_create(name.c_str(), 0, false, true);
    ASSERT_NE(ring, nullptr);
    // The child gets this variable and nothing else as its environment.
    std::string variable = "TRACE_CHILD_RING=" + name;
    std::vector<char*> environment{variable.data(), nullptr};
    char self[] = "/proc/self/exe";
    char* arguments[] = {self, nullptr};
    pid_t child = 0;
    // The child is this same test binary. It finds the variable while its statics are initialised
    // and writes its records there.
    ASSERT_EQ(posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, arguments, environment.data()), 0);
    for (int index = 0; index < 400; ++index) {
        std::string text = "parent " + std::to_string(index);
        ASSERT_GT(tracebuffer_write(ring, text.data(), text.size()), 0);
    }
    int status = 0;
    // The child must have ended before the ring is read; otherwise the 800 records might not all
    // be there yet.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    auto records = readAll(ring);
    ASSERT_EQ(records.size(), 800u);
    std::map<std::string, int> next{{"parent", 0}, {"child", 0}};
    for (const Record& record : records) {
        auto space = record.text.find(' ');
        std::string who = record.text.substr(0, space);
        ASSERT_TRUE(next.count(who)) << record.text;
        // How the two writers interleave is left open; what counts is that each one's own numbers
        // rise without gaps or repeats.
        EXPECT_EQ(std::stoi(record.text.substr(space + 1)), next[who]++) << "each writer's records oldest first";
        EXPECT_FALSE(record.lost);
    }
    tracebuffer_destroy(ring);
}

TEST(TraceBuffer, ExistingRingsAreJoinedOrRecreated)
{
    std::string name = uniqueRing("again");
    tracebuffer_t first = tracebuffer_create(name.c_str(), 0, false, false);
    ASSERT_NE(first, nullptr);
    ASSERT_GT(tracebuffer_write(first, "kept", 4), 0);

    struct stat status {};
    ASSERT_EQ(stat(("/dev/shm/IOAudio-vl-" + name).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u) << "owner only";

    tracebuffer_t joined = tracebuffer_create(name.c_str(), 0, false, false);
    ASSERT_NE(joined, nullptr);
    // Reading through the second handle consumes "kept", which was written through the first: both
    // handles work on one ring.
    EXPECT_EQ(readAll(joined).size(), 1u) << "without recreate the existing ring is connected to";
    // This record gives the recreated ring something to lose, so finding it empty below means
    // something.
    ASSERT_GT(tracebuffer_write(first, "gone", 4), 0);
    tracebuffer_destroy(joined);

    tracebuffer_t fresh = tracebuffer_create(name.c_str(), 0, false, true);
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(readAll(fresh).empty()) << "recreated rings start empty";
    tracebuffer_destroy(fresh);
    tracebuffer_destroy(first);
    // Connecting, unlike creating, never makes a ring, so null shows that the name itself is gone.
    EXPECT_EQ(tracebuffer_connect(name.c_str(), false), nullptr) << "the owner unlinked it";
}

TEST(TraceBuffer, RefusesForgedGeometry)
{
    TraceBufferGeometry geometry = tracebuffer_geometry(0);
    struct Row {
        const char* name;
        // Each row changes one field of an otherwise sound header, so a refusal can only come from
        // that field.
        void (*forge)(TraceBufferHeader&);
    };
    const Row rows[] = {
        {"length beyond the object", [](TraceBufferHeader& h) { h.length += 4096; }},
        {"more blocks than the length holds", [](TraceBufferHeader& h) { h.blockCount *= 2; }},
        {"block size", [](TraceBufferHeader& h) { h.blockSize = 128; }},
        {"maximum record", [](TraceBufferHeader& h) { h.maxRecord = 65535; }},
        {"bitmap offset", [](TraceBufferHeader& h) { h.bitmapOffset = 0; }},
        {"block area overlapping the bitmap", [](TraceBufferHeader& h) { h.blocksOffset = 64; }},
        {"no blocks", [](TraceBufferHeader& h) { h.blockCount = 0; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string name = uniqueRing("forged");
        std::string path = "/IOAudio-vl-" + name;
        int fd = shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        // The object gets its true size, so the row that adds 4096 to the header's length claims a
        // page that does not exist.
        ASSERT_EQ(ftruncate(fd, geometry.length), 0);
        TraceBufferHeader header = soundHeader(geometry);
        row.forge(header);
        ASSERT_EQ(pwrite(fd, &header, sizeof header, 0), ssize_t(sizeof header));
        close(fd);
        tracebuffer_t ring = tracebuffer_connect(name.c_str(), false);
        EXPECT_EQ(ring, nullptr);
        // Destroying null does nothing; should a forged ring be accepted after all, this releases
        // it before the next row.
        tracebuffer_destroy(ring);
        // All rows use one name, and O_EXCL makes the next shm_open fail while the object still
        // exists.
        shm_unlink(path.c_str());
    }
}

TEST(TraceBuffer, DropsRecordsWhoseChainsLeaveTheRing)
{
    TraceBufferGeometry geometry = tracebuffer_geometry(0);
    struct Row {
        const char* name;
        uint16_t length;
        uint16_t next;
        uint16_t furtherNext;
        uint32_t furtherState;
    };
    const Row rows[] = {
        {"next index beyond the ring", 100, 5000, 0, kTraceBlockFurther},
        {"chain that loops on itself", 200, 1, 1, kTraceBlockFurther},
        {"further block not published", 100, 1, 0, kTraceBlockFree},
        {"length beyond the maximum", 5000, 1, 0, kTraceBlockFurther},
        {"chain longer than the length", 40, 1, 0, kTraceBlockFurther},
        {"chain shorter than the length", 200, 1, 0, kTraceBlockFurther},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const TraceBufferHeader header = soundHeader(geometry);
        std::vector<uint64_t> memory = emptyRegion(geometry);
        auto* bytes = reinterpret_cast<uint8_t*>(memory.data());
        uint8_t* first = bytes + header.blocksOffset;
        uint64_t stamp = 1;
        std::memcpy(first, &stamp, 8);
        std::memcpy(first + 8, &row.length, 2);
        std::memcpy(first + 10, &row.next, 2);
        std::memcpy(first + 64, &row.furtherNext, 2);
        // Block 0 starts the record and block 1 continues it in the row's state. A length of 100
        // needs exactly these two blocks, 52 + 48 bytes; 40 would need only the first, and 200
        // would need four, although the chain ends or loops at block 1.
        memory[8] = (uint64_t(kTraceBlockFirst) << 62) | (uint64_t(row.furtherState) << 60);
        tracebuffer_t ring = tracebuffer_open_region(memory.data(), geometry.length);
        ASSERT_NE(ring, nullptr);
        EXPECT_TRUE(readAll(ring).empty()) << "the torn record is dropped, not followed";
        // The ring stays usable and reports the dropped record as a loss.
        ASSERT_EQ(tracebuffer_write(ring, "after", 5), 5);
        // No record was delivered by the read above, so the loss is still owed and goes to the
        // next record that arrives.
        auto records = readAll(ring);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].text, "after");
        EXPECT_TRUE(records[0].lost);
        tracebuffer_destroy(ring);
    }
}

TEST(TraceBuffer, ARecordDroppedForWantOfRoomIsReportedAsALoss)
{
    TraceBufferGeometry geometry = tracebuffer_geometry(0);
    std::vector<uint64_t> memory = emptyRegion(geometry);
    // Every block claimed by writers still at work: no room, nothing to discard.
    uint64_t* bitmap = memory.data() + 8;
    const size_t words = geometry.blockCount / 32;
    // Hex 5 is binary 0101, so each pair reads 01, the claimed state. 2048 blocks take 64 words,
    // so the fill covers the whole bitmap.
    std::fill(bitmap, bitmap + words, 0x5555555555555555u);
    tracebuffer_t ring = tracebuffer_open_region(memory.data(), geometry.length);
    ASSERT_NE(ring, nullptr);
    // A full ring normally discards its oldest record to make room, but claimed blocks belong to
    // unfinished records and may not be taken, so the new record is the one dropped.
    EXPECT_EQ(tracebuffer_write(ring, "dropped", 7), -1);

    std::fill(bitmap, bitmap + words, 0u); // The other writers gave their blocks back.
    ASSERT_EQ(tracebuffer_write(ring, "after", 5), 5);
    auto records = readAll(ring);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, "after");
    EXPECT_TRUE(records[0].lost) << "the reader learns that a record is missing";
    tracebuffer_destroy(ring);
}

TEST(TraceBuffer, NullHandlesDoNothing)
{
    EXPECT_EQ(tracebuffer_write(nullptr, "x", 1), -1);
    EXPECT_FALSE(tracebuffer_read(nullptr, [](const char*, size_t, bool) {}));
    EXPECT_STREQ(tracebuffer_shm_name(nullptr), "");
    // Callers may therefore destroy the result of a failed create or connect without checking it
    // first.
    tracebuffer_destroy(nullptr);
    EXPECT_EQ(tracebuffer_create("a-name-far-too-long-for-the-limit", 0, false, false), nullptr);
}
