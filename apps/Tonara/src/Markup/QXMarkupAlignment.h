// QXMarkupAlignment: where a node sits inside its container, per axis.
#pragma once

// Each position is written into "qxFlex" "align" as -1 (start: left, top),
// 0 (centre) or 1 (end: right, bottom).
struct QXMarkupAlignment {
    enum class Position : int { Start = 0, Centre = 1, End = 2 };

    Position horizontal = Position::Centre;
    Position vertical = Position::Centre;

    static constexpr QXMarkupAlignment centre() { return {}; }

    // The "align" number of a position.
    static constexpr double alignValue(Position position)
    {
        return position == Position::Start ? -1.0 : position == Position::End ? 1.0 : 0.0;
    }
    constexpr double horizontalAlign() const { return alignValue(horizontal); }
    constexpr double verticalAlign() const { return alignValue(vertical); }

    constexpr bool operator==(const QXMarkupAlignment&) const = default;
};
