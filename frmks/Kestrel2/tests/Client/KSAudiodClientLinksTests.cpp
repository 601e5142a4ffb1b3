// KSAudiodClientLinksTests: meters, taps and captures linked to the daemon stand-in running as a second process.
#include "KSAudiodCaptureDaemon.h"
#include "KSAudiodClient.h"
#include "KSAudiodClientRequest.h"
#include "KSAudiodClientTestSupport.h"
#include "KSAudiodMeterReply.h"
#include "KSAudiodServer.h"

#include "HDXCapture.h"
#include "HDXDeviceReference.h"
#include "HDXMeter.h"
#include "HDXSource.h"
#include "HDXMeterConfig.h"
#include "ZLLogCapture.h"

#include "platform/Foundation/Array.h"
#include "platform/Mach/Mach.h"
#include "platform/Mach/RemoteMemoryEntry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

using namespace KSAudiodClientTestSupport;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// A tap or a capture as the client sees it: holds the right it is given and counts its links.
class FakeLinkedObject : public KSAudiodLinkedObject {
public:
    explicit FakeLinkedObject(std::string uid) : m_uid(std::move(uid)) { }
    ~FakeLinkedObject() override { disconnect(); }
    std::string uid() const override { return m_uid; }
    Dictionary configArchive() const override { return Dictionary {{"uid", m_uid}, {"vn", 1}}; }
    bool isConnected() const override { return platform::mach::isValidName(m_port.load()); }
    void connect(platform::mach::PortName port) override
    {
        disconnect();
        m_port = port;
        ++connects;
    }
    void disconnect() override
    {
        platform::mach::PortName port = m_port.exchange(platform::mach::MACH_PORT_NULL);
        if (platform::mach::isValidName(port))
            (void)platform::mach::modRefs(port, platform::mach::Right::Receive, -1);
    }
    std::string description() const override { return "<FakeLinkedObject: " + m_uid + ">"; }

    std::atomic<int> connects {0};

private:
    const std::string m_uid;
    std::atomic<platform::mach::PortName> m_port {platform::mach::MACH_PORT_NULL};
};

HDXMeterConfig meterConfig(const std::string& uid, uint32_t channels)
{
    HDXMeterConfig config;
    config.setUID(uid);
    config.setChannelCount(channels);
    return config;
}

// Has the daemon write [clip, peak, RMS] for each channel into the meter's shared memory.
void setLevels(KSAudiodClient& client, const std::string& uid, const std::vector<std::array<float, 3>>& levels)
{
    Array records;
    for (const auto& level : levels)
        records.append(Value(Array {Value(level[0]), Value(level[1]), Value(level[2])}));
    Dictionary reply = client.control(
        Dictionary {{"command", "setMeterLevels"}, {"uid", uid}, {"levels", Value(std::move(records))}});
    EXPECT_EQ(reply.find("error"), nullptr) << "the daemon took the levels";
}

// The protection of this process's mapping that holds `address`, as /proc/self/maps shows it ("r--s").
std::string protectionAt(const void* address)
{
    std::ifstream maps("/proc/self/maps");
    auto wanted = reinterpret_cast<uintptr_t>(address);
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string range, protection;
        fields >> range >> protection;
        auto dash = range.find('-');
        uintptr_t start = std::stoull(range.substr(0, dash), nullptr, 16);
        uintptr_t end = std::stoull(range.substr(dash + 1), nullptr, 16);
        if (wanted >= start && wanted < end)
            return protection;
    }
    return "";
}

} // namespace

// Mapping the memory a meter's creation hands out: refused unless it really
// holds the reported size, and read-only and shared when it does.
TEST(KSAudiodSharedState, IsMappedReadOnlyAndOnlyWhenItHoldsTheReportedSize)
{
    platform::mach::PortName entry = platform::mach::MACH_PORT_NULL;
    ASSERT_EQ(platform::mach::makeMemoryEntry(4096, &entry), platform::mach::KERN_SUCCESS);
    struct Row {
        const char* what;
        platform::mach::PortName entry;
        uint64_t size;
    };
    const Row refused[] = {
        {"no memory entry", platform::mach::MACH_PORT_NULL, 64},
        {"a size of 0", entry, 0},
        {"more than the entry holds", entry, 4097},
    };
    for (const Row& row : refused) {
        SCOPED_TRACE(row.what);
        auto state = KSAudiodMapSharedState(row.entry, row.size);
        ASSERT_FALSE(state);
        EXPECT_EQ(state.error().message, "shared state not valid");
    }
    auto state = KSAudiodMapSharedState(entry, 64);
    ASSERT_TRUE(state) << state.error().message;
    EXPECT_EQ(protectionAt(state.value().address), "r--s");
    EXPECT_EQ(KSAudiodSharedStateSize(Dictionary {{"size", int64_t(64)}}), 64u);
    EXPECT_EQ(KSAudiodSharedStateSize(Dictionary {{"size", "64"}}), 0u) << "only a number counts";
    EXPECT_EQ(platform::mach::unmapMemoryEntry(const_cast<void*>(state.value().address), state.value().size),
        platform::mach::KERN_SUCCESS);
    EXPECT_EQ(platform::mach::deallocate(entry), platform::mach::KERN_SUCCESS);
}

#ifdef KESTREL2_TEST_ORBAUDIOD

namespace {

class KSAudiodClientLinksAgainstTheDaemonProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_daemon.ready());
        m_client = KSAudiodClient::create();
        ASSERT_TRUE(m_client->isConnected());
    }

    RemoteTestSupport::Directory m_directory;
    DaemonProcess m_daemon {"13.1.5"};
    std::shared_ptr<KSAudiodClient> m_client;
};

} // namespace

TEST_F(KSAudiodClientLinksAgainstTheDaemonProcess, MeterLevelsAreReadThroughTheDaemonsSharedMemory)
{
    auto meter = m_client->createMeter(meterConfig("M1", 2));
    ASSERT_TRUE(meter);
    ASSERT_TRUE(meter->isConnected());
    // Without sources the daemon measures nothing but silence.
    EXPECT_EQ(meter->peakDecibels(), (std::vector<float> {-120, -120}));

    setLevels(*m_client, "M1", {{0, -6, -12}, {1, -3, -9}});
    EXPECT_EQ(meter->clip(), (std::vector<float> {0, 1}));
    EXPECT_EQ(meter->peakDecibels(), (std::vector<float> {-6, -3}));
    EXPECT_EQ(meter->rmsDecibels(), (std::vector<float> {-12, -9}));

    // A second create of the UID is the first meter, its configuration untouched.
    EXPECT_EQ(m_client->createMeter(meterConfig("M1", 4)), meter);
    EXPECT_EQ(meter->channelCount(), 2u);
    EXPECT_EQ(m_client->meterForUID("M1"), meter);
    EXPECT_EQ(m_client->meterForUID("M9"), nullptr);

    // An update reaches the daemon, which rewrites the count in the memory the meter reads.
    m_client->updateMeter(meterConfig("M1", 3));
    EXPECT_EQ(meter->channelCount(), 3u);
    setLevels(*m_client, "M1", {{0, -1, -2}, {0, -3, -4}, {0, -5, -6}});
    EXPECT_EQ(meter->peakDecibels(), (std::vector<float> {-1, -3, -5}));

    ZLLogCapture log;
    m_client->updateMeter(meterConfig("M9", 2));
    EXPECT_EQ(m_client->meterForUID("M9"), nullptr) << "an update makes no meter";
    EXPECT_FALSE(log.contains("updateMeter:"));

    m_client->deleteMeter("M1");
    EXPECT_FALSE(meter->isConnected());
    EXPECT_EQ(m_client->meterForUID("M1"), nullptr);
    m_client->deleteMeter("M1"); // Nothing happens for an absent UID.
}

// Play-through's captures reach the daemon as linked objects that hold the capture's own right.
TEST_F(KSAudiodClientLinksAgainstTheDaemonProcess, CapturesHandedOverAreLinkedThroughTheirOwnRight)
{
    KSAudiodCaptureDaemon daemon(m_client);
    EXPECT_TRUE(daemon.isConnected());
    EXPECT_EQ(daemon.processID(), m_client->processID());
    HDXSource source;
    source.setUID("s");
    auto capture = HDXCapture::initWithChannelCount(2, {}, {source}, nullptr);
    daemon.createCapture(capture);
    EXPECT_TRUE(capture->isConnected());
    auto linked = m_client->captureForUID(capture->uid());
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->configArchive(), capture->config().archive());
    daemon.updateCapture(capture);
    EXPECT_EQ(m_client->captureForUID(capture->uid()), linked) << "one link per capture";
    daemon.deleteCapture(capture->uid());
    EXPECT_FALSE(capture->isConnected());
    EXPECT_EQ(m_client->captureForUID(capture->uid()), nullptr);
}

// What the simulated applications play reaches the meters that select them: a
// player's -6 dB tone on both channels of the speakers (RMS 3 dB lower), a
// radio at -12 dB that only the second channel takes, at half gain.
TEST(KSAudiodClientLinksAgainstADaemonWithPlayingApplications, MetersMeasureWhatTheirSourcesSelect)
{
    RemoteTestSupport::Directory directory;
    const std::string world = directory.path() + "/world.json";
    std::ofstream(world) << R"({
      "devices": [{"uid": "Speakers", "name": "Speakers", "output": {"streams": [{"channels": 2}]}}],
      "processes": [
        {"pid": 501, "bundleID": "com.example.player", "output": ["Speakers"], "runningOutput": true,
         "signal": {"kind": "tone", "frequency": 1000, "level": -6}},
        {"pid": 502, "bundleID": "com.example.radio", "output": ["Speakers"], "runningOutput": true,
         "signal": {"kind": "tone", "frequency": 3000, "level": -12}},
        {"pid": 503, "bundleID": "com.example.quiet", "output": ["Speakers"], "runningOutput": false,
         "signal": {"kind": "tone", "frequency": 500, "level": 0}}
      ],
      "defaults": {"output": "Speakers"}
    })";
    DaemonProcess daemon("13.1.5", {"TONARA_AUDIO_WORLD=" + world});
    ASSERT_TRUE(daemon.ready());
    auto client = KSAudiodClient::create();
    ASSERT_TRUE(client->isConnected());

    auto source = [](const char* uid, const char* bundleID, std::vector<HDXChannelMappingPtr> mappings) {
        HDXSource source;
        source.setUID(uid);
        source.setDeviceReference(*HDXDeviceReference::initWithString(R"({"uid":"Speakers","i":false})"));
        source.setExclusive(false);
        const Value references(Array {Value(std::string("{\"bid\":\"") + bundleID + "\"}")});
        source.setProcessReferences(&references);
        source.setChannelMappings(mappings);
        return source;
    };
    HDXMeterConfig config = meterConfig("Apps", 2);
    const std::vector<HDXSource> sources = {
        source("player", "com.example.player",
            {HDXChannelMapping::create(HDXChannel(1), HDXChannel(1)), HDXChannelMapping::create(HDXChannel(2), HDXChannel(2))}),
        source("radio", "com.example.radio", {HDXChannelMapping::create(HDXChannel(2), HDXChannel(2), 0.5f)}),
        source("quiet", "com.example.quiet", {HDXChannelMapping::create(HDXChannel(1), HDXChannel(1))}),
    };
    config.setSources(&sources);
    auto meter = client->createMeter(config);
    ASSERT_TRUE(meter && meter->isConnected());
    const auto peaks = meter->peakDecibels();
    const auto rms = meter->rmsDecibels();
    ASSERT_EQ(peaks.size(), 2u);
    EXPECT_NEAR(peaks[0], -6.0, 0.1);
    EXPECT_NEAR(rms[0], -9.01, 0.1);
    // The two tones add: their powers, and their samples for the peak.
    const double player = std::pow(10.0, -6 / 20.0);
    const double radio = 0.5 * std::pow(10.0, -12 / 20.0);
    double peak = 0;
    for (int frame = 0; frame < 48; ++frame) {
        const double phase = 2 * M_PI * frame / 48.0;
        peak = std::max(peak, std::fabs(player * std::sin(phase) + radio * std::sin(3 * phase)));
    }
    EXPECT_NEAR(peaks[1], 20 * std::log10(peak), 0.2);
    EXPECT_NEAR(rms[1], 10 * std::log10((player * player + radio * radio) / 2), 0.1);
    EXPECT_EQ(meter->clip(), (std::vector<float> {0, 0}));
}

// The daemon's refusals come back in "error" with its texts, and a meter's with no memory entry.
TEST_F(KSAudiodClientLinksAgainstTheDaemonProcess, TheDaemonRefusesBadConfigurationsWithItsTexts)
{
    platform::mach::PortName port = platform::mach::MACH_PORT_NULL;
    ASSERT_EQ(platform::mach::allocate(platform::mach::Right::Receive, &port), platform::mach::KERN_SUCCESS);
    struct Row {
        const char* what;
        KSAudiodDataStub update; // nullptr: a meter's creation
        Dictionary body;
        const char* error;
    };
    const Row rows[] = {
        {"a meter without a configuration", nullptr, Dictionary {{"config", "M1"}}, "config not valid"},
        {"a meter without a UID", nullptr, Dictionary {{"config", Value(Dictionary {{"channel-count", 2}})}},
            "UID not valid"},
        {"a meter of too many channels", nullptr,
            Dictionary {{"config", Value(Dictionary {{"uid", "M1"}, {"channel-count", 1025}})}}, "config not valid"},
        {"an unknown meter's update", KSAudiodServerUpdateMeter,
            Dictionary {{"config", Value(Dictionary {{"uid", "M9"}})}}, "meter not found"},
        {"an unknown tap's update", KSAudiodServerUpdateTap, Dictionary {{"config", Value(Dictionary {{"uid", "T9"}})}},
            "tap not found"},
        {"an unknown capture's update", KSAudiodServerUpdateCapture,
            Dictionary {{"config", Value(Dictionary {{"uid", "C9"}})}}, "capture not found"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        platform::Result<Dictionary> reply = platform::Error {};
        if (row.update) {
            reply = KSAudiodSendArchive(*m_client, row.update, row.body);
        } else {
            auto archived = KSAudiodArchiveBody(row.body);
            ASSERT_TRUE(archived);
            platform::mach::PortName entry = platform::mach::MACH_PORT_NULL;
            reply = m_client->_performDataRPC([&](uint32_t server, void** data, uint32_t* count) {
                return KSAudiodServerCreateMeter(
                    server, archived.value().data(), uint32_t(archived.value().size()), port, data, count, &entry);
            });
            if (platform::mach::isValidName(entry)) {
                EXPECT_EQ(platform::mach::deallocate(entry), platform::mach::KERN_SUCCESS);
            }
        }
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error().message, row.error);
    }
    EXPECT_EQ(platform::mach::modRefs(port, platform::mach::Right::Receive, -1), platform::mach::KERN_SUCCESS);
}

TEST_F(KSAudiodClientLinksAgainstTheDaemonProcess, AfterTheDaemonRestartsMetersAndTapsAreCreatedAgainAndCapturesAreNot)
{
    auto meter = m_client->createMeter(meterConfig("M1", 1));
    auto tap = std::make_shared<FakeLinkedObject>("T1");
    auto capture = std::make_shared<FakeLinkedObject>("C1");
    m_client->createTap(tap);
    m_client->createCapture(capture);
    ASSERT_TRUE(meter->isConnected());
    ASSERT_EQ(tap->connects, 1);
    ASSERT_EQ(capture->connects, 1);
    EXPECT_EQ(m_client->tapForUID("T1"), tap);
    EXPECT_EQ(m_client->captureForUID("C1"), capture);

    pid_t before = m_client->processID();
    Reaper reaper;
    auto restarted = m_client->restart();
    if (m_client->processID() > 0 && m_client->processID() != before)
        reaper.add(m_client->processID());
    ASSERT_TRUE(restarted) << restarted.error().message;
    ASSERT_NE(m_client->processID(), before);

    EXPECT_TRUE(meter->isConnected()) << "created in the new daemon";
    EXPECT_EQ(tap->connects, 2) << "registered with the new daemon on a fresh port";
    EXPECT_TRUE(tap->isConnected());
    EXPECT_FALSE(capture->isConnected()) << "disconnected with the old daemon";
    EXPECT_EQ(capture->connects, 1) << "left to its owner";
    EXPECT_EQ(m_client->captureForUID("C1"), nullptr) << "forgotten";
    EXPECT_EQ(m_client->meterForUID("M1"), meter);
    EXPECT_EQ(m_client->tapForUID("T1"), tap);

    // The levels now come from the new daemon's memory.
    setLevels(*m_client, "M1", {{0, -20, -30}});
    EXPECT_EQ(meter->peakDecibels(), (std::vector<float> {-20}));

    // The owner registers its capture again.
    m_client->createCapture(capture);
    EXPECT_EQ(capture->connects, 2);
    EXPECT_TRUE(capture->isConnected());
    m_client->deleteTap("T1");
    m_client->deleteCapture("C1");
    EXPECT_FALSE(tap->isConnected());
    EXPECT_FALSE(capture->isConnected());
    EXPECT_EQ(m_client->tapForUID("T1"), nullptr);
}

// Without a daemon: meters and taps say so and wait for the next one; captures stay quiet.
TEST(KSAudiodClientLinksWithoutTheDaemon, FailuresAreLoggedAndMetersAndTapsAreLinkedWhenTheDaemonComes)
{
    RemoteTestSupport::Directory directory;
    auto client = KSAudiodClient::create();
    ASSERT_FALSE(client->isConnected());
    ZLLogCapture log;
    auto meter = client->createMeter(meterConfig("M1", 2));
    auto tap = std::make_shared<FakeLinkedObject>("T1");
    auto capture = std::make_shared<FakeLinkedObject>("C1");
    client->createTap(tap);
    client->createCapture(capture);
    client->updateTap(tap);
    client->updateCapture(capture);
    client->updateMeter(meterConfig("M1", 2));
    ASSERT_TRUE(meter);
    EXPECT_FALSE(meter->isConnected());
    EXPECT_TRUE(log.contains("createMeter: ORB not available [" + meter->description() + "]\n"));
    EXPECT_TRUE(log.contains("updateMeter: ORB not available [" + meter->description() + "]\n"));
    EXPECT_TRUE(log.contains("createTap: ORB not available [<FakeLinkedObject: T1>]\n"));
    EXPECT_TRUE(log.contains("updateTap: ORB not available [<FakeLinkedObject: T1>]\n"));
    EXPECT_FALSE(log.contains("createCapture:")) << "a capture's owner waits for the daemon";
    EXPECT_FALSE(log.contains("updateCapture:"));
    EXPECT_TRUE(tap->isConnected()) << "a tap keeps the right it was given before the request";
    EXPECT_EQ(client->captureForUID("C1"), capture) << "known though unlinked";

    DaemonProcess daemon("13.1.5");
    ASSERT_TRUE(daemon.ready());
    // The status turns connected just before the links are made again, in the same evaluation.
    ASSERT_TRUE(eventually([&] { return client->isConnected() && meter->isConnected() && tap->connects == 2; }))
        << "the meter is created once the daemon came";
    EXPECT_EQ(tap->connects, 2) << "registered with the daemon that came, though it still served its first port";
    EXPECT_TRUE(tap->isConnected());
    setLevels(*client, "M1", {{0, -6, -6}, {0, -7, -7}});
    EXPECT_EQ(meter->peakDecibels(), (std::vector<float> {-6, -7}));
}

#endif
