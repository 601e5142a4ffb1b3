// QXWindow: the runtime's window for markup content: its styles, its frame carried by a motion, and content
// fits.
#pragma once

// Main queue only. The window's frame can glide to a target through a
// window motion (setFrameTarget); while it does, the window is animating()
// and, when contentLayoutUsesTarget() is set, its content lays out for the
// target's content size rather than for every size on the way. A content
// fit measures the content view's flex layout along the axes asked (1 the
// width, 2 the height), keeps the other length, and keeps the window's top
// edge where it is. View animations inside the window are off while
// viewAnimationsDisabled() is set. A theme change (QXThemeDidChangeNotification,
// from any thread) updates every markup view of the content afresh on the main queue.
// A window made from an info (QXWindowController::loadWindowFromInfo) is
// handed the info, then loads its content view from it, then is asked to
// observe theme changes; subclasses add their own part after the base's.
//
//     auto window = platform::appkit::Window::create<QXWindow>(CGRectMake(0, 0, 400, 300));
//     window->setContentView(host);
//     window->requestContentFitOnAxes(QXWindow::kFitHeight, true);   // glides to the content's height

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/AppKit/Window.h"
#include "platform/Foundation/Result.h"
#include "platform/Observation/NotificationCenter.h"

#include "QXColor.h"

class QXFocus;
class QXInfo;
class QXMotion;
class QXPopover;

// What vlSetChildren() is handed: views, and anything else markup may list.
using QXChildren = std::vector<std::shared_ptr<platform::appkit::Responder>>;

class QXWindow : public platform::appkit::Window {
public:
    static constexpr unsigned kFitWidth = 1;
    static constexpr unsigned kFitHeight = 2;

    QXWindow(Key key, CGRect contentRect,
        platform::appkit::WindowStyleMask style = platform::appkit::kWindowStyleMaskTitled);
    ~QXWindow() override;
    std::string className() const override { return "QXWindow"; }

    // The styles the window gives its content: those set, else "keyWindow" while it is key.
    std::vector<std::string> windowStyles() const;
    // Styles set here are what the content's top views inherit (in place of the appearance's).
    void setWindowStyles(std::vector<std::string> styles) { m_windowStyles = std::move(styles); }
    bool hasSetWindowStyles() const { return m_windowStyles.has_value(); }

    // The info the window was made from; none for a window code made.
    [[nodiscard]] virtual platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info);
    const std::shared_ptr<QXInfo>& vlInfo() const { return m_info; }
    // The content view from the info: its "qxContentView", else the first of
    // its "qxChildren"; a window whose info has neither keeps its content view.
    virtual void loadContentView();
    // Called once the content is loaded; the base already redraws on theme changes.
    virtual void observeThemeChanges() { }

    // While the window motion carries the frame.
    bool animating() const;
    // A subclass may answer otherwise for a while (its content laying out for the frame it shows).
    virtual bool contentLayoutUsesTarget() const { return m_contentLayoutUsesTarget; }
    void setContentLayoutUsesTarget(bool uses) { m_contentLayoutUsesTarget = uses; }
    // The frame the window is on its way to, or its frame when it is still.
    CGRect frameTarget() const;
    // Glides there on the window motion, or moves at once.
    virtual void setFrameTarget(CGRect frame, bool animated);
    // The motion that carries the frame, made on first use; none until then.
    QXMotion& motion();
    QXMotion* motionIfExists() const { return m_motion.get(); }
    // The content size the content lays out for: the target's while animating
    // with contentLayoutUsesTarget(), else the current one.
    CGSize contentLayoutSize() const;

    // The frame markup gives the window: set at once through setFrame, and read back.
    virtual void vlSetFrame(CGRect frame) { setFrame(frame, true); }
    virtual CGRect vlFrame() const { return frame(); }

    // Sizes the content to what its layout measures along `axes`; true when the size changes.
    bool requestContentFitOnAxes(unsigned axes, bool animated);
    // Gives the content `size` at once, the top edge kept, any glide stopped.
    void restoreContentSize(CGSize size);

    bool isLayerAnimationWindow() const override { return m_layerAnimation; }
    void setLayerAnimationWindow(bool layer) { m_layerAnimation = layer; }
    using Window::setAlphaValue;
    // Animated, the alpha glides there on the window motion's opacity spring;
    // otherwise it is set at once and a glide under way stops.
    virtual void setAlphaValue(CGFloat alpha, bool animated);
    // The window's children as markup lists them: the first view among them becomes the content view.
    virtual void vlSetChildren(const QXChildren& children);

    bool viewAnimationsDisabled() const { return m_viewAnimationsDisabled; }
    virtual void setViewAnimationsDisabled(bool disabled) { m_viewAnimationsDisabled = disabled; }
    // Whether the window is on screen.
    bool shown() const { return isVisible(); }

    // Every markup view of the content is updated in full and redrawn.
    void themeDidChange();

    // While the user drags the window (the window server's drag callbacks set it).
    bool windowIsDragging() const { return m_windowIsDragging; }
    void setWindowIsDragging(bool dragging) { m_windowIsDragging = dragging; }

    // The popovers shown from this window, held weakly (a closed one drops
    // out); adding one twice keeps one entry.
    void addPopover(const std::shared_ptr<QXPopover>& popover);
    void removePopover(const std::shared_ptr<QXPopover>& popover);
    std::vector<std::shared_ptr<QXPopover>> popovers() const;
    // Hides the popovers still attached, marking them closed by their parent; torn-off and pinned ones stay.
    virtual void hideAttachedPopovers();
    // Lays the content out at the content size it will show, before it is shown or measured.
    void prepareContentSize();
    // What the end of an event pass does, done at once, for code that changes
    // the content between passes (an animation's frames): every flex host of
    // the content marked for its deferred layout pass runs it now, outer ones
    // first. Virtual, so a window may add its own part after the base's.
    virtual void performEndOfEventPass();

    // The window's keyboard focus among the runtime's focus elements, made on first use.
    QXFocus& focus();

private:
    CGRect topKept(CGSize contentSize, CGRect frame) const;

    std::shared_ptr<QXMotion> m_motion;
    std::unique_ptr<QXFocus> m_focus;
    std::shared_ptr<QXInfo> m_info;
    std::optional<std::vector<std::string>> m_windowStyles;
    std::shared_ptr<platform::observation::NotificationCenter::Observer> m_themeObserver;
    std::vector<std::weak_ptr<QXPopover>> m_popovers;
    bool m_windowIsDragging = false;
    bool m_contentLayoutUsesTarget = false;
    bool m_layerAnimation = false;
    bool m_viewAnimationsDisabled = false;
};
