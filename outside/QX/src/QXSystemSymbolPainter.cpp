// QXSystemSymbolPainter: the symbol's name, tint, image and box, drawn through the system's symbols.
#include "QXSystemSymbolPainter.h"

#include "platform/AppKit/SymbolImage.h"
#include "platform/CoreGraphics/FontWeights.h"
#include "platform/CoreGraphics/Image.h"
#include "platform/CoreGraphics/SystemSymbols.h"

using namespace platform::graphics;

namespace {

// Names match exactly, case included. An empty or unknown name gives the regular weight, so a bad
// name in markup is no error.
double weightNamed(const std::string& name)
{
    for (const auto& weight : kNamedFontWeights)
        if (name == weight.name)
            return weight.value;
    return kFontWeightRegular;
}

} // namespace

platform::Result<void> QXSystemSymbolPainter::vlSetInfo(const std::shared_ptr<QXInfo>& painterInfo)
{
    if (auto base = QXPainter::vlSetInfo(painterInfo); !base)
        return base;
    // A null info is accepted once the base has taken it, and the fields below keep their values.
    if (!painterInfo)
        return {};
    symbolName = painterInfo->stringForKey("qxSymbolName");
    tintColor = painterInfo->colorForKey("qxTintColor");
    alignment = CGPointMake(painterInfo->floatForKey("qxHAlign", 0.5), painterInfo->floatForKey("qxVAlign", 0.5));
    backgroundInset = painterInfo->insetsForKey("qxBackgroundInset", QXEdgeInsets{});
    // Cleared first: when the system lacks the new name, the image of an earlier info must not
    // stay behind.
    symbolImage = nullptr;
    const platform::appkit::SymbolConfiguration configuration{
        painterInfo->floatForKey("qxFontSize", Image::kSymbolPointSize), weightNamed(painterInfo->stringForKey("qxFontWeight"))};
    if (auto symbol = platform::appkit::SymbolImage::systemSymbol(symbolName))
        symbolImage = QXImage::imageWithNSImage(symbol->withConfiguration(configuration));
    return {};
}

// One slot serves every painter of the class, so a hook put in it changes them all. It is
// allocated once and never deleted, which keeps references to it good until the process ends.
QXSystemSymbolPainter::DrawSlot& QXSystemSymbolPainter::drawSlot()
{
    static DrawSlot* slot = new DrawSlot("drawInRect:withValue:",
        [](QXSystemSymbolPainter& painter, CGRect rect, const std::optional<Value>& value) {
            // Named with its class on purpose: a plain drawInRect() would go through the slot
            // again and never end.
            painter.QXPainter::drawInRect(rect, value);
        });
    return *slot;
}

QXSystemSymbolPainter::DrawSlot* QXSystemSymbolPainter::instanceMethodSlot(std::string_view selector)
{
    DrawSlot& slot = drawSlot();
    if (selector != slot.selector() || slot.isMissing())
        return nullptr;
    return &slot;
}

void QXSystemSymbolPainter::drawContentWithValue(const std::optional<Value>&)
{
    // The symbol is drawn by name into the content rectangle; symbolImage and its configured size
    // play no part here.
    DrawingContext* context = currentContext();
    if (!context || symbolName.empty() || !SystemSymbols::contains(symbolName))
        return;
    context->save();
    context->setFillColor(color(tintColor.value_or(QXColor{0, 0, 0, 1})));
    SystemSymbols::draw(*context, symbolName, contentRect());
    context->restore();
}
