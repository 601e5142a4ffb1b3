// SettingsMarkup: the settings window's tab button and the check-box row other windows share.
#pragma once

// Markup values, built on the main thread as all markup is. The tab button
// is a toggle ("TNQXSegmentButtonView" with the tab subrole) bound to the
// model's selected key, drawing its "on" style while its tab is shown. The
// check-box row binds the platform's check box to a model key and, without
// help of its own, says what it turns on or off.
//
//     auto tab = settingsTabButtonMarkup("General", "generalTabSelected", "settings-general", [] { ... });
//     auto row = settingsCheckboxRowMarkup({.title = "Play feedback", .keyPath = "playsFeedback"});

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "QXMarkupNode.h"

// What a check-box row says about itself: help as a fixed text or bound to a model key path.
struct SettingsCheckboxHelp {
    std::optional<std::string> text;
    std::optional<std::string> keyPath;
};

struct SettingsCheckboxRow {
    // None for a box whose label comes from `label` alone.
    std::optional<std::string> title;
    std::string keyPath;
    std::optional<SettingsCheckboxHelp> help;
    // The accessibility title bound to this key path instead of the title.
    std::optional<std::string> accessibilityTitleKeyPath;
    // The box is disabled while this model key is true.
    std::optional<std::string> disableOnKey;
    // The label beside the box; none leaves the box alone.
    std::optional<std::string> label;
    // What assistive technologies read as the box's value in place of the key's (a computed binding).
    std::optional<MarkupValue> accessibilityValue;
};

// One tab of the tab bar: the icon asset above the title, the action run on a press.
QXMarkupNode settingsTabButtonMarkup(
    const std::string& title, const std::string& selectedKey, const std::string& iconName, std::function<void()> action);
// A check box bound to `row.keyPath`, beside its label.
QXMarkupNode settingsCheckboxRowMarkup(const SettingsCheckboxRow& row);
// The node with "axSubrole" set to `subrole`, or without it for none.
QXMarkupNode accessibilitySubrole(const QXMarkupNode& node, const std::optional<std::string_view>& subrole);
