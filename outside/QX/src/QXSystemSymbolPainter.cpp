// QXSystemSymbolPainter: the symbol's name and tint, drawn through the system's symbols.
#include "QXSystemSymbolPainter.h"

#include "platform/CoreGraphics/SystemSymbols.h"

using namespace platform::graphics;

platform::Result<void> QXSystemSymbolPainter::vlSetInfo(const std::shared_ptr<QXInfo>& painterInfo)
{
    if (auto base = QXPainter::vlSetInfo(painterInfo); !base)
        return base;
    if (!painterInfo)
        return {};
    symbolName = painterInfo->stringForKey("qxSymbolName");
    tintColor = painterInfo->colorForKey("qxTintColor");
    return {};
}

void QXSystemSymbolPainter::drawContentWithValue(const std::optional<Value>&)
{
    DrawingContext* context = currentContext();
    if (!context || symbolName.empty() || !SystemSymbols::contains(symbolName))
        return;
    context->save();
    context->setFillColor(color(tintColor.value_or(QXColor{0, 0, 0, 1})));
    SystemSymbols::draw(*context, symbolName, contentRect());
    context->restore();
}
