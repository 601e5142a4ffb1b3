// TNQXPopoverModifiers: small builders and modifiers the popover's markup and other windows share: the
// context-menu button, the column caption, spacing above and below, scale, and the width-progress wrappers
// that show content only in the expanded or only in the compact width.
#pragma once

// Pure: each returns a new node or a changed copy. Spacing goes to the
// node's "margins" when it has a back painter or no children, else to its
// "insets"; amounts of 0 leave the node exactly as it was. Main thread, as
// the interface code that builds markup.
//
//     auto mute = TNQXPopoverModifiers::makeContextMenuButtonMarkup("", toggleMute, {glyph});
//     auto caption = TNQXPopoverModifiers::makeColumnCaptionMarkup("Boost", 24);
//     auto spaced = TNQXPopoverModifiers::paddingTop(caption, 4);

#include <string_view>
#include <vector>

#include "QXMarkupNode.h"

namespace TNQXPopoverModifiers {

// A 150 × 30 button holding `content` that runs `action` when pressed and
// builds its context menu from its model; titled for accessibility when
// `title` is not empty, accessible either way, with the focus ring.
QXMarkupNode makeContextMenuButtonMarkup(
    std::string_view title, QXMarkupViewAction action, std::vector<QXMarkupNode> content);
// `text` centred on a column `width` wide and 10 high, free to run 40 past
// each side before it is cut, out of accessibility.
QXMarkupNode makeColumnCaptionMarkup(std::string_view text, double width);

QXMarkupNode paddingTop(const QXMarkupNode& node, double amount);
QXMarkupNode padding(const QXMarkupNode& node, double top, double bottom);
// Scaled by `scale` on a layer of its own, drawing outside its bounds.
QXMarkupNode scale(const QXMarkupNode& node, double scale);

// `node` shown only in the expanded width ("expandedContent"), faded in with
// the width transition's cubic easing when `easeIn`; unchanged when not enabled.
QXMarkupNode makeWidthProgressMarkup(const QXMarkupNode& node, bool enabled, bool easeIn);
// `node` shown only in the compact width ("compactContent"); unchanged when not enabled.
QXMarkupNode makeCompactOnlyMarkup(const QXMarkupNode& node, bool enabled);
// makeCompactOnlyMarkup, always enabled.
QXMarkupNode makeCompactContentMarkup(const QXMarkupNode& node);

} // namespace TNQXPopoverModifiers
