// TNQXSliderMarkup: the volume slider with typed entry, the switch, and the node modifiers shared across the
// popover's markup: rotation and the row-control card painter.
#pragma once

// Pure builders and modifiers: each returns a changed copy. The slider's
// range is 0…1; the boost range above 1 and its limit come from the keys the
// volume controls add and from the volume slider view itself. Main thread, as
// the interface code that builds markup. The toggle button itself is
// TNQXImageMarkup::makeToggleButtonMarkup (the row pieces below this area use
// it too); the anchor modifier is the DSL's QXMarkupNode::flexAnchor.
//
//     auto slider = TNQXSliderMarkup::makeKeyedEntrySliderMarkup("volume", 1.0, 5);
//     auto sorting = TNQXSliderMarkup::makeSwitchMarkup("sortingEnabled", std::nullopt, content, 45, 24);

#include <optional>
#include <string_view>

#include "QXMarkupColor.h"
#include "QXMarkupNode.h"
#include "QXPainterSlot.h"
#include "TNQXRowMarkup.h"

namespace TNQXSliderMarkup {

// The volume slider bound to `valueKey`: keyboard steps of a sixteenth, a
// typed number read in percent, the focused knob, the capsule limit marker,
// 20 high and growing across, 5 in at the leading edge and `trailingInset`
// at the trailing one.
QXMarkupNode makeKeyedEntrySliderMarkup(std::string_view valueKey, double defaultValue, double trailingInset);
// The switch of `valueKey` in `color` (the accent colour when none) with the
// content beside it, one toggle button read out as a switch.
QXMarkupNode makeSwitchMarkup(std::string_view valueKey, const std::optional<QXMarkupColor>& color,
    const QXMarkupContent& content, double width, double height,
    const TNQXRowMarkup::RoleDescriber& describe = {});

// The track painter (a plain one when there is none) `inset` in from each end,
// its background too when it is a symbol painter or already has a background inset.
QXMarkupNode withTrackInsets(const QXMarkupNode& node, double inset = 2);
// Turned by `degrees`, drawing outside its bounds; installs the modifier run time.
QXMarkupNode rotationDegrees(const QXMarkupNode& node, double degrees);
// The painter in `slot` (a plain one when there is none) in the row-control card styling, pressable.
QXMarkupNode rowControlCardPainter(const QXMarkupNode& node, QXPainterSlot slot);

} // namespace TNQXSliderMarkup
