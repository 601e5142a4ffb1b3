// TNQXReorderable: a row model's place in its list and the name spoken for it when rows move.
#pragma once

// Row models whose lists can be reordered adopt it, so that the sentence
// VoiceOver speaks after a move can say where the rows ended up. Main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct TNQXReorderPosition {
    // From 1.
    int64_t index = 0;
    // The rows of the list.
    int64_t count = 0;
    bool operator==(const TNQXReorderPosition&) const = default;

    // Where `object` is in `array`, by identity; none in a list of fewer than
    // two rows, and none when it is not there.
    template<typename T, typename U>
    static std::optional<TNQXReorderPosition> of(const T* object, const std::vector<std::shared_ptr<U>>& array)
    {
        if (array.size() < 2)
            return std::nullopt;
        for (size_t i = 0; i < array.size(); ++i) {
            if (array[i].get() == object)
                return TNQXReorderPosition{int64_t(i) + 1, int64_t(array.size())};
        }
        return std::nullopt;
    }
};

class TNQXReorderable {
public:
    virtual ~TNQXReorderable() = default;
    // None when the model is in no list of two rows or more.
    virtual std::optional<TNQXReorderPosition> reorderPosition() const = 0;
    // May be empty.
    virtual std::string reorderName() const = 0;
};

// The help of a row that can be moved: "Position 2 of 3. To move, press
// Option-Up Arrow or Option-Down Arrow." in a list of two rows or more, and
// empty for a row without a place.
inline std::string reorderableRowHelp(int64_t position, int64_t count)
{
    if (count <= 1 || position <= 0)
        return {};
    return "Position " + std::to_string(position) + " of " + std::to_string(count) + ". To move, press Option-Up Arrow or Option-Down Arrow.";
}
