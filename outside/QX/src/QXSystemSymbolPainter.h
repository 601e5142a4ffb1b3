// QXSystemSymbolPainter: a painter that draws a system symbol, tinted, fitted into its content rectangle.
#pragma once

// "qxSymbolName" names the symbol (platform/CoreGraphics' SystemSymbols: a
// name the system lacks draws nothing); "qxTintColor" tints it, the label
// colour (black) when none is given. The symbol is drawn over the painter's
// own shape. Main thread.

#include <string>

#include "QXPainter.h"

class QXSystemSymbolPainter : public QXPainter {
public:
    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    std::shared_ptr<QXPainter> copy() const override { return copyOf(*this); }
    void drawContentWithValue(const std::optional<Value>& value) override;

    std::string symbolName;
    std::optional<QXColor> tintColor;
};
