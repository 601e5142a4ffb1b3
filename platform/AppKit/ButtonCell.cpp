// platform::appkit::ButtonCell: the states a click goes through and the size a button's content needs.
#include "platform/AppKit/ButtonCell.h"

#include <algorithm>
#include <cmath>

#include "platform/AppKit/TextField.h"

namespace platform::appkit {

// Holds a button's state as 1, 0 or -1 and works out its size and the places of its parts from the
// same switch constants. Sizing and layout both ask showsTitle(), so a cell without a visible
// title is measured and drawn as a lone box.
void ButtonCell::setAllowsMixedState(bool allows)
{
    m_allowsMixedState = allows;
    if (!allows && m_state < 0)
        m_state = 1;
}

void ButtonCell::setState(int64_t state)
{
    if (state > 0)
        m_state = 1;
    else if (state < 0)
        m_state = m_allowsMixedState ? -1 : 1;
    else
        m_state = 0;
}

int64_t ButtonCell::nextState() const
{
    // With mixed allowed the cycle is 1, 0, -1, 1; without it, 0 goes straight to 1.
    if (m_state == 1)
        return 0;
    if (m_state == 0 && m_allowsMixedState)
        return -1;
    return 1;
}

bool ButtonCell::showsTitle() const
{
    return m_imagePosition != CellImagePosition::ImageOnly && !m_title.empty();
}

CGSize ButtonCell::cellSize() const
{
    CGSize title = CGSizeZero;
    if (showsTitle()) {
        const CGSize measured = TextField::measure(m_title, effectiveFont());
        title = {std::ceil(measured.width), std::ceil(measured.height)};
    }
    if (m_type != ButtonType::Switch)
        return title;
    // The box with margins is 14 + 2 * 2 = 18, so a title measured at 30.2 by 15.5 gives 18 + 4 +
    // 31 = 53 wide and 18 high.
    const CGFloat box = kSwitchBoxSize + 2 * kSwitchBoxMargin;
    if (!showsTitle())
        return {box, box};
    return {box + kSwitchTitleGap + title.width, std::max(box, title.height)};
}

CGRect ButtonCell::switchBoxRect(CGRect bounds) const
{
    const CGFloat y = std::round((bounds.size.height - kSwitchBoxSize) / 2);
    const CGFloat x = showsTitle() ? kSwitchBoxMargin : std::round((bounds.size.width - kSwitchBoxSize) / 2);
    return CGRectMake(bounds.origin.x + x, bounds.origin.y + y, kSwitchBoxSize, kSwitchBoxSize);
}

CGRect ButtonCell::titleRect(CGRect bounds) const
{
    if (!showsTitle())
        return CGRectZero;
    const CGFloat x = m_type == ButtonType::Switch ? kSwitchBoxSize + 2 * kSwitchBoxMargin + kSwitchTitleGap : 0;
    // The title starts 22 in for a switch; bounds narrower than that give width 0, not a negative
    // one.
    return CGRectMake(bounds.origin.x + x, bounds.origin.y, std::max<CGFloat>(0, bounds.size.width - x), bounds.size.height);
}

} // namespace platform::appkit
