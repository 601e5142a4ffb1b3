// platform::appkit::StackView: the arranged views placed one after another.
#include "platform/AppKit/StackView.h"

#include <algorithm>

namespace platform::appkit {

void StackView::addArrangedSubview(const std::shared_ptr<View>& view)
{
    if (!view)
        return;
    // Taking out the earlier entry is what moves a view added again to the end instead of listing
    // it twice. Entries of destroyed views go in the same pass.
    std::erase_if(m_arranged, [&](const auto& weak) { return weak.lock() == view || weak.expired(); });
    m_arranged.push_back(view);
    if (view->superview().get() != this)
        addSubview(view);
}

std::vector<std::shared_ptr<View>> StackView::arrangedSubviews() const
{
    std::vector<std::shared_ptr<View>> views;
    for (const auto& weak : m_arranged) {
        // A view taken out of this stack is skipped although its entry stays; if it becomes a
        // subview here again while still alive, it is back at its old place in the order.
        if (auto view = weak.lock(); view && view->superview().get() == this)
            views.push_back(std::move(view));
    }
    return views;
}

std::vector<std::shared_ptr<View>> StackView::shownArrangedSubviews() const
{
    auto views = arrangedSubviews();
    std::erase_if(views, [](const auto& view) { return view->isHidden(); });
    return views;
}

// Two views of 40 by 20 and 60 by 30 in a row with spacing 8 and no insets need 108 by 30: lengths
// add up, with spacing before each view but the first, and the largest cross size counts.
CGSize StackView::arrangedFittingSize() const
{
    const bool row = m_orientation == UserInterfaceLayoutOrientation::Horizontal;
    CGFloat along = 0;
    CGFloat across = 0;
    const auto views = shownArrangedSubviews();
    for (size_t i = 0; i < views.size(); ++i) {
        const CGSize size = views[i]->frame().size;
        along += (row ? size.width : size.height) + (i ? m_spacing : 0);
        across = std::max(across, row ? size.height : size.width);
    }
    if (row)
        return {along + m_insets.left + m_insets.right, across + m_insets.top + m_insets.bottom};
    return {across + m_insets.left + m_insets.right, along + m_insets.top + m_insets.bottom};
}

// The setters only store their values, so call this after changing them, the views or their sizes.
// Hidden views keep the frame they had.
void StackView::layoutArrangedSubviews()
{
    const bool row = m_orientation == UserInterfaceLayoutOrientation::Horizontal;
    const CGRect area = CGRectMake(m_insets.left, m_insets.top, bounds().size.width - m_insets.left - m_insets.right,
        bounds().size.height - m_insets.top - m_insets.bottom);
    // Either centre value centres on the cross axis, whatever the orientation. In a row, a view 20
    // high in an area 50 high sits 15 below the area's origin value plus nothing else; other
    // alignments use the origin itself.
    const bool centred = m_alignment == LayoutAttribute::CenterY || m_alignment == LayoutAttribute::CenterX;
    CGFloat position = row ? area.origin.x : area.origin.y;
    for (const auto& view : shownArrangedSubviews()) {
        const CGSize size = view->frame().size;
        if (row) {
            const CGFloat y = centred ? area.origin.y + (area.size.height - size.height) / 2 : area.origin.y;
            view->setFrame(CGRectMake(position, y, size.width, size.height));
            position += size.width + m_spacing;
        } else {
            const CGFloat x = centred ? area.origin.x + (area.size.width - size.width) / 2 : area.origin.x;
            view->setFrame(CGRectMake(x, position, size.width, size.height));
            position += size.height + m_spacing;
        }
    }
}

} // namespace platform::appkit
