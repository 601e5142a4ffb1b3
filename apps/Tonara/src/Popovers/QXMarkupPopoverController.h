// QXMarkupPopoverController: a popover of markup belonging to a model, shown while the model's presented value is
// true, attached to one of the anchor views that show the model, and keeping the model's pinned value in step.
#pragma once

// Main thread only. The model's owner tells the controller when the two
// Boolean values change (presentedDidChange, pinnedDidChange); the controller
// writes them back itself when the user closes, pins or unpins the popover,
// and ignores the changes it makes (so nothing echoes). The popover is built
// on the first present; one that cannot be built logs a line and the
// presented value goes back to false. Without a usable anchor the popover
// shows pinned, centred on the main screen unless its torn-off frame is still
// on one. The click that closed a popover never reopens it: presents are
// refused until the next turn of the run loop, and until the left button is
// up again.
//
//     auto controller = QXMarkupPopoverController::make(model, "rowFace.popoverPresented",
//         "rowFace.popoverPinned", QXPopover::kOrientationRight, QXPopoverStyle::solidWindow(), content);
//     model->setPopoverPresented(true);
//     controller->presentedDidChange();

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/AppKit/Event.h"
#include "platform/Foundation/Geometry.h"
#include "platform/Observation/NotificationCenter.h"

#include "QXMarkupNode.h"
#include "QXPopoverStyle.h"
#include "TNGenieTarget.h"

class QXInfoElement;
class QXModelBase;
class QXWindow;
class TNQXMarkupPopoverWindow;
namespace platform::appkit {
class View;
class EventMonitor;
}

class QXMarkupPopoverController : public std::enable_shared_from_this<QXMarkupPopoverController> {
public:
    using View = platform::appkit::View;
    using Content = std::function<std::vector<QXMarkupNode>()>;

    static constexpr const char* kInfoKey = "QXMarkupPopoverController";
    static constexpr const char* kBuildFailureMessage = "QXMarkupPopoverController: failed to build the popover";
    // How far inside a screen a torn-off frame must still reach to count as on it.
    static constexpr CGFloat kOnScreenInset = 20;

    // The callbacks it installs hold it weakly: it lives in a shared pointer.
    static std::shared_ptr<QXMarkupPopoverController> make(const std::shared_ptr<QXModelBase>& model,
        std::string presentedKey, std::optional<std::string> pinnedKey, int preferredOrientation, QXPopoverStyle style,
        Content content);
    QXMarkupPopoverController(const std::shared_ptr<QXModelBase>& model, std::string presentedKey,
        std::optional<std::string> pinnedKey, int preferredOrientation, QXPopoverStyle style, Content content);
    ~QXMarkupPopoverController();
    QXMarkupPopoverController(const QXMarkupPopoverController&) = delete;
    QXMarkupPopoverController& operator=(const QXMarkupPopoverController&) = delete;

    std::shared_ptr<QXModelBase> model() const { return m_model.lock(); }
    const std::string& presentedKey() const { return m_presentedKey; }
    const std::optional<std::string>& pinnedKey() const { return m_pinnedKey; }
    int preferredOrientation() const { return m_preferredOrientation; }
    const QXPopoverStyle& style() const { return m_style; }
    // Always false: the popover looks key only while it or its parent is.
    bool appearsActive() const { return false; }

    const std::shared_ptr<TNQXMarkupPopoverWindow>& popover() const { return m_popover; }
    void setPopover(std::shared_ptr<TNQXMarkupPopoverWindow> popover) { m_popover = std::move(popover); }
    bool isShown() const;
    // Set before the first present: the body follows the content's size.
    bool contentResizes() const { return m_contentResizes; }
    void setContentResizes(bool resizes) { m_contentResizes = resizes; }
    bool usesAppKitTabOrder() const { return m_usesAppKitTabOrder; }
    void setUsesAppKitTabOrder(bool uses) { m_usesAppKitTabOrder = uses; }
    using TitleProvider = std::function<std::optional<std::string>()>;
    const TitleProvider& accessibilityTitle() const { return m_accessibilityTitle; }
    void setAccessibilityTitle(TitleProvider title) { m_accessibilityTitle = std::move(title); }
    using GenieFallback = std::function<std::optional<TNGenieTarget>()>;
    const GenieFallback& genieFallbackTarget() const { return m_genieFallbackTarget; }
    void setGenieFallbackTarget(GenieFallback fallback) { m_genieFallbackTarget = std::move(fallback); }

    // The model's values changed (changes the controller writes itself are ignored).
    void presentedDidChange();
    void pinnedDidChange();

    // The pending body position, else a torn-off popover's ("{x, y}" of the body's top left corner); none otherwise.
    std::optional<std::string> savedBodyPosition() const;
    // Kept for the next show; a shown, torn-off popover moves there at once.
    void restoreBodyPosition(const std::string& position);
    const std::optional<std::string>& pendingBodyPosition() const { return m_pendingBodyPosition; }
    // A shown, pinned popover is brought forward on the next turn of the main queue, once however often asked.
    void lookAtIfPinned();
    // Takes the popover, its element and observers down; the next present builds them anew.
    void invalidate();
    // Hides run without the window's hide animation while `block` runs.
    void withoutHideAnimation(const std::function<void()>& block);
    bool hidesWithoutAnimation() const { return m_hidesWithoutAnimation; }

    // The anchors: views that show the model and register while they are in a window and visible.
    void anchorDidAppear(const std::shared_ptr<View>& anchor);
    void anchorDidDisappear(const std::shared_ptr<View>& anchor);
    std::vector<std::shared_ptr<View>> anchors() const;
    std::shared_ptr<View> targetAnchor() const { return m_targetAnchor.lock(); }
    // For diagnostics: each anchor's place, window and whether it can be used.
    std::string anchorReport() const;
    static bool isUsableAnchor(const View& anchor);
    std::shared_ptr<View> firstUsableAnchor() const;
    // The side the popover opens on beside `anchor`.
    int orientationForAnchor(const std::shared_ptr<View>& anchor) const;
    // Where a close of the pinned popover goes: the anchor's visible part, else the fallback.
    std::optional<TNGenieTarget> genieTarget() const;

    // A mouse-down just closed the popover: presents are refused meanwhile.
    bool suppressesPresentFromParentClick() const { return m_suppressPresentFromParentClick; }
    bool suppressesPresentUntilMouseUp() const { return m_suppressPresentUntilMouseUp; }

    // Whether a change of selection now is the keyboard's (the current event is a key-down or key-up).
    static bool selectionFollowsKeyboard();
    // Runs `block` with the current event marked as quiet: selections it makes look at no pinned popover.
    static void selectQuietly(const std::function<void()>& block);
    // False for a key event or the event selectQuietly marked; true otherwise, also without an event.
    static bool selectionLooksAtPinnedPopover();

private:
    std::shared_ptr<TNQXMarkupPopoverWindow> ensurePopover();
    void presentPopover();
    void hidePopover();
    void popoverDidHide();
    void popoverStateDidChange(int state);
    void attachToAnchor(const std::shared_ptr<View>& anchor);
    void observeAnchorScrolling(const std::shared_ptr<View>& anchor);
    void removeScrollObservers();
    void placeDetachedPopover();
    void applyPendingBodyPosition();
    void setPopoverPinnedState(bool pinned);
    void releaseMouseUpSuppression();
    bool boolForKeyPath(const std::optional<std::string>& keyPath) const;
    void setBool(bool value, const std::optional<std::string>& keyPath);
    bool wantedPinned() const;

    std::weak_ptr<QXModelBase> m_model;
    std::string m_presentedKey;
    std::optional<std::string> m_pinnedKey;
    int m_preferredOrientation = 0;
    QXPopoverStyle m_style;
    Content m_content;
    std::unique_ptr<QXInfoElement> m_element;
    std::shared_ptr<QXModelBase> m_observedModel;
    std::shared_ptr<TNQXMarkupPopoverWindow> m_popover;
    bool m_contentResizes = false;
    std::vector<std::weak_ptr<View>> m_anchors;
    std::weak_ptr<View> m_targetAnchor;
    std::weak_ptr<QXWindow> m_hostWindow;
    std::vector<std::shared_ptr<platform::observation::NotificationCenter::Observer>> m_scrollObservers;
    GenieFallback m_genieFallbackTarget;
    TitleProvider m_accessibilityTitle;
    bool m_usesAppKitTabOrder = false;
    bool m_syncing = false;
    bool m_suppressPresentFromParentClick = false;
    bool m_suppressPresentUntilMouseUp = false;
    std::shared_ptr<platform::appkit::EventMonitor> m_mouseUpMonitor;
    bool m_lookAtPending = false;
    std::optional<std::string> m_pendingBodyPosition;
    bool m_hidesWithoutAnimation = false;
};
