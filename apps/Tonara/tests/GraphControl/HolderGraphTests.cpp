/*
 * Runs whole graph passes and checks the holder graphs they leave: for an output device, one node
 * for each running application that has no controller there. A test builds sources, lists them,
 * calls pass() and compares holderNodes(), a map from device uid to node count, and the daemon's
 * requests. Sources, device state and the daemon's record carry over between passes, so a
 * table-driven test undoes its changes at the end of each round. Holders live in
 * TNHolderGraph::holderGraphs() and are touched on the update queue.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "CPKAudioSourceMenu.h"
#include "GraphPassTesting.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "SourceOptionsRegistry.h"
#include "TNGraphIdentifiers.h"
#include "WLRemoteGraph.h"

using namespace graphtesting;
using namespace std::chrono_literals;

namespace {

// Every output a running application with no controller is held on in this world: not the hidden ones,
// the stacked output, the stereo mix-down device or the microphone.
const std::map<std::string, size_t> kHeldEverywhere{{"BTHeadset", 1}, {"Desk", 1}, {"Speakers", 1}, {"Studio", 1}};

class HolderGraphTest : public GraphPassTest {
protected:
    ~HolderGraphTest() override
    {
        // The capture mode is kept in the registry under the source's uid rather than in the
        // source, so it is switched off here before another test can meet the same uid.
        for (const auto& source : made)
            SourceOptionsRegistry::setFallbackCaptureMode(false, source->uid());
    }
    std::shared_ptr<graphsourcetesting::CapturedAppSource> runningApplication(const std::string& name)
    {
        auto source = application(name, {});
        playOn(*source, {"Speakers"}, false);
        return source;
    }
    std::shared_ptr<graphsourcetesting::CapturedAppSource> madeFor(const MWApplicationReferencePtr& reference, const std::string& name)
    {
        auto source = graphsourcetesting::CapturedAppSource::make(reference);
        source->setName(name);
        // An explicit empty set: captured on no device, so what keeps these sources out of a
        // holder is their identity and not a controller.
        source->capturedOn = std::set<std::string>{};
        made.push_back(source);
        playOn(*source, {"Speakers"}, false);
        return source;
    }
    // The map is taken by value, so kHeldEverywhere stays whole. Without Desk, for example,
    // BTHeadset, Speakers and Studio remain at 1 each.
    static std::map<std::string, size_t> without(std::map<std::string, size_t> held, const std::vector<std::string>& uids)
    {
        for (const auto& uid : uids)
            held.erase(uid);
        return held;
    }
};

} // namespace

TEST_F(HolderGraphTest, ARunningApplicationIsHeldOnEveryOutputWhereItHasNoController)
{
    struct Case {
        const char* name;
        // Called in the loop and not while the table is built, because several makers also change
        // devices or the clock, and those changes must fall within their own case.
        std::function<std::shared_ptr<TNModelSource>()> make;
        std::map<std::string, size_t> held;
    };
    const Case cases[] = {
        {"a running application", [this] { return runningApplication("Plain"); }, kHeldEverywhere},
        {"one captured on the desk: held elsewhere",
            [this] {
                auto source = runningApplication("Captured");
                source->capturedOn = std::set<std::string>{"Desk"};
                setDevicePlaying("Desk", true);
                return source;
            },
            without(kHeldEverywhere, {"Desk"})},
        {"no process runs",
            [this] {
                auto source = runningApplication("Stopped");
                source->processes().front()->setIsRunning(false);
                return source;
            },
            {}},
        {"no process at all", [this] { return application("Absent", {}); }, {}},
        {"a process holds a device for itself",
            [this] {
                auto source = runningApplication("Hogging");
                // Holding Studio keeps the application out of the holders of all four outputs, not
                // just that one.
                source->processes().front()->setHoggingDevice(device("Studio"));
                return source;
            },
            {}},
        {"a process plays on an unlisted output",
            [this] {
                auto source = runningApplication("Unlisted");
                (void)source->processes().front()->updateUnlistedOutput(true);
                devices.world.advance(2s);
                return source;
            },
            {}},
        {"captured through the stereo mix-down device",
            [this] {
                auto source = runningApplication("Mixed");
                SourceOptionsRegistry::setFallbackCaptureMode(true, source->uid());
                return source;
            },
            {}},
        {"dictation", [this] { return madeFor(graphsourcetesting::bundled("com.apple.inputmethod.ironwood"), "Dictation"); }, {}},
        {"never captured", [this] { return madeFor(graphsourcetesting::bundled("com.velmora.Tonara"), "Itself"); }, {}},
        {"a special source",
            [this] {
                return madeFor(MWApplicationReference::initWithFileRef(MWFileRef::initWithPath("/System/VoiceOver.app"),
                                   "com.apple.VoiceOver", std::string(CPKSpecialAppVoiceOver)),
                    "VoiceOver");
            },
            {}},
        {"a placeholder device",
            [this] {
                setIsDummyDevice(device("Studio"), true);
                return runningApplication("Beside a placeholder");
            },
            without(kHeldEverywhere, {"Studio"})},
        {"a stacked system output: its parts hold nothing",
            [this] {
                // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a
                // lambda that returns a source does not allow. The stacked output covers Desk and
                // Studio, hence the two missing below.
                EXPECT_EQ(setDefaultOutputDevice(*devices.manager, device("~:AMS2_StackedOutput:7")), 0);
                devices.world.runUntilIdle();
                return runningApplication("Stacked");
            },
            without(kHeldEverywhere, {"Desk", "Studio"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list({c.make()});
        pass();
        EXPECT_EQ(holderNodes(), c.held);

        // Placeholder flag and default output belong to the devices, not the source, so they are
        // reset for every case. The pass over an empty list then has to remove all holders, or the
        // next case would start with some left over.
        setIsDummyDevice(device("Studio"), false);
        ASSERT_EQ(setDefaultOutputDevice(*devices.manager, device("Speakers")), 0);
        devices.world.runUntilIdle();
        list({});
        pass();
        ASSERT_EQ(holderNodes(), (std::map<std::string, size_t>{}));
    }
}

TEST_F(HolderGraphTest, AHolderIsUpdatedInPlaceRemadeWhenItsLinkIsLostAndDeletedWithoutCapture)
{
    auto first = runningApplication("First");
    auto second = runningApplication("Second");
    list({first, second});
    pass();
    const std::string deskUID = holderGraphUIDFor(*device("Desk"));
    EXPECT_EQ(holderNodes(), (std::map<std::string, size_t>{{"BTHeadset", 2}, {"Desk", 2}, {"Speakers", 2}, {"Studio", 2}}));
    // One holder serves both applications: a single line, with the count in it.
    EXPECT_EQ(debugLines("creating holder graph " + deskUID), std::vector<std::string>{"creating holder graph " + deskUID + " for 2 apps\n"});
    EXPECT_TRUE(daemon.holds(deskUID));
    (void)daemon.takeRequests();

    debugger()->clearLines();
    pass();
    EXPECT_EQ(daemon.takeRequests(), std::vector<GraphRequest>{}) << "the same applications change nothing";

    // A third application keeps the uid: the graph is updated in place.
    auto third = runningApplication("Third");
    list({first, second, third});
    pass();
    EXPECT_EQ(holderNodes(), (std::map<std::string, size_t>{{"BTHeadset", 3}, {"Desk", 3}, {"Speakers", 3}, {"Studio", 3}}));
    const auto updates = daemon.takeRequests();
    // One update for each of the four outputs, since the new application lacks a controller on all
    // of them.
    EXPECT_EQ(updates.size(), 4U);
    for (const auto& request : updates)
        EXPECT_EQ(request.request, 4892) << request;
    EXPECT_EQ(debugLines("creating holder graph ").size(), 0U);

    // A link that is lost: what is left is deleted and the graph made again under its uid.
    TNGraphController::updateQueue()->sync([&] { TNHolderGraph::holderGraphs().at(device("Desk"))->remoteGraph()->disconnect(); });
    pass();
    // Just the desk's link was cut, so the other three holders send nothing. The delete goes first
    // because the daemon may still hold the old registration under the uid the new one takes.
    EXPECT_EQ(daemon.takeRequests(), (std::vector<GraphRequest>{{4893, deskUID, ""}, {4891, deskUID, ""}}));
    EXPECT_EQ(debugLines("creating holder graph ").size(), 1U);

    // An update the daemon refuses is sent again by the next pass, and only that one.
    daemon.control({{"command", "refuseNextGraphUpdate"}});
    auto fourth = runningApplication("Fourth");
    list({first, second, third, fourth});
    pass();
    std::string refused;
    // The refusal falls on whichever holder is sent first, and the test does not rely on their
    // order: it picks out the uid that came back with an error and expects that one alone in the
    // next pass.
    for (const auto& request : daemon.takeRequests()) {
        if (!request.error.empty())
            refused = request.uid;
    }
    ASSERT_FALSE(refused.empty());
    pass();
    EXPECT_EQ(daemon.takeRequests(), (std::vector<GraphRequest>{{4892, refused, ""}}));

    allowCapture(false);
    pass();
    EXPECT_EQ(holderNodes(), (std::map<std::string, size_t>{}));
    EXPECT_EQ(daemon.takeDeletes().size(), 4U);
    EXPECT_FALSE(daemon.holds(deskUID));
}

TEST_F(HolderGraphTest, ARefusedRegistrationIsDeletedAndTriedOnceMore)
{
    struct Case {
        const char* name;
        int refusals;
        bool made;
    };
    const Case cases[] = {{"refused once", 1, true}, {"refused twice", 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Captured on Speakers and Desk, the application has controllers there, which leaves
        // BTHeadset and Studio to holders.
        auto held = application("Held", {"Speakers", "Desk"});
        playOn(*held, {"Speakers"}, false);
        setDevicePlaying("Desk", true);
        list({held});
        // Everything made first, so that the studio's holder, made again, is the one registration of the pass.
        pass();
        TNGraphController::updateQueue()->sync([this] { TNHolderGraph::holderGraphs().erase(device("Studio")); });
        ASSERT_EQ(holderNodes(), (std::map<std::string, size_t>{{"BTHeadset", 1}}));
        (void)daemon.takeRequests();
        debugger()->clearLines();

        const std::string uid = holderGraphUIDFor(*device("Studio"));
        daemon.control({{"command", "refuseNextGraph"}, {"message", "config not valid"}, {"count", c.refusals}});
        pass();
        // Unlike a source's graph, which is retried for a duplicate uid alone, a holder is retried
        // after another error too. With one refusal the requests are create, delete, create; with
        // two, the second refusal is followed by a delete as well and no third create.
        std::vector<GraphRequest> expected{{4891, uid, "config not valid"}, {4893, uid, "graph not found"}};
        if (c.made) {
            expected.push_back({4891, uid, ""});
        } else {
            expected.push_back({4891, uid, "config not valid"});
            expected.push_back({4893, uid, "graph not found"});
        }
        EXPECT_EQ(daemon.takeRequests(), expected);
        EXPECT_EQ(daemon.holds(uid), c.made);
        // After two refusals Studio is still listed, with 0 nodes: the holder exists without a
        // graph.
        EXPECT_EQ(holderNodes(), (std::map<std::string, size_t>{{"BTHeadset", 1}, {"Studio", c.made ? 1U : 0U}}));
        const auto errors = debugLines("holder graph update error:");
        EXPECT_EQ(errors.size(), c.made ? 0U : 1U);
        if (!c.made) {
            EXPECT_EQ(errors[0], "holder graph update error:config not valid [" + device("Studio")->description() + "]\n");
            // The holder stays without a graph, and the next pass tries again.
            pass();
            EXPECT_TRUE(daemon.holds(uid));
        }

        list({});
        pass();
        TNGraphController::updateQueue()->sync([] { TNGraphController::controllers().clear(); });
        (void)daemon.takeRequests();
    }
}
