// TNQXFilledWhenOnSymbolPainter: the square filled inside a transparency layer and the symbol cut out with
// destination-out, so only the square's own pixels lose their ink.
#include "TNQXFilledWhenOnSymbolPainter.h"

#include <mutex>

#include "platform/AppKit/SymbolImage.h"
#include "platform/AppKit/SystemColors.h"
#include "platform/CoreGraphics/FontWeights.h"

#include "QXClasses.h"
#include "TNQXHorizontalFlipSymbolPainter.h"
#include "TNQXVerticalFlipSymbolPainter.h"

using namespace platform::graphics;

// Draws a symbol as a hole in a filled rounded square when its value is on, and leaves every other
// case to the plain symbol painter. vlSetInfo reads the radius, scale and font that
// drawContentWithValue later uses. The registration ties this painter and the two flip painters to
// their class names, once, after the base painter classes.
void TNQXRegisterSymbolPainters()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        QXRegisterPainterClasses();
        QXRegisterInfoClass("TNQXHorizontalFlipSymbolPainter", [] { return std::make_shared<TNQXHorizontalFlipSymbolPainter>(); });
        QXRegisterInfoClass("TNQXVerticalFlipSymbolPainter", [] { return std::make_shared<TNQXVerticalFlipSymbolPainter>(); });
        QXRegisterInfoClass("TNQXFilledWhenOnSymbolPainter", [] { return std::make_shared<TNQXFilledWhenOnSymbolPainter>(); });
    });
}

platform::Result<void> TNQXFilledWhenOnSymbolPainter::vlSetInfo(const std::shared_ptr<QXInfo>& painterInfo)
{
    // When the base fails, its error is returned and the fields below keep their earlier values,
    // as they do for a null info.
    if (auto base = QXSystemSymbolPainter::vlSetInfo(painterInfo); !base)
        return base;
    if (!painterInfo)
        return {};
    cornerRadius = painterInfo->floatForKey("tnFillCornerRadius", 4);
    filledSymbolScale = painterInfo->floatForKey("tnFillSymbolScale", 1);
    const auto styled = painterInfo->infoWithStyles({});
    fontSize = styled->floatForKey("qxFontSize", 0);
    fontWeight = styled->fontWeightForKey("qxFontWeight", kFontWeightRegular);
    return {};
}

void TNQXFilledWhenOnSymbolPainter::drawContentWithValue(const std::optional<Value>& value)
{
    // No value, a value of another kind such as text, and false all count as off.
    const bool on = value && (value->isNumber() || value->isBoolean()) && value->boolValue().value_or(false);
    DrawingContext* context = currentContext();
    std::shared_ptr<const platform::appkit::SymbolImage> symbol;
    if (on && context && !symbolName.empty()) {
        if (auto image = platform::appkit::SymbolImage::systemSymbol(symbolName))
            symbol = image->withConfiguration({fontSize * filledSymbolScale, fontWeight});
    }
    // One way out for several cases: off, no current context, an empty name, or a name without a
    // system symbol. The base is then given no value, whatever came in.
    if (!symbol) {
        QXSystemSymbolPainter::drawContentWithValue(std::nullopt);
        return;
    }
    const CGRect rect = contentRect();
    // Must be matched by endTransparencyLayer, so no return may be added in between.
    context->beginTransparencyLayer();
    context->setFillColor(tintColor ? color(*tintColor) : platform::appkit::SystemColors::labelColor().resolved());
    context->beginPath();
    context->addRoundedRect(rect, cornerRadius);
    context->fillPath();
    const CGSize size = symbol->size();
    // Centres the symbol at its own size, without fitting it to the square: in a square of 20 at
    // the origin, a symbol of 12 by 10 is cut at (4, 5).
    const CGRect cut = CGRectMake(CGRectGetMidX(rect) - size.width / 2, CGRectGetMidY(rect) - size.height / 2, size.width, size.height);
    // Any opaque tint: destination-out reads only the symbol's alpha.
    symbol->draw(*context, cut, CompositeOperation::DestinationOut, 1, Color::black());
    context->endTransparencyLayer();
}
