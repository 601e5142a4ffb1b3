// platform::appkit::Application: the application shell: its name, activation and its policy, the key, main and
// modal windows, the event queue and event delivery, modal runs and sessions, alerts shown, appearance, its settings
// and termination.
#pragma once

// The shell the system's code talks to before a window toolkit exists: it
// keeps what a desktop would show (every alert with its texts, and how it was
// shown) and answers what a user would. Tests script the answer to alerts and
// the presence of a key window, and replace the exit of terminate() with a
// hook. Events posted to the queue wait there until a run takes them
// (nextEventMatchingMask, a modal run, or the main queue's next turn, which
// sends them all); sendEvent() passes the local monitors, then goes to the
// event's window. While a modal run or session lasts, events of other
// windows than the modal one (and its sheets and children) are dropped. A
// modal run serves the main run loop in its modal mode until it is stopped
// or aborted. Main thread, except the readers, which any thread may use.
//
//     Application::shared().setTerminateHook([&] { ++terminated; });
//     Alert alert; alert.setMessageText("…"); alert.addButton("Quit");
//     alert.runModal();                       // recorded, answers the scripted response
//     Application::shared().terminate();
//
// The shared application is an object of the program's principal class: the
// class registered (registerApplicationClass) under the name the main
// bundle's "NSPrincipalClass" gives, else Application itself. It is made by
// the first call of shared() (or applicationMain) and lives for the process.
// A subclass may override sendEvent (to see events before anyone else, and
// keep them), reportException (a C++ exception that escapes a launch notice,
// an event's delivery or an Apple event's handler is caught and handed to it)
// and postDidFinishLaunching, calling the inherited member for what it did.
//
// The application announces its activation, resignation, hiding and
// unhiding on the default notification centre (the application as object),
// and is observable for "keyWindow" and "modalWindow".

#include "platform/AppKit/Event.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Foundation/Value.h"
#include "platform/ObjectRuntime/HookSlot.h"
#include "platform/Observation/Observable.h"

#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::defaults {
class UserDefaults;
}

namespace platform::appkit {

// An alert as it was shown.
struct AlertRecord {
    std::string style;             // "warning", "informational" or "critical"
    std::string messageText;
    std::string informativeText;
    std::vector<std::string> buttons;
    bool asSheet = false;          // on a window, else modal
    std::vector<size_t> destructiveButtons = {};
    bool showsSuppressionButton = false;
    uint32_t sheetWindowNumber = 0;   // the window it hung on; 0: the key window, or modal
    bool operator==(const AlertRecord&) const = default;
};

class Appearance;
class Window;

// What a modal run or session answers.
using ModalResponse = long;
inline constexpr ModalResponse kModalResponseStop = -1000;
inline constexpr ModalResponse kModalResponseAbort = -1001;
inline constexpr ModalResponse kModalResponseContinue = -1002;

enum class ActivationPolicy { Regular = 0, Accessory = 1, Prohibited = 2 };

// What a delegate answers when the application is asked to end.
enum class TerminateReply { Cancel = 0, Now = 1, Later = 2 };

// The application's delegate: hears the launch finish and decides whether
// the application may end. Its members run on the main thread.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual void applicationWillFinishLaunching() { }
    virtual void applicationDidFinishLaunching() { }
    // A reopen request (the user opened the running application again):
    // whether the application does what it does for one. `hasVisibleWindows`
    // says whether any of its windows is on screen.
    virtual bool applicationShouldHandleReopen(bool hasVisibleWindows)
    {
        (void)hasVisibleWindows;
        return true;
    }
    virtual TerminateReply applicationShouldTerminate() { return TerminateReply::Now; }
    virtual void applicationWillTerminate() { }
    virtual bool applicationSupportsSecureRestorableState() { return false; }
};

// A modal session begun on a window; ended by endModalSession().
class ModalSession {
public:
    explicit ModalSession(std::shared_ptr<Window> window) : m_window(std::move(window)) { }
    const std::shared_ptr<Window>& window() const { return m_window; }

private:
    friend class Application;
    std::shared_ptr<Window> m_window;
    std::optional<ModalResponse> m_response;
};

inline constexpr const char* kApplicationWillFinishLaunchingNotification = "NSApplicationWillFinishLaunchingNotification";
inline constexpr const char* kApplicationDidFinishLaunchingNotification = "NSApplicationDidFinishLaunchingNotification";
inline constexpr const char* kApplicationDidBecomeActiveNotification = "NSApplicationDidBecomeActiveNotification";
inline constexpr const char* kApplicationDidResignActiveNotification = "NSApplicationDidResignActiveNotification";
inline constexpr const char* kApplicationDidHideNotification = "NSApplicationDidHideNotification";
inline constexpr const char* kApplicationDidUnhideNotification = "NSApplicationDidUnhideNotification";

// The name under which the application class itself is registered.
inline constexpr const char* kApplicationClassName = "NSApplication";

class Application : public observation::Observable {
public:
    // The process's application, made on first use as an object of the principal class. Any thread.
    static Application& shared();
    // Makes a new application of the class registered as `className`
    // (Application itself when none is) and makes it the shared one; the one
    // it replaces lives on, since observers and callers may hold it. Main
    // thread; for applicationMain and tests.
    static Application& makeShared(std::string_view className);
    // Registers `make` as the maker of `className`'s objects in the object
    // runtime's class registry, a subclass of kApplicationClassName.
    static void registerApplicationClass(std::string className, std::function<std::unique_ptr<Application>()> make);
    // The principal class the main bundle names under "NSPrincipalClass", else kApplicationClassName.
    static std::string principalClassName();
    // The class name this object was made as.
    const std::string& className() const { return m_className; }

    ~Application() override;

    // The bundle's display name; nothing for a process without a bundle.
    std::optional<std::string> localizedName() const;
    void setLocalizedName(std::optional<std::string> name);
    // The kernel's name of this process.
    static std::string processName();

    // Becoming active (or resigning) is announced once, when the state changes.
    void activateIgnoringOtherApps(bool ignoring);
    int activationCount() const;
    void deactivate();
    // Hiding takes the application's windows from the screen's count of
    // visible ones and makes it inactive; unhide() brings it back and
    // activates it, unhideWithoutActivation() leaves activation alone.
    void hide();
    void unhide();
    void unhideWithoutActivation();
    bool isHidden() const;
    // Whether the application is active, as its member answers: the activation
    // state unless code replaced the member through isActiveHook().
    bool isActive() const { return isActiveHook()(*this); }
    static runtime::HookSlot<bool(const Application&)>& isActiveHook();

    bool hasKeyWindow() const;
    void setHasKeyWindow(bool hasKeyWindow);

    // What the user answers: the index of the button pressed (0, the first,
    // unless set), and whether the suppression box is ticked when shown.
    void setAlertResponse(int buttonIndex);
    int alertResponse() const;
    void setAlertSuppressionAnswer(bool suppressed);
    bool alertSuppressionAnswer() const;
    void recordAlert(AlertRecord alert);
    std::vector<AlertRecord> alerts() const;

    // Ends the application once its delegate (if any) answers Now: the
    // delegate hears it will end, then the hook runs when one is set
    // (tests), else exit(0). A Cancel keeps it running; a Later waits for
    // replyToApplicationShouldTerminate. Main thread.
    void terminate();
    // After a Later: true ends the application as a Now would, false keeps it.
    void replyToApplicationShouldTerminate(bool shouldTerminate);
    // Terminations the delegate cancelled (a Cancel, or a Later answered false).
    int cancelledTerminateCount() const;
    void setTerminateHook(std::function<void()> hook);
    int terminateCount() const;

    // Held by the application from here on; none clears it. Main thread.
    void setDelegate(std::shared_ptr<ApplicationDelegate> delegate);
    std::shared_ptr<ApplicationDelegate> delegate() const;
    // Main thread. Queues the delegate's did-finish-launching for the main
    // queue's first turn, then runs the main run loop until it is stopped
    // (an ending application never comes back). Answers 0.
    int run();
    // The launch as run() performs it from the main queue's first turn: the
    // delegate's will-finish-launching and its notice, then
    // postDidFinishLaunching(). An exception escaping one step goes to
    // reportException, and the next step runs.
    void finishLaunching();
    // The delegate's did-finish-launching, then its notice.
    virtual void postDidFinishLaunching();
    // What the application does with an exception it caught: logs it. A
    // subclass may report it elsewhere. Main thread.
    virtual void reportException(const std::exception& exception);
    // Asks the delegate whether to handle a reopen request; true without one.
    bool askDelegateToHandleReopen();

    ActivationPolicy activationPolicy() const;
    // False (and unchanged) for a prohibited application asked to be regular.
    // Goes through setActivationPolicyHook(), which a process may replace ("setActivationPolicy:").
    bool setActivationPolicy(ActivationPolicy policy) { return setActivationPolicyHook()(*this, policy); }
    static runtime::HookSlot<bool(Application&, ActivationPolicy)>& setActivationPolicyHook();

    // The events waiting, the first to be taken first. Posting at the start jumps the queue.
    void postEvent(Event event, bool atStart = false);
    // The first waiting event of `mask`, taken (dequeue) or left; waits on the
    // main run loop up to `timeout` (none: not at all) for one to be posted.
    std::optional<Event> nextEventMatchingMask(EventMask mask, std::optional<dispatch::Duration> timeout, bool dequeue = true);
    // The next drag or release of a left-button press that a tracking loop
    // follows. Without a display everything of a click is queued together,
    // and what the queue holds is all there is; on a real display a person
    // holds the button while the press is delivered, and the loop waits for
    // the release (up to half a minute between two events).
    std::optional<Event> nextLeftMouseTrackingEvent();
    void discardEventsMatchingMask(EventMask mask);
    // The event being sent now.
    std::optional<Event> currentEvent() const;
    // `body` runs with `event` as the current event, as it is while a tracking loop (a resize drag) handles it.
    void runWithCurrentEvent(const Event& event, const std::function<void()>& body);
    // Passes the local monitors, then delivers to the event's window; a mouse
    // down orders its window front and makes it key unless preventWindowOrdering() was asked during it.
    // The event queue sends through this member, so an override sees each event first.
    virtual void sendEvent(const Event& event);
    // During a mouse down: its window keeps its place and key status.
    void preventWindowOrdering() { m_orderingPrevented = true; }
    // The window's own delivery of a mouse-down that came through sendEvent
    // brings it front and makes it key then, once (unless prevented or it
    // cannot become key at that moment); a window whose sendEvent never reaches
    // the delivery is brought front after it.
    void finishClickOrdering(Window& window);
    // The main menu's key equivalents: the handler answers whether an item
    // took the event. No menu (false) unless set. Main thread.
    void setMainMenuKeyEquivalents(std::function<bool(const Event&)> handler) { m_mainMenuKeyEquivalents = std::move(handler); }
    bool mainMenuPerformKeyEquivalent(const Event& event) const
    {
        return m_mainMenuKeyEquivalents && m_mainMenuKeyEquivalents(event);
    }

    // Runs the main run loop in its modal mode until stopModal (kModalResponseStop
    // or the code) or abortModal (kModalResponseAbort).
    ModalResponse runModalForWindow(const std::shared_ptr<Window>& window);
    void stopModal() { stopModalWithCode(kModalResponseStop); }
    void stopModalWithCode(ModalResponse code);
    void abortModal() { stopModalWithCode(kModalResponseAbort); }
    std::shared_ptr<ModalSession> beginModalSessionForWindow(const std::shared_ptr<Window>& window);
    // Serves what is ready once: kModalResponseContinue while the session lasts, else how it was stopped.
    ModalResponse runModalSession(const std::shared_ptr<ModalSession>& session);
    void endModalSession(const std::shared_ptr<ModalSession>& session);
    // The window of the innermost modal run or session; observable as "modalWindow".
    std::shared_ptr<Window> modalWindow() const;

    // Set, every window of the application is sent update() once, when the
    // main run loop has served what is ready and is about to wait (in any
    // common mode); the flag then clears. Cleared before that, nothing is sent.
    void setWindowsNeedUpdate(bool needUpdate);
    bool windowsNeedUpdate() const { return m_windowsNeedUpdate; }
    // Every window of the application, in the order they were made, is sent update() now.
    void updateWindows();

    // The appearance views take when nothing above them sets one (aqua unless set).
    std::shared_ptr<const Appearance> effectiveAppearance() const;
    void setAppearance(std::shared_ptr<const Appearance> appearance);

    // The application's own settings (window frames and the like): the suite
    // named after its bundle, or the process when it has none.
    std::shared_ptr<defaults::UserDefaults> userDefaults() const;
    void setUserDefaults(std::shared_ptr<defaults::UserDefaults> defaults);

    // The application element's own accessibility attributes, as the
    // process reads and sets them, and as an assistive client (a test) sets
    // them from outside; none is set at launch.
    static constexpr const char* kEnhancedUserInterfaceAttribute = "AXEnhancedUserInterface";
    std::optional<foundation::Value> accessibilityAttributeValue(const std::string& attribute) const;
    void accessibilitySetValueForAttribute(foundation::Value value, const std::string& attribute);

    // Back to a fresh shell, for tests.
    void reset();

protected:
    Application();

private:
    bool applyActivationPolicy(ActivationPolicy policy);
    void post(const char* name);
    // Runs `step`, handing what it throws to reportException.
    void reporting(const std::function<void()>& step);
    void noteModalWindowChange(const std::function<void()>& change);
    bool isAdmittedWhileModal(const Event& event) const;
    // Queues one delivery of the waiting events in `mode`, unless one is queued there.
    void queueDelivery(const char* mode, std::weak_ptr<void>& queued);
    void deliverWaiting();
    void deliver(const Event& event);
    void finishTermination();

    mutable std::mutex m_mutex;
    std::optional<std::string> m_localizedName;   // Guarded by m_mutex.
    int m_activations = 0;                        // Guarded by m_mutex.
    bool m_active = false;                        // Guarded by m_mutex.
    bool m_hidden = false;                        // Guarded by m_mutex.
    bool m_hasKeyWindow = false;                  // Guarded by m_mutex.
    int m_alertResponse = 0;                      // Guarded by m_mutex.
    bool m_alertSuppression = false;              // Guarded by m_mutex.
    std::vector<AlertRecord> m_alerts;            // Guarded by m_mutex.
    std::function<void()> m_terminateHook;        // Guarded by m_mutex.
    int m_terminations = 0;                       // Guarded by m_mutex.
    int m_cancelledTerminations = 0;              // Guarded by m_mutex.
    bool m_terminateReplyPending = false;         // Guarded by m_mutex.
    std::shared_ptr<ApplicationDelegate> m_delegate;   // Guarded by m_mutex.
    ActivationPolicy m_activationPolicy = ActivationPolicy::Regular;   // Guarded by m_mutex.
    std::shared_ptr<const Appearance> m_appearance;                    // Guarded by m_mutex.
    std::shared_ptr<defaults::UserDefaults> m_userDefaults;            // Guarded by m_mutex.
    std::map<std::string, foundation::Value> m_accessibilityAttributes;  // Guarded by m_mutex.

    std::string m_className = kApplicationClassName;   // Set once, when made.

    // Main thread only.
    std::deque<Event> m_events;
    std::weak_ptr<void> m_defaultDelivery;   // Live while a delivery waits in the default mode.
    std::weak_ptr<void> m_modalDelivery;     // The same in the modal panel mode.
    std::vector<Event> m_currentEvents;   // Innermost last.
    bool m_orderingPrevented = false;
    // The mouse-down's window, while its ordering is still to come, and whether it was key as the click arrived.
    Window* m_clickOrderingWindow = nullptr;
    bool m_clickArrivedInKeyWindow = false;
    std::function<bool(const Event&)> m_mainMenuKeyEquivalents;
    std::vector<std::shared_ptr<ModalSession>> m_modalSessions;   // Innermost last.
    bool m_windowsNeedUpdate = false;
    std::weak_ptr<void> m_windowUpdate;   // Live while the update of the windows waits for the loop's pass to end.
};

// One alert: texts, style and buttons; shown modally or as a sheet on the key window.
class Alert {
public:
    // The first button's response; the n-th button answers this + n.
    static constexpr int kFirstButtonReturn = 1000;

    void setMessageText(std::string text) { m_record.messageText = std::move(text); }
    void setInformativeText(std::string text) { m_record.informativeText = std::move(text); }
    void setAlertStyle(std::string style) { m_record.style = std::move(style); }
    void addButton(std::string title) { m_record.buttons.push_back(std::move(title)); }
    const std::vector<std::string>& buttonTitles() const { return m_record.buttons; }
    // The button at `index` is shown as one that destroys something.
    void setHasDestructiveAction(size_t index, bool destructive = true);
    void setShowsSuppressionButton(bool shows) { m_record.showsSuppressionButton = shows; }
    // After the alert was answered: whether the user ticked the box (false when it was not shown).
    bool suppressionButtonState() const { return m_suppressed; }

    // Records the alert and answers the response scripted on the application:
    // kFirstButtonReturn for the first button, one more for each after it; an
    // alert without buttons has an "OK" button.
    int runModal();
    // Records it as a sheet on the key window; `completion` gets the response later, on the main queue.
    void beginSheetModal(std::function<void(int response)> completion);
    // Records it as a sheet on `window`.
    void beginSheetModalForWindow(const std::shared_ptr<Window>& window, std::function<void(int response)> completion);

private:
    int answer();

    AlertRecord m_record{"warning", "", "", {}, false};
    bool m_suppressed = false;
};

// The program's run: `delegate` becomes the shared application's, then the
// application runs (Application::run). Main thread, from main().
int applicationMain(int argc, char** argv, std::shared_ptr<ApplicationDelegate> delegate);
// The same for a program whose principal class sets its own delegate: the
// shared application is made of the principal class (unless it already is
// one), then it runs. The standard settings announce their changes from then on.
int applicationMain(int argc, char** argv);

} // namespace platform::appkit
