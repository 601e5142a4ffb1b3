// QXMarkupEdgeSet: the set of a view's edges a modifier writes an amount for.
#pragma once

// The raw values are those the interface code passes: top 1, leading 2,
// bottom 4, trailing 8. Each edge is tested on its own; bits beyond the four
// edges are kept but select nothing.
//
//     node.scrollIndicatorInsets(QXMarkupEdgeSet::top | QXMarkupEdgeSet::bottom, 10);

struct QXMarkupEdgeSet {
    int rawValue = 0;

    static const QXMarkupEdgeSet top;
    static const QXMarkupEdgeSet leading;
    static const QXMarkupEdgeSet bottom;
    static const QXMarkupEdgeSet trailing;
    static const QXMarkupEdgeSet all;

    constexpr QXMarkupEdgeSet() = default;
    constexpr explicit QXMarkupEdgeSet(int raw) : rawValue(raw) { }

    constexpr bool contains(QXMarkupEdgeSet other) const { return (rawValue & other.rawValue) == other.rawValue; }
    constexpr QXMarkupEdgeSet operator|(QXMarkupEdgeSet other) const { return QXMarkupEdgeSet(rawValue | other.rawValue); }
    constexpr bool operator==(const QXMarkupEdgeSet&) const = default;
};

inline constexpr QXMarkupEdgeSet QXMarkupEdgeSet::top(1);
inline constexpr QXMarkupEdgeSet QXMarkupEdgeSet::leading(2);
inline constexpr QXMarkupEdgeSet QXMarkupEdgeSet::bottom(4);
inline constexpr QXMarkupEdgeSet QXMarkupEdgeSet::trailing(8);
inline constexpr QXMarkupEdgeSet QXMarkupEdgeSet::all(15);
