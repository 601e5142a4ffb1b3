// FavoritesFirst: a stable partition on the favourite flag.
#include "FavoritesFirst.h"

#include <algorithm>

#include "TNAppModelSource.h"

// Partitions a copy, so the caller's list keeps its order. With B and D as favourites, A B C D
// becomes B D A C.
std::vector<std::shared_ptr<TNAppModelSource>> sortedFavoritesFirst(
    const std::vector<std::shared_ptr<TNAppModelSource>>& sources)
{
    std::vector<std::shared_ptr<TNAppModelSource>> sorted = sources;
    std::stable_partition(sorted.begin(), sorted.end(), [](const auto& source) { return source && source->faved(); });
    return sorted;
}
