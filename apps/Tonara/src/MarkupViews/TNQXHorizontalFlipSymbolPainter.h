// TNQXHorizontalFlipSymbolPainter: a system symbol drawn mirrored left to right, for symbols that point the other way.
#pragma once

// Main thread. The symbol is mirrored about the middle of the painter's
// rectangle, so it stays in its place; the painter's own shape and its
// child painters are drawn upright. Without a current drawing context
// nothing is drawn, as for the plain symbol painter.

#include "QXSystemSymbolPainter.h"

class TNQXHorizontalFlipSymbolPainter : public QXSystemSymbolPainter {
public:
    std::shared_ptr<QXPainter> copy() const override { return copyOf(*this); }
    void drawContentWithValue(const std::optional<Value>& value) override;
};
