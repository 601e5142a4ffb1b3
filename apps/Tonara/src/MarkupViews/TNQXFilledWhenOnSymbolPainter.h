// TNQXFilledWhenOnSymbolPainter: while its value is on, a filled rounded square with the symbol cut out of it; the
// plain symbol otherwise; and the binding of the symbol painters' class names.
#pragma once

// Main thread. The square fills the painter's content rectangle in the tint
// (the label colour without one); the symbol, configured at "qxFontSize" ×
// "tnFillSymbolScale" points and "qxFontWeight", is centred on it at its own
// size and punched out, so what is behind shows through. Without a symbol
// name, an image the system has, a configuration that can be made, or a
// drawing context, the plain symbol is drawn without the value. The
// markup chooses it with QXMarkupPainter::filledWhenOnSymbol().

#include "QXSystemSymbolPainter.h"

class TNQXFilledWhenOnSymbolPainter : public QXSystemSymbolPainter {
public:
    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    std::shared_ptr<QXPainter> copy() const override { return copyOf(*this); }
    void drawContentWithValue(const std::optional<Value>& value) override;

    double cornerRadius = 4;        // "tnFillCornerRadius"
    double filledSymbolScale = 1;   // "tnFillSymbolScale"
    double fontSize = 0;            // "qxFontSize" of the styled info
    double fontWeight = 0;          // "qxFontWeight" of the styled info, regular by default
};

// Binds the horizontal flip, vertical flip and filled-when-on painters to their class names; once per process.
void TNQXRegisterSymbolPainters();
