// TNQXRowControlMarkup: the cells the popover's title bar, column titles and source rows are assembled from:
// the title, the rotating disclosure chevron with its effects badge, the counting volume readout and its
// styles, the favourite star, the boost toggle, the source icon and name, and the pixel-centering wrapper.
#pragma once

// Pure builders: each returns one node and keeps nothing. The readout's
// styles change at run time only through its computed style binding, which
// the runtime evaluates for the row's model: the model's own styles, then
// "keyedEntry" while a number is typed for the styling key, and
// "volumeBoost" for a typed number over 100 or a model value over 1 when the
// boost flag is on. Main thread, as the interface code that builds markup.
//
//     auto chevron = TNQXRowControlMarkup::makeDisclosureChevronMarkup({.toggleKey = "expanded",
//         .badgeKey = "showFXBadge", .rotationKey = "expanded", .size = 24, .accessibilityTitle =
//         "Details"});
//     auto readout = TNQXRowControlMarkup::makeVolumeReadoutMarkup("volumeReadout", "volumeReadoutReset",
//     "volume",
//         QXMarkupColor::content());

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QXMarkupColor.h"
#include "QXMarkupNode.h"

class QXModelBase;

namespace TNQXRowControlMarkup {

// The application's name, its first part in bold, sliding by the model's "titleOffsetX".
QXMarkupNode makePopoverTitleMarkup();

struct Chevron {
    std::string toggleKey;
    std::optional<std::string> badgeKey;
    // The key the chevron turns with; the toggle key when none.
    std::optional<std::string> rotationKey;
    double size = 24;
    std::optional<std::string> disableKey;
    // With one, the button is a disclosure triangle for accessibility.
    std::optional<std::string> accessibilityTitle;
};
// A toggle that turns its chevron a quarter while the rotation key is true,
// on a spring; with a badge key, the "FX" badge shows over it while that key is true.
QXMarkupNode makeDisclosureChevronMarkup(const Chevron& chevron);

// `node` presented to assistive technologies as a disclosure triangle titled
// `title`; unchanged without a title.
QXMarkupNode accessibilityDisclosureTriangle(const QXMarkupNode& node, const std::optional<std::string>& title);
// The two nodes, each stretched along both axes, for an overlay to stack.
std::vector<QXMarkupNode> stretchedPair(const QXMarkupNode& first, const QXMarkupNode& second);
// `node` stretched, then the "FX" badge (16 × 10, moved 8 right and 7 up
// from the centre), shown while `shownOnKey` is true, taking no clicks and
// hidden from assistive technologies: an overlay's children.
std::vector<QXMarkupNode> withEffectsBadge(const QXMarkupNode& node, const std::string& shownOnKey);
// The badge's layers: a plate in the window background, one in the accent
// colour over it (both rounded by 3) and "FX" in the window background, 8
// points bold.
std::vector<QXMarkupNode> effectsBadge();

// The value at `readoutKey` as a counting whole percentage beside "%", 35 × 15;
// a double click writes true to `resetKey` when one is given.
QXMarkupNode makeVolumeReadoutMarkup(std::string_view readoutKey, const std::optional<std::string>& resetKey,
    std::string_view stylingKey, const QXMarkupColor& color);
// Italic while a number is typed, red past 100 % when `boost`; see above.
QXMarkupNode volumeReadoutStyling(const QXMarkupNode& text, std::string_view stylingKey, bool boost);
// The styles the readout binding yields for `model`.
std::vector<std::string> volumeReadoutStyles(
    const QXModelBase& model, const std::string& stylingKey, bool boost);

// A 22 × 22 star toggle of `valueKey`: the filled star in `onColor` springs
// in over the outline in `offColor` (the row-control fill at half, card styled, when none).
QXMarkupNode makeFavoriteButtonMarkup(
    std::string_view valueKey, const QXMarkupColor& onColor, const std::optional<QXMarkupColor>& offColor);
QXMarkupNode makeBoostToggleMarkup(std::string_view valueKey);
// The 30 × 28 template image at `iconKey` in a 25 × 28 cell it may overhang.
QXMarkupNode makeSourceIconMarkup(std::string_view iconKey);
QXMarkupNode makeSourceNameLabelMarkup(std::string_view nameKey);
// `content` placed on whole pixels, hugging it where it had a fixed size.
QXMarkupNode makePixelCenteredMarkup(bool favoursBottom, const QXMarkupNode& content);

} // namespace TNQXRowControlMarkup
