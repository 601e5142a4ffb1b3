// QXPopoverStyle: the look of a popover (fill, material, stroke, corners, pointer, shadow, margins), its three
// presets and its round trip through an info dictionary.
#pragma once

// A value; any thread. The presets are built once, on first use.
//
// info() writes the style for markup to carry under "qxPopoverStyle";
// fromInfo() reads one back, field by field, over the standard preset: a
// field missing or of the wrong kind keeps the standard value, except the
// stroke, which is then none. Colours are read in both of the forms
// info() writes them: a hex colour ("qxP3HexColor") or a palette colour
// (its name under "+"). A style without a material reads back with the
// standard "thick", and a margins dictionary gives 12 for each entry it
// lacks: markup written against these rules relies on them.
//
//     MarkupDictionary carried = QXPopoverStyle::standard().info();
//     QXPopoverStyle style = QXPopoverStyle::fromInfo(carried);

#include <optional>
#include <string>

#include "MarkupInfoValues.h"
#include "QXInfo.h"
#include "QXMarkupColor.h"

struct QXPopoverStyle {
    // The outline's fill where there is no material.
    QXMarkupColor background;
    // A visual-effect material; set and not empty, the chrome is a material container.
    std::optional<std::string> material;
    // None: no stroke.
    std::optional<QXMarkupColor> stroke;
    double strokeWidth = 0;
    double cornerRadius = 0;
    // 0: no pointer.
    double pointerLength = 0;
    double pointerTipRadius = 0;
    bool hasShadow = false;
    // None leaves the window's own margins.
    std::optional<QXEdgeInsets> margins;

    bool operator==(const QXPopoverStyle&) const = default;

    static const QXPopoverStyle& standard();
    // The effect editors': a solid window background, no material.
    static const QXPopoverStyle& solidWindow();
    // The main popover's: no pointer, a hair of margin.
    static const QXPopoverStyle& pointerless();

    MarkupDictionary info() const;
    static QXPopoverStyle fromInfo(const MarkupDictionary& info);
};
