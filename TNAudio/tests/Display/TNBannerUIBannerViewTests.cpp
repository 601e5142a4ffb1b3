// TNBannerUIBannerViewTests: the slider arithmetic, drags and buttons, and the view's fade following the presenter's phases.
#include "TNBannerUIBannerView.h"

#include "TNAudioResources.h"

#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
using TNBannerUI::BannerLayout;
using TNBannerUI::BannerView;
using TNBannerUI::SystemBannerPresenter;
using TNBannerUI::VolumeSystemBannerContent;

namespace {

// A shown banner whose view is on screen and whose reports land in `reports`.
struct ShownBanner {
    // The view already exists when the content is presented, and it appears afterwards. Starts the
    // fade-in but does not wait for it; a test that needs a fully visible banner advances the
    // world itself.
    explicit ShownBanner(double value, bool muted = false, TNBannerUI::ClosedRange range = {0, 1})
    {
        presenter->present(content(value, muted, range));
        view->appear();
    }
    // Makes content that can also be presented later. Its callback captures this object, so a
    // ShownBanner has to stay where it was built.
    VolumeSystemBannerContent content(double value, bool muted = false, TNBannerUI::ClosedRange range = {0, 1})
    {
        VolumeSystemBannerContent made;
        made.value = value;
        made.range = range;
        made.isMuted = muted;
        made.displayName = "Speakers";
        made.onValueChanged = [this](double first, double second) { reports.push_back({first, second}); };
        return made;
    }
    // Drags are given in points, so tests multiply a share of the slider by this width.
    double sliderWidth() const { return view->layout().slider.size.width; }

    // Declared first and therefore destroyed last, after the presenter and the view that may hold
    // callbacks writing to it.
    std::vector<std::pair<double, double>> reports;
    std::shared_ptr<SystemBannerPresenter> presenter = SystemBannerPresenter::create();
    std::shared_ptr<BannerView> view = BannerView::create(presenter);
};

} // namespace

TEST(BannerView, ButtonsStepBySixteenthsAndReportTheValueTwice)
{
    platform::testing::World world;
    // fraction is where the slider should stand after the press, reported what the callback should
    // receive.
    struct Row { const char* name; double value; bool muted; bool louder; double fraction; double reported; };
    const Row rows[] = {
        {"louder near the top reaches the top", 0.97, false, true, 1.0, 1.0},
        {"quieter at the bottom stays there", 0.0, false, false, 0.0, 0.0},
        {"muted shows 0, so louder gives one step", 0.7, true, true, 0.0625, 0.0625},
        {"quieter from the middle", 0.5, false, false, 0.4375, 0.4375},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ShownBanner banner(row.value, row.muted);
        if (row.muted) {
            EXPECT_EQ(banner.view->displayedFraction(), 0.0);
            EXPECT_FALSE(banner.view->layout().fill) << "nothing filled while muted";
            EXPECT_EQ(banner.view->title(), "Speakers");
        }
        // Steps from the displayed fraction, not from the content's value. 0.97 + 0.0625 is cut to
        // 1, and muted content at 0.7 shows 0 and so goes to 0.0625.
        row.louder ? banner.view->pressLouder() : banner.view->pressQuieter();
        EXPECT_DOUBLE_EQ(banner.view->displayedFraction(), row.fraction);
        // One report for each press, even when nothing moves: quieter at 0 still reports 0.
        ASSERT_EQ(banner.reports.size(), 1u);
        EXPECT_DOUBLE_EQ(banner.reports[0].first, row.reported);
        EXPECT_DOUBLE_EQ(banner.reports[0].second, row.reported);
    }
}

TEST(BannerView, AClickOrDragMovesTheSliderAndClampsAtItsEnds)
{
    platform::testing::World world;
    // Both shares are fractions of the slider's width: where the drag began and how far it has
    // moved since.
    struct Row { const char* name; double startShare; double moveShare; double fraction; };
    const Row rows[] = {
        {"a click at a quarter", 0.25, 0, 0.25},
        {"a drag from a quarter to the middle", 0.25, 0.25, 0.5},
        {"past the right end", 0.5, 0.9, 1.0},
        {"past the left end", 0.5, -0.9, 0.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ShownBanner banner(0.8);
        const double w = banner.sliderWidth();
        // The position is start plus movement, held between 0 and 1: 0.5 + 0.9 gives 1, and 0.5 −
        // 0.9 gives 0.
        banner.view->dragChanged(row.startShare * w, row.moveShare * w);
        EXPECT_NEAR(banner.view->displayedFraction(), row.fraction, 1e-12);
        ASSERT_FALSE(banner.reports.empty());
        EXPECT_NEAR(banner.reports.back().first, row.fraction, 1e-12);
    }

    ShownBanner quarter(0.8);
    const double w = quarter.sliderWidth();
    quarter.view->dragChanged(w / 4, 0);
    ASSERT_TRUE(quarter.view->layout().fill);
    // With a width of 222.5 this is 58.125, not a plain quarter of 55.625: the position travels
    // over the width less 10, and the fill reaches 5 beyond it.
    EXPECT_DOUBLE_EQ(quarter.view->layout().fill->size.width, (w - 10) / 4 + 5);
}

TEST(BannerView, ADragKeepsItsPositionAgainstNewContentUntilTheNextOneAfterIt)
{
    platform::testing::World world;
    ShownBanner banner(0.8);
    const double w = banner.sliderWidth();
    banner.view->dragChanged(w * 0.5, 0);
    // New content arrives in the middle of the drag and must not move the slider to 0.1.
    banner.presenter->present(banner.content(0.1));
    EXPECT_DOUBLE_EQ(banner.view->displayedFraction(), 0.5) << "the slider stays under the pointer";
    // The start of 0.9 passed here is ignored. The drag began at 0.5, so moving by 0.1 gives 0.6.
    banner.view->dragChanged(w * 0.9, w * 0.1);   // The drag's start is the one it began with.
    EXPECT_DOUBLE_EQ(banner.view->displayedFraction(), 0.6);
    banner.view->dragEnded();
    EXPECT_EQ(banner.view->dragStartFraction(), std::nullopt);
    EXPECT_DOUBLE_EQ(banner.view->displayedFraction(), 0.6) << "the dragged position stays after the drag";
    // Equal to the last content although content() builds a new callback, so the callback takes no
    // part in the comparison.
    banner.presenter->present(banner.content(0.1));
    EXPECT_DOUBLE_EQ(banner.view->displayedFraction(), 0.6) << "the same content again is no change";
    banner.presenter->present(banner.content(0.2));
    EXPECT_DOUBLE_EQ(banner.view->displayedFraction(), 0.2) << "the next content moves the slider again";
}

TEST(BannerView, WithoutContentOrInputOrAUsableRangeTheSliderDoesWhatItCan)
{
    platform::testing::World world;
    {
        // A presenter that has been given nothing: the view still works, shows 0 and its default
        // title, and takes input without effect.
        auto presenter = SystemBannerPresenter::create();
        auto view = BannerView::create(presenter);
        view->appear();
        view->pressLouder();
        view->dragChanged(100, 20);
        EXPECT_EQ(view->displayedFraction(), 0.0);
        EXPECT_EQ(view->localFraction(), std::nullopt) << "no content: the buttons and the drag change nothing";
        EXPECT_EQ(view->title(), "Sound");
        EXPECT_TRUE(view->acceptsInput());
    }
    {
        ShownBanner disabled(0.5);
        auto content = disabled.content(0.5);
        // Differs from the content already shown only in this flag, which alone has to stop the
        // buttons, the drag and their reports.
        content.isEnabled = false;
        disabled.presenter->present(content);
        EXPECT_FALSE(disabled.view->acceptsInput());
        disabled.view->pressLouder();
        disabled.view->dragChanged(10, 10);
        EXPECT_TRUE(disabled.reports.empty());
    }
    {
        // Lower and upper are equal, so a share of the range cannot be worked out. A press still
        // moves to 0.0625, and 2 + 0.0625 × 0 reports 2.
        ShownBanner empty(3, false, {2, 2});
        EXPECT_EQ(empty.view->displayedFraction(), 0.0) << "a range without width shows 0";
        empty.view->pressLouder();
        ASSERT_EQ(empty.reports.size(), 1u);
        EXPECT_EQ(empty.reports[0].first, 2.0) << "lower + f × (upper − lower)";
    }
    {
        // 15 lies halfway between 10 and 20. One step up gives 0.5625, reported in the content's
        // own range as 15.625.
        ShownBanner scaled(15, false, {10, 20});
        EXPECT_DOUBLE_EQ(scaled.view->displayedFraction(), 0.5);
        scaled.view->pressLouder();
        EXPECT_DOUBLE_EQ(scaled.reports.at(0).first, 10 + 0.5625 * 10);
    }
}

TEST(BannerView, FadesInWhenShownAndEndsTheDismissalWhenItsFadeOutIsDone)
{
    platform::testing::World world;
    ShownBanner banner(0.5);
    EXPECT_TRUE(banner.view->visible()) << "a view made while its presenter shows fades in at once";
    EXPECT_EQ(banner.view->presentedOpacity(), 0.0);
    // Half of the 550 ms the fade-in takes, to catch it under way.
    world.advance(275ms);
    EXPECT_GT(banner.view->presentedOpacity(), 0.5);
    EXPECT_LT(banner.view->presentedOpacity(), 1.0);
    EXPECT_GT(banner.view->presentedScale(), 0.9);
    world.advance(275ms);
    EXPECT_EQ(banner.view->presentedOpacity(), 1.0);
    EXPECT_EQ(banner.view->presentedScale(), 1.0);

    int completions = 0;
    // Gives the view a slider position of its own, so that the check after hiding has something to
    // see forgotten.
    banner.view->dragChanged(10, 0);
    banner.presenter->dismiss(true, [&] { ++completions; });
    EXPECT_FALSE(banner.view->visible());
    // The spring is logically complete 0.03 s + 0.528 s after it begins: before the 0.6 s fallback.
    world.advance(557ms);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(banner.presenter->phase.get(), SystemBannerPresenter::Phase::Dismissing);
    world.advance(2ms);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(banner.presenter->phase.get(), SystemBannerPresenter::Phase::Hidden);
    EXPECT_EQ(banner.view->localFraction(), std::nullopt) << "hidden forgets the user's slider position";
    // Passes the 600 ms fallback as well, which must not call the completion a second time.
    world.advance(100ms);
    EXPECT_EQ(completions, 1);
}

TEST(BannerView, PresentingDuringTheFadeOutBringsTheBoxBackForGood)
{
    platform::testing::World world;
    ShownBanner banner(0.5);
    world.advance(600ms);
    int completions = 0;
    banner.presenter->dismiss(true, [&] { ++completions; });
    // Well inside the fade-out, so the dismissal is still open when the new content arrives.
    world.advance(200ms);
    const int generation = banner.view->animationGeneration();
    banner.presenter->present(banner.content(0.6));
    EXPECT_EQ(banner.view->animationGeneration(), generation + 1);
    EXPECT_TRUE(banner.view->visible());
    // Runs beyond the end of the old fade-out and beyond its fallback. Neither may hide the banner
    // again or call the completion of the dismissal that was broken off.
    world.advance(1s);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(banner.presenter->phase.get(), SystemBannerPresenter::Phase::Shown) << "the old fade-out's completion is stale";
    EXPECT_EQ(banner.view->presentedOpacity(), 1.0);
}

TEST(BannerView, WithoutANameTheTitleIsTheApplicationsTextForSound)
{
    // The process number keeps test runs at the same time from sharing one directory.
    const auto root = std::filesystem::temp_directory_path() / ("banner-title-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    struct Row {
        const char* name;
        const char* table;   // Nothing: no string table.
        const char* title;
    };
    const Row rows[] = {
        {"no string table", nullptr, "Sound"},
        {"a table that names it", "<dict><key>Sound</key><string>Ton</string></dict>", "Ton"},
        {"a table without the entry", "<dict><key>Volume</key><string>Lautstärke</string></dict>", "Sound"},
        {"an entry that is no text", "<dict><key>Sound</key><integer>3</integer></dict>", "Sound"},
        {"a table that is no property list", "Sound = Ton", "Sound"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Removes the table of the row before, so that a row without one really finds none.
        std::filesystem::remove(root / "Localizable.strings");
        if (row.table)
            std::ofstream(root / "Localizable.strings") << "<plist version=\"1.0\">" << row.table << "</plist>";
        // Set after the table is written and before the views are made, so the title is looked up
        // in this row's file.
        TNAudioResources::setApplicationDirectory(root.string());
        platform::testing::World world;
        auto presenter = SystemBannerPresenter::create();
        auto view = BannerView::create(presenter);
        EXPECT_EQ(view->title(), row.title);
        ShownBanner named(0.5);
        EXPECT_EQ(named.view->title(), "Speakers") << "a named device keeps its name";
    }
    // Put back before the directory is deleted, so that later tests do not look for their texts
    // there.
    TNAudioResources::setApplicationDirectory(std::nullopt);
    std::filesystem::remove_all(root);
}

TEST(BannerLayout, PlacesTheBoxTitleAndSliderPartsInTheirFixedSizes)
{
    // Half volume and a title 15 points high, the height that returns in the title's rectangle
    // below.
    const BannerLayout layout = TNBannerUI::BannerLayoutFor(0.5, 15);
    EXPECT_EQ(layout.box, CGRectMake(30, 10, 292, 64));
    // Turning the box over in a view 149 high gives 149 − 10 − 64 = 75, the y that pointer checks
    // against the panel use.
    EXPECT_EQ(platform::foundation::flippedRect(layout.box, BannerLayout::kViewSize.height), BannerLayout::kBoxInPanel)
        << "the keep-alive box is the drawn box in bottom-left coordinates";
    EXPECT_EQ(layout.scaleAnchor, CGPointMake(176, 0));
    EXPECT_EQ(layout.title, CGRectMake(46, 21, 260, 15));
    EXPECT_EQ(layout.sliderRow, CGRectMake(44, 42, 264, 18));
    // Centred on y 52, as is the louder button (44.75 + 7.25), one point below the track's middle
    // at 51.
    EXPECT_EQ(layout.quieterButton, CGRectMake(44, 45.5, 12.5, 13));
    EXPECT_EQ(layout.slider, CGRectMake(60.5, 42, 222.5, 18));
    EXPECT_EQ(layout.louderButton, CGRectMake(286.5, 44.75, 21, 14.5));
    EXPECT_EQ(layout.track, CGRectMake(60.5, 49, 222.5, 4));
    const double w = 222.5;
    ASSERT_TRUE(layout.fill);
    EXPECT_DOUBLE_EQ(layout.fill->size.width, (w - 10) * 0.5 + 5);
    // The first dot's centre is at 65.5, 5 inside the slider's left end, and dot 16 is centred 5
    // inside the right end. Seventeen dots thus mark the ends and the steps of a sixteenth between
    // them.
    EXPECT_EQ(layout.dots[0], CGRectMake(60.5 + 4, 56, 2, 2));
    EXPECT_DOUBLE_EQ(layout.dots[16].origin.x, 60.5 + (w - 10) + 4);

    // The width jumps at both ends. Fraction 0 gives no fill, yet the smallest one above it gives
    // 5; 0.999 gives 217.2875, while 1 fills the whole 222.5.
    struct Row { const char* name; double fraction; double width; };
    const Row rows[] = {
        {"none", 0, 0},
        {"a sliver is at least the cap", 0.001, 5.2125},
        {"tiny", 1e-9, 5},
        {"full", 1, w},
        {"just short of full", 0.999, (w - 10) * 0.999 + 5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(BannerLayout::fillWidth(w, row.fraction), row.width, 1e-6);
    }
}
