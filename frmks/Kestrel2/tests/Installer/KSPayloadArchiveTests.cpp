// KSPayloadArchiveTests: records written and read back, extraction onto disk, refusals that write nothing, and tree removal.
#include "KSPayloadArchive.h"
#include "KSPayloadRecordStream.h"
#include "PayloadArchiveWriter.h"
#include "ScratchDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct stat statusOf(const std::string& path)
{
    struct stat status {};
    lstat(path.c_str(), &status);
    return status;
}

mode_t modeOf(const std::string& path)
{
    return statusOf(path).st_mode & 07777;
}

int extract(const PayloadArchiveWriter& writer, const std::string& destination, int keepDirectories = 1)
{
    return ArchiveExtract(writer.archive(), destination.c_str(), keepDirectories);
}

} // namespace

TEST(KSPayloadArchive, RecordLengthsFollowTheFormulas)
{
    struct Row {
        const char* name;
        PayloadArchiveWriter writer;
        size_t formula;
        size_t expected;
    };
    const Row rows[] = {
        {"directory, 1-byte name", PayloadArchiveWriter().enter("a"), KSPayloadRecordStream::directoryRecordLength(1), 20},
        {"directory, 2-byte name", PayloadArchiveWriter().enter("ab"), KSPayloadRecordStream::directoryRecordLength(2), 20},
        {"directory, 3-byte name", PayloadArchiveWriter().enter("abc"), KSPayloadRecordStream::directoryRecordLength(3), 20},
        {"directory, 5-byte name", PayloadArchiveWriter().enter("Audio"), KSPayloadRecordStream::directoryRecordLength(5), 24},
        {"leave", PayloadArchiveWriter().enter("a").leave(), KSPayloadRecordStream::directoryRecordLength(1) + 4, 24},
        {"file, empty", PayloadArchiveWriter().file("f", ""), KSPayloadRecordStream::fileRecordLength(1, 0), 24},
        {"file, 3 bytes", PayloadArchiveWriter().file("f", "abc"), KSPayloadRecordStream::fileRecordLength(1, 3), 24},
        {"file, 4 bytes", PayloadArchiveWriter().file("f", "abcd"), KSPayloadRecordStream::fileRecordLength(1, 4), 28},
        {"link, target 'x' and its zero", PayloadArchiveWriter().link("l", "x"), KSPayloadRecordStream::linkRecordLength(1, 2), 12},
        {"link, longer target", PayloadArchiveWriter().link("Current", "Versions/A"), KSPayloadRecordStream::linkRecordLength(7, 11), 28},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.writer.stream().size(), row.expected);
        EXPECT_EQ(row.formula, row.expected);
        EXPECT_EQ(row.writer.stream().size() % 4, 0u);
    }
}

TEST(KSPayloadArchive, RecordsReadBackAsWritten)
{
    PayloadArchiveWriter writer;
    writer.enter("ORB.driver", 0755, 1'700'000'000, 250'000'000).file("Info.plist", "<plist/>", 0644, 1'700'000'001, 7).link("Current", "A").leave();
    KSPayloadRecordStream stream;
    ASSERT_EQ(stream.read(writer.archive(), 1), 0);
    ASSERT_EQ(stream.records().size(), 4u);
    const auto& records = stream.records();
    EXPECT_EQ(records[0].type, 1);
    EXPECT_EQ(records[0].mode, 0755);
    EXPECT_EQ(records[0].name, "ORB.driver");
    EXPECT_EQ(records[0].seconds, 1'700'000'000u);
    EXPECT_EQ(records[0].nanoseconds, 250'000'000u);
    EXPECT_EQ(records[1].type, 8);
    EXPECT_EQ(records[1].name, "Info.plist");
    EXPECT_EQ(std::string(records[1].contents.begin(), records[1].contents.end()), "<plist/>");
    EXPECT_EQ(records[1].nanoseconds, 7u);
    EXPECT_EQ(records[2].type, 12);
    EXPECT_EQ(records[2].target, "A");
    EXPECT_EQ(records[3].type, 6);
    EXPECT_FALSE(stream.unknownTypeFollows());
}

TEST(KSPayloadArchive, StreamsExpandWholeWhateverTheirLength)
{
    // The expansion buffer grows in steps as the data deliver bytes: lengths
    // around and well past a step must come out whole, byte for byte.
    for (size_t length : {size_t(0), size_t(65'535), size_t(65'536), size_t(300'001), size_t(1'500'000)}) {
        SCOPED_TRACE(length);
        std::string contents(length, '\0');
        for (size_t index = 0; index < length; ++index)
            contents[index] = char('a' + index * 7 % 23);
        PayloadArchiveWriter writer;
        writer.file("payload", contents);
        KSPayloadRecordStream stream;
        ASSERT_EQ(stream.read(writer.archive(), 1), 0);
        ASSERT_EQ(stream.records().size(), 1u);
        EXPECT_TRUE(std::equal(contents.begin(), contents.end(), stream.records()[0].contents.begin(),
            stream.records()[0].contents.end()));
    }
}

TEST(KSPayloadArchive, ExtractsDirectoriesFilesAndLinksWithModesAndTimes)
{
    ScratchDirectory scratch;
    PayloadArchiveWriter writer;
    writer.enter("ORB.driver", 0755, 1'700'000'000, 123'456'789)
        .enter("Contents", 0750)
        .file("orbconfig", "#!/bin/sh\n", 04755, 1'600'000'100, 999'999'999 - 999'000'000)
        .link("Current", "orbconfig")
        .leave()
        .file("README", "top", 0600)
        .leave();
    ASSERT_EQ(extract(writer, scratch.path()), 0);

    const std::string driver = scratch.path("ORB.driver");
    EXPECT_EQ(modeOf(driver), 0755u);
    // Entries made inside a directory move its modification time on; its access time stays as set.
    EXPECT_EQ(statusOf(driver).st_atim.tv_sec, 1'700'000'000);
    EXPECT_EQ(statusOf(driver).st_atim.tv_nsec, 123'456'000) << "times are kept to the microsecond";
    EXPECT_EQ(modeOf(driver + "/Contents"), 0750u);
    EXPECT_EQ(readFile(driver + "/Contents/orbconfig"), "#!/bin/sh\n");
    EXPECT_EQ(modeOf(driver + "/Contents/orbconfig"), 04755u) << "the set-user-id bit survives the change of owner";
    EXPECT_EQ(statusOf(driver + "/Contents/orbconfig").st_mtim.tv_nsec, 999'000);
    char target[64] = {};
    ASSERT_GT(readlink((driver + "/Contents/Current").c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "orbconfig");
    EXPECT_EQ(readFile(driver + "/README"), "top") << "a leave returns to the directory above";
    EXPECT_EQ(modeOf(driver + "/README"), 0600u);
}

TEST(KSPayloadArchive, EntriesTakeTheOwnerOfTheDirectoryEnteredLast)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving entries another owner needs root";
    ScratchDirectory scratch;
    ASSERT_EQ(chown(scratch.path().c_str(), 1234, 1235), 0);
    ASSERT_EQ(chown(scratch.makeDirectory("kept").c_str(), 4321, 4322), 0);
    PayloadArchiveWriter writer;
    writer.enter("new").file("a", "1").leave().enter("kept").leave().file("b", "2");
    ASSERT_EQ(extract(writer, scratch.path()), 0);
    EXPECT_EQ(statusOf(scratch.path("new")).st_uid, 1234u);
    EXPECT_EQ(statusOf(scratch.path("new/a")).st_gid, 1235u);
    EXPECT_EQ(statusOf(scratch.path("b")).st_uid, 4321u) << "a leave keeps the owner of the directory entered last";
}

TEST(KSPayloadArchive, DestinationIsCheckedAndItsMissingDirectoriesTakeTheirParentsStatus)
{
    ScratchDirectory scratch;
    PayloadArchiveWriter writer;
    writer.file("f", "x");
    struct Row {
        const char* name;
        std::string destination;
        int expected;
    };
    const Row rows[] = {
        {"relative", "Library/Audio", ENOENT},
        {"a '..' component", scratch.path("a/../b"), ENOENT},
        {"a '.' component", scratch.path("./b"), ENOENT},
        {"empty", "", ENOENT},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(extract(writer, row.destination), row.expected);
    }
    EXPECT_FALSE(pathExists(scratch.path("a")));
    EXPECT_FALSE(pathExists(scratch.path("b")));

    ASSERT_EQ(chmod(scratch.path().c_str(), 0751), 0);
    ASSERT_EQ(extract(writer, scratch.path() + "//Library/Audio/"), 0);
    EXPECT_EQ(modeOf(scratch.path("Library")), 0751u);
    EXPECT_EQ(modeOf(scratch.path("Library/Audio")), 0751u);
    EXPECT_EQ(readFile(scratch.path("Library/Audio/f")), "x");

    struct stat before = statusOf(scratch.path("Library/Audio"));
    ASSERT_EQ(extract(PayloadArchiveWriter(), scratch.path("Library/Audio")), 0);
    EXPECT_EQ(statusOf(scratch.path("Library/Audio")).st_mtim.tv_sec, before.st_mtim.tv_sec) << "existing components are left alone";
}

TEST(KSPayloadArchive, MalformedArchivesAreRefusedWithNothingWritten)
{
    auto withHeader = [](uint32_t t, uint32_t c, std::vector<uint8_t> rest) {
        std::vector<uint8_t> bytes {uint8_t(t >> 24), uint8_t(t >> 16), uint8_t(t >> 8), uint8_t(t), uint8_t(c >> 24), uint8_t(c >> 16),
            uint8_t(c >> 8), uint8_t(c)};
        bytes.insert(bytes.end(), rest.begin(), rest.end());
        return bytes;
    };
    PayloadArchiveWriter good;
    good.enter("a").file("f", "contents");
    const std::vector<uint8_t> goodArchive = good.archive();
    std::vector<uint8_t> truncated(goodArchive.begin(), goodArchive.end() - 4);
    std::vector<uint8_t> corrupted = goodArchive;
    corrupted[corrupted.size() / 2] ^= 0xFF;

    // A file record whose D runs past the stream: 64 KiB claimed, 4 given.
    PayloadArchiveWriter fileTooLong;
    fileTooLong.enter("a").raw({0, 8, 0x01, 0xA4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 'f', 0, 'x', 'y', 'z', 'w'});
    PayloadArchiveWriter nameTooLong;
    nameTooLong.enter("a").raw({0, 1, 0x01, 0xED, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 'n', 0, 0, 0});
    PayloadArchiveWriter linkWithoutZero;
    linkWithoutZero.enter("a").raw({0, 12, 0x01, 0xED, 0, 1, 0, 3, 'l', 'a', 'b', 'c'});
    PayloadArchiveWriter shortRecord;
    shortRecord.enter("a").raw({0, 8});

    struct Row {
        const char* name;
        std::vector<uint8_t> archive;
        int expected;
    };
    const Row rows[] = {
        {"T larger than the data expand to", good.archive(uint32_t(good.stream().size() + 8 + 4)), EBADMSG},
        {"T smaller than the data expand to", good.archive(uint32_t(good.stream().size() + 8 - 4)), EBADMSG},
        {"T below the header", good.archive(4), EBADMSG},
        {"C past the end of the archive", withHeader(16, 4096, {0, 0, 0, 0}), EBADMSG},
        {"C below the header", withHeader(8, 2, {}), EBADMSG},
        {"shorter than a header", {0, 0, 0, 8}, EBADMSG},
        {"compressed data cut short", truncated, EBADMSG},
        {"compressed data corrupted", corrupted, EBADMSG},
        {"not XZ at all", withHeader(12, 12, {1, 2, 3, 4}), EBADMSG},
        {"name with a slash", PayloadArchiveWriter().enter("a").file("../../etc/passwd", "x").archive(), EBADMSG},
        {"name '..'", PayloadArchiveWriter().enter("a").enter("..").file("f", "x").archive(), EBADMSG},
        {"name '.'", PayloadArchiveWriter().enter("a").link(".", "/etc").archive(), EBADMSG},
        {"empty name", PayloadArchiveWriter().enter("a").file("", "x").archive(), EBADMSG},
        {"name with a zero byte", PayloadArchiveWriter().enter("a").file(std::string_view("f\0g", 3), "x").archive(), EBADMSG},
        {"file contents past the stream", fileTooLong.archive(), EBADMSG},
        {"name past the stream", nameTooLong.archive(), EBADMSG},
        {"link target without its zero", linkWithoutZero.archive(), EBADMSG},
        {"record shorter than its header", shortRecord.archive(), EBADMSG},
        {"leave above the destination", PayloadArchiveWriter().enter("a").leave().leave().file("escaped", "x").archive(), EBADMSG},
        {"path past 1023 bytes", PayloadArchiveWriter().enter("a").file(std::string(1100, 'n'), "x").archive(), ENAMETOOLONG},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchDirectory scratch;
        const std::string destination = scratch.path("Library/Audio");
        EXPECT_EQ(ArchiveExtract(row.archive, destination.c_str(), 1), row.expected);
        EXPECT_FALSE(pathExists(scratch.path("Library"))) << "not even the destination was created";
    }
}

TEST(KSPayloadArchive, UnknownRecordTypeStopsAfterTheEntriesBeforeIt)
{
    ScratchDirectory scratch;
    PayloadArchiveWriter writer;
    writer.enter("a").file("before", "1").raw({0, 3, 0, 0}).file("after", "2");
    EXPECT_EQ(extract(writer, scratch.path()), ENOSYS);
    EXPECT_EQ(readFile(scratch.path("a/before")), "1");
    EXPECT_FALSE(pathExists(scratch.path("a/after")));
}

TEST(KSPayloadArchive, FileThatCannotBeWrittenWhollyLeavesNothingBehind)
{
    ScratchDirectory scratch;
    PayloadArchiveWriter writer;
    writer.file("big", std::string(64 * 1024, 'b'));
    // A file-size limit makes the kernel accept only part of the write.
    struct rlimit previous;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = previous;
    limit.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    int result = extract(writer, scratch.path());
    setrlimit(RLIMIT_FSIZE, &previous);
    signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(result, EIO);
    EXPECT_FALSE(pathExists(scratch.path("big")));
}

TEST(KSPayloadArchive, ExistingDirectoryTakesAddedModeBitsAndOnlyANewerTime)
{
    struct Row {
        const char* name;
        uint16_t recordMode;
        uint32_t recordSeconds;
        mode_t expectedMode;
        time_t expectedSeconds;
    };
    const time_t existingSeconds = 1'650'000'000;
    const Row rows[] = {
        {"mode 0 changes neither mode nor times", 0, 1'700'000'000, 0700, existingSeconds},
        {"bits are added, a newer time applied", 0055, 1'700'000'000, 0755, 1'700'000'000},
        {"an older time is not applied", 0005, 1'600'000'000, 0705, existingSeconds},
        {"only 06777 is applied", 01070, 1'600'000'000, 0770, existingSeconds},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchDirectory scratch;
        const std::string directory = scratch.makeDirectory("d");
        ASSERT_EQ(chmod(directory.c_str(), 0700), 0);
        const timespec times[2] {{existingSeconds, 0}, {existingSeconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, directory.c_str(), times, 0), 0);
        PayloadArchiveWriter writer;
        writer.enter("d", row.recordMode, row.recordSeconds);
        ASSERT_EQ(extract(writer, scratch.path()), 0);
        EXPECT_EQ(modeOf(directory), row.expectedMode);
        EXPECT_EQ(statusOf(directory).st_mtim.tv_sec, row.expectedSeconds);
    }
}

TEST(KSPayloadArchive, KeepDirectoriesDecidesWhetherADirectoryIsClearedFirst)
{
    for (int keep : {0, 1}) {
        SCOPED_TRACE(keep ? "kept" : "cleared");
        ScratchDirectory scratch;
        scratch.write("ORB.driver/old", "stale");
        PayloadArchiveWriter writer;
        writer.enter("ORB.driver").file("new", "fresh");
        ASSERT_EQ(extract(writer, scratch.path(), keep), 0);
        EXPECT_EQ(pathExists(scratch.path("ORB.driver/old")), keep == 1);
        EXPECT_EQ(readFile(scratch.path("ORB.driver/new")), "fresh");
    }
}

TEST(KSPayloadArchive, LinksInTheTreeAreReplacedNeverFollowed)
{
    using Build = std::function<PayloadArchiveWriter(const std::string& outside)>;
    struct Row {
        const char* name;
        Build build;
        const char* plantedLink;   // below the destination, pointing outside it; null for none
    };
    const Row rows[] = {
        {"planted link where a directory is entered", [](const std::string&) { return PayloadArchiveWriter().enter("Contents").file("f", "x"); },
            "Contents"},
        {"planted link where a file is written", [](const std::string&) { return PayloadArchiveWriter().file("victim", "x"); }, "victim"},
        {"link made by an entry, then entered",
            [](const std::string& outside) { return PayloadArchiveWriter().link("Contents", outside).enter("Contents").file("f", "x"); },
            nullptr},
        {"link made by an entry, then written",
            [](const std::string& outside) { return PayloadArchiveWriter().link("victim", outside + "/victim").file("victim", "x"); }, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchDirectory scratch;
        const std::string outside = scratch.makeDirectory("outside");
        const std::string outsideFile = scratch.write("outside/victim", "untouched");
        const std::string destination = scratch.makeDirectory("destination");
        if (row.plantedLink) {
            const std::string target = std::string(row.plantedLink) == "victim" ? outsideFile : outside;
            ASSERT_EQ(symlink(target.c_str(), (destination + "/" + row.plantedLink).c_str()), 0);
        }
        ASSERT_EQ(extract(row.build(outside), destination), 0);
        EXPECT_EQ(readFile(outsideFile), "untouched");
        EXPECT_FALSE(pathExists(outside + "/f"));
        EXPECT_EQ(readFile(destination + (pathExists(destination + "/victim") ? "/victim" : "/Contents/f")), "x");
    }
}

TEST(KSPayloadArchive, DeleteRemovesATreeButNothingALinkOrHardLinkReaches)
{
    ScratchDirectory scratch;
    const std::string outsideFile = scratch.write("outside/kept", "kept");
    ASSERT_EQ(chmod(outsideFile.c_str(), 0640), 0);
    scratch.write("tree/a/b/file", "x");
    ASSERT_EQ(symlink(outsideFile.c_str(), scratch.path("tree/a/link").c_str()), 0);
    ASSERT_EQ(symlink("/nonexistent/target", scratch.path("tree/dangling").c_str()), 0);
    ASSERT_EQ(symlink(scratch.path("outside").c_str(), scratch.path("tree/dirlink").c_str()), 0);
    // A hard link shares the inode: a mode change before the unlink would show outside.
    const std::string shared = scratch.write("outside/shared", "s");
    ASSERT_EQ(chmod(shared.c_str(), 0600), 0);
    ASSERT_EQ(link(shared.c_str(), scratch.path("tree/a/hardlink").c_str()), 0);

    EXPECT_EQ(ArchiveDelete(scratch.path("tree").c_str()), 0);
    EXPECT_FALSE(pathExists(scratch.path("tree")));
    EXPECT_EQ(readFile(outsideFile), "kept");
    EXPECT_EQ(modeOf(outsideFile), 0640u);
    EXPECT_EQ(modeOf(shared), 0600u) << "entries are removed without a mode change first";
    EXPECT_TRUE(pathExists(scratch.path("outside")));

    EXPECT_EQ(ArchiveDelete(scratch.path("nothing/here").c_str()), 0);
    EXPECT_EQ(ArchiveDelete(scratch.path("outside/..").c_str()), EINVAL);
    EXPECT_TRUE(pathExists(scratch.path("outside/kept")));
    ASSERT_EQ(symlink(outsideFile.c_str(), scratch.path("lonelink").c_str()), 0);
    EXPECT_EQ(ArchiveDelete(scratch.path("lonelink").c_str()), 0);
    EXPECT_TRUE(pathExists(outsideFile));
}
