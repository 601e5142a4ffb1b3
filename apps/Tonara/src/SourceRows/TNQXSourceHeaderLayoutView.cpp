// TNQXSourceHeaderLayoutView: the nine cells' frames, the name's clip and fade, the expanded flag followed.
#include "TNQXSourceHeaderLayoutView.h"

#include <algorithm>
#include <cmath>

#include "platform/AppKit/Window.h"
#include "platform/QuartzCore/BasicAnimation.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/MediaTime.h"
#include "platform/QuartzCore/Transaction.h"

#include "MarkupAnimationTempo.h"
#include "ObservedPublishers.h"
#include "QXFlexLayout.h"
#include "QXElement.h"
#include "QXMotion.h"
#include "SetAlphaValueCancellingGlide.h"
#include "TNAnimationStatus.h"
#include "TNQXMainPopoverWindow.h"
#include "TNQXPopoverColumns.h"
#include "TNQXWidthTransition.h"
#include "WindowMode.h"

using platform::quartz::Transaction;

namespace {

constexpr double kLeadingInset = 15;
constexpr double kGap = 10;
constexpr double kTitleFrameWidth = 120;
constexpr double kAlertFrameWidth = 16;
constexpr double kHeights[TNQXSourceHeaderLayoutView::kCells] = {28, 25, 28, 28, 20, 24, 20, 24, 24};

// The window mode lives as long as the process; the publisher holds its root weakly, so this one is never let go.
const std::shared_ptr<WindowMode>& sharedWindowModeRoot()
{
    static const auto& root = *new std::shared_ptr<WindowMode>(&WindowMode::shared(), [](WindowMode*) { });
    return root;
}

double expandedOpacity(bool expanded)
{
    return expanded ? 1 : 0;
}

// Inside an implicit-animation-free transaction.
template<typename Changes>
void withoutActions(Changes changes)
{
    Transaction::begin();
    Transaction::setDisableActions(true);
    changes();
    Transaction::commit();
}

} // namespace

platform::Result<void> TNQXSourceHeaderLayoutView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    if (auto base = QXDrawView::vlSetInfo(info); !base)
        return base;
    vlFlexLayout()->setCustom(true);
    setClipsToBounds(false);
    if (!m_observingWindowMode) {
        m_observingWindowMode = true;
        std::weak_ptr<TNQXSourceHeaderLayoutView> weak
            = std::static_pointer_cast<TNQXSourceHeaderLayoutView>(shared_from_this());
        m_windowModeObserver
            = observedBoolPublisher([](WindowMode& mode) { return mode.windowExpanded(); }, sharedWindowModeRoot())
                  .sink([weak](bool expanded) {
                      if (auto header = weak.lock())
                          header->windowExpandedDidChange(expanded);
                  });
    }
    return {};
}

void TNQXSourceHeaderLayoutView::layoutChildren(
    const std::vector<std::shared_ptr<platform::appkit::View>>& children, CGRect rect, bool animated)
{
    if (children.size() < kCells)
        return;
    const TNQXColumnMetrics metrics = popoverColumnMetrics(rect.size.width);
    const double columns[kCells] = {10, 10, 25, metrics.titleWidth, 178, 24, 15 * metrics.alertFraction,
        metrics.wideColumnWidth, 24};
    const bool animates = animated && TNAnimationStatus::gateIsOpen();
    double x = CGRectGetMinX(rect) + kLeadingInset;
    for (size_t index = 0; index < kCells; ++index) {
        platform::appkit::View& child = *children[index];
        double width = std::max(0.0, columns[index]);
        if (index == kTitleCell)
            width = kTitleFrameWidth;
        else if (index == kAlertCell)
            width = kAlertFrameWidth;
        const double height = kHeights[index];
        const CGRect frame = CGRectMake(x, std::floor(CGRectGetMidY(rect) - height / 2), width, height);
        // The name keeps still: its clip wipes it in instead.
        const bool animatesFrame = animates && index != kTitleCell;
        if (auto* markup = dynamic_cast<QXView*>(&child)) {
            // One pass places the cell and what it holds.
            QXFlexLayout& layout = *markup->vlFlexLayout();
            layout.setAnimateNextLayout(animatesFrame);
            layout.layoutInBounds(frame);
        } else {
            QXHelper::applyFrame(frame, child, animatesFrame);
        }
        if (index == kAlertCell)
            (void)setAlphaValueCancellingGlide(child, metrics.alertFraction);
        x += columns[index] + (index == kAlertCell ? kGap * metrics.alertFraction : kGap);
    }
    if (platform::quartz::Layer* title = titleLayer();
        title && !title->animationForKey(kTitleFadeKey) && title->opacity() != expandedOpacity(m_windowExpanded))
        updateTitleFade(false);
    updateTitleClip(metrics.titleWidth);
}

void TNQXSourceHeaderLayoutView::updateWidthProgress()
{
    const TNQXColumnMetrics metrics = popoverColumnMetrics(bounds().size.width);
    if (subviews().size() > kAlertCell)
        (void)setAlphaValueCancellingGlide(*subviews()[kAlertCell], metrics.alertFraction);
    updateTitleClip(metrics.titleWidth);
}

platform::quartz::Layer* TNQXSourceHeaderLayoutView::titleLayer() const
{
    if (subviews().size() <= kTitleCell)
        return nullptr;
    // The name draws into a layer of its own, which the clip and the fade act on.
    platform::appkit::View& title = *subviews()[kTitleCell];
    title.adoptBackingLayer();
    return title.layer().get();
}

void TNQXSourceHeaderLayoutView::updateTitleClip(double titleWidth)
{
    platform::quartz::Layer* title = titleLayer();
    if (!title)
        return;
    withoutActions([&] {
        const CGRect bounds = title->bounds();
        const double visible = std::clamp(titleWidth, 0.0, std::max(0.0, bounds.size.width));
        if (bounds.size.width <= visible) {
            title->setMask(nullptr);
            return;
        }
        if (!m_titleMask) {
            m_titleMask = platform::quartz::Layer::create();
            m_titleMask->setBackgroundColor(platform::graphics::Color {0, 0, 0, 1});
        }
        m_titleMask->setFrame(CGRectMake(bounds.origin.x, bounds.origin.y, visible, bounds.size.height));
        if (title->mask() != m_titleMask)
            title->setMask(m_titleMask);
    });
}

void TNQXSourceHeaderLayoutView::updateTitleFade(bool animated)
{
    if (!titleLayer())
        return;
    const std::shared_ptr<platform::quartz::Layer> title = subviews()[kTitleCell]->layer();
    const double target = expandedOpacity(m_windowExpanded);
    const double current = title->animationKeys().empty() ? title->opacity() : title->presentation(CACurrentMediaTime()).opacity;
    withoutActions([&] { title->setOpacity(target); });
    if (!animated || current == target) {
        title->removeAnimationForKey(kTitleFadeKey);
        return;
    }
    auto fade = platform::quartz::BasicAnimation::animationWithKeyPath("opacity");
    fade->setFromValue(current);
    fade->setToValue(target);
    fade->setDuration(std::abs(target - current) * std::chrono::duration<double>(TNAnimationStatus::slowMotionDuration()).count());
    fade->setTimingFunction(platform::quartz::TimingFunction::easeInEaseOut());
    std::weak_ptr<TNQXSourceHeaderLayoutView> weakView
        = std::static_pointer_cast<TNQXSourceHeaderLayoutView>(shared_from_this());
    std::weak_ptr<platform::quartz::Layer> weakLayer = title;
    // A fade cut short by another change leaves the layer where the flag says, without animation.
    Transaction::begin(std::nullopt, [weakView, weakLayer] {
        auto view = weakView.lock();
        auto layer = weakLayer.lock();
        if (view && layer && !layer->animationForKey(kTitleFadeKey)
            && layer->opacity() != expandedOpacity(view->windowExpanded()))
            view->updateTitleFade(false);
    });
    title->addAnimation(fade, kTitleFadeKey);
    Transaction::commit();
}

void TNQXSourceHeaderLayoutView::windowExpandedDidChange(bool expanded)
{
    const bool changed = expanded != m_windowExpanded;
    m_windowExpanded = expanded;
    if (changed) {
        const bool animate = m_hasSeenWindowMode && TNAnimationStatus::gateIsOpen();
        bool animated = false;
        const std::shared_ptr<platform::appkit::Window> shownIn = window();
        if (dynamic_cast<TNQXMainPopoverWindow*>(shownIn.get()) && TNQXWidthTransition::canAnimate(shownIn.get())) {
            // The popover's width change moves every cell; the header adds no spring of its own.
            animated = animate;
        } else if (animate) {
            const QXSpring spring = MarkupAnimationTempo::modifierSpring();
            vlFlexLayout()->setAnimateNextLayout(true);
            QXMotion& motion = vlHelper().motion();
            MarkupAnimationTempo::setSpring(motion, spring);
            if (MarkupAnimationTempo::shiftAloneHeld())
                MarkupAnimationTempo::stampSpring(motion, spring);
            animateNextLayout(*this, spring);
            animated = shownIn != nullptr;
        }
        updateTitleFade(animated);
        vlFlexLayout()->markNeedsLayout();
    } else if (!m_hasSeenWindowMode) {
        vlFlexLayout()->markNeedsLayout();
    }
    m_hasSeenWindowMode = true;
}
