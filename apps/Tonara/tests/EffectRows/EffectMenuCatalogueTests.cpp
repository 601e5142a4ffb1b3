/*
 * Checks the rows the effect picker offers: their order, ids and flags, how units are grouped by
 * vendor and filtered, and how recents and favourites are stored. Most tests build a menu from
 * built-in kinds and a function that returns the current chain, then read its rows back as ids.
 * Recents, favourites, the unit policy and the kept list of units are shared between menus, so
 * what one menu records shows in the next one built. A change to the policy shows in the unit list
 * after the notification that the available kinds changed, so the order of those steps matters.
 */
#include "EffectRowsTesting.h"

#include <map>

#include "TNAudioUnitPolicy.h"
#include "TNQXEffectMenuSearchModel.h"
#include "TNEffectModel.h"
#include "TNPreferences.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Observation/NotificationCenter.h"

using namespace effectrowstesting;
using platform::foundation::Value;

namespace {

// Two units of one manufacturer part, TnTs. The policy test hides the first as "TnTs.gain",
// without the leading "aufx.".
constexpr const char* kGain = "aufx.TnTs.gain";
constexpr const char* kEditor = "aufx.TnTs.edit";

// A uid that does not resolve is reported but the null pointer is still returned, because a
// function with a return value cannot use ASSERT. Callers dereference the result, so pass uids
// that are known to resolve.
std::shared_ptr<PXNodeDescriptor> kind(const char* uid)
{
    auto descriptor = TNEffectDescriptor(uid);
    EXPECT_TRUE(descriptor) << uid;
    return descriptor;
}

// Writes the value as it is under the recents key, past recordRecent, so a test can store forms
// the menu would not write itself. A failing ASSERT leaves this helper, not the test that called
// it.
void storeRecents(Value value)
{
    ASSERT_TRUE(platform::defaults::standardUserDefaults()->setObject(EffectMenu::kRecentsKey, std::move(value)).ok());
}

// The raw stored value, before any decoding, so tests can tell JSON text from a plain array. Empty
// when nothing is stored.
std::optional<Value> storedRecents()
{
    return platform::defaults::standardUserDefaults()->objectForKey(EffectMenu::kRecentsKey);
}

// The rows a picker without built-in kinds shows before the units.
const std::vector<std::string> kEmptyStateRows = {"Favorites", "empty-favorites-hint", "au-divider1", "Audio Unit Effects",
    "effects-search-field"};

// Adds a picker factory to the shared fixture and undoes the unit policy, which is set through
// static calls and would otherwise still hide units in the tests that follow.
class EffectMenuCatalogue : public EffectRowsTest {
protected:
    void TearDown() override
    {
        TNAudioUnitPolicy::reset();
        EffectRowsTest::TearDown();
    }

    // The chain is captured by value, so the menu keeps getting the same models after the caller's
    // list is gone. Without arguments there are no built-in kinds and nothing is in the chain. The
    // last null is the search model, so no filter text is involved.
    EffectMenu picker(EffectDescriptors builtIns = {}, EffectModels chain = {})
    {
        return EffectMenu(std::move(builtIns), [chain] { return chain; }, nullptr, nullptr);
    }
};

} // namespace

TEST_F(EffectMenuCatalogue, WithNothingToOfferOnlyTheHintAndTheFieldShow)
{
    // Nothing but the units' groups follows the field, with no favourites, recents or built-in kinds.
    std::vector<std::string> rows = ids(picker().listNodes());
    // Stops the test when there are fewer than five rows, since the range built next would run
    // past the end.
    ASSERT_GE(rows.size(), kEmptyStateRows.size());
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + kEmptyStateRows.size()), kEmptyStateRows);
    for (const EffectListNode& group : EffectMenu::audioUnitEffects())
        EXPECT_FALSE(group.children.empty()) << group.id;
    // Five fixed rows plus one for each vendor group: an extra divider, header or loose unit
    // anywhere in the list breaks the sum.
    EXPECT_EQ(rows.size(), kEmptyStateRows.size() + EffectMenu::audioUnitEffects().size());
}

// Fills all sections at once: one favourite, one recent, one built-in kind and the units, so that
// each section's header, divider and rows are present to compare.
TEST_F(EffectMenuCatalogue, EachRowKindCarriesItsIdTitleAndFlags)
{
    EffectMenu::toggleFavorite(kind(kGain));
    // Recorded through a menu of its own and seen by the picker below, because recents are shared.
    // A menu does not record its own built-in kinds, so this one is given none.
    EffectMenu(EffectDescriptors {}, nullptr, nullptr, nullptr).recordRecent(*kind(kEditor));
    const std::vector<EffectListNode> nodes = picker({kind(kEqualizer10NodeUID)}).listNodes();
    // Flattens the list by one level, as units sit in the children of their vendor and are not
    // rows of the list itself.
    std::map<std::string, EffectListNode> byID;
    for (const EffectListNode& node : nodes) {
        byID[node.id] = node;
        for (const EffectListNode& child : node.children)
            byID[child.id] = child;
    }
    const std::string gainName = TNEffectDisplayName(*kind(kGain));
    const std::string vendor = kind(kGain)->vendor();
    struct Row {
        std::string id;
        std::string title;
        bool header, divider, selectable, searchable, field, appears;
    };
    // The suffix in an id keeps rows for one kind apart: the gain unit is "aufx.TnTs.gainfaved"
    // among the favourites and plain "aufx.TnTs.gain" under its vendor. Vendors and their units
    // are searchable but not marked to appear in every search, so they show while filtering only
    // if the text finds them. The other rows here stay whatever is typed.
    const Row rows[] = {
        {"Favorites", "Favorites", true, false, false, false, false, true},
        {std::string(kGain) + "faved", gainName, false, false, true, false, false, true},
        {"recent-divider1", "", false, true, false, false, false, true},
        {"Recent", "Recent", true, false, false, false, false, true},
        {std::string(kEditor) + "Recent", TNEffectDisplayName(*kind(kEditor)), false, false, true, false, false, true},
        {"built-in-divider1", "", false, true, false, false, false, true},
        {"Built-In Effects", "Built-In Effects", true, false, false, false, false, true},
        {std::string(kEqualizer10NodeUID) + "built-in", TNEffectDisplayName(*kind(kEqualizer10NodeUID)), false, false, true, false, false, true},
        {"au-divider1", "", false, true, false, false, false, true},
        {"Audio Unit Effects", "Audio Unit Effects", true, false, false, false, false, true},
        {"effects-search-field", "", false, false, false, true, true, true},
        {vendor, vendor, false, false, true, true, false, false},
        {kGain, gainName, false, false, true, true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Must come before the lookup with [], which would quietly insert an empty row for a
        // missing id.
        ASSERT_TRUE(byID.contains(row.id));
        const EffectListNode& node = byID[row.id];
        EXPECT_EQ(node.title, row.title);
        EXPECT_EQ(node.isHeader, row.header);
        EXPECT_EQ(node.isDivider, row.divider);
        EXPECT_EQ(node.isSelectable, row.selectable);
        EXPECT_EQ(node.isSearchable, row.searchable);
        EXPECT_EQ(node.isSearchField, row.field);
        EXPECT_EQ(node.appearsInSearch, row.appears);
        EXPECT_FALSE(node.isFavoriteHint);
        // A vendor row is selectable yet stands for no single kind, so it is the one selectable
        // row here without a descriptor.
        EXPECT_EQ(node.descriptor != nullptr, row.selectable && row.id != vendor);
    }
    EXPECT_FALSE(byID.contains("empty-favorites-hint")) << "the hint only stands in for favourites";
    // Finding a row by value works because equality looks at the id, title and the selectable and
    // searchable flags, all of which the copy in the map shares.
    const auto field = std::find(nodes.begin(), nodes.end(), byID["effects-search-field"]);
    // Favourites take rows 0 and 1, recents 2 to 4 with their divider, built-in kinds 5 to 7, and
    // the units' divider and header 8 and 9, which puts the field at 10.
    EXPECT_EQ(field - nodes.begin(), 10) << "sections in order";
    EXPECT_TRUE(std::all_of(field + 1, nodes.end(), [](const EffectListNode& node) { return !node.children.empty(); }))
        << "only the vendors follow the field";
    EXPECT_TRUE(byID[vendor].children.size() >= 2);
}

TEST_F(EffectMenuCatalogue, TheHintIsAHeaderThatStaysWhileFiltering)
{
    const std::vector<EffectListNode> nodes = picker().listNodes();
    ASSERT_GE(nodes.size(), 2u);
    // The hint comes right after the "Favorites" header, where the first favourite would be.
    const EffectListNode& hint = nodes[1];
    EXPECT_EQ(hint.title, EffectMenu::kFavoritesHint);
    EXPECT_TRUE(hint.isHeader && hint.isFavoriteHint && hint.appearsInSearch);
    EXPECT_FALSE(hint.isSelectable);
}

// A built-in kind can be blocked by a different kind: with balance in the chain both balance and
// pan are refused, while volume can still be chosen. The second case offers the same kinds with an
// empty chain, so the answer must come from the chain this picker was given.
TEST_F(EffectMenuCatalogue, BuiltInKindsInTheChainCannotBeChosenAgain)
{
    const EffectModels chain = {TNEffectModel::makeEffect(kind(kBalanceNodeUID))};
    const EffectDescriptors builtIns = {kind(kVolumeNodeUID), kind(kPanNodeUID), kind(kBalanceNodeUID)};
    struct Case {
        const char* name;
        EffectModels chain;
        std::map<std::string, bool> selectable;
    };
    const Case cases[] = {
        {"balance in the chain", chain,
            {{std::string(kBalanceNodeUID) + "built-in", false}, {std::string(kPanNodeUID) + "built-in", false},
                {std::string(kVolumeNodeUID) + "built-in", true}}},
        {"another source's empty chain", {},
            {{std::string(kBalanceNodeUID) + "built-in", true}, {std::string(kPanNodeUID) + "built-in", true},
                {std::string(kVolumeNodeUID) + "built-in", true}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        for (const EffectListNode& node : picker(builtIns, test.chain).listNodes()) {
            // Dividers, headers and vendors are not in the map and are passed over.
            if (auto expected = test.selectable.find(node.id); expected != test.selectable.end()) {
                EXPECT_EQ(node.isSelectable, expected->second) << node.id;
            }
        }
    }
}

// One kind has two rows here, and being in the chain disables the built-in one but not the
// favourite. Code that looks up a row by its descriptor alone would mix the two up.
TEST_F(EffectMenuCatalogue, AFavouriteBuiltInStaysSelectableAmongTheFavourites)
{
    EffectMenu::toggleFavorite(kind(kVolumeNodeUID));
    const EffectModels chain = {TNEffectModel::makeEffect(kind(kVolumeNodeUID))};
    std::map<std::string, bool> selectable;
    for (const EffectListNode& node : picker({kind(kVolumeNodeUID)}, chain).listNodes())
        selectable[node.id] = node.isSelectable;
    // Unlike [], at() throws for a missing id, so an absent row fails the test instead of reading
    // as not selectable.
    EXPECT_TRUE(selectable.at(std::string(kVolumeNodeUID) + "faved"));
    EXPECT_FALSE(selectable.at(std::string(kVolumeNodeUID) + "built-in"));
}

// Case is ignored and digits count as numbers. A plain byte comparison would put "EQ 10" before
// "EQ 2", so the expected order tells the two apart.
TEST_F(EffectMenuCatalogue, BuiltInKindsAreOrderedByNameWithNumbersByValue)
{
    const EffectDescriptors builtIns = {madeUp("com.velmora.b", "EQ 10"), madeUp("com.velmora.c", "eq 3"),
        madeUp("com.velmora.a", "EQ 2"), madeUp("com.velmora.d", "Compressor")};
    std::vector<std::string> titles;
    for (const EffectListNode& node : picker(builtIns).listNodes()) {
        if (node.id.ends_with("built-in"))
            titles.push_back(node.title);
    }
    EXPECT_EQ(titles, (std::vector<std::string> {"Compressor", "EQ 2", "eq 3", "EQ 10"}));
}

// Vendors and the units within them follow the same order as built-in names: "beta" comes before
// "Gamma" despite its lower case, and "unit 2" before "Unit 10".
TEST_F(EffectMenuCatalogue, UnitsAreGroupedByVendorInNameOrderAsThePolicyAllows)
{
    const EffectDescriptors available = {
        madeUp("aufx.Gmma.one", "One", "Gamma"),
        madeUp("aufx.Beta.b10", "Unit 10", "beta"),
        madeUp("aufx.Alfa.dly", "delay", "Alpha"),
        madeUp("aufx.Beta.b2", "unit 2", "beta"),
        madeUp("aufx.Alfa.cmp", "Compressor", "Alpha"),
        madeUp("com.velmora.Volume", "Volume", "Vel Mora"),
        madeUp("aufx.Hide.mine", "Hidden", "Alpha"),
        madeUp("aufx.appl.dcmp", "System Compressor", "Apple"),
        madeUp("aufx.appl.hpas", "System High Pass", "Apple"),
    };
    // Kinds and policy are passed in, so the result does not depend on the policy in force.
    // "Hide." drops aufx.Hide.mine and "nothing" matches no uid. The last list names the system
    // units to keep: aufx.appl.dcmp stays and aufx.appl.hpas goes. The com.velmora.Volume kind is
    // no Audio Unit and gets no group.
    const std::vector<EffectListNode> groups = EffectMenu::vendorGroups(available, {"Hide.", "nothing"}, {"aufx.appl.dcmp"});
    std::vector<std::pair<std::string, std::vector<std::string>>> listed;
    for (const EffectListNode& group : groups) {
        EXPECT_TRUE(group.isSelectable && group.isSearchable && !group.descriptor) << group.id;
        std::vector<std::string> units;
        for (const EffectListNode& unit : group.children)
            units.push_back(unit.title);
        listed.emplace_back(group.title, units);
    }
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
        {"Alpha", {"Compressor", "delay"}},
        {"Apple", {"System Compressor"}},
        {"beta", {"unit 2", "Unit 10"}},
        {"Gamma", {"One"}},
    };
    EXPECT_EQ(listed, expected);
}

TEST_F(EffectMenuCatalogue, TheUnitListIsKeptUntilTheAvailableKindsChange)
{
    auto listsGain = [] {
        for (const EffectListNode& group : EffectMenu::audioUnitEffects()) {
            for (const EffectListNode& unit : group.children) {
                if (unit.id == kGain)
                    return true;
            }
        }
        return false;
    };
    // The set of kinds does not really change in this test. The notification alone makes the menu
    // drop its kept list, so each difference seen afterwards comes from the policy or the default.
    auto kindsChanged = [] {
        platform::observation::NotificationCenter::defaultCenter().post(PXNodeAvailableNodesDidChangeNotification);
    };
    // Also makes sure a list exists before the policy changes. Otherwise the first list would be
    // made with the unit already hidden and the next check would fail.
    ASSERT_TRUE(listsGain());
    TNAudioUnitPolicy::setHidden({"TnTs.gain"});
    EXPECT_TRUE(listsGain()) << "the policy is read when the list is made";
    kindsChanged();
    EXPECT_FALSE(listsGain()) << "hidden by the policy";
    // The policy still hides the unit. This default overrides it, but like the policy it has no
    // effect until the list is made again.
    ASSERT_TRUE(platform::defaults::standardUserDefaults()->setObject(EffectMenu::kShowHiddenUnitsKey, Value(true)).ok());
    EXPECT_FALSE(listsGain());
    kindsChanged();
    EXPECT_TRUE(listsGain()) << "the user asked for hidden units";
    kindsChanged();
    EXPECT_TRUE(listsGain()) << "each rebuild watches for the next change";
}

// Uses rows put together by hand, so the outcome does not depend on which units are registered.
TEST_F(EffectMenuCatalogue, TheFilterNarrowsOnlyTheUnits)
{
    const EffectListNode acme {.id = "Acme", .title = "Acme", .isSelectable = true, .isSearchable = true,
        .children = {{.id = "acme.cmp", .title = "Compressor", .isSelectable = true, .isSearchable = true},
            {.id = "acme.dly", .title = "Delay", .isSelectable = true, .isSearchable = true}}};
    const EffectListNode verb {.id = "Verbco", .title = "Verbco", .isSelectable = true, .isSearchable = true,
        .children = {{.id = "verb.hall", .title = "Hall", .isSelectable = true, .isSearchable = true}}};
    const EffectListNode lone {.id = "lone.unit", .title = "Lone Comp", .isSelectable = true, .isSearchable = true};
    // "Comp not kept" contains the text of the first case but is neither searchable nor marked to
    // appear, so a filter that looked at titles alone would wrongly let it through.
    const std::vector<EffectListNode> nodes = {
        {.id = "Favorites", .title = "Favorites", .isHeader = true, .appearsInSearch = true},
        {.id = "eqfaved", .title = "EQ", .isSelectable = true, .appearsInSearch = true},
        {.id = "gone", .title = "Comp not kept"},
        {.id = "effects-search-field", .isSearchable = true, .isSearchField = true, .appearsInSearch = true},
        acme, verb, lone};
    struct Case {
        const char* text;
        std::vector<std::string> rows;
    };
    // "COMP" matches regardless of case: Compressor stays under a header for its vendor, Delay
    // goes, and the unit without a vendor is listed by itself. "acm" is found in the vendor's
    // title, which keeps both of its units. A vendor with no match leaves no header behind.
    const Case cases[] = {
        {"COMP", {"Favorites", "eqfaved", "effects-search-field", "Acmesearch-header", "acme.cmp", "lone.unit"}},
        {"acm", {"Favorites", "eqfaved", "effects-search-field", "Acmesearch-header", "acme.cmp", "acme.dly"}},
        {"hall", {"Favorites", "eqfaved", "effects-search-field", "Verbcosearch-header", "verb.hall"}},
        {"nothing like it", {"Favorites", "eqfaved", "effects-search-field"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        const std::vector<EffectListNode> filtered = EffectMenu::filter(nodes, test.text);
        EXPECT_EQ(ids(filtered), test.rows);
        for (const EffectListNode& node : filtered) {
            EXPECT_TRUE(node.children.empty()) << "flat while filtering: " << node.id;
            if (node.id.ends_with("search-header")) {
                EXPECT_TRUE(node.isHeader && node.appearsInSearch && !node.isSelectable);
            }
        }
    }
    // Row 3 is the header put in for the vendor, after the two favourites rows and the field. Its
    // id gains a suffix but its title stays the vendor's.
    EXPECT_EQ(EffectMenu::filter(nodes, "COMP")[3].title, "Acme");
}

TEST_F(EffectMenuCatalogue, TheVisibleRowsFollowTheSearchText)
{
    auto search = std::make_shared<TNQXEffectMenuSearchModel>();
    // The menu shares the search model and reads its text at each call, so the same menu gives the
    // full list before the text is set and the narrowed one after.
    const EffectMenu filtered({}, nullptr, nullptr, search);
    const size_t all = filtered.visibleNodes().size();
    search->setFilterText("Stereo Gain");
    const std::vector<std::string> rows = ids(filtered.visibleNodes());
    EXPECT_LT(rows.size(), all);
    EXPECT_NE(std::find(rows.begin(), rows.end(), kGain), rows.end());
    EXPECT_EQ(std::find(rows.begin(), rows.end(), kEditor), rows.end());
    EXPECT_TRUE(search->menu()) << "the model knows which menu to rebuild";
}

// Header flag, children and descriptor are left out of equality. Two vendor rows with different
// units therefore compare equal, and a change in the units alone cannot be detected by comparing
// rows.
TEST_F(EffectMenuCatalogue, RowsAreEqualByIdTitleAndTheTwoFilterFlags)
{
    const EffectListNode base {.id = "x", .title = "X", .isSelectable = true, .isSearchable = true};
    struct Case {
        const char* name;
        EffectListNode other;
        bool equal;
    };
    EffectListNode withChildren = base;
    withChildren.children = {base};
    const Case cases[] = {
        {"same", base, true},
        {"a header flag", {.id = "x", .title = "X", .isHeader = true, .isSelectable = true, .isSearchable = true}, true},
        {"children", withChildren, true},
        {"a descriptor", {.id = "x", .descriptor = madeUp("u", "U"), .title = "X", .isSelectable = true, .isSearchable = true}, true},
        {"id", {.id = "y", .title = "X", .isSelectable = true, .isSearchable = true}, false},
        {"title", {.id = "x", .title = "Y", .isSelectable = true, .isSearchable = true}, false},
        {"selectable", {.id = "x", .title = "X", .isSelectable = false, .isSearchable = true}, false},
        {"searchable", {.id = "x", .title = "X", .isSelectable = true, .isSearchable = false}, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(base == test.other, test.equal);
        // Equal rows must have equal hashes or hashed containers would miss them. Unequal rows may
        // share a hash, so nothing is asked of them.
        if (test.equal) {
            EXPECT_EQ(base.hash(), test.other.hash());
        }
    }
}

TEST_F(EffectMenuCatalogue, RecentUnitsAreNewestFirstWithoutRepeatsAndAtMostFive)
{
    const EffectMenu builtInPicker({kind(kVolumeNodeUID)}, nullptr, nullptr, nullptr);
    struct Step {
        std::string chosen;
        std::vector<std::string> recents;
    };
    // Each step starts from the list the one before it left. Choosing a1 again moves it ahead of
    // a2, so when a6 arrives as a sixth entry it is a2 that drops out. Volume is a built-in kind
    // of this menu and leaves the list as it was.
    const Step steps[] = {
        {"a1", {"a1"}},
        {"a2", {"a2", "a1"}},
        {"a1", {"a1", "a2"}},
        {"a3", {"a3", "a1", "a2"}},
        {"a4", {"a4", "a3", "a1", "a2"}},
        {"a5", {"a5", "a4", "a3", "a1", "a2"}},
        {"a6", {"a6", "a5", "a4", "a3", "a1"}},
        {kVolumeNodeUID, {"a6", "a5", "a4", "a3", "a1"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.chosen);
        builtInPicker.recordRecent(*madeUp(step.chosen, step.chosen));
        EXPECT_EQ(EffectMenu::recentEffectIDs(), step.recents);
        const std::optional<Value> stored = storedRecents();
        // Guards the dereference below, as string() gives null for a value that is not text.
        ASSERT_TRUE(stored && stored->string()) << "kept as JSON text";
        EXPECT_EQ(EffectMenu::decodeRecents(*stored->string()), step.recents);
    }
}

// One bad entry discards the whole list: ["b",1] reads as no recents, not as "b" alone.
TEST_F(EffectMenuCatalogue, StoredRecentsAreReadInEitherFormAndUnreadableOnesAsNone)
{
    struct Case {
        const char* name;
        Value stored;
        std::vector<std::string> read;
    };
    const Case cases[] = {
        {"JSON text", Value("[\"b\",\"a\"]"), {"b", "a"}},
        {"a plain array", Value(platform::foundation::Array {Value("b"), Value("a")}), {"b", "a"}},
        {"text that is no JSON", Value("[\"b\","), {}},
        {"JSON of other values", Value("[\"b\",1]"), {}},
        {"JSON that is no array", Value("{\"b\":1}"), {}},
        {"an array of other values", Value(platform::foundation::Array {Value("b"), Value(2)}), {}},
        {"a number", Value(3), {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        storeRecents(test.stored);
        EXPECT_EQ(EffectMenu::recentEffectIDs(), test.read);
    }
    // Starts from the array form to show that recording reads it, puts the new uid in front and
    // stores the result as text.
    storeRecents(Value(platform::foundation::Array {Value("b")}));
    EffectMenu(EffectDescriptors {}, nullptr, nullptr, nullptr).recordRecent(*madeUp("c", "C"));
    EXPECT_EQ(storedRecents(), Value("[\"c\",\"b\"]")) << "a plain array is written back as text";
    EXPECT_EQ(EffectMenu::encodeRecents({}), "[]");
}

// The section appears because the stored list is not empty, even though its single uid yields no
// row, so the header is followed directly by the units' divider. Favourites behave differently:
// when none resolves, the hint takes their place.
TEST_F(EffectMenuCatalogue, RecentUidsThatDoNotResolveAreSkippedButTheSectionStays)
{
    storeRecents(Value("[\"gone-kind\"]"));
    const std::vector<std::string> rows = ids(picker().listNodes());
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 4),
        (std::vector<std::string> {"Favorites", "empty-favorites-hint", "recent-divider1", "Recent"}));
    EXPECT_EQ(rows[4], "au-divider1");
}

TEST_F(EffectMenuCatalogue, FavouritesKeepTheOrderTheyWereMadeIn)
{
    EffectMenu::toggleFavorite(kind(kGain));
    EffectMenu::toggleFavorite(kind(kEqualizer10NodeUID));
    EffectMenu::toggleFavorite(kind(kEditor));
    EXPECT_EQ(EffectMenu::favoriteEffectIDs(), (std::vector<std::string> {kGain, kEqualizer10NodeUID, kEditor}));
    // The first toggle removes the unit and the second adds it anew, so its old place at the front
    // is lost.
    EffectMenu::toggleFavorite(kind(kGain));
    EXPECT_FALSE(EffectMenu::isFavorite(kGain));
    EffectMenu::toggleFavorite(kind(kGain));
    const std::vector<std::string> expected = {kEqualizer10NodeUID, kEditor, kGain};
    EXPECT_EQ(EffectMenu::favoriteEffectIDs(), expected) << "made a favourite again: at the end";
    EXPECT_EQ(TNPreferences::shared()->favedFX.get(), expected);
    std::vector<std::string> rows = ids(picker().listNodes());
    // Row 0 is the header, so the three favourites are rows 1 to 3.
    EXPECT_EQ(std::vector<std::string>(rows.begin() + 1, rows.begin() + 4),
        (std::vector<std::string> {std::string(kEqualizer10NodeUID) + "faved", std::string(kEditor) + "faved",
            std::string(kGain) + "faved"}));
}

TEST_F(EffectMenuCatalogue, AFavouriteThatDoesNotResolveNowIsKeptInItsPlace)
{
    // A kind of a plug-in folder that is briefly gone: stored, but nothing answers its uid for the moment.
    ASSERT_TRUE(TNPreferences::shared()->favedFX.set({"late-scan-kind", kEqualizer10NodeUID}).ok());
    std::vector<std::string> rows = ids(picker().listNodes());
    EXPECT_EQ(rows[1], std::string(kEqualizer10NodeUID) + "faved") << "only resolved favourites are shown";
    EXPECT_EQ(rows[2], "au-divider1");

    // A toggle has to edit the stored list, not the rows shown. Writing back just the resolved
    // favourites would lose "late-scan-kind" for good as soon as another favourite changed.
    EffectMenu::toggleFavorite(kind(kGain));
    EXPECT_EQ(TNPreferences::shared()->favedFX.get(),
        (std::vector<std::string> {"late-scan-kind", kEqualizer10NodeUID, kGain}));
    EffectMenu::toggleFavorite(kind(kEqualizer10NodeUID));
    EXPECT_EQ(TNPreferences::shared()->favedFX.get(), (std::vector<std::string> {"late-scan-kind", kGain}));

    // The favourites are replaced next directly in the preferences, without toggleFavorite, so the
    // menu is reset first.
    effect_menu_testing::reset();
    ASSERT_TRUE(TNPreferences::shared()->favedFX.set({"late-scan-kind"}).ok());
    rows = ids(picker().listNodes());
    EXPECT_EQ(rows[1], "empty-favorites-hint") << "nothing that resolves: the hint";
}

TEST_F(EffectMenuCatalogue, TheEffectsFavouriteSwitchUsesThePickersSet)
{
    EffectMenu::installFavorites();
    auto effect = TNEffectModel::makeEffect(kind(kGain));
    effect->setFavorite(true);
    EXPECT_TRUE(EffectMenu::isFavorite(kGain));
    // Turns the favourite off through the picker, behind the effect's back. The effect's switch
    // then asks for a state that already holds, and a switch that merely toggled would turn the
    // favourite on again.
    EffectMenu::toggleFavorite(kind(kGain));
    effect->setFavorite(false);
    EXPECT_FALSE(EffectMenu::isFavorite(kGain)) << "already no favourite: not toggled back";
}
