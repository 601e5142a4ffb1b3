// EffectMenu: the effect picker of a source: its catalogue of rows (favourites, recent units, the source's built-in
// effects, the Audio Units by vendor), the filter over them, the favourites and recents it keeps, and the menu that
// shows the rows and adds the chosen effect.
#pragma once

// Catalogue. Rows come in sections: "Favorites" (the favourites that resolve
// to a kind now, oldest first, else a hint), "Recent" (the last five units
// chosen, newest first, when any were), "Built-In Effects" (the source's own
// kinds by name, one already in the chain shown disabled) and "Audio Unit
// Effects" (the filter field, then one row per vendor whose submenu lists its
// units by name). Units the policy hides ("loadBlacklistedPlugins" shows
// them), the system's own effects and system units the policy does not allow
// are left out; the unit list is kept until the available kinds change. A
// filter text narrows only the units: a vendor matching by name keeps all its
// units, another its matching ones, each listed flat under a header.
//
// Favourites are one ordered set of uids for the process, read from
// "favedFX" on first use and written back whole at every toggle; uids that do
// not resolve now (a unit being scanned, a folder briefly gone) stay stored in
// their places and are simply not shown. Recents are JSON text under
// "recentItemsFX"; a plain array is read as well, anything unreadable as none.
//
// Menu. The picker is a menu value (MenuView.h): every build evaluates the
// rows anew; its filter text lives in menu state and survives rebuilds.
// Choosing an effect appends a new effect through the closures the source
// row hands over, once the menu has closed, selects it, and opens its editor
// 0.15 s later (0.6 s with Shift alone held) unless VoiceOver runs; a unit
// chosen is recorded among the recents. Main thread.
//
//     EffectMenu picker(source->supportedEffects(), readChain, replaceChain, std::make_shared<TNQXEffectMenuSearchModel>());
//     std::vector<EffectListNode> rows = picker.visibleNodes();

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "EffectListNode.h"
#include "MenuView.h"
#include "QXMarkupNode.h"

class PXNodeDescriptor;
class TNEffectModel;
class TNQXEffectMenuSearchModel;

using EffectDescriptors = std::vector<std::shared_ptr<PXNodeDescriptor>>;
using EffectModels = std::vector<std::shared_ptr<TNEffectModel>>;

class EffectMenu : public MenuComponent<EffectMenu> {
public:
    static constexpr const char* kFavedKey = "favedFX";
    static constexpr const char* kRecentsKey = "recentItemsFX";
    static constexpr const char* kShowHiddenUnitsKey = "loadBlacklistedPlugins";
    static constexpr std::size_t kMaximumRecents = 5;

    static constexpr const char* kFavoritesTitle = "Favorites";
    static constexpr const char* kFavoritesHintID = "empty-favorites-hint";
    static constexpr const char* kFavoritesHint = "Select \u201CFavorite\u201D from the quick actions menu to favorite an effect.";
    static constexpr const char* kRecentTitle = "Recent";
    static constexpr const char* kBuiltInTitle = "Built-In Effects";
    static constexpr const char* kAudioUnitTitle = "Audio Unit Effects";
    static constexpr const char* kSearchFieldID = "effects-search-field";
    static constexpr const char* kSearchFieldClass = "TNQXEffectMenuSearchField";

    EffectMenu(EffectDescriptors supportedEffectTypes, std::function<EffectModels()> effects,
        std::function<void(EffectModels)> setEffects, std::shared_ptr<TNQXEffectMenuSearchModel> searchModel);

    const EffectDescriptors& supportedEffectTypes() const { return m_supportedEffectTypes; }
    const std::shared_ptr<TNQXEffectMenuSearchModel>& searchModel() const { return m_searchModel; }

    // Every row, in section order.
    std::vector<EffectListNode> listNodes() const;
    // What the picker shows: the rows narrowed by the search model's text,
    // after pointing the model at the menu being built.
    std::vector<EffectListNode> visibleNodes() const;
    static std::vector<EffectListNode> filter(const std::vector<EffectListNode>& nodes, std::string_view text);
    // One row per vendor, its units as children; built when not kept.
    static std::vector<EffectListNode> audioUnitEffects();
    // The units of `available` the picker offers (neither the system's own
    // effects, nor hidden by a fragment of their uid, nor system units unless
    // allowed by uid), by vendor, each part sorted by name.
    static std::vector<EffectListNode> vendorGroups(const EffectDescriptors& available, const std::vector<std::string>& hidden,
        const std::unordered_set<std::string>& systemAllowed);

    // The favourite uids in the order they were made favourites, resolved or not.
    static std::vector<std::string> favoriteEffectIDs();
    static bool isFavorite(const std::string& uid);
    // The favourites that resolve to a kind now, in set order.
    static EffectDescriptors favoriteEffects();
    static void toggleFavorite(const std::shared_ptr<PXNodeDescriptor>& descriptor);
    // Hands the favourites to the effects' own switch (TNEffectFavorites); the picker's first use does it too.
    static void installFavorites();

    // Newest first.
    static std::vector<std::string> recentEffectIDs();
    // None for text that is not a JSON array of texts.
    static std::optional<std::vector<std::string>> decodeRecents(std::string_view text);
    // "[]" when the list cannot be written.
    static std::string encodeRecents(const std::vector<std::string>& uids);
    // A chosen kind among the recents, unless it is one of the source's own.
    void recordRecent(const PXNodeDescriptor& descriptor) const;

    AnyMenuView body() const override;
    AnyMenuView row(const EffectListNode& node) const;
    AnyMenuView item(const EffectListNode& node) const;
    // Adds a new effect of the kind at the end of the chain (see above).
    void select(const std::shared_ptr<PXNodeDescriptor>& descriptor) const;
    // The hosted rows' markup: the field bound to the search model's "filterText", and the no-favourites hint.
    static QXMarkupNode searchFieldMarkup();
    static QXMarkupNode favoritesHintMarkup(const EffectListNode& node);
    // Redraws the live picker items of the kind.
    static void redrawMenuItems(const PXNodeDescriptor& descriptor);

private:
    EffectDescriptors m_supportedEffectTypes;
    std::function<EffectModels()> m_effects;
    std::function<void(EffectModels)> m_setEffects;
    std::shared_ptr<TNQXEffectMenuSearchModel> m_searchModel;
};

namespace effect_menu_testing {
// Forgets the favourite set (read from the defaults again at the next use) and the kept unit list.
void reset();
} // namespace effect_menu_testing
