// NetReceiverPlaybackTests: the jitter buffer's counts (gaps, late, dropped, bad, underruns) and what it plays, the
// tone measured in what was played, and the play position of a clock set fast or slow.
#include "NetReceiverPlayback.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace netreceiver;

namespace {

// `frames` frames of two channels whose left sample is the frame's own number, so what plays shows where it came from.
AudioPacket numbered(uint64_t first, size_t frames, uint32_t sequence)
{
    AudioPacket made;
    made.channels = 2;
    made.sequence = sequence;
    made.presentationFrame = first;
    for (size_t frame = 0; frame < frames; ++frame) {
        // The numbers used here stay far below 2^24, so a float holds them exactly. The constant
        // -1 on the right is no frame number, so swapped channels would show.
        made.samples.push_back(float(first + frame));
        made.samples.push_back(-1.0f);
    }
    return made;
}

std::vector<float> playLeft(JitterBuffer& buffer, size_t frames)
{
    // Starts at 99, which is neither silence nor a sample in these tests, so a place that play
    // leaves unwritten fails the comparison.
    std::vector<float> out(frames * 2, 99.0f);
    buffer.play(out);
    std::vector<float> left;
    for (size_t frame = 0; frame < frames; ++frame)
        left.push_back(out[frame * 2]);
    return left;
}

} // namespace

TEST(NetReceiverJitterBuffer, PlaysPacketsAtTheirFramesAndSilenceBetween)
{
    JitterBuffer buffer(2, 1000);
    // The packets hold frames 2 to 4 and 7 to 8 while the position is still 0. The fill is
    // therefore 3 + 2 = 5: the holes before and between them do not count.
    ASSERT_EQ(buffer.insert(numbered(2, 3, 0)), JitterBuffer::Outcome::Accepted);
    ASSERT_EQ(buffer.insert(numbered(7, 2, 1)), JitterBuffer::Outcome::Accepted);
    EXPECT_EQ(buffer.fill(), 5u);
    // Silence where no packet is counts as an underrun; a play that ends inside a packet keeps its rest.
    EXPECT_EQ(playLeft(buffer, 4), (std::vector<float> {0, 0, 2, 3}));
    EXPECT_EQ(buffer.fill(), 3u);
    // This play covers frames 4 to 9: the rest of the first packet, silence for 5 and 6, the
    // second packet, and silence for 9.
    EXPECT_EQ(playLeft(buffer, 6), (std::vector<float> {4, 0, 0, 7, 8, 0}));
    EXPECT_EQ(buffer.position(), 10u);
    EXPECT_EQ(buffer.fill(), 0u);
    EXPECT_EQ(buffer.played, 5u);
    EXPECT_EQ(buffer.underruns, 2u + 2u + 1u);
    EXPECT_EQ(buffer.packets, 2u);
    EXPECT_EQ(buffer.gaps + buffer.late + buffer.dropped + buffer.bad, 0u);
}

TEST(NetReceiverJitterBuffer, CountsWhatItCannotPlay)
{
    JitterBuffer buffer(2, 100);
    ASSERT_EQ(buffer.insert(numbered(0, 10, 10)), JitterBuffer::Outcome::Accepted);
    // Ten held frames and ten of silence move the position to 20, so with a capacity of 100 the
    // cases below are judged against frames 20 to 119.
    playLeft(buffer, 20);

    struct Case {
        const char* name;
        AudioPacket packet;
        JitterBuffer::Outcome outcome;
    };
    AudioPacket mono = numbered(40, 4, 18);
    mono.channels = 1;
    // The order matters, since each case meets what the earlier ones left in the buffer. Frames
    // 115 to 120 pass the end at 120, while 110 to 119 just fit. Of 18 to 23 the tail from 20 is
    // kept, which is why 23 to 26 then collides at frame 23, and 105 to 110 collides at 110.
    const std::vector<Case> cases = {
        {"wholly late", numbered(5, 10, 11), JitterBuffer::Outcome::Late},
        {"ends where the position is", numbered(10, 10, 12), JitterBuffer::Outcome::Late},
        {"beyond the capacity ahead", numbered(115, 6, 13), JitterBuffer::Outcome::Dropped},
        {"up to the capacity", numbered(110, 10, 14), JitterBuffer::Outcome::Accepted},
        {"partly late, tail kept", numbered(18, 6, 15), JitterBuffer::Outcome::Accepted},
        {"overlapping the one before", numbered(23, 4, 16), JitterBuffer::Outcome::Dropped},
        {"overlapping the one after", numbered(105, 6, 17), JitterBuffer::Outcome::Dropped},
        {"another channel count", mono, JitterBuffer::Outcome::Bad},
        {"right after the tail", numbered(24, 2, 20), JitterBuffer::Outcome::Accepted},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(buffer.insert(test.packet), test.outcome);
    }
    // The partly late packet counts here as well as among the accepted ones: three late, and four
    // packets with the very first.
    EXPECT_EQ(buffer.late, 3u);
    EXPECT_EQ(buffer.dropped, 3u);
    EXPECT_EQ(buffer.bad, 1u);
    EXPECT_EQ(buffer.packets, 4u);
    // The bad packet's number is not taken on trust, so 18 and 19 are both missing before 20.
    EXPECT_EQ(buffer.gaps, 2u);
    EXPECT_EQ(buffer.fill(), 4u + 2u + 10u);
    EXPECT_EQ(playLeft(buffer, 6), (std::vector<float> {20, 21, 22, 23, 24, 25}));
}

TEST(NetReceiverJitterBuffer, SequenceNumbersWrapWithoutAGap)
{
    JitterBuffer buffer(2, 1000);
    buffer.insert(numbered(0, 1, 0xfffffffe));
    buffer.insert(numbered(1, 1, 0xffffffff));
    buffer.insert(numbered(2, 1, 0));
    // After 0 the numbers 1 and 2 are missing, which makes the two gaps; the step from 0xffffffff
    // to 0 makes none.
    buffer.insert(numbered(3, 1, 3));
    // An older number arriving late changes nothing.
    buffer.insert(numbered(4, 1, 1));
    EXPECT_EQ(buffer.gaps, 2u);
    EXPECT_EQ(buffer.packets, 5u);
}

TEST(NetReceiverPlayedSignal, MeasuresTheToneThatPlayed)
{
    struct Case {
        double frequency;
        double amplitude;
    };
    for (const Case test : {Case {1000, 0.5}, Case {440, 0.1}, Case {5000, 1.0}}) {
        SCOPED_TRACE(test.frequency);
        PlayedSignal signal(48000);
        std::vector<float> interleaved;
        for (size_t frame = 0; frame < 72000; ++frame) {
            const float sample = float(test.amplitude * std::sin(2 * std::numbers::pi * test.frequency * double(frame) / 48000 + 0.3));
            interleaved.push_back(sample);
            // A silent right channel shows that it is not averaged into the result, which would
            // halve the amplitude and lower the level by 6 dB.
            interleaved.push_back(0.0f);
        }
        signal.append(interleaved, 2);
        EXPECT_NEAR(signal.frequency(), test.frequency, 0.05);
        // The level is that of the peak, so 0.5 gives about -6.02 dB and 1.0 gives 0. An RMS level
        // of a sine would lie 3 dB lower, outside the tolerance.
        EXPECT_NEAR(signal.level(), 20 * std::log10(test.amplitude), 0.2);
    }
    PlayedSignal silent(48000);
    silent.append(std::vector<float>(9600, 0.0f), 2);
    // Silence has no tone and its logarithm no finite value, so fixed answers are expected: 0 Hz
    // and -100 dB.
    EXPECT_EQ(silent.frequency(), 0);
    EXPECT_EQ(silent.level(), -100);
}

TEST(NetReceiverClock, RunsItsPartsPerMillionFastOrSlow)
{
    EXPECT_EQ(framesDue(0, 44100, 200), 0u);
    EXPECT_EQ(framesDue(1'000'000'000, 44100, 0), 44100u);
    // Ten seconds at 48000 are 480000 frames, and 200 parts per million of that are 96 more.
    EXPECT_EQ(framesDue(10'000'000'000, 48000, 200), 480096u);
    EXPECT_EQ(framesDue(10'000'000'000, 48000, -100), 479952u);
    // An hour in nanoseconds times the rate times a million would not fit in 64 bits, so this row
    // also covers long sessions: 691200000 + 138240 frames.
    EXPECT_EQ(framesDue(3'600'000'000'000, 192000, 200), 691338240u);
}
