// QXWindow: the window motion, content fits that keep the top edge, the theme's redraw and the popovers shown from
// the window.
#include "QXWindow.h"

#include "QXFlexHostView.h"

#include <cmath>

#include "platform/Dispatch/Queue.h"
#include "platform/Observation/NotificationCenter.h"

#include "QXElement.h"
#include "QXFlexLayout.h"
#include "QXFocus.h"
#include "QXInfo.h"
#include "QXObjectFromInfo.h"
#include "QXMotion.h"
#include "QXPopover.h"
#include "QXView.h"

// Moves, sizes and fades a window through one motion made on first need, and keeps the content in
// step. A new content size passes through topKept() to become a frame, then through
// setFrameTarget(), which glides or jumps there. Fits start from frameTarget(), so one asked for
// during a glide builds on where the window will end. The theme observer registered here calls
// back into the window until the destructor removes it.
QXWindow::QXWindow(Key key, CGRect contentRect, platform::appkit::WindowStyleMask style)
    : Window(key, contentRect, style)
{
    // Heard on the main queue, after the post, whichever thread posted; a delivery
    // still queued when the window goes is skipped with the dropped token.
    m_themeObserver
        = platform::observation::NotificationCenter::defaultCenter().addObserver(QXThemeDidChangeNotification,
            nullptr, platform::dispatch::Queue::main(), [this](const auto&) { themeDidChange(); });
}

QXWindow::~QXWindow()
{
    platform::observation::NotificationCenter::defaultCenter().removeObserver(m_themeObserver);
    // The motion is shared and may be held elsewhere, so it is told to stop rather than just
    // released.
    if (m_motion)
        m_motion->cancel();
}

QXFocus& QXWindow::focus()
{
    if (!m_focus)
        m_focus = std::make_unique<QXFocus>(*this);
    return *m_focus;
}

std::vector<std::string> QXWindow::windowStyles() const
{
    // An empty list that was set still counts as set, and then even a key window gives no
    // "keyWindow".
    if (m_windowStyles)
        return *m_windowStyles;
    if (isKeyWindow())
        return {"keyWindow"};
    return {};
}

platform::Result<void> QXWindow::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    m_info = info;
    return {};
}

void QXWindow::loadContentView()
{
    if (!m_info)
        return;
    std::shared_ptr<QXInfo> content = m_info->childInfoForKey("qxContentView");
    if (!content) {
        if (auto children = m_info->childInfoArrayForKey("qxChildren"); children && !children->empty())
            content = children->front();
    }
    if (!content)
        return;
    auto view = vlObjectFromInfo<QXView>(content, "QXView");
    // Content that cannot be built leaves the present content view in place.
    if (!view)
        return;
    setContentView(*view);
}

QXMotion& QXWindow::motion()
{
    // shared_from_this() needs a window already owned by a shared pointer, so the constructor
    // cannot call this.
    if (!m_motion)
        m_motion = QXMotion::createForWindow(shared_from_this());
    return *m_motion;
}

bool QXWindow::animating() const
{
    return m_motion && m_motion->moving();
}

CGRect QXWindow::frameTarget() const
{
    return animating() ? m_motion->targetFrame() : frame();
}

void QXWindow::setFrameTarget(CGRect target, bool animated)
{
    auto& carrier = motion();
    if (!animated) {
        // The glide stops before the frame is set, or its next step could move the window off
        // again. Seeding afterwards makes the motion agree with the frame just set.
        carrier.cancel();
        setFrame(target);
        carrier.seedFrame(target);
        return;
    }
    // From wherever the window is now, which code may have set directly.
    if (!carrier.moving())
        carrier.seedFrame(frame());
    // A motion already moving was not reseeded above: it goes on from where it is, with only the
    // target changed.
    carrier.setTargetFrame(target, QXMotion::kFrameChannels);
}

CGSize QXWindow::contentLayoutSize() const
{
    const CGRect frame = contentLayoutUsesTarget() ? frameTarget() : this->frame();
    return contentRectForFrameRect(frame).size;
}

CGRect QXWindow::topKept(CGSize contentSize, CGRect from) const
{
    CGRect content = contentRectForFrameRect(from);
    // Window y grows upwards, so a new height has to move the origin. Content at y 100 with height
    // 300 has its top at 400; at height 200 its origin becomes 200 and the top stays at 400.
    // Working on the content rectangle leaves the title bar to the conversion back.
    const double top = CGRectGetMaxY(content);
    content.size = contentSize;
    content.origin.y = top - contentSize.height;
    return frameRectForContentRect(content);
}

bool QXWindow::requestContentFitOnAxes(unsigned axes, bool animated)
{
    auto* content = dynamic_cast<QXView*>(contentView().get());
    // Bits other than the two fit flags are ignored, and with neither flag set nothing is
    // measured.
    if (!content || !(axes & (kFitWidth | kFitHeight)))
        return false;
    const CGSize current = contentRectForFrameRect(frameTarget()).size;
    // A fitted axis is offered open space and the other its present length. With kFitHeight alone
    // on 400 by 300 content, the layout is offered 400 by kOpen; a measured height of 220.3 gives
    // 400 by 221.
    const CGSize offered = CGSizeMake(axes & kFitWidth ? QXFlexLayout::kOpen : current.width,
        axes & kFitHeight ? QXFlexLayout::kOpen : current.height);
    const CGSize measured = content->vlFlexLayout()->measure(offered);
    // Rounding up keeps a fraction of a point from being cut off the content.
    const CGSize fitted = CGSizeMake(axes & kFitWidth ? std::ceil(measured.width) : current.width,
        axes & kFitHeight ? std::ceil(measured.height) : current.height);
    // The comparison is with the target's size, so repeating a fit during its own glide returns
    // false and leaves the glide alone.
    if (CGSizeEqualToSize(fitted, current))
        return false;
    setFrameTarget(topKept(fitted, frameTarget()), animated);
    return true;
}

void QXWindow::restoreContentSize(CGSize size)
{
    setFrameTarget(topKept(size, frameTarget()), false);
}

void QXWindow::themeDidChange()
{
    if (!contentView())
        return;
    vlForViewAndSubviews(*contentView(), [](platform::appkit::View& view) {
        if (auto* element = vlHelperMaybe(view)) {
            // The flag has to be set before updateView() for this very update to be a full one.
            // Views without an element are only redrawn.
            element->setForceFullUpdate(true);
            element->updateView();
        }
        view.setNeedsDisplay(true);
    });
}

void QXWindow::addPopover(const std::shared_ptr<QXPopover>& popover)
{
    if (!popover)
        return;
    for (const auto& held : m_popovers)
        if (held.lock() == popover)
            return;
    m_popovers.push_back(popover);
}

void QXWindow::removePopover(const std::shared_ptr<QXPopover>& popover)
{
    std::erase_if(m_popovers, [&](const std::weak_ptr<QXPopover>& held) {
        auto live = held.lock();
        // Removal also sweeps out entries whose popovers are gone; given null, it does only that.
        return !live || live == popover;
    });
}

std::vector<std::shared_ptr<QXPopover>> QXWindow::popovers() const
{
    std::vector<std::shared_ptr<QXPopover>> live;
    for (const auto& held : m_popovers)
        if (auto popover = held.lock())
            live.push_back(popover);
    return live;
}

void QXWindow::hideAttachedPopovers()
{
    // Hiding may run code that adds or removes popovers: work on a copy.
    for (const auto& popover : popovers()) {
        if (popover->isShown() && popover->state() == QXPopover::kStateAttached) {
            // Marked before it is hidden, so code that runs on the hiding can already tell the
            // parent caused it.
            popover->setClosedByParent(true);
            popover->setShown(false);
        }
    }
}

void QXWindow::setAlphaValue(CGFloat alpha, bool animated)
{
    if (animated) {
        auto& carrier = motion();
        // From the alpha the window shows, which code may have set directly.
        if (!carrier.moving())
            carrier.setTarget(alphaValue(), QXMotion::kOpacity, false);
        carrier.setTarget(alpha, QXMotion::kOpacity, true);
        return;
    }
    // Only a motion that already exists is told; a plain set does not create one. Without this a
    // fade under way would go on towards its old alpha.
    if (m_motion)
        m_motion->setTarget(alpha, QXMotion::kOpacity, false);
    // This is the one-argument setter of the base window, not a call back into this method.
    setAlphaValue(alpha);
}

void QXWindow::vlSetChildren(const QXChildren& children)
{
    for (const auto& child : children) {
        // Children that are not views are passed over; if none is a view, the content view stays
        // as it was.
        if (auto view = std::dynamic_pointer_cast<platform::appkit::View>(child)) {
            setContentView(view);
            return;
        }
    }
}

void QXWindow::performEndOfEventPass()
{
    // A pass may mark hosts below it; each is visited after the host above it has run.
    std::vector<std::shared_ptr<platform::appkit::View>> pending;
    if (auto content = contentView())
        pending.push_back(std::move(content));
    while (!pending.empty()) {
        // The list holds shared pointers, so a waiting view stays alive even if a layout pass
        // takes it out of the window.
        auto view = std::move(pending.back());
        pending.pop_back();
        if (auto* host = dynamic_cast<QXFlexHostView*>(view.get()))
            host->layoutIfNeeded();
        // Read after the host's layout, so subviews which that pass added are visited too.
        const auto& subviews = view->subviews();
        // Pushed in reverse because the last entry is taken first: for subviews A and B, A and
        // everything below it come before B.
        pending.insert(pending.end(), subviews.rbegin(), subviews.rend());
    }
}

void QXWindow::prepareContentSize()
{
    auto* content = dynamic_cast<QXView*>(contentView().get());
    if (!content)
        return;
    const CGSize size = contentLayoutSize();
    // The frame size comes first, then the flex layout within it, then the subtree, so each step
    // works from sizes already settled.
    content->setFrameSize(size);
    content->vlFlexLayout()->layoutInBounds(CGRectMake(0, 0, size.width, size.height));
    content->layoutSubtreeIfNeeded();
}
