// HDXSessionRunnerTests: the runner on the simulated audio system: its format rules, batched restarts, device-change restarts, configuration changes and coalesced change notices.
#include "HDXSessionRunner.h"

#include "HDXAudioContext.h"
#include "HDXAudioDeviceContext.h"
#include "HDXAudioTimerContext.h"
#include "HDXDispatchQueue.h"

#include "../Devices/DeviceTestWorld.h"
#include "SessionTestSupport.h"
#include "ZLDebug.h"
#include "ZLLogCapture.h"

#include "platform/System/Privacy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <thread>

using namespace session_test;
using namespace std::chrono_literals;

namespace {

// Writes each callback as a plain string into the same EventLog the fake captures use, so a test
// can compare the order of delegate and capture events in one list. It holds the log by reference,
// so the log has to outlive it.
class RecordingDelegate : public HDXSessionRunnerDelegate {
public:
    explicit RecordingDelegate(EventLog& log)
        : m_log(log)
    {
    }
    void sessionRunnerDidStart(HDXSessionRunner&, uint32_t frames, double rate) override
    {
        // The tests match this text exactly. %g drops trailing zeros, so 512 frames at 48000.0 are
        // logged as "delegate: did start 512@48000".
        m_log.add(platform::foundation::format("delegate: did start %u@%g", frames, rate));
    }
    void sessionRunnerDidChangeAudioContext(HDXSessionRunner&) override { m_log.add("delegate: context"); }
    void sessionRunnerDidStopStart(HDXSessionRunner&) override { m_log.add("delegate: stop-start"); }
    void sessionRunnerDidStop(HDXSessionRunner&) override { m_log.add("delegate: did stop"); }
    void sessionRunnerDidStopFromConfigChange(HDXSessionRunner&) override { m_log.add("delegate: config change"); }

private:
    EventLog& m_log;
};

// Counts whole-string matches: an event that carries a format, such as a start, is found only when
// the format is given too.
size_t count(const std::vector<std::string>& events, const std::string& event)
{
    return size_t(std::count(events.begin(), events.end(), event));
}

// Counts the captured texts that contain the fragment. A text that holds it twice counts once.
size_t linesWith(const ZLLogCapture& capture, std::string_view fragment)
{
    const auto texts = capture.texts();
    return size_t(std::count_if(texts.begin(), texts.end(), [&](const std::string& text) { return text.find(fragment) != std::string::npos; }));
}

class RunnerTest : public ::testing::Test {
protected:
    // The privacy state is shared by the process, so it is reset here to keep one test's state out
    // of the next. The runner is a field and exists before this runs; the delegate has to be set
    // before a test starts the runner.
    void SetUp() override
    {
        platform::system::Privacy::shared().reset();
        runner->setDelegate(delegate);
    }
    // Stops first, then lets the pending work finish while the runner still exists, and drains the
    // world again for whatever dropping the runner posts. A test that already stopped its runner
    // can still come through here, since stopping an idle runner does nothing.
    void TearDown() override
    {
        runner->stop();
        world.world.runUntilIdle();
        runner.reset();
        world.world.runUntilIdle();
    }

    // Reads runner state on the runner's own queue and hands the value back. The call blocks until
    // the block has run, which is why capturing locals by reference works. The result type must be
    // default-constructible and assignable, because the value exists before the read fills it.
    template<typename F>
    auto onQueue(F&& read)
    {
        decltype(read()) value {};
        runner->queue()->dispatchSync([&] { value = read(); });
        return value;
    }
    // Makes a two-channel node with an empty callback without adding it to the runner. Two calls
    // with one uid give two separate nodes on the same device, which the tests use to raise the
    // node count while the device count stays at one.
    HDXDeviceNodePtr node(const char* uid, bool input = false)
    {
        return HDXDeviceNode::initWithDevice(world.device(uid, input), 2, std::nullopt, [](uint64_t, HDXBuffer&) { });
    }
    HDXDeviceNodePtr addOutput(const char* uid)
    {
        return runner->addDevice(world.device(uid, false), 2, std::nullopt, [](uint64_t, HDXBuffer&) { });
    }
    std::shared_ptr<HDXAudioContext> context()
    {
        return onQueue([&] { return runner->context(); });
    }
    // Lets the change passes and what they publish finish.
    void settle()
    {
        // The empty block is a barrier: when it returns, the passes queued before it have run.
        // Draining the world comes second, so that it also delivers what those passes posted.
        runner->queue()->dispatchSync([] { });
        world.world.runUntilIdle();
    }

    // The order of these fields matters. C++ destroys them in reverse, so the runner and the
    // delegate go before the log the delegate refers to, and the simulated world goes last.
    devices_test::DeviceTestWorld world;
    EventLog log;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>(log);
    std::shared_ptr<HDXSessionRunner> runner = HDXSessionRunner::init();
};

} // namespace

TEST_F(RunnerTest, TheFormatIsFixedWhileRunningAndKeptFromTheFirstContext)
{
    addOutput("Speakers");
    ZLLogCapture capture;
    runner->start();
    runner->start();
    // The log has a line for each device context added, so one line after two start calls shows
    // that the second made no context.
    EXPECT_EQ(linesWith(capture, "Added <HDXAudioDeviceContext"), 1u) << "a second start starts nothing";
    EXPECT_EQ(runner->actualFrameCount(), 512u) << "the first context's format becomes the session's";
    EXPECT_EQ(runner->actualSampleRate(), 48000.0);
    EXPECT_NE(runner->clock(), nullptr);
    EXPECT_EQ(count(log.events(), "delegate: did start 512@48000"), 1u);

    // While running, both setters refuse by returning false and leave the value as it was, so
    // frameCount still reads 512 afterwards.
    EXPECT_FALSE(runner->setFrameCount(256));
    EXPECT_FALSE(runner->setSampleRate(44100));
    EXPECT_EQ(runner->frameCount(), 512u);
    EXPECT_NE(runner->description().find("actual: 512@48kHz"), std::string::npos) << runner->description();

    runner->stop();
    EXPECT_FALSE(runner->isRunning());
    EXPECT_EQ(runner->actualFrameCount(), 0u);
    EXPECT_EQ(runner->clock(), nullptr);
    EXPECT_EQ(count(log.events(), "delegate: did stop"), 1u);
    runner->stop();
    EXPECT_EQ(linesWith(capture, "Stopping ["), 1u) << "stopping an idle runner does nothing";
    // Once stopped, the setter accepts again. The description then reads 256@0kHz: no rate was
    // ever requested, and the 48000 taken over from the first context did not turn into a request.
    EXPECT_TRUE(runner->setFrameCount(256));
    EXPECT_EQ(runner->frameCount(), 256u);
    EXPECT_NE(runner->description().find("requested: 256@0kHz"), std::string::npos) << runner->description();
}

TEST_F(RunnerTest, MemberChangesWhileRunningRestartOncePerBatch)
{
    // The restarts field is the number of stop-start notices expected for adding the nodes: three
    // nodes in one step give 1, three nodes one by one give 3.
    struct Row {
        const char* name;
        int nodes;
        bool batched;
        size_t restarts;
    };
    const Row rows[] = {
        {"one node", 1, false, 1},
        {"three nodes in one restart step", 3, true, 1},
        {"three nodes one by one", 3, false, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto first = addOutput("Speakers");
        runner->start();
        log.clear();
        std::vector<HDXDeviceNodePtr> added;
        for (int index = 0; index < row.nodes; ++index)
            added.push_back(node("Speakers"));
        runner->queue()->dispatchSync([&] {
            auto addAll = [&] {
                for (const auto& each : added)
                    runner->addDeviceNode(each);
            };
            // stopDispatchStart takes the context down, runs the block and starts once, so the
            // additions inside it cause no restart of their own. Without it, each addDeviceNode on
            // a running session is a restart of its own.
            if (row.batched)
                runner->stopDispatchStart(addAll);
            else
                addAll();
        });
        EXPECT_EQ(count(log.events(), "delegate: stop-start"), row.restarts);
        auto running = context();
        ASSERT_NE(running, nullptr);
        // The extra one is the node from addOutput, so three added nodes give four viable nodes.
        // They all sit on one device, hence devices() and activeDevices() still hold a single
        // entry.
        EXPECT_EQ(running->viableNodes().size(), size_t(row.nodes + 1)) << "the new context has the new nodes";
        EXPECT_EQ(runner->devices().size(), 1u);
        EXPECT_EQ(runner->activeDevices().size(), 1u);

        runner->queue()->dispatchSync([&] {
            runner->stopDispatchStart([&] {
                for (const auto& each : added)
                    runner->removeDeviceNode(each);
                runner->removeDeviceNode(node("Speakers"));   // Not a member: ignored.
            });
        });
        // The log was not cleared since the additions, so the batched removal adds one to the
        // earlier number: in the last row 3 becomes 4.
        EXPECT_EQ(count(log.events(), "delegate: stop-start"), row.restarts + 1);
        EXPECT_EQ(context()->viableNodes().size(), 1u);
        // The runner is stopped before its last device is removed, so the removal causes no
        // restart and the next row begins with an empty runner.
        runner->stop();
        runner->removeDevice(first);
        EXPECT_TRUE(runner->devices().empty());
        EXPECT_TRUE(runner->activeDevices().empty()) << "no context, no active devices";
    }
}

// Attaching a capture (its mapper made, its sources' processes found) can take long: it is done while the running
// context still plays the session's other captures, and detaching once the context without it plays again, so
// that only the restart itself interrupts them.
TEST_F(RunnerTest, ACaptureJoinsBeforeTheRestartThatAddsItAndLeavesAfterTheOneThatRemovesIt)
{
    auto first = addOutput("Speakers");
    auto playing = std::make_shared<FakeSessionCapture>(log, "playing");
    runner->queue()->dispatchSync([&] { runner->addCapture(playing); });
    runner->start();
    ASSERT_NE(context(), nullptr);
    // Gives the index of the first match, or the size of the list when the event is missing. A
    // missing event therefore looks like the latest one, which is why presence is checked with
    // "less than size" as well as order.
    auto position = [](const std::vector<std::string>& events, const std::string& event) {
        return size_t(std::find(events.begin(), events.end(), event) - events.begin());
    };
    // Finds the last start by its prefix, because the full event also carries the format. The last
    // one counts since it belongs to the context that plays after the restart. With no start at
    // all it returns the size of the list.
    auto lastStart = [](const std::vector<std::string>& events) {
        size_t last = events.size();
        for (size_t index = 0; index < events.size(); ++index) {
            if (events[index].rfind("playing: start ", 0) == 0)
                last = index;
        }
        return last;
    };

    auto late = std::make_shared<FakeSessionCapture>(log, "late");
    log.clear();
    runner->queue()->dispatchSync([&] { runner->addCapture(late); });
    auto events = log.events();
    // This has to be an ASSERT: if the stop event were missing, its position would be the list's
    // size and the next comparison would pass without proving anything.
    ASSERT_LT(position(events, "playing: stop"), events.size()) << "adding a capture restarts the context";
    EXPECT_LT(position(events, "late: joined"), position(events, "playing: stop"));
    EXPECT_LT(position(events, "playing: stop"), position(events, "late: will start"));
    EXPECT_LT(lastStart(events), events.size()) << "the context plays again";

    log.clear();
    runner->queue()->dispatchSync([&] { runner->removeCapture(late); });
    events = log.events();
    ASSERT_LT(lastStart(events), events.size()) << "the context plays again without it";
    // The removed capture is stopped before the new context starts, but leaves only after that
    // start. The two comparisons pin both sides of the restart.
    EXPECT_LT(position(events, "late: did stop"), lastStart(events));
    EXPECT_LT(lastStart(events), position(events, "late: left"));
    EXPECT_LT(position(events, "late: left"), events.size());
    // The capture refers to its delegate weakly. An empty pointer here shows that leaving also cut
    // the tie to the runner.
    EXPECT_EQ(late->delegate.lock(), nullptr);
    EXPECT_EQ(onQueue([&] { return runner->captures().size(); }), 1u);
    runner->stop();
    runner->queue()->dispatchSync([&] { runner->removeCapture(playing); });
    runner->removeDevice(first);
}

// The session's cycles run on the runner's queue: a capture added or removed off it joins and leaves on the caller's
// thread, however long that takes, while the queue serves the running context, and only the restart waits for it.
TEST_F(RunnerTest, ACaptureAddedOrRemovedOffTheQueueJoinsAndLeavesWithoutHoldingTheQueue)
{
    auto first = addOutput("Speakers");
    auto playing = std::make_shared<FakeSessionCapture>(log, "playing");
    runner->addCapture(playing);
    runner->start();
    auto late = std::make_shared<FakeSessionCapture>(log, "late");
    // The same capture goes in on the first pass and out on the second, so the second pass depends
    // on the first having succeeded.
    for (const bool adding : {true, false}) {
        SCOPED_TRACE(adding ? "added" : "removed");
        const auto before = context();
        ASSERT_NE(before, nullptr);
        // The first promise tells the test that the caller has reached the hook, the second lets
        // the caller go on. A promise can be fulfilled once, so each pass makes its own pair and
        // the hook has to run exactly once per pass.
        std::promise<void> inside;
        std::promise<void> release;
        // Starts as true, so that reading false later proves both that the hook ran and that it
        // ran off the queue.
        std::atomic<bool> onTheQueue = true;
        late->whileJoiningOrLeaving = [&] {
            onTheQueue = runner->queue()->isDispatchedOnCurrentThread();
            inside.set_value();
            // Waits only when off the queue. Blocking on the queue would also block the context()
            // call below, and the test would hang instead of failing at its expectation.
            if (!onTheQueue)
                release.get_future().wait();
        };
        log.clear();
        std::thread caller([&] { adding ? runner->addCapture(late) : runner->removeCapture(late); });
        inside.get_future().wait();
        EXPECT_FALSE(onTheQueue);
        // The queue answers meanwhile. Joining comes before the restart that adds the capture, so the context
        // from before plays on; leaving after the one that removes it, whose new context plays already.
        const auto meanwhile = context();
        ASSERT_NE(meanwhile, nullptr);
        // When adding, the old context must still be in place; when removing, a new one must
        // already have replaced it. The number of stops follows the same split: 0 while joining, 1
        // while leaving.
        EXPECT_EQ(meanwhile == before, adding);
        EXPECT_EQ(count(log.events(), "playing: stop"), adding ? 0u : 1u);
        release.set_value();
        caller.join();
        // By the time the caller returns, both directions have cost one stop of the playing
        // capture, whichever side of the restart the hook ran on.
        EXPECT_EQ(count(log.events(), "playing: stop"), 1u) << "one restart";
        EXPECT_NE(context(), before);
        EXPECT_EQ(onQueue([&] { return runner->captures().size(); }), adding ? 2u : 1u);
    }
    EXPECT_EQ(late->delegate.lock(), nullptr);
    runner->stop();
    runner->removeCapture(playing);
    runner->removeDevice(first);
}

// Applications that start playing together add their captures one after another: while starts are held, each joins
// as the context plays on, and all come in at one restart, at the release or at the held start a change made
// meanwhile leaves; one that leaves before it came in costs no restart.
TEST_F(RunnerTest, CapturesAddedWhileStartsAreHeldComeInTogetherAtOneRestart)
{
    auto first = addOutput("Speakers");
    auto playing = std::make_shared<FakeSessionCapture>(log, "playing");
    runner->addCapture(playing);
    runner->start();
    // Counts the captures the runner holds as members. A capture that has joined but waits for its
    // restart is not counted yet, which the held cases below rely on.
    auto members = [&] { return onQueue([&] { return runner->captures().size(); }); };
    std::vector<std::shared_ptr<FakeSessionCapture>> late;
    // Names follow the size of the list, so the first capture is "late0", the next "late1". The
    // list is emptied between the cases, so the numbering begins at 0 in each.
    auto addLate = [&](int count) {
        for (int index = 0; index < count; ++index) {
            late.push_back(std::make_shared<FakeSessionCapture>(log, "late" + std::to_string(late.size())));
            runner->addCapture(late.back());
        }
    };
    auto removeLate = [&] {
        // The exchange empties the list before the captures are removed, which also resets the
        // numbering addLate uses.
        for (const auto& capture : std::exchange(late, {}))
            runner->removeCapture(capture);
    };

    {
        SCOPED_TRACE("three added, then released");
        const auto before = context();
        log.clear();
        runner->holdStarts();
        addLate(3);
        EXPECT_EQ(context(), before) << "the context plays on while they join";
        EXPECT_EQ(count(log.events(), "playing: stop"), 0u);
        // Still 1, the playing capture alone. After the release the three waiting ones are counted
        // too, giving 4.
        EXPECT_EQ(members(), 1u);
        runner->releaseStarts();
        EXPECT_EQ(count(log.events(), "playing: stop"), 1u) << "one restart for the three";
        EXPECT_EQ(count(log.events(), "delegate: stop-start"), 1u);
        for (const char* started : {"late0: will start", "late1: will start", "late2: will start"})
            EXPECT_EQ(count(log.events(), started), 1u) << started;
        EXPECT_EQ(members(), 4u);
        EXPECT_NE(context(), before);
        removeLate();
    }
    {
        SCOPED_TRACE("one leaves before it came in");
        const auto before = context();
        runner->holdStarts();
        addLate(2);
        log.clear();
        runner->removeCapture(late.back());
        EXPECT_EQ(context(), before) << "its leaving restarts nothing";
        // Comparing the whole log, not a count, shows that nothing else happened: no stop, no
        // start and no notice to the delegate.
        EXPECT_EQ(log.events(), std::vector<std::string> {"late1: left"});
        EXPECT_EQ(late.back()->delegate.lock(), nullptr);
        late.pop_back();
        runner->releaseStarts();
        EXPECT_EQ(count(log.events(), "playing: stop"), 1u);
        // The playing capture and late0. The release brings in what still waits, without the one
        // that left.
        EXPECT_EQ(members(), 2u);
        removeLate();
    }
    {
        SCOPED_TRACE("a held restart step meanwhile, its start made at the bound");
        runner->holdStarts();
        addLate(1);
        // Unlike a joining capture, a removed node takes the running context down at once, and the
        // hold delays only the start that follows. So there is no context until the release or the
        // time limit.
        runner->queue()->dispatchSync([&] { runner->removeDeviceNode(first); });
        EXPECT_EQ(context(), nullptr);
        log.clear();
        // The hold is still in place. The virtual clock reaches the 50 ms limit for a held start,
        // and the waiting capture comes in with that start.
        world.world.advance(50ms);
        ASSERT_NE(context(), nullptr);
        EXPECT_EQ(log.events().front(), "late0: will start") << "it comes in at the held start, before the context starts";
        EXPECT_EQ(count(log.events(), "delegate: stop-start"), 1u);
        EXPECT_EQ(members(), 2u);
        runner->releaseStarts();
        EXPECT_EQ(count(log.events(), "delegate: stop-start"), 1u) << "nothing is left for the release";
        // Puts the output node back for the next case. The hold has ended by now, so this restarts
        // straight away.
        runner->queue()->dispatchSync([&] { runner->addDeviceNode(first); });
        removeLate();
    }
    {
        SCOPED_TRACE("the runner stops before the release");
        runner->holdStarts();
        addLate(1);
        // Stopping with a capture still waiting must not lose it: it counts as a member
        // afterwards, the release does not start the runner again, and the next start brings the
        // capture in.
        runner->stop();
        runner->releaseStarts();
        EXPECT_FALSE(runner->isRunning());
        EXPECT_EQ(members(), 2u) << "a member all the same";
        log.clear();
        runner->start();
        EXPECT_EQ(count(log.events(), "late0: will start"), 1u);
        removeLate();
    }
    runner->stop();
    runner->removeCapture(playing);
    runner->removeDevice(first);
}

// A node that says when it goes.
class EndingNode : public RecordingNode {
public:
    using RecordingNode::RecordingNode;
    ~EndingNode() override { ZLLogf(ZLLogLevelInfo, "the node let go has gone\n"); }
};

// What a restart lets go (a removed capture's tap nodes, whose end destroys their taps in the audio system) goes once
// the next context has started, not in the gap between the two contexts.
TEST_F(RunnerTest, ANodeARestartLetsGoGoesOnlyOnceTheNextContextHasStarted)
{
    auto first = addOutput("Speakers");
    runner->start();
    auto ending = std::make_shared<EndingNode>(log, "ending", world.device("Speakers", false), 2, [](uint64_t, HDXBuffer&) { });
    runner->queue()->dispatchSync([&] { runner->addDeviceNode(ending); });
    // The capture begins after the node was added, so the "Added <" lines it sees belong to the
    // restart under test and not to the earlier ones.
    ZLLogCapture capture;
    runner->queue()->dispatchSync([&] {
        runner->stopDispatchStart([&] {
            runner->removeDeviceNode(ending);
            // As a capture's mapper drops its nodes in the restart that removes it.
            ending.reset();
        });
    });
    const auto texts = capture.texts();
    // Gives the index of the last line with the fragment, or the number of lines when there is
    // none. Both results are asserted to be real before they are compared, because a missing line
    // would otherwise count as the latest.
    auto last = [&](std::string_view fragment) {
        size_t found = texts.size();
        for (size_t index = 0; index < texts.size(); ++index) {
            if (texts[index].find(fragment) != std::string::npos)
                found = index;
        }
        return found;
    };
    ASSERT_LT(last("the node let go has gone"), texts.size());
    ASSERT_LT(last("Added <"), texts.size());
    EXPECT_GT(last("the node let go has gone"), last("Added <"));
    EXPECT_EQ(context()->viableNodes().size(), 1u);
    runner->stop();
    runner->removeDevice(first);
}

// Changes made one after another while starts are held cost one restart: each stops the context and makes its
// change, and the last release starts one context with all of them.
TEST_F(RunnerTest, ChangesWhileStartsAreHeldCostOneRestartAtTheLastRelease)
{
    auto first = addOutput("Speakers");
    runner->start();
    const auto playing = context();
    ASSERT_NE(playing, nullptr);
    log.clear();
    // A hold by itself stops nothing. Releasing it with no change in between must leave the very
    // same context, hence the comparison of pointers.
    runner->holdStarts();
    runner->releaseStarts();
    EXPECT_EQ(context(), playing) << "nothing changed while held: the context plays on";

    // Holds nest: with two taken, the first release leaves the session without a context and the
    // second one starts it.
    runner->holdStarts();
    runner->holdStarts();
    std::vector<HDXDeviceNodePtr> added;
    for (int index = 0; index < 3; ++index) {
        added.push_back(node("Speakers"));
        runner->queue()->dispatchSync([&] { runner->addDeviceNode(added.back()); });
        EXPECT_EQ(context(), nullptr) << "no context between the held changes";
    }
    runner->releaseStarts();
    EXPECT_EQ(context(), nullptr) << "a hold is left";
    runner->releaseStarts();
    ASSERT_NE(context(), nullptr);
    // The first output node and the three added ones, all brought in by a single start.
    EXPECT_EQ(context()->viableNodes().size(), 4u);
    EXPECT_EQ(count(log.events(), "delegate: stop-start"), 1u);
    EXPECT_FALSE(onQueue([&] { return runner->isWaitingForChange(); }));

    // A start is held 50 ms at most, on the virtual clock: then the session plays again, and the next change is
    // held afresh until the release.
    runner->holdStarts();
    runner->queue()->dispatchSync([&] { runner->removeDeviceNode(added.back()); });
    // Checks both sides of the limit: 49 ms is too early, one more millisecond makes 50 and the
    // start happens.
    world.world.advance(49ms);
    EXPECT_EQ(context(), nullptr);
    world.world.advance(1ms);
    ASSERT_NE(context(), nullptr) << "started at the bound";
    EXPECT_EQ(context()->viableNodes().size(), 3u);
    // The hold outlives the start made at its limit, so this change stops the context again and
    // waits anew. The node count goes from 3 back to 4.
    runner->queue()->dispatchSync([&] { runner->addDeviceNode(added.back()); });
    EXPECT_EQ(context(), nullptr);
    runner->releaseStarts();
    ASSERT_NE(context(), nullptr);
    EXPECT_EQ(context()->viableNodes().size(), 4u);

    // A capture joins only while the session plays: a held start is made before it joins.
    runner->holdStarts();
    runner->queue()->dispatchSync([&] { runner->removeDeviceNode(added.front()); });
    ASSERT_EQ(context(), nullptr);
    auto late = std::make_shared<FakeSessionCapture>(log, "late");
    bool playedWhileJoining = false;
    // Runs inside addCapture and records whether a context existed at that moment. The removal
    // just before left none, so a true value means the held start was made first.
    late->whileJoiningOrLeaving = [&] { playedWhileJoining = context() != nullptr; };
    runner->addCapture(late);
    EXPECT_TRUE(playedWhileJoining);
    runner->releaseStarts();
    ASSERT_NE(context(), nullptr);
    // The hook would run again when the capture leaves, so it is cleared to keep that out of the
    // test.
    late->whileJoiningOrLeaving = nullptr;
    runner->removeCapture(late);

    // A runner stopped while its start is held stays stopped, and its next start is its own.
    runner->holdStarts();
    runner->queue()->dispatchSync([&] { runner->removeDeviceNode(added.back()); });
    runner->stop();
    runner->releaseStarts();
    EXPECT_EQ(context(), nullptr);
    EXPECT_FALSE(runner->isRunning());
    runner->start();
    ASSERT_NE(context(), nullptr);
    // Of the four nodes, the first and the last of the added ones were removed under holds, which
    // leaves 2. The removal made just before the stop is kept for the next start.
    EXPECT_EQ(context()->viableNodes().size(), 2u);
    runner->stop();
    for (const auto& each : added)
        runner->removeDevice(each);
    runner->removeDevice(first);
}

TEST_F(RunnerTest, ASessionWithoutUsableDevicesRunsOnATimerAndCapturesFollowTheRunner)
{
    auto capture = std::make_shared<FakeSessionCapture>(log, "capture");
    runner->queue()->dispatchSync([&] { runner->addCapture(capture); });
    runner->start();
    EXPECT_NE(std::dynamic_pointer_cast<HDXAudioTimerContext>(context()), nullptr);
    // The runner itself is the capture's delegate. The cast turns the runner into the base
    // pointer, so that both sides of the comparison have the same type.
    EXPECT_EQ(capture->delegate.lock().get(), static_cast<HDXCaptureDelegate*>(runner.get()));
    runner->stop();
    runner->queue()->dispatchSync([&] { runner->removeCapture(capture); });
    EXPECT_EQ(capture->delegate.lock(), nullptr);
    auto events = log.events();
    // Keeps only the events that begin with "capture:", so the delegate's notices do not disturb
    // the exact comparison of the capture's whole life from joining to leaving.
    std::erase_if(events, [](const std::string& event) { return event.rfind("capture:", 0) != 0; });
    const std::vector<std::string> expected = {"capture: joined", "capture: will start",
        platform::foundation::format("capture: start %u@%g", HDXAudioTimerContext::kDefaultFrameCount,
            HDXAudioTimerContext::kDefaultSampleRate),
        "capture: stop", "capture: did stop", "capture: left"};
    EXPECT_EQ(events, expected);
}

TEST_F(RunnerTest, DeviceChangesRestartOnlyWhenTheyChangeWhatTheContextCanDrive)
{
    auto speakers = addOutput("Speakers");
    // This node is a member, but the context cannot drive its device. That gives the second row a
    // device whose arrival makes a difference.
    auto gone = HDXDeviceNode::initWithDevice(deviceWith("Gone", false, 2), 2, std::nullopt, [](uint64_t, HDXBuffer&) { });
    runner->queue()->dispatchSync([&] { runner->addDeviceNode(gone); });
    runner->start();
    struct Row {
        const char* name;
        HDXDeviceSet connected;
        HDXDeviceSet disconnected;
        bool restarts;
    };
    const Row rows[] = {
        {"the device of a viable node went", {}, {speakers->device()}, true},
        {"the device of a node the context could not drive came", {gone->device()}, {}, true},
        {"a viable node's device came again", {speakers->device()}, {}, false},
        {"a device of no node went", {}, {world.device("Mic", true)}, false},
        {"nothing came or went", {}, {}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Asks for the decision only and restarts nothing, so each row is judged against the same
        // running context.
        auto answer = onQueue([&] { return runner->_shouldRestartForDevices(row.connected, row.disconnected); });
        // An empty optional means no restart. A value means restart and holds the set of taps to
        // reset, so an empty set is a different answer from no value.
        EXPECT_EQ(answer.has_value(), row.restarts);
        if (answer) {
            EXPECT_TRUE(answer->empty()) << "no tap to reset";
        }
    }
}

TEST_F(RunnerTest, UnpluggingTheDeviceRestartsTheSessionOnATimerAndPluggingItBackReturnsToIt)
{
    addOutput("Speakers");
    runner->start();
    ASSERT_NE(std::dynamic_pointer_cast<HDXAudioDeviceContext>(context()), nullptr);
    log.clear();
    world.hal->removeDevice(world.id("Speakers"));
    // Waits on the virtual clock for at most 1 s until the restart is reported. The context is
    // read only after settle, once the pending work is done.
    ASSERT_TRUE(world.world.advanceUntil([&] { return count(log.events(), "delegate: stop-start") == 1; }, 1s));
    settle();
    EXPECT_NE(std::dynamic_pointer_cast<HDXAudioTimerContext>(context()), nullptr);
    EXPECT_TRUE(runner->activeDevices().empty());
    // The node was never removed from the runner, so bringing back a device with the same uid is
    // enough for the session to return to it. The count of 2 includes the restart from unplugging,
    // since the log is not cleared in between.
    world.hal->addDevice(devices_test::describedDevice("Speakers"));
    ASSERT_TRUE(world.world.advanceUntil([&] { return count(log.events(), "delegate: stop-start") == 2; }, 1s));
    settle();
    EXPECT_NE(std::dynamic_pointer_cast<HDXAudioDeviceContext>(context()), nullptr);
    EXPECT_EQ(runner->activeDevices().size(), 1u);
}

TEST_F(RunnerTest, AConfigurationChangeKeepsTheFormatOnlyWhenConversionIsAllowed)
{
    struct Row {
        const char* name;
        // Three states: set to true, set to false, and no value, which removes the option. Without
        // the option the runner behaves as if conversion were not allowed.
        std::optional<bool> converterAllowed;
        bool keepsFormat;
    };
    const Row rows[] = {
        {"allowed", true, true},
        {"not allowed", false, false},
        {"the option removed", std::nullopt, false},
    };
    addOutput("Speakers");
    auto capture = std::make_shared<FakeSessionCapture>(log, "capture");
    runner->queue()->dispatchSync([&] { runner->addCapture(capture); });
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        runner->setOption(row.converterAllowed ? std::optional(platform::foundation::Value(*row.converterAllowed)) : std::nullopt,
            HDXSessionRunnerConverterAllowedKey);
        runner->start();
        log.clear();
        ZLLogCapture lines;
        // Calls the runner directly, as a context does when its configuration changes, and on the
        // queue, where the context may be read.
        runner->queue()->dispatchSync([&] { runner->audioContextDidStopFromConfigChange(*runner->context()); });
        const auto events = log.events();
        EXPECT_TRUE(lines.contains("Audio IO context restarting due to config change"));
        EXPECT_EQ(lines.contains("Converter allowed"), row.keepsFormat);
        EXPECT_EQ(lines.contains("Converter not allowed, clearing actual values..."), !row.keepsFormat);
        EXPECT_EQ(count(events, "delegate: config change"), row.keepsFormat ? 0u : 1u);
        EXPECT_EQ(count(events, "capture: config change"), 1u);
        // The format is 512@48000 both before and after, so the numbers cannot tell the two cases
        // apart. A second "did start" can: it is sent when the old values were cleared and taken
        // over again.
        EXPECT_EQ(count(events, "delegate: did start 512@48000"), row.keepsFormat ? 0u : 1u)
            << "without conversion the next context's format is adopted afresh";
        EXPECT_EQ(count(events, "delegate: context"), 1u);
        runner->stop();
    }
}

TEST_F(RunnerTest, ManyChangeNoticesCostOnePassAndTheNotifierHearsOnlyNewSignatures)
{
    auto capture = std::make_shared<FakeSessionCapture>(log, "capture");
    std::atomic<int> heard = 0;
    runner->setNotifier(nullptr, [&] { ++heard; });
    runner->queue()->dispatchSync([&] { runner->addCapture(capture); });
    settle();
    // Adding the capture gives the first signature, so the notifier has been called once. Later
    // counts build on this 1.
    ASSERT_EQ(heard.load(), 1);

    // The queue is held while the notices arrive, so they all find the pass pending.
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    // The block refers to locals of the test and holds the queue until release is set, so nothing
    // before that point may wait for the queue or leave the test early.
    runner->queue()->dispatchAsync([&] {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return release; });
    });
    const int readsBefore = capture->signatureReads.load();
    std::vector<std::thread> senders;
    // Four threads with 25 notices each make the hundred that must fold into one pass.
    for (int thread = 0; thread < 4; ++thread) {
        senders.emplace_back([&] {
            for (int notice = 0; notice < 25; ++notice)
                runner->notifyPropertyChanged();
        });
    }
    for (auto& sender : senders)
        sender.join();
    {
        // The flag is set under the mutex, so the waiting block cannot miss it between testing the
        // flag and going to sleep.
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    settle();
    EXPECT_EQ(capture->signatureReads.load() - readsBefore, 1) << "a hundred notices, one pass";
    EXPECT_EQ(heard.load(), 1) << "the signature did not change";

    // Now the signature differs, so the pass has something to tell. Two notices raise the count by
    // one, from 1 to 2, since both lead to the same signature.
    capture->setSignature("capture, now playing");
    runner->notifyPropertyChanged();
    runner->notifyPropertyChanged();
    settle();
    EXPECT_EQ(heard.load(), 2);
    EXPECT_NE(onQueue([&] { return runner->signature(); }).find("[capture, now playing]"), std::string::npos);
}

TEST_F(RunnerTest, ObserversHearTheFormatAndRunningStateOnTheMainThread)
{
    addOutput("Speakers");
    // A plain vector without a lock: the test relies on the observers being called on its own
    // thread, while settle drains the world.
    std::vector<std::string> changes;
    std::vector<std::shared_ptr<platform::observation::Observable::Observation>> tokens;
    for (const char* key : {"isRunning", "frameCount", "activeDevices"}) {
        tokens.push_back(runner->observe(key, platform::observation::Observable::New,
            [&changes](const platform::observation::Observable::Change& change) { changes.push_back(change.key); }));
    }
    runner->start();
    settle();
    EXPECT_EQ(count(changes, "isRunning"), 1u);
    EXPECT_EQ(count(changes, "frameCount"), 1u);
    EXPECT_EQ(count(changes, "activeDevices"), 1u);
    runner->notifyPropertyChanged();
    settle();
    // One change for each of the three observed keys. The extra notice found every value as it was
    // and added none.
    EXPECT_EQ(changes.size(), 3u) << "nothing changed, nothing published";
    runner->stop();
    settle();
    // One change from starting and one from stopping.
    EXPECT_EQ(count(changes, "isRunning"), 2u);
}

TEST(HDXSessionRunnerQueue, ARunnerHandsBackOnlyTheQueueItMade)
{
    platform::testing::World world;
    auto own = HDXSessionRunner::init();
    // Held weakly, so that the test itself does not keep the queue alive after its runner has
    // gone.
    std::weak_ptr<HDXDispatchQueue> made = own->queue();
    EXPECT_NE(made.lock()->name().value_or("").find("HDXSessionRunner"), std::string::npos);
    auto lent = HDXDispatchQueue::initWithName(std::string("lent"));
    auto borrower = HDXSessionRunner::initWithQueue(lent);
    own.reset();
    borrower.reset();
    world.runUntilIdle();
    // Both outcomes are accepted: the queue may be gone, or it may still exist in its pool, and
    // then it must have lost its name.
    if (auto queue = made.lock()) {
        EXPECT_FALSE(queue->name().has_value()) << "parked back in its pool";
    }
    EXPECT_EQ(lent->name(), std::optional<std::string>("lent"));
    bool ran = false;
    lent->dispatchSync([&] { ran = true; });
    EXPECT_TRUE(ran) << "a lent queue keeps running";
    // The runner left the lent queue running, so ending it falls to the test that made it.
    lent->cancel();
    world.runUntilIdle();
}

namespace {

// The size passed on is that of T, so the caller has to give the exact type of the property:
// uint32_t for the frame count, double for the rate. ASSERT needs a function returning void, and a
// failure ends this helper, not the test that called it.
template<typename T>
void setDeviceProperty(AudioObjectID device, AudioObjectPropertySelector selector, T value)
{
    const AudioObjectPropertyAddress address {selector, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
    ASSERT_EQ(AudioObjectSetPropertyData(device, &address, 0, nullptr, sizeof value, &value), kAudioHardwareNoError)
        << selector;
}

} // namespace

TEST_F(RunnerTest, ADeviceThatHalvesItsBufferMidRunIsFollowedByConversionOrByARestartAtItsFormat)
{
    struct Row {
        const char* name;
        bool converterAllowed;
        bool passivates;
        uint32_t actualFrames;
    };
    const Row rows[] = {
        {"conversion allowed", true, false, 512},
        {"conversion not allowed", false, true, 256},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The pass before leaves the device at 256 frames, so each row first puts it back to 512.
        // Otherwise the second row would see no change.
        setDeviceProperty(world.id("Speakers"), kFourCC("fsiz"), uint32_t(512));
        runner->setOption(platform::foundation::Value(row.converterAllowed), HDXSessionRunnerConverterAllowedKey);
        auto speakers = addOutput("Speakers");
        runner->start();
        // Lets the session run at 512 frames first, so that the change below arrives in the middle
        // of a run.
        world.world.advance(50ms);
        log.clear();
        ZLLogCapture lines;
        setDeviceProperty(world.id("Speakers"), kFourCC("fsiz"), uint32_t(256));
        world.world.advance(50ms);
        settle();
        EXPECT_EQ(linesWith(lines, "Passivating due to frame count change (512 -> 256)"), row.passivates ? 1u : 0u);
        EXPECT_EQ(count(log.events(), "delegate: config change"), row.passivates ? 1u : 0u);
        EXPECT_EQ(count(log.events(), "delegate: did start 256@48000"), row.passivates ? 1u : 0u);
        // With conversion the session stays at 512 although the device now delivers 256, two
        // device buffers for each session buffer. Without it the restart takes over 256.
        EXPECT_EQ(runner->actualFrameCount(), row.actualFrames);
        auto device = std::dynamic_pointer_cast<HDXAudioDeviceContext>(context());
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->hasConverter(), !row.passivates) << "a converting session keeps its 512 frames on a 256-frame device";
        runner->stop();
        runner->removeDevice(speakers);
    }
}

TEST(HDXSessionRunnerRecovery, ADeviceThatRefusesTheSessionsRateLeavesTheRunnerWaitingUntilTheRateChanges)
{
    platform::system::Privacy::shared().reset();
    // The device starts at 48000 but also offers 44100. That allows both halves of the test: first
    // a mismatch with the session, then a change that resolves it.
    devices_test::DeviceTestWorld world(R"({
      "devices": [
        {"uid": "Speakers", "name": "Speakers", "transport": "bltn", "sampleRate": 48000, "sampleRates": [44100, 48000], "output": {"streams": [{"channels": 2}]}}
      ],
      "defaults": {"output": "Speakers"}
    })");
    EventLog log;
    auto delegate = std::make_shared<RecordingDelegate>(log);
    auto runner = HDXSessionRunner::init();
    runner->setDelegate(delegate);
    runner->setOption(platform::foundation::Value(false), HDXSessionRunnerConverterAllowedKey);
    ASSERT_TRUE(runner->setSampleRate(44100));
    runner->addDevice(world.device("Speakers", false), 2, std::nullopt, [](uint64_t, HDXBuffer&) { });
    // Atomic, because the cycles are counted in the runner's callback and read by the test.
    std::atomic<int> cycles = 0;
    runner->setPerformIOCycle([&](uint64_t) { ++cycles; });
    ZLLogCapture lines;
    runner->start();
    world.world.advance(100ms);
    runner->queue()->dispatchSync([] { });
    EXPECT_TRUE(lines.contains("Passivating due to sample rate change (44.1kHz -> 48kHz)"));
    EXPECT_EQ(linesWith(lines, "Audio IO context cannot run the session's format, waiting for a change"), 1u)
        << "the second context that cannot run ends the restarts";
    const size_t added = linesWith(lines, "Added <HDXAudioDeviceContext");
    // Two contexts were made: the first gave up over the rate, the second met the same mismatch.
    // The number must then stay at 2 while time passes with no change.
    EXPECT_EQ(added, 2u);
    world.world.advance(100ms);
    EXPECT_EQ(linesWith(lines, "Added <HDXAudioDeviceContext"), added) << "no restart without a change";
    bool waiting = false;
    runner->queue()->dispatchSync([&] { waiting = runner->isWaitingForChange(); });
    EXPECT_TRUE(waiting);
    // Running means started and not stopped. It stays true while the runner waits with no active
    // device and no cycles.
    EXPECT_TRUE(runner->isRunning());
    EXPECT_TRUE(runner->activeDevices().empty());
    EXPECT_EQ(cycles.load(), 0);

    // The user sets the device to the session's rate: the runner tries again and runs.
    setDeviceProperty(world.id("Speakers"), kFourCC("nsrt"), double(44100));
    // More than two cycles show that the session keeps playing after the change, not just that a
    // start was tried.
    EXPECT_TRUE(world.world.advanceUntil([&] { return cycles.load() > 2; }, 500ms));
    runner->queue()->dispatchSync([&] { waiting = runner->isWaitingForChange(); });
    EXPECT_FALSE(waiting);
    EXPECT_EQ(runner->actualSampleRate(), 44100.0);
    EXPECT_EQ(runner->activeDevices().size(), 1u);
    runner->stop();
    world.world.runUntilIdle();
}

TEST_F(RunnerTest, AContextWhoseDeviceFailsToStartIsReportedAndTheDevicesNextChangeStartsAnother)
{
    addOutput("Speakers");
    std::atomic<int> cycles = 0;
    runner->setPerformIOCycle([&](uint64_t) { ++cycles; });
    // Makes reading the device's frame count fail, so the context is made but cannot start.
    world.hal->injectStatus(world.id("Speakers"), kFourCC("fsiz"), platform::coreaudio::HALCall::GetData, kFourCC("!dev"));
    ZLLogCapture lines;
    runner->start();
    world.world.advance(50ms);
    EXPECT_TRUE(lines.contains("Audio IO context did not start <HDXAudioDeviceContext"));
    EXPECT_TRUE(onQueue([&] { return runner->isWaitingForChange(); }));
    EXPECT_TRUE(runner->isRunning());
    EXPECT_TRUE(runner->activeDevices().empty()) << "a device that does not run is not active";
    EXPECT_EQ(cycles.load(), 0);

    // Setting the frame count is the change the waiting runner reacts to. No start call is made
    // here; the new context comes from the runner itself.
    setDeviceProperty(world.id("Speakers"), kFourCC("fsiz"), uint32_t(256));
    EXPECT_TRUE(world.world.advanceUntil([&] { return cycles.load() > 2; }, 500ms));
    EXPECT_FALSE(onQueue([&] { return runner->isWaitingForChange(); }));
    EXPECT_EQ(runner->activeDevices().size(), 1u);
    // The failed context fixed no format for the session, so the one that starts now brings its
    // own 256 frames.
    EXPECT_EQ(runner->actualFrameCount(), 256u);
}
