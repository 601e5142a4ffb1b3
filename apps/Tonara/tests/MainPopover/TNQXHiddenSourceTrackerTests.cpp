// TNQXHiddenSourceTrackerTests: the playing sources scrolled out of sight above and below a list, told to the main
// model once a burst of scrolling has settled, the quarter of a row's first points that makes it seen, and nothing
// hidden while VoiceOver runs.
#include "TNQXHiddenSourceTracker.h"

#include <gtest/gtest.h>

#include "apps/Tonara/tests/Lists/ListTesting.h"

#include "MWVoiceOver.h"
#include "TNModelSource.h"
#include "TNQXMainModel.h"

namespace {

using namespace std::chrono_literals;

// Checks which rows of a scrolled list count as seen, first as plain arithmetic on row tops and
// heights, then through a tracker over a real list. The sources here differ only in uid and in
// whether they are active, and need no audio device. The fixture installs a main model and fills
// the list; a test then makes a tracker, moves the scroll position and the clock, and reads the
// uids back from that model.
class PlayingSource : public TNModelSource {
public:
    PlayingSource(const std::string& uid, bool playing) : m_playing(playing) { adoptUID(uid); }
    std::string className() const override { return "PlayingSource"; }
    bool shouldEnableMeter() const override { return false; }
    bool shouldEnableCaptureWithDevice(const std::shared_ptr<HDXDevice>&) const override { return false; }
    void setupVolumeControllerObservers() override { }
    void setupDeviceSelectionObservers() override { }
    bool isActive() const override { return m_playing; }

private:
    bool m_playing;
};

// Keeps the order of the sources, since the tests compare order as well as membership.
std::vector<std::string> hiddenUids(const std::vector<std::shared_ptr<TNModelSource>>& sources)
{
    std::vector<std::string> names;
    for (const auto& source : sources)
        names.push_back(source->uid());
    return names;
}

TEST(HiddenSourceRows, ARowIsSeenWhenAQuarterOfItsFirstFortyPointsShows)
{
    using Rows = std::optional<std::pair<size_t, size_t>>;
    // Row 2 is 100 points tall, from 80 to 180, and row 4 has no height; the others are 40 each.
    const std::vector<double> tops {0, 40, 80, 180, 220};
    const std::vector<double> heights {40, 40, 100, 40, 0};
    struct Row {
        const char* what;
        double minY;
        double maxY;
        Rows seen;
    };
    // A row needs 10 of its first 40 points in view. From 115 to 200 the tall row shows only 115
    // to 120 of its top part, 5 points, while row 3 shows 180 to 200, so the answer is row 3
    // alone. From 215 row 3 has 5 points left and row 4 none, so there is no range at all.
    const Row rows[] = {
        {"whole rows", 0, 80, Rows {{0, 1}}},
        {"ten points of the first row's bottom", 30, 80, Rows {{0, 1}}},
        {"nine points of it", 31, 80, Rows {{1, 1}}},
        {"a tall row counts by its top forty, not the 65 points of it showing", 115, 200, Rows {{3, 3}}},
        {"ten points of the tall row's top", 30, 90, Rows {{0, 2}}},
        {"a row of no height never counts", 215, 300, Rows {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(TNQXHiddenSourceTracker::visibleRows(tops, heights, {0, tops.size()}, row.minY, row.maxY), row.seen);
    }
}

// Ten sources in rows of 40 points in a list 200 points high; the first two and the last two play.
class HiddenSourceTracking : public ::testing::Test {
protected:
    HiddenSourceTracking()
    {
        // Installed before a tracker exists, because the tests read the tracker's reports from the
        // shared model.
        TNQXMainModel::setSharedForTesting(TNQXMainModel::make(nullptr));
        list = listtesting::makeList(listtesting::listInfo({{"qxItemHeight", 40}}));
        world.show(list);
        TNQXListView::Items items;
        for (int i = 0; i < 10; ++i)
            items.push_back(std::make_shared<PlayingSource>("s" + std::to_string(i), i < 2 || i > 7));
        list->setItems(items);
        world.world.advance(100ms);
    }
    ~HiddenSourceTracking() override
    {
        // The tracker goes first, while the model it reports to is still the shared one.
        tracker.reset();
        MWSetVoiceOverActive(false);
        TNQXMainModel::resetSharedForTesting();
    }
    // The first argument picks the list: false for the applications, true for the Excluded one.
    static std::vector<std::string> hidden(bool above) { return hiddenUids(TNQXMainModel::sharedForMarkup().hiddenSources(false, above)); }

    listtesting::ListWorld world;
    std::shared_ptr<TNQXListView> list;
    std::shared_ptr<TNQXHiddenSourceTracker> tracker;
};

TEST_F(HiddenSourceTracking, PlayingSourcesOutOfSightAreListedNearestAboveAndFarthestBelow)
{
    // At 120 the 200 points in view cover 120 to 320, rows 3 to 7, which leaves the playing rows 0
    // and 1 above and 8 and 9 below.
    world.scrollTo(120);
    tracker = TNQXHiddenSourceTracker::make(world.scroll, TNQXHiddenSourceSection::Applications);
    // A new tracker's first report is there within 10 ms; it does not wait out the settling time
    // of a scroll.
    world.world.advance(10ms);
    EXPECT_EQ(hidden(true), (std::vector<std::string> {"s1", "s0"}));
    EXPECT_EQ(hidden(false), (std::vector<std::string> {"s9", "s8"}));
    EXPECT_TRUE(TNQXMainModel::sharedForMarkup().hiddenSourcesVisible(false, true));
    EXPECT_TRUE(TNQXMainModel::sharedForMarkup().hiddenSources(true, true).empty()) << "the Excluded list's are its own";
}

TEST_F(HiddenSourceTracking, ABurstOfScrollingIsToldOnceItSettles)
{
    tracker = TNQXHiddenSourceTracker::make(world.scroll, TNQXHiddenSourceSection::Applications);
    world.world.advance(10ms);
    EXPECT_TRUE(hidden(true).empty());
    EXPECT_EQ(hidden(false), (std::vector<std::string> {"s9", "s8"}));

    // The steps are 100 ms apart, under the 0.12 s of settling, and take 500 ms together: each
    // scroll has to start the wait anew, or a report would come midway.
    for (CGFloat y : {40.0, 80.0, 120.0, 160.0, 200.0}) {
        world.scrollTo(y);
        world.world.advance(100ms);
        EXPECT_TRUE(hidden(true).empty()) << "still scrolling at " << y;
    }
    // 100 ms have passed since the last scroll, so 30 more make 130 and pass the 120 needed.
    world.world.advance(30ms);
    EXPECT_EQ(hidden(true), (std::vector<std::string> {"s1", "s0"})) << "0.12 s after the last scroll";
    EXPECT_FALSE(TNQXMainModel::sharedForMarkup().hiddenSourcesVisible(false, false)) << "rows 5 to 9 show: none below";
}

TEST_F(HiddenSourceTracking, NothingIsHiddenWhileVoiceOverRuns)
{
    // Set before the tracker is made, so its first report already follows it. The scroll position
    // is the one that hides two playing rows on either side without VoiceOver.
    MWSetVoiceOverActive(true);
    world.scrollTo(120);
    tracker = TNQXHiddenSourceTracker::make(world.scroll, TNQXHiddenSourceSection::Applications);
    world.world.advance(10ms);
    EXPECT_FALSE(TNQXMainModel::sharedForMarkup().hiddenSourcesVisible(false, true));
    EXPECT_FALSE(TNQXMainModel::sharedForMarkup().hiddenSourcesVisible(false, false));
}

} // namespace
