/*
 * Checks the rules around a graph pass: when capture is allowed, which sources get a compatibility
 * flag, in what order devices and sources are taken, where a state request runs, and which keys a
 * controller's state has. The fixture supplies simulated devices and an engine, and ScriptedSource
 * gives the answers the rules ask of a source. Flag updates cross two queues: the test enters the
 * update queue with sync, then runs the simulated main queue until idle before it reads what was
 * assigned there.
 */
#include <gtest/gtest.h>

#include "GraphControlTesting.h"
#include "TNGraphStatePasses.h"
#include "HDXDevice.h"
#include "MWAppController.h"
#include "TNAudio.h"
#include "TNAudioProcessManager.h"
#include "TNGraphIdentifiers.h"
#include "WLAudioUnitNode.h"
#include "WLIONodes.h"
#include "WLVolumeNode.h"
#include "platform/AppKit/Workspace.h"

using namespace graphtesting;

namespace {

// A source whose activity and capture answers the test sets.
class ScriptedSource : public TNModelSource {
public:
    // The name is read back through this->uid() because the parameter hides the method and has
    // already been moved from.
    ScriptedSource(std::string uid, bool active = false) : TNModelSource(true), m_active(active)
    {
        adoptUID(std::move(uid));
        setName(this->uid());
        finishBootstrap();
    }
    std::string className() const override { return "ScriptedSource"; }
    bool isActive() const override { return m_active; }
    // A null device is never captured on. A device without a uid is looked up as the empty string,
    // so it matches only if the test lists that.
    bool shouldEnableCaptureWithDevice(const std::shared_ptr<HDXDevice>& device) const override
    {
        return device && capturedOn.count(device->deviceUID().value_or("")) != 0;
    }
    std::set<std::string> capturedOn;

private:
    bool m_active;
};

class GraphPassRulesTest : public CaptureSwitchTest {
protected:
    // Runs before the base fixture's destructor, so queued updates finish while its members still
    // exist, and the sink is removed only once they are done.
    ~GraphPassRulesTest() override
    {
        drainUpdateQueue();
        TNSetStateMeterSink(nullptr);
    }
};

std::vector<std::string> uids(const std::vector<std::shared_ptr<TNModelSource>>& sources)
{
    std::vector<std::string> found;
    for (const auto& source : sources)
        found.push_back(source->uid());
    return found;
}

} // namespace

TEST_F(GraphPassRulesTest, CaptureIsAllowedWithTapsAtTheConsoleAndNoScreenCaptureUnlessDoubleCaptureIs)
{
    struct Case {
        const char* name;
        bool taps;
        bool activeSession;
        bool allowDouble;
        bool screenCapture;
        bool allowed;
    };
    // Capture needs taps on, this session at the console, and either no screen capture or double
    // capture allowed. The first and third rows allow double capture to show that it makes up for
    // neither of the other two conditions.
    const Case cases[] = {
        {"taps off, whatever else", false, true, true, false, false},
        {"taps on, at the console, nothing else", true, true, false, false, true},
        {"another login at the console", true, false, true, false, false},
        {"a screen capture running", true, true, false, true, false},
        {"a screen capture with double capture allowed", true, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine->setTapsEnabled(c.taps);
        setActiveSession(c.activeSession);
        engine->setAllowDoubleCapture(c.allowDouble);
        TNAudioProcessManager::shared()->setHasActiveScreenCapture(c.screenCapture);
        EXPECT_EQ(TNGraphController::captureAllowed(), c.allowed);
    }
    // Read afresh: the capture stopping allows it again.
    TNAudioProcessManager::shared()->setHasActiveScreenCapture(false);
    // The last row left double capture allowed, so it is withdrawn as well; otherwise the answer
    // would be true with or without the screen capture.
    engine->setAllowDoubleCapture(false);
    EXPECT_TRUE(TNGraphController::captureAllowed());
}

TEST_F(GraphPassRulesTest, SourcesThatCaptureOnAnUnmatchedDeviceFollowTheSystemRate)
{
    auto onAirPods = std::make_shared<ScriptedSource>("a");
    onAirPods->capturedOn = {"AirPods", "Speakers"};
    auto onSpeakers = std::make_shared<ScriptedSource>("b");
    onSpeakers->capturedOn = {"Speakers"};
    // Set beforehand so that the later empty check proves the flag was cleared, not merely never
    // set.
    onSpeakers->tahoeCompatibilityModeFlags = TNTahoeCompatibilityModeFlags{1};
    const std::vector<std::shared_ptr<TNModelSource>> sources = {onAirPods, onSpeakers};
    const std::set<std::shared_ptr<HDXDevice>> unmatched = {device("AirPods")};

    allowCapture(true);
    TNGraphController::updateQueue()->sync([&] { TNGraphController::updateSampleRateMatchingFlags(unmatched, sources); });
    // Assigned on the main queue, where the sources live.
    EXPECT_TRUE(onAirPods->tahoeCompatibilityModeFlags.isEmpty());
    devices.world.runUntilIdle();
    EXPECT_EQ(onAirPods->tahoeCompatibilityModeFlags, TNTahoeCompatibilityModeFlags{1});
    EXPECT_TRUE(onSpeakers->tahoeCompatibilityModeFlags.isEmpty());

    // Capture not allowed: every flag is cleared.
    allowCapture(false);
    TNGraphController::updateQueue()->sync([&] { TNGraphController::updateSampleRateMatchingFlags(unmatched, sources); });
    devices.world.runUntilIdle();
    EXPECT_TRUE(onAirPods->tahoeCompatibilityModeFlags.isEmpty());

    // A source gone before the main queue ran is skipped.
    allowCapture(true);
    // Only a weak pointer outlives the block below, and the queued assignment must not prolong the
    // source's life: once the main queue has run, nothing may still hold it.
    std::weak_ptr<TNModelSource> gone;
    {
        auto transient = std::make_shared<ScriptedSource>("c");
        transient->capturedOn = {"AirPods"};
        gone = transient;
        TNGraphController::updateQueue()->sync([&] { TNGraphController::updateSampleRateMatchingFlags(unmatched, {transient}); });
    }
    devices.world.runUntilIdle();
    EXPECT_TRUE(gone.expired());
}

TEST_F(GraphPassRulesTest, ThePassOrdersAreStable)
{
    // Devices: the system devices first, the rest as given.
    const auto ordered = TNGraphController::inDeviceOrder({device("AirPods"), device("Speakers2"), device("Speakers"), device("Mic", true)});
    std::vector<std::string> deviceUIDs;
    for (const auto& found : ordered)
        deviceUIDs.push_back(found->deviceUID().value_or(""));
    // Speakers and Mic move ahead from third and fourth place, while AirPods and Speakers2 keep
    // the order they were given in.
    EXPECT_EQ(deviceUIDs, (std::vector<std::string>{"Speakers", "Mic", "AirPods", "Speakers2"}));

    struct Case {
        const char* name;
        std::vector<std::shared_ptr<TNModelSource>> given;
        std::vector<std::string> captureOrder;
        std::vector<std::string> passOrder;
    };
    auto idleB = std::make_shared<ScriptedSource>("b");
    auto upperB = std::make_shared<ScriptedSource>("B");
    auto activeA = std::make_shared<ScriptedSource>("A", true);
    auto activeC = std::make_shared<ScriptedSource>("c", true);
    // Capture order sorts by uid without regard to case. Pass order only groups: the output, then
    // active, then idle sources, each group as given. For c (active), b (idle) and A (active) that
    // means A, b, c for capture but c, A, b for the pass, since c was given before A.
    const Case cases[] = {
        {"uids that differ only in case keep their order", {upperB, idleB}, {"B", "b"}, {"B", "b"}},
        {"the same, the other way round", {idleB, upperB}, {"b", "B"}, {"b", "B"}},
        {"the uid without regard to case; active sources first in the pass", {activeC, idleB, activeA}, {"A", "b", "c"},
            {"c", "A", "b"}},
        {"the system output first in the pass, idle or not; by its uid for capture", {activeC, idleB, TNModelSource::output()},
            {"b", "c", TNModelSource::output()->uid()}, {TNModelSource::output()->uid(), "c", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(uids(TNGraphController::inCaptureOrder(c.given, {})), c.captureOrder);
        EXPECT_EQ(uids(TNGraphController::inPassOrder(c.given)), c.passOrder);
    }
}

TEST_F(GraphPassRulesTest, AStateRequestRunsInlineOnTheUpdateQueueAndIsQueuedFromElsewhere)
{
    // Every state request runs one delivery batch, whatever it finds.
    struct Batches : TNStateMeterSink {
        void beginDeliveryBatch() override
        {
            EXPECT_TRUE(TNGraphController::updateQueue()->isCurrent());
            ++ran;
        }
        void endDeliveryBatch() override { }
        bool isMeteringWanted(const std::vector<TNMeterAddress>&) override { return true; }
        void deliverLevels(const TNStateLevels&, const TNMeterTargets&) override { }
        // Raised on the update queue and read from the test's own thread as well, hence atomic.
        std::atomic<int> ran{0};
    };
    auto batches = std::make_shared<Batches>();
    TNSetStateMeterSink(batches);
    // Inside this block the update queue is busy with the block itself, so a request that was
    // merely queued could not have run yet; a count of 1 proves the inline run.
    TNGraphController::updateQueue()->sync([&] {
        TNGraphController::requestStateUpdate(TNGraphController::StateUpdateRequest::meters);
        EXPECT_EQ(batches->ran.load(), 1) << "run before the request returned";
    });
    int seenAtReturn = 0;
    {
        // From the main thread the request returns at once, behind work already queued.
        // The queue, woken when the gate opens here, still unlocks the mutex after this scope ends.
        auto gateMutex = std::make_shared<std::mutex>();
        std::unique_lock gate(*gateMutex);
        // Occupies the queue until the gate opens, so the request made next has to wait behind it.
        // If that request waited for its own result, this thread would block while holding the
        // gate.
        TNGraphController::updateQueue()->async([gateMutex] { std::lock_guard wait(*gateMutex); });
        TNGraphController::requestStateUpdate(TNGraphController::StateUpdateRequest::all);
        // Read while the gate is still locked; once the scope ends, the second batch may run at
        // any moment.
        seenAtReturn = batches->ran.load();
    }
    drainUpdateQueue();
    EXPECT_EQ(seenAtReturn, 1);
    EXPECT_EQ(batches->ran.load(), 2);
}

TEST_F(GraphPassRulesTest, TheStateKeysOfDeviceAndSharedGraphs)
{
    auto music = std::make_shared<TestSource>("Music");
    auto speakers = device("Speakers");
    auto airPods = device("AirPods");
    struct Case {
        const char* name;
        bool shared;
        std::shared_ptr<HDXDevice> graphDevice;
        StateKeys expected;
    };
    // The controller is made for Speakers while the keys are asked for on AirPods, so each
    // expected key shows which of the two devices it is taken from.
    const Case cases[] = {
        {"a device graph: its meters on the graph device, the player on the controller's own", false, airPods,
            {TNMeterTargets(*music, airPods), TNMeterAddress::sourceActiveMeter(*music, *airPods),
                nodeIDWithDevice(*music, *speakers, "passthroughPlayer", "")}},
        {"a shared graph: its meters only", true, airPods, {TNMeterTargets(*music, airPods), std::nullopt, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto controller = TNGraphController::make(music, speakers, c.shared);
        EXPECT_EQ(controller->makeStateKeys(c.graphDevice), c.expected);
    }
}

// The wanted nodes stand on both sides of a meter node and behind a volume node, and the result is
// compared by pointer, so filtering and order are both checked on the same objects.
TEST(GraphNodeSelection, OnlyTheAudioUnitNodesAreTakenInTheirOrder)
{
    auto first = std::make_shared<WLAudioUnitNode>();
    auto second = std::make_shared<WLAudioUnitNode>();
    const std::vector<std::shared_ptr<WLNode>> nodes = {std::make_shared<WLVolumeNode>(), first,
        std::make_shared<WLLevelMeterNode>(), second};
    EXPECT_EQ(TNGraphController::audioUnitNodes(nodes), (std::vector<std::shared_ptr<WLAudioUnitNode>>{first, second}));
    EXPECT_TRUE(TNGraphController::audioUnitNodes({}).empty());
}
