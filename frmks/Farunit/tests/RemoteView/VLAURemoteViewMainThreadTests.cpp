// VLAURemoteViewMainThreadTests: main-thread performs, the proxy, modal stops on the virtual clock, the switches and
// the keyboard deferral.
#include "VLAURemoteViewKeyboardDeferral.h"
#include "VLAURemoteViewMainThread.h"
#include "VLAURemoteViewModalSessions.h"
#include "VLAURemoteViewSwitches.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/ObjectRuntime/ClassRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;
using platform::appkit::Application;
using platform::appkit::ModalResponse;
using platform::appkit::Window;
using platform::foundation::Value;

namespace {

// Calls are kept in a map by selector, so a repeated selector overwrites its earlier entry. The
// map tells which selectors arrived and on which kind of thread, not how often.
class RecordingTarget : public VLAURemoteViewMainThreadProxyTarget {
public:
    bool remoteViewProxyShouldRunSelectorOnMainThread(std::string_view selector) override
    {
        // A false answer leaves the call on the thread where it arrived. The fence selector is the
        // one exception here, which lets one test cover both routes.
        return selector != "hostWillChangeGeometryUnderFence:";
    }
    void performInvocation(VLAURemoteViewInvocation invocation) override
    {
        // The lock is needed because the proxy calls this on the serial queue for the fence
        // selector and on the main thread for the others, while the test reads the map through
        // `calls()`.
        std::lock_guard guard(lock);
        onMain[invocation.selector] = platform::dispatch::isMainThread();
    }
    std::map<std::string, bool> calls() const
    {
        std::lock_guard guard(lock);
        return onMain;
    }
    mutable std::mutex lock;
    std::map<std::string, bool> onMain; // Guarded by lock: selector to whether it ran on the main thread.
};

std::shared_ptr<Window> modalCandidate()
{
    return Window::create(CGRect{{0, 0}, {200, 100}});
}

} // namespace

TEST(VLAURemoteViewMainThread, PerformsRunAfterTheCurrentCallAndWaitsFromOtherThreads)
{
    platform::testing::World world;
    std::vector<int> order;
    // The block is queued and runs when the world is next driven, so 1 is pushed before 2 although
    // this line comes first.
    VLAURemoteViewPerformOnMainThread([&] { order.push_back(2); });
    order.push_back(1);
    EXPECT_EQ(order, std::vector<int>{1}) << "never inside the call, even on the main thread";
    world.runUntilIdle();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));

    // Both flags are atomic because two threads touch them. `returned` is set after the wait is
    // over, so once it is true `ranOnMain` has its final value.
    std::atomic<bool> ranOnMain = false;
    std::atomic<bool> returned = false;
    auto queue = platform::dispatch::Queue::createSerial("views.perform-and-wait");
    queue->async([&] {
        VLAURemoteViewPerformOnMainThreadAndWait([&] { ranOnMain = platform::dispatch::isMainThread(); });
        returned = true;
    });
    // The test thread is the main thread and has to keep running main-thread work here. The queue
    // is blocked until its block has run there, so simply waiting for `returned` would hang.
    world.runUntil([&] { return returned.load(); });
    EXPECT_TRUE(ranOnMain);

    bool inline_ = false;
    // Queuing the block and then waiting would block the main thread on itself, so a call from
    // that thread has to run the block directly. A plain bool is enough, as no other thread is
    // involved.
    VLAURemoteViewPerformOnMainThreadAndWait([&] { inline_ = true; });
    EXPECT_TRUE(inline_) << "on the main thread it runs at once";
}

TEST(VLAURemoteViewMainThread, TheProxyMovesCallsToTheMainThreadAndDropsThemOnceTheTargetIsGone)
{
    platform::testing::World world;
    auto target = std::make_shared<RecordingTarget>();
    auto proxy = VLAURemoteViewMainThreadProxy::proxyWithTarget(target);
    // The table maps each selector to a function taking the arguments and a reply, which the test
    // calls from a queue in place of the transport. `at` throws for a selector the protocol does
    // not export.
    auto methods = proxy->exportedMethods(VLAURemoteViewInterface::serviceProtocol());
    auto queue = platform::dispatch::Queue::createSerial("views.proxy");
    std::atomic<int> sent = 0;
    queue->async([&] {
        methods.at("hostViewResignedFirstResponder")({}, {});
        methods.at("hostWillChangeGeometryUnderFence:")({Value()}, {});
        // A call whose arguments fail the check reaches nobody.
        methods.at("hostWindowDidChangeKeyness:isActiveApp:")({Value("yes"), Value(true)}, {});
        ++sent;
    });
    // Two waits are needed. The first ends when the queue has made all three calls, by which time
    // the fence call has run there, and the second runs what the proxy moved to the main thread.
    world.runUntil([&] { return sent == 1; });
    world.runUntilIdle();
    const std::map<std::string, bool> expected {{"hostWillChangeGeometryUnderFence:", false},
        {"hostViewResignedFirstResponder", true}};
    EXPECT_EQ(target->calls(), expected) << "the target keeps the fence where it arrived; the refused call is absent";

    queue->async([&] {
        methods.at("hostViewResignedFirstResponder")({}, {});
        ++sent;
    });
    world.runUntil([&] { return sent == 2; });
    // Watches the target without keeping it alive. Once `target` is reset, the pointer can expire
    // only if the proxy holds no strong reference either.
    std::weak_ptr<RecordingTarget> weak = target;
    target.reset();
    world.runUntilIdle();
    EXPECT_TRUE(weak.expired()) << "a queued call does not keep its target, and is dropped";
    // Calls the proxy directly after its target has gone. There is nothing to compare: the call
    // has to return without reaching a target.
    proxy->forward({"hostViewResignedFirstResponder", {}, {}});
}

TEST(VLAURemoteViewModalSessions, AStopWaitsUntilItsWindowIsModalCheckedEveryQuarterSecond)
{
    struct Row {
        const char* name;
        std::vector<ModalResponse> codes;   // requested in order, before the session
        std::chrono::milliseconds begin;    // when the window's session begins
        // All three times count from the stop requests, not from the start of the session.
        // `quietUntil` is one millisecond before the check expected to stop it, which pins the
        // check to its quarter second.
        std::chrono::milliseconds quietUntil;
        std::chrono::milliseconds stoppedBy;
        ModalResponse expected;
    };
    // Checks fall at 250ms, 500ms and so on. A session begun at 100ms is modal at the first check
    // and stops there, while one begun at 300ms has missed it and runs on until 500ms. In the last
    // row codes 3 and 9 are requested for the same window, and 9 replaces 3.
    const Row rows[] = {
        {"a session begun before the first check stops at it", {7}, 100ms, 249ms, 250ms, 7},
        {"a session begun later stops at the next check", {7}, 300ms, 499ms, 500ms, 7},
        {"two stops keep the later code", {3, 9}, 100ms, 249ms, 250ms, 9},
    };
    // The application is shared by all the rows while the world and window are new for each, so
    // every row has to end its own session or it would still be open in the next.
    auto& application = Application::shared();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform::testing::World world;
        auto window = modalCandidate();
        for (ModalResponse code : row.codes)
            VLAURemoteViewStopModalSession(window, code);
        world.advance(row.begin);
        auto session = application.beginModalSessionForWindow(window);
        // For the first row this advances 149ms, from 100ms to 249ms, and the next step adds the
        // last millisecond.
        world.advance(row.quietUntil - row.begin);
        EXPECT_EQ(application.runModalSession(session), platform::appkit::kModalResponseContinue);
        world.advance(row.stoppedBy - row.quietUntil);
        EXPECT_EQ(application.runModalSession(session), row.expected);
        application.endModalSession(session);
    }

    // The modal window itself stops at once; a released window is forgotten.
    platform::testing::World world;
    auto window = modalCandidate();
    auto session = application.beginModalSessionForWindow(window);
    // The clock is not advanced between this stop and the next line, so the code 4 cannot come
    // from a timed check.
    VLAURemoteViewStopModalSession(window, 4);
    EXPECT_EQ(application.runModalSession(session), 4);
    application.endModalSession(session);
    {
        auto gone = modalCandidate();
        VLAURemoteViewStopModalSession(gone, 5);
    }
    // The new window may be placed at the address the released one had, so a stop remembered by
    // bare address could end this session with 5. One second covers four checks, and the session
    // has to continue through all of them.
    auto later = modalCandidate();
    auto laterSession = application.beginModalSessionForWindow(later);
    world.advance(1s);
    EXPECT_EQ(application.runModalSession(laterSession), platform::appkit::kModalResponseContinue);
    application.endModalSession(laterSession);
    // A null window is accepted and ignored, and the check is simply that the call returns.
    VLAURemoteViewModalSessionDidEnd(nullptr);
}

TEST(VLAURemoteViewSwitches, TheKeyboardModeFollowsTheVariableExactlyElseTheSystemVersion)
{
    using Mode = VLAURemoteViewKeyboardMode;
    struct Row { std::optional<std::string> variable; int major; Mode mode; };
    // A recognised word wins over the version, as "defer" does on 14 and "focus" on 30. The match
    // is case-sensitive, so "Defer" counts as unset and the version decides: 26 gives Focus and 27
    // is the first to give Defer.
    const Row rows[] = {
        {"defer", 14, Mode::Defer},
        {"focus", 30, Mode::Focus},
        {"Defer", 26, Mode::Focus},
        {"Defer", 27, Mode::Defer},
        {std::nullopt, 26, Mode::Focus},
        {std::nullopt, 27, Mode::Defer},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.variable.value_or("(unset)") + " on " + std::to_string(row.major));
        EXPECT_EQ(VLAURemoteViewKeyboardModeFor(row.variable, row.major), row.mode);
    }
}

TEST(VLAURemoteViewSwitches, TracingTakesOnlyOurOwnTriggerAndWritesOnlyAPrivateLog)
{
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's folder.
    fs::path folder = fs::temp_directory_path() / ("views-trace-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    fs::path trigger = folder / "trigger";
    // No trigger file exists yet, so the true answer comes from the variable alone, and an empty
    // value is enough.
    EXPECT_TRUE(VLAURemoteViewTraceSwitch(std::string(""), trigger)) << "the variable set to anything";
    EXPECT_FALSE(VLAURemoteViewTraceSwitch(std::nullopt, trigger));
    fs::create_symlink(folder / "elsewhere", trigger);
    EXPECT_FALSE(VLAURemoteViewTraceSwitch(std::nullopt, trigger)) << "a link is no trigger";
    // Removes the link itself. Left in place, the stream below would write through it and create
    // "elsewhere", and the trigger would still be a link.
    fs::remove(trigger);
    { std::ofstream(trigger) << ""; }
    EXPECT_TRUE(VLAURemoteViewTraceSwitch(std::nullopt, trigger));

    fs::path fresh = folder / "fresh.log";
    int fd = VLAURemoteViewOpenPrivateLog(fresh);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // The mask drops the bits outside the ordinary permissions, and what remains has to be exactly
    // read and write for the owner.
    EXPECT_EQ(fs::status(fresh).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_GE(fd = VLAURemoteViewOpenPrivateLog(fresh), 0) << "our own private log is appended to";
    ::close(fd);

    fs::path planted = folder / "planted.log";
    // The link's target does not exist, so a plain creating open would follow the link and make
    // "victim". The test therefore checks for the file as well as for the -1.
    fs::create_symlink(folder / "victim", planted);
    EXPECT_EQ(VLAURemoteViewOpenPrivateLog(planted), -1);
    EXPECT_FALSE(fs::exists(folder / "victim")) << "nothing is made through the link";
    fs::path open = folder / "open.log";
    { std::ofstream(open) << ""; }
    // Sets the whole mode explicitly, so the result does not depend on the process's umask. Read
    // access for others is the one bit beyond the private mode accepted above.
    fs::permissions(open, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    EXPECT_EQ(VLAURemoteViewOpenPrivateLog(open), -1) << "a log others can read is not ours to fill";
    fs::remove_all(folder);
}

TEST(VLAURemoteViewKeyboardDeferral, ActivatesOnlyWithAWindowAProcessAndThePlatformClasses)
{
    // The second argument is the process, and 0 stands for none. This refusal is silent, whereas
    // the missing classes below produce a log line.
    VLAURemoteViewKeyboardDeferral noProcess(12, 0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(noProcess.activate());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "logs nothing";

    // This part has to come before the registrations below, because it relies on the deferral
    // classes being absent from the registry.
    VLAURemoteViewKeyboardDeferral withoutClasses(12, 345);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(withoutClasses.activate());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[RemoteView] BackBoardServices deferral classes are unavailable\n");

    using platform::runtime::ClassRegistry;
    using platform::runtime::RuntimeClass;
    using platform::runtime::RuntimeObject;
    std::vector<std::string> calls;
    for (const char* name : VLAURemoteViewDeferralClassNames)
        ClassRegistry::registerClass(std::make_shared<RuntimeClass>(name));
    // The order of the names matters: the first is the class asked for `sharedInstance`, so the
    // recording methods go on an instance of that one.
    auto managerClass = ClassRegistry::lookUpClass(VLAURemoteViewDeferralClassNames[0]);
    auto manager = std::make_shared<RuntimeObject>(managerClass);
    for (const char* selector : {"transactionAssertionWithReason:", "invalidateAssertion:",
             "deferEventsMatchingPredicate:toTarget:withReason:"}) {
        // The handler captures `calls` by reference and `selector` by value. The loop variable is
        // gone when the handler runs, but the string literal it pointed to lasts for the whole
        // program.
        manager->addMethod(selector, [&calls, selector](const Value& argument) -> platform::Result<Value> {
            calls.push_back(selector);
            // The deferral request answers with the "windowID" entry of its argument, so the
            // argument must contain one. The other two selectors answer 1.
            if (std::string_view(selector) == "deferEventsMatchingPredicate:toTarget:withReason:")
                return Value(*argument.find("windowID"));
            return Value(1);
        });
    }
    managerClass->addClassMethod("sharedInstance", [manager] { return manager; });
    {
        VLAURemoteViewKeyboardDeferral deferral(12, 345);
        EXPECT_TRUE(deferral.activate());
        EXPECT_TRUE(deferral.isActive());
        // Adds nothing to `calls`: the list below contains a single deferral. The closing brace
        // then destroys the object, which triggers the second half of that list.
        EXPECT_TRUE(deferral.activate()) << "already active";
    }
    // The first three calls come from activation, which opens a transaction, defers and closes the
    // transaction. The last three come from destruction.
    EXPECT_EQ(calls, (std::vector<std::string>{"transactionAssertionWithReason:",
                         "deferEventsMatchingPredicate:toTarget:withReason:", "invalidateAssertion:",
                         "transactionAssertionWithReason:", "invalidateAssertion:", "invalidateAssertion:"}))
        << "released, it invalidates its deferral inside a transaction";
    // Takes the classes out again because the registry is shared by the whole process, and a later
    // test or a repeat of this one would otherwise find them present.
    for (const char* name : VLAURemoteViewDeferralClassNames)
        ClassRegistry::unregisterClass(name);
}
