// VLAURemoteViewMarshalTests: the application's side of the connection against a scripted service: the bootstrap
// and its one outcome, sends after the end, the synchronous queries with their fallbacks and late replies, the
// service's messages relayed, and a service process that dies before it answers.
#include "RemoteViewHostTestSupport.h"

#include "VLAURemoteViewController.h"
#include "VLAURemoteViewMarshal.h"

#include "VLAURemoteViewCoding.h"
#include "VLAURemoteViewTypes.h"

#include "platform/AppKit/Cursor.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Mach/tests/RemoteTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace std::chrono_literals;
using platform::foundation::Data;
using platform::foundation::Dictionary;
using platform::foundation::ErrorValue;
using platform::foundation::Value;
using platform::xpc::Arguments;

namespace {


// Records what the marshal relays.
struct RecordingDelegate : VLAURemoteViewMarshalDelegate {
    // Connect, phase and end share one list, so a test can compare their order as well as their
    // number.
    void marshalConnectionDidConnect(VLAURemoteViewMarshal&) override { events.push_back("connect"); }
    void marshalAdvanceToPhase(VLAURemoteViewMarshal&, int64_t phase) override
    {
        events.push_back("phase " + std::to_string(phase));
    }
    // Kept out of the event list, so that comparisons of whole lists do not depend on when a
    // context arrives. Tests poll it, with 0 standing for nothing published yet.
    void marshalDidPublishContextID(VLAURemoteViewMarshal&, uint32_t contextID) override { published = contextID; }
    void marshalDidInvalidate(VLAURemoteViewMarshal&, const std::optional<ErrorValue>& error) override
    {
        // An end with an error carries its code, as in "invalidate 2"; an end without one is the
        // bare word.
        events.push_back(error ? "invalidate " + std::to_string(error->code()) : "invalidate");
    }
    std::vector<std::string> events;
    std::atomic<uint32_t> published = 0;
};

struct ControllerDelegate : VLAURemoteViewControllerDelegate {
    void remoteViewControllerDidEncounterError(VLAURemoteViewController&, const ErrorValue& error) override
    {
        // Records code and message together, in the same list as the end, which lets a test
        // require that the error is reported before the invalidation.
        events.push_back("error " + std::to_string(error.code()) + " " + error.message());
    }
    void remoteViewControllerDidInvalidate(VLAURemoteViewController&) override { events.push_back("invalidate"); }
    std::vector<std::string> events;
};

struct Marshal : ::testing::Test {
    // The reply of a healthy service. The process identifier is a number made up by the script, so
    // a test can pass its own and recognise it later.
    Dictionary bootstrapAnswer(int32_t pid = 4242)
    {
        Dictionary answer;
        answer.set(Value(VLAURemoteViewServiceViewControllerClassNameKey), Value("GuestController"));
        answer.set(Value(VLAURemoteViewServiceProcessIdentifierKey), Value(pid));
        answer.set(Value(VLAURemoteViewServiceNameKey), Value("guest"));
        return answer;
    }
    // A marshal on the scripted service, bootstrapped.
    std::shared_ptr<VLAURemoteViewMarshal> connected(const std::shared_ptr<RecordingDelegate>& delegate)
    {
        // A bootstrap reply is a pair of answer and error; the empty value in second place means
        // no error. It is scripted before the marshal exists, so the request cannot arrive ahead
        // of its answer.
        service.answerWith(kBootstrap, {Value(bootstrapAnswer()), Value()});
        auto marshal = VLAURemoteViewMarshal::create(service.endpoint(), std::nullopt, "", delegate);
        marshal->setExportedObject(nullptr);
        bool done = false;
        marshal->bootstrapWithParameters({}, [&](auto, auto) { done = true; });
        // The handler writes to a local variable, so this function must not return before it has
        // run. Callers get a marshal whose bootstrap is over.
        world.runUntil([&] { return done; });
        return marshal;
    }

    // Members are destroyed in reverse order, so the world declared first outlives the service
    // that is used with it.
    platform::testing::World world;
    ScriptedService service;
};

} // namespace

TEST_F(Marshal, WithNeitherEndpointNorNameItIsInvalidAndEveryCallAnswersAtOnce)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    auto marshal = VLAURemoteViewMarshal::create(std::nullopt, std::nullopt, "", delegate);
    EXPECT_FALSE(marshal->isValid());
    EXPECT_FALSE(marshal->connection());

    std::optional<ErrorValue> error;
    bool answered = false;
    marshal->bootstrapWithParameters({}, [&](auto reply, auto failure) {
        answered = true;
        EXPECT_FALSE(reply);
        error = failure;
    });
    // Nothing has run the world since the call, so an answer seen here was given inside
    // bootstrapWithParameters itself.
    ASSERT_TRUE(answered) << "at once, not later";
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), VLAURemoteViewErrorDomain);
    EXPECT_EQ(error->code(), 1);
    EXPECT_EQ(error->message(), "The remote view service is not available.");

    bool requestAnswered = false;
    marshal->sendHostRequest({}, [&](Dictionary reply) {
        requestAnswered = true;
        EXPECT_TRUE(reply.empty());
    });
    bool tokensAnswered = false;
    marshal->exchangeAccessibilityToken(Data {1}, std::nullopt, false, [&](std::vector<Value> tokens) {
        tokensAnswered = true;
        EXPECT_TRUE(tokens.empty());
    });
    EXPECT_TRUE(requestAnswered);
    EXPECT_TRUE(tokensAnswered);
    // With nobody to ask, the proposal comes back unchanged.
    EXPECT_EQ(marshal->guestWindowSizeForProposedSize({300, 200}, 0.1).width, 300);
    // Starts as true, so that the false below shows the marshal wrote to it and did not leave the
    // caller's value alone.
    bool enabled = true;
    EXPECT_FALSE(marshal->guestTakesAction("copy:", {}, &enabled, 0.25));
    EXPECT_FALSE(enabled);
    EXPECT_FALSE(marshal->focusedAccessibilityTokenWithTimeout(0.25));
    marshal->invalidate();
    EXPECT_TRUE(delegate->events.empty()) << "a marshal that never was valid never ends";
}

TEST_F(Marshal, TheBootstrapOutcomeReachesTheControllersHandlerOnceAndOnlyThen)
{
    struct Case {
        const char* name;
        bool withSnapshot;
        bool withError;
    };
    for (const Case& row : {Case {"a reply with the bridge's snapshot", true, false},
             Case {"a reply without a snapshot", false, false}, Case {"an error", false, true}}) {
        SCOPED_TRACE(row.name);
        // A fresh service for each row, since the error row ends its connection and the messages
        // heard must not mix.
        ScriptedService scripted;
        // Differs from the helper's default of 4242, so the identifier checked below must come
        // from this reply.
        Dictionary answer = bootstrapAnswer(777);
        if (row.withSnapshot) {
            Dictionary snapshot;
            snapshot.set(Value("theme"), Value("dark"));
            answer.set(Value(VLAURemoteViewBridgeSnapshotKey), Value(snapshot));
        }
        const ErrorValue failure = VLAURemoteViewError(VLAURemoteViewErrorNotAViewController, "no such controller");
        // The error row sends an empty dictionary along with the error; the others send the answer
        // with an empty error value.
        scripted.answerWith(kBootstrap, {row.withError ? Value(Dictionary {}) : Value(answer),
                                            row.withError ? Value(failure) : Value()});

        int calls = 0;
        std::shared_ptr<VLAURemoteViewController> reported;
        std::optional<ErrorValue> error;
        auto controller = VLAURemoteViewController::requestViewControllerFromServiceListenerEndpoint(
            scripted.endpoint(), [&](auto controller, auto failure) {
                ++calls;
                reported = controller;
                error = failure;
            });
        auto delegate = std::make_shared<ControllerDelegate>();
        // Set after the request has gone out and still in time, because the outcome is not
        // delivered within the requesting call.
        controller->setDelegate(delegate);
        EXPECT_EQ(calls, 0) << "the outcome comes later";
        ASSERT_TRUE(controller->remoteView());
        // The remote view exists, at 320 by 240, before the service has said anything, so a caller
        // can place it in a window at once.
        EXPECT_EQ(controller->remoteView()->frame().size.width, 320);
        EXPECT_EQ(controller->remoteView()->frame().size.height, 240);
        world.runUntil([&] { return calls > 0; });
        // The first call ended the wait above; running on until nothing is left gives a second
        // call the chance to show itself.
        world.runUntilIdle();
        EXPECT_EQ(calls, 1);
        // True in the error row as well: it tells that the bootstrap got an outcome, not that the
        // outcome was good.
        EXPECT_TRUE(controller->connectionEstablished());
        if (row.withError) {
            EXPECT_FALSE(reported);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code(), VLAURemoteViewErrorNotAViewController);
            EXPECT_FALSE(controller->marshal()->isValid()) << "a bootstrap error ends the connection";
            // The handler gets the error and so does the delegate, first as an error and then as
            // the end. The code 5 is also what the service hears as the reason.
            EXPECT_EQ(delegate->events,
                (std::vector<std::string> {"error 5 no such controller", "invalidate"}));
            EXPECT_EQ(scripted.waitForEnd(world), Value(int64_t(5))) << "the error's code";
        } else {
            EXPECT_EQ(reported, controller);
            EXPECT_FALSE(error);
            EXPECT_EQ(controller->actualServiceViewControllerClassName(), "GuestController");
            EXPECT_EQ(controller->serviceProcessIdentifier(), 777);
            EXPECT_EQ(controller->marshal()->serviceName(), "guest");
            // Without a snapshot in the reply the bridge is there but empty, so looking up a key
            // gives an empty value.
            EXPECT_EQ(controller->bridge()->objectForKey("theme"), row.withSnapshot ? Value("dark") : Value());
            EXPECT_TRUE(delegate->events.empty());
        }
        controller->disconnect();
        world.runUntilIdle();
    }
}

TEST_F(Marshal, ANamedServiceHearsTheClassAndIdentifierOnlyWhenTheyAreSet)
{
    RemoteTestSupport::Directory directory;
    for (const std::string className : {"", "GuestController"}) {
        SCOPED_TRACE(className.empty() ? "no class" : "a class");
        // Each row registers its own name, the second one ending in namedGuestController, so
        // neither can reach the other's listener.
        const std::string name = "com.velmora.test.remotehost.named" + className;
        auto listener = platform::xpc::Listener::withMachServiceName(name);
        ASSERT_TRUE(listener);
        ScriptedService named(*listener);
        // An empty dictionary without an error is still a success. This test is about the request
        // and needs nothing from the reply.
        named.answerWith(kBootstrap, {Value(Dictionary {}), Value()});
        bool done = false;
        // The two ways to name a service, with and without a controller class, have to lead to the
        // same kind of request.
        auto controller = className.empty()
            ? VLAURemoteViewController::requestViewControllerFromServiceWithBundleIdentifier(name,
                  [&](auto, auto) { done = true; })
            : VLAURemoteViewController::requestViewControllerWithServiceViewControllerClassName(className, name,
                  [&](auto, auto) { done = true; });
        world.runUntil([&] { return done; });
        const auto* request = platform::xpc::valueAt(named.heard(kBootstrap).at(0), 0).dictionary();
        ASSERT_TRUE(request);
        EXPECT_EQ(*request->find(VLAURemoteViewServiceBundleIdentifierKey), Value(name));
        // Without a class the key must be absent altogether, not present with an empty string, so
        // the service can tell the two apart by looking for the key.
        EXPECT_EQ(request->find(VLAURemoteViewServiceViewControllerClassNameKey) != nullptr, !className.empty());
        EXPECT_EQ(controller->remoteView()->serviceName(), name);
        controller->disconnect();
        world.runUntilIdle();
    }
}

TEST_F(Marshal, DisconnectingTwiceEndsTheConnectionOnceWithReasonZero)
{
    service.answerWith(kBootstrap, {Value(bootstrapAnswer()), Value()});
    bool connected = false;
    auto controller = VLAURemoteViewController::requestViewControllerFromServiceListenerEndpoint(service.endpoint(),
        [&](auto, auto) { connected = true; });
    auto delegate = std::make_shared<ControllerDelegate>();
    controller->setDelegate(delegate);
    world.runUntil([&] { return connected; });

    controller->disconnect();
    // The second call must change nothing: no second message to the service and no second
    // invalidate to the delegate.
    controller->disconnect();
    EXPECT_TRUE(controller->disconnected());
    // A disconnect by the host gives reason 0, where an end caused by an error gives that error's
    // code.
    EXPECT_EQ(service.waitForEnd(world), Value(int64_t(0))) << "once";
    EXPECT_EQ(delegate->events, std::vector<std::string> {"invalidate"});
    EXPECT_TRUE(controller->remoteView()->invalidated());
    EXPECT_EQ(controller->remoteView()->phase(), 2);

    // Nothing goes out once it ended.
    const size_t before = service.heardSelectors().size();
    // The controller still hands out its marshal after the end, so callers can go on using it; the
    // count of all selectors heard shows that both sends were dropped.
    controller->marshal()->sendHostViewResignedFirstResponder();
    controller->marshal()->sendHostWindowModalState(true);
    world.runUntilIdle();
    EXPECT_EQ(service.heardSelectors().size(), before);
}

TEST_F(Marshal, TheSynchronousQueriesGiveTheirFallbacksOnATimeOutAndIgnoreLateReplies)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    auto marshal = connected(delegate);
    // A query blocks its caller until the reply or the time-out. Asked on the main thread it would
    // stop the test from running the world, so each one runs on this queue.
    auto queue = platform::dispatch::Queue::createSerial("com.velmora.test.remotehost.queries");

    struct Case {
        const char* name;
        const char* selector;
        std::optional<Arguments> inTime; // Answered at once, else held and answered late.
        std::function<std::string(VLAURemoteViewMarshal&)> ask;
        std::string expected;
    };
    // Gives up after 0.1 s, sooner than the 0.25 s of the two queries below.
    auto sizeQuery = [](VLAURemoteViewMarshal& m) {
        CGSize size = m.guestWindowSizeForProposedSize({300, 200}, 0.1);
        return VLAURemoteViewStringFromSize(size);
    };
    auto actionQuery = [](VLAURemoteViewMarshal& m) {
        bool enabled = true;
        const bool taken = m.guestTakesAction("copy:", {}, &enabled, 0.25);
        // Two digits, taken and then enabled: "10" is an action that is taken but disabled. A
        // time-out gives "00" although enabled began as true, so the fallback clears it.
        return std::to_string(taken) + std::to_string(enabled);
    };
    auto tokenQuery = [](VLAURemoteViewMarshal& m) {
        auto token = m.focusedAccessibilityTokenWithTimeout(0.25);
        return token ? std::to_string(token->size()) : std::string("none");
    };
    const char* size = "guestWindowSizeForProposedSize:reply:";
    const char* action = "validateGuestAction:title:tag:reply:";
    const char* token = "accessibilityTokenForFocusedElementWithReply:";
    // A reply can arrive in time and still be refused: a width of 0 discards the whole size, and
    // {0, 250} gives the proposed {300, 200}, not {300, 250}.
    const std::vector<Case> cases {
        {"a size in time", size, Arguments {VLAURemoteViewEncodeSize({400, 250})}, sizeQuery,
            VLAURemoteViewStringFromSize({400, 250})},
        {"a size of width 0", size, Arguments {VLAURemoteViewEncodeSize({0, 250})}, sizeQuery,
            VLAURemoteViewStringFromSize({300, 200})},
        {"a size too late", size, std::nullopt, sizeQuery, VLAURemoteViewStringFromSize({300, 200})},
        {"an action taken and enabled", action, Arguments {Value(true), Value(true)}, actionQuery, "11"},
        {"an action taken, disabled", action, Arguments {Value(true), Value(false)}, actionQuery, "10"},
        {"an action too late", action, std::nullopt, actionQuery, "00"},
        {"a token in time", token, Arguments {Value(Data {1, 2, 3})}, tokenQuery, "3"},
        {"a token too late", token, std::nullopt, tokenQuery, "none"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        if (row.inTime)
            service.answerWith(row.selector, *row.inTime);
        else
            service.answer(row.selector, nullptr);
        // A null answer makes the service keep the request open, so the time-out is certain and
        // the reply can be given later by hand.
        std::atomic<bool> done = false;
        std::string result;
        // The block refers to this row's locals. The row may not end before the block does, which
        // the waits below see to.
        queue->async([&] {
            result = row.ask(*marshal);
            done = true;
        });
        if (row.inTime) {
            world.runUntil([&] { return done.load(); });
        } else {
            // The wait runs out on the dispatch clock: at 0.25 s at the latest.
            service.waitFor(world, row.selector, 1);
            // 300 ms is a little more than the longest time-out, 250 ms, so one limit serves the
            // three queries and still catches a wait that runs too long.
            EXPECT_TRUE(world.advanceUntil([&] { return done.load(); }, 300ms));
            // Answered after the wait is over: nothing changes, nothing breaks.
            Arguments late = std::string(row.selector) == size ? Arguments {VLAURemoteViewEncodeSize({999, 999})}
                : std::string(row.selector) == action          ? Arguments {Value(true), Value(true)}
                                                                : Arguments {Value(Data {9})};
            // True means that a request was still being held, so the late reply really went out
            // and the row did not pass for want of one.
            EXPECT_TRUE(service.answerHeld(row.selector, late));
            world.runUntilIdle();
        }
        // An empty block on a serial queue returns after the earlier ones are finished, so the
        // query has left the row's locals before they go away.
        queue->sync([] { });
        EXPECT_EQ(result, row.expected);
        service.answer(row.selector, nullptr);
        // Answers whatever is still held until nothing is left. A leftover request would otherwise
        // be the one that a later row with the same selector answers.
        while (service.answerHeld(row.selector, {})) { }
    }
    marshal->invalidate();
    world.runUntilIdle();
}

TEST_F(Marshal, AGuestActionCarriesTheMenuItemsTitleOrAnEmptyOneAndTheSendersTag)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    auto marshal = connected(delegate);
    service.answerWith("validateGuestAction:title:tag:reply:", {Value(false), Value(false)});
    auto queue = platform::dispatch::Queue::createSerial("com.velmora.test.remotehost.actions");
    platform::appkit::MenuItem copy {"Copy", "copy:", "c", 3};
    // A menu item gives title and tag, {"Copy", 3}. A sender with a tag alone gives an empty title
    // and that tag, and no sender at all gives an empty title and 0.
    const std::vector<std::pair<VLAURemoteViewActionSender, std::pair<std::string, int64_t>>> senders {
        {VLAURemoteViewActionSender {&copy, std::nullopt}, {"Copy", 3}},
        {VLAURemoteViewActionSender {nullptr, 7}, {"", 7}},  // a button tagged 7
        {VLAURemoteViewActionSender {}, {"", 0}},
    };
    for (size_t index = 0; index < senders.size(); ++index) {
        const auto& [sender, expected] = senders[index];
        SCOPED_TRACE(expected.first + " " + std::to_string(expected.second));
        std::atomic<bool> done = false;
        // The sender is captured by name because C++17 does not let a lambda capture a structured
        // binding implicitly.
        queue->async([&, &sender = sender] {
            bool enabled = true;
            EXPECT_FALSE(marshal->guestTakesAction("copy:", sender, &enabled, 0.25));
            EXPECT_FALSE(enabled);
            done = true;
        });
        world.runUntil([&] { return done.load(); });
        // Each turn of the loop asks once and waits for the answer, so the message at this index
        // is the one just sent.
        const Arguments heard = service.heard("validateGuestAction:title:tag:reply:").at(index);
        EXPECT_EQ(platform::xpc::valueAt(heard, 1), Value(expected.first));
        EXPECT_EQ(platform::xpc::valueAt(heard, 2), Value(expected.second));
    }
    marshal->sendGuestAction("paste:", {&copy, std::nullopt});
    // Sent after the valid action and before the world runs idle, so if it went out it would be
    // the second message in the count below.
    marshal->sendGuestAction("", {&copy, std::nullopt});
    service.waitFor(world, "performGuestAction:title:tag:");
    world.runUntilIdle();
    ASSERT_EQ(service.heard("performGuestAction:title:tag:").size(), 1u) << "an empty action is never sent";
    EXPECT_EQ(platform::xpc::valueAt(service.heard("performGuestAction:title:tag:").at(0), 0), Value("paste:"));
    marshal->invalidate();
    // Waits for the queue to finish its last block before the locals that the blocks refer to are
    // gone.
    queue->sync([] { });
    world.runUntilIdle();
}

TEST_F(Marshal, TheAssociationIsSentOnceAndItsReplyPublishesTheContext)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    auto marshal = connected(delegate);
    // The reply holds a rectangle, the context and the guest's window number. 31 and 12 differ so
    // that a mix-up of the two would show.
    service.answerWith(kAssociate, {VLAURemoteViewEncodeRect(CGRectZero), Value(int64_t(31)), Value(int64_t(12))});
    marshal->associateWithHostWindow(nullptr, CGRectMake(10, 20, 300, 200), true, false, 3);
    // A repeat with the same arguments is dropped even though the first call has not been answered
    // yet.
    marshal->associateWithHostWindow(nullptr, CGRectMake(10, 20, 300, 200), true, false, 3);
    // Already true here, before the world has run: it records that the association was sent, not
    // that it was answered.
    EXPECT_TRUE(marshal->associated());
    world.runUntil([&] { return delegate->published.load() != 0; });
    // The context is published after the first reply; running on until idle would bring a second
    // association to light.
    world.runUntilIdle();
    EXPECT_EQ(service.heard(kAssociate).size(), 1u);
    EXPECT_EQ(marshal->contextID(), 31u);
    EXPECT_EQ(marshal->serviceWindowNumber(), 12);
    const Arguments association = service.heard(kAssociate).at(0);
    EXPECT_EQ(VLAURemoteViewDecodeRect(platform::xpc::valueAt(association, 0)), CGRectMake(10, 20, 300, 200));
    // The window argument was null, and the guest is told so by the number 0.
    EXPECT_EQ(platform::xpc::valueAt(association, 1), Value(int64_t(0))) << "no window";
    EXPECT_GT(platform::xpc::valueAt(association, 2).doubleValue().value_or(0), 0) << "the main screen's scale";
    EXPECT_EQ(platform::xpc::valueAt(association, 5), Value(int64_t(3)));
    marshal->invalidate();
    world.runUntilIdle();
}

TEST_F(Marshal, TheServicesMessagesAreRelayedOnTheMainThreadAndItsErrorEndsTheConnection)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    auto marshal = connected(delegate);
    // The association of mouse and cursor belongs to the whole process, so an earlier test could
    // have left it off. Starting from on makes the later off the work of the message.
    platform::appkit::associateMouseAndMouseCursorPosition(true);

    service.sendToHost("serviceDidAdvanceToPhase:", {Value(int64_t(1))});
    service.sendToHost("serviceAssociatesMouseAndMouseCursorPosition:", {Value(false)});
    // The reply comes on the connection's queue while the main thread waits for it.
    std::atomic<bool> accepted = true;
    // Atomic because the reply block runs on the connection's queue while the main thread polls
    // the flag.
    std::atomic<bool> replied = false;
    service.sendToHost("serviceRequestsRendezvousWindow:listenerEndpoint:reply:",
        {VLAURendezvousParameters::parametersWithKind(VLAURendezvousKind::Sheet).encode(), service.endpoint()},
        [&](Arguments reply) {
            // A reply without a readable boolean counts as accepted, so a malformed answer fails
            // the check below and does not pass for a refusal.
            accepted = platform::xpc::valueAt(reply, 0).boolValue().value_or(true);
            replied = true;
        });
    // Waits for two things that need not come in order: the rendezvous reply and the mouse
    // message.
    world.runUntil([&] { return replied && marshal->mouseDisassociated(); });
    EXPECT_FALSE(accepted) << "a delegate that takes no rendezvous windows is answered NO";
    EXPECT_EQ(marshal->phase(), 1);
    EXPECT_FALSE(platform::appkit::mouseAndMouseCursorPositionAssociated());

    service.sendToHost("serviceDidEncounterError:",
        {Value(VLAURemoteViewError(VLAURemoteViewErrorInterrupted, "The guest failed."))});
    world.runUntil([&] { return !marshal->isValid(); });
    world.runUntilIdle();
    // The end moves the phase to 2 by itself. The delegate hears of it through the invalidation,
    // not as a "phase 2" event.
    EXPECT_EQ(marshal->phase(), 2);
    EXPECT_TRUE(platform::appkit::mouseAndMouseCursorPositionAssociated()) << "the end gives the mouse back";
    EXPECT_FALSE(marshal->mouseDisassociated());
    EXPECT_EQ(delegate->events, (std::vector<std::string> {"connect", "phase 1", "invalidate 2"}));
    // The service's own error code, 2, comes back to it as the reason for the end.
    EXPECT_EQ(service.waitForEnd(world), Value(int64_t(2)));
}

namespace {

// A service process that takes the bootstrap and never answers it.
int serveWithoutAnswering(const std::string& name)
{
    auto listener = platform::xpc::Listener::withMachServiceName(name);
    // The nonzero result makes a process that could not register its name distinguishable from one
    // that served.
    if (!listener)
        return 2;
    auto* service = new ScriptedService(*listener); // Lives until the process is killed.
    (void)service;
    // Given after the listener and its service exist, so a parent that sees the signal can connect
    // at once.
    RemoteTestSupport::signalReady();
    // Keeps the process alive with the request unanswered; the test ends it from outside.
    platform::dispatch::RunLoop::main().run();
    return 0;
}

const RemoteTestSupport::Roles kRoles {{"silent-service", serveWithoutAnswering}};
// Runs while the program's globals are being set up, before any test. A process started for a role
// does its work here. The table above must stay first, because globals within one source file are
// initialised in the order of their definition.
const int kRolesInstalled = RemoteTestSupport::runRoleIfAsked(kRoles);

} // namespace

TEST_F(Marshal, AServiceThatDiesBeforeItsBootstrapReplyNeverCallsTheHandler)
{
    (void)kRolesInstalled;
    RemoteTestSupport::Directory directory;
    const std::string name = "com.velmora.test.remotehost.silent";
    RemoteTestSupport::Peer peer("silent-service", name);
    ASSERT_TRUE(peer.ready());
    int calls = 0;
    auto controller = VLAURemoteViewController::requestViewControllerFromServiceWithBundleIdentifier(name,
        [&](auto, auto) { ++calls; });
    auto delegate = std::make_shared<ControllerDelegate>();
    // Set before the other process is killed, so that the error and the end both find a delegate.
    controller->setDelegate(delegate);
    // The bootstrap reached the other process: then it dies.
    world.runUntil([&] { return controller->marshal()->connection()->processIdentifier() == peer.pid(); });
    peer.kill();
    world.runUntil([&] { return !delegate->events.empty(); });
    // The wait above stops at the first event. Running on brings in the second, and would also
    // bring in a handler call that must not happen.
    world.runUntilIdle();
    // The failure goes to the delegate alone. A caller that relies on the handler by itself would
    // not learn of the service's death.
    EXPECT_EQ(calls, 0);
    // In contrast to a bootstrap answered with an error, a bootstrap with no answer leaves this
    // false.
    EXPECT_FALSE(controller->connectionEstablished());
    ASSERT_EQ(delegate->events.size(), 2u);
    // Searching backwards from position 0 tests for a prefix: "error 2 " followed by some text
    // gives 0, another code gives npos. The wording of the message is left open.
    EXPECT_EQ(delegate->events[0].rfind("error 2 ", 0), 0u) << delegate->events[0];
    EXPECT_EQ(delegate->events[1], "invalidate");
    EXPECT_TRUE(controller->remoteView()->invalidated());
}
