// TNQXDeviceBatteryView: the read-out's parts measured, taken as the view's value, and drawn by its painter.
#include "TNQXDeviceBatteryView.h"

#include <cmath>
#include <mutex>

#include "QXClasses.h"
#include "QXMarkupColor.h"
#include "QXMarkupPainter.h"
#include "QXObjectFromInfo.h"
#include "platform/AppKit/SymbolImage.h"
#include "platform/AppKit/SystemColors.h"
#include "platform/AppKit/TextField.h"
#include "platform/CoreGraphics/Font.h"
#include "platform/ObjectRuntime/ClassRegistry.h"

using platform::appkit::SymbolImage;
using Part = TNDeviceBatteryLevels::Part;

namespace {

constexpr double kGap = 8;
// Counted in the measured width but left empty: drawing starts this far into it, so the room stays
// free left of the first part.
constexpr double kLeadingRoom = 10;
constexpr double kHeight = 16;
constexpr double kCaseSymbolHeight = 12;

// The 13-point font sets every symbol's size, the 11-point one the texts'.
const platform::graphics::Font& symbolFont()
{
    static const platform::graphics::Font font = platform::graphics::Font::system(13);
    return font;
}

const platform::graphics::Font& textFont()
{
    static const platform::graphics::Font font = platform::graphics::Font::system(11);
    return font;
}

// Null when the system has no symbol of that name, which callers must check. Measuring passes no
// palette; drawing passes the painter's colour.
std::shared_ptr<SymbolImage> configuredSymbol(const std::string& name, std::vector<platform::graphics::Color> palette = {})
{
    auto symbol = SymbolImage::systemSymbol(name);
    if (!symbol)
        return nullptr;
    return symbol->withConfiguration({symbolFont().size, platform::graphics::kFontWeightRegular, std::move(palette)});
}

// A battery part's symbol follows from its percentage alone; its own name is not read.
std::string symbolNameOf(const Part& part)
{
    return part.kind == Part::Kind::battery ? TNQXDeviceBatteryView::batterySymbolName(part.percent) : part.name;
}

} // namespace

TNQXDeviceBatteryView::TNQXDeviceBatteryView(CGRect frame) : QXDrawView(frame) { }

// Rounds to the nearest quarter: 60 / 25 = 2.4 gives battery.50, 63 / 25 = 2.52 gives battery.75,
// and 12 gives battery.0. Percentages from 0 to 100 thus share five names.
std::string TNQXDeviceBatteryView::batterySymbolName(int64_t percent)
{
    return "battery." + std::to_string(int64_t(std::round(float(percent) / 25.0f)) * 25);
}

// No value, or one holding another kind of object, gives an empty list. The view and the painter
// both read values through here, so they agree on the parts.
std::vector<Part> TNQXDeviceBatteryView::partsOfValue(const std::optional<Value>& value)
{
    if (!value)
        return {};
    const auto levels = value->objectAs<TNDeviceBatteryLevels>();
    return levels ? levels->parts() : std::vector<Part> {};
}

CGSize TNQXDeviceBatteryView::partSize(const Part& part)
{
    switch (part.kind) {
    case Part::Kind::text:
        return platform::appkit::TextField::measure(part.name, textFont());
    case Part::Kind::battery: {
        const auto symbol = configuredSymbol(symbolNameOf(part));
        return symbol ? symbol->size() : CGSizeZero;
    }
    case Part::Kind::symbol: {
        const auto symbol = configuredSymbol(part.name);
        // The height check also guards the division below.
        if (!symbol || symbol->size().height <= 0)
            return CGSizeZero;
        // Scaled to the fixed height with its proportions kept: a 20 by 16 symbol becomes 15 by
        // 12.
        return CGSizeMake(symbol->size().width * kCaseSymbolHeight / symbol->size().height, kCaseSymbolHeight);
    }
    }
    return CGSizeZero;
}

CGSize TNQXDeviceBatteryView::measuredSize(const std::vector<Part>& parts)
{
    // Returning here also keeps the unsigned size() - 1 below from wrapping around. An empty
    // read-out takes no width, not even the leading room.
    if (parts.empty())
        return CGSizeMake(0, kHeight);
    // Parts 20, 25.5 and 30 wide need 2 * 8 + 10 + 75.5 = 101.5, rounded up to 102.
    double width = kGap * double(parts.size() - 1) + kLeadingRoom;
    for (const Part& part : parts)
        width += partSize(part).width;
    return CGSizeMake(std::ceil(width), kHeight);
}

CGSize TNQXDeviceBatteryView::vlMeasureContentSize() const
{
    return measuredSize(m_parts);
}

bool TNQXDeviceBatteryView::vlSetViewValue(const std::optional<Value>& value)
{
    const bool shown = QXDrawView::vlSetViewValue(value);
    std::vector<Part> parts = partsOfValue(value);
    // Equal parts need no new measuring or drawing, so the base class's answer stands.
    if (parts == m_parts)
        return shown;
    // Stored before the size update, because vlMeasureContentSize measures m_parts.
    m_parts = std::move(parts);
    vlUpdateContentSize();
    setNeedsDisplay(true);
    return true;
}

QXMarkupNode TNQXDeviceBatteryView::markupNode(std::string_view key)
{
    // The classes must be registered before they are looked up by name below.
    TNQXRegisterDeviceBatteryView();
    QXMarkupNode node {{}, {}, "deviceBattery"};
    node = node.attribute("nsClass", Value(QXClass("TNQXDeviceBatteryView")));
    node = node.valueKey(Value(key));
    const QXMarkupPainter painter = QXMarkupPainter().custom(QXClass("TNQXDeviceBatteryPainter")).fontColor(QXMarkupColor::content());
    node = node.attribute("qxForePainter", QXMarkupPainter::make(painter.attributes));
    node = node.hug(QXMarkupAxis::x).stretch(QXMarkupAxis::y);
    // The number 2, not true: the read-out and anything inside it are out of hit testing.
    return node.attribute("qxDenyHitTest", markupInteger(2)).attribute("axIsIgnored", true);
}

platform::graphics::Color TNQXDeviceBatteryPainter::defaultColor()
{
    return platform::appkit::SystemColors::labelColor().resolved();
}

platform::Result<void> TNQXDeviceBatteryPainter::vlSetInfo(const std::shared_ptr<QXInfo>& painterInfo)
{
    if (auto base = QXPainter::vlSetInfo(painterInfo); !base)
        return base;
    // Without info or without this key, the colour falls back to the label colour.
    std::optional<QXColor> found = painterInfo ? painterInfo->colorForKey("qxFontColor") : std::nullopt;
    color = found ? QXPainter::color(*found) : defaultColor();
    return {};
}

void TNQXDeviceBatteryPainter::drawInRect(CGRect rect, const std::optional<Value>& value)
{
    // Parsed afresh from the value passed in; the painter keeps no parts of its own.
    const std::vector<Part> parts = TNQXDeviceBatteryView::partsOfValue(value);
    platform::graphics::DrawingContext* context = currentContext();
    if (parts.empty() || !context)
        return;
    const double measured = TNQXDeviceBatteryView::measuredSize(parts).width;
    // Aligns the parts to the right edge. With a measured width of 102, the first starts 92 before
    // it; what rounding up added stays as a gap after the last part.
    double x = CGRectGetMaxX(rect) - (measured - kLeadingRoom);
    for (const Part& part : parts) {
        const CGSize size = TNQXDeviceBatteryView::partSize(part);
        const CGRect place = CGRectMake(x, CGRectGetMidY(rect) - size.height / 2, size.width, size.height);
        if (part.kind == Part::Kind::text) {
            // Saved and restored so that the text's fill colour does not carry over to what is
            // drawn next.
            context->save();
            context->setFillColor(color);
            context->drawText(part.name, textFont(), place);
            context->restore();
        } else if (auto symbol = configuredSymbol(symbolNameOf(part), {color})) {
            symbol->draw(*context, place, platform::graphics::CompositeOperation::SourceOver, 1.0);
        }
        // A part whose symbol is missing has zero size yet still takes its gap, just as
        // measuredSize counts it.
        x += size.width + kGap;
    }
}

void TNQXRegisterDeviceBatteryView()
{
    // markupNode calls this for each node it builds; the flag lets the registration run once,
    // whichever thread comes first.
    static std::once_flag registered;
    std::call_once(registered, [] {
        QXDeclareClasses();
        QXRegisterPainterClasses();
        platform::runtime::ClassRegistry::declareClass("TNQXDeviceBatteryView", "QXDrawView");
        platform::runtime::ClassRegistry::declareClass("TNQXDeviceBatteryPainter", "QXPainter");
        QXRegisterInfoClass("TNQXDeviceBatteryView", [] { return std::make_shared<TNQXDeviceBatteryView>(); });
        QXRegisterInfoClass("TNQXDeviceBatteryPainter", [] { return std::make_shared<TNQXDeviceBatteryPainter>(); });
    });
}
