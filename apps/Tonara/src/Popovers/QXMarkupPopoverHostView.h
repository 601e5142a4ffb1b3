// QXMarkupPopoverHostView and QXMarkupTouchExpansionHostView: presentation hosts that show their content as a popover
// attached to themselves, to the status-bar button they sit in, or detached at the top right of the first screen.
#pragma once

// Main thread only. A true value builds a fresh popover from the content and
// the style (a TNQXMarkupPopoverWindow whose payload is a
// TNQXPopoverPayloadView) and shows it; a popover already shown, or a host
// hidden, presents nothing. Attaching: detached when the model's
// "qxPopoverDetachedKey" value is true (a child window without a target, its
// body 12 points in from the first screen's visible top right); else to the
// host in a QX window; else to the screen rectangle of the host, or of the
// bottom edge of the status-bar button it sits in. The first true value does
// not scroll the host into view; later ones do.
//
// A popover that hides by itself writes false back, and is taken down on the
// next turn of the run loop; until then, and after a left mouse-down until
// the button is released, a true value is refused and written back as false,
// so the click that closed the popover does not reopen it. A popover that
// cannot be presented (no window to present from, or markup that builds no
// popover) writes false back as well: the model never claims a presentation
// nobody sees.
//
// With "qxPinnedKey" the popover can be torn off (it then pins) and moved by
// its background, and the model's pinned value and the popover's pinned state
// follow each other; a model whose pinned value is absent is written only
// when the popover pins. A pinned popover survives its host leaving the window
// or being hidden. "QXMarkupPopoverLookAtPinned" for the host's base model, or
// a pointer selection of the host's model, brings a pinned popover forward
// once per turn of the main queue.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/AppKit/ClickGestureRecognizer.h"
#include "platform/Observation/NotificationCenter.h"

#include "QXMarkupPresentationHostView.h"

namespace platform::appkit {
class EventMonitor;
}
class QXMarkupPopoverWindow;

inline constexpr const char* QXMarkupPopoverLookAtPinnedNotification = "QXMarkupPopoverLookAtPinned";

class QXMarkupPopoverHostView : public QXMarkupPresentationHostView {
public:
    using Observer = platform::observation::NotificationCenter::Observer;

    static std::shared_ptr<QXMarkupPopoverHostView> create(CGRect frame = CGRectZero);
    explicit QXMarkupPopoverHostView(CGRect frame = CGRectZero) : QXMarkupPresentationHostView(frame) { }
    ~QXMarkupPopoverHostView() override;
    std::string className() const override { return "QXMarkupPopoverHostView"; }

    platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    bool vlSetViewValue(const std::optional<Value>& value) override;
    bool vlUpdateCustom() override;
    void viewDidHide() override;

    const std::shared_ptr<QXMarkupPopoverWindow>& popover() const { return m_popover; }
    const std::optional<std::string>& pinnedKey() const { return m_pinnedKey; }
    int preferredOrientation() const { return m_preferredOrientation; }
    bool appearsActive() const { return m_appearsActive; }
    const std::optional<std::string>& detachedKey() const { return m_detachedKey; }
    const std::optional<std::string>& popoverAccessibilityTitle() const { return m_popoverAccessibilityTitle; }
    const std::optional<std::string>& popoverAccessibilityTitleKey() const { return m_popoverAccessibilityTitleKey; }
    bool suppressPresentFromParentClick() const { return m_suppressPresentFromParentClick; }
    bool suppressPresentUntilMouseUp() const { return m_suppressPresentUntilMouseUp; }
    bool lookAtPending() const { return m_lookAtPending; }

    // The model's pinned value: a number's or Boolean's truth, false without a pinned key, model or such value.
    bool modelPinned();
    // Model to popover: the popover pins or unpins as the model says, unless a close into the target takes it over.
    void syncPinnedFromModel();
    // Popover to model: the pinned flag written when it differs (an absent value only for true).
    void writePinnedToModel(bool pinned);
    // A look at the pinned popover on the next turn of the main queue; several requests in one turn look once.
    void scheduleLookAtPinnedPopover();
    // A pointer selection of the model (not a key event, not a quiet selection) brings the pinned popover forward.
    void followModelSelection();
    // The popover goes without being hidden first; with reporting, false is written back.
    void tearDownPopover(bool reporting);
    // The body, inside its margins, 12 points in from the top right of the first screen's visible frame.
    void placeAtScreenTopRight();

protected:
    void hostDidLeaveWindow() override;
    void present() override;
    void dismiss() override;
    // The popover hid itself or was hidden: false written back, presenting refused until the run loop turns (and
    // after a left mouse-down until the button goes up), the popover taken down then.
    void popoverDidHide();
    void applyAnimationPolicy();

private:
    void observeEnclosingScrollViews();
    void removeScrollObservers();
    void endMouseUpSuppression();
    std::weak_ptr<QXMarkupPopoverHostView> weakSelf();

    std::shared_ptr<QXMarkupPopoverWindow> m_popover;
    std::optional<std::string> m_pinnedKey;
    int m_preferredOrientation = 1;
    bool m_appearsActive = false;
    std::optional<std::string> m_detachedKey;
    std::optional<std::string> m_popoverAccessibilityTitle;
    std::optional<std::string> m_popoverAccessibilityTitleKey;
    bool m_syncingPinnedFlag = false;
    std::optional<bool> m_modelWasSelected;
    bool m_lookAtPending = false;
    bool m_suppressPresentFromParentClick = false;
    bool m_suppressPresentUntilMouseUp = false;
    std::shared_ptr<platform::appkit::EventMonitor> m_mouseUpMonitor;
    std::vector<std::shared_ptr<Observer>> m_scrollObservers;
    std::shared_ptr<Observer> m_lookAtObserver;
};

// A popover host for touch: a direct-touch tap on it (system 27.0 and later) opens or closes the popover, and a
// closing popover writes nothing back. Its first subview's flex layout fills its bounds.
class QXMarkupTouchExpansionHostView : public QXMarkupPopoverHostView, public platform::appkit::GestureRecognizerDelegate {
public:
    static constexpr const char* kTapRecognizerName = "QXMarkupTouchExpansionHostView.tapGestureRecognizer";

    static std::shared_ptr<QXMarkupTouchExpansionHostView> create(CGRect frame = CGRectZero);
    explicit QXMarkupTouchExpansionHostView(CGRect frame = CGRectZero) : QXMarkupPopoverHostView(frame) { }
    std::string className() const override { return "QXMarkupTouchExpansionHostView"; }

    platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    void reportDismissed() override { }
    void tapRecognized(platform::appkit::GestureRecognizer& recognizer);
    bool gestureRecognizerShouldReceiveTouch(platform::appkit::GestureRecognizer& recognizer, const platform::appkit::Touch& touch) override;
    bool gestureRecognizerShouldBeRequiredToFailByGestureRecognizer(
        platform::appkit::GestureRecognizer& recognizer, platform::appkit::GestureRecognizer& other) override;
    void viewFrameDidChange(CGRect oldFrame) override;
    // The first subview's flex layout given the host's bounds, when both exist and the bounds are not empty.
    void layout();

    const std::shared_ptr<platform::appkit::ClickGestureRecognizer>& tapRecognizer() const { return m_tapRecognizer; }

private:
    std::shared_ptr<platform::appkit::ClickGestureRecognizer> m_tapRecognizer;
};

// What both the touch host and the sheet host do in layout: a first subview with a flex layout fills the bounds.
void QXLayoutHostedContent(platform::appkit::View& host);
