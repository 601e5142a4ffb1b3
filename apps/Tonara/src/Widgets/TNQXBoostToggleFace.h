// TNQXBoostToggleFace: the face of a row's boost toggle (a disc growing in over a shrinking backdrop, three chevrons
// on top) and the order in which the chevron column animates its chevrons (SourceRows/TNQXBoostChevronsView).
#pragma once

// The builders are pure functions of the toggle's model key; main thread, as
// the interface code that builds markup. The disc and the backdrop follow the
// key through the value-driven scale, 0.15 s either way: the disc full size
// while on, the backdrop while off.
//
//     auto face = TNQXBoostToggleFace::makeBoostToggleFace("boost");

#include <memory>
#include <string_view>
#include <vector>

#include "platform/AppKit/View.h"
#include "QXMarkupNode.h"

struct TNQXBoostToggleFace {
    // 24 by 24, stretching both ways, out of hit testing with what it holds.
    static QXMarkupNode makeBoostToggleFace(std::string_view key);
    // The accent disc, the backdrop and the chevron column, bottom to top.
    static std::vector<QXMarkupNode> makeBoostToggleLayers(std::string_view key);
    // The "TNQXBoostChevronsView" column, 16 by 16, of three chevrons overlapping by a point.
    static QXMarkupNode makeBoostChevronColumn(std::string_view key);
    static QXMarkupNode makeBoostChevron(std::string_view key);

    // The chevrons from the one drawn highest on screen down, whether or not
    // the column is flipped; chevrons level with each other keep their order.
    static std::vector<std::shared_ptr<platform::appkit::View>> sortedTopDown(
        std::vector<std::shared_ptr<platform::appkit::View>> chevrons, bool flipped);
};

// Declares the column's and the chevron's classes, "TNQXBoostChevronsView"
// and "TNQXBoostChevronView", once. Until the source rows register their
// animated views under those names (they register first in the
// application's start-up), a plain drawing view stands for each.
void TNQXRegisterBoostToggleViews();
