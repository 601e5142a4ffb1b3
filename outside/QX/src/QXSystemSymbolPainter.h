// QXSystemSymbolPainter: a painter that draws a system symbol, tinted, fitted into its content rectangle.
#pragma once

// "qxSymbolName" names the symbol (platform/CoreGraphics' SystemSymbols: a
// name the system lacks draws nothing); "qxTintColor" tints it, the label
// colour (black) when none is given. The symbol is drawn over the painter's
// own shape. Its image (symbolImage) is the symbol configured by
// "qxFontSize" (16 by default) and "qxFontWeight" (a weight's name, regular
// by default), none when the system lacks it; its box is the image's
// natural size grown by "qxBackgroundInset", placed in the rectangle by
// "qxHAlign" and "qxVAlign" (fractions, 0.5 each by default). drawInRect()
// goes through the class's slot for "drawInRect:withValue:"
// (instanceMethodSlot), which code may hook. Main thread.
//
//     auto* slot = QXSystemSymbolPainter::instanceMethodSlot("drawInRect:withValue:");
//     slot->install("mine", [](const auto& previous, QXSystemSymbolPainter& painter, CGRect rect, const auto& value) {
//         previous(painter, CGRectOffset(rect, 0.5, 0), value);
//     });

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ObjectRuntime/HookSlot.h"

#include "QXImage.h"
#include "QXPainter.h"

class QXSystemSymbolPainter : public QXPainter {
public:
    using DrawSlot = platform::runtime::HookSlot<void(QXSystemSymbolPainter&, CGRect, const std::optional<Value>&)>;

    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    std::shared_ptr<QXPainter> copy() const override { return copyOf(*this); }
    void drawInRect(CGRect rect, const std::optional<Value>& value) override { drawSlot()(*this, rect, value); }
    void drawContentWithValue(const std::optional<Value>& value) override;

    // The class's hookable member of that selector; none for another selector or while the member is switched off.
    static DrawSlot* instanceMethodSlot(std::string_view selector);
    // "drawInRect:withValue:", whose original is the painter's own drawing.
    static DrawSlot& drawSlot();

    std::string symbolName;
    std::optional<QXColor> tintColor;
    std::shared_ptr<QXImage> symbolImage;
    // Where the box sits in the free room: 0 the leading edge, 1 the trailing one, on each axis.
    CGPoint alignment = CGPointMake(0.5, 0.5);
    QXEdgeInsets backgroundInset;
};
