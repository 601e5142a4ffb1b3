// QXMarkupNode: the switch, the circle, the slider, the spinner and side padding.
#include "QXMarkupNode.h"

#include <algorithm>

#include "QXClasses.h"
#include "QXMarkupColor.h"
#include "QXMarkupPainter.h"

using platform::foundation::Value;

namespace {

MarkupValue sizeValue(double width, double height)
{
    return Value(MarkupDictionary{{"w", markupCGFloat(width)}, {"h", markupCGFloat(height)}});
}

// Builds a childless node, with the view class stored as the nsClass attribute. The four control
// builders below start from it and chain modifiers, each of which returns a new node.
QXMarkupNode leafOf(const char* viewClass, std::string stem)
{
    QXMarkupNode node{QXMarkupNode::infoAttributes({}), {}, std::move(stem)};
    node.attributes.set(Value("nsClass"), Value(QXClass(viewClass)));
    return node;
}

} // namespace

QXMarkupNode QXMarkupNode::toggleSwitch(std::string_view valueKey, std::optional<CGSize> size, const QXMarkupColor& onColor)
{
    // At the default 45 by 24 the knob comes out as min(41, 25) = 25 wide and 20 high. From a
    // width of 50 the cap rises to 35, so a width of 60 gives min(56, 35) = 35. A width of 4 would
    // leave 0 and is raised to 1.
    const double width = size ? size->width : 45;
    const double height = size ? size->height : 24;
    // The knob keeps 2 points clear of the track all round, and never shrinks below a point.
    const double knobWidth = std::min(width - 4 >= 1 ? width - 4 : 1, width >= 50 ? 35.0 : 25.0);
    const double knobHeight = std::max(height - 4, 1.0);

    QXMarkupNode node = leafOf("TNQXSwitchView", "switch").valueKey(Value(valueKey));
    node = node.attribute("qxDefaultValue", markupInteger(0)).attribute("qxUseOnStyle", true);
    // The knob size given to the view includes the 2 point margin on each side, so a 25 by 20 knob
    // is declared as 29 by 24. The max matters for very low tracks: a height of 3 gives a knob
    // height of 1 and a declared height of 5.
    node = node.knobSize(knobWidth + 4, std::max(height, knobHeight + 4)).size(width, height);

    const QXMarkupPainter track = QXMarkupPainter::pressedFill(QXMarkupColor::catalog("switchOffTrack"), 12)
                                      .style("on", QXMarkupPainter().fillColor(onColor));
    // The painter gets the bare knob size plus separate insets of 2, not the enlarged size passed
    // to knobSize above. Half the knob height as corner radius makes the ends round: 20 high gives
    // 10.
    const QXMarkupPainter knob =
        QXMarkupPainter()
            .custom(QXClass("TNQXSwitchKnobPainter"))
            .setting(sizeValue(knobWidth, knobHeight), "qxPositionSize")
            .setting(Value(MarkupDictionary{{"l", markupCGFloat(2)}, {"t", markupCGFloat(2)}, {"r", markupCGFloat(2)},
                         {"b", markupCGFloat(2)}}),
                "qxPositionInsets")
            .fillColor(QXMarkupColor::catalog("switchOffKnob"))
            // While on, the knob cuts its shape out of the track instead of painting over it.
            .style("on", QXMarkupPainter::pressedFill(QXMarkupColor::catalog("windowBackground"), 12)
                             .setting(Value(true), "tnPunchOut"))
            .cornerRadius(knobHeight * 0.5)
            .frameColor(QXMarkupPainter::clearColor())
            .strokeWidth(1)
            .glideTime(0.15);
    node = node.attribute("qxBackPainter", QXMarkupPainter::make(track.attributes))
               .attribute("qxForePainter", QXMarkupPainter::make(knob.attributes))
               .attribute("qxDisableOnNil", false)
               .attribute("axIsIgnored", false)
               .attribute("axRoleDescription", "Toggle Button");
    return node.focusRing(true, false, std::nullopt, false);
}

// Either colour may be absent. The stroke width is written only together with a frame colour, so a
// width passed without one has no effect.
QXMarkupNode QXMarkupNode::circle(
    const std::optional<QXMarkupColor>& fill, const std::optional<QXMarkupColor>& frame, double strokeWidth)
{
    QXMarkupPainter painter = QXMarkupPainter::plain().custom(QXClass("QXCirclePainter"));
    if (fill)
        painter = painter.fillColor(*fill);
    if (frame)
        painter = painter.frameColor(*frame).strokeWidth(strokeWidth);
    return leafOf("QXDrawView", "circle")
        .attribute("qxBackPainter", QXMarkupPainter::make(painter.attributes))
        .stretch(QXMarkupAxis::both);
}

QXMarkupNode QXMarkupNode::slider(
    std::string_view valueKey, double minimum, double maximum, std::optional<double> defaultValue)
{
    QXMarkupNode node = leafOf("TNQXSlider", "slider").valueKey(Value(valueKey));
    // Without a default the slider starts at the midpoint: a range from 20 to 120 gives (120 - 20)
    // * 0.5 + 20 = 70. A given default is written unchanged, so the caller keeps it within the
    // range.
    node = node.attribute("qxRangeMin", Value(minimum))
               .attribute("qxRangeMax", Value(maximum))
               .attribute("qxDefaultValue", Value(defaultValue.value_or((maximum - minimum) * 0.5 + minimum)));
    // Only the height is fixed here. The empty width leaves the x keys untouched for stretch,
    // which then sets the horizontal stretch to 1.
    node = node.knobSize(20, 20).size(std::nullopt, 32).stretch(QXMarkupAxis::x);
    node = node.attribute("qxTrackPainter", QXMarkupPainter::make(QXMarkupPainter::muteButton().focusRingIgnored().attributes))
               .attribute("qxKnobPainter", QXMarkupPainter::make(QXMarkupPainter::standardSliderKnob().attributes))
               .attribute("axIsIgnored", false);
    return node.focusRing(true, false, std::nullopt, false);
}

QXMarkupNode QXMarkupNode::spinner(const std::optional<std::string>& modelKey)
{
    QXMarkupNode node = leafOf("TNQXSpinnerView", "sharedSpinner");
    node = node.attribute("qxSpinnerColor", Value(QXMarkupColor::catalog("content").info()))
               .attribute("qxSpinnerSelectedColor", Value(QXMarkupColor::catalog("listSelectionContent").info()))
               .size(20, 16)
               .attribute("axIsIgnored", true);
    // The value key is optional here, unlike in the switch and the slider; without a model key the
    // node carries no binding from this method.
    if (modelKey)
        node = node.valueKey(Value(*modelKey));
    return node;
}

QXMarkupNode QXMarkupNode::paddingAxes(double left, double right) const
{
    // The first four arguments run left, top, right, bottom, so the two widths belong in the first
    // and third places.
    return padding(left, 0, right, 0, 0, 0);
}
