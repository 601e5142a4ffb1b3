// platform::appkit::Window and Panel: the application's windows: frame, level, collection behaviour, ordering,
// occlusion, the screen they are on, their content view, and the application's list of them.
#pragma once

// Windows draw no title bar here, so a window's frame and its content
// rectangle coincide. Windows are made through Window::create<T>(…), which
// gives them their content view and adds them to the application's window
// list (applicationWindows(), in creation order, while they live). A
// subclass takes the Key as its constructor's first parameter and passes it
// on. Main thread.
//
//     auto panel = Window::create<Panel>(CGRectMake(0, 0, 352, 149), kWindowStyleMaskNonactivatingPanel);
//     panel->setLevel(2006);
//     panel->orderFrontRegardless();

#include "platform/AppKit/View.h"
#include "platform/Foundation/Geometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::appkit {

class Screen;

using WindowLevel = int32_t;
inline constexpr WindowLevel kNormalWindowLevel = 0;
inline constexpr WindowLevel kFloatingWindowLevel = 3;
inline constexpr WindowLevel kMainMenuWindowLevel = 24;
inline constexpr WindowLevel kStatusWindowLevel = 25;
inline constexpr WindowLevel kPopUpMenuWindowLevel = 101;

using WindowStyleMask = uint64_t;
inline constexpr WindowStyleMask kWindowStyleMaskBorderless = 0;
inline constexpr WindowStyleMask kWindowStyleMaskTitled = 1 << 0;
inline constexpr WindowStyleMask kWindowStyleMaskNonactivatingPanel = 1 << 7;

using WindowCollectionBehavior = uint64_t;
inline constexpr WindowCollectionBehavior kWindowCollectionBehaviorCanJoinAllSpaces = 1 << 0;
inline constexpr WindowCollectionBehavior kWindowCollectionBehaviorMoveToActiveSpace = 1 << 1;
inline constexpr WindowCollectionBehavior kWindowCollectionBehaviorStationary = 1 << 4;
inline constexpr WindowCollectionBehavior kWindowCollectionBehaviorIgnoresCycle = 1 << 6;
inline constexpr WindowCollectionBehavior kWindowCollectionBehaviorFullScreenAuxiliary = 1 << 8;
inline constexpr WindowCollectionBehavior kWindowCollectionBehaviorCanJoinAllApplications = 1 << 18;

using WindowOcclusionState = uint64_t;
inline constexpr WindowOcclusionState kWindowOcclusionStateVisible = 1 << 1;

class Window : public std::enable_shared_from_this<Window> {
public:
    class Key {
        Key() = default;
        friend class Window;
    };

    template<typename T = Window, typename... Args>
    static std::shared_ptr<T> create(Args&&... args)
    {
        auto window = std::make_shared<T>(Key(), std::forward<Args>(args)...);
        window->didCreate();
        return window;
    }

    Window(Key, CGRect contentRect, WindowStyleMask style = kWindowStyleMaskTitled);
    virtual ~Window() = default;

    // The platform's name of the window's class ("NSWindow"); subclasses answer theirs.
    virtual std::string className() const { return "NSWindow"; }
    virtual bool canBecomeKeyWindow() const { return true; }
    virtual bool canBecomeMainWindow() const { return true; }

    uint32_t windowNumber() const { return m_number; }
    WindowStyleMask styleMask() const { return m_style; }
    void setStyleMask(WindowStyleMask style) { m_style = style; }

    CGRect frame() const { return m_frame; }
    // The content view takes the new size. `display` is recorded only: nothing is drawn here.
    void setFrame(CGRect frame, bool display = true);
    bool lastFrameChangeDisplayed() const { return m_displayed; }
    void setFrameOrigin(CGPoint origin) { setFrame(CGRectMake(origin.x, origin.y, m_frame.size.width, m_frame.size.height)); }

    const std::shared_ptr<View>& contentView() const { return m_contentView; }
    // The view takes the window's content size.
    void setContentView(std::shared_ptr<View> view);

    WindowLevel level() const { return m_level; }
    void setLevel(WindowLevel level) { m_level = level; }
    WindowCollectionBehavior collectionBehavior() const { return m_collectionBehavior; }
    void setCollectionBehavior(WindowCollectionBehavior behavior) { m_collectionBehavior = behavior; }

    bool isVisible() const { return m_visible; }
    void orderFront() { m_visible = true; }
    // Ordered front even when the application is not active.
    void orderFrontRegardless() { m_visible = true; }
    void orderOut() { m_visible = false; }

    // Visible while the window is ordered in, unless the window server (a test)
    // says that something covers it.
    WindowOcclusionState occlusionState() const;
    void setOcclusionState(std::optional<WindowOcclusionState> state) { m_occlusion = state; }

    // The screen holding the largest part of the frame; none when it is on none.
    std::shared_ptr<Screen> screen() const;

    CGRect convertRectToScreen(CGRect rect) const { return CGRectOffset(rect, m_frame.origin.x, m_frame.origin.y); }
    CGRect convertRectFromScreen(CGRect rect) const { return CGRectOffset(rect, -m_frame.origin.x, -m_frame.origin.y); }
    CGPoint convertPointToScreen(CGPoint point) const { return CGPointMake(point.x + m_frame.origin.x, point.y + m_frame.origin.y); }
    CGPoint convertPointFromScreen(CGPoint point) const { return CGPointMake(point.x - m_frame.origin.x, point.y - m_frame.origin.y); }

    CGFloat alphaValue() const { return m_alpha; }
    void setAlphaValue(CGFloat alpha) { m_alpha = alpha; }
    bool isOpaque() const { return m_opaque; }
    void setOpaque(bool opaque) { m_opaque = opaque; }
    bool hasShadow() const { return m_hasShadow; }
    void setHasShadow(bool hasShadow) { m_hasShadow = hasShadow; }
    bool ignoresMouseEvents() const { return m_ignoresMouseEvents; }
    void setIgnoresMouseEvents(bool ignores) { m_ignoresMouseEvents = ignores; }
    bool hidesOnDeactivate() const { return m_hidesOnDeactivate; }
    void setHidesOnDeactivate(bool hides) { m_hidesOnDeactivate = hides; }
    bool isAccessibilityElement() const { return m_accessibilityElement; }
    void setAccessibilityElement(bool element) { m_accessibilityElement = element; }

private:
    void didCreate();

    const uint32_t m_number;
    WindowStyleMask m_style;
    CGRect m_frame;
    bool m_displayed = true;
    std::shared_ptr<View> m_contentView;
    WindowLevel m_level = kNormalWindowLevel;
    WindowCollectionBehavior m_collectionBehavior = 0;
    bool m_visible = false;
    std::optional<WindowOcclusionState> m_occlusion;
    CGFloat m_alpha = 1;
    bool m_opaque = true;
    bool m_hasShadow = true;
    bool m_ignoresMouseEvents = false;
    bool m_hidesOnDeactivate = false;
    bool m_accessibilityElement = true;
};

// A panel: never the main window; floating and hiding on deactivation as set.
class Panel : public Window {
public:
    Panel(Key key, CGRect contentRect, WindowStyleMask style = kWindowStyleMaskTitled);
    std::string className() const override { return "NSPanel"; }
    bool canBecomeMainWindow() const override { return false; }

    bool isFloatingPanel() const { return m_floating; }
    void setFloatingPanel(bool floating);
    bool becomesKeyOnlyIfNeeded() const { return m_becomesKeyOnlyIfNeeded; }
    void setBecomesKeyOnlyIfNeeded(bool flag) { m_becomesKeyOnlyIfNeeded = flag; }

private:
    bool m_floating = false;
    bool m_becomesKeyOnlyIfNeeded = false;
};

// The application's windows that still live, in the order they were made.
std::vector<std::shared_ptr<Window>> applicationWindows();

} // namespace platform::appkit
