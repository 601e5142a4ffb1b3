// HDXLogSourceTests: record parsing, saved logs and the live source's loss marker.
#include "HDXFileLogSource.h"
#include "HDXLiveLogSource.h"
#include "tracebuffer.h"

#include "platform/Foundation/Array.h"
#include "platform/Foundation/Dictionary.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

using platform::foundation::Value;

namespace {

std::string text(const Value& entry, const char* key)
{
    const Value* value = entry.dictionary()->find(key);
    return value && value->string() ? *value->string() : std::string("<none>");
}

// An entry without a level gives -1, because 0 is a real level.
int level(const Value& entry)
{
    const Value* value = entry.dictionary()->find(HDXLogEntryLevel);
    return value ? int(value->number()->int64Value()) : -1;
}

} // namespace

TEST(HDXLogSource, ParsesLevelHeaderAndContent)
{
    struct Row {
        const char* name;
        std::string record;
        // False when the record must yield a null value; the fields after it are then not looked
        // at.
        bool entry;
        int level;
        std::string header;
        std::string content;
    };
    // The order of the markers decides the split, not their position. In "h: TEST: a: DEBUG: b"
    // the marker of level 0, DEBUG, is tried first and found, so "h: TEST: a" becomes the header.
    // Content gets a final newline unless it has one. Bytes that are not UTF-8 empty the header,
    // but in the content they turn into the replacement character U+FFFD.
    const Row rows[] = {
        {"a warning", "2025-03-01 14:02:07.345 app[1:A]: WARNING: disk", true, 3, "2025-03-01 14:02:07.345 app[1:A]", "disk\n"},
        {"content keeps its newline", "h: ERROR: x\n", true, 4, "h", "x\n"},
        {"markers are tried in level order", "h: TEST: a: DEBUG: b", true, 0, "h: TEST: a", "b\n"},
        {"no marker", "plain text", true, -1, "<none>", "plain text\n"},
        {"file transfers are skipped", "x]: INFO: FILE[1] data", false, 0, "", ""},
        {"in either case", "x]: info: fdat[1] data", false, 0, "", ""},
        {"a header that is not UTF-8", "\xff\xfe: INFO: ok", true, 1, "", "ok\n"},
        {"content that is not UTF-8", "h: INFO: \xff", true, 1, "h", "\xEF\xBF\xBD\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Value entry = HDXLogSource::entryForBuffer(row.record.data(), row.record.size());
        ASSERT_EQ(!entry.isNull(), row.entry);
        // A skipped record has no dictionary for the helpers below to read.
        if (!row.entry)
            continue;
        EXPECT_EQ(level(entry), row.level);
        EXPECT_EQ(text(entry, HDXLogEntryHeader), row.header);
        EXPECT_EQ(text(entry, HDXLogEntryContent), row.content);
    }
}

TEST(HDXFileLogSource, JoinsIndentedLinesToTheEntryBefore)
{
    // The process id keeps test processes that run side by side from sharing a file.
    std::string path = "/tmp/hdxlog-" + std::to_string(getpid()) + ".log";
    {
        // The inner block closes the stream, so all of the text is in the file before the source
        // opens it.
        std::ofstream file(path);
        file << "h1: INFO: first\n  continued\n\nh2: ERROR: second\n";
    }
    auto source = HDXFileLogSource::initWithPath(path);
    // The file is gone before the first entry is read, so the source must go on with what it
    // opened.
    std::remove(path.c_str());
    ASSERT_TRUE(source.ok());
    Value first = source.value()->readNextEntry();
    Value second = source.value()->readNextEntry(5.0);
    EXPECT_TRUE(source.value()->readNextEntry().isNull());
    ASSERT_FALSE(first.isNull());
    // The indented line joins the first entry with its indent kept. The blank line after it adds
    // nothing to the content and makes no entry of its own: h2 comes second and the third read is
    // null.
    EXPECT_EQ(text(first, HDXLogEntryContent), "first\n  continued\n");
    EXPECT_EQ(level(second), 4);

    EXPECT_FALSE(HDXFileLogSource::initWithPath("/nonexistent/log").ok());
    std::string bad = "/tmp/hdxlog-bad-" + std::to_string(getpid()) + ".log";
    {
        std::ofstream file(bad);
        file << "\xff\xfe";
    }
    EXPECT_FALSE(HDXFileLogSource::initWithPath(bad).ok()) << "not UTF-8";
    std::remove(bad.c_str());
}

// In its own process (gtest_discover_tests), so the ring name is this test's.
TEST(HDXLiveLogSource, MarksLossesBeforeTheNextRecordButNotTheFirst)
{
    std::string ring = "l" + std::to_string(getpid());
    // create() takes no ring name, so the variable has to be set before the source is made for it
    // to read the ring this test writes to.
    setenv("HDX_LOG_RING", ring.c_str(), 1);
    tracebuffer_t writer = tracebuffer_create(ring.c_str(), 0, false, true);
    ASSERT_NE(writer, nullptr);
    // Overflow before the source reads anything: its first record has the
    // loss flag, and gets no marker.
    for (int index = 0; index <= 2048; ++index)
        ASSERT_GT(tracebuffer_write(writer, "h: INFO: old", 12), 0);
    auto source = HDXLiveLogSource::create();
    // 2049 records were written and 2048 can be read, so exactly one was lost. Each must come back
    // as "old"; a marker among them would fail the content check, since its content is no string.
    for (int index = 0; index < 2048; ++index) {
        Value entry = source->readNextEntry(0);
        ASSERT_FALSE(entry.isNull());
        ASSERT_EQ(text(entry, HDXLogEntryContent), "old\n");
    }
    // The ring is now empty. Draining it first makes the next overflow one that happens after the
    // source has begun to read.
    EXPECT_TRUE(source->readNextEntry(0).isNull());
    // Now an overflow while reading: a marker, then the record.
    for (int index = 0; index <= 2048; ++index)
        ASSERT_GT(tracebuffer_write(writer, "h: INFO: new", 12), 0);
    Value marker = source->readNextEntry(0);
    ASSERT_FALSE(marker.isNull());
    const Value* content = marker.dictionary()->find(HDXLogEntryContent);
    ASSERT_TRUE(content && content->array());
    EXPECT_EQ(content->array()->size(), 5u);
    EXPECT_EQ(*(*content->array())[2].string(), "************************ DATA WAS LOST *************************");
    // The marker does not use up the record that revealed the loss; the next read delivers it.
    EXPECT_EQ(text(source->readNextEntry(0), HDXLogEntryContent), "new\n");
    tracebuffer_destroy(writer);
    setenv("HDX_LOG_RING", "off", 1); // Back to no ring, as every test runs.
}
