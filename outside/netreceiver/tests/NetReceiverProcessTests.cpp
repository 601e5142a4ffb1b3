// NetReceiverProcessTests: receiver processes on the loopback: the control connection's password, refusal, busy
// answer and disconnect; a tone streamed and measured; bad packets dropped and counted; play positions of a clock set
// fast or slow; the entry in the world's receiver list and the line in the clock domain, both gone when it ends.
#include "NetReceiverClient.h"
#include "NetReceiverWorld.h"
#include "testing/NetReceiverProcess.h"

#include "outside/TimeSync/TimeSyncDomain.h"
#include "platform/Foundation/testing/ScratchFolder.h"
#include "platform/Network/TXTRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace netreceiver;
using netreceiver::testing::NetReceiverProcess;
using platform::foundation::testing::ScratchFolder;
using namespace std::chrono_literals;

namespace {

// The longest wait for a single answer, also used when a connection is opened.
constexpr auto kReplyTime = 3000ms;


// A missing message gives false just as one of another kind does, so a timeout fails the same
// check as a wrong answer.
template <typename T>
bool is(const std::optional<ControlMessage>& message)
{
    return message && std::holds_alternative<T>(*message);
}

// The check is an EXPECT because an ASSERT can't return from a function with a result. The pointer
// may therefore be null, and callers test it before they use it.
std::unique_ptr<ReceiverConnection> connectTo(const NetReceiverProcess& receiver)
{
    auto connection = ReceiverConnection::open(receiver.controlPort(), kReplyTime);
    EXPECT_TRUE(connection);
    return connection;
}

// Accepted, with the audio port set from the answer.
bool greet(ReceiverConnection& connection, Hello hello)
{
    // A timeout or another answer, such as PasswordRequired or Refused, gives false and leaves the
    // audio port unset. Call this before sending audio on the connection.
    if (!connection.send(hello))
        return false;
    auto reply = connection.awaitReply(kReplyTime);
    if (!is<Accepted>(reply))
        return false;
    connection.setAudioPort(std::get<Accepted>(*reply).audioPort);
    return true;
}

// Takes the first reply and gives nothing if it is of another kind. It also works on the
// connection that streams, because play positions are kept aside by the connection and are not
// returned as replies.
std::optional<Statistics> statistics(ReceiverConnection& connection)
{
    if (!connection.send(StatisticsRequest {}))
        return std::nullopt;
    auto reply = connection.awaitReply(kReplyTime);
    if (!is<Statistics>(reply))
        return std::nullopt;
    return std::get<Statistics>(*reply);
}

// Waits for a play position at or past `frame`, taking what else arrives as a failure.
bool awaitPosition(ReceiverConnection& connection, uint64_t frame, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        // Looks at the position already known before waiting, so a frame that has passed returns
        // at once. With frame 0 this waits for the first position to arrive at all, after which
        // latestPosition may be dereferenced.
        if (connection.latestPosition() && connection.latestPosition()->frame >= frame)
            return true;
        // Waiting for a reply is also what reads incoming positions, so the short wait here is
        // what moves latestPosition on. Without it the loop would look at the same position until
        // the deadline.
        if (connection.awaitReply(20ms) || connection.isClosed())
            return false;
    }
    return false;
}

// Streams `seconds` of a sine on both channels in 10 ms packets, kept 200 ms ahead of the receiver's play position.
void streamTone(ReceiverConnection& connection, uint32_t rate, double frequency, double amplitude, double seconds)
{
    ASSERT_TRUE(awaitPosition(connection, 0, kReplyTime));
    // The tone starts 100 ms ahead of the position, which leaves the first packets time to arrive
    // before they are due. At 44100 that is 4410 frames.
    const uint64_t start = connection.latestPosition()->frame + rate / 10;
    // The division is whole, so the rate should be a multiple of 100 for packets of exactly 10 ms:
    // 441 frames at 44100.
    const size_t total = size_t(seconds * rate), perPacket = rate / 100;
    uint32_t sequence = 0;
    for (size_t sent = 0; sent < total;) {
        const uint64_t playing = connection.latestPosition()->frame;
        // Sends until the next packet would start 200 ms past the position. At 44100 the first
        // round begins 4410 frames ahead and stops at 8820, so ten packets go out in one burst;
        // later rounds top this up as the position advances.
        while (sent < total && start + sent < playing + rate / 5) {
            AudioPacket packet;
            packet.channels = 2;
            packet.sequence = sequence++;
            packet.presentationFrame = start + sent;
            // Counting frames from the start of the tone keeps the sine's phase continuous across
            // packets, as a jump would disturb the measured frequency. The minimum shortens the
            // last packet when the total is not a multiple of perPacket.
            for (size_t frame = sent; frame < std::min(total, sent + perPacket); ++frame) {
                const float sample = float(amplitude * std::sin(2 * std::numbers::pi * frequency * double(frame) / rate));
                packet.samples.push_back(sample);
                packet.samples.push_back(sample);
            }
            sent += packet.frames();
            // A failed ASSERT leaves this helper alone; the calling test goes on to its own
            // checks.
            ASSERT_TRUE(connection.sendAudio(packet));
        }
        // Serves as the pause between rounds and reads the new positions that let the loop above
        // send more. No reply is due while streaming, so one that comes is a failure.
        ASSERT_FALSE(connection.awaitReply(5ms));
        ASSERT_FALSE(connection.isClosed());
    }
    // Waits until the last frame has played, so that statistics asked for afterwards cover the
    // whole tone.
    ASSERT_TRUE(awaitPosition(connection, start + total, 3000ms));
}

} // namespace

TEST(NetReceiverProcess, ControlConnectionAnswersPasswordRefusalBusyAndDisconnect)
{
    NetReceiverProcess guarded({"--name", "Den", "--password", "open sesame"});
    NetReceiverProcess refusing({"--name", "Attic", "--refuse", "not today"});
    ASSERT_TRUE(guarded.ready() && refusing.ready());

    auto connection = connectTo(guarded);
    ASSERT_TRUE(connection);
    ASSERT_TRUE(connection->send(Hello {44100, 2, std::nullopt}));
    EXPECT_TRUE(is<PasswordRequired>(connection->awaitReply(kReplyTime)));
    // Differs from the password in the case of its last letter alone, so the comparison has to be
    // exact. The connection stays open after a missing or wrong password, and the next hello is
    // sent on it.
    ASSERT_TRUE(connection->send(Hello {44100, 2, std::string("open sesamE")}));
    EXPECT_TRUE(is<WrongPassword>(connection->awaitReply(kReplyTime)));
    ASSERT_TRUE(greet(*connection, Hello {44100, 2, std::string("open sesame")}));

    // Another connection may ask for statistics, but a second sender is told the receiver is busy and let go.
    auto second = connectTo(guarded);
    ASSERT_TRUE(second);
    // Asked without a hello: statistics need neither the password nor the sender's place.
    auto counted = statistics(*second);
    ASSERT_TRUE(counted);
    EXPECT_EQ(counted->packets, 0u);
    // The password is right this time, so the refusal can't come from it.
    ASSERT_TRUE(second->send(Hello {44100, 2, std::string("open sesame")}));
    auto busy = second->awaitReply(kReplyTime);
    ASSERT_TRUE(is<Refused>(busy));
    EXPECT_EQ(std::get<Refused>(*busy).reason, "busy");
    // No further message and a closed connection: the receiver hangs up after a refusal.
    EXPECT_FALSE(second->awaitReply(kReplyTime));
    EXPECT_TRUE(second->isClosed());

    ASSERT_TRUE(connection->send(SetVolume {0.5}));
    EXPECT_TRUE(is<VolumeSet>(connection->awaitReply(kReplyTime)));
    ASSERT_TRUE(connection->send(Disconnect {}));
    EXPECT_TRUE(is<Bye>(connection->awaitReply(kReplyTime)));
    // Seeing the connection closed before the next one is opened makes sure that the sender's
    // place is free again.
    EXPECT_FALSE(connection->awaitReply(kReplyTime));
    EXPECT_TRUE(connection->isClosed());
    // Once the first has gone, another may connect.
    auto again = connectTo(guarded);
    ASSERT_TRUE(again);
    EXPECT_TRUE(greet(*again, Hello {48000, 1, std::string("open sesame")}));

    auto refused = connectTo(refusing);
    ASSERT_TRUE(refused);
    // This receiver has no password, and its reason is the text given with --refuse, unlike the
    // fixed "busy" above.
    ASSERT_TRUE(refused->send(Hello {44100, 2, std::nullopt}));
    auto answer = refused->awaitReply(kReplyTime);
    ASSERT_TRUE(is<Refused>(answer));
    EXPECT_EQ(std::get<Refused>(*answer).reason, "not today");
    EXPECT_FALSE(refused->awaitReply(kReplyTime));
    EXPECT_TRUE(refused->isClosed());

    // The result is a wait status, so 0 means an ordinary exit with code 0; an end by a signal
    // such as SIGKILL would not be 0.
    EXPECT_EQ(guarded.stop(), 0);
    EXPECT_EQ(refusing.stop(), 0);
}

TEST(NetReceiverProcess, AMalformedControlLineEndsTheConnectionAndCounts)
{
    NetReceiverProcess receiver({"--name", "Hall"});
    ASSERT_TRUE(receiver.ready());
    auto first = connectTo(receiver);
    ASSERT_TRUE(first && first->send(Bye {}));   // What only a receiver says.
    EXPECT_FALSE(first->awaitReply(kReplyTime));
    EXPECT_TRUE(first->isClosed());
    // The count is read over a new connection because the first is closed. It belongs to the
    // receiver as a whole and outlives the connection that caused it.
    auto second = connectTo(receiver);
    ASSERT_TRUE(second);
    auto counted = statistics(*second);
    ASSERT_TRUE(counted);
    EXPECT_EQ(counted->bad, 1u);
}

TEST(NetReceiverProcess, PlaysAStreamedToneAndCountsBadPackets)
{
    NetReceiverProcess receiver({"--name", "Kitchen", "--buffer-ms", "500"});
    ASSERT_TRUE(receiver.ready());
    auto connection = connectTo(receiver);
    ASSERT_TRUE(connection && greet(*connection, Hello {44100, 2, std::nullopt}));
    // Set before the tone starts, so that all of it plays at half volume; the level expected below
    // depends on that.
    ASSERT_TRUE(connection->send(SetVolume {0.5}));
    ASSERT_TRUE(is<VolumeSet>(connection->awaitReply(kReplyTime)));

    // Garbage, a sample that is not a number, and a packet of another channel count are each dropped and counted.
    const uint8_t garbage[] = {'T', 'N', 'R', 'A', 1, 2, 0, 1};
    ASSERT_TRUE(connection->sendDatagram(garbage));
    AudioPacket mono;
    mono.channels = 1;
    mono.presentationFrame = 441000;
    mono.samples.assign(441, 0.25f);
    ASSERT_TRUE(connection->sendAudio(mono));
    std::vector<uint8_t> notANumber = encodeAudioPacket(mono);
    // Overwrites the first two bytes of the first sample. Read in big-endian order, 0.25 is
    // 0x3e800000 and becomes 0x7fc00000, a quiet NaN.
    notANumber[kAudioHeaderSize] = 0x7f, notANumber[kAudioHeaderSize + 1] = 0xc0;
    ASSERT_TRUE(connection->sendDatagram(notANumber));

    streamTone(*connection, 44100, 1000, 0.8, 1.0);
    auto heard = statistics(*connection);
    ASSERT_TRUE(heard);
    // One second in packets of 10 ms makes 100; the three bad ones are counted apart and leave no
    // gap in the sequence.
    EXPECT_EQ(heard->packets, 100u);
    EXPECT_EQ(heard->gaps, 0u);
    EXPECT_EQ(heard->late, 0u);
    EXPECT_EQ(heard->dropped, 0u);
    EXPECT_EQ(heard->bad, 3u);
    EXPECT_EQ(heard->played, 44100u);
    EXPECT_NEAR(heard->frequency, 1000, 0.5);
    // 0.8 at half volume: -7.96 dBFS.
    EXPECT_NEAR(heard->level, 20 * std::log10(0.4), 0.3);
    EXPECT_GT(heard->fillSamples, 5u);
    EXPECT_GT(heard->fillMax, 44100u / 20);
    // A packet is sent while its start is less than 200 ms ahead, so its end can lie up to one
    // packet further: 8820 + 441 frames.
    EXPECT_LE(heard->fillMax, 44100u / 5 + 441);
    EXPECT_EQ(receiver.stop(), 0);
}

TEST(NetReceiverProcess, TakesASessionsAudioOnlyFromItsSender)
{
    NetReceiverProcess receiver({"--name", "Study", "--buffer-ms", "500"});
    ASSERT_TRUE(receiver.ready());
    auto connection = connectTo(receiver);
    ASSERT_TRUE(connection && greet(*connection, Hello {44100, 2, std::nullopt}));
    // A first position has to be there, because the strangers' start frame is taken from
    // latestPosition below.
    ASSERT_TRUE(awaitPosition(*connection, 0, kReplyTime));

    // Other local sockets aim a loud tone at the very frames the sender is about to play: one of the
    // receiver's own statistics connections, and a socket that never spoke to it.
    auto observer = connectTo(receiver);
    ASSERT_TRUE(observer);
    // This connection never sends a hello, so its audio port comes from the receiver's ready line
    // and not from an Accepted answer.
    observer->setAudioPort(receiver.audioPort());
    const int bare = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(bare, 0);
    sockaddr_in audio {};
    audio.sin_family = AF_INET;
    audio.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    audio.sin_port = htons(receiver.audioPort());
    struct Stranger {
        const char* name;
        std::function<bool(const std::vector<uint8_t>&)> send;
    };
    const Stranger strangers[] = {
        {"another control connection's socket", [&](const std::vector<uint8_t>& bytes) { return observer->sendDatagram(bytes); }},
        {"a socket that never said hello", [&](const std::vector<uint8_t>& bytes) {
             return ::sendto(bare, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&audio), sizeof audio)
                 == ssize_t(bytes.size());
         }},
    };
    // The tone starts 100 ms past the position then heard; a few packets each, so that none is lost to a full
    // socket buffer and every one is counted.
    const uint64_t from = connection->latestPosition()->frame + 44100 / 10;
    uint64_t sent = 0;
    for (const Stranger& stranger : strangers) {
        SCOPED_TRACE(stranger.name);
        for (uint32_t index = 0; index < 10; ++index) {
            // These packets are well formed and match the session's two channels, so their source
            // is what sets them apart. That is why they are expected under dropped and not under
            // bad.
            AudioPacket loud;
            loud.channels = 2;
            loud.sequence = index;
            loud.presentationFrame = from + index * 441;
            for (size_t frame = 0; frame < 441; ++frame) {
                // Louder than the real tone and of another pitch, so frames of it that got played
                // would pull the measured frequency away from 1000 Hz.
                const float sample = float(0.9 * std::sin(2 * std::numbers::pi * 440 * double(loud.presentationFrame + frame) / 44100));
                loud.samples.push_back(sample);
                loud.samples.push_back(sample);
            }
            ASSERT_TRUE(stranger.send(encodeAudioPacket(loud)));
            ++sent;
        }
    }
    ::close(bare);

    streamTone(*connection, 44100, 1000, 0.8, 1.0);
    auto heard = statistics(*connection);
    ASSERT_TRUE(heard);
    EXPECT_EQ(heard->packets, 100u);
    // Two strangers with ten packets each make 20, and the sender's own 100 packets still play in
    // full.
    EXPECT_EQ(heard->dropped, sent);
    EXPECT_EQ(heard->bad, 0u);
    EXPECT_EQ(heard->played, 44100u);
    EXPECT_NEAR(heard->frequency, 1000, 0.5);
    EXPECT_EQ(receiver.stop(), 0);
}

TEST(NetReceiverProcess, RefusesAHelloThatNamesNoAudioSource)
{
    NetReceiverProcess receiver({"--name", "Porch"});
    ASSERT_TRUE(receiver.ready());
    // A plain socket is used so that the test can write the hello line itself, without an audio
    // source in it.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in control {};
    control.sin_family = AF_INET;
    control.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    control.sin_port = htons(receiver.controlPort());
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&control), sizeof control), 0);
    const std::string hello = "hello 44100 2\n";
    ASSERT_EQ(::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL), ssize_t(hello.size()));
    std::string answer;
    pollfd ready {fd, POLLIN, 0};
    char bytes[256];
    // The answer may come in pieces, so reading goes on until the receiver closes the connection
    // or stays silent for the reply time.
    while (::poll(&ready, 1, int(kReplyTime.count())) == 1) {
        const ssize_t read = ::recv(fd, bytes, sizeof bytes, 0);
        if (read <= 0)
            break;
        answer.append(bytes, size_t(read));
    }
    ::close(fd);
    auto reply = decodeControl(answer);
    ASSERT_TRUE(is<Refused>(reply)) << answer;
    EXPECT_EQ(std::get<Refused>(*reply).reason, "no audio source");
    EXPECT_EQ(receiver.stop(), 0);
}

TEST(NetReceiverProcess, ReportsPlayPositionsOfItsOwnClock)
{
    struct Case {
        const char* ppm;
        double expected;
    };
    const Case cases[] = {{"200", 200e-6}, {"-100", -100e-6}, {"0", 0}};
    // Held by pointer because a NetReceiverProcess can be neither copied nor moved. The
    // connections are declared after the receivers and so are destroyed before them.
    std::vector<std::unique_ptr<NetReceiverProcess>> receivers;
    std::vector<std::unique_ptr<ReceiverConnection>> connections;
    for (const Case& test : cases) {
        // The three receivers run side by side, so one stretch of a little over a second serves
        // all the cases.
        receivers.push_back(std::make_unique<NetReceiverProcess>(std::vector<std::string> {"--ppm", test.ppm}));
        ASSERT_TRUE(receivers.back()->ready());
        connections.push_back(connectTo(*receivers.back()));
        ASSERT_TRUE(connections.back() && greet(*connections.back(), Hello {192000, 1, std::nullopt}));
    }
    std::vector<Position> first;
    for (auto& connection : connections) {
        ASSERT_TRUE(awaitPosition(*connection, 0, kReplyTime));
        first.push_back(*connection->latestPosition());
    }
    // A little over a second of positions; a frame of rounding is 5 ppm of it.
    for (auto& connection : connections)
        ASSERT_TRUE(awaitPosition(*connection, first.front().frame + 230000, kReplyTime));
    for (size_t index = 0; index < connections.size(); ++index) {
        SCOPED_TRACE(cases[index].ppm);
        const Position last = *connections[index]->latestPosition();
        // Keeps the divisor below above zero; two equal times would give no rate.
        ASSERT_GT(last.monotonicNanoseconds, first[index].monotonicNanoseconds);
        // Frames per second by the monotonic clock. At 200 ppm about 192038.4 are expected, and
        // dividing by 192000 and taking away 1 gives 200e-6. The tolerance of 12 ppm leaves room
        // for a frame of rounding at both ends, yet tells the three clocks apart.
        const double rate = double(last.frame - first[index].frame) * 1e9 / double(last.monotonicNanoseconds - first[index].monotonicNanoseconds);
        EXPECT_NEAR(rate / 192000 - 1, cases[index].expected, 12e-6);
        EXPECT_GT(connections[index]->positionsHeard(), 20u);
    }
}

TEST(NetReceiverProcess, WritesItsEntryAndClockDomainLineAndTakesThemAwayAtTheEnd)
{
    // Declared before the receiver, so the folder is still there when the receiver's destructor
    // stops the process.
    ScratchFolder scratch("netreceiver-test");
    const auto folder = scratch.path() / "receivers";
    const std::string domain = (scratch.path() / "domain").string();
    auto receiver = std::make_unique<NetReceiverProcess>(std::vector<std::string> {"--name", "Living Room", "--announce", folder.string(),
        "--txt", "deviceid=AA:BB:CC:DD:EE:01", "--txt", "model=Speaker1,1", "--clock-domain", domain, "--clock-identity",
        "0x00a1b2c3d4e5f601", "--clock-priority", "10"});
    ASSERT_TRUE(receiver->ready());

    // The simulated network is shared by the whole test process, so it is emptied before this test
    // looks at it and again afterwards, to leave nothing behind for others.
    platform::network::SimulatedNetwork::shared().reset();
    // Returns the entries in the folder and also makes them visible on the simulated network,
    // where the lookup below finds the receiver by its name.
    const auto announced = announceEntries(folder);
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0].name, "Living Room");
    EXPECT_EQ(announced[0].controlPort, receiver->controlPort());
    EXPECT_EQ(announced[0].audioPort, receiver->audioPort());
    EXPECT_EQ(announced[0].txt.at("deviceid"), "AA:BB:CC:DD:EE:01");
    auto seen = platform::network::SimulatedNetwork::shared().receiver("local.", "_airplay._tcp.", "Living Room");
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->port, receiver->controlPort());
    EXPECT_EQ(seen->addresses, std::vector<std::string> {"127.0.0.1"});
    ASSERT_TRUE(seen->txt);
    // TXT values are bytes and not strings, hence the comparison letter by letter.
    EXPECT_EQ(platform::network::dictionaryFromTXTRecordData(*seen->txt).at("model"),
        (platform::network::TXTValue {'S', 'p', 'e', 'a', 'k', 'e', 'r', '1', ',', '1'}));
    platform::network::SimulatedNetwork::shared().reset();

    // As an output device: the TXT record's device ID, else the name.
    const auto device = outputDeviceDescription(announced[0]);
    EXPECT_EQ(device.name, "Living Room");
    EXPECT_EQ(device.ID, "AA:BB:CC:DD:EE:01");
    EXPECT_EQ(device.identifyingMACAddress, "AA:BB:CC:DD:EE:01");
    EXPECT_EQ(device.modelID, "Speaker1,1");
    EXPECT_EQ(device.airPlayProperties, platform::routing::airPlayPropertiesWithTXTRecord(*seen->txt));
    // Works on a copy without the device ID, to reach the fallback to the name.
    ReceiverEntry anonymous = announced[0];
    anonymous.txt.erase("deviceid");
    EXPECT_EQ(outputDeviceDescription(anonymous).ID, "Living Room");

    const auto members = timesync_domain::parseDomain(timesync_domain::readDomainFile(domain));
    ASSERT_EQ(members.size(), 1u);
    // The member carries the process ID of the receiver. This has to be compared before stop,
    // after which pid() answers 0.
    EXPECT_EQ(members[0], (timesync_domain::Member {0x00a1b2c3d4e5f601, 10, receiver->pid()}));

    // The process has to have ended before the next two checks, since it takes its entry and its
    // domain line away on the way out. stop returns once the exit has been collected, so no
    // further wait is needed.
    EXPECT_EQ(receiver->stop(), 0);
    EXPECT_TRUE(readEntries(folder).empty());
    EXPECT_TRUE(timesync_domain::parseDomain(timesync_domain::readDomainFile(domain)).empty());
}
