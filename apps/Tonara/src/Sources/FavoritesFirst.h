// FavoritesFirst: the source list's order of application sources, favourites first.
#pragma once

#include <memory>
#include <vector>

class TNAppModelSource;

// Favourites, then the others, each group in the order it came; a missing
// source counts as no favourite. Main thread, as the sources are.
std::vector<std::shared_ptr<TNAppModelSource>> sortedFavoritesFirst(
    const std::vector<std::shared_ptr<TNAppModelSource>>& sources);
