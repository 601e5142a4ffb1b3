// TNQXStatusItemFillPainter: lit and dimmed segments, level fills, and the registration of the status item's painters.
#include "TNQXStatusItemFillPainter.h"

#include <algorithm>
#include <mutex>

#include "MenuMeterMarkup.h"
#include "TNQXMuteKnockoutView.h"
#include "TNQXMuteMarkPainter.h"
#include "TNQXStatusColor.h"
#include "TNQXStatusItemImagePainter.h"

using platform::graphics::Color;

// The base reads its keys first, and if it fails its error is returned with this class's fields
// untouched.
platform::Result<void> TNQXStatusItemFillPainter::vlSetInfo(const std::shared_ptr<QXInfo>& painterInfo)
{
    if (auto base = QXPainter::vlSetInfo(painterInfo); !base)
        return base;
    // Back to the defaults before reading, so a painter given a second info keeps nothing from the
    // first. A null info therefore leaves a plain "statusItem" fill.
    colorName = "statusItem";
    litAt.reset();
    fillsLevel = false;
    if (!painterInfo)
        return {};
    if (const Value* name = painterInfo->objectForKey("qxStatusColorName"); name && name->isString())
        colorName = *name->string();
    if (const Value* threshold = painterInfo->objectForKey("qxLitAt"); threshold && threshold->isNumber())
        litAt = threshold->doubleValue();
    fillsLevel = painterInfo->boolForKey("qxFillsLevel", false);
    return {};
}

void TNQXStatusItemFillPainter::drawInRect(CGRect rect, const std::optional<Value>& value)
{
    platform::graphics::DrawingContext* context = currentContext();
    if (!context)
        return;
    const double level = value && value->isNumber() ? value->doubleValue().value_or(0) : 0;
    Color ink = statusColor(colorName);
    // A level equal to the threshold counts as lit: with litAt 3, level 3 draws at full ink and
    // level 2 at 0.3 of its alpha. Without litAt the ink is never dimmed.
    if (litAt && *litAt > level)
        ink.alpha *= kUnlitOpacity;
    context->setFillColor(ink);
    const platform::graphics::Path shape = roundedPathForRect(rect);
    if (!fillsLevel) {
        context->beginPath();
        context->addPath(shape);
        context->fillPath();
        return;
    }
    // Past full (boost) the shape is simply full; below empty it stays empty.
    const double fraction = level < 1 ? std::clamp(level, 0.0, 1.0) : 1.0;
    const double height = fraction * rect.size.height;
    // Leaves before save(), so there is no state to restore.
    if (!(height > 0))
        return;
    context->save();
    context->beginPath();
    context->addPath(shape);
    context->clipToPath();
    context->beginPath();
    // A plain rectangle clipped to the rounded shape, so the fill follows the bottom corners and
    // has a flat top. Since y grows downward it starts at the lower edge less the height: 0.4 of a
    // 15-point shape fills its lowest 6 points.
    context->addRect(CGRectMake(CGRectGetMinX(rect), CGRectGetMaxY(rect) - height, rect.size.width, height));
    context->fillPath();
    context->restore();
}

// The markup builders call this each time they run. The once-flag keeps repeats from registering
// again, and a second thread waits until the first has finished.
void TNQXRegisterStatusItemPainters()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        TNQXRegisterTemplateImagePainter();
        QXRegisterInfoClass("TNQXStatusItemImagePainter", [] { return std::make_shared<TNQXStatusItemImagePainter>(); });
        QXRegisterInfoClass("TNQXStatusItemFillPainter", [] { return std::make_shared<TNQXStatusItemFillPainter>(); });
        QXRegisterInfoClass("TNQXMuteMarkPainter", [] { return std::make_shared<TNQXMuteMarkPainter>(); });
        QXRegisterInfoClass("TNQXMuteKnockoutPainter", [] { return std::make_shared<TNQXMuteKnockoutPainter>(); });
        TNQXRegisterMuteMarkViews();
        TNQXRegisterMenuMeterViews();
    });
}
