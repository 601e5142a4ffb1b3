/*
 * Tests how a source is reduced to the uid of its capture, how sources are ranked against each
 * other, and when remote-session applications count as sessions. The uid and precedence tests pass
 * sources built by the fixture straight to the functions. The session rules run against a scripted
 * system, on the graph controller's update queue, and the last test puts the same question to a
 * simulated process world through the shared process manager. The outcome of one session lookup
 * carries over to the next, since a change between the two is logged, so the log test first sets a
 * known starting point.
 */
#include <gtest/gtest.h>

#include <map>

#include "GraphControlTesting.h"
#include "MWApplicationReference+TNAudio.h"
#include "MWApplicationReference.h"
#include "TNAppModelSource.h"
#include "TNCaptureIdentity.h"
#include "frmks/HDX/tests/Processes/ProcessTestWorld.h"
#include "HDXProcessManager.h"
#include "HDXProcessSource.h"
#include "platform/CoreAudio/HALBackend.h"

using namespace graphtesting;

namespace {

// The first two can be in the set of remote sessions; the last two rank as calls, and an active
// process of either keeps that set empty.
const std::string kScreenSharing = "com.apple.ScreenSharing";
const std::string kRemoteDesktop = "com.apple.RemoteDesktop";
const std::string kFaceTime = "com.apple.FaceTime";
const std::string kPhone = "com.apple.mobilephone";

// A system of the test's own: which applications run and which processes the process manager lists.
struct ScriptedSystem {
    std::set<std::string> running;
    // Keyed by the bundle identifier that is asked for. An entry carries a bundle identifier of
    // its own, which may differ from the key, as the FaceTime helper's does below.
    std::map<std::string, std::vector<TNRemoteSessionProcess>> processes;
    // Counts lookups of processes only, not questions about running applications, so a test can
    // tell that the process list was never consulted.
    int processLookups = 0;

    // Both functions hold a pointer to this object, so it has to outlive the returned system and
    // stay where it is.
    TNRemoteSessionSystem system()
    {
        return {[this](const std::string& bundleID) { return running.contains(bundleID); },
            [this](const std::string& bundleID) {
                ++processLookups;
                auto found = processes.find(bundleID);
                // An identifier without an entry gives an empty list, the same as an application
                // with no processes.
                return found == processes.end() ? std::vector<TNRemoteSessionProcess>{} : found->second;
            }};
    }
};

// An input of 0 means none is taken and 1 that it is. With no value the input is unknown, which
// the tests expect not to end a session.
TNRemoteSessionProcess conferencing(bool active, std::optional<uint32_t> input = 0)
{
    return {kTNConferencingBundleID, active, true, input};
}

class CaptureIdentityTest : public GraphControlTest {
protected:
    // An argument left out stays absent in the reference, which is not the same as an empty
    // string: the uid test covers both for the bundle identifier.
    std::shared_ptr<TNAppModelSource> application(MWApplicationReference::Text bundleID,
        MWApplicationReference::Text path = std::nullopt, MWApplicationReference::Text name = std::string("App"))
    {
        auto source = TNAppModelSource::create();
        source->setAppRef(MWApplicationReference::initWithFileRef(MWFileRef::initWithPath(path), bundleID, name));
        return source;
    }
    static std::set<std::string> onUpdateQueue(const TNRemoteSessionSystem& system)
    {
        // The call blocks until the queue has run the lookup, so holding the system by reference
        // is sound and the result is ready on return.
        return TNGraphController::updateQueue()->sync([&] { return currentRemoteSessions(system); });
    }
};

} // namespace

TEST_F(CaptureIdentityTest, SourcesThatShareACaptureHaveEqualIdentities)
{
    auto device = std::make_shared<TestSource>("Output");
    auto music = application(std::string("com.example.Music"), std::string("/Applications/Music.app"));
    // Has no path, unlike the source before it. The two must still be equal, because the path
    // plays no part once there is a bundle identifier.
    auto musicAgain = application(std::string("com.example.Music"));
    auto faceTime = application(kFaceTime);
    auto screenSharing = application(kScreenSharing);
    auto byPath = application(std::nullopt, std::string("/opt/Tool.app"));
    auto byEmptyBundleID = application(std::string(""), std::string("/opt/Tool.app"));
    auto byProcesses = application(std::nullopt, std::nullopt, std::string("wine-game"));
    auto byProcessesAgain = application(std::nullopt, std::nullopt, std::string("wine-game"));
    auto otherProcesses = application(std::nullopt, std::nullopt, std::string("other-game"));

    struct Case {
        const char* name;
        TNCaptureUID uid;
        TNCaptureUID expected;
    };
    const Case cases[] = {
        {"a device source: its uid", captureUID(*device), {device->uid()}},
        {"the bundle identifier before the path", captureUID(*music), {std::string("com.example.Music")}},
        {"a call application: the conferencing service", captureUID(*faceTime), {std::string(kTNConferencingBundleID)}},
        {"a remote-session application: the conferencing service", captureUID(*screenSharing),
            {std::string(kTNConferencingBundleID)}},
        {"no bundle identifier: the path", captureUID(*byPath), {std::string("/opt/Tool.app")}},
        {"an empty bundle identifier: the path", captureUID(*byEmptyBundleID), {std::string("/opt/Tool.app")}},
        {"neither: the process references", captureUID(*byProcesses), {hdxReferences(*byProcesses->appRef())}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.uid, c.expected);
        // Equal uids must hash alike, or a hashed container would keep two entries for one
        // capture.
        EXPECT_EQ(std::hash<TNCaptureUID>()(c.uid), std::hash<TNCaptureUID>()(c.expected));
    }
    EXPECT_EQ(captureUID(*music), captureUID(*musicAgain));
    // Two different applications share one capture here, because both resolve to the conferencing
    // service.
    EXPECT_EQ(captureUID(*faceTime), captureUID(*screenSharing));
    EXPECT_EQ(captureUID(*byProcesses), captureUID(*byProcessesAgain));
    EXPECT_EQ(std::hash<TNCaptureUID>()(captureUID(*byProcesses)), std::hash<TNCaptureUID>()(captureUID(*byProcessesAgain)));
    EXPECT_NE(captureUID(*byProcesses), captureUID(*otherProcesses));
    // A text never equals a list of references.
    EXPECT_NE(captureUID(*device), captureUID(*byProcesses));
}

// A lower number ranks higher: 0 for a remote session, 1 for a call, 2 for the rest. Screen
// sharing gets 0 only while the passed set contains it and otherwise falls to 2, so the bundle
// identifier alone does not decide.
TEST_F(CaptureIdentityTest, RemoteSessionsOutrankCallsAndCallsOutrankTheRest)
{
    auto device = std::make_shared<TestSource>("Output");
    auto screenSharing = application(kScreenSharing);
    auto faceTime = application(kFaceTime);
    auto phone = application(kPhone);
    auto music = application(std::string("com.example.Music"));
    auto noBundle = application(std::nullopt, std::string("/opt/Tool.app"));
    const std::set<std::string> none;
    const std::set<std::string> sharing{kScreenSharing};
    struct Case {
        const char* name;
        // The rows refer to the sources and sets declared above instead of copying them, so those
        // must live as long as the table.
        const TNModelSource& source;
        const std::set<std::string>& sessions;
        int precedence;
    };
    const Case cases[] = {
        {"a device source", *device, sharing, 2},
        {"a remote session in the set", *screenSharing, sharing, 0},
        {"a remote-session application outside the set", *screenSharing, none, 2},
        {"FaceTime", *faceTime, none, 1},
        {"FaceTime while a remote session counts", *faceTime, sharing, 1},
        {"the phone", *phone, none, 1},
        {"an ordinary application", *music, sharing, 2},
        {"an application without a bundle identifier", *noBundle, sharing, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(capturePrecedenceWithRemoteSessions(c.source, c.sessions), c.precedence);
    }
}

TEST_F(CaptureIdentityTest, RemoteSessionsCountOnlyDuringASilentConferenceWithoutACall)
{
    struct Case {
        const char* name;
        std::set<std::string> running;
        std::map<std::string, std::vector<TNRemoteSessionProcess>> processes;
        std::set<std::string> sessions;
    };
    // A session needs a running remote application, an active conference, no input taken and no
    // call. With screen sharing running, an active process at input 0 gives a session; adding an
    // idle one at input 1 gives none, so input counts even from an idle process. FaceTime ends the
    // session only when the process is active and carries FaceTime's own bundle identifier.
    const std::vector<Case> cases = {
        {"no remote-session application", {kFaceTime}, {{kTNConferencingBundleID, {conferencing(true)}}}, {}},
        {"screen sharing in a silent conference", {kScreenSharing}, {{kTNConferencingBundleID, {conferencing(true)}}},
            {kScreenSharing}},
        {"both remote applications", {kScreenSharing, kRemoteDesktop},
            {{kTNConferencingBundleID, {conferencing(false), conferencing(true, std::nullopt)}}}, {kScreenSharing, kRemoteDesktop}},
        {"during a FaceTime call", {kScreenSharing},
            {{kTNConferencingBundleID, {conferencing(true)}}, {kFaceTime, {{kFaceTime, true, false, std::nullopt}}}}, {}},
        {"during a phone call", {kScreenSharing},
            {{kTNConferencingBundleID, {conferencing(true)}}, {kPhone, {{kPhone, true, false, std::nullopt}}}}, {}},
        {"an idle FaceTime is no call", {kScreenSharing},
            {{kTNConferencingBundleID, {conferencing(true)}}, {kFaceTime, {{kFaceTime, false, false, std::nullopt}}}},
            {kScreenSharing}},
        {"a helper listed under FaceTime is no call", {kScreenSharing},
            {{kTNConferencingBundleID, {conferencing(true)}}, {kFaceTime, {{"com.apple.FaceTime.helper", true, false, 0}}}},
            {kScreenSharing}},
        {"the conference takes input", {kScreenSharing},
            {{kTNConferencingBundleID, {conferencing(true), conferencing(false, 1)}}}, {}},
        {"no conference running", {kScreenSharing}, {}, {}},
        {"an idle conference", {kScreenSharing}, {{kTNConferencingBundleID, {conferencing(false)}}}, {}},
        {"a process that is not the conferencing service", {kScreenSharing},
            {{kTNConferencingBundleID, {{kTNConferencingBundleID, true, false, 1}, conferencing(false)}}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, so the lookup count starts at 0.
        ScriptedSystem scripted{c.running, c.processes};
        EXPECT_EQ(onUpdateQueue(scripted.system()), c.sessions);
        // Without a running remote application the answer is already empty, and the processes must
        // not be looked up at all.
        if (!c.running.contains(kScreenSharing) && !c.running.contains(kRemoteDesktop)) {
            EXPECT_EQ(scripted.processLookups, 0);
        }
    }
}

TEST_F(CaptureIdentityTest, AChangeOfTheSessionsIsLoggedOnce)
{
    ScriptedSystem idle;
    ScriptedSystem sharing{{kScreenSharing, kRemoteDesktop}, {{kTNConferencingBundleID, {conferencing(true)}}}};
    // Brings the remembered sessions to empty, whatever ran before; the lines this may log are
    // then cleared, so the first change below starts from [].
    onUpdateQueue(idle.system());
    debugger()->clearLines();

    onUpdateQueue(sharing.system());
    onUpdateQueue(sharing.system());
    onUpdateQueue(idle.system());
    onUpdateQueue(idle.system());
    // Four lookups give two lines: the repeated ones change nothing. The names come in the set's
    // sorted order, not in the order the script lists them.
    EXPECT_EQ(debugLines("avconferenced remote sessions: "),
        (std::vector<std::string>{
            "avconferenced remote sessions: [] -> [\"com.apple.RemoteDesktop\", \"com.apple.ScreenSharing\"]\n",
            "avconferenced remote sessions: [\"com.apple.RemoteDesktop\", \"com.apple.ScreenSharing\"] -> []\n"}));
}

TEST(RemoteSessionsOfTheSystem, TheRunningApplicationsAndTheProcessManagerAreAsked)
{
    ProcessTestWorld world;
    // Drops any manager left from earlier, so that the one fetched below belongs to this world,
    // whose applications and processes are set up before it is fetched.
    HDXProcessManager::resetSharedProcessManager();
    world.setRunningApplications({{700, kScreenSharing}});
    world.addAudioProcess(501, "avconferenced", kTNConferencingBundleID, {}, {ProcessTestWorld::kSpeakersUID}, false, true);
    // FaceTime is listed with no devices and nothing running, so it is no call and must not
    // suppress the session.
    world.addAudioProcess(502, "FaceTime", kFaceTime, {}, {}, false, false);
    auto manager = HDXProcessManager::sharedProcessManager();
    // The source works on its own queue; looking up a process before that queue has settled could
    // miss it.
    world.settle(manager->source()->queue());
    // Asserted, not merely expected, because the next line dereferences the result.
    ASSERT_TRUE(manager->processWithPID(501));
    ASSERT_TRUE(manager->processWithPID(501)->isActive());

    EXPECT_EQ(currentRemoteSessions(), std::set<std::string>{kScreenSharing});

    // A conferencing process that takes input ends the remote sessions' lead.
    world.addAudioProcess(503, "avconferenced", kTNConferencingBundleID, {ProcessTestWorld::kMicrophoneUID}, {}, true, false);
    // The backend's notifications go first, since they can put work on the source's queue;
    // settling in the other order could leave the new process unseen.
    platform::coreaudio::HALBackend::current()->settleNotifications();
    world.settle(manager->source()->queue());
    ASSERT_TRUE(manager->processWithPID(503));
    // Process 501 is still active and screen sharing still runs, so the input of 503 alone empties
    // the set.
    EXPECT_EQ(currentRemoteSessions(), std::set<std::string>{});

    // Work under way is finished before the reset, and what the reset leaves on the queue is
    // finished after it, while the world still exists. The last settle uses the local handle, as
    // the shared manager has been let go by then.
    world.settle(manager->source()->queue());
    HDXProcessManager::resetSharedProcessManager();
    world.settle(manager->source()->queue());
}
