// The picker's rows: the sections in order, the Audio Units by vendor as the policy allows them, and the filter.
#include "EffectMenu.h"

#include <algorithm>
#include <map>
#include <optional>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "LocalizedStandardCompare.h"
#include "OneShotNotification.h"
#include "PXNodeDescriptor.h"
#include "TNAudioUnitPolicy.h"
#include "TNEffectKinds.h"
#include "TNEffectModel.h"
#include "TNQXEffectMenuSearchModel.h"
#include "platform/Defaults/StandardDefaults.h"

namespace {

// One effect can stand in several sections at once, and the suffix keeps the row ids apart. A unit
// "X" has the id "Xfaved" among the favourites, "XRecent" among the recent ones and plain "X" in
// its vendor's group.
constexpr const char* kFavedSuffix = "faved";
constexpr const char* kRecentSuffix = "Recent";
constexpr const char* kBuiltInSuffix = "built-in";
constexpr const char* kSearchHeaderSuffix = "search-header";

// Main thread; emptied by the first change of the available kinds after each fill.
std::optional<std::vector<EffectListNode>>& keptAudioUnits()
{
    // Never deleted, so no destructor runs for it at exit.
    static auto& kept = *new std::optional<std::vector<EffectListNode>>;
    return kept;
}

// Uses the root locale, so the filter gives the same result whatever the user's language: "I"
// becomes "i" even under Turkish settings, where it would otherwise become a dotless i.
std::string lowercased(std::string_view text)
{
    std::string lowered;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(lowered);
    return lowered;
}

bool isSystemEffect(const std::string& uid)
{
    return uid.starts_with(kBuiltInNodePrefix);
}

// With appearsInSearch set, section titles made here pass the filter whatever the text is, unless
// they are made searchable as well.
EffectListNode header(std::string id, std::string title)
{
    return {.id = std::move(id), .title = std::move(title), .isHeader = true, .appearsInSearch = true};
}

EffectListNode divider(std::string id)
{
    return {.id = std::move(id), .isDivider = true, .appearsInSearch = true};
}

// The descriptor must not be null. The selectable flag reaches the menu in row(), which disables
// the row when it is false.
EffectListNode effectRow(const std::shared_ptr<PXNodeDescriptor>& descriptor, const std::string& suffix, bool selectable)
{
    return {.id = descriptor->uid() + suffix, .descriptor = descriptor, .title = TNEffectDisplayName(*descriptor),
        .isSelectable = selectable, .appearsInSearch = true};
}

// The sort is stable, so elements whose names compare equal, such as two that differ only in case
// under the comparison used here, keep the order they came in. A key may return a temporary
// string, since it lives until the comparison is done.
template<typename Element, typename Key>
void sortByName(std::vector<Element>& elements, Key key, std::weak_ordering (*compare)(std::string_view, std::string_view))
{
    std::stable_sort(elements.begin(), elements.end(),
        [&](const Element& a, const Element& b) { return compare(key(a), key(b)) < 0; });
}

// Kinds with the built-in prefix are refused first, then uids that contain a hidden fragment
// anywhere: the fragment "abc" hides "x.abc.y". What is left passes, except that a uid containing
// ".appl." must also be in the allowed set. An empty fragment would be found in every uid and hide
// all units.
bool offeredUnit(const std::string& uid, const std::vector<std::string>& hidden, const TNAudioUnitPolicy::Set& systemAllowed)
{
    if (isSystemEffect(uid))
        return false;
    if (std::any_of(hidden.begin(), hidden.end(), [&](const std::string& fragment) { return uid.find(fragment) != std::string::npos; }))
        return false;
    return uid.find(".appl.") == std::string::npos || systemAllowed.contains(uid);
}

std::vector<EffectListNode> buildAudioUnits()
{
    // Read only when the kept list is filled, so a change of this setting shows once the list has
    // been emptied and built again. Switching it on empties the hidden list but leaves the
    // ".appl." rule in force.
    const std::optional<platform::foundation::Value> showHidden =
        platform::defaults::standardUserDefaults()->objectForKey(EffectMenu::kShowHiddenUnitsKey);
    const std::vector<std::string> hidden =
        showHidden && showHidden->boolean().value_or(false) ? std::vector<std::string>() : TNAudioUnitPolicy::hidden();
    TNOfferApplicationNodeKinds();
    return EffectMenu::vendorGroups(PXNodeDescriptor::availableNodes(), hidden, TNAudioUnitPolicy::appleAllowed());
}

EffectListNode searchHeader(const EffectListNode& group)
{
    // The suffix gives the header an id different from that of the group it stands for, which
    // opens a submenu in the unfiltered menu.
    return header(group.id + kSearchHeaderSuffix, group.title);
}

// Expects text already lowercased, because only the title is lowered here. Groups come out flat,
// as a header followed by rows. With a vendor "Acme" holding "Echo" and "Reverb", the text "rev"
// gives the header and "Reverb", while "acm" gives the header and both units.
void appendFiltered(const EffectListNode& node, const std::string& text, std::vector<EffectListNode>& result)
{
    // Tested before anything else, so that the field being typed in stays in the menu even when
    // nothing matches.
    if (node.isSearchField) {
        result.push_back(node);
        return;
    }
    if (!node.isSearchable) {
        if (node.appearsInSearch)
            result.push_back(node);
        return;
    }
    if (lowercased(node.title).find(text) != std::string::npos) {
        // A title that matches brings in all the group's children without testing them. A match
        // without children is the row itself.
        if (node.children.empty()) {
            result.push_back(node);
        } else {
            result.push_back(searchHeader(node));
            result.insert(result.end(), node.children.begin(), node.children.end());
        }
        return;
    }
    std::vector<EffectListNode> matching;
    for (const EffectListNode& child : node.children)
        appendFiltered(child, text, matching);
    // Also the way out for a plain row whose title does not match: it has no children, so nothing
    // was collected. A group without matches leaves no header behind.
    if (matching.empty())
        return;
    result.push_back(searchHeader(node));
    result.insert(result.end(), std::make_move_iterator(matching.begin()), std::make_move_iterator(matching.end()));
}

} // namespace

EffectMenu::EffectMenu(EffectDescriptors supportedEffectTypes, std::function<EffectModels()> effects,
    std::function<void(EffectModels)> setEffects, std::shared_ptr<TNQXEffectMenuSearchModel> searchModel)
    : m_supportedEffectTypes(std::move(supportedEffectTypes))
    , m_effects(std::move(effects))
    , m_setEffects(std::move(setEffects))
    , m_searchModel(std::move(searchModel))
{
}

std::vector<EffectListNode> EffectMenu::listNodes() const
{
    std::vector<EffectListNode> nodes;
    nodes.push_back(header(kFavoritesTitle, kFavoritesTitle));
    const EffectDescriptors favorites = favoriteEffects();
    for (const std::shared_ptr<PXNodeDescriptor>& favorite : favorites)
        nodes.push_back(effectRow(favorite, kFavedSuffix, true));
    // Depends on the favourites that resolve, not on the stored uids. If none of the stored units
    // can be found, the hint is shown.
    if (favorites.empty()) {
        EffectListNode hint = header(kFavoritesHintID, kFavoritesHint);
        hint.isFavoriteHint = true;
        nodes.push_back(std::move(hint));
    }

    const std::vector<std::string> recents = recentEffectIDs();
    if (!recents.empty()) {
        nodes.push_back(divider("recent-divider1"));
        nodes.push_back(header(kRecentTitle, kRecentTitle));
        for (const std::string& uid : recents) {
            // A recent uid that does not resolve gets no row here but stays in the stored list, so
            // it can return once its unit is found.
            if (std::shared_ptr<PXNodeDescriptor> descriptor = PXNodeDescriptor::descriptorFromUID(uid))
                nodes.push_back(effectRow(descriptor, kRecentSuffix, true));
        }
    }

    if (!m_supportedEffectTypes.empty()) {
        nodes.push_back(divider("built-in-divider1"));
        nodes.push_back(header(kBuiltInTitle, kBuiltInTitle));
        // Sorted in a copy, because the method is const and the member keeps the order it was
        // given in.
        EffectDescriptors builtIns = m_supportedEffectTypes;
        sortByName(builtIns, [](const std::shared_ptr<PXNodeDescriptor>& kind) { return TNEffectDisplayName(*kind); },
            localizedStandardCompareIgnoringCase);
        for (const std::shared_ptr<PXNodeDescriptor>& kind : builtIns) {
            const EffectModels chain = m_effects ? m_effects() : EffectModels();
            const bool notInChain = std::all_of(chain.begin(), chain.end(),
                [&](const std::shared_ptr<TNEffectModel>& effect) { return effect->matchesDescriptor(*kind); });
            nodes.push_back(effectRow(kind, kBuiltInSuffix, notInChain));
        }
    }

    nodes.push_back(divider("au-divider1"));
    nodes.push_back(header(kAudioUnitTitle, kAudioUnitTitle));
    nodes.push_back({.id = kSearchFieldID, .isSearchable = true, .isSearchField = true, .appearsInSearch = true});
    // The call returns a copy of the kept list, so moving its nodes into the result leaves the
    // kept list whole.
    std::vector<EffectListNode> units = audioUnitEffects();
    nodes.insert(nodes.end(), std::make_move_iterator(units.begin()), std::make_move_iterator(units.end()));
    return nodes;
}

// Reads the filter text and also hands the current menu to the search model, so it has to run
// while a menu is being built.
std::vector<EffectListNode> EffectMenu::visibleNodes() const
{
    const std::string text = m_searchModel ? m_searchModel->filterText() : std::string();
    if (m_searchModel)
        m_searchModel->setMenu(MenuViewEnvironment::current().menu());
    std::vector<EffectListNode> nodes = listNodes();
    // An empty text must not reach the filter: it would be found in every title and turn each
    // vendor's submenu into a flat run of rows.
    return text.empty() ? nodes : filter(nodes, text);
}

std::vector<EffectListNode> EffectMenu::filter(const std::vector<EffectListNode>& nodes, std::string_view text)
{
    const std::string lowered = lowercased(text);
    std::vector<EffectListNode> result;
    for (const EffectListNode& node : nodes)
        appendFiltered(node, lowered, result);
    return result;
}

// Gathers the offered units under their vendor, sorts the vendors, then sorts the units within
// each. Vendors are told apart by their exact spelling, so "Acme" and "ACME" make two groups. A
// vendor whose units are all refused gets no group.
std::vector<EffectListNode> EffectMenu::vendorGroups(const EffectDescriptors& available, const std::vector<std::string>& hidden,
    const std::unordered_set<std::string>& systemAllowed)
{
    std::vector<std::string> vendors;
    std::map<std::string, EffectDescriptors> unitsByVendor;
    for (const std::shared_ptr<PXNodeDescriptor>& descriptor : available) {
        if (!offeredUnit(descriptor->uid(), hidden, systemAllowed))
            continue;
        // The map collects the units while the separate list takes each vendor once, at its first
        // unit. That list is what gets sorted by the localized order, which the map's own byte
        // order would not give.
        auto [place, isNew] = unitsByVendor.try_emplace(descriptor->vendor());
        if (isNew)
            vendors.push_back(descriptor->vendor());
        place->second.push_back(descriptor);
    }
    sortByName(vendors, [](const std::string& vendor) -> std::string_view { return vendor; },
        localizedStandardCompareIgnoringCase);

    std::vector<EffectListNode> groups;
    for (const std::string& vendor : vendors) {
        EffectDescriptors& units = unitsByVendor[vendor];
        sortByName(units, [](const std::shared_ptr<PXNodeDescriptor>& unit) { return TNEffectDisplayName(*unit); },
            localizedStandardCompareIgnoringCase);
        // Both the group and its units are searchable, which lets the filter match a vendor's name
        // as well as a unit's.
        EffectListNode group {.id = vendor, .title = vendor, .isSelectable = true, .isSearchable = true};
        for (const std::shared_ptr<PXNodeDescriptor>& unit : units) {
            group.children.push_back({.id = unit->uid(), .descriptor = unit, .title = TNEffectDisplayName(*unit),
                .isSelectable = true, .isSearchable = true});
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

std::vector<EffectListNode> EffectMenu::audioUnitEffects()
{
    if (!keptAudioUnits()) {
        keptAudioUnits() = buildAudioUnits();
        // The observer is spent after one notification, so each fill registers a new one. It only
        // empties the list; several changes in a row therefore cost one rebuild, at the next
        // request.
        oneShotNofication(platform::observation::NotificationCenter::defaultCenter(),
            PXNodeAvailableNodesDidChangeNotification, nullptr, [] { keptAudioUnits().reset(); });
    }
    return *keptAudioUnits();
}

namespace effect_menu_testing {
void forgetAudioUnits()
{
    keptAudioUnits().reset();
}
} // namespace effect_menu_testing
