// reorderedForNudge: the order after "move up" or "move down" of the selected models of a list.
#pragma once

// Each selected model moves one place towards the list's start (up) or end
// (down), past one model that is not selected; neighbours that are both
// selected move together, and a selected block already at the end it moves
// towards stays.
//
//     reorderedForNudge({a, b, c, d}, {b, c}, true)   // {b, c, a, d}

#include <cstddef>
#include <set>
#include <utility>
#include <vector>

template<typename T>
std::vector<T> reorderedForNudge(std::vector<T> list, const std::set<T>& selected, bool up)
{
    if (list.size() < 2)
        return list;
    if (up) {
        for (std::size_t i = 1; i < list.size(); ++i) {
            if (selected.contains(list[i]) && !selected.contains(list[i - 1]))
                std::swap(list[i], list[i - 1]);
        }
    } else {
        for (std::size_t i = list.size() - 1; i-- > 0;) {
            if (selected.contains(list[i]) && !selected.contains(list[i + 1]))
                std::swap(list[i], list[i + 1]);
        }
    }
    return list;
}
