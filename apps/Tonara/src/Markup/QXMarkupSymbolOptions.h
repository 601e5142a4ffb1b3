// QXMarkupSymbolOptions: how a system symbol is drawn: its colours, on colour, scale, point size, weight and flips.
#pragma once

// Colours reach a symbol by name only: a colour gives its catalogue name, or
// "content" when it has none; its opacity, darkening and looks are not used.
// Without a colour the symbol takes the foreground style around it. A value;
// every field has an initializer, so callers name only what they set.
//
//     auto speaker = QXMarkupNode::symbol("speaker.wave.2", {.color = QXMarkupColor::catalog("accent"), .size = 15});

#include <optional>
#include <vector>

#include "QXMarkupColor.h"

struct QXMarkupSymbolOptions {
    std::optional<QXMarkupColor> color{};
    // The colour while the view is on; the view then uses its on style.
    std::optional<QXMarkupColor> onColor{};
    // Paint the symbol's layers in the colours given, instead of tinting it in one.
    bool symbolColors = false;
    // A scale of the symbol within its point size; 1 unless given.
    std::optional<double> scale{};
    // Points; the node is a square of this size rounded up to an even number.
    double size = 13;
    // The index of a named weight (QXMarkupFont::nearestWeight of a platform weight), rounded and held to 0…8.
    double weightIndex = 3;
    // The layers' colours, in place of `color`; an empty list names none.
    std::optional<std::vector<QXMarkupColor>> colors{};
    // Mirrored; horizontally wins when both are asked for.
    bool flipHorizontally = false;
    bool flipVertically = false;
};
