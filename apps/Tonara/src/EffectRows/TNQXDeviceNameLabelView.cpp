// TNQXDeviceNameLabelView: the width fade and the icon-and-name markup.
#include "TNQXDeviceNameLabelView.h"

#include <algorithm>
#include <cmath>

#include "platform/CoreGraphics/FontWeights.h"

#include "QXClasses.h"
#include "QXMarkupLabel.h"
#include "SetAlphaValueCancellingGlide.h"
#include "TNQXRowMarkup.h"

using platform::foundation::Value;

// Fades a device's name with the width left for it, and builds the icon and name pair that uses
// such a label. A width of 28 gives (28 - 16) / 24 = 0.5, while 10 gives -0.25, held to 0.
double TNQXDeviceNameLabelView::opacityForWidth(double width)
{
    return std::clamp((width - 16) / 24, 0.0, 1.0);
}

void TNQXDeviceNameLabelView::viewFrameDidChange(CGRect oldFrame)
{
    QXLabelView::viewFrameDidChange(oldFrame);
    const double opacity = opacityForWidth(frame().size.width);
    // Uses the new frame, not the old one. The threshold of 0.001 equals a width change of 0.024
    // points inside the fading range.
    if (std::fabs(opacity - alphaValue()) > 0.001)
        setAlphaValueCancellingGlide(*this, opacity);
}

std::vector<QXMarkupNode> deviceIconAndName(std::string_view iconKey, std::string_view nameKey)
{
    // The class name must match the one registered for this view, or the label would lack the
    // fade.
    QXMarkupNode name = QXMarkupLabel::label("")
                            .attribute("nsClass", Value(QXClass("TNQXDeviceNameLabelView")))
                            .valueKey(Value(std::string(nameKey)));
    name = QXMarkupLabel::textStyle(name, QXMarkupColor::content(), QXMarkupHAlign::Leading, QXMarkupVAlign::Centre, 4,
        std::nullopt, 11, platform::graphics::kFontWeightRegular)
               .grow(1)
               .stretch(QXMarkupAxis::y)
               .attribute("qxDenyHitTest", int64_t(2))
               .attribute("axIsIgnored", true);
    return {TNQXRowMarkup::iconSlot(iconKey, "deviceConnecting"), name};
}
