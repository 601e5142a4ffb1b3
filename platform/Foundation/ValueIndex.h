// platform::foundation::ValueIndex: positions of values by hash, for the keyed containers.
#pragma once

#include <cstddef>
#include <optional>
#include <unordered_map>

namespace platform::foundation {

// Maps a hash to the positions in a container's element vector that carry it;
// the container decides which candidate matches. Rebuilt whole after a removal,
// since positions behind the removed one move.
class ValueIndex {
public:
    void insert(size_t hash, size_t position) { m_positions.emplace(hash, position); }
    void clear() { m_positions.clear(); }
    // Forgets every position, then indexes positions 0 to count-1 under hashAt(position).
    template<typename HashAt>
    void rebuild(size_t count, HashAt&& hashAt)
    {
        m_positions.clear();
        for (size_t position = 0; position < count; ++position)
            m_positions.emplace(hashAt(position), position);
    }

    template<typename Matches>
    std::optional<size_t> find(size_t hash, Matches&& matches) const
    {
        auto [first, last] = m_positions.equal_range(hash);
        std::optional<size_t> found;
        for (auto it = first; it != last; ++it) {
            // The earliest matching position wins, whatever the bucket order.
            if (matches(it->second) && (!found || it->second < *found))
                found = it->second;
        }
        return found;
    }

private:
    std::unordered_multimap<size_t, size_t> m_positions;
};

} // namespace platform::foundation
