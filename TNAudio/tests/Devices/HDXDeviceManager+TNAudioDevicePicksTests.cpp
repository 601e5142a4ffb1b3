// HDXDeviceManager+TNAudioDevicePicksTests: the pick lifecycle on the virtual clock (expiry, repeats, Bluetooth) and received picks with the UID fallback.
#include "HDXDeviceManager+TNAudioDevicePicks.h"

#include <gtest/gtest.h>

#include "MWDebugCenter.h"
#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"
#include "platform/Mach/tests/RemoteTestSupport.h"
#include "platform/Notify/DistributedNotificationCenter.h"

using namespace std::chrono_literals;
using devices_test::DeviceTestWorld;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Speakers and headphones over Bluetooth as outputs, a microphone.
const char* kPickWorld = R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "manufacturer": "Maker", "modelUID": "Speakers:1", "transport": "bltn",
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "Buds", "name": "Buds", "manufacturer": "Maker", "modelUID": "Buds:1", "transport": "blue",
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "Mic", "name": "Microphone", "manufacturer": "Maker", "modelUID": "Mic:1", "transport": "bltn",
     "canBeSoundEffects": false, "input": {"streams": [{"channels": 1}]}}
  ],
  "defaults": {"input": "Mic", "output": "Speakers", "soundEffects": "Speakers"}
})";

class DevicePicks : public ::testing::Test {
protected:
    DevicePicks()
    {
        MWDebugCenter::sharedCenter()->setDebuggerState("Tonara", MWDebuggerState::Active);
        // The debug center is shared by the whole process, so lines from an earlier test would
        // otherwise be counted by posts().
        debugger()->clearLines();
    }
    ~DevicePicks() override
    {
        // No repeat may outlive the test's world.
        consumeSystemDevicePick(speakers, false);
        // Consuming a pick that has no condition cancels repeats that are running, so a fresh one
        // is announced just to be consumed. The call before it uses up a pick that the test may
        // have left pending. The Bluetooth device needs no such step because it gets no repeats.
        announceSystemDevicePick(speakers);
        consumeSystemDevicePick(speakers, false);
        announceSystemDevicePick(microphone);
        consumeSystemDevicePick(microphone, true);
        world.world.runUntilIdle();
    }

    static std::shared_ptr<MWLogDebugger> debugger() { return MWDebugCenter::sharedCenter()->debuggerNamed("Tonara"); }

    // The debug lines that start with `prefix`.
    static std::vector<std::string> lines(const std::string& prefix)
    {
        std::vector<std::string> found;
        for (const auto& line : debugger()->lines()) {
            // Searching backwards from position 0 can match at the very start alone, which makes
            // this a prefix test that doesn't scan the rest of the line.
            if (line.rfind(prefix, 0) == 0)
                found.push_back(line);
        }
        return found;
    }
    // The debug log serves as the record of posts. Input and output picks both start with this
    // text, so the count covers the two directions together.
    static size_t posts() { return lines("posting system").size(); }

    // Changes the default in the HAL and runs the queued work, so a repeat that fires afterwards
    // finds the new device.
    void makeDefaultOutput(const std::string& uid)
    {
        hal().setDefaultDevice(platform::coreaudio::DefaultDevice::Output, hal().deviceForUID(uid));
        world.world.runUntilIdle();
    }
    platform::coreaudio::HAL& hal() { return *world.hal; }

    // Members are built in the order written and destroyed in reverse: the bus exists before the
    // world and outlasts it, and the world has to come before the devices that are looked up in
    // it.
    RemoteTestSupport::Directory bus;
    DeviceTestWorld world {kPickWorld};
    std::shared_ptr<HDXDevice> speakers = world.device("Speakers", false);
    std::shared_ptr<HDXDevice> buds = world.device("Buds", false);
    std::shared_ptr<HDXDevice> microphone = world.device("Mic", true);
};

} // namespace

TEST_F(DevicePicks, APickIsPostedOnceForTheAnnouncedDeviceWithinThirtySeconds)
{
    ASSERT_TRUE(speakers && buds && microphone);
    announceSystemDevicePick(speakers);
    // A consumption that doesn't match must leave the pending pick alone. The one for the speakers
    // survives this call and the wrong direction below, and is still there to be posted after 29
    // seconds.
    consumeSystemDevicePick(buds, false);
    EXPECT_EQ(posts(), 0u) << "another device was written";
    consumeSystemDevicePick(speakers, true);
    EXPECT_EQ(posts(), 0u) << "the other direction has no pick";
    world.world.advance(29s);
    consumeSystemDevicePick(speakers, false);
    EXPECT_EQ(lines("posting system"), std::vector<std::string>{"posting system output device pick " + speakers->description()});
    consumeSystemDevicePick(speakers, false);
    EXPECT_EQ(posts(), 1u) << "a pick is posted once";

    announceSystemDevicePick(speakers);
    // The limit is bracketed from both sides: 29 seconds after the announcement still posts, 31
    // seconds does not.
    world.world.advance(31s);
    consumeSystemDevicePick(speakers, false);
    EXPECT_EQ(posts(), 1u) << "expired";
    world.world.advance(1s);
    consumeSystemDevicePick(speakers, false);
    EXPECT_EQ(posts(), 1u) << "an expired pick is dropped by its consumption";

    announceSystemDevicePick(microphone);
    consumeSystemDevicePick(microphone, true);
    EXPECT_EQ(lines("posting system input"), std::vector<std::string>{"posting system input device pick " + microphone->description()});
}

TEST_F(DevicePicks, RepeatsEvery420SecondsWhileTheDeviceStaysDefaultAndTheConditionHolds)
{
    ASSERT_TRUE(speakers && buds);
    bool automatic = true;
    // Passing a condition is what asks for repeats. It is captured by reference so that a test can
    // change the answer while they run.
    announceSystemDevicePick(speakers, [&automatic] { return automatic; });
    consumeSystemDevicePick(speakers, false);
    world.world.runUntilIdle();
    EXPECT_EQ(posts(), 1u);
    // One second short of the period nothing may be added. The next second completes 420 and
    // brings the second post, and a further full period brings the third.
    world.world.advance(419s);
    EXPECT_EQ(posts(), 1u);
    world.world.advance(1s);
    EXPECT_EQ(posts(), 2u);
    world.world.advance(420s);
    EXPECT_EQ(posts(), 3u);

    makeDefaultOutput("Buds");
    // One firing happens in this stretch and finds Buds as the default. The speakers become the
    // default again before the next one would be due.
    world.world.advance(420s);
    makeDefaultOutput("Speakers");
    // Two whole periods pass, so repeats that had merely paused would have raised the count to 5.
    world.world.advance(840s);
    EXPECT_EQ(posts(), 3u) << "the firing that found another default ended the repeats";
}

TEST_F(DevicePicks, AFalseConditionEndsTheRepeats)
{
    ASSERT_TRUE(speakers);
    bool automatic = true;
    announceSystemDevicePick(speakers, [&automatic] { return automatic; });
    consumeSystemDevicePick(speakers, false);
    world.world.advance(420s);
    EXPECT_EQ(posts(), 2u);
    automatic = false;
    // The condition is false for exactly one firing. Turning it true again must not revive the
    // repeats, and the 840 seconds that follow leave room for two posts that must not come.
    world.world.advance(420s);
    automatic = true;
    world.world.advance(840s);
    EXPECT_EQ(posts(), 2u);
}

TEST_F(DevicePicks, BluetoothDevicesGetNoRepeatsAndAPickWithoutConditionEndsEarlierOnes)
{
    ASSERT_TRUE(speakers && buds);
    // Buds is made the default and the condition holds, so the Bluetooth transport is the one
    // reason left for the missing repeats.
    makeDefaultOutput("Buds");
    announceSystemDevicePick(buds, [] { return true; });
    consumeSystemDevicePick(buds, false);
    world.world.advance(840s);
    EXPECT_EQ(posts(), 1u) << "no repeats for Bluetooth";

    makeDefaultOutput("Speakers");
    announceSystemDevicePick(speakers, [] { return true; });
    consumeSystemDevicePick(speakers, false);
    world.world.advance(420s);
    // One post from Buds, one when the speakers' pick is consumed, and one repeat after 420
    // seconds.
    EXPECT_EQ(posts(), 3u);
    announceSystemDevicePick(speakers);
    // Posts at once like any other pick, which makes four, and at the same time ends the repeats
    // started above.
    consumeSystemDevicePick(speakers, false);
    EXPECT_EQ(posts(), 4u);
    world.world.advance(840s);
    EXPECT_EQ(posts(), 4u) << "the pick without a condition cancelled the running repeats";
}

TEST_F(DevicePicks, ReceivedPicksFindTheirDeviceByUIDOrItsStemBeforeADashAndDigits)
{
    ASSERT_TRUE(speakers && buds && microphone);
    std::vector<std::shared_ptr<HDXDevice>> picked;
    observeSystemDevicePicks([&picked](const std::shared_ptr<HDXDevice>& device) { picked.push_back(device); });
    auto post = [](Dictionary userInfo) {
        EXPECT_TRUE(platform::notify::DistributedNotificationCenter::defaultCenter().post(
            TNAudioDevicePickNotification, std::nullopt, userInfo));
    };
    // A known pick after each row: once it arrives, the row has been handled.
    auto settle = [&] {
        size_t before = lines("Sentinel").size();
        post(Dictionary{{"deviceUID", "Mic"}, {"direction", "input"}, {"picker", "Sentinel"}});
        world.world.runUntil([&] { return lines("Sentinel").size() > before; });
        ASSERT_EQ(picked.back(), microphone);
        picked.pop_back();
    };
    struct Row {
        const char* what;
        Dictionary userInfo;
        std::shared_ptr<HDXDevice> expected;
    };
    // The UID is tried as it stands first. "Speakers-12" and "Speakers-" then fall back to
    // "Speakers", but "Speakers-1a" does not, since something other than digits follows the dash.
    // The fallback still needs a known stem, so "Nowhere-3" finds nothing. A missing or unknown
    // direction reads as output, and picks named "Tonara" or "orbaudiod" are ignored even though
    // their device exists.
    const Row rows[] = {
        {"the UID itself", {{"deviceUID", "Buds"}, {"direction", "output"}, {"picker", "Elsewhere"}}, buds},
        {"an input by its word", {{"deviceUID", "Mic"}, {"direction", "input"}, {"picker", "Elsewhere"}}, microphone},
        {"any other direction reads as output", {{"deviceUID", "Speakers"}, {"direction", "sideways"}}, speakers},
        {"a dash and digits after a known UID", {{"deviceUID", "Speakers-12"}, {"picker", "Elsewhere"}}, speakers},
        {"a dash and nothing after it", {{"deviceUID", "Speakers-"}, {"picker", "Elsewhere"}}, speakers},
        {"a dash and more than digits", {{"deviceUID", "Speakers-1a"}, {"picker", "Elsewhere"}}, nullptr},
        {"no dash, no device", {{"deviceUID", "Nowhere"}, {"picker", "Elsewhere"}}, nullptr},
        {"digits after an unknown stem", {{"deviceUID", "Nowhere-3"}, {"picker", "Elsewhere"}}, nullptr},
        {"the wrong direction", {{"deviceUID", "Speakers"}, {"direction", "input"}}, nullptr},
        {"no UID", {{"direction", "output"}, {"picker", "Elsewhere"}}, nullptr},
        {"a UID that is not a text", {{"deviceUID", 7}, {"picker", "Elsewhere"}}, nullptr},
        {"this system's own post", {{"deviceUID", "Speakers"}, {"picker", "Tonara"}}, nullptr},
        {"the daemon's post", {{"deviceUID", "Speakers"}, {"picker", "orbaudiod"}}, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        picked.clear();
        post(row.userInfo);
        settle();
        if (row.expected)
            EXPECT_EQ(picked, std::vector{row.expected});
        else
            EXPECT_TRUE(picked.empty());
    }
    // Two rows name no picker, but the one with the wrong direction finds no device and logs no
    // such line, so a single line is left.
    EXPECT_EQ(lines("Control Center"), std::vector<std::string>{"Control Center picked system output device " + speakers->description()})
        << "a pick without a picker names the system's own";
    // Several rows use this picker, so the first line alone is compared. It belongs to the first
    // row.
    EXPECT_EQ(lines("Elsewhere").front(), "Elsewhere picked system output device " + buds->description());
}

TEST_F(DevicePicks, ObservingAgainReplacesTheEarlierObserver)
{
    ASSERT_TRUE(speakers);
    int first = 0, second = 0;
    observeSystemDevicePicks([&first](const std::shared_ptr<HDXDevice>&) { ++first; });
    observeSystemDevicePicks([&second](const std::shared_ptr<HDXDevice>&) { ++second; });
    // Fatal, because the wait below ends when the second observer is called, which can't happen if
    // the post fails.
    ASSERT_TRUE(platform::notify::DistributedNotificationCenter::defaultCenter().post(
        TNAudioDevicePickNotification, std::nullopt, Dictionary{{"deviceUID", "Speakers"}, {"picker", "Elsewhere"}}));
    // Waiting for the second observer shows that the pick was delivered, so the zero count of the
    // first means it was replaced and not that nothing had arrived yet.
    world.world.runUntil([&] { return second == 1; });
    EXPECT_EQ(first, 0);
}
