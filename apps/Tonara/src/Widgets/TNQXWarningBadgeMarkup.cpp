// TNQXWarningBadgeMarkup: the warning sign's two nodes and its badge frame.
#include "TNQXWarningBadgeMarkup.h"

#include "QXClasses.h"
#include "QXMarkupColor.h"
#include "QXMarkupPainter.h"
#include "QXMarkupSymbolOptions.h"

namespace {

// Neither the sign nor the bar takes clicks, so a button around the badge gets them all.
constexpr int64_t kDenyHitTestWithSubtree = 2;

} // namespace

// Builds the sign as two nodes that each refuse clicks on their own, so they behave alike whether
// a caller lays them out itself or takes them stacked in the badge's fixed frame.
std::vector<QXMarkupNode> warningTriangleMarkup()
{
    const QXMarkupPainter black = QXMarkupPainter().custom(QXClass("QXPainter")).fillColor(QXMarkupColor::hex(0, 100));
    const QXMarkupNode bar = QXMarkupNode::drawView()
                                 .attribute("qxBackPainter", QXMarkupPainter::make(black.attributes))
                                 .size(2, 10)
                                 .attribute("qxDenyHitTest", markupInteger(kDenyHitTestWithSubtree));
    QXMarkupSymbolOptions options;
    options.color = QXMarkupColor::catalog("warningYellow", 100);
    options.size = 15;
    const QXMarkupNode sign = QXMarkupNode::symbol("exclamationmark.triangle.fill", options)
                                  .size(20, 20)
                                  .attribute("qxDenyHitTest", markupInteger(kDenyHitTestWithSubtree));
    // The bar comes first so that it is drawn under the sign; the other way round it would cover
    // the exclamation mark.
    return {bar, sign};
}

QXMarkupNode warningBadgeMarkup(const std::optional<std::string>& accessibilityTitle)
{
    const std::vector<QXMarkupNode> sign = warningTriangleMarkup();
    // The sign is 20 wide in a frame of 15, so 5 of its width lies outside; with clipping off,
    // that part is still drawn.
    QXMarkupNode badge = QXMarkupNode::zstack(QXMarkupAlignment::centre(), [&] { return sign; })
                             .size(15, 20)
                             .attribute("qxClipsToBounds", false)
                             .flexOffset(0.5, 0);
    // Tests for presence, not content: an empty string still takes this branch and is set as the
    // title.
    if (accessibilityTitle)
        return badge.accessibilityTitle(*accessibilityTitle);
    return badge.attribute("axIsIgnored", true);
}
