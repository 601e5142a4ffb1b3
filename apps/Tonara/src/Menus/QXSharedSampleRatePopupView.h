// QXSharedSampleRatePopupView: a device's sample rates as a pop-up button's menu, the choice applied to the device, and the texts shown about it.
#pragma once

// Rates are shown and compared as whole numbers, truncated toward zero:
// 44100.5 is "44100 Hz" and is the selected row while the device runs at
// anything that truncates to 44100. The device comes from the model of the
// view being built (the last of the view stack) at `deviceKeyPath`; without
// one the menu is empty and the texts are too. Main thread.
//
//     QXSharedSampleRatePopupView popup {.deviceKeyPath = "device"};
//     AnyMenuView rows = popup.menuContent();      // "44100 Hz", "48000 Hz" ✓, …
//     QXMarkupNode shown = QXMarkup::markupNode(popup);   // the pop-up button over those rows

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MenuView.h"
#include "QXMarkupNode.h"
#include "QXMarkupPainter.h"

class HDXDevice;
class QXModelBase;

namespace platform::observation {
class Observable;
}

struct QXSharedSampleRatePopupView {
    std::string deviceKeyPath;
    std::optional<std::string> toolTip;
    QXMarkupPainter background;

    // The pop-up button showing the device's rate on `background`, opening
    // `menuContent`; titled for assistive technologies by the device's name,
    // with `toolTip` or else a tip naming the device, and dimmed to half
    // while the device's "sampleRateControlDisabled" is true.
    std::vector<QXMarkupNode> markup() const;

    // The menu the popup's button shows: one row per available rate in the
    // device's order (its current rate alone when it lists none); choosing one
    // sets it and tells the model the device came from.
    AnyMenuView menuContent() const;

    // The device at `keyPath` on the model of the last view of the view stack; none without one.
    static std::shared_ptr<HDXDevice> deviceAtKeyPath(const std::string& keyPath);
    // One row per rate, each in a scope of its own.
    static AnyMenuView rateItems(const std::vector<double>& rates, const std::shared_ptr<HDXDevice>& device,
        const std::shared_ptr<QXModelBase>& owner);
    // "<rate> Hz" under a fresh identity, no key equivalent, selected when it is the device's rate.
    static AnyMenuView rateItem(double rate, const std::shared_ptr<HDXDevice>& device,
        const std::shared_ptr<QXModelBase>& owner);
    // On a later main-queue turn: the device asked for the rate, then the owner (if any) told of the change.
    static void applyRate(std::shared_ptr<HDXDevice> device, double rate, std::shared_ptr<QXModelBase> owner);

    // The text for the device at `keyPath` on `model`; empty when there is none there.
    static std::string deviceText(const platform::observation::Observable& model, const std::string& keyPath,
        const std::function<std::string(const HDXDevice&)>& text);
    static std::string accessibilityText(const HDXDevice& device);
    static std::string toolTipText(const HDXDevice& device);
};
