// QXSharedBatteryIconHostView: the level from the model, its symbol, and the symbol fitted and centred.
#include "QXSharedBatteryIconHostView.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/AppKit/SymbolImage.h"
#include "platform/CoreGraphics/DrawingContext.h"
#include "platform/CoreGraphics/FontWeights.h"
#include "platform/CoreGraphics/SystemSymbols.h"

#include "QXElement.h"
#include "QXInfo.h"
#include "QXKeyValue.h"
#include "QXModelBase.h"

using namespace platform::graphics;

// Turns a battery level from the model into a system symbol centred in the view. vlSetInfo stores
// the key path and the size; each draw then goes through placement, which takes the level from
// batteryLevel and the name from batterySymbolName, so the level is read afresh and not cached. A
// step without a result ends the chain and no symbol is drawn. A level of 0.05 is 0.2 quarters,
// rounded to 0 and raised to 1, which gives "battery.25".
std::optional<std::string> batterySymbolName(double level)
{
    // Written as a negation so that NaN is turned away too, before the cast to int below.
    if (!(level > 0))
        return std::nullopt;
    // std::round: halves away from zero.
    const double quarters = std::clamp(std::round(level * 4), 1.0, 4.0);
    return "battery." + std::to_string(int(quarters) * 25);
}

namespace {

// The symbol at `pointSize` and regular weight, the plain symbol when it cannot be configured; none when the system lacks it.
std::shared_ptr<const platform::appkit::SymbolImage> symbolImage(const std::string& name, double pointSize)
{
    auto plain = platform::appkit::SymbolImage::systemSymbol(name);
    if (!plain)
        return nullptr;
    auto configured = plain->withConfiguration({pointSize, kFontWeightRegular});
    return configured ? configured : plain;
}

} // namespace

platform::Result<void> QXSharedBatteryIconHostView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    if (auto base = QXDrawView::vlSetInfo(info); !base)
        return base;
    // Key and size are reset first, so that an info lacking an entry, or holding one of the wrong
    // type, does not keep the previous info's setting.
    m_levelKey.clear();
    m_iconWidth = m_iconHeight = kDefaultIconSide;
    if (info) {
        if (const auto* key = info->objectForKey("qxBatteryLevelKey"); key && key->isString())
            m_levelKey = *key->string();
        if (const auto* width = info->objectForKey("qxBatteryIconWidth"); width && width->isNumber())
            m_iconWidth = width->doubleValue().value_or(kDefaultIconSide);
        if (const auto* height = info->objectForKey("qxBatteryIconHeight"); height && height->isNumber())
            m_iconHeight = height->doubleValue().value_or(kDefaultIconSide);
    }
    setNeedsDisplay(true);
    return {};
}

bool QXSharedBatteryIconHostView::vlUpdateCustom()
{
    setNeedsDisplay(true);
    return QXDrawView::vlUpdateCustom();
}

std::optional<double> QXSharedBatteryIconHostView::batteryLevel() const
{
    // The cast is there because the helper takes a view that is not const; the element is only
    // read here.
    const QXElement* element = vlHelperMaybe(const_cast<QXSharedBatteryIconHostView&>(*this));
    if (!element || !element->model() || m_levelKey.empty())
        return std::nullopt;
    const auto value = QXValueForKeyPath(*element->model(), m_levelKey);
    // With a model and a key, a missing or non-numeric value ends up as 0 and not as none.
    double level = 0;
    if (value && value->isNumber())
        level = value->doubleValue().value_or(0);
    // NaN fails both comparisons and counts as none.
    return level > 0 ? std::min(level, 1.0) : 0.0;
}

std::optional<QXSharedBatteryIconHostView::Placement> QXSharedBatteryIconHostView::placement() const
{
    const auto level = batteryLevel();
    if (!level)
        return std::nullopt;
    auto name = batterySymbolName(*level);
    if (!name || !SystemSymbols::contains(*name))
        return std::nullopt;
    const CGRect area = bounds();
    // The lower bound keeps an empty view from asking for a symbol of point size 0.
    const double pointSize = std::max(1.0, std::min(area.size.width, area.size.height));
    auto image = symbolImage(*name, pointSize);
    if (!image)
        return std::nullopt;
    const CGSize size = image->size();
    // Guards the divisions below, and the negated form also rejects NaN.
    if (!(size.width > 0) || !(size.height > 0))
        return std::nullopt;
    // The smaller ratio wins, so the whole symbol fits with its proportions kept: a 20 by 10
    // symbol in 14 by 14 bounds is scaled by 0.7 to 14 by 7 and sits 3.5 from the top and bottom.
    const double scale = std::min(area.size.height / size.height, area.size.width / size.width);
    const CGSize drawn = CGSizeMake(size.width * scale, size.height * scale);
    return Placement{*name, pointSize,
        CGRectMake(CGRectGetMidX(area) - drawn.width / 2, CGRectGetMidY(area) - drawn.height / 2, drawn.width, drawn.height)};
}

void QXSharedBatteryIconHostView::drawRect(DrawingContext& context, CGRect dirty) const
{
    QXDrawView::drawRect(context, dirty);
    const auto placed = placement();
    if (!placed)
        return;
    // The image is looked up again with the name and point size from placement, so it matches the
    // one the rectangle was computed for.
    if (auto image = symbolImage(placed->symbolName, placed->pointSize))
        image->draw(context, placed->rect, CompositeOperation::SourceOver, 1);
}

void TNQXRegisterBatteryIconHostView()
{
    static std::once_flag registered;
    // Repeated calls, even from several threads, register the class once.
    std::call_once(registered, [] {
        QXRegisterInfoClass("QXSharedBatteryIconHostView", [] { return std::make_shared<QXSharedBatteryIconHostView>(); });
    });
}
