// QXLabelView: the text's size from the fore painter, and the click value written back.
#include "QXLabelView.h"

#include <algorithm>
#include <cmath>

#include "QXElement.h"
#include "QXStringPainter.h"

platform::Result<void> QXLabelView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    // The base takes the info first; if it refuses, the click value and the displayed value stay
    // as they were.
    auto taken = QXDrawView::vlSetInfo(info);
    if (!taken)
        return taken;
    if (const auto* click = info->objectForKey("qxClickValue"))
        m_clickValue = *click;
    // Compiled markup gives a label's text as its default value.
    if (const auto* text = info->objectForKey("qxDefaultValue"); text && !vlHelper().displayValue())
        vlHelper().setDisplayValue(*text);
    return {};
}

std::optional<QXLabelView::Value> QXLabelView::displayValue() const
{
    return painterValue("qxForePainter");
}

CGSize QXLabelView::textSize(double width) const
{
    auto text = std::dynamic_pointer_cast<QXStringPainter>(painter("qxForePainter"));
    // Without a string painter there is no text to measure, so the desired size stands in, with
    // negative sides raised to 0.
    if (!text)
        return CGSizeMake(std::max(0.0, vlDesiredSize().width), std::max(0.0, vlDesiredSize().height));
    // A width that is zero, negative or not finite means no limit and is measured as 1e6; a width
    // of 120 is used as it is.
    const double room = std::isfinite(width) && width > 0 ? width : 1e6;
    return text->sizeWithValue(displayValue(), CGRectMake(0, 0, room, 1e6));
}

double QXLabelView::contentWidthForHeight(double)
{
    return textSize(QXFlexLayout::kOpen).width;
}

double QXLabelView::contentHeightForWidth(double width)
{
    return textSize(width).height;
}

bool QXLabelView::vlSetViewValue(const std::optional<Value>& value)
{
    if (!QXDrawView::vlSetViewValue(value))
        return false;
    // The content size is measured from the displayed value, so it is renewed only after the base
    // has accepted the new one.
    vlUpdateContentSize();
    return true;
}

void QXLabelView::mouseDown(const platform::appkit::Event& event)
{
    // A label with a click value handles the press itself by editing the model, and the base never
    // sees it. A refused edit is dropped silently.
    if (!m_clickValue) {
        QXDrawView::mouseDown(event);
        return;
    }
    (void)vlHelper().editModelValue(*m_clickValue, true);
}
