// platform::appkit::Application: the application shell: name, activation, the event queue and delivery, modal runs and
// sessions, alerts, appearance, settings and termination.
#include "platform/AppKit/Application.h"
#include "platform/AppKit/AlertSheetAnswers.h"
#include "platform/AppKit/WindowInterposition.h"

#include "platform/AppKit/Appearance.h"
#include "platform/AppKit/AppearanceChange.h"
#include "platform/AppKit/EventSource.h"
#include "platform/AppKit/MainThreadChecker.h"
#include "platform/AppKit/UserDefaultsChangeNotice.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/X11Display.h"
#include "platform/Defaults/UserDefaults.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/Format.h"
#include "platform/Foundation/SystemLog.h"
#include "platform/ObjectRuntime/ClassRegistry.h"
#include "platform/Observation/NotificationCenter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace platform::appkit {

namespace {

// The registry's entry for an application class: how its objects are made.
class ApplicationClass : public runtime::RuntimeClass {
public:
    ApplicationClass(std::string name, std::shared_ptr<runtime::RuntimeClass> superclass,
        std::function<std::unique_ptr<Application>()> make)
        : RuntimeClass(std::move(name), std::move(superclass)), m_make(std::move(make))
    {
    }
    // Null when the class was registered with an empty maker; makeShared() then makes a plain
    // Application instead.
    std::unique_ptr<Application> make() const { return m_make ? m_make() : nullptr; }

private:
    const std::function<std::unique_ptr<Application>()> m_make;
};

// Made on first need and looked up afterwards, so that the registered application classes share
// one superclass entry.
std::shared_ptr<runtime::RuntimeClass> applicationBaseClass()
{
    if (auto registered = runtime::ClassRegistry::lookUpClass(kApplicationClassName))
        return registered;
    auto base = std::make_shared<runtime::RuntimeClass>(kApplicationClassName);
    runtime::ClassRegistry::registerClass(base);
    return base;
}

// Guards s_made and the storing of s_shared; readers of s_shared need no lock.
std::mutex s_sharedMutex;
// The application made last. A newer one takes its place, but the older stays alive in s_made, so
// references handed out earlier keep working.
std::atomic<Application*> s_shared {nullptr};
// Every application made; never destroyed, since alerts may come while the process ends.
std::vector<std::unique_ptr<Application>>* s_made = nullptr;   // Guarded by s_sharedMutex.

} // namespace

Application::Application()
{
    // Both keys are worked out at each read, with no stored copy to keep in step.
    // noteModalWindowChange() announces the changes of modalWindow.
    registerKey("modalWindow", [this] { return observation::AnyValue(modalWindow()); }, nullptr, false);
    registerKey("keyWindow", [] { return observation::AnyValue(keyWindow()); }, nullptr, false);
}

Application::~Application() = default;

// The first look takes no lock. The second, under the lock, catches an application stored in
// between. The lock is let go before makeShared(), which takes the same mutex and would otherwise
// block on it.
Application& Application::shared()
{
    if (Application* application = s_shared.load(std::memory_order_acquire))
        return *application;
    {
        std::lock_guard lock(s_sharedMutex);
        if (Application* application = s_shared.load(std::memory_order_acquire))
            return *application;
    }
    return makeShared(principalClassName());
}

// Makes an application and puts it in the place of the shared one, even when there is one already.
// The cast yields null for an unknown name and also for a class not entered through
// registerApplicationClass(), such as the plain base entry; both end in a plain Application,
// logged only when another class was asked for.
Application& Application::makeShared(std::string_view className)
{
    std::unique_ptr<Application> made;
    std::string madeAs = kApplicationClassName;
    auto cls = std::dynamic_pointer_cast<ApplicationClass>(runtime::ClassRegistry::lookUpClass(className));
    if (cls) {
        made = cls->make();
        madeAs = cls->name();
    }
    if (!made) {
        if (className != kApplicationClassName)
            foundation::systemLog(foundation::format("No application class %s: the application is an %s",
                std::string(className).c_str(), kApplicationClassName));
        made.reset(new Application());
        madeAs = kApplicationClassName;
    }
    // The name of what was really made, not of what was asked for; applicationMain() compares it
    // with the principal class.
    made->m_className = madeAs;
    std::lock_guard lock(s_sharedMutex);
    if (!s_made)
        s_made = new std::vector<std::unique_ptr<Application>>();
    // The pointer is taken before the move empties `made`. The release store pairs with the
    // acquire loads in shared(), so a thread that sees the pointer also sees the finished object.
    Application* application = made.get();
    s_made->push_back(std::move(made));
    s_shared.store(application, std::memory_order_release);
    return *application;
}

void Application::registerApplicationClass(std::string className, std::function<std::unique_ptr<Application>()> make)
{
    runtime::ClassRegistry::registerClass(
        std::make_shared<ApplicationClass>(std::move(className), applicationBaseClass(), std::move(make)));
}

std::string Application::principalClassName()
{
    // The value lives in the bundle: keep the bundle while it is read.
    const auto bundle = foundation::Bundle::mainBundle();
    // A missing entry, one that is no string and an empty string all lead to the plain application
    // class.
    const foundation::Value* named = bundle->objectForInfoDictionaryKey("NSPrincipalClass");
    if (named && named->string() && !named->string()->empty())
        return *named->string();
    return kApplicationClassName;
}

void Application::post(const char* name)
{
    // Not owned: the application lives for the process.
    observation::NotificationCenter::defaultCenter().post(name, std::shared_ptr<void>(std::shared_ptr<void>(), this));
}

// Runs one step and keeps whatever it throws from reaching the caller. Launching and event
// delivery wrap each step on its own, so one that fails does not keep the next from running.
void Application::reporting(const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception& exception) {
        reportException(exception);
    } catch (...) {
        reportException(std::runtime_error("an exception of no standard type"));
    }
}

// Logs and returns: the process goes on after an exception reported here.
void Application::reportException(const std::exception& exception)
{
    foundation::systemLog(foundation::format("Uncaught exception: %s", exception.what()));
}

std::optional<std::string> Application::localizedName() const
{
    std::lock_guard lock(m_mutex);
    return m_localizedName;
}

void Application::setLocalizedName(std::optional<std::string> name)
{
    std::lock_guard lock(m_mutex);
    m_localizedName = std::move(name);
}

// The kernel keeps at most 15 characters of the name here, so a longer one comes back cut. The
// result is empty when the file cannot be read. userDefaults() uses it as the suite name when no
// defaults were set.
std::string Application::processName()
{
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// The argument changes nothing. Each call counts as an activation, but the notification goes out
// only on the step from inactive to active: two calls in a row give a count of 2 and one
// notification. It is posted after the lock is released, since observers may call members that
// take m_mutex.
void Application::activateIgnoringOtherApps(bool)
{
    bool became = false;
    {
        std::lock_guard lock(m_mutex);
        ++m_activations;
        became = !std::exchange(m_active, true);
    }
    if (became)
        post(kApplicationDidBecomeActiveNotification);
}

void Application::deactivate()
{
    bool resigned = false;
    {
        std::lock_guard lock(m_mutex);
        resigned = std::exchange(m_active, false);
    }
    if (resigned)
        post(kApplicationDidResignActiveNotification);
}

void Application::hide()
{
    {
        // Hiding twice does nothing the second time. The flag is set before deactivate(), so
        // observers of the resign notification already find the application hidden; the hide
        // notification follows it.
        std::lock_guard lock(m_mutex);
        if (std::exchange(m_hidden, true))
            return;
    }
    deactivate();
    post(kApplicationDidHideNotification);
}

void Application::unhideWithoutActivation()
{
    {
        std::lock_guard lock(m_mutex);
        if (!std::exchange(m_hidden, false))
            return;
    }
    post(kApplicationDidUnhideNotification);
}

void Application::unhide()
{
    // An application that was not hidden posts no unhide notification but is still activated.
    unhideWithoutActivation();
    activateIgnoringOtherApps(false);
}

bool Application::isHidden() const
{
    std::lock_guard lock(m_mutex);
    return m_hidden;
}

runtime::HookSlot<bool(const Application&)>& Application::isActiveHook()
{
    // Never destroyed: the member is asked while the process exits.
    static auto* slot = new runtime::HookSlot<bool(const Application&)>("isActive", [](const Application& application) {
        std::lock_guard lock(application.m_mutex);
        return application.m_active;
    });
    return *slot;
}

int Application::activationCount() const
{
    std::lock_guard lock(m_mutex);
    return m_activations;
}

// The flag set by setHasKeyWindow() counts on any thread. The real key window is looked up on the
// main thread alone, so elsewhere a false answer means only that the flag is down.
bool Application::hasKeyWindow() const
{
    {
        std::lock_guard lock(m_mutex);
        if (m_hasKeyWindow)
            return true;
    }
    return dispatch::isMainThread() && keyWindow() != nullptr;
}

void Application::setHasKeyWindow(bool hasKeyWindow)
{
    std::lock_guard lock(m_mutex);
    m_hasKeyWindow = hasKeyWindow;
}

void Application::setAlertResponse(int buttonIndex)
{
    std::lock_guard lock(m_mutex);
    m_alertResponse = buttonIndex;
}

int Application::alertResponse() const
{
    std::lock_guard lock(m_mutex);
    return m_alertResponse;
}

void Application::recordAlert(AlertRecord alert)
{
    std::lock_guard lock(m_mutex);
    m_alerts.push_back(std::move(alert));
}

std::vector<AlertRecord> Application::alerts() const
{
    std::lock_guard lock(m_mutex);
    return m_alerts;
}

// Counts the request, asks the delegate, and acts on its answer: Cancel only adds to the cancelled
// count, Later waits for replyToApplicationShouldTerminate(), Now finishes at once. Without a
// delegate the answer is Now. The delegate is copied under the lock and asked outside it, because
// its answer may call back into this object.
void Application::terminate()
{
    std::shared_ptr<ApplicationDelegate> delegate;
    {
        std::lock_guard lock(m_mutex);
        ++m_terminations;
        delegate = m_delegate;
    }
    // The delegate may end the process itself inside its answer.
    const TerminateReply reply = delegate ? delegate->applicationShouldTerminate() : TerminateReply::Now;
    std::unique_lock lock(m_mutex);
    switch (reply) {
    case TerminateReply::Cancel:
        ++m_cancelledTerminations;
        return;
    case TerminateReply::Later:
        m_terminateReplyPending = true;
        return;
    case TerminateReply::Now:
        break;
    }
    // finishTermination() takes m_mutex itself, so it must be free by then.
    lock.unlock();
    finishTermination();
}

void Application::replyToApplicationShouldTerminate(bool shouldTerminate)
{
    {
        std::lock_guard lock(m_mutex);
        // A reply counts only while a Later answer is open. The flag is lowered before anything
        // else happens, so a second reply does nothing.
        if (!m_terminateReplyPending)
            return;
        m_terminateReplyPending = false;
        if (!shouldTerminate) {
            ++m_cancelledTerminations;
            return;
        }
    }
    finishTermination();
}

// The delegate hears of the end first, whichever way it comes. A terminate hook stands in for
// std::exit(), and then this returns and the process goes on; without a hook it does not return.
// Both are copied out so that neither runs under the lock.
void Application::finishTermination()
{
    std::shared_ptr<ApplicationDelegate> delegate;
    std::function<void()> hook;
    {
        std::lock_guard lock(m_mutex);
        delegate = m_delegate;
        hook = m_terminateHook;
    }
    if (delegate)
        delegate->applicationWillTerminate();
    if (hook)
        hook();
    else
        std::exit(0);
}

int Application::cancelledTerminateCount() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelledTerminations;
}

void Application::setDelegate(std::shared_ptr<ApplicationDelegate> delegate)
{
    std::lock_guard lock(m_mutex);
    m_delegate = std::move(delegate);
}

std::shared_ptr<ApplicationDelegate> Application::delegate() const
{
    std::lock_guard lock(m_mutex);
    return m_delegate;
}

int Application::run()
{
    // Queued, not called: the delegate's launch work sees a running main loop, as timers and tasks it starts need.
    dispatch::Queue::main()->async([this] { finishLaunching(); });
    // The real display, when the person chose it; the headless window server otherwise.
    auto display = X11Display::startIfChosen();
    // An error means the chosen display could not be started; the process ends with status 1
    // before the loop turns, so the queued launch work never runs.
    if (!display) {
        std::fprintf(stderr, "%s\n", display.error().message.c_str());
        std::exit(1);
    }
    dispatch::RunLoop::main().run();
    return 0;
}

// The order is fixed: the delegate hears of each stage before the notification for it is posted,
// and the "will" stage is over before the "did" stage begins. Each step reports its own
// exceptions, so a delegate that throws in the first still gets the second.
void Application::finishLaunching()
{
    reporting([&] {
        if (auto delegate = this->delegate())
            delegate->applicationWillFinishLaunching();
    });
    reporting([&] { post(kApplicationWillFinishLaunchingNotification); });
    reporting([&] { postDidFinishLaunching(); });
}

void Application::postDidFinishLaunching()
{
    reporting([&] {
        if (auto delegate = this->delegate())
            delegate->applicationDidFinishLaunching();
    });
    reporting([&] { post(kApplicationDidFinishLaunchingNotification); });
}

// True without a delegate, and also when the delegate throws, since `handled` then keeps its
// starting value.
bool Application::askDelegateToHandleReopen()
{
    auto delegate = this->delegate();
    if (!delegate)
        return true;
    const auto windows = applicationWindows();
    const bool visible = std::any_of(windows.begin(), windows.end(), [](const auto& window) { return window->isVisible(); });
    bool handled = true;
    // Windows of a hidden application do not count as visible: with one visible window and the
    // application hidden, the delegate is told false.
    reporting([&] { handled = delegate->applicationShouldHandleReopen(visible && !isHidden()); });
    return handled;
}

int applicationMain(int, char**, std::shared_ptr<ApplicationDelegate> delegate)
{
    auto& application = Application::shared();
    // Set before run(), whose launch steps look the delegate up.
    application.setDelegate(std::move(delegate));
    return application.run();
}

int applicationMain(int, char**)
{
    const std::string principal = Application::principalClassName();
    // Something may have called shared() earlier and so fixed another class. In that case a new
    // application of the principal class takes its place before the loop starts.
    Application* application = &Application::shared();
    if (application->className() != principal)
        application = &Application::makeShared(principal);
    startPostingStandardUserDefaultsChanges();
    return application->run();
}

void Application::setTerminateHook(std::function<void()> hook)
{
    std::lock_guard lock(m_mutex);
    m_terminateHook = std::move(hook);
}

int Application::terminateCount() const
{
    std::lock_guard lock(m_mutex);
    return m_terminations;
}

// Puts the settings, counters and scripted answers back to their starting values without posting
// anything: an active application becomes inactive with no resign notification. The event queue,
// the modal sessions and the class name are left as they are.
void Application::reset()
{
    std::lock_guard lock(m_mutex);
    m_localizedName.reset();
    m_activations = 0;
    m_active = false;
    m_hidden = false;
    m_hasKeyWindow = false;
    m_alertResponse = 0;
    m_alertSuppression = false;
    m_alerts.clear();
    m_terminateHook = nullptr;
    m_terminations = 0;
    m_cancelledTerminations = 0;
    m_terminateReplyPending = false;
    m_delegate.reset();
    m_mainMenuKeyEquivalents = nullptr;
    m_activationPolicy = ActivationPolicy::Regular;
    m_appearance.reset();
    m_userDefaults.reset();
    m_accessibilityAttributes.clear();
    // An update already queued on the run loop finds the flag down and does nothing.
    m_windowsNeedUpdate = false;
}

std::optional<foundation::Value> Application::accessibilityAttributeValue(const std::string& attribute) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_accessibilityAttributes.find(attribute);
    if (found == m_accessibilityAttributes.end())
        return std::nullopt;
    return found->second;
}

void Application::accessibilitySetValueForAttribute(foundation::Value value, const std::string& attribute)
{
    std::lock_guard lock(m_mutex);
    m_accessibilityAttributes[attribute] = std::move(value);
}

ActivationPolicy Application::activationPolicy() const
{
    std::lock_guard lock(m_mutex);
    return m_activationPolicy;
}

runtime::HookSlot<bool(Application&, ActivationPolicy)>& Application::setActivationPolicyHook()
{
    static auto* slot = new runtime::HookSlot<bool(Application&, ActivationPolicy)>("setActivationPolicy:",
        [](Application& application, ActivationPolicy policy) { return application.applyActivationPolicy(policy); });
    return *slot;
}

// Only the step from Prohibited to Regular is refused. Going from Regular to Prohibited gives
// true; asking for Regular right after gives false and leaves Prohibited in place.
bool Application::applyActivationPolicy(ActivationPolicy policy)
{
    std::lock_guard lock(m_mutex);
    // A process that may show nothing of its own cannot take a place in the Dock.
    if (m_activationPolicy == ActivationPolicy::Prohibited && policy == ActivationPolicy::Regular)
        return false;
    m_activationPolicy = policy;
    return true;
}

std::shared_ptr<const Appearance> Application::effectiveAppearance() const
{
    std::lock_guard lock(m_mutex);
    return m_appearance ? m_appearance : Appearance::named(kAppearanceNameAqua);
}

void Application::setAppearance(std::shared_ptr<const Appearance> appearance)
{
    // Holds the lock only for the assignment. changeEffectiveAppearance() asks for effective
    // appearances before and after it, and those may come back to effectiveAppearance(), which
    // takes the same lock. It moves from `appearance`, so it may run only once.
    auto store = [&] {
        std::lock_guard lock(m_mutex);
        m_appearance = std::move(appearance);
    };
    // Views belong to the main thread: set elsewhere, the look only changes for the next drawing.
    if (!dispatch::isMainThread()) {
        store();
        return;
    }
    std::vector<View*> roots;
    // The copy of the list is kept in a local so that the windows, and through them the root
    // views, stay around during the change. A window without a content view adds a null root,
    // which changeEffectiveAppearance() skips.
    auto windows = applicationWindows();
    for (const auto& window : windows)
        roots.push_back(window->contentView().get());
    changeEffectiveAppearance(roots, store);
}

std::shared_ptr<defaults::UserDefaults> Application::userDefaults() const
{
    std::lock_guard lock(m_mutex);
    return m_userDefaults ? m_userDefaults : defaults::UserDefaults::suite(processName());
}

void Application::setUserDefaults(std::shared_ptr<defaults::UserDefaults> defaults)
{
    std::lock_guard lock(m_mutex);
    m_userDefaults = std::move(defaults);
}

// The event queue

void Application::postEvent(Event event, bool atStart)
{
    requireMainThread("NSApplication postEvent");
    if (atStart)
        m_events.push_front(std::move(event));
    else
        m_events.push_back(std::move(event));
    // Nothing is sent inside this call: the event waits until the main run loop turns in a mode
    // with a delivery queued.
    queueDelivery(dispatch::RunLoop::kDefaultMode, m_defaultDelivery);
    // Only a modal run serves the modal panel mode: a delivery queued there with none open would wait for the next one.
    if (!m_modalSessions.empty())
        queueDelivery(dispatch::RunLoop::kModalPanelMode, m_modalDelivery);
}

void Application::queueDelivery(const char* mode, std::weak_ptr<void>& queued)
{
    // One already queued in the mode sends these events too. The perform holds the token, so one the run loop
    // dropped unrun counts as gone.
    if (!queued.expired())
        return;
    // Three events posted in a row queue one perform: the first makes the token, and the next two
    // find it alive. Once the perform has run and is destroyed the token dies, and the next event
    // queues a new one.
    auto token = std::make_shared<char>();
    queued = token;
    dispatch::RunLoop::main().perform([this, token] { deliverWaiting(); }, mode);
}

void Application::deliverWaiting()
{
    // Whichever mode runs first sends what waits; the other finds the queue empty. Not in the event-tracking
    // mode: there, a loop that takes events by mask waits for them.
    while (!m_events.empty()) {
        // Taken off the queue before it is sent, so a handler that runs a loop of its own does not
        // get the same event again. Events posted by a handler are sent in this same round. One
        // that throws is reported and the rest still go out.
        Event next = std::move(m_events.front());
        m_events.pop_front();
        reporting([&] { sendEvent(next); });
    }
}

// Finds the oldest waiting event of a type in the mask; the others keep their places. Without a
// timeout it only looks at what is queued. With one it runs the main loop in the event-tracking
// mode until a match arrives or the time is up. With `dequeue` false the event found stays queued
// and will be found again.
std::optional<Event> Application::nextEventMatchingMask(EventMask mask, std::optional<dispatch::Duration> timeout, bool dequeue)
{
    auto take = [&]() -> std::optional<Event> {
        for (auto event = m_events.begin(); event != m_events.end(); ++event) {
            if (!(mask & eventMaskFromType(event->type)))
                continue;
            // Copied before the erase, which makes the iterator invalid.
            Event found = *event;
            if (dequeue)
                m_events.erase(event);
            return found;
        }
        return std::nullopt;
    };
    if (auto found = take(); found || !timeout)
        return found;
    // Fixed once, so events that do not match cannot lengthen the wait. With a timeout of zero the
    // loop is not entered.
    const auto deadline = dispatch::MonotonicClock::now() + *timeout;
    while (dispatch::MonotonicClock::now() < deadline) {
        dispatch::RunLoop::main().runInMode(dispatch::RunLoop::kEventTrackingMode, deadline, true);
        if (auto found = take())
            return found;
    }
    return std::nullopt;
}

// Waiting makes sense only while a real display is open and the left button, bit 0 of the pressed
// buttons, is down: then up to 30 seconds. Otherwise no timeout is passed, so the caller gets a
// drag or release already queued, or none at once, and does not block on a headless server.
std::optional<Event> Application::nextLeftMouseTrackingEvent()
{
    constexpr auto kLongestPause = std::chrono::seconds(30);
    const auto display = X11Display::current();
    const bool held = display && display->isOpen() && (Event::pressedMouseButtons() & 1);
    return nextEventMatchingMask(kEventMaskLeftMouseDragged | kEventMaskLeftMouseUp,
        held ? std::optional(std::chrono::duration_cast<dispatch::Duration>(kLongestPause)) : std::nullopt);
}

void Application::discardEventsMatchingMask(EventMask mask)
{
    std::erase_if(m_events, [mask](const Event& event) { return mask & eventMaskFromType(event.type); });
}

// The innermost event: a handler that causes another event to be sent sees its own again once that
// one is done.
std::optional<Event> Application::currentEvent() const
{
    if (m_currentEvents.empty())
        return std::nullopt;
    return m_currentEvents.back();
}

void Application::runWithCurrentEvent(const Event& event, const std::function<void()>& body)
{
    requireMainThread("NSApplication currentEvent");
    // A stack, since bodies can nest. The guard below takes the event off again even when the body
    // throws.
    m_currentEvents.push_back(event);
    struct Pop {
        std::vector<Event>& events;
        ~Pop() { events.pop_back(); }
    } pop {m_currentEvents};
    body();
}

bool Application::isAdmittedWhileModal(const Event& event) const
{
    auto modal = modalWindow();
    if (!modal)
        return true;
    // An event without a window number is judged by the key window. When there is no window to
    // judge by, only application-defined events pass.
    auto target = event.windowNumber ? Window::windowWithWindowNumber(event.windowNumber) : keyWindow();
    if (!target)
        return event.type == EventType::ApplicationDefined;
    // The modal window, and its sheets and children, take events.
    for (auto window = target; window; window = window->parentWindow()) {
        if (window == modal)
            return true;
    }
    return false;
}

void Application::setWindowsNeedUpdate(bool needUpdate)
{
    requireMainThread("NSApplication setWindowsNeedUpdate:");
    // The flag says whether an update is wanted, m_windowUpdate whether an observer is already
    // queued for it. Several requests before the loop is idle share one observer. Passing false
    // leaves a queued observer in place, but it will find the flag down.
    m_windowsNeedUpdate = needUpdate;
    if (!needUpdate || !m_windowUpdate.expired())
        return;
    // The observer holds the mark: a loop that drops its observers (a test's world ending) lets the next request queue again.
    auto queued = std::make_shared<int>(0);
    m_windowUpdate = queued;
    dispatch::RunLoop::main().addIdleObserver(
        [this, queued]() mutable {
            // An update that asks for another queues it anew.
            queued.reset();
            if (!m_windowsNeedUpdate)
                return;
            // Lowered before the windows update, so that a request made from within an update
            // stays standing for the next idle time.
            m_windowsNeedUpdate = false;
            updateWindows();
        },
        dispatch::RunLoop::kCommonModes, 0, false);
    // A sleeping loop would otherwise come to its idle observers only when something else woke it.
    dispatch::RunLoop::main().wakeUp();
}

void Application::updateWindows()
{
    for (const auto& window : applicationWindows())
        window->update();
}

// Local monitors see the event first and may swallow it or hand on a changed one; the modal check
// and the delivery then use what they handed on. So monitors also see events that a modal window
// keeps from their target. The event is the current one for as long as it is being delivered.
void Application::sendEvent(const Event& event)
{
    requireMainThread("NSApplication sendEvent");
    // The window server saw it before this application did.
    EventSource::noteEvent(event);
    auto passed = Event::passLocalMonitors(event);
    if (!passed || !isAdmittedWhileModal(*passed))
        return;
    m_currentEvents.push_back(*passed);
    deliver(*passed);
    m_currentEvents.pop_back();
}

void Application::deliver(const Event& event)
{
    // Key events that name no known window go to the key window; other events without a window are
    // dropped here. The local pointer holds the window for the whole delivery, even if a handler
    // closes it.
    auto window = event.windowNumber ? Window::windowWithWindowNumber(event.windowNumber) : nullptr;
    if (!window && event.isKeyEvent())
        window = keyWindow();
    if (!window)
        return;
    const bool down = event.type == EventType::LeftMouseDown || event.type == EventType::RightMouseDown
        || event.type == EventType::OtherMouseDown;
    if (!down) {
        window->sendEvent(event);
        return;
    }
    // Cleared before and after each click, so that a request to prevent ordering counts for the
    // click it was made in and no other.
    m_orderingPrevented = false;
    // Read before the click is sent, because handling it may make the window key.
    const bool wasKey = window->isKeyWindow();
    m_clickOrderingWindow = window.get();
    m_clickArrivedInKeyWindow = wasKey;
    // With no content view, or no view under the point, there is nothing to accept a first click.
    auto hit = window->contentView() ? View::hitTestHook()(*window->contentView(), event.locationInWindow) : nullptr;
    // The first click in a window that is not key only brings it forward, unless the view takes first clicks.
    if (wasKey || !window->canBecomeKeyWindow() || (hit && hit->acceptsFirstMouse(&event)))
        window->sendEvent(event);
    // Comes after the view has handled the click, which gives it the chance to prevent the
    // ordering.
    finishClickOrdering(*window);
    m_orderingPrevented = false;
}

void Application::finishClickOrdering(Window& window)
{
    // Does the work once per click: a later call for the same click, or one for another window,
    // finds no match and returns. The pointer is cleared before the window is ordered front, so a
    // call made from there does nothing either.
    if (m_clickOrderingWindow != &window)
        return;
    m_clickOrderingWindow = nullptr;
    if (!m_clickArrivedInKeyWindow && !m_orderingPrevented && window.canBecomeKeyWindow())
        window.makeKeyAndOrderFront();
}

// Modal runs and sessions

void Application::noteModalWindowChange(const std::function<void()>& change)
{
    // The change has to run between the two calls: an observer reading modalWindow in the first
    // still gets the old window, in the second the new one.
    willChangeValueForKey("modalWindow");
    change();
    didChangeValueForKey("modalWindow");
}

std::shared_ptr<Window> Application::modalWindow() const
{
    return m_modalSessions.empty() ? nullptr : m_modalSessions.back()->window();
}

// Adds a session on top of the open ones and brings its window forward. With a replacement
// installed, that is called instead and gets a closure that runs this method again inside
// withOriginal(), so that the second entry takes the path below rather than the replacement once
// more.
std::shared_ptr<ModalSession> Application::beginModalSessionForWindow(const std::shared_ptr<Window>& window)
{
    if (detail::interposes(bool(windowInterposition().beginModalSession)))
        return windowInterposition().beginModalSession(window, [&] {
            std::shared_ptr<ModalSession> session;
            withOriginal([&] { session = beginModalSessionForWindow(window); });
            return session;
        });
    platform::check(window != nullptr, "a modal session needs a window");
    auto session = std::make_shared<ModalSession>(window);
    // On the stack before the window is made key, so that whatever reacts to the new key window
    // already finds it modal.
    noteModalWindowChange([&] { m_modalSessions.push_back(session); });
    // Events posted before the session are sent in its run, not after it.
    if (!m_events.empty())
        queueDelivery(dispatch::RunLoop::kModalPanelMode, m_modalDelivery);
    window->makeKeyAndOrderFront();
    return session;
}

// One turn of a session whose loop the caller runs: it sends what is ready and returns without
// waiting for more. The result is kModalResponseContinue until the session has a response, so
// callers repeat the call until they get something else. Once answered, a session no longer runs
// the loop here.
ModalResponse Application::runModalSession(const std::shared_ptr<ModalSession>& session)
{
    if (!session->m_response)
        dispatch::RunLoop::main().runReady(dispatch::RunLoop::kModalPanelMode);
    return session->m_response.value_or(kModalResponseContinue);
}

void Application::endModalSession(const std::shared_ptr<ModalSession>& session)
{
    if (detail::interposes(bool(windowInterposition().endModalSession))) {
        windowInterposition().endModalSession(session, [&] { withOriginal([&] { endModalSession(session); }); });
        return;
    }
    // Removes the session wherever it stands in the stack. If it was the innermost, the one opened
    // before it becomes modal again; ending an outer one leaves modalWindow() as it was.
    noteModalWindowChange([&] { std::erase(m_modalSessions, session); });
}

// Answers the innermost session only. The first code stays: stopping with 1 and then with 2 before
// the run has ended gives 1.
void Application::stopModalWithCode(ModalResponse code)
{
    if (m_modalSessions.empty())
        return;
    auto& innermost = m_modalSessions.back();
    if (!innermost->m_response)
        innermost->m_response = code;
    // In another mode, stop() would end a run that is not the modal one. There the stored response
    // is enough, since the modal run and runModalSession() both look at it.
    if (dispatch::RunLoop::main().currentMode() == dispatch::RunLoop::kModalPanelMode)
        dispatch::RunLoop::main().stop();
}

// Blocks until the session of this window has a response, serving the modal panel mode meanwhile.
// Returning from runInMode() does not end the run, as the loop can come back after any handled
// work; only a response does. Runs nest: a run begun by a handler goes on top and must end before
// the outer one can return.
ModalResponse Application::runModalForWindow(const std::shared_ptr<Window>& window)
{
    requireMainThread("NSApplication runModalForWindow");
    if (detail::interposes(bool(windowInterposition().runModalForWindow)))
        return windowInterposition().runModalForWindow(window, [&] {
            ModalResponse response = kModalResponseAbort;
            withOriginal([&] { response = runModalForWindow(window); });
            return response;
        });
    // A modal run is no session of the caller's: its own start and end are never replaced.
    std::shared_ptr<ModalSession> session;
    withOriginal([&] { session = beginModalSessionForWindow(window); });
    while (!session->m_response)
        dispatch::RunLoop::main().runInMode(dispatch::RunLoop::kModalPanelMode, dispatch::kDistantFuture, true);
    withOriginal([&] { endModalSession(session); });
    // The local pointer still holds the session after endModalSession() has taken it off the
    // stack.
    return *session->m_response;
}

void Application::setAlertSuppressionAnswer(bool suppressed)
{
    std::lock_guard lock(m_mutex);
    m_alertSuppression = suppressed;
}

bool Application::alertSuppressionAnswer() const
{
    std::lock_guard lock(m_mutex);
    return m_alertSuppression;
}

void Alert::setHasDestructiveAction(size_t index, bool destructive)
{
    auto& marked = m_record.destructiveButtons;
    // Taken out first in either case, so marking a button twice leaves one entry. With 0 and 2
    // marked, marking 1 gives 0, 1, 2; unmarking 0 then gives 1, 2.
    std::erase(marked, index);
    if (destructive) {
        marked.push_back(index);
        std::sort(marked.begin(), marked.end());
    }
}

namespace {

bool& sheetsHeld()
{
    static bool held = false;
    return held;
}

// The completions of held sheets, oldest first.
std::deque<std::function<void(int)>>& heldSheets()
{
    static auto& sheets = *new std::deque<std::function<void(int)>>();
    return sheets;
}

} // namespace

int Alert::answer()
{
    // Added before the alert is recorded, so the record shows the button the person would see, and
    // `last` below is never negative.
    if (m_record.buttons.empty())
        m_record.buttons.push_back("OK");
    auto& application = Application::shared();
    application.recordAlert(m_record);
    // On a real display the person answers; the headless server answers what the test scripted.
    if (auto display = X11Display::current(); display && display->isOpen()) {
        m_suppressed = false;
        return kFirstButtonReturn + display->runAlert(m_record);
    }
    // A scripted suppression counts only for an alert that shows the suppression button.
    m_suppressed = m_record.showsSuppressionButton && application.alertSuppressionAnswer();
    const int last = int(m_record.buttons.size()) - 1;
    // The scripted index is held to the buttons there are. With two buttons `last` is 1: a script
    // of 5 answers kFirstButtonReturn + 1, and one of -1 answers kFirstButtonReturn.
    return kFirstButtonReturn + std::clamp(application.alertResponse(), 0, last);
}

int Alert::runModal()
{
    // Both fields are set back because the same alert may have been shown as a sheet before.
    m_record.asSheet = false;
    m_record.sheetWindowNumber = 0;
    return answer();
}

void Alert::beginSheetModal(std::function<void(int response)> completion)
{
    beginSheetModalForWindow(nullptr, std::move(completion));
}

void Alert::beginSheetModalForWindow(const std::shared_ptr<Window>& window, std::function<void(int response)> completion)
{
    m_record.asSheet = true;
    m_record.sheetWindowNumber = window ? window->windowNumber() : 0;
    // The alert is recorded and answered at once, also while sheets are held. In that case this
    // response is dropped and the completion waits for the one given to answerHeldAlertSheet().
    // Otherwise the completion runs from the main queue, not inside this call.
    const int response = answer();
    if (alertSheetsHeld()) {
        heldSheets().push_back(std::move(completion));
        return;
    }
    dispatch::Queue::main()->async([completion = std::move(completion), response] {
        if (completion)
            completion(response);
    });
}

void holdAlertSheets(bool hold)
{
    // Lifting the hold affects later sheets only: those already held wait until they are answered
    // or dropped.
    sheetsHeld() = hold;
}

bool alertSheetsHeld()
{
    return sheetsHeld();
}

size_t heldAlertSheetCount()
{
    return heldSheets().size();
}

// Answers the oldest held sheet and runs its completion before returning. False means none was
// held; a sheet with an empty completion still counts as answered.
bool answerHeldAlertSheet(int response)
{
    auto& sheets = heldSheets();
    if (sheets.empty())
        return false;
    // Taken out first: the completion may begin the next sheet.
    auto completion = std::move(sheets.front());
    sheets.pop_front();
    if (completion)
        completion(response);
    return true;
}

void dropHeldAlertSheets()
{
    // The completions are destroyed without being called.
    heldSheets().clear();
}

} // namespace platform::appkit
