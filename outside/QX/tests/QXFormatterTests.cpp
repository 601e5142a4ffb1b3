// QXFormatterTests: the scaled and hertz formatters both ways, unsafe formats, and the announcement recorder.
#include "QXFormatter.h"

#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "AXAnnounce.h"

namespace {

QXScaledFormatter balanceFormatter()
{
    return QXScaledFormatter(100, "Right% .0f%%", "Centered", "Left% .0f%%");
}

} // namespace

TEST(QXScaledFormatter, ScalesAndPicksTheZeroAndNegativeFormats)
{
    struct Row {
        const char* name;
        double value;
        const char* shown;
    };
    // The zero format is chosen by what would be displayed, not by the exact value: 0.004 scales
    // to 0.4, which rounds to 0 and shows "Centered", while 0.006 scales to 0.6 and shows as 1.
    const Row rows[] = {
        {"right", 0.5, "Right 50%"},
        {"left shows the magnitude", -0.25, "Left 25%"},
        {"zero", 0, "Centered"},
        {"what rounds to zero on the right", 0.004, "Centered"},
        {"what rounds to zero on the left", -0.004, "Centered"},
        {"just beyond", 0.006, "Right 1%"},
        {"not a number shows nothing", NAN, ""},
    };
    auto formatter = balanceFormatter();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(formatter.stringForDouble(row.value), row.shown);
    }
    // Without the optional formats, the one format shows every value.
    QXScaledFormatter plain(1, "% .1f dB");
    // -3.25 is exact in binary and so a true tie at one decimal, which rounds to the even digit,
    // -3.2. The minus sign takes the place of the blank that the space flag leaves before 0.0.
    EXPECT_EQ(plain.stringForDouble(-3.25), "-3.2 dB");
    EXPECT_EQ(plain.stringForDouble(0), " 0.0 dB");
}

TEST(QXScaledFormatter, ReadsBackWhatItShowsAndPlainNumbers)
{
    struct Row {
        const char* name;
        const char* text;
        std::optional<double> value;
    };
    // Text in the negative format gets its sign back, so "Left 25%" is -25 / 100 = -0.25, while a
    // bare number keeps the sign it was typed with. Blank text gives no value rather than zero.
    const Row rows[] = {
        {"its own right", "Right 50%", 0.5},
        {"its own left", "Left 25%", -0.25},
        {"the zero format", "Centered", 0.0},
        {"a bare number is scaled back", "30", 0.3},
        {"a number with the shared suffix only", "30%", 0.3},
        {"a signed bare number", "-30", -0.3},
        {"words", "somewhat left", std::nullopt},
        {"nothing", "  ", std::nullopt},
    };
    auto formatter = balanceFormatter();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto read = formatter.doubleForString(row.text);
        // Stops the test on a mismatch, so row.value is sure to hold a number when it is
        // dereferenced below.
        ASSERT_EQ(read.has_value(), row.value.has_value());
        if (read) {
            EXPECT_DOUBLE_EQ(*read, *row.value);
        }
    }
}

TEST(QXScaledFormatter, AnOffsetShiftsTheValueBeforeScalingBothWays)
{
    QXScaledFormatter percent(100, "%.0f%%");
    percent.setOffset(-0.5);
    // (0.75 - 0.5) * 100 = 25, and reading undoes the steps in reverse: 25 / 100 + 0.5 = 0.75.
    // Scaling before the offset would give 74.5 instead.
    EXPECT_EQ(percent.stringForDouble(0.75), "25%");
    ASSERT_TRUE(percent.doubleForString("25%"));
    EXPECT_DOUBLE_EQ(*percent.doubleForString("25%"), 0.75);
    // A broken offset would shift every value out of sight.
    percent.setOffset(NAN);
    // The offset falls back to 0; the earlier -0.5 is not kept.
    EXPECT_EQ(percent.offset(), 0);
}

TEST(QXScaledFormatter, FormatsThatWouldReadMissingArgumentsAreReplaced)
{
    struct Row {
        const char* name;
        const char* format;
        bool safe;
    };
    // A format must consume exactly one double. %s would take it for a pointer, %n would write
    // through one, and a star width would read an extra int.
    const Row rows[] = {
        {"one float", "% .2f Hz", true},
        {"escaped percent only around it", "%% %.0f%%", true},
        {"no conversion", "Level", false},
        {"two conversions", "%f %f", false},
        {"a text conversion", "%s", false},
        {"a write-back conversion", "%n", false},
        {"an integer conversion", "%d", false},
        {"a width too wide", "%999f", false},
        {"a star width", "%*f", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(QXScaledFormatter::isSafeFormat(row.format), row.safe);
        QXScaledFormatter formatter(1, row.format);
        EXPECT_EQ(formatter.format(), row.safe ? row.format : "%g");
        EXPECT_FALSE(formatter.stringForDouble(1.5).empty());
    }
    // A scale of 0 would show every value as zero and leave nothing to divide by when reading
    // back, so 1 takes its place.
    QXScaledFormatter zeroScale(0, "%g");
    EXPECT_EQ(zeroScale.scale(), 1.0);
}

TEST(QXHertzFormatter, HertzAndKilohertzBothWays)
{
    struct Row {
        const char* name;
        double hertz;
        const char* shown;
    };
    // The unit is picked after rounding: 999.6 becomes 1000 and shows as "1 kHz", not "1000 Hz".
    // 12345 is 12.345 kHz, cut to one place as 12.3.
    const Row rows[] = {
        {"low", 20, "20 Hz"},
        {"rounded", 440.4, "440 Hz"},
        {"rounds up into kilohertz", 999.6, "1 kHz"},
        {"kilohertz with two places", 1250, "1.25 kHz"},
        {"trailing zeros dropped", 1500, "1.5 kHz"},
        {"ten kilohertz and up with one place", 12345, "12.3 kHz"},
        {"not a number", INFINITY, ""},
    };
    QXHertzFormatter formatter;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(formatter.stringForDouble(row.hertz), row.shown);
    }
    // The unit is read without regard to case, a lone k is enough to multiply by 1000, and a
    // number without a unit is taken as hertz.
    EXPECT_EQ(formatter.doubleForString("1.5 kHz"), 1500.0);
    EXPECT_EQ(formatter.doubleForString("440 hz"), 440.0);
    EXPECT_EQ(formatter.doubleForString("2k"), 2000.0);
    EXPECT_EQ(formatter.doubleForString("880"), 880.0);
    EXPECT_FALSE(formatter.doubleForString("loud"));
}

TEST(AXAnnounce, TheRecorderKeepsAnnouncementsInOrderFromAnyThread)
{
    // The recorder's list is static and outlives a single test, so it is emptied before counting.
    AXAnnouncementRecorder::clear();
    AXAnnounce("No matches", AXAnnouncementPriorityHigh);
    // Joining at once fixes this announcement's place after the first one.
    std::thread([] { AXAnnounce("1.5 kHz"); }).join();
    AXAnnounce("");
    // The empty announcement leaves no entry, and one made without a priority is recorded with 50.
    EXPECT_EQ(AXAnnouncementRecorder::announcements(),
        (std::vector<AXAnnouncement>{{"No matches", 90}, {"1.5 kHz", 50}}));
    // Together with the two already kept, this makes kMaxKept + 7 announcements, so the oldest
    // seven are dropped. Counting starts at 0, which makes the last text kMaxKept + 4.
    for (size_t i = 0; i < AXAnnouncementRecorder::kMaxKept + 5; ++i)
        AXAnnounce(std::to_string(i));
    auto kept = AXAnnouncementRecorder::announcements();
    ASSERT_EQ(kept.size(), AXAnnouncementRecorder::kMaxKept);
    EXPECT_EQ(kept.back().text, std::to_string(AXAnnouncementRecorder::kMaxKept + 4));
}
