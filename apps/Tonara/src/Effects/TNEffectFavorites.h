// TNEffectFavorites: the favourite effect kinds as the effects read and toggle them, kept by the effect picker above.
#pragma once

// The picker owns the favourites (their order, their stored form) and
// installs itself here when it is first used, so that an effect's favourite
// switch and the picker's stars share one set although the effects sit below
// the picker. Until a store is installed no kind is a favourite and a toggle
// does nothing. Main thread.
//
//     TNEffectFavorites::install({.contains = ..., .toggle = ...});
//     if (TNEffectFavorites::isFavorite(kind->uid()) != wanted)
//         TNEffectFavorites::toggleFavorite(kind);

#include <functional>
#include <memory>
#include <string>

class PXNodeDescriptor;

class TNEffectFavorites {
public:
    struct Store {
        std::function<bool(const std::string& uid)> contains;
        std::function<void(const std::shared_ptr<PXNodeDescriptor>& kind)> toggle;
    };

    // Replaces the store; an empty one removes it.
    static void install(Store store);
    static bool isInstalled();
    static bool isFavorite(const std::string& uid);
    static void toggleFavorite(const std::shared_ptr<PXNodeDescriptor>& kind);

    TNEffectFavorites() = delete;
};
