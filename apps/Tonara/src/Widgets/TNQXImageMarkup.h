// TNQXImageMarkup: the image cells of the application's markup that draw an image rather than a system
// symbol: a named image of a bundle, or an image a model key supplies; and the toggle button that rows and
// switches are made of.
#pragma once

// Pure builders, except that an asset image registers its image with the
// runtime's asset registry the first time its name is found in the bundle.
// Both images come back as one "image" node, hidden from accessibility and
// enabled without a value; callers size it. An uncoloured asset image, and a
// template image drawn by the template image painter, draw at half opacity
// while their window is not key ("keyWindow" restores them). Main thread, as
// the interface code that builds markup. The main popover's builders
// (apps/Tonara/src/MainPopover) and the row pieces here share them.
//
//     auto star = TNQXImageMarkup::makeAssetImageMarkup("favorite", std::nullopt,
//     *Bundle::mainBundle()).size(22, 22); auto icon = TNQXImageMarkup::makeTemplateImageMarkup("iconImage",
//     QXMarkupColor::content(), true,
//         "TNQXTemplateImagePainter", 1);

#include <optional>
#include <string_view>

#include "QXMarkupColor.h"
#include "QXMarkupNode.h"

namespace platform::foundation {
class Bundle;
}

namespace TNQXImageMarkup {

inline constexpr std::string_view kTemplateImagePainter = "TNQXTemplateImagePainter";

// The image `name` of `bundle`, drawn by the image painter, centred; in
// `color` when given (not following the surrounding foreground then).
QXMarkupNode makeAssetImageMarkup(std::string_view name, const std::optional<QXMarkupColor>& color,
    const platform::foundation::Bundle& bundle);
// The image at the model's `valueKey`, drawn by `painterClass`, centred, in
// `color` (the catalogue's "content" when none); never drawn larger than its
// natural size when `noUpscale`; `imageFraction` of the cell when not 1.
QXMarkupNode makeTemplateImageMarkup(std::string_view valueKey, const std::optional<QXMarkupColor>& color,
    bool noUpscale, std::string_view painterClass, double imageFraction);

// `content` in a toggle button bound to `valueKey` that takes the content's
// place: a tab stop read out as "Toggle Button", with the focus ring unless
// the content turned its focus effect off.
QXMarkupNode makeToggleButtonMarkup(std::string_view valueKey, const QXMarkupNode& content);
QXMarkupNode makeToggleButtonMarkup(std::string_view valueKey, const QXMarkupContent& content);

} // namespace TNQXImageMarkup
