// HDXAudioAggregateContextTests: the aggregate's description dictionary and clock source as tables, and the aggregate made on the simulated system: its sub-devices, stream usage and end with the context.
#include "HDXAudioAggregateContext.h"

#include "../Devices/DeviceTestWorld.h"
#include "HDXAggregateDescription.h"
#include "HDXDeviceQueries.h"
#include "SessionTestSupport.h"
#include "ZLLogCapture.h"

#include "platform/CoreAudio/HAL.h"
#include "platform/CoreAudio/HALIOEngine.h"
#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

using namespace session_test;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using Composition = HDXAudioAggregateContext::Composition;

// Calls the static dictionary builder with a fixed number and UUID text, so the results can be
// compared as literals and no simulated system is needed. Each row gives a composition, the keys
// it must and must not produce, and which entries carry "drift".
TEST(HDXAudioAggregateContext, DescriptionDictionariesFollowTheComposition)
{
    struct Row {
        const char* name;
        // Filled in as device UIDs, tap UIDs, the clock source's UID and the tap auto-start flag,
        // in that order.
        Composition composition;
        std::vector<const char*> present;
        std::vector<const char*> absent;
        std::vector<std::pair<std::string, bool>> drifts;   // sub-device or tap UID → carries "drift"
    };
    // The rows fix the rule for "drift": an entry carries it when a clock is set and the entry is
    // not that clock. With Speakers as clock, Speakers goes without and Dock has it; with Dock as
    // clock of two taps, both taps have it; with no clock, tap-1 goes without. The lists follow
    // the same pattern: "subdevices" and "master" come with devices, "taps" and "tapautostart"
    // with taps.
    const Row rows[] = {
        {"one output device at another frame count", {{"Speakers"}, {}, "Speakers", false},
            {"private", "stacked", "name", "uid", "clock", "master", "subdevices"}, {"taps", "tapautostart"},
            {{"Speakers", false}}},
        {"two output devices", {{"Speakers", "Dock"}, {}, "Speakers", false}, {"clock", "master", "subdevices"},
            {"taps", "tapautostart"}, {{"Speakers", false}, {"Dock", true}}},
        {"taps alone", {{}, {"tap-1", "tap-2"}, "Dock", true}, {"clock", "taps", "tapautostart"}, {"subdevices", "master"},
            {{"tap-1", true}, {"tap-2", true}}},
        {"taps without a clock", {{}, {"tap-1"}, std::nullopt, false}, {"taps", "tapautostart"}, {"clock", "master", "subdevices"},
            {{"tap-1", false}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Dictionary made = HDXAudioAggregateContext::aggregateDictionary(row.composition, 0x1A2B, "UUID-TEXT");
        for (const char* key : row.present)
            EXPECT_TRUE(made.contains(key)) << key;
        for (const char* key : row.absent)
            EXPECT_FALSE(made.contains(key)) << key;
        // The number 0x1A2B appears in upper-case hexadecimal without a prefix, both here and in
        // the UID below.
        EXPECT_EQ(*made.find("name")->string(), "HDXDeviceAggregate:1A2B");
        EXPECT_EQ(*made.find("uid")->string(), "HDX:1A2B:UUID-TEXT");
        EXPECT_EQ(made.find("private")->integerValue(), 1);
        EXPECT_EQ(made.find("stacked")->integerValue(), 0);
        // A row without a clock has no value to compare; its list of absent keys covers that case.
        if (row.composition.clockSourceUID) {
            EXPECT_EQ(*made.find("clock")->string(), *row.composition.clockSourceUID);
        }
        // The key's presence follows the taps, but its value follows the flag: true for "taps
        // alone", false for "taps without a clock", where the key is still written.
        if (const Value* autoStart = made.find("tapautostart")) {
            EXPECT_EQ(autoStart->boolValue(), row.composition.tapAutoStart);
        }
        for (const auto& [uid, drift] : row.drifts) {
            bool found = false;
            // A row does not say whether a UID belongs to a device or a tap, so both lists are
            // searched, and a list the dictionary lacks is skipped.
            for (const char* list : {"subdevices", "taps"}) {
                const Value* entries = made.find(list);
                if (!entries || !entries->array())
                    continue;
                for (const auto& entry : *entries->array()) {
                    if (*entry.find("uid")->string() != uid)
                        continue;
                    found = true;
                    // Only the presence of the key counts here; its value is not looked at.
                    EXPECT_EQ(entry.find("drift") != nullptr, drift) << uid;
                }
            }
            // Without this check an entry missing from both lists would pass, because the drift
            // expectation above would never run.
            EXPECT_TRUE(found) << uid;
        }
    }
}

// Asks contexts that are neither initialized nor started for their composition, which is enough to
// see the choice of clock and the filtering of taps.
TEST(HDXAudioAggregateContext, TheClockIsTheMainDeviceThenTheFirstOutputThenAnInputOtherThanTheMixdown)
{
    platform::testing::World world;
    auto hal = platform::coreaudio::HAL::create();
    platform::coreaudio::HAL::setCurrent(hal);
    EventLog log;
    auto runner = std::make_shared<FakeRunner>(log);
    // Builds a viable two-channel node on a device named after its UID. Passing true for `tap`
    // marks it as a tap, which is how the mixdown node below is made.
    auto node = [&](const char* uid, bool input, bool tap = false) {
        auto made = std::make_shared<RecordingNode>(log, uid, deviceWith(uid, input, 2), 2, nullptr, tap, true);
        made->setSessionRunner(runner);
        return HDXDeviceNodePtr(made);
    };
    struct Row {
        const char* name;
        std::vector<HDXDeviceNodePtr> inputs;
        std::vector<HDXDeviceNodePtr> outputs;
        // The device and tap UIDs go to the context as given instead of being derived from the
        // nodes, so a row can name a tap that no node has, such as "unclaimed".
        std::vector<std::string> deviceUIDs;
        std::vector<std::string> tapUIDs;
        std::optional<std::string> mainDevice;
        // From here on the fields hold what is expected: the clock, the taps that remain, and
        // whether the missing main device is logged.
        std::optional<std::string> clock;
        std::vector<std::string> taps;
        bool error;
    };
    // Each row removes one more candidate. Mic wins as main device even though an output exists.
    // Dock as main device is not among the context's UIDs, so the first output, Speakers, takes
    // over and an error is logged. With no outputs the first input is the mixdown, which is passed
    // over for Mic. With the mixdown alone there is no clock.
    const Row rows[] = {
        {"the main device of the context", {node("Mic", true)}, {node("Speakers", false)}, {"Mic", "Speakers"}, {}, "Mic", "Mic", {},
            false},
        {"a main device elsewhere", {node("Mic", true)}, {node("Speakers", false)}, {"Mic", "Speakers"}, {}, "Dock", "Speakers", {},
            true},
        {"the first output", {node("Mic", true)}, {node("Speakers", false), node("Dock", false)}, {"Mic", "Speakers", "Dock"}, {},
            std::nullopt, "Speakers", {}, false},
        {"an input past the mixdown", {node("HDXStereoMixdownDevice", true, true), node("Mic", true)}, {}, {"Mic"},
            {"HDXStereoMixdownDevice", "unclaimed"}, std::nullopt, "Mic", {"HDXStereoMixdownDevice"}, false},
        {"nothing", {node("HDXStereoMixdownDevice", true, true)}, {}, {}, {"HDXStereoMixdownDevice"}, std::nullopt, std::nullopt,
            {"HDXStereoMixdownDevice"}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Viable nodes are listed inputs first, then outputs, and here they are simply both lists
        // joined.
        std::vector<HDXDeviceNodePtr> viable = row.inputs;
        viable.insert(viable.end(), row.outputs.begin(), row.outputs.end());
        auto context = HDXAudioAggregateContext::initWithSessionRunner(runner, {}, HDXAudioContext::Nodes{row.inputs, row.outputs},
            viable, row.deviceUIDs, row.tapUIDs);
        context->setMainDeviceUID(row.mainDevice);
        // Starts after the main device is set, so the error line has to come from composition().
        ZLLogCapture capture;
        const auto composition = context->composition();
        EXPECT_EQ(composition.clockSourceUID, row.clock);
        EXPECT_EQ(composition.tapUIDs, row.taps) << "a tap no node claims gets no entry";
        // Compares in both directions: the line must appear for Dock and must stay away in the
        // other rows, including those with no main device.
        EXPECT_EQ(capture.contains("Requested main device (Dock) not in context!"), row.error);
    }
    // Leftover work is run while the HAL is still current; only then is the HAL withdrawn, so that
    // it does not carry over into another test.
    runner.reset();
    world.runUntilIdle();
    platform::coreaudio::HAL::setCurrent(nullptr);
}

namespace {

// Speakers without input, an interface with both sides, Bluetooth earphones.
const char* kDevicesWorld = R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "transport": "bltn", "bufferFrameSizeRange": [15, 4096],
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "Duo", "name": "Duo", "transport": "usb ", "bufferFrameSizeRange": [15, 4096],
     "input": {"streams": [{"channels": 2}]}, "output": {"streams": [{"channels": 2}]}},
    {"uid": "Buds", "name": "Buds", "transport": "blue", "bufferFrameSizeRange": [15, 4096],
     "output": {"streams": [{"channels": 2}]}}
  ],
  "defaults": {"output": "Speakers"}
})";

// Runs aggregates over real output nodes on the simulated devices. A context is initialized,
// started and stopped on the runner's queue, while its creation and release happen on the test's
// thread.
class AggregateContextTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // A test that has already stopped and released its context leaves a null pointer here, so
        // nothing is stopped twice. A test that ends early on a failed assertion still gets its
        // context stopped.
        if (m_context)
            m_runner->queue()->dispatchSync([&] { m_context->stop(); });
        // The context goes before the world is run until idle, so work left over from its release
        // still has a simulated system to run on.
        m_context.reset();
        world.world.runUntilIdle();
    }
    // The node has two channels, no mappings of its own and a block that leaves the buffer as it
    // is, since these tests look at the device and not at the audio.
    HDXDeviceNodePtr output(const char* uid)
    {
        auto node = HDXDeviceNode::initWithDevice(world.device(uid, false), 2, std::nullopt, [](uint64_t, HDXBuffer&) { });
        node->setSessionRunner(m_runner);
        return node;
    }
    // An aggregate context over these output devices, made and started on the runner's queue.
    bool start(std::vector<const char*> uids)
    {
        std::vector<HDXDeviceNodePtr> outputs;
        std::vector<std::string> deviceUIDs;
        for (const char* uid : uids) {
            outputs.push_back(output(uid));
            deviceUIDs.push_back(uid);
        }
        m_context = HDXAudioAggregateContext::initWithSessionRunner(m_runner, {}, HDXAudioContext::Nodes{std::vector<HDXDeviceNodePtr>{}, outputs}, outputs,
            deviceUIDs, {});
        // Set before initialize() and start(), so that both already run with the test's choice.
        m_context->setConverterAllowed(m_converterAllowed);
        bool started = false;
        // start() is skipped when initialize() fails. The call is synchronous, so `started` is
        // settled before it is returned and the references captured by the block stay valid.
        m_runner->queue()->dispatchSync([&] { started = m_context->initialize() && m_context->start(); });
        return started;
    }

    // Members are destroyed in reverse order, so the world outlives the context, the runner and
    // the log. The log comes before the runner because the runner is constructed from it.
    devices_test::DeviceTestWorld world{kDevicesWorld};
    EventLog m_log;
    std::shared_ptr<FakeRunner> m_runner = std::make_shared<FakeRunner>(m_log);
    std::shared_ptr<HDXAudioAggregateContext> m_context;
    bool m_converterAllowed = false;
};

} // namespace

TEST_F(AggregateContextTest, TheAggregateIsMadeOfTheSubDevicesRunsAndGoesWithTheContext)
{
    ZLLogCapture capture;
    ASSERT_TRUE(start({"Speakers", "Duo"}));
    // Kept in a string of its own because it is looked up once more after the context is gone.
    const std::string uid = m_context->deviceUID();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The rest of the UID includes a UUID and cannot be compared literally.
    EXPECT_EQ(uid.rfind("HDX:", 0), 0u) << uid;
    EXPECT_NE(world.hal->deviceForUID(uid), 0u) << "the system lists the private aggregate";
    ASSERT_TRUE(m_context->aggregateDescription());
    // Passing false asks for the output side, and the sub-devices must come back in the order the
    // nodes were given.
    EXPECT_EQ(m_context->aggregateDescription()->deviceUIDsForInput(false), (std::vector<std::string>{"Speakers", "Duo"}));
    EXPECT_TRUE(capture.contains("Composition ["));
    world.world.advance(50ms);
    // An empty synchronous block returns only after the blocks queued before it, so processing
    // woken during the 50 ms is finished before the cycles are counted.
    m_runner->queue()->dispatchSync([] { });
    EXPECT_GE(m_runner->cycles().size(), 2u);

    // Nothing reads the interface's input: the procedure leaves its stream off.
    EXPECT_EQ(inputStreamUsage(m_context->deviceID(), m_context->deviceIOProcID()), std::vector<UInt32>{0});

    // The test stops and releases the context itself because the next line checks the state after
    // its end; deviceForUID() gives 0 for a UID the system does not know.
    m_runner->queue()->dispatchSync([&] { m_context->stop(); });
    m_context.reset();
    EXPECT_EQ(world.hal->deviceForUID(uid), 0u) << "the aggregate goes with its context";
}
// Asks for 2048 frames with and without the Bluetooth earphones among the sub-devices.
TEST_F(AggregateContextTest, ABluetoothSubDeviceLimitsTheBufferTo1024Frames)
{
    struct Row {
        const char* name;
        std::vector<const char*> devices;
        uint32_t limit;
        uint32_t frames;
    };
    // A limit of 0 means none. With Buds the 2048 requested frames are cut to 1024; with Duo they
    // stand, being within the 15 to 4096 range of both devices.
    const Row rows[] = {
        {"with earphones", {"Speakers", "Buds"}, 1024, 1024},
        {"without", {"Speakers", "Duo"}, 0, 2048},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Set before start(), which takes its frame count from the runner.
        m_runner->requestedFrames = 2048;
        m_converterAllowed = true;   // The session keeps its 2048 frames over a device held at 1024.
        ZLLogCapture capture;
        ASSERT_TRUE(start(row.devices));
        EXPECT_EQ(m_context->maximumFrameCount(), row.limit);
        EXPECT_EQ(capture.contains("Adjusting requested frame count 2048 -> 1024 (MIN/MAX)"), row.limit != 0);
        // Reads the frame count from the aggregate device itself, so the limit is shown to have
        // reached the device and not only the context.
        EXPECT_EQ(HDXDeviceQueries::shared()._deviceFrameCount(m_context->deviceID()), row.frames);
        // start() overwrites m_context, so each row has to stop and release its own aggregate
        // before the next one begins.
        m_runner->queue()->dispatchSync([&] { m_context->stop(); });
        m_context.reset();
    }
}
