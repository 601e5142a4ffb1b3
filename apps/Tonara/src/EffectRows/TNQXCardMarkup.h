// TNQXCardMarkup: the common look of windows and popovers: a drop shadow that survives clipping, a hairline border,
// a white inner edge, the rounded card of a source section and the titled section of the settings window.
#pragma once

// Pure builders over markup values; each keeps every attribute of the node
// it is given and adds its own. Main thread, as markup is built.
//
//     auto card = TNQXCardMarkup::sourceSectionCard("systemExpanded", header, content, 20);
//     auto [heading, body] = ... TNQXCardMarkup::settingsSection("Audio", content);

#include <string>
#include <string_view>
#include <vector>

#include "QXMarkupColor.h"
#include "QXMarkupNode.h"

struct TNQXCardMarkup {
    // The node with a view shadow; a clip-shape host is first wrapped in a
    // plain container, since a view clipping its content clips its shadow too.
    static QXMarkupNode shadow(const QXMarkupNode& node, const QXMarkupColor& color, double blur, double offset);
    // The node's back painter (a plain one when it has none) stroked in `color`.
    static QXMarkupNode border(const QXMarkupNode& node, const QXMarkupColor& color, double width);
    // A white hairline inside a rounded edge of `cornerRadius`, taking no clicks.
    static QXMarkupNode edgeHighlight(double cornerRadius);
    // One source section of the main popover: the header over the content shown
    // while the model value at `expandedKey` is true, on a rounded, clipped,
    // edged and shadowed card.
    static QXMarkupNode sourceSectionCard(std::string_view expandedKey, const QXMarkupContent& header,
        const QXMarkupContent& content, double cornerRadius);
    // Two nodes: the section's heading (a heading to assistive technologies) and its body.
    static std::vector<QXMarkupNode> settingsSection(const std::string& title, const QXMarkupContent& content);
};
