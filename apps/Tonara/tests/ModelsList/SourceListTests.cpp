// The source list: setting sources, the sections' placement and moves, re-sorting, and the snapshot other threads read.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "MWFileRef.h"
#include "SourceList.h"
#include "TNAppModelSource.h"
#include "TNAudioExclusions.h"
#include "TNDeviceModelSource.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"

namespace {

// Counts the commits reported by the observed model, which lets a test tell one commit for several
// changes from one commit each, and a call that changed nothing from one that did.
class CommitCounter : public QXModelObserver {
public:
    void modelDidCommit(QXModelBase&) override { ++commits; }
    int commits = 0;
};

// Gives each test an empty source list with scratch defaults and a simulated world. Exclusions
// belong to a shared object and would carry over between tests, so they are cleared both before
// and after.
class SourceListTest : public ::testing::Test {
protected:
    SourceListTest() { TNAudioExclusions::shared().setExclusions({}); }
    ~SourceListTest() override
    {
        // Sources can outlive the list, as the shared output source does, so they are taken out of
        // it while the list still exists.
        list->removeAllSubModels();
        TNAudioExclusions::shared().setExclusions({});
    }

    std::shared_ptr<TNAppModelSource> app(const std::string& name, bool faved = true)
    {
        const std::string bundleID = "com.example." + name;
        auto reference = MWApplicationReference::initWithFileRef(MWFileRef::initWithPath("/Applications/" + name + ".app"),
            bundleID, std::nullopt);
        // Only makes or finds the source; it is not in the list until a test puts it there. The
        // name is set explicitly because the order checks compare names.
        auto source = TNAppModelSource::findOrMake(reference, std::nullopt, faved, false);
        source->setName(name);
        return source;
    }
    // Application sources after the output device, in the given order.
    std::vector<std::shared_ptr<TNAppModelSource>> listed(std::initializer_list<const char*> names, bool faved = true)
    {
        std::vector<std::shared_ptr<TNAppModelSource>> apps;
        for (const char* name : names)
            apps.push_back(app(name, faved));
        // This call puts the sources into the list and numbers them in the order given, from 0.
        list->renumberPositions(apps);
        return apps;
    }
    // Joins the names with single spaces, as in "A B C". An empty list gives an empty string.
    std::string names(const std::vector<std::shared_ptr<TNAppModelSource>>& apps) const
    {
        std::string text;
        for (const auto& source : apps)
            text += (text.empty() ? "" : " ") + source->name();
        return text;
    }
    std::string appNames() const { return names(list->applicationSources()); }
    // Writes the positions in list order with nothing between them, so "012" means three rows
    // numbered 0, 1 and 2. This is unambiguous only for positions below ten.
    std::string positions() const
    {
        std::string text;
        for (const auto& source : list->applicationSources())
            text += std::to_string(static_cast<int>(source->position()));
        return text;
    }

    // Members are built in this order and destroyed in reverse, so the world and the scratch
    // defaults exist for the whole life of the list.
    platform::testing::World world;
    platform::defaults::testing::ScratchDirectory defaults;
    std::shared_ptr<SourceList> list = SourceList::create();
};

} // namespace

TEST_F(SourceListTest, SettingTheSameSourcesChangesNothingAndRepeatsAreIgnored)
{
    CommitCounter counter;
    list->addCommitObserver(counter);
    auto a = app("Alpha");
    auto b = app("Beta");
    // The second mention of Alpha is dropped and the first one keeps its place. The whole call
    // makes one commit.
    list->setSources({TNModelSource::output(), a, b, a});
    EXPECT_EQ(list->sources(), (std::vector<std::shared_ptr<TNModelSource>>{TNModelSource::output(), a, b}));
    EXPECT_EQ(counter.commits, 1);
    list->setSources({TNModelSource::output(), a, b});
    EXPECT_EQ(counter.commits, 1) << "the same sources in the same order: no commit";
    // Reorders two sources and removes a third in one commit. The order is taken as given, with
    // the device after an application, and the removed source loses its link to the list.
    list->setSources({b, TNModelSource::output()});
    EXPECT_EQ(list->sources(), (std::vector<std::shared_ptr<TNModelSource>>{b, TNModelSource::output()}));
    EXPECT_EQ(a->superModel(), nullptr);
    EXPECT_EQ(counter.commits, 2);
    // The counter is a local while the list belongs to the fixture, so it is removed before it
    // goes out of scope.
    list->removeObserver(counter);
}

// The index counts rows as they stood before the dropped ones were taken out. For C dropped at 4,
// the rows above are A B C D; without C that is three, so C lands after D. Indexes outside the
// list are clamped, so 99 means the end and -3 the top. Several dropped rows keep their list
// order, not the order passed in.
TEST_F(SourceListTest, ADropPlacesItsSourcesBeforeTheRowsAboveTheDropPoint)
{
    const struct {
        const char* name;
        std::vector<std::string> dropped;
        long index;
        const char* order;
    } rows[] = {
        {"row 2 onto 4: below the row that was at 3 (k 4, b 1)", {"C"}, 4, "A B D C E"},
        {"to the top", {"C"}, 0, "C A B D E"},
        {"past the end", {"A"}, 99, "B C D E A"},
        {"below a negative index", {"E"}, -3, "E A B C D"},
        {"two rows, in list order", {"D", "B"}, 2, "A B D C E"},
        {"a newcomer", {"X"}, 1, "A X B C D E"},
        {"a repeat", {"C", "C"}, 1, "A C B D E"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::shared_ptr<TNAppModelSource>> apps = listed({"A", "B", "C", "D", "E"});
        std::vector<std::shared_ptr<TNAppModelSource>> dropped;
        for (const auto& name : row.dropped) {
            auto found = std::find_if(apps.begin(), apps.end(), [&](const auto& source) { return source->name() == name; });
            // A name that is not in the list becomes a new source that is not a favourite, so the
            // favourite flag checked below must have been set by the drop.
            dropped.push_back(found != apps.end() ? *found : app(name, false));
        }
        list->place(dropped, false, row.index);
        EXPECT_EQ(appNames(), row.order);
        // Takes as many digits as there are rows: "01234" for five and "012345" when a newcomer
        // was added. Positions must have no gaps after a drop.
        EXPECT_EQ(positions(), std::string("012345").substr(0, list->applicationSources().size()));
        for (const auto& source : dropped)
            EXPECT_TRUE(source->faved() && !source->isExcluded()) << source->name();
        // Empties the list so that the next row starts from its own five sources, without the
        // newcomer.
        list->removeAllSubModels();
    }
}

TEST_F(SourceListTest, DropsIntoTheExcludedSectionSetItsFlagsAndOnlyApplicationsAreTaken)
{
    listed({"A", "B"});
    auto stranger = app("Stranger");
    // Turned on beforehand so that the drop into the excluded section has something to clear, as
    // with the favourite flag that app() sets by default.
    stranger->setMenuBar(true);
    list->qxInsertForDrop({stranger}, 0, SourceList::kExcludedSection);
    EXPECT_EQ(appNames(), "Stranger A B");
    EXPECT_TRUE(stranger->isExcluded());
    EXPECT_FALSE(stranger->faved());
    EXPECT_FALSE(stranger->menuBar());
    EXPECT_TRUE(TNAudioExclusions::shared().exclusions().contains(stranger->appRef()));
    EXPECT_TRUE(list->shownAppSources().size() == 2) << "an excluded application is never in the applications section";

    // Dropping into the other section undoes the exclusion in both places that hold it, the
    // source's own flag and the shared exclusions, and makes the source a favourite again.
    list->qxInsertForDrop({stranger}, 1, SourceList::kApplicationsSection);
    EXPECT_FALSE(stranger->isExcluded());
    EXPECT_TRUE(stranger->faved());
    EXPECT_FALSE(TNAudioExclusions::shared().exclusions().contains(stranger->appRef()));

    const std::string before = appNames();
    const struct {
        const char* name;
        std::vector<std::shared_ptr<QXModelBase>> items;
        const char* context;
    } refused[] = {
        {"a device source among them", {app("Other"), TNModelSource::output()}, SourceList::kApplicationsSection},
        {"another context", {app("Other")}, "devices"},
        {"nothing", {}, SourceList::kApplicationsSection},
    };
    // A drop is taken whole or not at all: one device source among the items also keeps out the
    // application beside it. Both entry points must refuse, and the order must stay the same.
    for (const auto& row : refused) {
        SCOPED_TRACE(row.name);
        list->qxInsertForDrop(row.items, 0, row.context);
        list->qxMoveForDrop(row.items, nullptr, 0, row.context);
        EXPECT_EQ(appNames(), before);
    }
}

TEST_F(SourceListTest, AMoveFromAnotherListTakesTheRowsOutOfIt)
{
    auto other = SourceList::create();
    auto moved = app("Moved");
    other->setSources({TNModelSource::input(), moved});
    listed({"A"});
    list->qxMoveForDrop({moved}, other, 1, SourceList::kApplicationsSection);
    EXPECT_EQ(appNames(), "A Moved");
    EXPECT_EQ(other->sources(), (std::vector<std::shared_ptr<TNModelSource>>{TNModelSource::input()}));
    // The fixture empties only its own list, so this second one is emptied here.
    other->removeAllSubModels();
}

TEST_F(SourceListTest, MovesStayInTheirSectionAndRowsAboveAMovedRowBecomeFavourites)
{
    std::vector<std::shared_ptr<TNAppModelSource>> apps = listed({"A", "B", "C"}, false);
    for (const auto& source : apps)
        source->setMenuPresented(true);  // Shown without being favourites.
    EXPECT_FALSE(list->moveSources({apps[0]}, false, true)) << "the top row moving up";
    EXPECT_EQ(appNames(), "A B C");
    EXPECT_FALSE(apps[0]->faved());

    // The last argument is the direction, true for up. Moving A down gives B A C; B now stands
    // above the moved row and becomes a favourite with it, while C below stays as it was.
    EXPECT_TRUE(list->moveSources({apps[0]}, false, false));
    EXPECT_EQ(appNames(), "B A C");
    EXPECT_TRUE(apps[1]->faved() && apps[0]->faved()) << "the moved row and every row above it";
    EXPECT_FALSE(apps[2]->faved());
    EXPECT_EQ(positions(), "012");

    // B and A are neighbours, so the block passes C in one step and gives C B A. With nothing
    // below it, the next call returns false.
    EXPECT_TRUE(list->moveSources({apps[1], apps[0]}, false, false)) << "a block moves as one";
    EXPECT_EQ(appNames(), "C B A");
    EXPECT_FALSE(list->moveSources({apps[1], apps[0]}, false, false)) << "the block at the bottom";
}

TEST_F(SourceListTest, AHotKeyShowsASourceForFifteenSeconds)
{
    std::vector<std::shared_ptr<TNAppModelSource>> apps = listed({"Quiet"}, false);
    const auto now = TNModelSource::Clock::now();
    // The source is not a favourite, so the trigger alone decides whether it is shown. Times of 14
    // and 16 seconds leave a second on each side of the limit for the test's own running time. For
    // "never", subtracting the earliest time point from now would overflow a signed duration, so
    // that case cannot rest on a plain difference.
    const struct {
        const char* name;
        TNModelSource::Clock::time_point trigger;
        bool excluded;
        bool shown;
    } rows[] = {
        {"never", TNModelSource::Clock::time_point::min(), false, false},
        {"14 s ago", now - std::chrono::seconds(14), false, true},
        {"16 s ago", now - std::chrono::seconds(16), false, false},
        {"in the future", now + std::chrono::seconds(30), false, true},
        {"14 s ago but excluded", now - std::chrono::seconds(14), true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        apps[0]->lastHotkeyTrigger = row.trigger;
        apps[0]->setIsExcluded(row.excluded);
        EXPECT_EQ(list->shownAppSources().size(), row.shown ? 1u : 0u);
    }
    // Exclusion outranks both reasons for showing a source: being a favourite, and the recent
    // trigger still set from the last row.
    apps[0]->setIsExcluded(true);
    apps[0]->setFaved(true);
    EXPECT_TRUE(list->shownAppSources().empty()) << "an excluded favourite";
}

TEST_F(SourceListTest, ResortingPutsShownFavouritesFirstThenFollowsPositions)
{
    std::vector<std::shared_ptr<TNAppModelSource>> apps = listed({"A", "B", "C", "D"}, false);
    apps[0]->setPosition(3);
    apps[1]->setPosition(1);
    apps[2]->setPosition(0);
    apps[3]->setPosition(2);
    apps[3]->setFaved(true);
    // D is the one favourite and comes first despite its position 2. The rest follow by position:
    // C 0, B 1, A 3.
    list->resortAppSources();
    EXPECT_EQ(appNames(), "D C B A");
    list->renumberPositions({apps[0], apps[1], apps[2], apps[3]});
    EXPECT_EQ(appNames(), "D A B C") << "favourites first, the given order kept within each part";
    // List order and position are separate: D stands first in the list and still has position 3,
    // its place in the order given.
    EXPECT_EQ(apps[3]->position(), 3) << "positions follow the given order";
}

TEST_F(SourceListTest, OtherThreadsReadAWholeOldOrNewListWhileItIsSet)
{
    std::vector<std::shared_ptr<TNAppModelSource>> apps = listed({"A", "B", "C", "D"});
    const std::vector<std::shared_ptr<TNModelSource>> shortList{TNModelSource::output(), apps[0]};
    const std::vector<std::shared_ptr<TNModelSource>> longList{TNModelSource::output(), apps[3], apps[2], apps[1], apps[0]};
    // Set before the reader starts, because the list made by listed() matches neither of the two
    // expected ones and would be counted as torn.
    list->setSources(shortList);
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!done) {
            std::vector<std::shared_ptr<TNModelSource>> seen = list->sources();
            // The two lists differ in length and in order, so a mixture of them equals neither.
            if (seen != shortList && seen != longList)
                ++torn;
            ++reads;
        }
    });
    // Runs at least 400 times and goes on until the reader has made 50 reads, so a slow thread
    // start cannot leave the test without overlap. Alternating matters because setting the same
    // sources again changes nothing.
    for (int i = 0; i < 400 || reads < 50; ++i)
        list->setSources(i % 2 ? shortList : longList);
    done = true;
    // The reader uses the locals by reference, so it must have ended before they go away and
    // before the count is checked.
    reader.join();
    EXPECT_EQ(torn, 0);
}
