/*
 * Forwards favourite checks and toggles to one process-wide store of two callbacks, looked up
 * afresh on each call.
 */
#include "TNEffectFavorites.h"

namespace {

// Main thread; read by queued work at exit, so never destroyed.
TNEffectFavorites::Store& installedStore()
{
    static auto& store = *new TNEffectFavorites::Store;
    return store;
}

} // namespace

void TNEffectFavorites::install(Store store)
{
    installedStore() = std::move(store);
}

bool TNEffectFavorites::isInstalled()
{
    // A store missing either function counts as not installed, so neither caller below invokes an
    // empty std::function.
    return installedStore().contains && installedStore().toggle;
}

bool TNEffectFavorites::isFavorite(const std::string& uid)
{
    return isInstalled() && installedStore().contains(uid);
}

void TNEffectFavorites::toggleFavorite(const std::shared_ptr<PXNodeDescriptor>& kind)
{
    if (isInstalled() && kind)
        installedStore().toggle(kind);
}
