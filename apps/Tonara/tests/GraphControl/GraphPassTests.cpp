/*
 * Runs whole graph passes over simulated devices and checks which controllers exist afterwards, in
 * what order they were updated and what the daemon was asked to delete. A test lists sources, may
 * set processes or devices playing, calls pass(), and compares table() with keys built by at().
 * The take calls hand over what was recorded and empty the record, so a test throws away the
 * results of its set-up before the step it measures. Holds and repeated requests run on simulated
 * time, which the tests advance.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "GraphPassTesting.h"
#include "TNGraphIdentifiers.h"
#include "WLGraph.h"
#include "WLVolumeNode.h"

using namespace graphtesting;
using namespace std::chrono_literals;

namespace {

// Must match the key format of table(): Alpha on Desk is "Alpha@Desk".
std::string at(const std::shared_ptr<TNModelSource>& source, const std::string& device)
{
    return source->name() + "@" + device;
}

// The deletes of controllers' graphs, the holders' left out.
size_t controllerDeletes(GraphDaemon& daemon)
{
    // Taking the deletes uses them up, so a second call counts only those made since. Holder
    // graphs share the general prefix, which is why the longer "WLGraph:Holder:" is matched.
    size_t count = 0;
    for (const std::string& uid : daemon.takeDeletes())
        count += uid.starts_with(std::string(kWLGraphPrefix) + "Holder:") ? 0 : 1;
    return count;
}

} // namespace

TEST_F(GraphPassTest, ThePassMakesTheWantedControllersSystemOutputFirstAndRetiresTheRest)
{
    auto alpha = application("Alpha", {"Speakers", "Desk"});
    const auto& output = TNModelSource::output();
    setDevicePlaying("Desk", true);
    list({alpha, output});
    pass();

    EXPECT_EQ(table(), (std::set<std::string>{at(alpha, "Desk"), at(alpha, "Speakers"), at(output, "Speakers")}));
    // The system output device before the others; on each device the system output source before the rest.
    EXPECT_EQ(assembly.takeUpdates(), (std::vector<std::string>{at(output, "Speakers"), at(alpha, "Speakers"), at(alpha, "Desk")}));
    const std::string alphaOnDesk = graphUIDFor(*device("Desk"), *alpha);
    const std::string alphaOnSpeakers = graphUIDFor(*device("Speakers"), *alpha);
    EXPECT_TRUE(daemon.holds(alphaOnDesk));
    EXPECT_TRUE(daemon.holds(alphaOnSpeakers));
    (void)daemon.takeRequests();

    // Nothing changed: every wanted controller is updated, and the daemon hears nothing.
    pass();
    EXPECT_EQ(assembly.takeUpdates().size(), 3U);
    EXPECT_EQ(daemon.takeRequests(), std::vector<GraphRequest>{});

    debugger()->clearLines();
    list({output});
    pass();
    EXPECT_EQ(table(), std::set<std::string>{at(output, "Speakers")});
    auto deletes = daemon.takeDeletes();
    // Both lists are sorted because the order of retirement is not part of what is checked.
    std::sort(deletes.begin(), deletes.end());
    std::vector<std::string> expected{alphaOnDesk, alphaOnSpeakers};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(deletes, expected);
    EXPECT_EQ(debugLines("active controllers:").size(), 2U) << "the table written after each retirement";
}

TEST_F(GraphPassTest, OneCaptureIdentityGetsOneControllerOnADevice)
{
    // Equal precedence: the smaller uid without regard to case gets the capture, though "B" sorts before "a" in byte order.
    auto first = graphsourcetesting::CapturedAppSource::make(graphsourcetesting::bundled("com.example.twin"));
    first->setName("Twin one");
    first->setUuid("a-first");
    first->capturedOn = std::set<std::string>{"Speakers"};
    auto second = graphsourcetesting::CapturedAppSource::make(graphsourcetesting::bundled("com.example.twin"));
    second->setName("Twin two");
    second->setUuid("B-second");
    second->capturedOn = std::set<std::string>{"Speakers"};
    // The loser is listed first, so neither list order nor byte order ('B' is 0x42, 'a' is 0x61)
    // would give the expected winner.
    list({second, first});
    pass();

    EXPECT_EQ(table(), std::set<std::string>{at(first, "Speakers")});
    EXPECT_EQ(debugLines("Avoiding double capture for "),
        std::vector<std::string>{"Avoiding double capture for " + second->description() + " on " + device("Speakers")->description() +
            " with UID: com.example.twin\n"});
}

TEST_F(GraphPassTest, WithinASecondOfAnOutputSwitchAnIdleApplicationKeepsItsControllersAsTheyAre)
{
    auto idle = application("Idle", {"Speakers"});
    auto playing = application("Playing", {"Speakers"});
    playOn(*playing, {"Speakers"});
    list({idle, playing});
    pass();
    ASSERT_EQ(table(), (std::set<std::string>{at(idle, "Speakers"), at(playing, "Speakers")}));
    (void)assembly.takeUpdates();

    // Opens a hold of one second on the clock that mediaTime() reads. The passes within it may
    // update or retire the playing application, but leave the idle ones as they are.
    TNGraphController::classState().systemOutputSwitchHoldUntil = TNGraphController::mediaTime() + 1;
    auto newcomer = application("Newcomer", {"Speakers"});
    list({idle, playing, newcomer});
    pass();
    EXPECT_EQ(assembly.takeUpdates(), std::vector<std::string>{at(playing, "Speakers")}) << "the idle one is not updated";
    EXPECT_EQ(table(), (std::set<std::string>{at(idle, "Speakers"), at(playing, "Speakers")})) << "nor is an idle one made";

    // Outside a hold an empty list retires both. Here the playing application goes at once and the
    // idle one stays until the hold has ended.
    list({});
    pass();
    EXPECT_EQ(table(), std::set<std::string>{at(idle, "Speakers")}) << "nor retired, unlike a playing one";

    devices.world.advance(1s);
    pass();
    EXPECT_EQ(table(), std::set<std::string>{});
}

TEST_F(GraphPassTest, WithoutCaptureOrBeforeTheModelsLoadedEveryControllerButTheHeldIsRetired)
{
    struct Case {
        const char* name;
        std::function<void()> change;
        bool hold;
        std::set<std::string> left;
    };
    // The changes are stored as functions because they must act after a first pass has made three
    // controllers: Idle on Speakers, Playing on Speakers and Playing on Desk.
    const Case cases[] = {
        {"capture not allowed", [this] { allowCapture(false); }, false, {}},
        {"the models list not loaded", [this] { list({}); }, false, {}},
        {"capture not allowed during a hold", [this] { allowCapture(false); }, true, {"Idle@Speakers"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes what the previous row changed; with capture still forbidden, the first pass would
        // not make the three controllers the row starts from.
        allowCapture(true);
        TNGraphController::classState().systemOutputSwitchHoldUntil = 0;
        auto idle = application("Idle", {"Speakers"});
        auto playing = application("Playing", {"Speakers", "Desk"});
        playOn(*playing, {"Speakers", "Desk"});
        setDevicePlaying("Desk", true);
        list({idle, playing});
        pass();
        ASSERT_EQ(table().size(), 3U);
        (void)daemon.takeRequests();

        if (c.hold)
            TNGraphController::classState().systemOutputSwitchHoldUntil = TNGraphController::mediaTime() + 1;
        c.change();
        pass();
        EXPECT_EQ(table(), c.left);
        // Each controller that went must account for one delete: 3 - 0 = 3 in the first two rows,
        // 3 - 1 = 2 when the idle one is held.
        EXPECT_EQ(controllerDeletes(daemon), 3U - c.left.size());
        TNGraphController::updateQueue()->sync([] { TNGraphController::controllers().clear(); });
        (void)daemon.takeRequests();
    }
}

TEST_F(GraphPassTest, ADuplicateNodeIsLoggedOnceAndAsksForAPassAtMostOnceASecond)
{
    // Written by the test and read by the layout during a pass, which runs on the queue's own
    // thread, hence atomic.
    std::atomic<bool> duplicated{true};
    TNGraphAssembly layout;
    // While duplicated is true, both sources get a node with the id "gain". Otherwise
    // nodeIDWithDevice gives each its own id, which ends the clash without changing the sources.
    layout.graphComponent = [&](TNModelSource& source, const std::shared_ptr<HDXDevice>& device, bool, double)
        -> std::optional<WLGraphComponent> {
        WLGraphComponent gain(std::make_shared<WLVolumeNode>());
        gain.id(duplicated ? std::string("gain") : nodeIDWithDevice(source, *device, "gain", ""));
        return gain;
    };
    TNGraphAssembly::install(std::move(layout));
    TNGraphController::setUpdateRequestHandler(nullptr);
    auto passes = [] { return debugLines("TNGraphController updating controllers").size(); };
    auto alpha = application("Alpha", {"Speakers"});
    auto beta = application("Beta", {"Speakers"});
    list({alpha, beta});

    pass();
    // The pass() above accounts for one of the five passes counted next, requests for the other
    // four. A pass every 0.2 s would come to about 25 in these five seconds.
    devices.world.advance(5s);
    // Asked again once a second, each pass 0.2 s after its request: not one pass every 0.2 s.
    EXPECT_EQ(passes(), 5U);
    const auto lines = debugLines("TNGraphController duplicate node gain in ");
    ASSERT_EQ(lines.size(), 1U) << "logged once while it lasts";
    EXPECT_NE(lines[0].find(" - requesting update"), std::string::npos);

    // Mended (here by the layout): the pass already asked for runs, and then no more.
    duplicated = false;
    // Only the request still pending leads to a pass, 5 + 1 = 6; that pass finds no duplicate and
    // asks for nothing more.
    devices.world.advance(5s);
    EXPECT_EQ(passes(), 6U);

    // Back again: logged again.
    duplicated = true;
    // The pass without a duplicate in between is what lets the same node be logged a second time.
    pass();
    EXPECT_EQ(debugLines("TNGraphController duplicate node gain in ").size(), 2U);
    devices.world.advance(2s);
    // The layout captures duplicated by reference, so it must not be called once this body has
    // ended. With no sources listed, later passes have no component to ask it for.
    list({});
    devices.world.advance(2s);
}

TEST_F(GraphPassTest, AProcessThatStartsWhereItsApplicationHasNoControllerRunsAPassAtOnce)
{
    struct Case {
        const char* name;
        std::vector<std::string> plays;
        bool controllerFirst;
        bool loaded;
        bool asleep;
        bool passes;
    };
    const Case cases[] = {
        {"on a target device without a controller", {"Desk"}, false, true, false, true},
        {"where a controller exists already", {"Desk"}, true, true, false, false},
        {"only on the stereo mix-down device", {"HDXStereoMixdownDevice"}, false, true, false, false},
        {"on a device that is no target", {"Studio"}, false, true, false, false},
        {"before the models list loaded", {"Desk"}, false, false, false, false},
        {"while asleep", {"Desk"}, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The source agrees to capture on all three devices, so a row that expects no pass cannot
        // owe that to the source refusing.
        auto alpha = application("Alpha", {"Desk", "HDXStereoMixdownDevice", "Studio"});
        setDevicePlaying("Desk", true);
        setDevicePlaying("HDXStereoMixdownDevice", true);
        list({alpha});
        if (c.controllerFirst)
            pass();
        auto process = playOn(*alpha, c.plays);
        if (!c.loaded)
            list({});
        TNGraphController::classState().asleep = c.asleep;
        // Drops the line written by the earlier pass of the row with a controller, so the counts
        // cover only what updateForNewlyActive causes.
        debugger()->clearLines();

        TNGraphController::updateForNewlyActive({process});
        // The queue is drained before asleep is reset, so work queued by the call still sees the
        // flag.
        drainUpdateQueue();
        TNGraphController::classState().asleep = false;
        EXPECT_EQ(debugLines("TNGraphController updating controllers").size(), c.passes ? 1U : 0U);
        EXPECT_EQ(debugLines("TNGraphController updating now for newly active ").size(), c.passes ? 1U : 0U);
        if (c.passes) {
            EXPECT_TRUE(table().contains(at(alpha, "Desk")));
        }
        // Each row lists a new source under the same name and has to start from an empty table.
        TNGraphController::updateQueue()->sync([] { TNGraphController::controllers().clear(); });
    }
}
