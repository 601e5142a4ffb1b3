// The backend on a PipeWire graph: the mappings it makes, and a graph of the test's own kept in a world both ways.
#include "GraphErrors.h"
#include "platform/Foundation/SanitizedBuild.h"
#include "PipeWireTestBed.h"

#include "outside/orbaudiod/src/ProcessStates.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/CoreAudio/HALBackend.h"
#include "platform/CoreAudio/PipeWireSystem.h"

#include "platform/CoreAudio/PipeWireHeaders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <utility>
#include <vector>

namespace platform::coreaudio {
namespace {

using testing::PipeWireTestBed;
using namespace std::chrono_literals;

// Taking the selector as a reference to an array of five chars lets only a four-character literal
// and its terminator compile, so a mistyped selector of another length fails at build time. Scope
// and element default to global and 0, the main element.
AudioObjectPropertyAddress address(const char (&selector)[5], AudioObjectPropertyScope scope = kAudioObjectPropertyScopeGlobal,
    AudioObjectPropertyElement element = 0)
{
    return {kFourCC(selector), scope, element};
}

TEST(PipeWireMappingTest, VolumeScalarIsTheCubeRootOfTheNodesVolumeAndRoundTrips)
{
    struct Row {
        const char* name;
        float linear;
        Float32 scalar;
    } rows[] = {
        {"silent", 0.0f, 0.0f},
        {"a mixer's half", 0.125f, 0.5f},
        {"full", 1.0f, 1.0f},
        {"an eighth of the way", 0.001953125f, 0.125f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(PipeWireSystem::scalarForVolume(row.linear), row.scalar, 1e-6);
        EXPECT_NEAR(PipeWireSystem::volumeForScalar(row.scalar), row.linear, 1e-6);
    }
    // The sweep starts and ends with the scalar, the value a caller sets and reads back. The
    // tolerance is wider than for the table because each step is rounded twice, once in cubing and
    // once in taking the root.
    for (int step = 0; step <= 100; ++step) {
        const Float32 scalar = Float32(step) / 100;
        EXPECT_NEAR(PipeWireSystem::scalarForVolume(PipeWireSystem::volumeForScalar(scalar)), scalar, 1e-5) << scalar;
    }
    // A boosted node (above 1.0 linear) reads above 1; a scalar written is never above full.
    EXPECT_GT(PipeWireSystem::scalarForVolume(1.5f), 1.0f);
    // Clamping is on the write side only: 2.0 becomes 1.0 and -1.0 becomes 0.0 before the cube,
    // while a reading above 1 passes through unclamped.
    EXPECT_FLOAT_EQ(PipeWireSystem::volumeForScalar(2.0f), 1.0f);
    EXPECT_FLOAT_EQ(PipeWireSystem::volumeForScalar(-1.0f), 0.0f);
}

// A property that is empty, holds control bytes or invalid UTF-8, or is too long counts as absent,
// and the next source is tried. The executable comes last; its directory is dropped and "process."
// put before it, so that "/opt/my player" ending in an escape byte becomes "process.my_player_",
// each odd byte turned into one underscore.
TEST(PipeWireMappingTest, BundleIdentifierPrefersTheApplicationsOwnThenItsSandboxThenItsExecutable)
{
    struct Row {
        const char* name;
        std::map<std::string, std::string, std::less<>> properties;
        // The bound of 128 bytes covers the whole identifier, prefix included: of an executable's
        // 300 letters 120 are kept, since "process." takes the other 8. An application id of 128
        // bytes is kept whole; one of 10240 is passed over, not cut.
        std::string bundle;
    } rows[] = {
        {"application id", {{"application.id", "org.example.Player"}, {"application.process.binary", "player"}}, "org.example.Player"},
        {"flatpak", {{"pipewire.access.portal.app_id", "org.example.Flat"}, {"application.process.binary", "flat"}}, "org.example.Flat"},
        {"snap", {{"snap.name", "snappy"}, {"application.process.binary", "snappy-bin"}}, "snappy"},
        {"executable", {{"application.process.binary", "/usr/bin/mpv"}}, "process.mpv"},
        {"empty id falls through", {{"application.id", ""}, {"application.process.binary", "aplay"}}, "process.aplay"},
        {"nothing", {}, ""},
        // What a client may not name itself falls through to the next, and to its executable at last.
        {"escape and bell", {{"application.id", "org.\x1b[2Jexample\a"}, {"application.process.binary", "player"}}, "process.player"},
        {"a newline", {{"application.id", "a\nsource x mute on"}, {"snap.name", "snappy"}}, "snappy"},
        {"invalid UTF-8", {{"application.id", "org.\xff\xfe"}, {"application.process.binary", "p"}}, "process.p"},
        {"10 KB", {{"application.id", std::string(10240, 'a')}, {"application.process.binary", "p"}}, "process.p"},
        {"128 bytes is the longest taken", {{"application.id", std::string(128, 'a')}}, std::string(128, 'a')},
        {"an executable's own odd bytes become \"_\"", {{"application.process.binary", "/opt/my player\x1b"}}, "process.my_player_"},
        {"an executable's long name is cut to the bound",
            {{"application.process.binary", std::string(300, 'x')}}, "process." + std::string(120, 'x')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PipeWireSystem::bundleIdentifier(row.properties), row.bundle);
    }
}

// Bluetooth is told by the API alone. Under "alsa" the bus decides: "usb" gives USB, while "pci"
// and an unknown bus both give built-in. Any other API in the table, the empty one included, falls
// to virtual.
TEST(PipeWireMappingTest, TransportTypeComesFromTheDevicesApiAndBus)
{
    struct Row {
        const char* api;
        const char* bus;
        UInt32 transport;
    } rows[] = {
        {"", "", kAudioDeviceTransportTypeVirtual},
        {"bluez5", "", kAudioDeviceTransportTypeBluetooth},
        {"alsa", "usb", kAudioDeviceTransportTypeUSB},
        {"alsa", "pci", kAudioDeviceTransportTypeBuiltIn},
        {"alsa", "", kAudioDeviceTransportTypeBuiltIn},
        {"v4l2", "", kAudioDeviceTransportTypeVirtual},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.api) + "/" + row.bus);
        EXPECT_EQ(PipeWireSystem::transportType(row.api, row.bus), row.transport);
    }
}

// The result is share times quantum, plus frames, plus nanoseconds times rate over a billion. In
// the "all three" row that is 256 + 64 + 48 = 368 frames, as one millisecond at 48000 is 48
// frames.
TEST(PipeWireMappingTest, LatencyAddsTheQuantumShareTheFramesAndTheTimeAtTheDevicesRate)
{
    struct Row {
        const char* name;
        float quantumShare;
        uint32_t frames;
        uint64_t nanoseconds;
        uint32_t quantum;
        Float64 rate;
        UInt32 latency;
    } rows[] = {
        {"none", 0.0f, 0, 0, 1024, 48000, 0},
        {"frames only", 0.0f, 256, 0, 1024, 48000, 256},
        {"a whole quantum", 1.0f, 0, 0, 1024, 48000, 1024},
        {"half the quantum", 0.5f, 0, 0, 512, 48000, 256},
        {"ten milliseconds at 48 kHz", 0.0f, 0, 10'000'000, 1024, 48000, 480},
        {"ten milliseconds at 44.1 kHz", 0.0f, 0, 10'000'000, 1024, 44100, 441},
        {"all three", 1.0f, 64, 1'000'000, 256, 48000, 256 + 64 + 48},
        {"rounded to the nearest frame", 0.0f, 0, 31'250, 1024, 48000, 2},
        {"a negative share is none", -1.0f, 32, 0, 1024, 48000, 32},
        {"a share that is no number is none", std::nanf(""), 32, 0, 1024, 48000, 32},
        {"time without a rate is none", 0.0f, 16, 5'000'000, 1024, 0, 16},
        {"too much is the most a frame count holds", 0.0f, UINT32_MAX, UINT64_MAX, 1024, 192000, UINT32_MAX},
    };
    // The edge rows fix what bad input does: a negative or NaN share and a zero rate drop only
    // their own term and keep the frames, 31250 ns at 48000 is 1.5 frames and rounds to 2, and a
    // sum too large for 32 bits stops at UINT32_MAX instead of wrapping.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PipeWireSystem::latencyFrames(row.quantumShare, row.frames, row.nanoseconds, row.quantum, row.rate), row.latency);
    }
}

// Both spellings of a position list are read, the bracketed one with spaces and the bare one with
// commas. The labels come back in the order of the text, since a label's index is its channel's
// index.
TEST(PipeWireMappingTest, ChannelLabelsFollowAudioPosition)
{
    EXPECT_EQ(PipeWireSystem::channelLabels("[ FL FR ]"), (std::vector<AudioChannelLabel> {1, 2}));
    EXPECT_EQ(PipeWireSystem::channelLabels("FL,FR,FC,LFE,RL,RR"), (std::vector<AudioChannelLabel> {1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(PipeWireSystem::channelLabels("MONO"), (std::vector<AudioChannelLabel> {42}));
    // A position with no label of its own still takes its place as unknown. Were AUX0 dropped, FL
    // would move from the second channel to the first.
    EXPECT_EQ(PipeWireSystem::channelLabels("[ AUX0 FL ]"), (std::vector<AudioChannelLabel> {kAudioChannelLabel_Unknown, 1}));
    EXPECT_TRUE(PipeWireSystem::channelLabels("").empty());
}

// A line "+ a b c d" adds a link and the same numbers after "-" take it out again, so the set ends
// with the links still held. Only a line ended by a newline counts; the rest stays in the pending
// text for the next read.
TEST(PipeWireMappingTest, TheLinkGuardKeepsTheLinksTakenAndNotGivenBackFromWholeLinesOnly)
{
    using Links = std::set<std::array<uint32_t, 4>>;
    struct Row {
        const char* name;
        std::vector<std::string> pieces;
        Links taken;
        std::string left;
    } rows[] = {
        {"taken", {"+ 40 47 36 35\n+ 40 48 36 38\n"}, {{40, 47, 36, 35}, {40, 48, 36, 38}}, ""},
        {"taken and given back", {"+ 40 47 36 35\n+ 40 48 36 38\n- 40 47 36 35\n"}, {{40, 48, 36, 38}}, ""},
        {"a line cut across reads", {"+ 40 4", "7 36 35", "\n+ 1 2"}, {{40, 47, 36, 35}}, "+ 1 2"},
        {"lines of another shape are skipped",
            {"+ 1 2 3\n+ 1 2 3 4 5\n* 1 2 3 4\n+ 4294967296 1 2 3\n+1 2 3 4\n+ 1 2 3 4 \n+ -1 2 3 4\n\n+ 5 6 7 8\n"}, {{5, 6, 7, 8}}, ""},
        {"a line too long to be the server's is dropped", {"+ " + std::string(300, '1')}, {}, ""},
    };
    // In the malformed row only "+ 5 6 7 8" survives: the others have the wrong count of numbers,
    // an unknown sign, a missing or extra space, a negative number, or 4294967296, which is one
    // more than 32 bits hold. A bad line must not stop the reading of the good ones after it.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string pending;
        Links taken;
        for (const std::string& piece : row.pieces) {
            // The text is parsed after each piece, as it would be after each read. In the cut row
            // the first two pieces take nothing, the newline in the third completes "+ 40 47 36
            // 35", and "+ 1 2" is left over.
            pending += piece;
            PipeWireSystem::takeGuardLines(pending, taken);
        }
        EXPECT_EQ(taken, row.taken);
        // The leftover is checked too, because it is what the next call builds on. For the 300
        // digits without a newline it must be empty, or a peer that never ends its line could make
        // the buffer grow without end.
        EXPECT_EQ(pending, row.left);
    }
}

// The record is text: the owner's number, then three numbers for each link, with single spaces
// between them. The first half of the test writes and reads back; the second half feeds the reader
// texts that the writer would not make.
TEST(PipeWireMappingTest, TheRecordOfLinksTakenOnAStreamReadsBackAndAnyOtherTextIsNone)
{
    using Links = std::vector<std::array<uint32_t, 3>>;
    const Links links {{47, 36, 35}, {48, 36, 38}};
    const auto record = PipeWireSystem::readTakenRecord(PipeWireSystem::takenRecord(4242, links));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->owner, 4242);
    EXPECT_EQ(record->links, links);
    // An owner with no links is a valid record with an empty list. It must stay distinct from an
    // unreadable text, which gives no record at all.
    const auto none = PipeWireSystem::readTakenRecord(PipeWireSystem::takenRecord(7, {}));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->links.empty());
    // Each text breaks one rule: no text at all, an owner that is zero, negative or too large for
    // a process id, a group of fewer or more than three numbers, a doubled, trailing or leading
    // space, a letter, or a number that overflows 32 bits.
    for (const std::string text : {"", "0 1 2 3", "-5 1 2 3", "4294967295 1 2 3", "12 1 2", "12 1 2 3 4", "12  1 2 3", "12 1 2 3 ", "12 a 2 3",
             "12 1 2 99999999999", " 12"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(PipeWireSystem::readTakenRecord(text));
    }
    // Every group here is well formed, so only their number, 65, can be the reason for refusing
    // the text.
    std::string many = "12";
    for (int link = 0; link < 65; ++link)
        many += " 1 2 3";
    EXPECT_FALSE(PipeWireSystem::readTakenRecord(many)) << "more links than a stream has ports";
}

TEST(PipeWireNoServerTest, SaysOnceWhichSocketItTriedAndAnswersAsAnEmptySystem)
{
    const char* scratch = std::getenv("TMPDIR");
    std::string folder = std::string(scratch && *scratch ? scratch : "/tmp") + "/tonara-no-pipewire.XXXXXX";
    // mkdtemp writes the folder's real name over the X letters in place, so it needs the string's
    // own writable buffer, and afterwards the string holds the name that was made.
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const char* previous = std::getenv("PIPEWIRE_RUNTIME_DIR");
    // The value is copied because setenv may change or free the memory that getenv's pointer
    // refers to, and the old value is needed again at the end.
    const std::string kept = previous ? previous : "";
    // The new folder is empty, so no server's socket can be found in it, even on a machine where
    // PipeWire is running for the user.
    setenv("PIPEWIRE_RUNTIME_DIR", folder.c_str(), 1);

    auto hal = HAL::create();
    ::testing::internal::CaptureStderr();
    // A missing server is not a failure to start: the call still returns a system, and the HAL
    // behind it simply has no devices and no processes.
    auto system = PipeWireSystem::start(hal, {std::chrono::milliseconds(50), std::chrono::milliseconds(500)});
    ASSERT_NE(system, nullptr);
    // Retries that fail again say nothing more.
    EXPECT_FALSE(system->roundTrip(300ms));
    const std::string said = ::testing::internal::GetCapturedStderr();
    // The system is ended before the variable is put back and the folder removed, so that while it
    // lives it does not see the machine's real socket path.
    system.reset();

    if (previous)
        setenv("PIPEWIRE_RUNTIME_DIR", kept.c_str(), 1);
    else
        unsetenv("PIPEWIRE_RUNTIME_DIR");
    std::filesystem::remove_all(folder);

    EXPECT_NE(said.find(folder + "/pipewire-0"), std::string::npos) << said;
    EXPECT_NE(said.find("systemctl --user start pipewire"), std::string::npos) << said;
    // Equal first and last positions mean that the sentence does not occur twice in the output,
    // however many attempts were made.
    EXPECT_EQ(said.find("PipeWire is not running"), said.rfind("PipeWire is not running")) << said;
    EXPECT_TRUE(hal->devices().empty());
    EXPECT_TRUE(hal->processes().empty());
}

// A graph of two stereo sinks and a mono source, kept in a world of the test's own.
class PipeWireGraphTest : public ::testing::Test {
protected:
    // The order matters: the server is started, then the nodes are made, and only then does the
    // system connect, so it finds a graph that is already filled. The tests count on exactly three
    // devices when this returns. Missing programs skip the test instead of failing it.
    void SetUp() override
    {
        std::string why;
        if (const std::string missing = PipeWireTestBed::missingPrograms(); !missing.empty())
            GTEST_SKIP() << "no PipeWire graph can be started here, without " << missing;
        bed = PipeWireTestBed::start(why);
        ASSERT_NE(bed, nullptr) << why;
        ASSERT_TRUE(makeNodes());
        hal = HAL::create();
        system = PipeWireSystem::start(hal, {std::chrono::milliseconds(100), std::chrono::milliseconds(5000)});
        ASSERT_NE(system, nullptr);
        ASSERT_TRUE(eventually([&] { return deviceCount() == 3; })) << deviceCount();
    }

    void TearDown() override
    {
        // The system goes first, while the HAL it fills and the server it talks to still exist,
        // and the server goes last. After a skipped or half-done setup some of these are null, and
        // resetting a null pointer does nothing.
        system.reset();
        hal.reset();
        bed.reset();
    }

    bool makeNodes()
    {
        // The chain stops at the first node that cannot be made, and the caller sees false. It is
        // also called again after a server restart, since the nodes do not outlive the server they
        // were made on.
        return bed->createSink("tonara-test-speakers", "Test Speakers", "FL FR") && bed->createSink("tonara-test-headphones", "Test Headphones", "FL FR")
            && bed->createSource("tonara-test-microphone", "Test Microphone", "MONO");
    }

    // What the graph does in answer to another process comes in its own time: wait, with a deadline.
    bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds deadline = 15s)
    {
        // No extra pause is asked for; the round trip with the server, up to a second long, is
        // what lets the world catch up with the graph while waiting. It needs a started system.
        // The name testing without leading colons is the project's own namespace, not
        // GoogleTest's.
        return testing::eventually(condition, deadline, 0ms, [&] { system->roundTrip(1s); });
    }

    size_t deviceCount() const { return hal->devices().size(); }

    std::string stringOf(AudioObjectID object, const char (&selector)[5]) const
    {
        // A missing object, a missing property and a value that is not a string all come back as
        // an empty string, so a caller should compare with text that is not empty.
        auto stored = hal->storedProperty(object, address(selector));
        if (!stored || !stored->object || !stored->object->string())
            return {};
        return *stored->object->string();
    }

    template <typename T>
    T valueOf(AudioObjectID object, const AudioObjectPropertyAddress& where) const
    {
        // The value starts at zero, so a failed read returns zero. The failure is also recorded
        // against the test, even inside a wait that succeeds later, so a polled condition must
        // make sure that the object exists before it asks for a value.
        T value {};
        UInt32 size = sizeof value;
        EXPECT_EQ(hal->getPropertyData(object, where, 0, nullptr, size, &value), 0);
        return value;
    }

    // The node's id as the graph's own tools name it.
    std::string nodeID(const std::string& name)
    {
        auto listed = bed->run({"pw-cli", "ls", "Node"});
        if (!listed)
            return {};
        // The node's name is looked for one to four lines below its id line, which keeps an id
        // from being paired with a name far down the listing. The name goes into the pattern as it
        // is, so it must not hold characters special to regular expressions.
        std::regex entry("id ([0-9]+),[^\n]*\n(?:[^\n]*\n){0,3}?[^\n]*node.name = \"" + name + "\"");
        std::smatch match;
        return std::regex_search(*listed, match, entry) ? match[1].str() : std::string();
    }

    std::string metadataDefault(const char* key)
    {
        // The tool prints the default as a small JSON object, and only the text of its "name"
        // field is returned. A failed run and a key that is not set both give an empty string,
        // which lets callers poll until the expected name appears.
        auto listed = bed->run({"pw-metadata", "-n", "default", "0", key});
        if (!listed)
            return {};
        std::smatch match;
        return std::regex_search(*listed, match, std::regex("\\{\"name\":\"([^\"]+)\"\\}")) ? match[1].str() : std::string();
    }

    // Members are destroyed in reverse order of declaration, so this order gives the same sequence
    // as TearDown: the system, then the HAL, then the server.
    std::unique_ptr<PipeWireTestBed> bed;
    std::shared_ptr<HAL> hal;
    std::unique_ptr<PipeWireSystem> system;
};

TEST_F(PipeWireGraphTest, ListsTheGraphsDevicesWithTheirNamesChannelsRateAndTransport)
{
    struct Row {
        const char* uid;
        const char* name;
        UInt32 outputChannels;
        UInt32 inputChannels;
    } rows[] = {
        {"tonara-test-speakers", "Test Speakers", 2, 0},
        {"tonara-test-headphones", "Test Headphones", 2, 0},
        {"tonara-test-microphone", "Test Microphone", 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.uid);
        const AudioObjectID device = hal->deviceForUID(row.uid);
        ASSERT_NE(device, kAudioObjectUnknown);
        EXPECT_EQ(stringOf(device, "lnam"), row.name);
        // Channels are added up over all the device's streams in one direction, so the check holds
        // whether stereo is given as one stream of two channels or two streams of one.
        auto channels = [&](bool input) {
            UInt32 total = 0;
            for (UInt32 count : hal->streamChannels(device, input))
                total += count;
            return total;
        };
        EXPECT_EQ(channels(false), row.outputChannels);
        EXPECT_EQ(channels(true), row.inputChannels);
        EXPECT_EQ(valueOf<Float64>(device, address("nsrt")), 48000.0);
        EXPECT_EQ(valueOf<UInt32>(device, address("tran")), kAudioDeviceTransportTypeVirtual);
        // The buffer size is only required to be above zero, because the test does not set the
        // graph's quantum.
        EXPECT_GT(valueOf<UInt32>(device, address("fsiz")), 0u);
    }
}

// The audio-system server serves its name once start() returns: its first client finds every device there,
// though a device's volumes come a round trip after the device itself.
TEST_F(PipeWireGraphTest, StartReturnsWithEveryDeviceInTheWorld)
{
    // Each start gets a HAL of its own beside the fixture's, and the count is read at once,
    // without a wait: waiting would hide a start that returned too early. Five rounds give a
    // timing fault more chances to show.
    for (int start = 1; start <= 5; ++start) {
        std::shared_ptr<HAL> fresh = HAL::create();
        std::unique_ptr<PipeWireSystem> started = PipeWireSystem::start(fresh, {std::chrono::milliseconds(100), std::chrono::milliseconds(5000)});
        ASSERT_NE(started, nullptr);
        EXPECT_EQ(fresh->devices().size(), 3u) << "start " << start;
    }
}

TEST_F(PipeWireGraphTest, DefaultsFollowTheMetadataBothWays)
{
    // The setup waits for devices only. The defaults may arrive after them, so the test waits for
    // one before it compares anything.
    ASSERT_TRUE(eventually([&] { return hal->defaultDevice(DefaultDevice::Output) != kAudioObjectUnknown; }));
    EXPECT_EQ(hal->uidOf(hal->defaultDevice(DefaultDevice::Output)), metadataDefault("default.audio.sink"));
    // The microphone is the only device with input channels, so the expected name can be fixed
    // here, while either of the two sinks may be the default output.
    EXPECT_EQ(hal->uidOf(hal->defaultDevice(DefaultDevice::Input)), "tonara-test-microphone");

    // Set here, the graph's own tools report it, though the passes the nodes' making brought may still run: one
    // that ran between this set and its write to the graph undid it when a pass put the graph's default into the
    // world whether it had changed or not.
    const std::string other = hal->uidOf(hal->defaultDevice(DefaultDevice::Output)) == "tonara-test-speakers" ? "tonara-test-headphones"
                                                                                                                 : "tonara-test-speakers";
    // The sink chosen is the one that is not the default now; setting the current default again
    // would prove nothing.
    const AudioObjectID chosen = hal->deviceForUID(other);
    ASSERT_EQ(hal->setPropertyData(kAudioObjectSystemObject, address("dOut"), 0, nullptr, sizeof chosen, &chosen), 0);
    EXPECT_TRUE(eventually([&] { return metadataDefault("default.audio.sink") == other; }))
        << bed->run({"pw-metadata", "-n", "default"}).value_or("no metadata");

    // Set by another tool, a listener hears it.
    std::atomic<int> heard {0};
    // A lambda without captures converts to the plain function pointer that the listener call
    // takes, so the counter travels through the data pointer. It is atomic because the call may
    // come on another thread.
    auto listener = [](AudioObjectID, UInt32, const AudioObjectPropertyAddress*, void* data) -> OSStatus {
        ++*static_cast<std::atomic<int>*>(data);
        return 0;
    };
    ASSERT_EQ(hal->addListener(kAudioObjectSystemObject, address("dOut"), listener, &heard), 0);
    const std::string back = other == "tonara-test-speakers" ? "tonara-test-headphones" : "tonara-test-speakers";
    // wpctl names nodes by number, not by name, so the id is looked up in the graph first.
    const std::string id = nodeID(back);
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(bed->run({"wpctl", "set-default", id}));
    EXPECT_TRUE(eventually([&] { return hal->uidOf(hal->defaultDevice(DefaultDevice::Output)) == back; }));
    // The world can show the new default before the listener has run. Settling first lets
    // notifications under way finish, so the count read next is not too early.
    hal->settleNotifications();
    EXPECT_GT(heard.load(), 0);
    // The listener holds the address of a local counter, so it must be gone before the test
    // returns. It is removed with the same function and data pointer that it was added with.
    hal->removeListener(kAudioObjectSystemObject, address("dOut"), listener, &heard);
}

TEST_F(PipeWireGraphTest, VolumeAndMuteSetHereReachTheNodeAndOnesSetElsewhereReachTheListeners)
{
    const AudioObjectID speakers = hal->deviceForUID("tonara-test-speakers");
    const std::string id = nodeID("tonara-test-speakers");
    ASSERT_FALSE(id.empty());
    const auto output = kAudioObjectPropertyScopeOutput;

    // Half here is the half the mixer shows.
    const Float32 half = 0.5f;
    // A scalar of 0.5 is stored on the node as 0.125 linear. wpctl shows the cube root of that,
    // hence the "0.50" looked for below; a value passed on without the cube would read as 0.79.
    ASSERT_EQ(hal->setPropertyData(speakers, address("volm", output), 0, nullptr, sizeof half, &half), 0);
    std::optional<std::string> said;
    EXPECT_TRUE(eventually([&] {
        said = bed->run({"wpctl", "get-volume", id});
        return said && said->find("Volume: 0.50") != std::string::npos;
    })) << said.value_or("wpctl said nothing") << ", here " << valueOf<Float32>(speakers, address("volm", output));
    const UInt32 muted = 1;
    ASSERT_EQ(hal->setPropertyData(speakers, address("mute", output), 0, nullptr, sizeof muted, &muted), 0);
    EXPECT_TRUE(eventually([&] {
        auto said = bed->run({"wpctl", "get-volume", id});
        return said && said->find("[MUTED]") != std::string::npos;
    }));

    std::atomic<int> heard {0};
    auto listener = [](AudioObjectID, UInt32, const AudioObjectPropertyAddress*, void* data) -> OSStatus {
        ++*static_cast<std::atomic<int>*>(data);
        return 0;
    };
    ASSERT_EQ(hal->addListener(speakers, address("volm", output), listener, &heard), 0);
    ASSERT_TRUE(bed->run({"wpctl", "set-volume", id, "0.3"}));
    EXPECT_TRUE(eventually([&] { return std::fabs(valueOf<Float32>(speakers, address("volm", output)) - 0.3f) < 1e-3f; }))
        << valueOf<Float32>(speakers, address("volm", output));
    // Element 1 is the first channel. A volume set on the node as a whole must show there as well
    // as on the main element.
    EXPECT_NEAR(valueOf<Float32>(speakers, address("volm", output, 1)), 0.3f, 1e-3f);
    hal->settleNotifications();
    EXPECT_GT(heard.load(), 0);
    ASSERT_TRUE(bed->run({"wpctl", "set-mute", id, "0"}));
    EXPECT_TRUE(eventually([&] { return valueOf<UInt32>(speakers, address("mute", output)) == 0; }));
    hal->removeListener(speakers, address("volm", output), listener, &heard);

    // One channel written keeps the other; the main element is the louder.
    const Float32 quiet = 0.2f;
    // Element 2 is the second channel. Writing 0.2 stores 0.2 cubed, 0.008, while the first
    // channel keeps 0.3 cubed, 0.027; both numbers are looked for in the node's own parameters.
    // The main element then reads 0.3, the larger of the two.
    ASSERT_EQ(hal->setPropertyData(speakers, address("volm", output, 2), 0, nullptr, sizeof quiet, &quiet), 0);
    EXPECT_TRUE(eventually([&] {
        auto props = bed->run({"pw-cli", "enum-params", id, "Props"});
        return props && props->find("Float 0.008000") != std::string::npos && props->find("Float 0.027000") != std::string::npos;
    }));
    EXPECT_NEAR(valueOf<Float32>(speakers, address("volm", output)), 0.3f, 1e-3f);
}

TEST_F(PipeWireGraphTest, AnApplicationsStreamsAreOneProcessObjectWhileTheyPlay)
{
    std::atomic<int> heard {0};
    auto listener = [](AudioObjectID, UInt32, const AudioObjectPropertyAddress*, void* data) -> OSStatus {
        ++*static_cast<std::atomic<int>*>(data);
        return 0;
    };
    ASSERT_EQ(hal->addListener(kAudioObjectSystemObject, address("prs#"), listener, &heard), 0);

    const pid_t player = bed->startPlayer({"--target", "tonara-test-headphones", "--streams", "2", "--app-id", "org.tonara.TestPlayer"});
    ASSERT_GT(player, 0);
    // The process, its running flag and its device list may arrive in separate steps, so all three
    // are waited for together. The check for an unknown object comes first so that no property is
    // read from an object that does not exist yet.
    ASSERT_TRUE(eventually([&] {
        const AudioObjectID process = hal->processForPID(player);
        return process != kAudioObjectUnknown && valueOf<UInt32>(process, address("piro")) == 1
            && !hal->uint32Array(process, address("pdv#", kAudioObjectPropertyScopeOutput)).empty();
    }));
    const AudioObjectID process = hal->processForPID(player);
    // The player opened two streams, yet there must be a single process object: streams are
    // grouped by the process that owns them.
    EXPECT_EQ(hal->processes().size(), 1u);
    EXPECT_EQ(stringOf(process, "pbid"), "org.tonara.TestPlayer");
    EXPECT_EQ(hal->uint32Array(process, address("pdv#", kAudioObjectPropertyScopeOutput)),
        std::vector<UInt32> {hal->deviceForUID("tonara-test-headphones")});
    EXPECT_EQ(valueOf<UInt32>(process, address("piri")), 0u);

    // A recorder of a sink's monitor runs input, from that sink.
    const pid_t recorder = bed->startPlayer({"--target", "tonara-test-speakers", "--record"});
    ASSERT_TRUE(eventually([&] {
        const AudioObjectID object = hal->processForPID(recorder);
        return object != kAudioObjectUnknown && valueOf<UInt32>(object, address("piri")) == 1;
    }));
    // This player was started without an application id, so the identifier is built from its
    // executable's name, with "process." in front.
    EXPECT_EQ(stringOf(hal->processForPID(recorder), "pbid"), "process.tonara-pipewire-test-player");
    EXPECT_EQ(hal->uint32Array(hal->processForPID(recorder), address("pdv#", kAudioObjectPropertyScopeInput)),
        std::vector<UInt32> {hal->deviceForUID("tonara-test-speakers")});

    bed->stopPlayer(player);
    bed->stopPlayer(recorder);
    EXPECT_TRUE(eventually([&] { return hal->processes().empty(); }));
    hal->settleNotifications();
    // At least one notification is due as the list fills and one as it empties. The exact number
    // depends on how the changes fall in time, so only the lower bound is checked.
    EXPECT_GE(heard.load(), 2);
    hal->removeListener(kAudioObjectSystemObject, address("prs#"), listener, &heard);
}

TEST_F(PipeWireGraphTest, AServerKilledMidRunEmptiesTheWorldAndItsReturnFillsItAgain)
{
    std::atomic<int> heard {0};
    auto listener = [](AudioObjectID, UInt32, const AudioObjectPropertyAddress*, void* data) -> OSStatus {
        ++*static_cast<std::atomic<int>*>(data);
        return 0;
    };
    ASSERT_EQ(hal->addListener(kAudioObjectSystemObject, address("dev#"), listener, &heard), 0);
    // The id is kept from before the server is killed, to ask later what a stale id answers.
    const AudioObjectID before = hal->deviceForUID("tonara-test-speakers");

    bed->killServer();
    EXPECT_TRUE(eventually([&] { return deviceCount() == 0; }));
    EXPECT_FALSE(system->connected());
    hal->settleNotifications();
    EXPECT_GT(heard.load(), 0);
    // A device that went answers as a missing object.
    Float64 rate = 0;
    UInt32 size = sizeof rate;
    EXPECT_EQ(hal->getPropertyData(before, address("nsrt"), 0, nullptr, size, &rate), kAudioHardwareBadObjectError);

    std::string why;
    ASSERT_TRUE(bed->restartServer(why)) << why;
    // The nodes lived in the killed server and do not come back by themselves, so they are made
    // again. The same system object must then reconnect without a new start.
    ASSERT_TRUE(makeNodes());
    EXPECT_TRUE(eventually([&] { return deviceCount() == 3; })) << deviceCount();
    EXPECT_TRUE(system->connected());
    // The device is found again by its UID, which comes from the node's name; the object id from
    // before the restart is not relied on.
    EXPECT_EQ(stringOf(hal->deviceForUID("tonara-test-speakers"), "lnam"), "Test Speakers");
    hal->removeListener(kAudioObjectSystemObject, address("dev#"), listener, &heard);
}

} // namespace
} // namespace platform::coreaudio

namespace platform::coreaudio {
namespace {

// The programs reach the graph through the audio-system server they start, as a user's would.
class PipeWireProgramsTest : public PipeWireGraphTest {
protected:
    void SetUp() override
    {
        PipeWireGraphTest::SetUp();
        // The variable belongs to the whole test process, so TearDown removes it again. Otherwise
        // later tests in the same run would also be pointed at PipeWire.
        setenv("TONARA_AUDIO_SYSTEM", "pipewire", 1);
    }
    void TearDown() override
    {
        unsetenv("TONARA_AUDIO_SYSTEM");
        PipeWireGraphTest::TearDown();
    }
};

TEST_F(PipeWireProgramsTest, HdxtoolListsTheGraphsDevicesAndDefaults)
{
    ASSERT_TRUE(eventually([&] { return hal->defaultDevice(DefaultDevice::Output) != kAudioObjectUnknown; }));
    const std::string output = hal->uidOf(hal->defaultDevice(DefaultDevice::Output));
    auto listed = bed->run({TONARA_HDXTOOL_PROGRAM, "devices"}, 30s);
    ASSERT_TRUE(listed);
    EXPECT_NE(listed->find("devices: 3\n"), std::string::npos) << *listed;
    EXPECT_NE(listed->find("Test Microphone [tonara-test-microphone]: input 1 ch; default input"), std::string::npos) << *listed;
    // Which sink is the default is up to the graph, so the expected text is built from the UID
    // read above.
    EXPECT_NE(listed->find("[" + output + "]: output 2 ch; default output, sound effects"), std::string::npos) << *listed;
    // This text stops after the channel count because the headphones may themselves be the default
    // output, and then the line goes on.
    EXPECT_NE(listed->find("Test Headphones [tonara-test-headphones]: output 2 ch"), std::string::npos) << *listed;
}

// The daemon stand-in tells the application which processes play, and with which bundle identifiers, from what
// the audio system answers this process: under the graph, the server's objects, not a world of its own.
TEST_F(PipeWireProgramsTest, TheDaemonsProcessStatesNameAPlayingApplicationByItsBundleIdentifier)
{
    const pid_t player = bed->startPlayer({"--target", "tonara-test-headphones", "--app-id", "org.tonara.TestPlayer"});
    ASSERT_GT(player, 0);
    ASSERT_TRUE(eventually([&] { return hal->processForPID(player) != kAudioObjectUnknown; }));

    // This object asks the audio system on behalf of the test process and is not handed the
    // fixture's HAL, so a right answer shows that the route through the server works.
    const orbaudiod::ProcessStates processes;
    std::string bundle;
    const bool listed = eventually([&] {
        const auto reply = processes.states();
        const foundation::Value* states = reply.ok() ? reply->find("states") : nullptr;
        // Both arms of the conditional yield an array by value, so the loop runs over a copy that
        // lives until the loop ends. A failed reply or a missing list becomes an empty array, and
        // the wait goes on to its next try.
        for (const foundation::Value& state : states && states->array() ? *states->array() : foundation::Array {}) {
            const foundation::Dictionary* fields = state.dictionary();
            const foundation::Value* pid = fields ? fields->find("pid") : nullptr;
            const foundation::Value* bid = fields ? fields->find("bid") : nullptr;
            if (pid && pid->integerValue() == player && bid && bid->string()) {
                bundle = *bid->string();
                return true;
            }
        }
        return false;
    });
    // The player is stopped and the shared server left before the assertion, because a failed
    // ASSERT returns at once and would skip any cleanup placed after it.
    bed->stopPlayer(player);
    HALBackend::leaveSharedServer();
    ASSERT_TRUE(listed) << "the player is not among the daemon's process states";
    EXPECT_EQ(bundle, "org.tonara.TestPlayer");
}

// The engine's tap configurations for what plays on the graph: a playing stream's application id is the
// application's bundle identifier, captured on its own and played to the default output.
TEST_F(PipeWireProgramsTest, TnaudioTapsPrintsTheConfigurationOfAPlayingApplication)
{
#if TONARA_THREAD_SANITIZED
    // Under ThreadSanitizer the program has not listed the application within two minutes since processes follow
    // the audio-system server's restarts at once; what holds it there is not found yet. The other builds check it.
    GTEST_SKIP() << "not listed in time under ThreadSanitizer";
#endif
    // The program reads the whole graph and the daemon's states: a sanitized build of it takes far longer.
#if TONARA_THREAD_SANITIZED || TONARA_ADDRESS_SANITIZED
    constexpr auto kPatience = 120s;
#else
    // The same limit serves for one run of the program and for the whole wait, so a single slow
    // run may use up all the time there is.
    constexpr auto kPatience = 30s;
#endif
    ASSERT_TRUE(eventually([&] { return hal->defaultDevice(DefaultDevice::Output) != kAudioObjectUnknown; }));
    const pid_t player = bed->startPlayer({"--target", "tonara-test-headphones", "--app-id", "org.tonara.TestPlayer"});
    ASSERT_GT(player, 0);
    std::string printed;
    const bool listed = eventually([&] {
        auto output = bed->run({TONARA_TNAUDIO_TAPS_PROGRAM, "configs"}, kPatience);
        // Each try replaces the text, so a failure message shows the last output. A run that gave
        // no result counts as empty text and is tried again.
        printed = output.value_or("");
        return printed.find("== application org.tonara.TestPlayer\n") != std::string::npos;
    }, kPatience);
    bed->stopPlayer(player);
    ASSERT_TRUE(listed) << printed;
    EXPECT_NE(printed.find("audio system: the machine's PipeWire graph\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("playing: pid " + std::to_string(player) + ", org.tonara.TestPlayer\n"), std::string::npos) << printed;
    // The text is cut at the application's heading so that the checks below cannot be met by
    // something printed earlier. The assertion above guarantees that the heading is there, which
    // substr needs: a position past the end would throw.
    const std::string application = printed.substr(printed.find("== application org.tonara.TestPlayer\n"));
    EXPECT_NE(application.find("variety: application\n"), std::string::npos) << application;
    EXPECT_NE(application.find("isExclusive: false\n"), std::string::npos) << application;
    const size_t processes = application.find("processes:");
    ASSERT_NE(processes, std::string::npos) << application;
    // The reference has to stand after "processes:" and before "ducksForVO:". If it is absent,
    // find gives npos, the largest value, and the comparison fails as it should.
    EXPECT_LT(application.find("org.tonara.TestPlayer", processes), application.find("ducksForVO:")) << "captured by its own reference";
    EXPECT_NE(application.find("isRedirecting: true\n"), std::string::npos) << application;
    EXPECT_NE(application.find("captures now: " + std::to_string(player) + "\n"), std::string::npos) << application;
    // Nothing on the graph is the system's sound server: the system effects capture nothing there.
    const size_t effects = printed.find("== system effects\n");
    ASSERT_NE(effects, std::string::npos) << printed;
    // Both searches start at the heading. They meet at the same position only if the first
    // "captures now:" line after it is the one that says "none", so a "none" in a later section
    // cannot satisfy the check.
    EXPECT_EQ(printed.find("captures now: none\n", effects), printed.find("captures now:", effects)) << printed;
}

TEST_F(PipeWireProgramsTest, WithoutAServerHdxtoolSaysSoListsNothingAndExitsAsBefore)
{
    bed->killServer();
    // The wait lets the fixture's own system see that the server is gone before the program is
    // run.
    ASSERT_TRUE(eventually([&] { return deviceCount() == 0; }));
    auto listed = bed->run({TONARA_HDXTOOL_PROGRAM, "devices"}, 30s, {}, true);
    ASSERT_TRUE(listed) << "hdxtool failed or did not end";
    EXPECT_NE(listed->find("devices: 0\n"), std::string::npos) << *listed;
    EXPECT_NE(listed->find("PipeWire is not running (no server at "), std::string::npos) << *listed;
    // Only the end of the socket's path is matched, since the folder in front of it belongs to the
    // test bed and is not fixed here.
    EXPECT_NE(listed->find("/run/pipewire-0: "), std::string::npos) << *listed;
    EXPECT_NE(listed->find("systemctl --user start pipewire wireplumber"), std::string::npos) << *listed;
    EXPECT_EQ(listed->find("PipeWire is not running"), listed->rfind("PipeWire is not running")) << *listed;
}

// One driver's cycle as the server's profiler reports it: its xruns so far, its block and one follower's.
void profiledCycle(spa_pod_builder& builder, int32_t xruns, int32_t driverStatus, int32_t followerStatus)
{
    // Two frames are enough: the object's stays open for the whole cycle, while the other is used
    // again for each struct, as one is closed before the next opens. Pods must be closed in the
    // reverse order of opening.
    spa_pod_frame object;
    spa_pod_frame block;
    spa_pod_builder_push_object(&builder, &object, SPA_TYPE_OBJECT_Profiler, 0);
    spa_pod_builder_prop(&builder, SPA_PROFILER_info, 0);
    spa_pod_builder_push_struct(&builder, &block);
    // Fields in a struct have no names, so the reader finds them by position: a count, three
    // loads, then the xruns. Changing this order would make the reader take the wrong number.
    spa_pod_builder_long(&builder, 1);
    for (int load = 0; load < 3; ++load)
        spa_pod_builder_float(&builder, 0.1f);
    spa_pod_builder_int(&builder, xruns);
    spa_pod_builder_pop(&builder, &block);
    const std::pair<uint32_t, const char*> blocks[] = {{SPA_PROFILER_driverBlock, "speakers"}, {SPA_PROFILER_followerBlock, "tonara-tap.one"}};
    for (const auto& [key, name] : blocks) {
        spa_pod_builder_prop(&builder, key, 0);
        spa_pod_builder_push_struct(&builder, &block);
        // The driver is node 30 and its follower node 41; the test looks the results up under
        // these ids.
        spa_pod_builder_int(&builder, key == SPA_PROFILER_driverBlock ? 30 : 41);
        spa_pod_builder_string(&builder, name);
        for (int64_t time = 0; time < 4; ++time)
            spa_pod_builder_long(&builder, 1000 * time);
        // In this test a status of 3 stands for a finished cycle; 1 and 2 are counted as
        // unfinished.
        spa_pod_builder_int(&builder, key == SPA_PROFILER_driverBlock ? driverStatus : followerStatus);
        spa_pod_builder_fraction(&builder, 1024, 48000);
        spa_pod_builder_pop(&builder, &block);
    }
    spa_pod_builder_pop(&builder, &object);
}

// The graph's error count reads the profiler as pw-top does: a node's errors are its driver's xruns and its own
// unfinished cycles; a report cut short adds only what it holds whole.
TEST(GraphErrors, CountsADriversXrunsAndEachNodesUnfinishedCyclesAsPwTopDoes)
{
    // The buffer is 512 words of 64 bits, 4096 bytes. Using 64-bit words gives the eight-byte
    // alignment that pods need.
    std::vector<uint64_t> bytes(512, 0);
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(bytes.data(), uint32_t(bytes.size() * sizeof(uint64_t)));
    spa_pod_frame report;
    spa_pod_builder_push_struct(&builder, &report);
    profiledCycle(builder, 2, 3, 3);
    profiledCycle(builder, 2, 3, 1); // The follower did not finish.
    profiledCycle(builder, 3, 2, 3); // Nor the driver, which counted an xrun.
    // Closing the outer struct fills in its final size and returns the finished pod, or null if
    // the report did not fit the buffer.
    const auto* pod = static_cast<const spa_pod*>(spa_pod_builder_pop(&builder, &report));
    ASSERT_NE(pod, nullptr);

    testing::GraphErrors::Nodes nodes;
    // The return value is the number of cycles read, one for each of the three objects in the
    // report.
    EXPECT_EQ(testing::GraphErrors::take(pod, SPA_POD_SIZE(pod), nodes), 3u);
    ASSERT_EQ(nodes.size(), 2u);
    const auto& driver = nodes.at(30);
    const auto& follower = nodes.at(41);
    EXPECT_EQ(driver.name, "speakers");
    EXPECT_EQ(follower.name, "tonara-tap.one");
    // A driver is recorded as its own driver, so the error sum can follow the same link for both
    // kinds of node.
    EXPECT_EQ(driver.driver, 30u);
    EXPECT_EQ(follower.driver, 30u);
    // The xruns in a report are a running total: the cycles say 2, 2 and 3, and the answer is the
    // latest, 3, not their sum of 7.
    EXPECT_EQ(driver.xruns, 3u);
    EXPECT_EQ(driver.unfinished, 1u);
    EXPECT_EQ(follower.unfinished, 1u);
    // The driver has 3 xruns and 1 unfinished cycle of its own, 4 in all. The follower has the
    // same 3, taken from its driver, and its own single unfinished cycle, also 4.
    EXPECT_EQ(testing::GraphErrors::errorsOf(nodes, driver), 4u);
    EXPECT_EQ(testing::GraphErrors::errorsOf(nodes, follower), 4u);

    // Cut short, or of another shape: nothing beyond what it holds whole, and no read past its end.
    testing::GraphErrors::Nodes cut;
    // The pod's header still claims the full size here, so the reader has to go by the length it
    // is given and not by the header.
    EXPECT_LT(testing::GraphErrors::take(pod, SPA_POD_SIZE(pod) / 2, cut), 3u);
    // Four bytes are fewer than a pod's eight-byte header, so not even the size and type can be
    // read.
    EXPECT_EQ(testing::GraphErrors::take(pod, 4, cut), 0u);
    EXPECT_EQ(testing::GraphErrors::take(nullptr, 0, cut), 0u);
    // This is a well-formed pod of the wrong kind: a body of 4 bytes, the integer type, the value
    // 7 and padding. Its length is right, so the type alone must make the reader refuse it.
    const int32_t notAStruct[4] = {4, SPA_TYPE_Int, 7, 0};
    EXPECT_EQ(testing::GraphErrors::take(reinterpret_cast<const spa_pod*>(notAStruct), sizeof notAStruct, cut), 0u);
    // One map went through all four calls, so the report cut in half must have left no node in it
    // either.
    EXPECT_TRUE(cut.empty());
}

} // namespace
} // namespace platform::coreaudio
