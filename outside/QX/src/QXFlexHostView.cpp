// QXFlexHostView: layout passes in the host's bounds, or in the window's content layout size.
#include "QXFlexHostView.h"

#include <cmath>
#include <optional>

#include "platform/Dispatch/Queue.h"

#include "QXElement.h"
#include "QXWindow.h"

namespace {

// The size of a "qxFrameRect" ({"x", "y", "w", "h"}); none unless both lengths are finite and not negative.
std::optional<CGSize> frameRectSize(const platform::foundation::Value* rect)
{
    if (!rect || !rect->isDictionary())
        return std::nullopt;
    auto length = [rect](const char* key) {
        const auto* value = rect->find(key);
        const double number = value && value->isNumber() ? value->doubleValue().value_or(-1) : -1;
        return std::isfinite(number) ? number : -1;
    };
    const double width = length("w");
    const double height = length("h");
    if (width < 0 || height < 0)
        return std::nullopt;
    return CGSizeMake(width, height);
}

} // namespace

platform::Result<void> QXFlexHostView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    auto taken = QXDrawView::vlSetInfo(info);
    if (!taken)
        return taken;
    if (auto framed = frameRectSize(info ? info->objectForKey("qxFrameRect") : nullptr))
        vlFlexLayout()->setSize(*framed);
    vlLayoutFlexNow();
    return {};
}

CGSize QXFlexHostView::vlDesiredSize() const
{
    const auto& layout = const_cast<QXFlexHostView*>(this)->vlFlexLayout();
    // A leaf's node measures its owner's content, which is this answer: it has none of its own.
    if (layout->children().empty() || layout->style().custom)
        return QXDrawView::vlDesiredSize();
    // In the room of the frame the markup gave it, open along a side it gave none. Measuring only
    // records the answer in the layout, which the next pass measures afresh.
    const CGSize framed = layout->size();
    const CGSize measured = layout->measure(CGSizeMake(
        framed.width > 0 ? framed.width : QXFlexLayout::kOpen, framed.height > 0 ? framed.height : QXFlexLayout::kOpen));
    auto finite = [](double length) { return std::isfinite(length) && length >= 0 ? length : -1.0; };
    return CGSizeMake(finite(measured.width), finite(measured.height));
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
