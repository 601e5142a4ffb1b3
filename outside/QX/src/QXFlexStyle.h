// QXFlexStyle: what a view's "qxFlex" dictionary asks of the flex layout, read once into plain fields.
#pragma once

// Any thread; a plain value. Readers accept any number form (a Boolean
// reads as 0 or 1); a value of the wrong kind counts as absent, so bad
// markup lays out as if the key were missing and never fails.
//
//     QXFlexStyle style = QXFlexStyle::fromValue(info->objectForKey("qxFlex"));
//     style.flow == QXFlexAxis::Horizontal;   // "flow": "left", or a number 0 to 5

#include <array>
#include <optional>
#include <string>

#include "platform/Foundation/Value.h"

#include "QXInfo.h"

enum class QXFlexAxis { Horizontal = 0, Vertical = 1 };

inline QXFlexAxis QXFlexOtherAxis(QXFlexAxis axis)
{
    return axis == QXFlexAxis::Horizontal ? QXFlexAxis::Vertical : QXFlexAxis::Horizontal;
}

// How a length along one axis is decided.
struct QXFlexLength {
    enum class Kind {
        Open, // Absent or negative: hugging and stretching decide.
        Fixed, // A number of points, 0 and up.
        Content, // "content", or -2: the content's length.
        None, // "none": no length of its own; what the container gives.
    };
    Kind kind = Kind::Open;
    double points = 0;
    bool operator==(const QXFlexLength&) const = default;
};

// The twelve places of an anchored node; the fill anchors also size it.
enum class QXFlexAnchor {
    Unset,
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
    Fill
};

struct QXFlexStyle {
    // Own layout keys: how the node lays out its children.
    QXFlexAxis flow = QXFlexAxis::Vertical; // Absent: a column.
    double gap = 0; // "gap" "w" in a row, "h" in a column.
    QXEdgeInsets insets;
    bool custom = false; // The view places its children itself.
    bool baseline = false; // A row's children line up on their baselines.

    // Placement keys: how the node sits in its container.
    std::array<QXFlexLength, 2> size; // "sizex", "sizey".
    std::array<std::optional<bool>, 2> hug; // "hugx", "hugy"; absent reads as true.
    std::array<bool, 2> stretch {false, false};
    double grow = 0;
    std::array<bool, 2> growBasis {false, false}; // "_qxGrowBasis": the axes grown from 0.
    std::array<std::optional<double>, 2> minimum; // "minx", "miny".
    bool minimumWidthFitsContent = false; // "minx": "content".
    std::optional<double> maximumWidth; // "maxx".
    std::array<std::optional<double>, 2> align; // -1 start, 0 centre, 1 end.
    bool anchored = false;
    QXFlexAnchor anchor = QXFlexAnchor::Unset;
    QXEdgeInsets margins;
    std::array<double, 2> offset {0, 0};
    bool hidden = false; // "hidden", beside the view's own flag.

    static QXFlexStyle fromValue(const platform::foundation::Value* flex);
    // Whether the node hugs its content along the axis.
    bool hugs(QXFlexAxis axis) const { return hug[int(axis)].value_or(true); }
};

// The flow a "flow" value names: "left" or a number 0 to 5 a row, "top" or 6 and up a column.
QXFlexAxis QXFlexFlowFromValue(const platform::foundation::Value* flow);
