/*
 * Checks two results that TNGraphController works out on its update queue: which devices graphs
 * should be made for, and which proxy player requests the sources add up to. The first group of
 * tests plays and stops simulated devices, moves time and the date of the last system output
 * switch, and compares the resulting sets by UID. The second group lists model sources through a
 * provider and compares the merged requests. Both go through small helpers that run the
 * calculation synchronously on the queue and copy the result out.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "GraphPassTesting.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "TNAudioStandardDefaults.h"
#include "TNAudioTahoeSampleRate.h"
#include "TNGraphControlDebug.h"
#include "platform/Defaults/testing/PrivateSettings.h"
#include "platform/System/OperatingSystemVersion.h"

using namespace graphtesting;
using namespace std::chrono_literals;
using platform::dispatch::MonotonicClock;

namespace {

// Turns devices into names that can be compared and printed. Inputs get " in" added, so the
// microphone appears as "Mic in", and a device without a UID counts as an empty name.
std::set<std::string> uids(const HDXDeviceSet& devices)
{
    std::set<std::string> found;
    for (const auto& device : devices)
        found.insert(device->deviceUID().value_or("") + (device->isInput() ? " in" : ""));
    return found;
}

// The switch date, the operating system version and the compatibility default outlive a single
// test, so the destructor puts them back. The date is saved on construction; the other two return
// to no override and to false.
class GraphTargetDeviceTest : public GraphPassTest {
protected:
    GraphTargetDeviceTest() { switchedAt = TNAudioProcess::systemOutputChangeDate(); }
    ~GraphTargetDeviceTest() override
    {
        TNAudioProcess::setSystemOutputChangeDate(switchedAt);
        platform::system::OperatingSystemVersion::setCurrent(std::nullopt);
        TNAudioDefaultsSet(TNAudioTahoeSampleRateCompatibilityModeKey, platform::foundation::Value(false));
    }
    TNGraphController::TargetDevices targets()
    {
        TNGraphController::TargetDevices found;
        // Runs on the update queue and waits, so found is filled before it is returned.
        TNGraphController::updateQueue()->sync([&] { found = TNGraphController::graphTargetDevices(); });
        return found;
    }
    void setSystemOutput(const std::string& uid)
    {
        // A failed assertion here leaves only this helper; the calling test goes on, with the
        // failure recorded.
        ASSERT_EQ(setDefaultOutputDevice(*devices.manager, device(uid)), 0);
        devices.world.runUntilIdle();
    }

    MonotonicClock::time_point switchedAt;
};

} // namespace

TEST_F(GraphTargetDeviceTest, AnOutputStaysATargetThreeSecondsAfterItStopsAndThenUntilTheNextSwitch)
{
    const std::string desk = "Desk";
    EXPECT_FALSE(uids(targets().devices).contains(desk)) << "never played";
    setDevicePlaying(desk, true);
    EXPECT_TRUE(uids(targets().devices).contains(desk)) << "playing";

    // The last switch is put one second before the stop. That order matters below: an output that
    // stopped after the last switch remains a target even when its three seconds are over.
    TNAudioProcess::setSystemOutputChangeDate(MonotonicClock::now() - 1s);
    setDevicePlaying(desk, false);
    const auto stopped = MonotonicClock::now();
    // The count is noted after the stop, so the checks below measure only what time itself brings
    // about.
    const int asked = requests;
    EXPECT_TRUE(uids(targets().devices).contains(desk)) << "just stopped";
    devices.world.advance(2s);
    EXPECT_TRUE(uids(targets().devices).contains(desk)) << "stopped 2 s ago";
    // Two seconds in, nothing has asked for a new pass; the request comes once the three seconds
    // have run out, between 2 s and 3.1 s here.
    EXPECT_EQ(requests, asked);
    devices.world.advance(1100ms);
    EXPECT_EQ(requests, asked + 1) << "a pass asked for 3.1 s after the stop";

    devices.world.advance(7s);
    EXPECT_TRUE(uids(targets().devices).contains(desk)) << "10 s ago, but after the last switch";
    // Moves the switch to 5 s after the stop, with about 10 s gone by now. The stop is then older
    // than both the three seconds and the last switch, and the output drops out.
    TNAudioProcess::setSystemOutputChangeDate(stopped + 5s);
    EXPECT_FALSE(uids(targets().devices).contains(desk)) << "10 s ago, and before the last switch";
    EXPECT_EQ(requests, asked + 1);

    setDevicePlaying(desk, true);
    EXPECT_TRUE(uids(targets().devices).contains(desk)) << "playing again";
}

TEST_F(GraphTargetDeviceTest, TheTargetsAreTheOutputsInUseAndTheSystemDevicesSomeKindsLeftOutOrReplaced)
{
    // The targets that remain when no other output is in use. They are also the state each row has
    // to return to before the next one starts.
    const std::set<std::string> always{"Speakers", "Mic in", "~:AMS2_StackedOutput:7"};
    // Takes its set by value and adds the constant ones, so a row names just what it expects on
    // top.
    auto with = [&](std::set<std::string> more) {
        more.insert(always.begin(), always.end());
        return more;
    };
    struct Case {
        const char* name;
        std::vector<std::string> playing;
        const char* systemOutput;
        const char* placeholder;  // marked as one for the row
        std::set<std::string> targets;
    };
    const Case cases[] = {
        {"nothing plays: the system devices and the stacked output", {}, "Speakers", nullptr, always},
        {"an output plays", {"Desk"}, "Speakers", nullptr, with({"Desk"})},
        {"a hidden output plays: excluded", {"Hidden"}, "Speakers", nullptr, always},
        {"a placeholder plays", {"Desk"}, "Speakers", "Desk", always},
        {"USB headphones play: their Bluetooth side instead", {kHeadphonesUSB}, "Speakers", nullptr, with({"BTHeadset"})},
        {"the stereo mix-down device plays", {"HDXStereoMixdownDevice"}, "Speakers", nullptr, with({"HDXStereoMixdownDevice"})},
        // The speakers stay as the sound effects device.
        {"a stacked system output: its parts are no targets", {"Desk", "Studio"}, "~:AMS2_StackedOutput:7", nullptr, always},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setSystemOutput(c.systemOutput);
        if (c.placeholder)
            setIsDummyDevice(device(c.placeholder), true);
        for (const auto& uid : c.playing)
            setDevicePlaying(uid, true);
        // The sets are compared whole, so a device too many fails the row just as a missing one
        // does.
        EXPECT_EQ(uids(targets().devices), c.targets);

        // Played long enough ago, before a switch: no longer recently active.
        for (const auto& uid : c.playing)
            setDevicePlaying(uid, false);
        (void)targets();
        // Four seconds are more than the three an output is kept for after stopping, and the
        // switch date set next lies after the stop. Both are needed, or the devices of this row
        // would still be targets in the next.
        devices.world.advance(4s);
        TNAudioProcess::setSystemOutputChangeDate(MonotonicClock::now());
        if (c.placeholder)
            setIsDummyDevice(device(c.placeholder), false);
        setSystemOutput("Speakers");
        // Fatal on purpose: if a row leaves anything behind, the results of the rows after it mean
        // nothing.
        ASSERT_EQ(uids(targets().devices), always);
    }

    // Without the Bluetooth side the USB side is left out.
    devices.hal->removeDevice(devices.id("BTHeadset"));
    devices.world.runUntilIdle();
    setDevicePlaying(kHeadphonesUSB, true);
    EXPECT_EQ(uids(targets().devices), always);
}

TEST_F(GraphTargetDeviceTest, OnlyOnTheFirstReleaseOf26AreTargetsBroughtToTheSystemOutputsRate)
{
    using platform::system::OperatingSystemVersion;
    struct Case {
        OperatingSystemVersion version;
        bool compatibilityMode;
        std::set<std::string> unmatched;
    };
    // Matching needs both 26.0 and the compatibility mode. The first row alone meets that; the
    // others miss one of the two and expect no device to be left out.
    const Case cases[] = {
        {{26, 0, 0}, true, {"Studio", "~:AMS2_StackedOutput:7"}},
        {{26, 0, 0}, false, {}},
        {{26, 1, 0}, true, {}},
        {{15, 7, 0}, true, {}},
    };
    auto studio = application("Studio player", {"Studio"});
    list({studio});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version.description() + (c.compatibilityMode ? " on" : " off"));
        OperatingSystemVersion::setCurrent(c.version);
        TNAudioDefaultsSet(TNAudioTahoeSampleRateCompatibilityModeKey, platform::foundation::Value(c.compatibilityMode));
        // Set again for each row, because the matching row moves this device to 48000 and a later
        // row must not start from there.
        device("Desk")->setSampleRate(44100);
        devices.world.runUntilIdle();
        setDevicePlaying("Desk", true);
        setDevicePlaying("Studio", true);
        // Drops the lines of earlier rows, so that the search below sees only what this row's
        // calculation writes.
        debugger()->clearLines();

        const auto found = targets();
        EXPECT_EQ(uids(found.unmatched), c.unmatched);
        // A device that could not be matched is moved out of the targets, not listed in both sets.
        for (const auto& device : found.unmatched)
            EXPECT_FALSE(found.devices.contains(device));
        // Desk remains a target in every row, also in the first, where it starts at 44100 while
        // the system output runs at 48000.
        EXPECT_TRUE(uids(found.devices).contains("Desk"));
        const auto lines = debugLines("TNGraphTargetDevices Failed to match sample rate to system output (");
        if (c.unmatched.empty()) {
            EXPECT_TRUE(lines.empty());
        } else {
            // The expected text is built with the shared set formatter, so the test does not fix
            // an order for the devices itself.
            const std::string set = graphControlSetText(found.unmatched, [](const auto& each) { return each->description(); });
            EXPECT_EQ(lines, std::vector<std::string>{
                "TNGraphTargetDevices Failed to match sample rate to system output (48000.0 Hz) for: " + set + "\n"});
            // The new rate is checked only after the world has run, which gives the simulated
            // device time to take it on.
            devices.world.runUntilIdle();
            EXPECT_EQ(device("Desk")->sampleRate(), 48000) << "brought to the system output's rate";
        }

        // The pass hands the devices left out to the sources that capture there.
        pass();
        devices.world.runUntilIdle();
        // The source captures on Studio, which is left out in the first row alone, so the flag is
        // set there and must be clear again in the rows that follow.
        EXPECT_EQ(studio->tahoeCompatibilityModeFlags, c.unmatched.empty() ? TNTahoeCompatibilityModeFlags{} : TNTahoeCompatibilityModeFlags{1});
    }
}

namespace {

} // namespace

// GoogleTest prints values through this operator, so a failed comparison of request lists shows
// device, frame count, rate and channel count. A request without a player device prints "none"
// instead of following a null pointer.
inline std::ostream& operator<<(std::ostream& stream, const TNProxyPlayerRequest& request)
{
    return stream << "{" << (request.playerDevice ? request.playerDevice->description() : "none") << " " << request.frameCount << " "
                  << request.sampleRate << " " << request.channelCount << "}";
}

namespace {

// The sources' proxy player requests on the devices of the source tests' world (built-in speakers at 48 kHz).
class ProxyPlayerRequestTest : public graphsourcetesting::GraphSourceTest {
protected:
    ProxyPlayerRequestTest()
    {
        // The provider captures this and returns a copy made under the lock, so a test can change
        // the list between calculations. The destructor takes the provider away before the list is
        // destroyed.
        TNGraphController::setModelSourcesProvider([this] {
            std::lock_guard lock(listedMutex);
            return listed;
        });
    }
    ~ProxyPlayerRequestTest() override { TNGraphController::setModelSourcesProvider(nullptr); }

    std::vector<TNProxyPlayerRequest> requests()
    {
        std::vector<TNProxyPlayerRequest> found;
        // Called synchronously on the update queue, like targets() above.
        TNGraphController::updateQueue()->sync([&] { found = TNGraphController::proxyPlayerRequests(); });
        return found;
    }

    std::mutex listedMutex;
    std::vector<std::shared_ptr<TNModelSource>> listed;  // Guarded by listedMutex.
};

} // namespace

TEST_F(ProxyPlayerRequestTest, RequestsForOnePlayerDeviceMergeIntoTheWidestAtFrames4096)
{
    constexpr const char* kDictation = "com.apple.inputmethod.ironwood";
    struct Asker {
        const char* bundleID;
        const char* selected;  // none: no redirect
        // An empty set and no set at all are different inputs: the first says the source is
        // captured on no device, the second gives no answer.
        std::optional<std::set<std::string>> capturedOn;
    };
    struct Case {
        const char* name;
        std::vector<Asker> askers;
        std::vector<TNProxyPlayerRequest> expected;
    };
    const auto speakers = device("BuiltInSpeakerDevice");
    // A named empty set makes the optional hold a value. Plain braces in the row would leave the
    // optional itself empty.
    const std::set<std::string> nowhere;
    // The rate follows the device captured on but is kept between 44100 and 192000. When two
    // sources share the speakers as player, 44100 and 48000 become one request at 48000 instead of
    // two requests. The frame count is 4096 and the channel count 2 in each expected request.
    const Case cases[] = {
        {"the speakers themselves", {{kDictation, nullptr, std::set<std::string>{"BuiltInSpeakerDevice"}}}, {{speakers, 4096, 48000, 2}}},
        {"a rate below the range is raised", {{kDictation, "BuiltInSpeakerDevice", std::set<std::string>{"Mono"}}},
            {{speakers, 4096, 44100, 2}}},
        {"a rate above the range is lowered", {{kDictation, "BuiltInSpeakerDevice", std::set<std::string>{"Surround"}}},
            {{speakers, 4096, 192000, 2}}},
        {"two askers of one player: the larger rate", {{kDictation, "BuiltInSpeakerDevice", std::set<std::string>{"Mono"}},
             {kDictation, nullptr, std::set<std::string>{"BuiltInSpeakerDevice"}}},
            {{speakers, 4096, 48000, 2}}},
        {"captured nowhere: the system devices stand in", {{kDictation, nullptr, nowhere}}, {{speakers, 4096, 48000, 2}}},
        {"an ordinary application asks for none", {{"com.example.player", nullptr, std::nullopt}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::shared_ptr<TNModelSource>> sources;
        for (const Asker& asker : c.askers) {
            auto source = application(asker.bundleID);
            // Without a selected device the source has no redirect, and in these rows the speakers
            // end up as its player.
            if (asker.selected)
                select(*source, asker.selected);
            source->capturedOn = asker.capturedOn;
            sources.push_back(source);
        }
        {
            std::lock_guard lock(listedMutex);
            // The whole list is replaced, so sources of the row before no longer add to the
            // requests.
            listed = sources;
        }
        EXPECT_EQ(requests(), c.expected);
    }
}
