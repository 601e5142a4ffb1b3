// QXSharedBatteryIconHostView: a device's battery level, read from the row's model, shown as one of the system's
// battery symbols.
#pragma once

// Main queue only. "qxBatteryLevelKey" names the model's key path of the
// level (a number, clamped to 0…1); "qxBatteryIconWidth" and
// "qxBatteryIconHeight" the size the view asks for (14 each by default).
// Every model change redraws it. The symbol, at a point size of the view's
// smaller side (at least 1) and regular weight, is scaled to fit the bounds
// and centred; nothing is drawn for no level, a level of 0 or less, or a
// symbol the system lacks.
//
//     auto icon = vlObjectFromInfo<QXSharedBatteryIconHostView>(info, "QXSharedBatteryIconHostView").value();
//     batterySymbolName(0.62);   // "battery.50"

#include <optional>
#include <string>

#include "QXDrawView.h"

// "battery." and 25, 50, 75 or 100 for the level's nearest quarter (at least one); none for a level of 0 or less.
std::optional<std::string> batterySymbolName(double level);

class QXSharedBatteryIconHostView : public QXDrawView {
public:
    static constexpr double kDefaultIconSide = 14;

    explicit QXSharedBatteryIconHostView(CGRect frame = CGRectZero) : QXDrawView(frame) { }
    std::string className() const override { return "QXSharedBatteryIconHostView"; }

    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    CGSize vlDesiredSize() const override { return CGSizeMake(m_iconWidth, m_iconHeight); }
    double contentWidthForHeight(double) override { return m_iconWidth; }
    double contentHeightForWidth(double) override { return m_iconHeight; }
    bool vlUpdateCustom() override;
    void drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const override;

    const std::string& levelKey() const { return m_levelKey; }
    // The model's level, clamped to 0…1; none without a model or a key.
    std::optional<double> batteryLevel() const;
    // Where the symbol goes in the bounds, and at what point size; none when nothing is drawn.
    struct Placement {
        std::string symbolName;
        double pointSize;
        CGRect rect;
    };
    std::optional<Placement> placement() const;

private:
    std::string m_levelKey;
    double m_iconWidth = kDefaultIconSide;
    double m_iconHeight = kDefaultIconSide;
};

void TNQXRegisterBatteryIconHostView();
