// NetReceiverProtocolTests: the audio packet and control line formats both ways, what a malformed packet or line
// is refused for, the framing of a control stream, and the receiver's entry.
#include "NetReceiverEntry.h"
#include "NetReceiverProtocol.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

using namespace netreceiver;

namespace {

// Builds a packet without checking it, so the tests can also ask for what the encoder must refuse,
// such as nine channels or a presentation frame at the limit.
AudioPacket packet(uint8_t channels, size_t frames, uint64_t presentation = 4410, uint32_t sequence = 7)
{
    AudioPacket made;
    made.channels = channels;
    made.sequence = sequence;
    made.presentationFrame = presentation;
    // Samples are interleaved, frames times channels in all. The values climb from -0.5 in steps
    // of 1/17 to about 0.44 and then start over, so neighbouring samples differ and a swapped or
    // shifted one shows up in the comparison.
    for (size_t index = 0; index < frames * channels; ++index)
        made.samples.push_back(float(index % 17) / 17.0f - 0.5f);
    return made;
}

// Overwrites one sample inside an encoded packet, most significant byte first as the format has
// it. The index counts interleaved samples, not frames: index 3 starts 12 bytes after the header.
// NaN and infinity have to be planted this way because the encoder returns nothing for a packet
// that holds an infinity.
void setFloat(std::vector<uint8_t>& bytes, size_t sampleIndex, float value)
{
    // The bits are copied as they are, since a numeric conversion to an integer is undefined for
    // NaN and infinity.
    const uint32_t raw = std::bit_cast<uint32_t>(value);
    for (int byte = 0; byte < 4; ++byte)
        bytes[kAudioHeaderSize + sampleIndex * 4 + size_t(byte)] = uint8_t(raw >> (24 - 8 * byte));
}

} // namespace

TEST(NetReceiverAudioPacket, RoundTripsEveryLimit)
{
    // The smallest packet, an ordinary stereo one, and one with channels, frames and time stamp
    // all at their highest allowed values. The time stamp limit itself is already out of range,
    // hence the minus one.
    for (const auto& [channels, frames, presentation] : std::vector<std::tuple<uint8_t, size_t, uint64_t>> {
             {1, 1, 0}, {2, 441, 123456789}, {uint8_t(kMaxChannels), kMaxFramesPerPacket, kMaxPresentationFrame - 1}}) {
        SCOPED_TRACE(::testing::Message() << int(channels) << " x " << frames << " at " << presentation);
        // A sequence number near the top of 32 bits fills all four of its bytes, so a truncated or
        // sign-extended field would not survive the trip.
        const AudioPacket sent = packet(channels, frames, presentation, 0xfffffffe);
        const auto bytes = encodeAudioPacket(sent);
        // Each sample takes four bytes after a header of fixed size, with no padding or trailer.
        ASSERT_EQ(bytes.size(), kAudioHeaderSize + channels * frames * 4);
        auto read = decodeAudioPacket(bytes);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->sequence, sent.sequence);
        EXPECT_EQ(read->presentationFrame, sent.presentationFrame);
        EXPECT_EQ(read->channels, sent.channels);
        // Exact equality is right for these floats: their bits travel unchanged, so there is no
        // rounding to allow for.
        EXPECT_EQ(read->samples, sent.samples);
    }
}

TEST(NetReceiverAudioPacket, RefusesWhatBreaksALimit)
{
    // Two channels of four frames make eight samples, or 32 bytes after the header. The cases
    // below count on these numbers.
    const std::vector<uint8_t> good = encodeAudioPacket(packet(2, 4));
    // The untouched packet has to decode, or the refusals below would prove nothing about the byte
    // each case spoils.
    ASSERT_TRUE(decodeAudioPacket(good));
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> spoil;
    };
    // The offsets follow the header: magic from 0, version at 4, channels at 5, frames in 6 and 7,
    // time stamp in 12 to 19, high bytes first. Setting only byte 13 to 1 gives 2^48, or
    // 281474976710656, the first time stamp refused. Four channels would need 16 samples and five
    // frames would need 10, while the packet holds eight, so both fail although the numbers
    // themselves are within limits.
    const std::vector<Case> cases = {
        {"empty", [](auto& bytes) { bytes.clear(); }},
        {"header only", [](auto& bytes) { bytes.resize(kAudioHeaderSize); }},
        {"short by one byte", [](auto& bytes) { bytes.pop_back(); }},
        {"one byte too many", [](auto& bytes) { bytes.push_back(0); }},
        {"another magic", [](auto& bytes) { bytes[0] = 'X'; }},
        {"another version", [](auto& bytes) { bytes[4] = 2; }},
        {"no channels", [](auto& bytes) { bytes[5] = 0; }},
        {"too many channels", [](auto& bytes) { bytes[5] = uint8_t(kMaxChannels + 1); }},
        {"more channels than the samples hold", [](auto& bytes) { bytes[5] = 4; }},
        {"no frames", [](auto& bytes) { bytes[6] = bytes[7] = 0; }},
        {"more frames than the samples hold", [](auto& bytes) { bytes[7] = 5; }},
        {"frames beyond the limit", [](auto& bytes) { bytes[6] = uint8_t((kMaxFramesPerPacket + 1) >> 8), bytes[7] = uint8_t(kMaxFramesPerPacket + 1); }},
        {"time stamp at the limit", [](auto& bytes) { std::fill(bytes.begin() + 12, bytes.begin() + 20, 0), bytes[13] = 1; }},
        {"time stamp far beyond", [](auto& bytes) { std::fill(bytes.begin() + 12, bytes.begin() + 20, 0xff); }},
        {"a NaN sample", [](auto& bytes) { setFloat(bytes, 3, std::numeric_limits<float>::quiet_NaN()); }},
        {"an infinite sample", [](auto& bytes) { setFloat(bytes, 7, -std::numeric_limits<float>::infinity()); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case spoils a fresh copy, so damage from one cannot cause the refusal of the next.
        std::vector<uint8_t> bytes = good;
        test.spoil(bytes);
        EXPECT_FALSE(decodeAudioPacket(bytes));
    }
    // Nothing the decoder would refuse is ever written.
    AudioPacket unfit = packet(2, 4);
    unfit.samples[1] = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(encodeAudioPacket(unfit).empty());
    EXPECT_TRUE(encodeAudioPacket(packet(2, 4, kMaxPresentationFrame)).empty());
    EXPECT_TRUE(encodeAudioPacket(packet(9, 1)).empty());
    // Starts again from a good packet, so that the infinity is gone and the sample count is the
    // only thing wrong: seven samples cannot be shared out over two channels of whole frames.
    unfit = packet(2, 4);
    unfit.samples.pop_back();
    EXPECT_TRUE(encodeAudioPacket(unfit).empty());
}

TEST(NetReceiverControl, EveryMessageRoundTrips)
{
    // The counters all differ, so two fields swapped by both the writer and the reader would still
    // need matching names to pass unnoticed.
    Statistics statistics;
    statistics.packets = 100;
    statistics.gaps = 2;
    statistics.late = 3;
    statistics.dropped = 4;
    statistics.bad = 5;
    statistics.underruns = 4410;
    // The largest 64-bit count would lose its low digits if it passed through a double on the way.
    statistics.played = UINT64_MAX;
    statistics.fillMin = 1;
    statistics.fillMax = 9000;
    statistics.fillMean = 4000;
    statistics.fillSamples = 12;
    statistics.level = -6.020599;
    statistics.frequency = 999.5;
    // Passwords and reasons are written as lower-case hex, two digits a byte, so spaces, newlines
    // and control characters cannot break the line: "busy" becomes 62757379. The source port is
    // named because the password before it may be absent. An empty expected text means that only
    // the round trip is checked.
    const std::vector<std::pair<ControlMessage, std::string>> cases = {
        {Hello {44100, 2, std::nullopt}, "hello 44100 2\n"},
        {Hello {48000, 1, std::string("p w\n\x01", 5)}, "hello 48000 1 7020770a01\n"},
        {Hello {44100, 2, std::nullopt, 5004}, "hello 44100 2 source=5004\n"},
        {Hello {48000, 1, std::string("pw"), 65535}, "hello 48000 1 7077 source=65535\n"},
        {SetVolume {0.25}, "volume 0.250000\n"},
        {Disconnect {}, "disconnect\n"},
        {StatisticsRequest {}, "stats\n"},
        {Accepted {5004}, "accepted 5004\n"},
        {PasswordRequired {}, "password-required\n"},
        {WrongPassword {}, "wrong-password\n"},
        {Refused {}, "refused\n"},
        {Refused {"busy"}, "refused 62757379\n"},
        {VolumeSet {}, "volume-set\n"},
        {Position {kMaxPresentationFrame - 1, uint64_t(INT64_MAX)}, "position 281474976710655 9223372036854775807\n"},
        {statistics, ""},
        {Bye {}, "bye\n"},
    };
    for (const auto& [message, expected] : cases) {
        const std::string line = encodeControl(message);
        SCOPED_TRACE(line);
        if (!expected.empty()) {
            EXPECT_EQ(line, expected);
        }
        auto read = decodeControl(line);
        ASSERT_TRUE(read);
        // The index tells which kind of message came back. Its fields are compared by encoding it
        // again, which needs no equality operator on the message types.
        EXPECT_EQ(read->index(), message.index());
        EXPECT_EQ(encodeControl(*read), line);
    }
    auto read = decodeControl(encodeControl(statistics));
    // std::get throws when the variant holds another type, so the kind is settled before the
    // fields are read.
    ASSERT_TRUE(read && std::holds_alternative<Statistics>(*read));
    EXPECT_EQ(std::get<Statistics>(*read).played, UINT64_MAX);
    EXPECT_NEAR(std::get<Statistics>(*read).level, -6.020599, 1e-9);
}

TEST(NetReceiverControl, RefusesMalformedLines)
{
    const std::string statistics = encodeControl(Statistics {});
    // A value has one accepted spelling: no leading zero, plus sign, doubled space, capital
    // letters or exponent. Many numbers lie just past a range, such as rates 7999 and 192001, port
    // 65536, and 9223372036854775808, one more than a signed 64-bit integer holds. Two of the long
    // statistics lines have the right number of fields but repeat one or swap the first two. The
    // "bye" with a zero byte needs its explicit length, or the string would end before it.
    const std::vector<std::string> lines = {
        "", "\n", "hello", "hello 44100", "hello 44100 2 ", " hello 44100 2", "hello  44100 2", "HELLO 44100 2",
        "hello 7999 2", "hello 192001 2", "hello 044100 2", "hello +44100 2", "hello 44100 0", "hello 44100 9",
        "hello 44100 2 ABCD", "hello 44100 2 abc", "hello 44100 2 zz", "hello 44100 2 61 62",
        "hello 44100 2 source=0", "hello 44100 2 source=65536", "hello 44100 2 source=", "hello 44100 2 source=05",
        "hello 44100 2 source=5 61", "hello 44100 2 61 62 source=5", "hello 44100 2 source=5 source=6", "hello 44100 2 source=-1",
        "volume", "volume 1.5", "volume -0.1", "volume nan", "volume inf", "volume 1e-3", "volume 0.5 0.5",
        "disconnect now", "stats 1", "accepted 0", "accepted 65536", "accepted", "refused 6", "refused ", "refused 61 62",
        "position 1", "position -1 2", "position 281474976710656 1", "position 1 9223372036854775808",
        "statistics", statistics.substr(0, statistics.find(" gaps=")),
        "statistics packets=1 packets=1 late=0 dropped=0 bad=0 underruns=0 played=0 fill-min=0 fill-max=0 fill-mean=0 fill-samples=0 level=0 frequency=0",
        "statistics gaps=0 packets=0 late=0 dropped=0 bad=0 underruns=0 played=0 fill-min=0 fill-max=0 fill-mean=0 fill-samples=0 level=0 frequency=0",
        "statistics packets=0 gaps=0 late=0 dropped=0 bad=0 underruns=0 played=0 fill-min=0 fill-max=0 fill-mean=0 fill-samples=0 level=1e99 frequency=0",
        "statistics packets=0 gaps=0 late=0 dropped=0 bad=0 underruns=0 played=0 fill-min=0 fill-max=0 fill-mean=0 fill-samples=0 level=0 frequency=",
        "bye\tnow", "bye\r", std::string("bye\0", 4), "bye\xc3\xa9", "launch", "hello 44100 2\n\n",
        "volume 0." + std::string(kMaxControlLine, '0'),
    };
    for (const std::string& line : lines) {
        SCOPED_TRACE(::testing::Message() << '"' << line << '"');
        EXPECT_FALSE(decodeControl(line));
    }
    // The encoder reports a message it cannot write by returning an empty string. An empty
    // password is refused too: a client without one passes nullopt.
    EXPECT_TRUE(encodeControl(SetVolume {std::nan("")}).empty());
    EXPECT_TRUE(encodeControl(Hello {44100, 2, std::string()}).empty());
    EXPECT_TRUE(encodeControl(Hello {44100, 2, std::nullopt, 0}).empty());
    EXPECT_TRUE(encodeControl(SetVolume {1.01}).empty());
    // Hex doubles the length of the reason, so one of kMaxControlLine characters cannot fit into a
    // line.
    EXPECT_TRUE(encodeControl(Refused {std::string(kMaxControlLine, 'x')}).empty());
}

TEST(NetReceiverControl, LinesAreFramedAcrossReadsAndAnOverlongOneEndsTheStream)
{
    ControlLineReader reader;
    const std::string stream = "stats\nvolume 0.5";
    // Only "sta" has arrived, so there is no line yet and the bytes must be kept for the next
    // read.
    reader.append(std::span(reinterpret_cast<const uint8_t*>(stream.data()), 3));
    EXPECT_FALSE(reader.nextLine());
    // This read completes "stats" and also brings the start of the next line, which has to wait
    // for its own newline.
    reader.append(std::span(reinterpret_cast<const uint8_t*>(stream.data()) + 3, stream.size() - 3));
    EXPECT_EQ(reader.nextLine(), "stats\n");
    EXPECT_FALSE(reader.nextLine());
    // Seven bytes leave out the literal's closing zero. The first two finish the waiting number,
    // giving "volume 0.500", and "bye" follows in the same read.
    reader.append(std::span(reinterpret_cast<const uint8_t*>("00\nbye\n"), 7));
    EXPECT_EQ(reader.nextLine(), "volume 0.500\n");
    EXPECT_EQ(reader.nextLine(), "bye\n");
    EXPECT_FALSE(reader.failed());

    // A line one byte under the limit still frames; one at it, arriving a byte at a time, ends the stream for good.
    ControlLineReader longest;
    // The newline counts: with it, this line is exactly kMaxControlLine bytes long.
    const std::string fits = std::string(kMaxControlLine - 1, 'a') + "\n";
    longest.append(std::span(reinterpret_cast<const uint8_t*>(fits.data()), fits.size()));
    EXPECT_EQ(longest.nextLine(), fits);
    ControlLineReader overlong;
    // No newline is ever sent here, so the reader has to give up on length alone instead of
    // storing bytes without end.
    for (size_t index = 0; index < kMaxControlLine && !overlong.failed(); ++index)
        overlong.append(std::span(reinterpret_cast<const uint8_t*>("a"), 1));
    EXPECT_TRUE(overlong.failed());
    // A newline after the failure does not bring the stream back, and the valid "bye" behind it is
    // not handed out.
    overlong.append(std::span(reinterpret_cast<const uint8_t*>("\nbye\n"), 5));
    EXPECT_FALSE(overlong.nextLine());
    // An overlong line that arrives complete in one read is refused as well.
    ControlLineReader whole;
    const std::string tooLong = std::string(kMaxControlLine, 'a') + "\nbye\n";
    whole.append(std::span(reinterpret_cast<const uint8_t*>(tooLong.data()), tooLong.size()));
    EXPECT_FALSE(whole.nextLine());
    EXPECT_TRUE(whole.failed());
    // Asking again must not skip the overlong line and return the "bye" that follows it.
    EXPECT_FALSE(whole.nextLine());
}

TEST(NetReceiverEntry, RoundTripsAndRefusesWhatBreaksTheRules)
{
    const ReceiverEntry entry {"Kitchen", "_airplay._tcp.", {{"deviceid", "AA:BB:CC:DD:EE:FF"}, {"model", "Speaker1,1"}}, 7000, 7001};
    const std::string text = encodeEntry(entry);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(decodeEntry(text), entry);

    // The keys are a fixed set, so a missing one and an extra one are both refused. Ports are
    // whole JSON numbers from 1 to 65535. The long strings sit one past the DNS limits: a label
    // holds 63 bytes, and a TXT string holds 255, while "k=" with 254 characters makes 256.
    const std::vector<std::string> refused = {
        "",
        "[]",
        R"({"name":"K","type":"_airplay._tcp.","txt":{},"controlPort":7000})",
        R"({"name":"K","type":"_airplay._tcp.","txt":{},"controlPort":7000,"audioPort":7001,"extra":1})",
        R"({"name":"","type":"_airplay._tcp.","txt":{},"controlPort":7000,"audioPort":7001})",
        R"({"name":"K","type":"airplay","txt":{},"controlPort":7000,"audioPort":7001})",
        R"({"name":"K","type":"_air play._tcp.","txt":{},"controlPort":7000,"audioPort":7001})",
        R"({"name":"K","type":"_airplay._tcp.","txt":[],"controlPort":7000,"audioPort":7001})",
        R"({"name":"K","type":"_airplay._tcp.","txt":{"a":1},"controlPort":7000,"audioPort":7001})",
        R"({"name":"K","type":"_airplay._tcp.","txt":{"a=b":"c"},"controlPort":7000,"audioPort":7001})",
        R"({"name":"K","type":"_airplay._tcp.","txt":{"":"c"},"controlPort":7000,"audioPort":7001})",
        R"({"name":"K","type":"_airplay._tcp.","txt":{},"controlPort":0,"audioPort":7001})",
        R"({"name":"K","type":"_airplay._tcp.","txt":{},"controlPort":65536,"audioPort":7001})",
        R"({"name":"K","type":"_airplay._tcp.","txt":{},"controlPort":7000.5,"audioPort":7001})",
        R"({"name":"K","type":"_airplay._tcp.","txt":{},"controlPort":"7000","audioPort":7001})",
        R"({"name":")" + std::string(64, 'n') + R"(","type":"_airplay._tcp.","txt":{},"controlPort":7000,"audioPort":7001})",
        R"({"name":"K","type":"_airplay._tcp.","txt":{"k":")" + std::string(254, 'v') + R"("},"controlPort":7000,"audioPort":7001})",
        std::string(kMaxEntrySize + 1, ' '),
    };
    for (const std::string& bad : refused) {
        // Cut short, so that a failure does not print the whole oversized entry.
        SCOPED_TRACE(bad.substr(0, 120));
        EXPECT_FALSE(decodeEntry(bad));
    }
    ReceiverEntry unfit = entry;
    // In a TXT record the first equals sign ends the key, so a key containing one could not be
    // read back as it was.
    unfit.txt["bad=key"] = "x";
    EXPECT_TRUE(encodeEntry(unfit).empty());
}
