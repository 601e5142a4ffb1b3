// QXMarkupAnchor: where an anchored node is placed over its container's area.
#pragma once

#include <string_view>

// The last three fill the container's width, its height or both.
enum class QXMarkupAnchor {
    TopLeft,
    Top,
    TopRight,
    Left,
    Center,
    Right,
    BottomLeft,
    Bottom,
    BottomRight,
    FillX,
    FillY,
    Fill,
};

// The name "qxFlex" "anchor" holds ("topLeft", ..., "fillx", "filly", "fill").
constexpr std::string_view anchorName(QXMarkupAnchor anchor)
{
    switch (anchor) {
    case QXMarkupAnchor::TopLeft: return "topLeft";
    case QXMarkupAnchor::Top: return "top";
    case QXMarkupAnchor::TopRight: return "topRight";
    case QXMarkupAnchor::Left: return "left";
    case QXMarkupAnchor::Center: return "center";
    case QXMarkupAnchor::Right: return "right";
    case QXMarkupAnchor::BottomLeft: return "bottomLeft";
    case QXMarkupAnchor::Bottom: return "bottom";
    case QXMarkupAnchor::BottomRight: return "bottomRight";
    case QXMarkupAnchor::FillX: return "fillx";
    case QXMarkupAnchor::FillY: return "filly";
    case QXMarkupAnchor::Fill: return "fill";
    }
    return "topLeft";
}
