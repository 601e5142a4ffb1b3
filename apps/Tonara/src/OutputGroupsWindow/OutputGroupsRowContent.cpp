// OutputGroupsRowContent: the two rows' icon slot, name label and stack.
#include "OutputGroupsRowContent.h"

#include "QXMarkupAxis.h"
#include "QXMarkupLabel.h"
#include "TNQXRowMarkup.h"

namespace {

using platform::foundation::Value;

constexpr int64_t kDenyHitTestWithSubtree = 2;

// The default text painter is the one the name wants: content-coloured, 13 points regular, leading, centred, cut at
// the tail.
QXMarkupNode nameLabel()
{
    return QXMarkupLabel::label("")
        .valueKey(Value("name"))
        .attribute("qxFontLocked", true)
        .attribute("qxForegroundStyleLocked", false)
        .grow(1);
}

QXMarkupNode row(QXMarkupNode label)
{
    return QXMarkupNode::stack("hstack", "left", MarkupDictionary {{"w", markupCGFloat(8)}}, "x", {},
        {TNQXRowMarkup::iconSlot("iconImage", "deviceConnecting"), std::move(label)});
}

} // namespace

QXMarkupNode makeGroupRowContent()
{
    return row(nameLabel().attribute("qxDenyHitTest", markupInteger(kDenyHitTestWithSubtree)))
        .padding(10, 0, 10, 0, 0, 0)
        .stretch(QXMarkupAxis::both);
}

QXMarkupNode makeMemberRowContent()
{
    return row(nameLabel().minWidth(0)).stretch(QXMarkupAxis::both);
}
