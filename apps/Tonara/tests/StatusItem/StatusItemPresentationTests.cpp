// StatusItemPresentationTests: the main popover opened from the main menu-bar item and closed again, as scenarios on
// the virtual clock: each event, then what a person sees and what the application was asked to do.
#include "TNQXStatusItemPresentation.h"

#include <gtest/gtest.h>

#include "StatusItemPresentationTesting.h"

using namespace status_item_presentation_testing;

namespace {

using ScenarioEvent = std::function<void(PresentationWorld&)>;

// Turns the names used in the scenario tables into actions. The map is made on first use and never
// deleted, which avoids trouble with the order of destruction at exit; std::less<> lets a plain C
// string be looked up without building a std::string.
const std::map<std::string, ScenarioEvent, std::less<>>& events()
{
    static const auto* made = new std::map<std::string, ScenarioEvent, std::less<>> {
        {"wait", [](PresentationWorld&) { }},
        {"press", [](PresentationWorld& w) { w.pressItem(); }},
        {"click elsewhere", [](PresentationWorld& w) { w.pressElsewhereAndEndSession(CGPointMake(700, 400)); }},
        {"press the meter item", [](PresentationWorld& w) { w.pressMeterAndEndSession(); }},
        {"session ends animated", [](PresentationWorld& w) { w.interaction()->cancelExpandedSessionWithAnimated(true); }},
        {"move the item to B and press it", [](PresentationWorld& w) {
             // Moved first, then pressed: the press must find the item and the pointer on the
             // second screen already.
             w.moveItemToScreenB();
             w.pressItem();
         }},
        {"change Space", [](PresentationWorld& w) { w.changeSpace(); }},
        {"lose focus", [](PresentationWorld&) { AppActivity::shared()->appActive.set(false); }},
        {"gain focus", [](PresentationWorld&) { AppActivity::shared()->appActive.set(true); }},
        {"pin", [](PresentationWorld& w) { w.popover->setState(TNQXMainPopoverWindow::kStatePinned); }},
        {"mouse down in another application", [](PresentationWorld& w) { w.mouseDownInAnotherApplication(); }},
        {"hot key", [](PresentationWorld& w) { w.pressHotKey(); }},
        {"hot key with the pointer on B", [](PresentationWorld& w) {
             // x = 2000 lies past 1440, so the pointer is on B while the item stays on A.
             platform::appkit::Pointer::moveTo(CGPointMake(2000, 400));
             w.pressHotKey();
         }},
        {"files enter", [](PresentationWorld& w) { w.dragFilesOver(true); }},
        {"files move over", [](PresentationWorld& w) { w.dragFilesOver(true); }},
        {"files leave", [](PresentationWorld& w) { w.dragFilesOver(false); }},
        {"first-launch highlight", [](PresentationWorld& w) { w.model->setFirstLaunchHighlightPresented(true); }},
    };
    return *made;
}

// One line of a scenario: the event, the virtual time that passes after it, and what look() must
// then return.
struct Step {
    const char* event;
    // How long after the event the person looks.
    std::chrono::milliseconds after;
    // Compared as a whole, so an unexpected extra call fails the step just as a missing one does.
    std::string seen;
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

// Gives each scenario a new, installed world, so the scenarios of a table do not depend on one
// another's outcome or order.
void play(const Scenario& scenario)
{
    SCOPED_TRACE(scenario.name);
    PresentationWorld world;
    world.install();
    for (const Step& step : scenario.steps) {
        SCOPED_TRACE(step.event);
        const auto found = events().find(step.event);
        // A misspelt event name ends the scenario here, before the end iterator could be
        // dereferenced. A wrong outcome below only marks the test as failed, and the remaining
        // steps still run.
        ASSERT_NE(found, events().end());
        found->second(world);
        // The time passes after the event and before the look, so an event takes place at the sum
        // of the earlier steps' times, not at its own.
        world.items.world.advance(step.after);
        EXPECT_EQ(world.look(), step.seen);
    }
}

} // namespace

// What opening does: the popover under the item, the item pressed, the notices dismissed before and once shown, the
// level from the application's policy and the windows brought to the user's Space.
constexpr const char* kOpened = "open pressed on A | notices dismissed | level | popover forward | notices dismissed";

TEST(StatusItemPresentation, PressesAndSessionEndsOpenAndCloseThePopover)
{
    // Presses close with animation, while the click elsewhere ends the session with animated set
    // to false and closes at once. The meter item's step ends the session in the same way, yet the
    // popover stays because the pointer is on one of our items. In the move to B the kept session
    // shows in what is absent: no notices are dismissed and no level is applied again.
    const Scenario scenarios[] = {
        {"a press opens it under the item and the next closes it, animated", {
             {"press", 1s, kOpened},
             {"press", 1s, "closed animated"},
         }},
        {"a click elsewhere closes it as the session asks: at once", {
             {"press", 1s, kOpened},
             {"click elsewhere", 1s, "closed at once"},
         }},
        {"a press on another of our items leaves it open", {
             {"press", 1s, kOpened},
             {"press the meter item", 1s, "open pressed on A"},
         }},
        {"opening ends the first-launch highlight", {
             {"first-launch highlight", 0s, "closed animated highlight"},
             {"press", 1s, kOpened},
         }},
        {"a press on the item on another display moves the popover there and keeps the session", {
             {"press", 1s, kOpened},
             {"move the item to B and press it", 10ms, "open pressed on B | popover forward"},
         }},
    };
    for (const Scenario& scenario : scenarios)
        play(scenario);
}

TEST(StatusItemPresentation, SpaceChangesAndFocusLossCloseAnUnpinnedPopoverOutsideTheirWindows)
{
    // The waits are set around two limits. The second after a move: the Space changes 10 ms after
    // it in one scenario, seen up to 990 ms, and 10 ms + 1 s = 1010 ms after it in the next, where
    // the popover closes. The 0.35 s after opening: focus is lost first at 100 ms, and again at
    // 100 + 200 + 1000 = 1300 ms, when it does close.
    const Scenario scenarios[] = {
        {"a change of Space closes it at once", {
             {"press", 1s, kOpened},
             {"change Space", 10ms, "closed at once"},
         }},
        {"within a second of a move a change of Space brings it forward", {
             {"press", 1s, kOpened},
             {"move the item to B and press it", 10ms, "open pressed on B | popover forward"},
             {"change Space", 980ms, "open pressed on B | popover forward"},
         }},
        {"a second after the move a change of Space closes it", {
             {"press", 1s, kOpened},
             {"move the item to B and press it", 10ms, "open pressed on B | popover forward"},
             {"wait", 1s, "open pressed on B"},
             {"change Space", 10ms, "closed at once"},
         }},
        {"focus lost within 0.35 s of opening keeps it; later it closes", {
             {"press", 100ms, kOpened},
             {"lose focus", 200ms, "open pressed on A"},
             {"gain focus", 1s, "open pressed on A"},
             {"lose focus", 1s, "closed animated"},
         }},
    };
    for (const Scenario& scenario : scenarios)
        play(scenario);
}

TEST(StatusItemPresentation, APinnedPopoverIgnoresEverythingAndMouseDownsReLevelTheWindows)
{
    // Pinning takes away the item's pressed look, so "pressed" is gone from the second step on.
    // The mouse-down comes twice to show that each one has the windows re-levelled, not just the
    // first after pinning.
    play({"pinned", {
        {"press", 1s, kOpened},
        {"pin", 1s, "open pinned on A"},
        {"change Space", 1s, "open pinned on A"},
        {"lose focus", 1s, "open pinned on A"},
        {"gain focus", 1s, "open pinned on A"},
        {"session ends animated", 1s, "open pinned on A"},
        {"mouse down in another application", 10ms, "open pinned on A | windows re-levelled"},
        {"mouse down in another application", 10ms, "open pinned on A | windows re-levelled"},
    }});
}

TEST(StatusItemPresentation, TheHotKeyAnnouncesThenTogglesAndAFileDragTogglesOncePerEntry)
{
    // The same opening calls as in kOpened follow the hot key, with the announcement placed before
    // them by look(). In the drag scenario "files enter" and "files move over" send the very same
    // event; only "files leave" in between lets the next entry toggle again. The highlight set at
    // its start is gone from the next step, so opening by a drag ends it as a press does.
    const Scenario scenarios[] = {
        {"the hot key shows and hides", {
             {"hot key", 1s, "open pressed on A said \"Show Tonara\" | notices dismissed | level | popover forward | notices dismissed"},
             {"hot key", 1s, "closed animated said \"Hide Tonara\""},
         }},
        {"the hot key closes the popover shown on another display than the pointer", {
             {"press", 1s, kOpened},
             {"hot key with the pointer on B", 1s, "closed at once said \"Hide Tonara\""},
         }},
        {"a file drag opens, moving over changes nothing, the next drag closes", {
             {"first-launch highlight", 0s, "closed animated highlight"},
             {"files enter", 1s, kOpened},
             {"files move over", 1s, "open pressed on A"},
             {"files leave", 1s, "open pressed on A"},
             {"files enter", 1s, "closed animated"},
         }},
    };
    // A failed scenario does not stop the loop; the name traced in play() tells which one it was.
    for (const Scenario& scenario : scenarios)
        play(scenario);
}
