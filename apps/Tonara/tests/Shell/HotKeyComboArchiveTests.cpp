// HotKeyComboArchiveTests: combinations through their archive, and what a writer of the defaults cannot slip in.
#include "HotKeyComboArchive.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/Foundation/FoundationErrors.h"
#include "platform/Foundation/KeyedArchiver.h"
#include "platform/Foundation/URL.h"

using namespace platform::foundation;

namespace {

// Sends key combinations through a keyed archive and back, then gives the reader archives built by
// hand. Reading has three outcomes: a combination, an empty answer for a sound dictionary that
// makes no combination, and a Cocoa error for an archive that is refused. The hand-made archives
// go through comboPlist() and archived() rather than MWHotKeyCombo, so they can carry values it
// would not accept.
constexpr int64_t kKeyCodeA = 0;
constexpr uint64_t kCommand = 0x100000;
constexpr uint64_t kShiftOption = 0x20000 | 0x80000;

// A failure to archive is recorded and empty data returned, so the caller goes on without touching
// a missing value.
Data archived(const Value& root, PropertyListFormat format = PropertyListFormat::Binary)
{
    auto data = KeyedArchiver::archivedData(root, format);
    EXPECT_TRUE(data) << data.error().message;
    return data ? *data : Data();
}

Dictionary comboPlist(int64_t keyCode, uint64_t modifiers)
{
    return Dictionary {{"keyCode", keyCode}, {"modifiers", static_cast<int64_t>(modifiers)}};
}

} // namespace

TEST(HotKeyComboArchive, ACombinationReadsBackEqual)
{
    // Key code 0 is a real key, so a reader that took zero for a missing entry would fail the
    // first pair.
    for (const auto& [keyCode, modifiers] : {std::pair {kKeyCodeA, kCommand}, std::pair {int64_t {122}, kShiftOption}}) {
        SCOPED_TRACE(keyCode);
        const MWHotKeyCombo combo = *MWHotKeyCombo::initWithKeyCode(keyCode, modifiers);
        auto data = archivedPlistRepresentation(combo);
        ASSERT_TRUE(data) << data.error().message;
        // The reader refuses anything above this size, so whatever the writer produces has to stay
        // within it.
        EXPECT_LE(data->size(), kMaxHotKeyComboArchiveSize);
        auto again = hotKeyComboFromArchivedData(*data);
        ASSERT_TRUE(again) << again.error().message;
        EXPECT_EQ(*again, combo);
    }
}

TEST(HotKeyComboArchive, WhatMakesNoCombinationIsAbsentOrRefused)
{
    // The padding alone is as long as the limit, so the whole archive exceeds it. The combination
    // beside it stays valid, which leaves size as the reason for the refusal.
    Dictionary padded = comboPlist(kKeyCodeA, kCommand);
    padded.set("padding", std::string(kMaxHotKeyComboArchiveSize, 'x'));
    Dictionary extra = comboPlist(kKeyCodeA, kCommand);
    extra.set("note", "written by a newer version");

    struct Row {
        const char* name;
        Data archive;
        std::optional<int64_t> errorCode;   // None: read, with `combo` as the answer.
        std::optional<MWHotKeyCombo> combo;
    };
    // Key code 128 and the empty dictionary sit in well-formed archives, so they give an empty
    // answer and no error. Errors are for archives whose size, classes, root or bytes are wrong.
    const Row rows[] = {
        {"keys it does not know beside a combination", archived(Value(extra)), std::nullopt,
            MWHotKeyCombo::initWithKeyCode(kKeyCodeA, kCommand)},
        {"the XML form", archived(Value(comboPlist(kKeyCodeA, kCommand)), PropertyListFormat::XML), std::nullopt,
            MWHotKeyCombo::initWithKeyCode(kKeyCodeA, kCommand)},
        {"an empty dictionary", archived(Value(Dictionary())), std::nullopt, std::nullopt},
        {"a key code out of range", archived(Value(comboPlist(128, kCommand))), std::nullopt, std::nullopt},
        {"an archive larger than any combination", archived(Value(padded)), kCoderReadCorruptError, std::nullopt},
        {"a class beyond property lists", archived(Value(Dictionary {{"keyCode", Value(URL::fileURL("/x"))}})),
            kCoderReadCorruptError, std::nullopt},
        {"a root that is no dictionary", archived(Value(Array {0, 0})), kCoderReadCorruptError, std::nullopt},
        {"bytes that are no archive", Data {'b', 'p', 'l', 'i', 's', 't'}, kCoderReadCorruptError, std::nullopt},
        {"no bytes", Data(), kCoderReadCorruptError, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto read = hotKeyComboFromArchivedData(row.archive);
        if (row.errorCode) {
            // Stops here on a successful read, which has no error to ask for below.
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error().domain, kCocoaErrorDomain);
            EXPECT_EQ(read.error().code, *row.errorCode) << read.error().message;
        } else {
            ASSERT_TRUE(read) << read.error().message;
            // Both sides are optionals, so an empty answer matches only a row that expects none.
            EXPECT_EQ(*read, row.combo);
        }
    }
}
