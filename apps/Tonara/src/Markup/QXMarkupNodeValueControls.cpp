// QXMarkupNode: segmented controls with their track and capsule, and the draggers views track drags with.
#include "QXMarkupNode.h"

#include "QXClasses.h"
#include "QXMarkupColor.h"
#include "QXMarkupPainter.h"

using platform::foundation::Value;

namespace {

// Nothing at all, and it stays nothing whatever its template says.
QXMarkupColor transparent()
{
    QXMarkupColor color;
    color.p3Hex = 0;
    color.alpha = 0;
    color.alphaScalesTemplate = false;
    return color;
}

// A capsule filled with the catalogue colour `fill`, without an outline.
MarkupValue capsulePainter(const char* fill)
{
    QXMarkupPainter painter(MarkupDictionary{
        {"nsClass", Value(QXClass("QXPainter"))},
        {"qxFillColor", Value(QXMarkupColor::catalog(fill).info())},
        {"qxCornerRadius", markupCGFloat(0)},
    });
    // A radius past any height: the ends are round however high the control is.
    painter = painter.cornerRadius(1000).frameColor(transparent()).strokeWidth(0);
    return QXMarkupPainter::make(painter.attributes);
}

} // namespace

QXMarkupNode QXMarkupNode::segmentedControl(
    std::string_view valueKey, bool scenePhaseInactive, const QXMarkupContent& content, double height)
{
    QXMarkupNode node{infoAttributes({}), content(), "segmentedControl"};
    node.attributes.set(Value("nsClass"), Value(QXClass("QXSegmentedControlView")));
    node = node.valueKey(Value(valueKey));
    node = node.size(std::nullopt, height).stretch(QXMarkupAxis::x).flexFlow("left").customLayout(true);
    node = node.attribute("qxBackPainter", capsulePainter("controlBack"))
               .attribute("qxForePainter", capsulePainter(scenePhaseInactive ? "controlBack" : "listSelection"));
    return node.attribute("qxScenePhaseInactive", scenePhaseInactive)
        .attribute("qxClipsToBounds", true)
        .attribute("qxDisableOnNil", false);
}

QXMarkupNode QXMarkupNode::dragger(const QXMarkupClass& draggerClass) const
{
    // No class is no dragger: the key goes rather than naming nothing.
    if (!draggerClass)
        return attribute("qxDragger", Value());
    return attribute("qxDragger", Value(MarkupDictionary{{"nsClass", Value(draggerClass)}}));
}
