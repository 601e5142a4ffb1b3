// QXMarkupAxis: the set of layout axes a sizing modifier acts on.
#pragma once

// A modifier tests the horizontal bit and the vertical bit independently:
// raw value 3 selects both axes' keys, 0 selects none. Bits beyond the two
// axes are kept but select nothing.
//
//     node.hug(QXMarkupAxis::x | QXMarkupAxis::y);
//     node.stretch({QXMarkupAxis::x});
//     QXMarkupAxis(3).contains(QXMarkupAxis::y);   // true

#include <initializer_list>

struct QXMarkupAxis {
    int rawValue = 0;

    static const QXMarkupAxis x;
    static const QXMarkupAxis y;
    static const QXMarkupAxis both;

    constexpr QXMarkupAxis() = default;
    constexpr explicit QXMarkupAxis(int raw) : rawValue(raw) { }
    constexpr QXMarkupAxis(std::initializer_list<QXMarkupAxis> members)
    {
        for (QXMarkupAxis member : members)
            rawValue |= member.rawValue;
    }

    // Whether every axis of `other` is in this set.
    constexpr bool contains(QXMarkupAxis other) const { return (rawValue & other.rawValue) == other.rawValue; }
    constexpr bool selectsX() const { return (rawValue & 1) != 0; }
    constexpr bool selectsY() const { return (rawValue & 2) != 0; }
    constexpr bool isEmpty() const { return rawValue == 0; }

    constexpr QXMarkupAxis operator|(QXMarkupAxis other) const { return QXMarkupAxis(rawValue | other.rawValue); }
    constexpr QXMarkupAxis operator&(QXMarkupAxis other) const { return QXMarkupAxis(rawValue & other.rawValue); }
    constexpr bool operator==(const QXMarkupAxis&) const = default;
};

inline constexpr QXMarkupAxis QXMarkupAxis::x(1);
inline constexpr QXMarkupAxis QXMarkupAxis::y(2);
inline constexpr QXMarkupAxis QXMarkupAxis::both(3);
