// ZLDebugTests: line joining, entries, headers, dumps and the way lines reach the ring.
#include "ZLDebug.h"
#include "ZLLogCapture.h"
#include "tracebuffer.h"

#include "platform/Defaults/testing/ChildTests.h"
#include "platform/Mach/Mach.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using Texts = std::vector<std::string>;

TEST(ZLDebug, ImplicitEntriesMakeOneRecordPerLine)
{
    struct Row {
        const char* name;
        // Each row logs through its own function, so joining, splitting and suppression all run
        // against a capture that starts empty.
        void (*log)();
        Texts texts;
    };
    const Row rows[] = {
        {"two calls at one level join", [] { ZLLogf(1, "one "); ZLLogf(1, "line\n"); }, {"one line\n"}},
        {"another level ends the line", [] { ZLLogf(1, "first"); ZLLogf(3, "second\n"); }, {"first\n", "second\n"}},
        {"two lines in one call", [] { ZLLogf(2, "a\nb\n"); }, {"a\n", "b\n"}},
        {"a lone newline", [] { ZLLogf(0, "\n"); }, {"\n"}},
        {"repeats suppressed", [] {
             // Both calls pass the option, and a repeat is judged against the line just before it;
             // the next row shows that a different line in between lets the text through again.
             ZLLogfWithOptions(1, ZLLogOptionSuppressRepeats, "same\n");
             ZLLogfWithOptions(1, ZLLogOptionSuppressRepeats, "same\n");
         }, {"same\n"}},
        {"a different text lets the repeat through", [] {
             ZLLogfWithOptions(1, ZLLogOptionSuppressRepeats, "twice\n");
             ZLLogfWithOptions(1, ZLLogOptionSuppressRepeats, "other\n");
             ZLLogfWithOptions(1, ZLLogOptionSuppressRepeats, "twice\n");
         }, {"twice\n", "other\n", "twice\n"}},
        {"ZLLog is %s", [] { ZLLog(1, "100%\n"); }, {"100%\n"}},
        {"a thread's open line is written as it ends", [] { std::thread([] { ZLLogf(1, "unfinished"); }).join(); },
            {"unfinished\n"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ZLLogCapture capture;
        row.log();
        ZLLogf(4, "\n"); // Ends whatever line is open, at another level.
        Texts texts = capture.texts();
        // Removes the record of the newline logged above. It stands alone because no row logs at
        // level 4, so it cannot have joined a row's open line.
        texts.pop_back();
        EXPECT_EQ(texts, row.texts);
    }
}

TEST(ZLDebug, HeadersNameTimeProcessThreadAndLevel)
{
    ZLLogCapture capture;
    ZLLogf(1, "text\n");
    // A level without a name gets no level word: the text follows the closing bracket directly,
    // where level 1 puts "INFO: ".
    ZLLogf(7, "unknown level\n");
    auto records = capture.records();
    ASSERT_EQ(records.size(), 2u);
    char tid[16];
    // The header prints the thread id in upper-case hexadecimal but the process id in decimal, so
    // the two are built differently for the pattern.
    std::snprintf(tid, sizeof tid, "%X", unsigned(gettid()));
    std::regex shape("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} HDXLogTests\\[" + std::to_string(getpid()) + ":"
        + tid + "\\]: INFO: text\n");
    EXPECT_TRUE(std::regex_match(records[0].record, shape)) << records[0].record;
    EXPECT_NE(records[1].record.find(tid + std::string("]: unknown level\n")), std::string::npos) << records[1].record;
}

TEST(ZLDebug, MultiLineEntriesCommitAsOneRecord)
{
    ZLLogCapture capture;
    ZLLogEntry* entry = ZLLogEntryCreate(3);
    ZLLogEntryf(entry, "first\n");
    ZLLogEntryf(entry, "second\n");
    ZLLogEntryCommit(entry);
    // An entry committed without any text leaves no record.
    ZLLogEntryCommit(ZLLogEntryCreate(3));
    ZLLogEntry* cancelled = ZLLogEntryCreate(3);
    ZLLogEntryf(cancelled, "never\n");
    ZLLogEntryCancel(cancelled);
    ZLLogEntry* bare = ZLLogEntryCreate(1);
    ZLLogEntryDisableHeader(bare);
    // The text has no newline, yet the record expected below ends in one: committing completes the
    // last line.
    ZLLogEntryf(bare, "no header");
    ZLLogEntryCommit(bare);
    // Null entries are accepted by the calls below and add no record.
    ZLLogEntryf(nullptr, "ignored");
    ZLLogEntryCommit(nullptr);
    EXPECT_FALSE(ZLShowLogEntry(nullptr));

    auto records = capture.records();
    // Of the four entries made, the empty and the cancelled one leave nothing.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].text, "first\nsecond\n");
    EXPECT_EQ(records[0].level, 3);
    EXPECT_EQ(records[1].record, "no header\n");
}

TEST(ZLDebug, HexDumpsLineUpTheirCharacterColumn)
{
    uint8_t bytes[64] = {};
    // Twenty bytes, "A" to "T", make one full row of 16 and a partial row of 4.
    for (int index = 0; index < 20; ++index)
        bytes[index] = uint8_t('A' + index);
    struct Row {
        const char* name;
        const uint8_t* address;
        size_t count;
        uint32_t options;
        Texts texts;
    };
    uint8_t zeros[64] = {};
    // The first three rows stay zero and the fourth is filled with the character "1". A count of
    // 64 thus gives one star for three rows and then the row at offset 30 hexadecimal, while 48
    // ends in zero rows and prints nothing, not even the star.
    for (int index = 48; index < 64; ++index)
        zeros[index] = 0x31;
    const Row rows[] = {
        {"a full row and a padded partial row", bytes, 20, ZLLogMemNoBanner | ZLLogMemRelativeOffsets,
            {"00000000:  4142 4344 4546 4748  494A 4B4C 4D4E 4F50  'ABCDEFGHIJKLMNOP'\n",
                "00000010:  5152 5354                                 'QRST'\n"}},
        {"a short dump has no padding", bytes, 5, ZLLogMemNoBanner | ZLLogMemRelativeOffsets,
            {"00000000:  4142 4344 45  'ABCDE'\n"}},
        {"zero rows collapse to a star", zeros, 64, ZLLogMemNoBanner | ZLLogMemRelativeOffsets | ZLLogMemCollapseZeroRows,
            {"*\n", "00000030:  3131 3131 3131 3131  3131 3131 3131 3131  '1111111111111111'\n"}},
        {"trailing zero rows print nothing", zeros, 48, ZLLogMemNoBanner | ZLLogMemRelativeOffsets | ZLLogMemCollapseZeroRows,
            {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ZLLogCapture capture;
        ZLLogMemWithOptions(1, row.address, row.count, row.options);
        // The partial second row is padded so that its characters begin under those of the full
        // row. A dump of five bytes has no full row to line up with and gets no padding.
        EXPECT_EQ(capture.texts(), row.texts);
    }
    ZLLogCapture capture;
    ZLLogMemWithOptions(1, bytes, 4, 0);
    ASSERT_FALSE(capture.texts().empty());
    // Only the start is compared, since the address that follows differs from run to run.
    EXPECT_EQ(capture.texts()[0].rfind("Displaying 4 bytes from 0x", 0), 0u);
}

TEST(ZLDebug, DumpsMachRightsAndMessages)
{
    using namespace platform::mach;
    PortName port = MACH_PORT_NULL;
    ASSERT_EQ(allocate(Right::Receive, &port), KERN_SUCCESS);
    // The send right is made from the receive right under the same name, which gives the 1/1 at
    // the start of the line expected below.
    ASSERT_EQ(insertRight(port, port, MACH_MSG_TYPE_MAKE_SEND), KERN_SUCCESS);
    ZLLogCapture capture;
    ZLLogMachPortRights(1, port, "signal");
    // A name without any rights shows -1 in each place, and a null label also drops the comma
    // before it.
    ZLLogMachPortRights(1, 0x5555, nullptr);
    char expected[64];
    std::snprintf(expected, sizeof expected, "port: %X, 1/1/0/0/0, signal\n", port);
    ASSERT_EQ(capture.texts().size(), 2u);
    EXPECT_EQ(capture.texts()[0], expected);
    EXPECT_EQ(capture.texts()[1], "port: 5555, -1/-1/-1/-1/-1\n");

    // The descriptors lie directly behind the body, where the dump walks them in order; the whole
    // message takes the 56 bytes that the first line reports.
    struct Message {
        MessageHeader header;
        MessageBody body;
        PortDescriptor port;
        OOLDescriptor memory;
    } message;
    const char data[] = "0123";
    message.header.bits = machMsghBits(MACH_MSG_TYPE_COPY_SEND, MACH_MSG_TYPE_MAKE_SEND_ONCE) | MACH_MSGH_BITS_COMPLEX;
    message.header.size = sizeof message;
    message.header.remotePort = 0x10;
    message.header.localPort = 0x20;
    message.header.id = 9;
    message.body.descriptorCount = 2;
    message.port.name = 0x30;
    message.port.disposition = MACH_MSG_TYPE_MOVE_SEND;
    // This has to be real, readable memory, because the dump follows the address and prints the
    // four bytes behind it. The port names are only printed as numbers.
    message.memory.address = reinterpret_cast<uintptr_t>(data);
    message.memory.size = 4;
    message.memory.deallocate = 1;
    capture.clear();
    ZLLogMachMessage(1, "msg ", &message.header);
    char oolLine[80];
    std::snprintf(oolLine, sizeof oolLine, "  1: OOL, 0x%llX, 4 (1 VIRTUAL_COPY, dealloc)\n",
        static_cast<unsigned long long>(message.memory.address));
    EXPECT_EQ(capture.texts(), (Texts{"msg id: 9, local: 20 (15 MAKE_SEND_ONCE), remote: 10 (13 COPY_SEND), complex, size: 56\n",
        "  0: PORT, 30 (11 MOVE_SEND)\n", oolLine, "00000000:  3031 3233  '0123'\n"}));

    // A thousand descriptors cannot fit into 56 bytes, so following this count would read far past
    // the message.
    message.body.descriptorCount = 1000;
    capture.clear();
    ZLLogMachMessage(1, nullptr, &message.header);
    ASSERT_EQ(capture.texts().size(), 2u) << "a forged count is refused, not walked";
}

TEST(ZLDebug, ShortensPathsBesideTheLibrary)
{
    std::string own = __FILE__;
    // Cutting at the last "/tests/" leaves the folder that holds both "tests" and "src", so the
    // expected paths hold wherever the sources are built.
    std::string tests = own.substr(0, own.rfind("/tests/"));
    struct Row {
        const char* name;
        std::string path;
        std::string shortened;
    };
    const Row rows[] = {
        {"relative paths stay", "relative/file.cpp", "relative/file.cpp"},
        {"a file beside the logging module", tests + "/src/Log/Other.cpp", "Other.cpp"},
        {"a sibling folder", tests + "/src/Queues/HDXDispatchQueue.cpp", "Queues/HDXDispatchQueue.cpp"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(std::string(ZLLogPath(row.path.c_str())), row.shortened);
    }
}

TEST(ZLDebug, ThresholdDropsLowerLevels)
{
    ZLLogCapture capture;
    // With this setting level 4 is shut off and level 5 still passes; both the query and the
    // logging call have to agree on that.
    ZLSetLog(9);
    EXPECT_FALSE(ZLShowLog(4));
    EXPECT_TRUE(ZLShowLog(5));
    ZLLogf(4, "dropped\n");
    ZLLogf(5, "kept\n");
    // The setting belongs to the process and not to the capture, so leaving it would silence the
    // low levels that other tests log at.
    ZLSetLog(0);
    EXPECT_EQ(capture.texts(), Texts{"kept\n"});
}

// A process picks its ring at the first line it logs, and tests before this
// one may have logged: the lines go to the ring from a process of their own.
TEST(ZLDebug, LinesReachTheRingAndAFloodLeavesTheOverrunMarker)
{
    // The leading "z" is what the child test checks before it goes on.
    const std::string ring = "z" + std::to_string(getpid());
    EXPECT_EQ(platform::defaults::testing::runChildTests(
                  "ZLDebugOwnRing.*", "HDX_LOG_RING", ring, std::chrono::seconds(60)),
        0);
    // The child removes the ring it made, unless it stopped before; "IOAudio-vl-" is the object's prefix.
    shm_unlink(("/IOAudio-vl-" + ring).c_str());
}

TEST(ZLDebugOwnRing, DISABLED_LinesReachTheRingAndAFloodLeavesTheOverrunMarker)
{
    const char* named = std::getenv("HDX_LOG_RING");
    // Run by hand without this name, the test stops here before it recreates and drains a ring
    // that belongs to something else.
    ASSERT_TRUE(named && named[0] == 'z') << "run from ZLDebug.LinesReachTheRingAndAFloodLeavesTheOverrunMarker";
    const std::string ring = named;
    ASSERT_EQ(ZLLogRingName(), ring);
    // The ring is made before the first line is logged, so the logger joins this one and the
    // reader starts with it empty.
    tracebuffer_t reader = tracebuffer_create(ring.c_str(), 0, false, true);
    ASSERT_NE(reader, nullptr);
    ZLLogf(2, "into the ring\n");
    // One line larger than the whole queue overruns it at once.
    ZLLogf(2, "%s\n", std::string(300000, 'f'));
    ZLLogf(2, "after\n");
    // The records are read straight afterwards, so the queued lines have to be in the ring by
    // then.
    ZLLogFlush();
    std::vector<std::string> records;
    while (tracebuffer_read(reader, [&](const char* bytes, size_t length, bool) { records.emplace_back(bytes, length); })) { }
    // Destroyed before the checks, because a failing ASSERT returns at once and would leave the
    // ring behind.
    tracebuffer_destroy(reader);
    // The flood adds one marker and no part of its own text, so three lines still give three
    // records.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_NE(records[0].find("NOTICE: into the ring\n"), std::string::npos);
    EXPECT_EQ(records[1], "WRITE OVERRUN\n") << "in place of the line that did not fit";
    EXPECT_NE(records[2].find("NOTICE: after\n"), std::string::npos) << "a line that fits ends the overrun";
}
