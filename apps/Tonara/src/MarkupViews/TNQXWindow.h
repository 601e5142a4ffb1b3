// TNQXWindow: the window of the application's markup windows: content built from deferred markup, styles that
// follow key state, hand-off handlers for keys, Escape, frame animation and hiding, a visibility report, and
// accessibility answers for a window that hides its title bar.
#pragma once

// Main thread. The controller sets the handlers; a handler not set is
// skipped and the window's own behaviour applies, as it does while a sheet
// is attached. The styles the window gives its content are, in order, the
// appearance's, "increasedContrast" while that option is on, "keyWindow"
// while the window appears key (or holds its key appearance) and no markup
// sheet is presented on it, then the content's own; they are set again only
// when the list differs. Visibility is reported to the lifecycle handler
// each time it differs from what was reported last.
//
//     auto window = platform::appkit::Window::create<TNQXWindow>(CGRectMake(0, 0, 480, 360));
//     window->appCancelHandler = [&] { controller.close(); };
//     window->setContentStyles({"compact"});

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/AppKit/AccessibilityObject.h"
#include "platform/Observation/NotificationCenter.h"

#include "QXWindow.h"
#include "TNKeyStyledWindow.h"

class TNQXWindow : public QXWindow, public TNKeyStyledWindow {
public:
    using Event = platform::appkit::Event;
    using Window = platform::appkit::Window;

    // The name the window infos give this class.
    static constexpr const char* kClassName = "TNQXWindow";

    TNQXWindow(Key key, CGRect contentRect,
        platform::appkit::WindowStyleMask style = platform::appkit::kWindowStyleMaskTitled);
    ~TNQXWindow() override;
    std::string className() const override { return kClassName; }

    // Window infos naming kClassName make this class from now on.
    static void registerWindowClass();

    std::function<bool(const Event&, Window&)> appKeyDownHandler;
    std::function<bool(const Event&, Window&)> appKeyEquivalentHandler;
    std::function<std::optional<double>(CGRect frame)> appAnimationResizeTimeHandler;
    std::function<void(Window&, bool visible)> appWindowLifecycleHandler;
    std::function<void(Window&)> appWindowWillHideHandler;
    std::function<void()> appCancelHandler;

    void restyle();
    void refreshKeyStyle() override { restyle(); }
    const std::vector<std::string>& contentStyles() const override { return m_contentStyles; }
    void setContentStyles(std::vector<std::string> styles) override;
    // A markup sheet is presented on the window (set by the sheet host).
    bool sheetPresented() const { return m_sheetPresented; }
    void setSheetPresented(bool presented) { m_sheetPresented = presented; }
    // Keeps the key style while the window is not key (set by the sheet host).
    bool holdsKeyAppearance() const { return m_holdsKeyAppearance; }
    void setHoldsKeyAppearance(bool holds) { m_holdsKeyAppearance = holds; }

    platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    // Deferred content ("tnDeferredContentView") is compiled here, and made
    // into the content view; markup the renderer cannot make into a view
    // stops the process, since the window would have no content.
    void loadContentView() override;
    void observeThemeChanges() override;
    void setFrameTarget(CGRect frame, bool animated) override;
    void makeKeyAndOrderFront() override;
    void orderFrontRegardless() override;
    void orderOut() override;
    void close() override;
    void sendEvent(const Event& event) override;
    bool performKeyEquivalent(const Event& event) override;
    // Escape.
    virtual void cancelOperation(const void* sender);
    double animationResizeTime(CGRect frame) const override;
    // Reduce Motion and VoiceOver keep animations off whatever is asked; so does a launch without animations.
    void setViewAnimationsDisabled(bool disabled) override;
    void becomeKeyWindow() override;
    void resignKeyWindow() override;

    // What the window says of itself to assistive technologies: a sheet or a
    // window, a standard window when titled, and its title, else the title
    // its element was given, else the application's name.
    std::string accessibilityRole() const;
    std::optional<std::string> accessibilitySubrole() const;
    std::optional<std::string> accessibilityTitle() const;
    // The list row or control VoiceOver last landed on, while it lies in this
    // window; else the first responder when it is a view (or what it names,
    // QXAccessibilityFocusSupplying); else the window's element.
    std::shared_ptr<platform::appkit::AccessibilityObject> accessibilityFocusedUIElement() const;

private:
    void reportLifecycle();
    bool closesAtNormalLevel() const;

    std::shared_ptr<platform::observation::NotificationCenter::Observer> m_themeObserver;
    std::vector<std::string> m_contentStyles;
    std::optional<bool> m_lastReportedVisibility;
    bool m_sheetPresented = false;
    bool m_holdsKeyAppearance = false;
    bool m_closing = false;
};
