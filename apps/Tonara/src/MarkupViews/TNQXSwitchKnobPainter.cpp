// TNQXSwitchKnobPainter: the punch-out flag and the cleared knob.
#include "TNQXSwitchKnobPainter.h"

// Takes the punch-out flag from the info once the base has accepted it, and draws the base's knob
// with clearing compositing when the flag is set.
platform::Result<void> TNQXSwitchKnobPainter::vlSetInfo(const std::shared_ptr<QXInfo>& painterInfo)
{
    if (auto base = QXValuePositionPainter::vlSetInfo(painterInfo); !base)
        return base;
    punchesOut = painterInfo && painterInfo->infoWithStyles({})->boolForKey("tnPunchOut", false);
    return {};
}

void TNQXSwitchKnobPainter::drawContentWithValue(const std::optional<Value>& value)
{
    auto* context = punchesOut ? currentContext() : nullptr;
    if (!context) {
        QXValuePositionPainter::drawContentWithValue(value);
        return;
    }
    context->save();
    // Confined by save and restore, or later drawing in this context would erase too.
    context->setBlendMode(platform::graphics::CompositeOperation::Clear);
    QXValuePositionPainter::drawContentWithValue(value);
    context->restore();
}
