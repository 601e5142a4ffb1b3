/*
 * Drives a guided tour window through its public surface and checks what it leaves behind. Most
 * tests hand a JSON string to the shared fixture, which builds the controller and begins the tour,
 * then press buttons, arrow keys, markers or the close control. Results are read back from
 * recorded page loads, staged calls, evaluated scripts, the error log and a completion counter.
 * The fixture lays out a scratch folder as the main bundle, so relative page paths resolve to real
 * files there. The class name and the marker row are also tested without a tour.
 */
#include "GWWindowController.h"

#include "MWErrorLog.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Event.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/testing/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

using platform::appkit::Application;
using platform::appkit::Event;
using platform::graphics::Color;

namespace {

class Tour : public ::testing::Test {
protected:
    Tour()
    {
        // The application object and the error log outlive a single test, so both are cleared
        // before anything is built, or leftovers would count in this test's expectations.
        Application::shared().reset();
        MWClearLoggedErrors();
        // Tour/gone.html is left out on purpose: the tests for missing pages depend on it not
        // existing.
        for (const char* page : {"Tour/one.html", "Tour/two.html", "Tour/three.html", "Tour/steps.html"}) {
            const std::filesystem::path path = folder.path() / "Contents" / "Resources" / page;
            std::filesystem::create_directories(path.parent_path());
            // The temporary stream closes at the end of this statement, so the page is on disk
            // before the tour looks for it.
            std::ofstream(path) << "<html><body></body></html>";
        }
        platform::foundation::Bundle::setMainBundlePath(folder.path());
    }
    // The body runs before the members are destroyed, so the bundle path is withdrawn while the
    // folder still exists and pending work is drained while the counter it may touch is alive.
    ~Tour() override
    {
        platform::foundation::Bundle::setMainBundlePath(std::nullopt);
        Application::shared().reset();
        world.runUntilIdle();
    }

    // The completion captures the fixture, not the tour. A configuration without a usable page
    // completes during this call, so the counter can already be 1 on return.
    std::shared_ptr<GWWindowController> begin(const std::string& config)
    {
        auto tour = GWWindowController::initWithJSONConfig(config);
        tour->beginTourWithCompletion([this] { ++completions; });
        return tour;
    }
    // Builds a key event whose text is one function key character as three UTF-8 bytes, which
    // suits code points from 0x800 to 0xFFFF. For example, 0xF702 splits into 0xF, 0x1C and 0x02
    // and becomes EF 9C 82.
    static Event key(uint32_t functionKey)
    {
        std::string text;
        text += char(0xE0 | (functionKey >> 12));
        text += char(0x80 | ((functionKey >> 6) & 0x3F));
        text += char(0x80 | (functionKey & 0x3F));
        return Event::keyEvent(platform::appkit::EventType::KeyDown, CGPointZero, 0, 0, 0, text, text, false, 0);
    }
    // Matches a whole logged line, so an expected text that is only part of a line does not count.
    static bool logged(const std::string& line)
    {
        const auto lines = MWLoggedErrors();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // Declared first, so it is built before the other members and destroyed after them.
    platform::testing::World world;
    platform::foundation::testing::ScratchFolder folder {"tour-test"};
    int completions = 0;
    // Taken from the running process, so the expectations hold whatever the test binary is called;
    // the conversion has its own test with fixed names.
    const std::string appClass = GWWindowController::_cssClassForAppName(Application::processName());
};

// A string path with a list of states gives one page whose steps are body classes, so three states
// mean three markers but a single load.
TEST_F(Tour, ASinglePageTourChangesOnlyTheBodyClassFromStepToStep)
{
    auto tour = begin(R"({"path": "Tour/steps.html", "css-states": ["first", "second", "third"]})");
    EXPECT_FALSE(tour->isMultipage());
    EXPECT_EQ(tour->tourCounterView()->blips().size(), 3u);
    EXPECT_FALSE(tour->tourCounterView()->isHidden());
    ASSERT_EQ(tour->loads().size(), 1u);
    EXPECT_EQ(tour->loads()[0].filename(), "steps.html");
    EXPECT_EQ(tour->injections().size(), 1u);
    // Arguments are staged for the page in order: the application's class first, then the class of
    // the first step.
    EXPECT_EQ(tour->stagedCalls(), (std::vector<MWWebWindow::StagedCall> {
        {"vlGuidewell.addBodyClass", {appClass}}, {"vlGuidewell.addBodyClass", {"first"}}}));
    EXPECT_TRUE(tour->leftNavButton()->isHidden());
    EXPECT_EQ(tour->rightNavButton()->title(), "Next");

    tour->rightNavButton()->performClick();
    tour->rightNavButton()->performClick();
    EXPECT_EQ(tour->loads().size(), 1u) << "not reloaded";
    // Each forward step clears the class before adding the next, so two clicks give four scripts.
    // The first step is absent because it went through the staged calls.
    EXPECT_EQ(tour->evaluatedScripts(), (std::vector<std::string> {"vlGuidewell.clearBodyClass()",
        "vlGuidewell.addBodyClass('second')", "vlGuidewell.clearBodyClass()", "vlGuidewell.addBodyClass('third')"}));
    EXPECT_EQ(tour->rightNavButton()->title(), "Close Tour");
    EXPECT_FALSE(tour->leftNavButton()->isHidden());
    EXPECT_EQ(tour->tourCounterView()->currentTourPage(), 2u);

    // From index 2, the first click goes to index 1 by changing the class and the second reaches
    // index 0, which loads the page again: two loads in total.
    tour->leftNavButton()->performClick();
    tour->leftNavButton()->performClick();
    EXPECT_EQ(tour->loads().size(), 2u) << "back to the first step reloads the page";

    // Starting at index 0, two clicks reach the last step and the third lands on Close Tour.
    for (int i = 0; i < 3; ++i)
        tour->rightNavButton()->performClick();
    EXPECT_EQ(completions, 1) << "ended by Close Tour and by the close, completed once";
    EXPECT_EQ(tour->evaluatedScripts().back(), "document.body.remove()");
    EXPECT_FALSE(tour->window()->isVisible());
}

// A path given as a list counts as multipage even with one entry, and without states no step class
// is staged after the application's class.
TEST_F(Tour, AOnePageTourHasNoMarkersAndClosesAtOnce)
{
    auto tour = begin(R"({"path": ["Tour/one.html"]})");
    EXPECT_TRUE(tour->isMultipage());
    EXPECT_TRUE(tour->tourCounterView()->isHidden());
    EXPECT_TRUE(tour->leftNavButton()->isHidden());
    EXPECT_EQ(tour->rightNavButton()->title(), "Close Tour");
    EXPECT_EQ(tour->stagedCalls(), (std::vector<MWWebWindow::StagedCall> {{"vlGuidewell.addBodyClass", {appClass}}}));
    tour->rightNavButton()->performClick();
    EXPECT_EQ(completions, 1);
}

// The result of keyDown tells whether the tour used the key. At either end it is false and the
// tour stays open, unlike the right button, which closes it on the last step.
TEST_F(Tour, ArrowKeysMoveWhereAStepExistsAndNeverEndTheTour)
{
    auto tour = begin(R"({"path": ["Tour/one.html", "Tour/two.html"]})");
    EXPECT_FALSE(tour->keyDown(key(GWWindowController::kLeftArrowFunctionKey))) << "nothing before the first step";
    EXPECT_TRUE(tour->keyDown(key(GWWindowController::kRightArrowFunctionKey)));
    EXPECT_EQ(tour->tourIndex(), 1u);
    EXPECT_EQ(tour->loads().back().filename(), "two.html");
    EXPECT_FALSE(tour->keyDown(key(GWWindowController::kRightArrowFunctionKey))) << "the last step goes to the window";
    EXPECT_EQ(completions, 0);
    // A plain letter and an event without characters are both left unhandled; the empty one has no
    // first character to inspect.
    EXPECT_FALSE(tour->keyDown(Event::keyEvent(platform::appkit::EventType::KeyDown, CGPointZero, 0, 0, 0, "a", "a", false, 0)));
    EXPECT_FALSE(tour->keyDown(Event::keyEvent(platform::appkit::EventType::KeyDown, CGPointZero, 0, 0, 0, "", "", false, 0)));
    EXPECT_TRUE(tour->keyDown(key(GWWindowController::kLeftArrowFunctionKey)));
    EXPECT_EQ(tour->tourIndex(), 0u);
}

TEST_F(Tour, ClickingAMarkerJumpsToItsStepAndABesideClickDoesNothing)
{
    auto tour = begin(R"({"path": ["Tour/one.html", "Tour/two.html", "Tour/three.html"]})");
    const auto& row = tour->tourCounterView();
    const CGRect third = row->blips()[2]->frame();
    // The marker's frame is in the row's coordinates while mouse events carry window coordinates;
    // a null target view converts to the window's.
    const CGPoint inWindow = row->convertPointToView(CGPointMake(CGRectGetMidX(third), CGRectGetMidY(third)), nullptr);
    row->mouseDown(Event::mouseEvent(platform::appkit::EventType::LeftMouseDown, inWindow, 0, 0, 0, 1, 1));
    EXPECT_EQ(tour->tourIndex(), 2u);
    EXPECT_FALSE(tour->leftNavButton()->isHidden());
    EXPECT_EQ(tour->loads().back().filename(), "three.html");
    const CGPoint beside = row->convertPointToView(CGPointMake(1, 1), nullptr);
    row->mouseDown(Event::mouseEvent(platform::appkit::EventType::LeftMouseDown, beside, 0, 0, 0, 1, 1));
    EXPECT_EQ(tour->tourIndex(), 2u);
}

TEST_F(Tour, TheCloseControlEndsTheTourOnceAndATourCanBeginAgain)
{
    auto tour = begin(R"({"path": ["Tour/one.html", "Tour/two.html"]})");
    EXPECT_TRUE(tour->window()->clickCloseControl());
    EXPECT_EQ(completions, 1);
    tour->close();
    EXPECT_EQ(completions, 1);
    // The second run adds 10 so the callbacks can be told apart: 1 + 10 gives 11, while a repeated
    // first callback would give 12.
    tour->beginTourWithCompletion([this] { completions += 10; });
    EXPECT_EQ(tour->tourIndex(), 0u);
    EXPECT_TRUE(tour->window()->isVisible());
    tour->rightNavButton()->performClick();
    tour->rightNavButton()->performClick();
    EXPECT_EQ(completions, 11);
}

TEST_F(Tour, ConfigurationsWithoutPagesLogAndEndAtOnceStillCompleting)
{
    struct Case {
        const char* what;
        std::string config;
        const char* line;
    };
    // The first five cases log their own line and then the line for index 0. The last two have an
    // acceptable shape and fail only when the first step is looked up, so both checks expect the
    // same line.
    const Case cases[] = {
        {"empty", "", "Empty welcome window config"},
        {"no path", R"({"version": 1})", "Invalid Guidewell configuration"},
        {"empty list", R"({"path": []})", "Invalid Guidewell configuration"},
        {"a number", R"({"path": 4})", "Invalid Guidewell configuration"},
        {"a top level list", R"(["Tour/one.html"])", "Invalid Guidewell configuration"},
        {"one page without steps", R"({"path": "Tour/steps.html", "css-states": []})", "No Tour url available for index 0"},
        {"a missing page", R"({"path": ["Tour/gone.html"]})", "No Tour url available for index 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture is built once for the whole loop, so the log and counter are reset by hand
        // for each case.
        MWClearLoggedErrors();
        completions = 0;
        auto tour = begin(c.config);
        EXPECT_TRUE(logged(c.line));
        EXPECT_TRUE(logged("No Tour url available for index 0"));
        EXPECT_EQ(completions, 1);
        EXPECT_TRUE(tour->loads().empty());
        EXPECT_FALSE(tour->window()->isVisible());
    }
    // This tour is never begun, so the single error comes from reading the JSON and not from a
    // missing step.
    MWClearLoggedErrors();
    auto broken = GWWindowController::initWithJSONConfig("{not json");
    EXPECT_FALSE(broken->configuration());
    EXPECT_EQ(MWLoggedErrors().size(), 1u) << "the reader's error";
}

// A missing page is noticed only when its step is reached: the tour begins normally on index 0 and
// ends on the click to index 1.
TEST_F(Tour, APageThatFailsOrGoesMissingEndsTheTourAtThatStep)
{
    auto tour = begin(R"({"path": ["Tour/one.html", "Tour/gone.html"]})");
    tour->rightNavButton()->performClick();
    EXPECT_TRUE(logged("No Tour url available for index 1"));
    EXPECT_EQ(completions, 1);

    completions = 0;
    auto failing = GWWindowController::initWithJSONConfig(R"({"path": ["Tour/one.html"]})");
    // The failure has to be armed before the tour begins, because beginning it makes the first
    // load.
    failing->failNextLoad(platform::Error {"web", 3, "the page would not load"});
    failing->beginTourWithCompletion([this] { ++completions; });
    EXPECT_TRUE(logged("the page would not load"));
    EXPECT_EQ(completions, 1);
}

// Each space becomes its own dash, so the two spaces in "A  B" give "a--b" and not a single dash.
TEST_F(Tour, TheApplicationClassIsTheLowerCaseProcessNameWithDashes)
{
    const std::pair<const char*, const char*> cases[] = {{"My App", "my-app"}, {"Tonara", "tonara"}, {"A  B", "a--b"}};
    for (const auto& [name, css] : cases)
        EXPECT_EQ(GWWindowController::_cssClassForAppName(name), css);
}

TEST_F(Tour, ColoursAndSizeComeFromTheConfigurationWithTheirDefaults)
{
    // Components may be numbers or numeric strings, as "0.5" shows, but a colour needs four
    // entries.
    auto tour = begin(R"({"path": ["Tour/one.html", "Tour/two.html"], "blip-active-color": [1, "0.5", 0, 1],
        "blip-inactive-color": [1, 1, 1], "size": "{500, 400}"})");
    const Color active = tour->tourCounterView()->activeColor();
    EXPECT_EQ(active.red, 1);
    EXPECT_EQ(active.green, 0.5);
    EXPECT_EQ(active.alpha, 1);
    const Color inactive = tour->tourCounterView()->inactiveColor();
    EXPECT_EQ(inactive.red, 0) << "three entries read as black";
    EXPECT_EQ(inactive.alpha, 1);
    EXPECT_EQ(tour->window()->frame().size.width, 500);
    EXPECT_EQ(tour->window()->frame().size.height, 400);

    // A size that cannot be read falls back to 630 by 750 instead of failing the tour.
    auto plain = begin(R"({"path": ["Tour/one.html"], "size": "big"})");
    EXPECT_EQ(plain->window()->frame().size.width, 630);
    EXPECT_EQ(plain->window()->frame().size.height, 750);
    EXPECT_EQ(plain->window()->title(), Application::processName() + " Guidewell");
    EXPECT_EQ(plain->window()->styleMask(), 3u);
}

TEST_F(Tour, MarkersSitTwentyEightPointsApartCentredAndShowTheirState)
{
    auto row = GWTourCounterView::create(CGRectMake(0, 0, 300, 40));
    const Color active = Color::deviceRGB(1, 0, 0, 1), inactive = Color::deviceRGB(0, 0, 1, 1);
    row->setActiveColor(active);
    row->setInactiveColor(inactive);
    row->setMaxTourPages(5);
    row->setCurrentTourPage(2);
    ASSERT_EQ(row->blips().size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const auto& blip = *row->blips()[i];
        // The 86 agrees with five 28-point slots, 140 in all, centred in 300 with 80 left over on
        // each side, plus 6, half of a 12-point marker.
        EXPECT_DOUBLE_EQ(blip.position().x, 86 + 28.0 * double(i));
        EXPECT_DOUBLE_EQ(blip.position().y, 20);
        EXPECT_EQ(blip.bounds().size.width, 12);
        EXPECT_EQ(blip.superlayer(), row->layer());
        EXPECT_EQ(blip.lineWidth(), 2);
        // The current marker grows by a third, from 12 to 16 points, through its transform, so its
        // bounds stay the same.
        const double scale = i == 2 ? 4.0 / 3.0 : 1.0;
        EXPECT_DOUBLE_EQ(blip.transform().m11, scale);
        EXPECT_DOUBLE_EQ(blip.transform().m22, scale);
        EXPECT_DOUBLE_EQ(blip.transform().m33, 1);
        // Steps already passed are filled with the inactive colour, the current one with the
        // active colour, and later ones show only their outline.
        const std::optional<Color> fill = i < 2 ? inactive : i == 2 ? active : Color::clear();
        EXPECT_EQ(blip.fillColor(), fill);
        EXPECT_EQ(blip.strokeColor(), i == 2 ? active : inactive);
    }
    row->setMaxTourPages(2);
    EXPECT_EQ(row->blips().size(), 2u);
    // Counting sublayers as well proves that old markers leave the layer tree and not just the
    // row's list.
    EXPECT_EQ(row->layer()->sublayers().size(), 2u) << "the old markers gone";
    row->setMaxTourPages(0);
    EXPECT_TRUE(row->blips().empty());
}

} // namespace
