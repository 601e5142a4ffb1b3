// HDXStreamTests: value ranges, basic and ranged streams: archives, rates, readable forms, identity.
#include "HDXBasicStream.h"
#include "HDXRangedStream.h"
#include "HDXValueRange.h"

#include <gtest/gtest.h>

namespace {

// Builds a format with one frame per packet and all channels in each frame: 16 bits and 2 channels
// give 4 bytes per frame and per packet. The flags do not alter these sizes, even when they mark
// the samples as non-interleaved.
AudioStreamBasicDescription format(double rate, UInt32 flags, UInt32 bits, UInt32 channels, AudioFormatID id = kAudioFormatLinearPCM)
{
    return {rate, id, flags, bits / 8 * channels, 1, bits / 8 * channels, channels, bits, 0};
}

} // namespace

// Being a range means just that the two ends differ, so a reversed pair counts as one. Validity is
// separate: it fails for the reversed pair and for a range that starts at 0.
TEST(HDXValueRange, DescribesAndValidates)
{
    struct Row {
        double min, max;
        const char* description;
        const char* rate;
        bool isRange, isValid;
    };
    const Row rows[] = {
        {44100, 44100, "44100", "44.1kHz", false, true},
        {0, 48000, "0 - 48000", "0 - 48kHz", true, false},
        {8000, 96000, "8000 - 96000", "8 - 96kHz", true, true},
        {96000, 8000, "96000 - 8000", "96 - 8kHz", true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.description);
        HDXValueRange range(row.min, row.max);
        EXPECT_EQ(range.description(), row.description);
        EXPECT_EQ(range.descriptionForSampleRate(), row.rate);
        EXPECT_EQ(range.isRange(), row.isRange);
        EXPECT_EQ(range.isValid(), row.isValid);
    }
    // The two zeros are equal as doubles, yet the ranges must differ, so identity is stricter than
    // comparing the ends numerically.
    EXPECT_NE(HDXValueRange(0.0, 1.0), HDXValueRange(-0.0, 1.0));
    double rates[] = {8000, 44100, 96000, 192000};
    // Both ends are inclusive: 8000 and 96000 are kept and 192000 is dropped.
    EXPECT_EQ(HDXValueRange(8000, 96000).containedValues(rates), (std::vector<double> {8000, 44100, 96000}));
}

// The three sizes differ, 16, 40 and 56 bytes, so an archive of one type is refused by the other
// two. The filler bytes describe no real format but are still accepted at the right length.
TEST(HDXStreams, ArchivesAcceptOnlyTheirExactSize)
{
    struct Row {
        const char* name;
        size_t size;
        bool range, basic, ranged;
    };
    const Row rows[] = {
        {"15", 15, false, false, false}, {"16", 16, true, false, false}, {"17", 17, false, false, false},
        {"39", 39, false, false, false}, {"40", 40, false, true, false}, {"41", 41, false, false, false},
        {"56", 56, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<uint8_t> bytes(row.size, 0x11);
        EXPECT_EQ(HDXValueRange::withArchive(bytes).has_value(), row.range);
        EXPECT_EQ(HDXBasicStream::withArchive(bytes).has_value(), row.basic);
        EXPECT_EQ(HDXRangedStream::withArchive(bytes).has_value(), row.ranged);
    }
    HDXRangedStream stream = HDXRangedStream::virtualChannelCount(6, 96000);
    // A refused archive would give an empty optional, which is unequal to the stream, so this also
    // checks that decoding succeeded.
    EXPECT_EQ(HDXRangedStream::withArchive(stream.archive()), stream);
    HDXBasicStream basic = HDXBasicStream::withVirtualChannelCount(1, 44100);
    EXPECT_EQ(HDXBasicStream::withArchive(basic.archive()), basic);
}

// The channel count is left out when it equals the number passed in, so 2 hides "2ch" while 0
// keeps it. Float samples add no detail, integer PCM adds its bit depth and a letter for byte
// order, and other formats show their identifier and flags.
TEST(HDXStreams, ReadableForms)
{
    struct Row {
        const char* name;
        AudioStreamBasicDescription format;
        UInt32 withoutChannels;
        const char* basic;
    };
    const Row rows[] = {
        {"float stereo", format(48000, 9, 32, 2), 0, "(48kHz, 2ch)"},
        {"16-bit integer", format(44100, 0xC, 16, 2), 0, "(44.1kHz, 2ch, 16i/C)"},
        {"channel count left out", format(48000, 9, 32, 2), 2, "(48kHz)"},
        {"non-interleaved float", format(48000, 9 | 0x20, 32, 2), 0, "(48kHz, 2ch)"},
        {"big-endian integer", format(48000, 0xE, 24, 2), 0, "(48kHz, 2ch, 24i/E)"},
        {"other format", format(48000, 0, 16, 2, kFourCC("ac-3")), 0, "(48kHz, 2ch, 'ac-3'/0)"},
        {"empty", AudioStreamBasicDescription {}, 0, "(none)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(HDXBasicStream(row.format).descriptionWithoutChannelCount(row.withoutChannels), row.basic);
    }
    EXPECT_EQ(HDXBasicStream(format(48000, 9, 32, 2)).descriptionWithoutSampleRateOrChannelCount(2), "()");
    // Unlike the basic stream, a zeroed ranged stream has no "(none)" form and prints its zero
    // fields.
    EXPECT_EQ(HDXRangedStream(AudioStreamRangedDescription {}).description(), "(0kHz, 0ch, '00000000'/0)");
    AudioStreamRangedDescription ranged {format(0, 9, 32, 2), {8000, 96000}};
    EXPECT_EQ(HDXRangedStream(ranged).description(), "(8 - 96kHz, 2ch)");
    // With just the rate left, the ranged form drops the parentheses that the basic form keeps, as
    // in "(48kHz)".
    EXPECT_EQ(HDXRangedStream(ranged).descriptionWithoutChannelCount(2), "8 - 96kHz");
}

TEST(HDXRangedStream, SampleRateOfARangeIsTheFirstStandardRateInIt)
{
    struct Row {
        const char* name;
        double rate, min, max, expected;
    };
    // 8000 to 50000 holds both 44100 and 48000, and 44100 wins because it comes first. No standard
    // rate lies in 8000 to 22050, so the lower end is the answer.
    const Row rows[] = {
        {"8000 - 50000", 0, 8000, 50000, 44100},
        {"8000 - 22050", 0, 8000, 22050, 8000},
        {"88200 - 192000", 0, 88200, 192000, 88200},
        {"fixed rate", 48000, 48000, 48000, 48000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HDXRangedStream stream(AudioStreamRangedDescription {format(row.rate, 9, 32, 2), {row.min, row.max}});
        EXPECT_EQ(stream.sampleRate(), row.expected);
        // The derived basic stream carries the chosen rate, even where the ranged format's own
        // rate is 0.
        EXPECT_EQ(stream.basicStream().sampleRate(), row.expected);
    }
}

TEST(HDXStreams, EmptyAndMixability)
{
    const HDXBasicStream& empty = HDXBasicStream::empty();
    EXPECT_FALSE(empty.isValid());
    // Mixability does not imply validity: the empty basic stream is mixable but invalid, while its
    // ranged counterpart is not mixable.
    EXPECT_TRUE(empty.isMixable());
    EXPECT_FALSE(HDXRangedStream(AudioStreamRangedDescription {}).isMixable());
    EXPECT_FALSE(HDXBasicStream(format(48000, 9 | kAudioFormatFlagIsNonMixable, 32, 2)).isMixable());
    // The format's rate is 0, so the match for 44100 has to come from the range of 8000 to 96000.
    HDXRangedStream range(AudioStreamRangedDescription {format(0, 9, 32, 2), {8000, 96000}});
    HDXBasicStream inside(format(44100, 9, 32, 2));
    HDXBasicStream otherChannels(format(44100, 9, 32, 4));
    EXPECT_TRUE(range.containsBasicStream(&inside));
    // The rate fits, but four channels against two rule the stream out.
    EXPECT_FALSE(range.containsBasicStream(&otherChannels));
    EXPECT_FALSE(range.containsBasicStream(nullptr));
}
