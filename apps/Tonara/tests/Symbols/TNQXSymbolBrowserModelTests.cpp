// The icon browser's model: its two sections, the search, the rows of five, the keys, choosing, restoring and presenting.
#include <gtest/gtest.h>

#include <set>

#include "QXScope.h"
#include "QXSelection.h"
#include "SymbolBrowserTesting.h"
#include "TNQXSymbolBrowserFilter.h"
#include "TNQXSymbolBrowserSectionModel.h"
#include "platform/CoreGraphics/SystemSymbols.h"
#include <fstream>

using platform::appkit::Event;
using platform::appkit::EventType;

namespace {

// The initialiser is what matters here: it registers the environment while statics are set up,
// before any test runs, and googletest then owns the object. The pointer itself is not read, hence
// the attribute.
[[maybe_unused]] auto* const stagedBundle = ::testing::AddGlobalTestEnvironment(new StagedBundleEnvironment);

// Virtual key codes of the arrow keys, as a key-down event carries them.
constexpr uint16_t kLeft = 123, kRight = 124, kDown = 125, kUp = 126;

// Gives each test a new browser and a record of what it reports. The callback captures the
// fixture, and `picks` is destroyed before `browser`, so nothing may be chosen while the browser
// goes away.
struct Browser : ::testing::Test {
    std::shared_ptr<TNQXSymbolBrowserModel> browser = TNQXSymbolBrowserModel::create();
    // An entry of nullopt means that "no icon" was reported, which differs from having no entry at
    // all.
    std::vector<std::optional<std::string>> picks;

    Browser()
    {
        browser->onChoose = [this](std::optional<std::string> symbol) { picks.push_back(std::move(symbol)); };
    }
    QXSelection& selection() { return *browser->scope()->selection(); }
    std::string highlighted()
    {
        auto cell = browser->selectedCell();
        return cell ? cell->symbolName() : std::string();
    }
    // Searches the shown cells only, so a highlight on a cell outside the search result would read
    // as SIZE_MAX, the same as no highlight.
    size_t highlightedIndex()
    {
        const auto cells = browser->visibleCells();
        for (size_t i = 0; i < cells.size(); ++i)
            if (cells[i]->isSelected())
                return i;
        return SIZE_MAX;
    }
    // Asks header rows for their grid too, so a header must have one to hand out. A symbol that no
    // row shows gives an empty string.
    std::string rowUIDShowing(const std::string& symbol)
    {
        for (const auto& row : *browser->rowItems())
            for (const auto& cell : row->grid()->cells())
                if (cell->symbolName() == symbol)
                    return row->uid();
        return {};
    }
    // The names are compared as they stand, so the caller passes text already trimmed and in lower
    // case. An empty text is found at position 0 of any name and so counts them all.
    size_t matchesIn(const std::vector<std::string>& names, const std::string& lowered)
    {
        return size_t(std::count_if(names.begin(), names.end(), [&](const std::string& name) { return name.find(lowered) != std::string::npos; }));
    }
};

// The rows a section of `count` shown cells takes: its header, then rows of five, the last filled up.
std::vector<size_t> expectedGridFill(size_t count)
{
    std::vector<size_t> fills;
    // The step runs after the push, so both minimums see the same remainder. 12 cells give 5, 5,
    // 2; 10 give 5, 5 with no empty row after them; 0 give no row.
    for (size_t left = count; left > 0; left -= std::min<size_t>(left, 5))
        fills.push_back(std::min<size_t>(left, 5));
    return fills;
}

// Walks the row list once, with `row` carried across the sections. Seven suggested cells and no
// others mean three rows: the header, a full row and a row of two. A failed ASSERT leaves this
// helper only; the calling test goes on.
void expectPackedSections(const TNQXSymbolBrowserModel& browser, const std::vector<std::pair<std::string, size_t>>& sections)
{
    std::vector<std::string> expected;
    size_t row = 0;
    const auto& rows = *browser.rowItems();
    for (const auto& [title, count] : sections) {
        // A section without matches must not leave its header behind, so it takes no row at all.
        if (count == 0)
            continue;
        // Stops before the index runs past the list when there are fewer rows than expected.
        ASSERT_LT(row, rows.size());
        EXPECT_TRUE(rows[row]->isHeader());
        EXPECT_EQ(rows[row]->title(), title);
        EXPECT_EQ(rows[row]->qxListItemHeight(), 40);
        ++row;
        for (size_t fill : expectedGridFill(count)) {
            ASSERT_LT(row, rows.size());
            EXPECT_FALSE(rows[row]->isHeader());
            EXPECT_EQ(rows[row]->qxListItemHeight(), 62);
            // Icons fill a row from the left and the remaining columns hold fillers. With a fill
            // of 2, columns 0 and 1 have an icon and 2 to 4 do not.
            for (size_t column = 0; column < 5; ++column)
                EXPECT_EQ(rows[row]->grid()->cell(column)->hasIcon(), column < fill) << title << " row " << row << " column " << column;
            ++row;
        }
    }
    // The walk must end exactly at the end of the list; otherwise surplus rows after the last
    // section would go unnoticed.
    EXPECT_EQ(row, rows.size());
}

} // namespace

TEST_F(Browser, SuggestedIconsThenAllIconsEachNameOnce)
{
    const auto& suggested = TNQXSymbolBrowserModel::suggestedSymbols();
    const auto& all = TNQXSymbolBrowserModel::allSymbols();
    const auto& sections = browser->source()->sections();
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0]->title(), "Suggested Icons");
    EXPECT_EQ(sections[1]->title(), "All Icons");
    EXPECT_EQ(sections[0]->cells().size(), suggested.size());
    // One set for both sections, so a name repeated within a section and a name shared between
    // them both fail the insert.
    std::set<std::string> seen;
    for (const auto& section : sections)
        for (const auto& cell : section->cells())
            EXPECT_TRUE(seen.insert(cell->symbolName()).second) << cell->symbolName() << " listed twice";
    // The size of the union of both lists. With a, b, c under all and b, d suggested, it is 3
    // distinct names plus 1 found only among the suggested, so 4.
    EXPECT_EQ(seen.size(), std::set<std::string>(all.begin(), all.end()).size() + [&] {
        size_t onlySuggested = 0;
        for (const auto& name : suggested)
            onlySuggested += std::find(all.begin(), all.end(), name) == all.end();
        return onlySuggested;
    }());
    // Without a name in both lists the loop below would pass without proving anything.
    ASSERT_NE(std::find(all.begin(), all.end(), "speaker.wave.2.fill"), all.end()) << "the fixture: a name in both lists";
    for (const auto& cell : sections[1]->cells())
        EXPECT_NE(cell->symbolName(), "speaker.wave.2.fill") << "a suggested symbol is not listed again under All Icons";
    expectPackedSections(*browser, {{"Suggested Icons", sections[0]->cells().size()}, {"All Icons", sections[1]->cells().size()}});
}

TEST_F(Browser, TheSearchIgnoresCaseAndBlanksAndPacksEachSectionFromANewRow)
{
    auto namesOf = [](const TNQXSymbolBrowserSectionModel& section) {
        std::vector<std::string> names;
        for (const auto& cell : section.cells())
            names.push_back(cell->symbolName());
        return names;
    };
    // Read before the first search, from the sections rather than the rows, so the expected counts
    // do not depend on the filtering under test.
    const auto suggested = namesOf(*browser->source()->sections()[0]);
    const auto rest = namesOf(*browser->source()->sections()[1]);
    struct Case {
        const char* name;
        std::string text;
        std::string lowered;
    };
    const Case cases[] = {
        {"a word in lower case", "speaker", "speaker"},
        {"the same in capitals", "SPEAKER", "speaker"},
        {"padded and with a dot", "  .fill\n", ".fill"},
        {"blank matches every cell", " \n ", ""},
    };
    // The search is not cleared between the cases, so each one also shows that a new text replaces
    // the result of the last one instead of narrowing it.
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        browser->setSearchText(each.text);
        expectPackedSections(*browser, {{"Suggested Icons", matchesIn(suggested, each.lowered)}, {"All Icons", matchesIn(rest, each.lowered)}});
    }
    browser->setSearchText("no-symbol-has-this");
    EXPECT_TRUE(browser->rowItems()->empty()) << "nothing matches: no row at all, the view says No Results";
}

TEST_F(Browser, RowsAreRebuiltOnlyWhenTheShownModelsChange)
{
    browser->setSearchText("speaker");
    // Keeps the list itself for comparison: the checks below compare pointers, so a rebuilt list
    // with equal contents would count as a change.
    const auto rows = browser->rowItems();
    browser->packRows();
    EXPECT_EQ(browser->rowItems(), rows) << "the very same models: the same row list";
    // The trailing blank is trimmed, so the text differs while the matching models stay the same.
    browser->setSearchText("speaker ");
    EXPECT_EQ(browser->rowItems(), rows) << "another text with the same result keeps the rows too";
    browser->setSearchText("star");
    EXPECT_NE(browser->rowItems(), rows);
}

TEST_F(Browser, ANewSearchScrollsToTheTopAndClosingDoesNot)
{
    // Opened first, so that the closing further down is a real change of state.
    browser->setPresented(true);
    browser->setSearchText("fill");
    EXPECT_TRUE(browser->rowItemsChangedBySearch());
    EXPECT_EQ(selection().revealUID(), browser->rowItems()->front()->uid());

    // Clears what the search revealed. Otherwise the old UID would still be there and closing
    // could not be seen to leave it alone.
    selection().setRevealUID("");
    browser->setPresented(false);
    EXPECT_EQ(browser->searchText(), "");
    EXPECT_FALSE(browser->rowItemsChangedBySearch()) << "emptied by closing, not by a search";
    EXPECT_EQ(selection().revealUID(), "");
    // Closing also undoes the filtering: both sections are back with all their cells.
    expectPackedSections(*browser, {{"Suggested Icons", browser->source()->sections()[0]->cells().size()},
                                       {"All Icons", browser->source()->sections()[1]->cells().size()}});
}

TEST_F(Browser, ArrowKeysMoveTheHighlightOverTheShownCellsAsATable)
{
    const size_t count = browser->visibleCells().size();
    // The walk below reaches index 6 and later starts from the third cell from the end, so it
    // needs more than a handful of cells.
    ASSERT_GT(count, 12u);
    struct Step {
        const char* name;
        uint16_t key;
        bool moves;
        size_t landsOn;
    };
    // The steps build on each other, so their order matters. From 1, down adds five and gives 6,
    // up gives 1 again, and a further up would be -4 and stops at 0. `moves` is the returned
    // value: a key that leaves the highlight at an edge still counts as handled.
    const Step steps[] = {
        {"up with nothing highlighted", kUp, false, SIZE_MAX},
        {"left with nothing highlighted", kLeft, false, SIZE_MAX},
        {"right with nothing highlighted", kRight, false, SIZE_MAX},
        {"down highlights the first cell", kDown, true, 0},
        {"left at the first stays", kLeft, true, 0},
        {"right", kRight, true, 1},
        {"down a row of five", kDown, true, 6},
        {"up a row", kUp, true, 1},
        {"up from the first row goes to the first cell", kUp, true, 0},
        {"another key", 36, false, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(browser->moveKeyboardFocusFor(step.key), step.moves);
        EXPECT_EQ(highlightedIndex(), step.landsOn);
    }
    // Five further from `count - 3` is `count + 2`, past the end however full the last row is.
    // With 13 cells that is 10 to 15, held at 12.
    browser->focus(browser->visibleCells()[count - 3]->symbolName());
    EXPECT_TRUE(browser->moveKeyboardFocusFor(kDown));
    EXPECT_EQ(highlightedIndex(), count - 1) << "down on the last row stays on the last cell";
    EXPECT_TRUE(browser->moveKeyboardFocusFor(kRight));
    EXPECT_EQ(highlightedIndex(), count - 1);
    EXPECT_EQ(selection().revealUID(), rowUIDShowing(highlighted())) << "each move reveals the highlighted row";

    // Up is the key to try here: on the last cell a plain up would move, so a modifier wrongly
    // ignored would show in the index, whereas down would stay put anyway.
    for (auto modifier : {platform::appkit::kEventModifierFlagShift, platform::appkit::kEventModifierFlagControl,
             platform::appkit::kEventModifierFlagOption, platform::appkit::kEventModifierFlagCommand}) {
        const Event event = Event::keyEvent(EventType::KeyDown, CGPointMake(0, 0), modifier, 0, 0, "", "", false, kUp);
        EXPECT_FALSE(browser->handleKeyDown(event));
    }
    EXPECT_EQ(highlightedIndex(), count - 1);
    // The same event without a modifier is taken, so it was the modifier that made the browser
    // refuse the others.
    EXPECT_TRUE(browser->handleKeyDown(Event::keyEvent(EventType::KeyDown, CGPointMake(0, 0), 0, 0, 0, "", "", false, kUp)));

    browser->setSearchText("no-symbol-has-this");
    EXPECT_FALSE(browser->moveKeyboardFocusFor(kDown)) << "no cells: nothing moves";
}

TEST_F(Browser, ChoosingReportsThePickHighlightsItAndCloses)
{
    browser->setPresented(true);
    browser->choose("");
    EXPECT_TRUE(picks.empty()) << "an empty name does nothing";
    EXPECT_TRUE(browser->presented());

    browser->choose("star.fill");
    EXPECT_EQ(picks, (std::vector<std::optional<std::string>> {"star.fill"}));
    EXPECT_EQ(browser->selectedIcon(), "star.fill");
    EXPECT_EQ(highlighted(), "star.fill");
    EXPECT_FALSE(browser->presented());

    browser->setPresented(true);
    // Focusing highlights a cell without reporting it; the pick comes from `selectFocused`, which
    // chooses whatever is highlighted at that moment.
    browser->focus("pencil");
    EXPECT_FALSE(browser->selectDisabled());
    browser->selectFocused();
    EXPECT_EQ(picks.back(), "pencil");
    browser->focus(std::nullopt);
    EXPECT_TRUE(browser->selectDisabled());
    browser->selectFocused();
    // The two picks are star.fill and pencil; neither the empty name nor the Select without a
    // highlight added one.
    EXPECT_EQ(picks.size(), 2u) << "Select without a highlight chooses nothing";

    browser->cellWithSymbol("tv")->choose();
    EXPECT_EQ(picks.back(), "tv") << "a double-clicked cell chooses through its browser";
}

TEST_F(Browser, RestoreReportsTheDefaultAndItsButtonNamesWhatItDoes)
{
    // The title follows from comparing the current icon with the default: equal, which includes
    // both being absent, gives "Cancel", and different gives "Restore Default".
    EXPECT_EQ(browser->restoreButtonTitle(), "Cancel") << "no icon and no default";
    browser->choose("star.fill");
    EXPECT_EQ(browser->restoreButtonTitle(), "Restore Default");
    browser->restoreDefault();
    EXPECT_EQ(picks.back(), std::nullopt) << "no default: none reported";
    EXPECT_EQ(highlighted(), "");
    EXPECT_EQ(browser->restoreButtonTitle(), "Cancel");

    // The default is set to the icon that is then selected, so the two are equal again, this time
    // with a real name.
    browser->setDefaultSymbol("headphones");
    browser->selectSymbol("headphones");
    EXPECT_EQ(browser->restoreButtonTitle(), "Cancel");
    browser->setPresented(true);
    // The same call serves both titles. With nothing to restore it still reports the icon and
    // closes.
    browser->restoreDefault();
    EXPECT_EQ(picks.back(), "headphones") << "Cancel reports the current icon again";
    EXPECT_FALSE(browser->presented());
}

TEST_F(Browser, AHiddenSymbolHasNoCellAndReopeningRevealsTheIconWithoutHighlightingIt)
{
    browser->selectSymbol("pencil");
    EXPECT_EQ(highlighted(), "pencil");
    browser->setPresented(true);
    browser->setSearchText("star");
    EXPECT_EQ(browser->cellWithSymbol("pencil"), nullptr);
    // The reveal UID was set by the search for "star" and has to stay on its first row, since
    // pencil has no row to scroll to.
    browser->revealSymbol("pencil");
    EXPECT_EQ(selection().revealUID(), browser->rowItems()->front()->uid()) << "a hidden symbol reveals nothing";
    // Puts a highlight on a cell that the search shows, so that closing has something to lose. The
    // stored icon remains pencil, and reopening goes by that.
    browser->focus("star.fill");

    browser->setPresented(false);
    EXPECT_EQ(highlighted(), "") << "closing with a search loses the highlight";
    // Emptied so that the UID checked after reopening can only come from the reopening.
    selection().setRevealUID("");
    browser->setPresented(true);
    EXPECT_EQ(highlighted(), "");
    EXPECT_EQ(selection().revealUID(), rowUIDShowing("pencil")) << "the current icon's row comes into view";
}

TEST_F(Browser, SelectingASymbolStoresItAndHighlightsItOnlyWhenShown)
{
    // Narrows the shown cells so that pencil has none while star.fill does.
    browser->setSearchText("star");
    browser->selectSymbol("pencil");
    EXPECT_EQ(browser->selectedIcon(), "pencil");
    EXPECT_TRUE(selection().isEmpty()) << "outside the results: nothing highlighted";
    browser->selectSymbol("star.fill");
    EXPECT_EQ(highlighted(), "star.fill");
    // Selecting star.fill may have left a UID here; with it cleared, the last check concerns the
    // selection of none alone.
    selection().setRevealUID("");
    browser->selectSymbol(std::nullopt);
    EXPECT_EQ(browser->selectedIcon(), std::nullopt);
    EXPECT_TRUE(selection().isEmpty());
    EXPECT_EQ(selection().revealUID(), "") << "none reveals nothing";
}

TEST_F(Browser, CellsSelectThemselvesButFillersDoNot)
{
    browser->setSearchText("star");
    // Row 0 is the first header, so row 1 is the first row of cells. Its last column must be a
    // filler, which holds while the first section shown has fewer than five matches for "star";
    // the ASSERT below checks that.
    const auto& row = browser->rowItems()->at(1);
    auto star = row->grid()->cell(0);
    auto filler = row->grid()->cell(4);
    ASSERT_FALSE(filler->hasIcon());
    filler->setSelect(true);
    EXPECT_TRUE(selection().isEmpty());
    EXPECT_FALSE(filler->isSelectable());
    // Selecting through the cell goes to the browser's shared selection, which is why deselecting
    // the cell leaves that selection empty.
    star->setSelect(true);
    EXPECT_TRUE(star->select());
    star->setSelect(false);
    EXPECT_TRUE(selection().isEmpty());
}

TEST_F(Browser, TypeSelectStepsThroughTheMatchesAndWrapsToTheFirst)
{
    // Collected in shown order, since type-select is expected to step in the order the user sees.
    std::vector<std::string> starting;
    for (const auto& cell : browser->visibleCells())
        if (cell->symbolName().starts_with("p"))
            starting.push_back(cell->symbolName());
    // With a single match, stepping on and wrapping round could not be told apart.
    ASSERT_GE(starting.size(), 2u);
    EXPECT_FALSE(browser->typeSelect("zz-none"));
    EXPECT_TRUE(browser->typeSelect("p"));
    EXPECT_EQ(highlighted(), starting[0]);
    // Repeating the letter moves on from the highlighted match. The loop runs one step beyond the
    // last match: with three, the indexes are 1, 2 and then 3 % 3 = 0, the wrap.
    for (size_t step = 1; step <= starting.size(); ++step) {
        SCOPED_TRACE(step);
        EXPECT_TRUE(browser->typeSelect("pp"));
        EXPECT_EQ(highlighted(), starting[step % starting.size()]);
    }
    EXPECT_EQ(selection().revealUID(), rowUIDShowing(highlighted()));
}

TEST(SymbolBrowserCell, ASymbolWithoutADescriptionIsAnnouncedByItsName)
{
    EXPECT_EQ(TNQXSymbolBrowserCellModel::create("speaker.fill")->accessibilityName(), "speaker");
    // Confirms that the catalogue has no description for this name, without which the next line
    // would not exercise the fallback.
    ASSERT_EQ(platform::graphics::SystemSymbols::accessibilityDescription("airpods"), "");
    EXPECT_EQ(TNQXSymbolBrowserCellModel::create("airpods")->accessibilityName(), "airpods");
    EXPECT_EQ(TNQXSymbolBrowserCellModel::create("no.such.symbol")->accessibilityName(), "no.such.symbol");
}

TEST(SymbolBrowserCell, AnyRunOfTheNameMatchesIgnoringCaseAndBlanksAtTheEnds)
{
    auto cell = TNQXSymbolBrowserCellModel::create("speaker.wave.2.fill");
    struct Case {
        const char* text;
        bool matches;
    };
    // Blanks go only at the ends: " 2.f " becomes "2.f" and matches, while the blank inside "wave
    // 2" stays and the name has a dot there. A lone tab trims to nothing, which matches.
    for (const Case& each : {Case {"WAVE", true}, Case {"r.w", true}, Case {" 2.f ", true}, Case {"wave 2", false}, Case {"\t", true}}) {
        SCOPED_TRACE(each.text);
        EXPECT_EQ(cell->matchesFilterText(each.text), each.matches);
        // Asked twice on purpose, so that an answer which depends on an earlier call shows up.
        EXPECT_EQ(cell->matchesFilterText(each.text), each.matches);
    }
}

TEST(SymbolLists, TheBundleShipsBothListsNamingOnlyCataloguedSymbols)
{
    for (const char* name : {"Symbols-Suggested", "Symbols-All"}) {
        SCOPED_TRACE(name);
        const auto names = TNQXSymbolBrowserModel::loadSymbolList(name);
        EXPECT_FALSE(names.empty());
        for (const auto& symbol : names)
            EXPECT_TRUE(platform::graphics::SystemSymbols::contains(symbol)) << symbol;
        // Sorted by the byte order of std::string. Equal neighbours would pass this check.
        EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    }
}

TEST(SymbolListsDeathTest, AMissingOrInvalidListStopsTheProcess)
{
    // In this style the child process runs the test again from its start instead of continuing
    // from a fork, so the setup and file writes above each death check must bear being repeated.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto scratch = std::filesystem::path(::testing::TempDir()) / "symbol-lists";
    std::filesystem::create_directories(scratch / "Contents" / "Resources");
    struct Case {
        const char* name;
        const char* contents;
        const char* message;
    };
    const Case cases[] = {
        {"missing", nullptr, "lacks its symbol list"},
        {"not a property list", "not a plist", "no property-list array"},
        {"a dictionary", "<plist version=\"1.0\"><dict/></plist>", "no property-list array"},
        {"a number among the names", "<plist version=\"1.0\"><array><string>tv</string><integer>1</integer></array></plist>",
            "something other than names"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        const auto file = scratch / "Contents" / "Resources" / "Symbols-All.plist";
        // Clears the file of the previous case or of an earlier run. Removing a file that is not
        // there is no error, and for the "missing" case this is the whole preparation.
        std::filesystem::remove(file);
        // The stream is a temporary, so it is flushed and closed at the end of the statement,
        // before the child process reads the file.
        if (each.contents)
            std::ofstream(file) << each.contents;
        // The bundle path is changed inside the death statement, so the change happens in the
        // child alone and this process keeps its own bundle. The message is matched against what
        // the child writes to its error output.
        EXPECT_DEATH(
            {
                platform::foundation::Bundle::setMainBundlePath(scratch);
                TNQXSymbolBrowserModel::loadSymbolList("Symbols-All");
            },
            each.message);
    }
}

TEST_F(Browser, ObserversOfTheFilterAndTheBrowserHearTheRowsAlreadyRebuilt)
{
    // Notes the number of rows at the moment of each notice, which shows whether the rows were
    // rebuilt before or after the observers were told.
    struct Hearing : QXModelObserver {
        TNQXSymbolBrowserModel* browser = nullptr;
        std::vector<size_t> rowCounts;
        void modelDidChange(QXModelBase&) override { rowCounts.push_back(browser->rowItems()->size()); }
    };
    Hearing filterHearing, browserHearing;
    filterHearing.browser = browserHearing.browser = browser.get();
    browser->itemsFilter()->addChangeObserver(filterHearing);
    browser->addChangeObserver(browserHearing);
    browser->setSearchText("no-symbol-has-this");
    // Exactly one notice, and the rows were already gone when it came. The browser may tell its
    // observers more than once, so for it only the last count is checked.
    EXPECT_EQ(filterHearing.rowCounts, std::vector<size_t> {0});
    ASSERT_FALSE(browserHearing.rowCounts.empty());
    EXPECT_EQ(browserHearing.rowCounts.back(), 0u);

    // A row tells only itself: the browser does not hear its rows' changes.
    browser->setSearchText("");
    browserHearing.rowCounts.clear();
    browser->rowItems()->front()->setHeaderVisible(false);
    EXPECT_TRUE(browserHearing.rowCounts.empty());
    EXPECT_EQ(browser->rowItems()->front()->superModel(), browser->source()) << "the row is hung back where it was";
}

TEST_F(Browser, TheRowItemsKeyGivesTheRowsAsTheModelsAListBindsTo)
{
    browser->setSearchText("star");
    // Held in a variable because `models` below points into it.
    const auto value = browser->valueForKey("rowItems");
    // The lookup is by exact type: the list has to be stored as base-class pointers, and any other
    // element type would give null here.
    const auto* models = value.get<std::vector<std::shared_ptr<QXModelBase>>>();
    ASSERT_NE(models, nullptr);
    ASSERT_EQ(models->size(), browser->rowItems()->size());
    for (size_t i = 0; i < models->size(); ++i)
        EXPECT_EQ((*models)[i], browser->rowItems()->at(i));
    // Asks twice so that a value of another type gives an empty string and a plain failure instead
    // of a null dereference.
    EXPECT_EQ(browser->valueForKey("restoreButtonTitle").get<std::string>() ? *browser->valueForKey("restoreButtonTitle").get<std::string>() : "",
        "Cancel");
    // The value comes first and the key second. Setting by key has to reach the same search text
    // that the setter writes.
    EXPECT_TRUE(browser->setValueForKey(platform::observation::AnyValue(std::string("pencil")), "searchText"));
    EXPECT_EQ(browser->searchText(), "pencil");
}
