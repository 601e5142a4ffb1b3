// TNQXListView: the per-frame row build budget shared by every list, the deferred pass on the next frame, the
// visible rectangle the scroll view reports, layout, the frame's size, parking, and the content height shown.
#include "TNQXListView.h"

#include <algorithm>
#include <cmath>

#include "platform/AppKit/ScrollView.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"
#include "platform/QuartzCore/DisplayLink.h"
#include "platform/QuartzCore/MediaTime.h"

#include "QXElement.h"
#include "QXFlexLayout.h"
#include "QXListItemView.h"
#include "QXMotion.h"
#include "QXScrollView.h"
#include "RowRevealClipper.h"
#include "TNQXListServices.h"

using platform::appkit::View;
using platform::quartz::DisplayLink;

namespace {

// One frame of row building for the whole process; only the main thread touches it.
struct BuildFrame {
    double start = 0;
    bool needsStart = true;
    int built = 0;
    std::shared_ptr<DisplayLink> endLink;
};

BuildFrame& buildFrame()
{
    static auto& frame = *new BuildFrame;
    return frame;
}

// The display link of the window's screen, else of the main screen; none without a screen.
std::shared_ptr<DisplayLink> windowDisplayLink(const platform::appkit::Window& window, DisplayLink::Callback callback)
{
    auto screen = window.screen();
    if (!screen)
        screen = platform::appkit::Screen::mainScreen();
    return screen ? screen->displayLink(std::move(callback)) : nullptr;
}

} // namespace

int TNQXListView::rowsBuiltInFrame()
{
    return buildFrame().built;
}

bool TNQXListView::buildFrameRunning()
{
    return !buildFrame().needsStart;
}

void TNQXListView::noteRowBuiltInFrame()
{
    ++buildFrame().built;
}

void TNQXListView::endBuildFrame()
{
    auto& frame = buildFrame();
    frame.start = 0;
    frame.needsStart = true;
    if (auto link = std::move(frame.endLink))
        link->invalidate();
}

bool TNQXListView::mayBuildRowNow()
{
    if (m_rowBuildBudget <= 0 || m_buildsRowsNow)
        return true;
    const double now = CACurrentMediaTime();
    auto& frame = buildFrame();
    if (frame.needsStart) {
        frame.start = now;
        frame.needsStart = false;
        frame.built = 0;
        auto window = this->window();
        // The link's own callback ends the frame at the next display frame of the list's screen.
        frame.endLink = window ? windowDisplayLink(*window, [](DisplayLink&) { endBuildFrame(); }) : nullptr;
        if (!frame.endLink)
            platform::dispatch::Queue::main()->async([] { endBuildFrame(); });
        return true;
    }
    if (frame.built == 0)
        return true;
    return now - frame.start <= m_rowBuildBudget;
}

void TNQXListView::scheduleDeferredRowPass()
{
    auto window = this->window();
    if (m_deferredRowPassScheduled || !window)
        return;
    std::weak_ptr<TNQXListView> weak = std::static_pointer_cast<TNQXListView>(shared_from_this());
    m_deferredRowPassLink = windowDisplayLink(*window, [weak](DisplayLink&) {
        if (auto self = weak.lock())
            self->deferredRowPassFired();
    });
    m_deferredRowPassScheduled = m_deferredRowPassLink != nullptr;
}

void TNQXListView::deferredRowPassFired()
{
    if (m_deferredRowPassLink)
        m_deferredRowPassLink->invalidate();
    m_deferredRowPassLink.reset();
    m_deferredRowPassScheduled = false;
    endBuildFrame();
    if (!m_deferredRowKeys.empty() && window())
        placeRows(false);
}

void TNQXListView::vlVisibleRectChanged(CGRect rect)
{
    if (!m_parkedRows.empty()
        && (std::abs(CGRectGetMinY(rect) - CGRectGetMinY(m_parkedClip)) > kTolerance
            || std::abs(CGRectGetMaxY(rect) - CGRectGetMaxY(m_parkedClip)) > kTolerance))
        unparkRows();
    auto scroll = enclosingScrollView();
    if (scroll && scroll->documentView().get() == this) {
        if (m_hasScrollVisibleRect && std::abs(CGRectGetMinY(rect) - CGRectGetMinY(m_scrollVisibleRect)) > kTolerance)
            TNQXListServices::shared().cancelListScrollAnimations(*this);
        m_lastScrollTime = CACurrentMediaTime();
        m_scrollVisibleRect = rect;
        m_hasScrollVisibleRect = true;
        placeRows(false);
    }
    // Rows that follow their own visible part hear of it in the list's coordinates; the rest are looked into.
    std::function<void(View&)> forward = [&](View& view) {
        for (const auto& subview : std::vector<std::shared_ptr<View>>(view.subviews())) {
            if (subview->isHidden())
                continue;
            if (auto* follower = vlVisibleRectFollower(*subview))
                follower->vlVisibleRectChanged(rect);
            else
                forward(*subview);
        }
    };
    forward(*this);
}

void TNQXListView::layout()
{
    auto superview = this->superview();
    if (superview && std::abs(superview->bounds().size.width - frame().size.width) > 0)
        setFrameSize(CGSizeMake(superview->bounds().size.width, frame().size.height));
    if (std::abs(rowWidth() - m_heightsWidth) > 0) {
        recomputeGeometry();
        applyListFrame();
    }
    if (!m_isPlacingRows) {
        m_inLayout = true;
        placeRows(false);
        m_inLayout = false;
    }
    layOutRowContent();
    vlFlexLayout()->clearNeedsLayout();
    m_needsLayout = false;
}

void TNQXListView::layOutRowContent()
{
    for (const auto& subview : std::vector<std::shared_ptr<View>>(subviews())) {
        auto* markup = dynamic_cast<QXView*>(subview.get());
        if (subview->isHidden() || !markup)
            continue;
        const auto& flex = markup->vlFlexLayout();
        // A row's layout root is placed where the list put the row: laid out at the origin, it would take every
        // row there with it.
        if (flex->needsLayout())
            flex->layoutInBounds(subview->frame());
    }
}

void TNQXListView::viewFrameDidChange(CGRect oldFrame)
{
    QXDrawView::viewFrameDidChange(oldFrame);
    if (m_adjustingFrame)
        return;
    const CGRect now = frame();
    // What the scroll view shows of the list changes with the list's size, though its clip view does not move.
    if (auto scroll = std::dynamic_pointer_cast<QXScrollView>(enclosingScrollView()); scroll && scroll->documentView().get() == this)
        scroll->noteDocumentVisibleRectChanged();
    if (std::abs(now.size.width - oldFrame.size.width) > 0) {
        auto* helper = vlHelperMaybe(*this);
        auto* motion = helper ? helper->motionIfExists() : nullptr;
        // A glide of the list's height aimed at the old width would undo the new one.
        if (motion && motion->moving() && std::abs(motion->targetFrame().size.width - oldFrame.size.width) < kTolerance) {
            motion->cancel();
            m_adjustingFrame = true;
            setFrameSize(CGSizeMake(now.size.width, m_totalHeight));
            m_adjustingFrame = false;
        }
        m_needsLayout = true;
    }
    if (!m_pendingRevealKey)
        return;
    auto index = indexForKey(*m_pendingRevealKey);
    if (!index || *index >= m_tops.size())
        return;
    if (frame().size.height >= m_tops[*index] + m_heights[*index]) {
        m_pendingRevealKey.reset();
        scrollToRow(*index, m_displayedOnScreen, false);
    }
}

void TNQXListView::parkRowsOutsideVisibleRect()
{
    auto scroll = enclosingScrollView();
    if (!scroll || scroll->documentView().get() != this || !m_parkedRows.empty())
        return;
    const CGRect visible = placementRect();
    for (const auto& subview : subviews()) {
        if (subview->isHidden() || TNQXListServices::shared().isTransitionGhost(*subview))
            continue;
        if (!CGRectIntersectsRect(subview->frame(), visible)) {
            subview->setHidden(true);
            m_parkedRows.push_back(subview);
        }
    }
    m_parkedClip = visible;
}

void TNQXListView::unparkRows()
{
    auto parked = std::move(m_parkedRows);
    m_parkedRows.clear();
    for (const auto& row : parked) {
        if (row->superview().get() != this
            || std::find(m_recyclePool.begin(), m_recyclePool.end(), row) != m_recyclePool.end())
            continue;
        row->setHidden(false);
        if (auto* markup = dynamic_cast<QXView*>(row.get()))
            markup->vlFlexLayout()->markNeedsLayout();
    }
}

bool TNQXListView::hasMovingRows() const
{
    if (m_revealClipper && m_revealClipper->isRunning())
        return true;
    return std::any_of(subviews().begin(), subviews().end(), [](const std::shared_ptr<View>& subview) {
        auto* row = dynamic_cast<QXListItemView*>(subview.get());
        auto* motion = row ? row->vlHelper().motionIfExists() : nullptr;
        return motion && motion->moving();
    });
}

CGFloat TNQXListView::displayedContentHeight() const
{
    if (!isFlipped())
        return m_totalHeight;
    // Rows being uncovered or covered count only up to their group's edge.
    std::set<const View*> tracked;
    if (m_revealClipper) {
        for (const auto& view : m_revealClipper->trackedViews())
            tracked.insert(view.get());
    }
    CGFloat bottom = -1;
    bool moving = false;
    for (const auto& subview : subviews()) {
        auto* row = dynamic_cast<QXListItemView*>(subview.get());
        if (!row || row->isHidden() || tracked.contains(row))
            continue;
        bottom = std::max(bottom, CGRectGetMaxY(row->frame()));
        if (auto* motion = row->vlHelper().motionIfExists(); motion && motion->moving())
            moving = true;
    }
    const auto edge = m_revealClipper ? m_revealClipper->furthestUncoveredEdge() : std::nullopt;
    if (!edge && !moving)
        return m_totalHeight;
    if (edge)
        bottom = std::max(bottom, *edge);
    if (bottom < 0)
        return m_totalHeight;
    return std::ceil(std::max(bottom + m_bottomHeight + m_contentInsets.bottom, std::min(m_totalHeight, m_glideFromHeight)));
}
