// TNQXStatusItemFillPainter: a gauge of the menu-bar item: a segment lit or dimmed by the value, or a shape filled up
// to it, in the status colour.
#pragma once

// Info keys: "qxStatusColorName" (the catalogue name, "statusItem" unless a
// text), "qxLitAt" (a number: below it the segment draws at 30 % of the
// colour's opacity) and "qxFillsLevel" (fill the rounded shape across its
// width from its bottom edge to the value's fraction of its height, 0…1).
// The value is a number; anything else counts as 0. Main thread.
//
//     "qxForePainter": {"qxClass": "TNQXStatusItemFillPainter", "qxLitAt": 3, "qxCornerRadius": 1}

#include <optional>
#include <string>

#include "QXPainter.h"

class TNQXStatusItemFillPainter : public QXPainter {
public:
    static constexpr double kUnlitOpacity = 0.3;

    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    std::shared_ptr<QXPainter> copy() const override { return copyOf(*this); }
    void drawInRect(CGRect rect, const std::optional<Value>& value) override;

    std::string colorName = "statusItem";
    std::optional<double> litAt;
    bool fillsLevel = false;
};

// Binds the status item's image, fill, mute-mark and knock-out painters, the mute mark's views and the source items'
// icon and strip views to their class names; once per process.
void TNQXRegisterStatusItemPainters();
