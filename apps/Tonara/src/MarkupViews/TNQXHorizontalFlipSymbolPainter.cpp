// TNQXHorizontalFlipSymbolPainter: the symbol drawn through a left-to-right mirror about its rectangle's middle.
#include "TNQXHorizontalFlipSymbolPainter.h"

#include "TNQXSymbolPainting.h"

void TNQXHorizontalFlipSymbolPainter::drawContentWithValue(const std::optional<Value>& value)
{
    auto* context = currentContext();
    if (!context) {
        QXSystemSymbolPainter::drawContentWithValue(value);
        return;
    }
    const CGRect rect = painterRectAround(contentRect(), insets);
    context->save();
    context->translate(2 * CGRectGetMidX(rect), 0);
    context->scale(-1, 1);
    QXSystemSymbolPainter::drawContentWithValue(value);
    context->restore();
}
