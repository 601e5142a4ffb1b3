// TNQXWindowController: the base of the application's standalone markup windows: their infos registered at launch,
// the window's look, its size fitted to its content, its first placement, a saved frame, the animation gate, and the
// window's state reported to the subclass.
#pragma once

// Main thread. A subclass describes its window once (windowMarkup(), under
// windowMarkupKey(); both answered alike by every instance of the class),
// names the model its content binds to and overrides the hand-off points.
// The window is a TNQXWindow. Animations inside it stay off while the
// process was launched without animations, Reduce Motion is on or VoiceOver
// runs. Its owner calls teardown() before it lets the controller go: the
// last report (visible no more) needs the subclass still alive, which a
// destructor cannot reach.
//
//     TNQXWindowController::registerWindowMarkups();   // at will-finish-launching
//     auto controller = TNOutputGroupsWindowController::create();
//     (void)controller->loadWindowFromInfo(QXInfo::infoForKey("TNOutputGroupsWindow"));
//     controller->showWindow(nullptr);
//     ...
//     controller->teardown();

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/AppKit/Event.h"
#include "platform/Foundation/Geometry.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/Observation/Observable.h"

#include "QXWindowController.h"
#include "QXWindowMarkup.h"

class QXModelBase;

class TNQXWindowController : public QXWindowController, public std::enable_shared_from_this<TNQXWindowController> {
public:
    using Window = platform::appkit::Window;
    using Event = platform::appkit::Event;

    // What was last told to the subclass.
    struct ReportedWindowState {
        bool isVisible = false;
        bool isAppActive = false;
        std::optional<std::string> frontmostBundleID;
        bool operator==(const ReportedWindowState&) const = default;
    };

    // A controller class as the launch registers it: its markup key and markup.
    struct MarkupClass {
        std::string name;
        std::optional<std::string> windowMarkupKey;
        std::optional<QXWindowMarkup> windowMarkup;
    };

    static constexpr const char* kDefaultMarkupKey = "QXWindowMarkup";
    static constexpr const char* kFatalNoWindow = "QX could not instantiate the window markup";
    // Where a window is first shown within its screen's visible frame (see MWAlignRectInRect).
    static constexpr CGFloat kFirstShowHorizontalFraction = 0.5;
    static constexpr CGFloat kFirstShowVerticalFraction = 0.6;

    TNQXWindowController();
    ~TNQXWindowController() override;

    // Once per process, at launch: the infos of the windows given, in order,
    // each key once, their content compiled only when a window loads it. With
    // none given, the Audio Devices and Output Groups windows; the application
    // adds its settings window (TNRegisterApplicationWindowMarkups).
    static void registerWindowMarkups();
    static void registerWindowMarkups(const std::vector<MarkupClass>& classes);
    static bool isMarkupKeyRegistered(const std::string& key);
    static void resetRegisteredKeysForTesting();
    // The window info of a markup: its seven window keys and the compiled content under "qxChildren".
    static std::shared_ptr<QXInfo> loadWindowMarkup(const std::string& key, const QXWindowMarkup& markup);
    // The animation gate: whether animations are off.
    static bool animationsOff();

    // Class-level answers.
    virtual bool usesWindowMarkup() const { return false; }
    virtual std::optional<QXWindowMarkup> windowMarkup() const { return std::nullopt; }

    // The hand-off points.
    virtual std::shared_ptr<QXModelBase> rootModel() const { return nullptr; }
    virtual std::optional<std::string> windowAutosaveName() const { return std::nullopt; }
    virtual void windowStateDidChange(Window&, bool /*isVisible*/, bool /*isAppActive*/,
        const std::optional<std::string>& /*frontmostBundleID*/)
    {
    }
    // Any window of the application became or stopped being key, or began or ended a sheet.
    virtual void windowKeyStateDidChange(Window&) { }
    virtual void windowWillHide(Window&) { }
    virtual bool handleKeyEquivalent(const Event&, Window&) { return false; }
    virtual std::optional<double> animationResizeTime(CGRect /*frame*/) { return std::nullopt; }

    // With a markup, the window is built from it (the given info is not used).
    [[nodiscard]] platform::Result<void> loadWindowFromInfo(const std::shared_ptr<QXInfo>& info) override;
    using QXWindowController::loadWindowFromInfo;
    void setupNewWindow() override;
    // Always shows with activation.
    void showWindow(const void* sender) override;
    void showWindow(bool activate);

    void fitWindowToContent(bool keepingResizableAxes);
    void setWindowContentSize(CGSize size);
    void updateContentMinSize();
    void reportWindowState(Window& window);
    // Removes the observers and, while the window was last reported visible,
    // tells the subclass once more that it is not (without storing it).
    void teardown();

    const std::shared_ptr<platform::appkit::View>& contentHost() const { return m_contentHost; }
    const std::optional<ReportedWindowState>& lastReportedWindowState() const { return m_lastReportedWindowState; }
    bool needsFirstShowPlacement() const { return m_needsFirstShowPlacement; }

private:
    void refreshModelAttachment(platform::appkit::View& content);
    void placeOnFirstShow(Window& window);
    void installWindowObservers(Window& window);
    void switchContentAnimationsOff();
    void relayoutContentHost();
    ReportedWindowState currentState(Window& window) const;
    CGSize contentMinSize(const Window& window) const;

    std::shared_ptr<platform::appkit::View> m_contentHost;
    std::vector<std::shared_ptr<platform::observation::NotificationCenter::Observer>> m_lifecycleObservers;
    std::shared_ptr<platform::observation::Observable::Observation> m_frontmostApplicationObserver;
    std::optional<ReportedWindowState> m_lastReportedWindowState;
    bool m_needsFirstShowPlacement = false;
    bool m_tornDown = false;
};
