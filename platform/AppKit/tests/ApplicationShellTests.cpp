// ApplicationShellTests: the principal class and its overrides, the launch and its exceptions, hiding and activation
// notices, the observable key window, Apple events and notification responses.
#include "platform/AppKit/AppleEvent.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/UserNotificationCenter.h"
#include "platform/AppKit/Window.h"

#include "platform/Dispatch/testing/World.h"
#include "platform/Observation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace platform::appkit;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::observation::AnyValue;
using platform::observation::Notification;
using platform::observation::NotificationCenter;
using platform::observation::Observable;

namespace {

// A principal class as a program registers it: it keeps escape key downs, and records what reaches it.
class KeepingApplication : public Application {
public:
    // Notes the key code first, so that a kept event is still seen. Returning without the
    // inherited call is what keeps an escape key down from going any further.
    void sendEvent(const Event& event) override
    {
        seen.push_back(event.keyCode);
        if (event.type == EventType::KeyDown && event.keyCode == kVK_Escape)
            return;
        Application::sendEvent(event);
    }
    // Copies the text, since the exception itself doesn't outlive the handling of it.
    void reportException(const std::exception& exception) override { reported.push_back(exception.what()); }
    // The two entries surround the inherited call, so a missing "after" would show that an
    // exception escaped from it.
    void postDidFinishLaunching() override
    {
        order.push_back("before");
        Application::postDidFinishLaunching();
        order.push_back("after");
    }

    // Key codes of the events that reached sendEvent, kept ones included.
    std::vector<uint16_t> seen;
    std::vector<std::string> reported;
    std::vector<std::string> order;
};

// A delegate for both the launch and the reopen tests. The pointer order must be set before any
// call, because the methods write through it without checking.
class LaunchDelegate : public ApplicationDelegate {
public:
    void applicationWillFinishLaunching() override
    {
        // Recorded before the throw, so the list shows the call even when it fails.
        order->push_back("will");
        if (throwOnWill)
            throw std::runtime_error("will-finish failed");
    }
    void applicationDidFinishLaunching() override { order->push_back("did"); }
    bool applicationShouldHandleReopen(bool hasVisibleWindows) override
    {
        order->push_back(hasVisibleWindows ? "reopen with windows" : "reopen without windows");
        return reopenAnswer;
    }

    // Not owned; it points to a vector in the test, which has to outlive the calls.
    std::vector<std::string>* order = nullptr;
    bool throwOnWill = false;
    bool reopenAnswer = true;
};

// Every default-centre notification of these names, in order.
class Heard {
public:
    // Registers one observer per name, all writing to the same list, so the order across different
    // names is kept. The callbacks capture this, so a Heard must stay at one address and can't be
    // copied or moved while it listens.
    explicit Heard(std::vector<std::string> names)
    {
        for (auto& name : names)
            m_tokens.push_back(NotificationCenter::defaultCenter().addObserver(name, nullptr, nullptr,
                [this](const Notification& n) { heard.push_back(n.name); }));
    }
    std::vector<std::string> heard;

private:
    // Declared after heard, so the tokens are released before the list their callbacks write to.
    std::vector<std::shared_ptr<NotificationCenter::Observer>> m_tokens;
};

// Replaces the shared application with a KeepingApplication for one test. Making it takes two
// steps: the class is registered under a name with a factory, then makeShared builds the shared
// object from that name.
class PrincipalClassTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application::registerApplicationClass("KeepingApplication", [] { return std::make_unique<KeepingApplication>(); });
        // The cast gives null if another class was built. The assertion is fatal, and after a
        // fatal failure in SetUp the test body isn't run, so the tests may use the pointer without
        // checking it.
        m_application = dynamic_cast<KeepingApplication*>(&Application::makeShared("KeepingApplication"));
        ASSERT_NE(m_application, nullptr);
    }
    void TearDown() override
    {
        Application::shared().reset();
        // Puts the standard class back, or the tests that follow would run with an application
        // that keeps escape keys.
        Application::makeShared(kApplicationClassName);
    }

    platform::testing::World m_world;
    // Not owned: it refers to the shared application and must not be used after makeShared has put
    // another in its place.
    KeepingApplication* m_application = nullptr;
};

// Only the key code and the window matter to these tests, so the characters stay empty.
Event keyDown(uint16_t keyCode, uint32_t windowNumber)
{
    return Event::keyEvent(EventType::KeyDown, {}, 0, 0, windowNumber, "", "", false, keyCode);
}

} // namespace

TEST_F(PrincipalClassTest, TheSharedApplicationIsOfTheRegisteredClass)
{
    EXPECT_EQ(&Application::shared(), m_application);
    EXPECT_EQ(Application::shared().className(), "KeepingApplication");
    // A name that was never registered falls back to the standard class instead of failing. This
    // also replaces the fixture's application, so m_application isn't used after it.
    auto& plain = Application::makeShared("NoSuchApplicationClass");
    EXPECT_EQ(dynamic_cast<KeepingApplication*>(&plain), nullptr);
    EXPECT_EQ(plain.className(), kApplicationClassName);
}

TEST_F(PrincipalClassTest, SendEventSeesQueuedKeyEventsFirstAndMayKeepThem)
{
    auto window = Window::create(CGRectMake(0, 0, 200, 100));
    window->makeKeyAndOrderFront();
    std::vector<uint16_t> passed;
    // The returned monitor is kept in a local for the length of the test. It hands each event
    // back, so it only watches and holds nothing up.
    auto monitor = Event::addLocalMonitorForEventsMatchingMask(kEventMaskKeyDown, [&](const Event& event) {
        passed.push_back(event.keyCode);
        return std::optional<Event>(event);
    });
    for (uint16_t key : {uint16_t(kVK_ANSI_A), uint16_t(kVK_Escape), uint16_t(kVK_ANSI_S)})
        m_application->postEvent(keyDown(key, window->windowNumber()));
    // Posting only queues the events; they are sent when the loop runs.
    m_world.runUntilIdle();
    // All three keys reach sendEvent in the order posted, but the escape key is missing from the
    // monitor's list. Monitors are therefore called from the inherited sendEvent, after the
    // override has had its say.
    EXPECT_EQ(m_application->seen, (std::vector<uint16_t> {kVK_ANSI_A, kVK_Escape, kVK_ANSI_S}));
    EXPECT_EQ(passed, (std::vector<uint16_t> {kVK_ANSI_A, kVK_ANSI_S})) << "the kept key reaches no monitor";
}

TEST_F(PrincipalClassTest, AnExceptionInALaunchNoticeIsReportedAndLaunchingGoesOn)
{
    std::vector<std::string> order;
    auto delegate = std::make_shared<LaunchDelegate>();
    delegate->order = &order;
    delegate->throwOnWill = true;
    m_application->setDelegate(delegate);
    // Listens before the launch, since both notices are posted during finishLaunching().
    Heard notices({kApplicationWillFinishLaunchingNotification, kApplicationDidFinishLaunchingNotification});
    m_application->finishLaunching();
    // The delegate's exception is caught and handed to reportException, once. Launching goes on to
    // the second delegate call, and both notifications are still posted.
    EXPECT_EQ(m_application->reported, (std::vector<std::string> {"will-finish failed"}));
    EXPECT_EQ(order, (std::vector<std::string> {"will", "did"}));
    EXPECT_EQ(m_application->order, (std::vector<std::string> {"before", "after"})) << "the override wraps the inherited posting";
    EXPECT_EQ(notices.heard, (std::vector<std::string> {kApplicationWillFinishLaunchingNotification,
        kApplicationDidFinishLaunchingNotification}));
}

TEST_F(PrincipalClassTest, AnExceptionInAnEventsDeliveryIsReportedAndTheNextEventArrives)
{
    auto window = Window::create(CGRectMake(0, 0, 200, 100));
    window->makeKeyAndOrderFront();
    std::vector<uint16_t> passed;
    // The return type is written out because the plain return of event would otherwise make the
    // lambda answer an Event and not an optional.
    auto monitor = Event::addLocalMonitorForEventsMatchingMask(kEventMaskKeyDown, [&](const Event& event) -> std::optional<Event> {
        if (event.keyCode == kVK_ANSI_A)
            throw std::logic_error("monitor failed");
        passed.push_back(event.keyCode);
        return event;
    });
    // Both events are queued before the loop runs, so the second one arrives only if the first
    // one's exception doesn't end the loop.
    m_application->postEvent(keyDown(kVK_ANSI_A, window->windowNumber()));
    m_application->postEvent(keyDown(kVK_ANSI_S, window->windowNumber()));
    m_world.runUntilIdle();
    EXPECT_EQ(m_application->reported, (std::vector<std::string> {"monitor failed"}));
    EXPECT_EQ(passed, (std::vector<uint16_t> {kVK_ANSI_S}));
}

TEST(ApplicationState, ActivationAndHidingAreAnnouncedOncePerChange)
{
    platform::testing::World world;
    auto& application = Application::shared();
    // The shared application carries its state from test to test; the first row relies on its
    // being neither active nor hidden.
    application.reset();
    Heard heard({kApplicationDidBecomeActiveNotification, kApplicationDidResignActiveNotification,
        kApplicationDidHideNotification, kApplicationDidUnhideNotification});
    struct Row {
        const char* name;
        // A plain function pointer is enough, as the steps capture nothing and get the application
        // as their argument.
        void (*step)(Application&);
        bool active;
        bool hidden;
        std::vector<std::string> heard;
    };
    // The rows depend on their order, as each starts from the state the one before left. The first
    // hide meets an active application, so it resigns before it hides. By "hide, then unhide" the
    // application is already inactive, so that hide posts no resignation, and unhide() then
    // activates it again. Steps that change nothing must post nothing.
    const Row rows[] = {
        {"activate", [](Application& a) { a.activateIgnoringOtherApps(true); }, true, false, {kApplicationDidBecomeActiveNotification}},
        {"activate again", [](Application& a) { a.activateIgnoringOtherApps(false); }, true, false, {}},
        {"hide", [](Application& a) { a.hide(); }, false, true,
            {kApplicationDidResignActiveNotification, kApplicationDidHideNotification}},
        {"hide again", [](Application& a) { a.hide(); }, false, true, {}},
        {"unhide without activation", [](Application& a) { a.unhideWithoutActivation(); }, false, false,
            {kApplicationDidUnhideNotification}},
        {"hide, then unhide", [](Application& a) { a.hide(); a.unhide(); }, true, false,
            {kApplicationDidHideNotification, kApplicationDidUnhideNotification, kApplicationDidBecomeActiveNotification}},
        {"deactivate", [](Application& a) { a.deactivate(); }, false, false, {kApplicationDidResignActiveNotification}},
        {"deactivate again", [](Application& a) { a.deactivate(); }, false, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared for each row, so that only the notices of this step are compared.
        heard.heard.clear();
        row.step(application);
        EXPECT_EQ(application.isActive(), row.active);
        EXPECT_EQ(application.isHidden(), row.hidden);
        EXPECT_EQ(heard.heard, row.heard);
    }
    application.reset();
}

TEST(ApplicationState, TheKeyWindowIsObservableWithItsInitialAndNewValues)
{
    platform::testing::World world;
    auto& application = Application::shared();
    application.reset();
    auto first = Window::create(CGRectMake(0, 0, 100, 100));
    auto second = Window::create(CGRectMake(0, 0, 100, 100));
    std::vector<std::shared_ptr<Window>> seen;
    // Initial calls the observer during this very call, which gives the leading null before any
    // window is key. The token is held so that the observation lasts.
    auto token = application.observe("keyWindow", Observable::Initial | Observable::New, [&](const Observable::Change& change) {
        // get answers a pointer, null when the value holds no window; that case is recorded as a
        // null window.
        const auto* window = change.newValue.get<std::shared_ptr<Window>>();
        seen.push_back(window ? *window : nullptr);
    });
    first->makeKeyAndOrderFront();
    second->makeKeyAndOrderFront();
    // Closing the key window leaves no key window: the first one is still open but isn't made key
    // in its stead, so the last entry is null.
    second->close();
    EXPECT_EQ(seen, (std::vector<std::shared_ptr<Window>> {nullptr, first, second, nullptr}));
}

TEST(ApplicationState, TheModalWindowIsObservableWithItsInitialAndNewValues)
{
    platform::testing::World world;
    auto& application = Application::shared();
    application.reset();
    auto window = Window::create(CGRectMake(0, 0, 100, 100));
    std::vector<std::shared_ptr<Window>> seen;
    auto token = application.observe("modalWindow", Observable::Initial | Observable::New, [&](const Observable::Change& change) {
        const auto* modal = change.newValue.get<std::shared_ptr<Window>>();
        seen.push_back(modal ? *modal : nullptr);
    });
    // Beginning the session makes the window modal and ending it clears it again, without any
    // event being run. Together with the initial value that gives null, the window, null.
    auto session = application.beginModalSessionForWindow(window);
    application.endModalSession(session);
    EXPECT_EQ(seen, (std::vector<std::shared_ptr<Window>> {nullptr, window, nullptr}));
}

// The application and the Apple event manager are both shared, so both are reset around each test.
// The handlers installed here refer to locals of the test, and must not stay behind to be called
// by a later one.
class AppleEventTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application::shared().reset();
        AppleEventManager::shared().reset();
    }
    void TearDown() override
    {
        AppleEventManager::shared().reset();
        Application::shared().reset();
    }

    platform::testing::World m_world;
};

TEST_F(AppleEventTest, EachHandlerAnswersItsOwnClassAndIdAndReadsTheSendersPid)
{
    std::vector<std::string> handled;
    auto& manager = AppleEventManager::shared();
    // Handlers are found by class and id together; neither alone is enough, as the last two rows
    // show.
    manager.setEventHandler(kCoreEventClass, kAEReopenApplication, [&](const AppleEventDescriptor& event, AppleEventDescriptor& reply) {
        // Empty when the attribute is absent, isn't a number or doesn't fit in 32 bits, so
        // "nobody" covers all three.
        auto pid = event.int32AttributeForKeyword(keySenderPIDAttr);
        handled.push_back("reopen from " + (pid ? std::to_string(*pid) : std::string("nobody")));
        reply.setParameter(fourCharCode("----"), Value("done"));
    });
    manager.setEventHandler(kCoreEventClass, kAEQuitApplication, [&](const AppleEventDescriptor&, AppleEventDescriptor&) {
        handled.push_back("quit");
    });
    struct Row {
        const char* name;
        FourCharCode eventClass;
        FourCharCode eventID;
        // Without a value the attribute isn't set at all, which differs from setting one of the
        // wrong type.
        std::optional<Value> senderPID;
        std::vector<std::string> expected;
        bool replied;
    };
    // 1 << 33 is 8589934592, above the 32-bit maximum of 2147483647. Cutting it down would give 0,
    // a number that looks like a real answer, so the expected result is no number.
    const Row rows[] = {
        {"reopen with a sender", kCoreEventClass, kAEReopenApplication, Value(4242), {"reopen from 4242"}, true},
        {"reopen without one", kCoreEventClass, kAEReopenApplication, std::nullopt, {"reopen from nobody"}, true},
        {"a sender beyond 32 bits", kCoreEventClass, kAEReopenApplication, Value(int64_t(1) << 33), {"reopen from nobody"}, true},
        {"a sender that is no number", kCoreEventClass, kAEReopenApplication, Value("4242"), {"reopen from nobody"}, true},
        {"quit", kCoreEventClass, kAEQuitApplication, std::nullopt, {"quit"}, true},
        {"an id nobody handles", kCoreEventClass, kAEOpenApplication, std::nullopt, {}, false},
        {"the same id in another class", fourCharCode("misc"), kAEReopenApplication, std::nullopt, {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        handled.clear();
        AppleEventDescriptor event(row.eventClass, row.eventID);
        if (row.senderPID)
            event.setAttribute(keySenderPIDAttr, *row.senderPID);
        auto reply = manager.postEvent(event);
        EXPECT_EQ(handled, row.expected);
        // There is a reply exactly when a handler was found. The quit handler leaves its reply
        // untouched and the event still counts as answered.
        EXPECT_EQ(reply.has_value(), row.replied);
    }
    // The first character goes into the highest byte: a is 0x61, e is 0x65, v is 0x76 and t is
    // 0x74.
    EXPECT_EQ(fourCharCode("aevt"), 0x61657674u);
}

TEST_F(AppleEventTest, AReopenReachesTheHandlerThenTheDelegatesQuestion)
{
    std::vector<std::string> order;
    auto delegate = std::make_shared<LaunchDelegate>();
    delegate->order = &order;
    Application::shared().setDelegate(delegate);
    AppleEventManager::shared().setEventHandler(kCoreEventClass, kAEReopenApplication,
        [&](const AppleEventDescriptor&, AppleEventDescriptor&) { order.push_back("handler"); });
    // No window has been ordered in yet, so the delegate is told there are none. The installed
    // handler doesn't replace the delegate's question; it comes before it.
    AppleEventManager::shared().postEvent(AppleEventDescriptor(kCoreEventClass, kAEReopenApplication));
    auto window = Window::create(CGRectMake(0, 0, 100, 100));
    // Ordering the window in is what makes the second reopen report visible windows.
    window->orderFront();
    AppleEventManager::shared().postEvent(AppleEventDescriptor(kCoreEventClass, kAEReopenApplication));
    EXPECT_EQ(order, (std::vector<std::string> {"handler", "reopen without windows", "handler", "reopen with windows"}));
}

namespace {

class ResponseDelegate : public UserNotificationCenterDelegate {
public:
    void didReceiveNotificationResponse(const NotificationResponse& response, std::function<void()> completion) override
    {
        received.push_back(response.actionIdentifier);
        if (response.actionIdentifier == "openSettingsAction") {
            // The device may be missing or be no string; both are recorded as an empty string, so
            // devices gets one entry for each settings action.
            const Value* device = response.userInfo.find("device");
            devices.push_back(device && device->string() ? *device->string() : "");
        }
        // Every response is completed, whether its action is known or not.
        completion();
        if (completeTwice)
            completion();
    }
    std::vector<std::string> received;
    std::vector<std::string> devices;
    bool completeTwice = false;
};

} // namespace

// The rows run against one delegate, so its lists grow from row to row. That is why the loop looks
// only at the last entry received.
TEST(UserNotificationCenter, ResponsesReachTheDelegateAndAreCompletedOnce)
{
    platform::testing::World world;
    auto delegate = std::make_shared<ResponseDelegate>();
    auto& center = UserNotificationCenter::current();
    center.setDelegate(delegate);
    struct Row {
        const char* name;
        NotificationResponse response;
    };
    const Row rows[] = {
        {"a known action with its device", {"openSettingsAction", "n1", Dictionary {{"device", Value("BuiltInSpeaker")}}}},
        {"an unknown action", {"somethingElse", "n2", Dictionary {}}},
        {"the default action", {kNotificationDefaultActionIdentifier, "n3", Dictionary {}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The delivery counts the calls to its completion. The delegate answers within
        // deliverResponse, so the count can be read without running the loop.
        auto delivery = center.deliverResponse(row.response);
        EXPECT_EQ(delivery->completionCount(), 1);
        EXPECT_EQ(delegate->received.back(), row.response.actionIdentifier);
    }
    // Only the first row carries the settings action, so the other two add no device.
    EXPECT_EQ(delegate->devices, (std::vector<std::string> {"BuiltInSpeaker"}));

    delegate->completeTwice = true;
    EXPECT_EQ(center.deliverResponse({"openSettingsAction", "n4", {}})->completionCount(), 2) << "the count shows a second call";

    // The centre doesn't keep its delegate alive, so dropping this pointer leaves it without one.
    // completeTwice was still set, so a surviving delegate would have given a count of 2 and not
    // 1.
    delegate.reset();
    auto undelegated = center.deliverResponse({"openSettingsAction", "n5", {}});
    EXPECT_EQ(undelegated->completionCount(), 1) << "without a delegate the response completes at once";
}
