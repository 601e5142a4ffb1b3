// QXFlexHostView: layout passes in the host's bounds, or in the window's content layout size.
#include "QXFlexHostView.h"

#include "platform/Dispatch/Queue.h"

#include "QXElement.h"
#include "QXWindow.h"

platform::Result<void> QXFlexHostView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    auto taken = QXDrawView::vlSetInfo(info);
    if (!taken)
        return taken;
    vlLayoutFlexNow();
    return {};
}

void QXFlexHostView::vlLayoutFlexNow()
{
    // Laid out by the host above, as part of its tree.
    if (vlFlexLayout()->parent()) {
        if (auto outer = vlParent() ? vlParent()->vlHostView() : nullptr)
            outer->vlLayoutFlexNow();
        return;
    }
    CGSize size = bounds().size;
    auto* window = dynamic_cast<QXWindow*>(this->window().get());
    if (window && window->contentView().get() == this)
        size = window->contentLayoutSize();
    if (size.width <= 0 && size.height <= 0)
        return;
    vlFlexLayout()->layoutInBounds(CGRectMake(0, 0, size.width, size.height));
}

void QXFlexHostView::viewFrameDidChange(CGRect oldFrame)
{
    QXDrawView::viewFrameDidChange(oldFrame);
    if (CGSizeEqualToSize(oldFrame.size, frame().size))
        return;
    if (m_animateNextBoundaryChange) {
        m_animateNextBoundaryChange = false;
        vlFlexLayout()->setAnimateNextLayout(!vlHelper().animEffectivelyDisabled());
    }
    if (!vlFlexLayout()->parent())
        vlLayoutFlexNow();
}

void QXFlexHostView::setNeedsLayout(bool needs)
{
    m_needsLayout = needs;
    if (!needs || m_layoutQueued)
        return;
    m_layoutQueued = true;
    auto weak = std::weak_ptr<platform::appkit::View>(shared_from_this());
    platform::dispatch::Queue::main()->async([weak] {
        auto view = weak.lock();
        if (!view)
            return;
        auto& host = static_cast<QXFlexHostView&>(*view);
        host.m_layoutQueued = false;
        host.layoutIfNeeded();
    });
}

void QXFlexHostView::layoutIfNeeded()
{
    if (!m_needsLayout)
        return;
    m_needsLayout = false;
    layout();
}

void QXFlexHostView::layout()
{
    vlLayoutFlexNow();
}
