// QXListReorder: where a block of moved rows goes: the order a move to a gap gives, and the gap one step up or
// down past the neighbouring row.
#pragma once

// Pure functions over arrays of shared objects, compared by identity. The
// drop session uses reorderedMovingObjects() to tell a drop that changes
// nothing, the owner models of lists to carry a drop out, and the keyboard
// move of selected rows stepDestination() to find its gap.
//
//     auto order = reorderedMovingObjects(effects, {second}, 3);   // A C B D

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

// `objects` with the moving ones (those in it, in its order) taken out and
// put back as one block before the gap `destination` of the current order
// (its count is the end), the gap first lowered by the moving objects that
// stood before it and then kept within the rest. No moving object in the
// array: the array unchanged.
template<typename T>
std::vector<std::shared_ptr<T>> reorderedMovingObjects(const std::vector<std::shared_ptr<T>>& objects,
    const std::vector<std::shared_ptr<T>>& moving, long destination)
{
    std::unordered_set<const T*> movingSet;
    for (const auto& object : moving)
        movingSet.insert(object.get());
    std::vector<std::shared_ptr<T>> block;
    std::vector<std::shared_ptr<T>> rest;
    long before = 0;
    for (long i = 0; i < static_cast<long>(objects.size()); ++i) {
        if (movingSet.contains(objects[i].get())) {
            block.push_back(objects[i]);
            if (i < destination)
                ++before;
        } else {
            rest.push_back(objects[i]);
        }
    }
    if (block.empty())
        return objects;
    const long at = std::clamp(destination - before, 0L, static_cast<long>(rest.size()));
    rest.insert(rest.begin() + at, block.begin(), block.end());
    return rest;
}

// The gap that moves the moving rows one step past their neighbour: after
// the next candidate row beyond the last moving one (forward), or before the
// previous one ahead of the first (backward). Candidates are the positions
// of `order` valid in `items`, in that order; rows not among them (hidden or
// not selectable) are stepped over. None when nothing moves or no neighbour
// lies that way.
template<typename T>
std::optional<long> stepDestination(const std::vector<std::shared_ptr<T>>& items, const std::vector<long>& order,
    const std::vector<std::shared_ptr<T>>& moving, bool forward)
{
    std::unordered_set<const T*> movingSet;
    for (const auto& object : moving)
        movingSet.insert(object.get());
    std::vector<long> candidates;
    for (long position : order) {
        if (position >= 0 && position < static_cast<long>(items.size()))
            candidates.push_back(position);
    }
    auto isMoving = [&](long position) { return movingSet.contains(items[size_t(position)].get()); };
    std::vector<long> movingPositions;
    for (long position : candidates) {
        if (isMoving(position))
            movingPositions.push_back(position);
    }
    if (movingPositions.empty())
        return std::nullopt;
    if (forward) {
        const long last = *std::max_element(movingPositions.begin(), movingPositions.end());
        for (long position : candidates) {
            if (position > last && !isMoving(position))
                return position + 1;
        }
        return std::nullopt;
    }
    const long first = *std::min_element(movingPositions.begin(), movingPositions.end());
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
        if (*it < first && !isMoving(*it))
            return *it;
    }
    return std::nullopt;
}
