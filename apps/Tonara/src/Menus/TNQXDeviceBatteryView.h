// TNQXDeviceBatteryView: the battery read-out drawn after a device's name: its view, which sizes itself to the parts,
// its painter, and the markup node that binds it to a model key.
#pragma once

// The value is a TNDeviceBatteryLevels; anything else shows nothing. Parts
// lie 8 points apart, symbols at the 13-point font's size (a case symbol
// scaled to 12 points high), texts in the 11-point system font; the
// read-out ends at the right edge and keeps 10 points free on its left. A
// battery shows the symbol of its level to the nearest quarter
// ("battery.75" for 80). A symbol the system lacks takes no room, though
// the gaps around it stay. A new value whose parts are the same leaves the
// view alone. Main thread.
//
//     QXMarkupNode readout = TNQXDeviceBatteryView::markupNode("battery");

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QXDrawView.h"
#include "QXMarkupNode.h"
#include "QXPainter.h"
#include "TNDeviceBatteryLevels.h"
#include "platform/CoreGraphics/Color.h"

class TNQXDeviceBatteryView : public QXDrawView {
public:
    explicit TNQXDeviceBatteryView(CGRect frame = CGRectZero);
    std::string className() const override { return "TNQXDeviceBatteryView"; }

    const std::vector<TNDeviceBatteryLevels::Part>& parts() const { return m_parts; }

    bool vlSetViewValue(const std::optional<Value>& value) override;
    CGSize vlMeasureContentSize() const;
    CGSize vlDesiredSize() const override { return vlMeasureContentSize(); }

    // The parts a value gives: none unless it holds battery levels.
    static std::vector<TNDeviceBatteryLevels::Part> partsOfValue(const std::optional<Value>& value);
    // A part's size as it is measured and drawn; zero for a symbol the system lacks.
    static CGSize partSize(const TNDeviceBatteryLevels::Part& part);
    // The parts' widths, 8 between each two, and 10 more, rounded up; 0 for none. Always 16 high.
    static CGSize measuredSize(const std::vector<TNDeviceBatteryLevels::Part>& parts);
    // "battery." and the level to the nearest quarter: "battery.0" … "battery.100".
    static std::string batterySymbolName(int64_t percent);

    // The view's node for the model's `key`, its fore painter a TNQXDeviceBatteryPainter in the content colour.
    static QXMarkupNode markupNode(std::string_view key);

private:
    std::vector<TNDeviceBatteryLevels::Part> m_parts;
};

class TNQXDeviceBatteryPainter : public QXPainter {
public:
    // The painter's "qxFontColor", else the label colour.
    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    std::shared_ptr<QXPainter> copy() const override { return copyOf(*this); }
    // The value's parts, right-aligned in `rect`, each centred vertically; nothing for none.
    void drawInRect(CGRect rect, const std::optional<Value>& value) override;

    platform::graphics::Color color = defaultColor();

    static platform::graphics::Color defaultColor();
};

// Binds the view and its painter to their class names, once.
void TNQXRegisterDeviceBatteryView();
