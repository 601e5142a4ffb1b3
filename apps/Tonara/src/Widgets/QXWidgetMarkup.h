// QXWidgetMarkup: the markup modifiers the widgets share: editing flags, wrapping labels, springs, a value that
// animates, the device icon and a label over an optional second line.
#pragma once

// Pure functions of their arguments, returning new nodes; main thread, as the
// interface code that builds markup. A modifier reads a node's "qxFlex" whole
// and writes it back whole, by the node's write rule. Binding a value
// (QXMarkupNode::valueKey) and sizing to content (QXMarkupNode::fitContent)
// are the node's own.
//
//     auto name = QXWidgetMarkup::labelStack("Speakers", "deviceName", "Built-in");
//     auto icon = QXWidgetMarkup::sharedDeviceIcon("deviceIcon", 32, 32);

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QXMarkupNode.h"

struct QXWidgetMarkup {
    // Both "qxIsEditable" and "qxEditable".
    static QXMarkupNode editable(const QXMarkupNode& node, bool editable);
    // A label that takes its height from its width: "TNQXWrappingLabelView",
    // no height of its own, neither hugging nor stretching up and down. False
    // returns the node unchanged.
    static QXMarkupNode wrappingLabel(const QXMarkupNode& node, bool wraps);
    static QXMarkupNode animationSpring(const QXMarkupNode& node, double response, double damping);
    // Value changes at `key` animate on that spring (the modifier run time is
    // installed first); with `unchanged` the node comes back as it was.
    static QXMarkupNode animatedValueKey(
        const QXMarkupNode& node, std::string_view key, double response, double damping, bool unchanged = false);
    // The device's artwork at `valueKey`, `width` by `height`, read-only,
    // half opaque in a window that is not key, out of accessibility.
    static QXMarkupNode sharedDeviceIcon(std::string_view valueKey, double width, double height);
    // A title (bound to `valueKey` when given) over an optional second line,
    // leading-aligned, padded 12 all round on release 26 and later, else 10,
    // stretching across.
    static QXMarkupNode labelStack(
        const std::string& title, const std::optional<std::string>& valueKey, const std::optional<std::string>& secondary);
    // The stack's rows: the 15-point title stretching across, then the
    // 11-point secondary line sized to its text, when there is one.
    static std::vector<QXMarkupNode> labelStackRows(
        const std::string& title, const std::optional<std::string>& valueKey, const std::optional<std::string>& secondary);
    // The view class of that name, declared as a plain draw view the first
    // time when the runtime has none yet: the rows name views of later parts
    // of the interface (the artwork view, the boost chevrons).
    static QXMarkupClass viewClass(std::string_view name);
    // Sets "qxScale" on a layer-backed, unclipped node: its scale while its
    // value is on, when the scale driver follows the value.
    static QXMarkupNode scale(const QXMarkupNode& node, double onScale);
};
