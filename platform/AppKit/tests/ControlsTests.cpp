// ControlsTests: view controllers loading once and appearing in order, in the responder chain; progress indicators'
// values and visibility; buttons' clicks, their state and where their action goes; labels sized by their text and
// lines cut at their end; alerts' buttons, destructive marks and suppression box; answers that depend on the asking
// thread.
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Button.h"
#include "platform/AppKit/MainThreadChecker.h"
#include "platform/AppKit/ProgressIndicator.h"
#include "platform/AppKit/TextField.h"
#include "platform/AppKit/ViewController.h"
#include "platform/AppKit/Window.h"

#include "platform/Dispatch/Thread.h"
#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

using namespace platform::appkit;

namespace {

// Puts view controllers, buttons, indicators, labels and alerts through direct calls and compares
// what they report or pass on. CountingController and ActionCounter append each call they log to a
// vector, so wrong order and repeated calls both show. Text sizes come from a measurer that
// TextField holds statically and button cells use too; a test that sets one puts nullptr back at
// its end, or later tests would measure with it. Clicks and modal alerts finish within the call,
// while a sheet's answer needs the World's loop to run. The tests with a second thread join it
// before they read what it wrote.
class CountingController : public ViewController {
public:
    void loadView() override
    {
        steps.push_back("load");
        setView(View::create(CGRectMake(0, 0, 50, 50)));
    }
    void viewDidLoad() override { steps.push_back("did load"); }
    void viewWillAppear() override { steps.push_back("will appear"); }
    void viewDidAppear() override { steps.push_back("did appear"); }
    void viewWillDisappear() override { steps.push_back("will disappear"); }
    void viewDidDisappear() override { steps.push_back("did disappear"); }
    void keyDown(const Event& event) override { steps.push_back("controller keyDown " + event.characters); }
    std::vector<std::string> steps;
};

// Answers as a picker window does: hidden from the main thread, shown to others.
class ThreadAnsweringWindow : public Window {
public:
    using Window::Window;
    bool isVisible() const override { return !platform::dispatch::isMainThread(); }
    // The reverse of isVisible(): the window is ignored exactly where it says it is hidden.
    bool accessibilityIsIgnored() const override { return platform::dispatch::isMainThread(); }
};

// A view that answers one action and counts what it got.
class ActionCounter : public View, public ActionResponder {
public:
    explicit ActionCounter(std::string answers) : View(CGRectMake(0, 0, 100, 100)), m_answers(std::move(answers)) { }
    // Only an exact match counts, so a counter made for "go:" turns "far:" down and the search
    // moves on past it.
    bool respondsToAction(std::string_view action) const override { return action == m_answers; }
    void performAction(std::string_view action, const MenuItem& sender) override
    {
        // The sender arrives as a MenuItem even when a button sent the action; its title is how
        // the test sees who asked.
        received.push_back(std::string(action) + " from " + sender.title);
    }
    std::vector<std::string> received;

private:
    std::string m_answers;
};

} // namespace

TEST(ButtonTests, AClickTurnsAnOnOffButtonOverAndSendsItsActionToTheTargetOrUpTheChain)
{
    struct Case {
        const char* name;
        ButtonType type;
        bool targeted;
        const char* action;
        ControlState after;
        // Deliveries expected after the first click, at the explicit target, at the button's
        // superview and at the window's content view.
        int atTarget, atSuperview, atWindowContent;
    };
    // The superview answers "go:" and the content view "far:". Without a target, "far:" therefore
    // passes the superview and lands on the content view. In the last row the target does not
    // answer "far:", and although the content view would, the action is not sent on: an explicit
    // target rules out the search.
    const Case rows[] = {
        {"a push button with a target", ButtonType::MomentaryPushIn, true, "go:", ControlState::Off, 1, 0, 0},
        {"an on/off button with a target", ButtonType::PushOnPushOff, true, "go:", ControlState::On, 1, 0, 0},
        {"no target: the nearest that answers", ButtonType::PushOnPushOff, false, "go:", ControlState::On, 0, 1, 0},
        {"no target: past those that do not answer", ButtonType::MomentaryPushIn, false, "far:", ControlState::Off, 0, 0, 1},
        {"an action nobody answers", ButtonType::PushOnPushOff, false, "none:", ControlState::On, 0, 0, 0},
        {"a target that does not answer keeps it", ButtonType::MomentaryPushIn, true, "far:", ControlState::Off, 0, 0, 0},
    };
    for (const Case& row : rows) {
        SCOPED_TRACE(row.name);
        auto window = Window::create(CGRectMake(0, 0, 300, 300), kWindowStyleMaskBorderless);
        auto content = std::make_shared<ActionCounter>("far:");
        window->setContentView(content);
        auto superview = std::make_shared<ActionCounter>("go:");
        content->addSubview(superview);
        // The target is not in the window's view tree, so it can only be reached through
        // setTarget().
        auto target = std::make_shared<ActionCounter>("go:");
        auto button = Button::create(CGRectMake(0, 0, 40, 20));
        superview->addSubview(button);
        button->setTitle("Go");
        button->setButtonType(row.type);
        button->setAction(row.action);
        if (row.targeted)
            button->setTarget(target);
        // The click changes the state and delivers the action before it returns, so nothing has to
        // be run first.
        button->performClick();
        EXPECT_EQ(button->state(), row.after);
        EXPECT_EQ(int(target->received.size()), row.atTarget);
        EXPECT_EQ(int(superview->received.size()), row.atSuperview);
        EXPECT_EQ(int(content->received.size()), row.atWindowContent);
        for (const auto* counter : {target.get(), superview.get(), content.get()}) {
            for (const auto& received : counter->received)
                EXPECT_EQ(received, std::string(row.action) + " from Go");
        }
        // A second click turns an on/off button back.
        button->performClick();
        // Holds for each row: on/off buttons go from On back to Off, and push buttons never left
        // Off.
        EXPECT_EQ(button->state(), ControlState::Off);
    }
}

TEST(ButtonTests, ASwitchGoesOnOffAndMixedInTurnWhereMixedIsAllowedAndIsReadAsACheckBox)
{
    auto box = Button::create(CGRectMake(0, 0, 20, 20));
    box->setButtonType(ButtonType::Switch);
    EXPECT_EQ(box->accessibilityRole(), kAccessibilityCheckBoxRole);
    std::vector<ControlState> seen;
    // Starting from Off, three clicks end on On, and the mixed-state part below relies on that
    // starting point.
    for (int click = 0; click < 3; ++click) {
        box->performClick();
        seen.push_back(box->state());
    }
    EXPECT_EQ(seen, (std::vector {ControlState::On, ControlState::Off, ControlState::On})) << "two states";

    box->cell().setAllowsMixedState(true);
    seen.clear();
    // With mixed allowed the cycle is On, Off, Mixed, On. Starting from On, four clicks show Off,
    // Mixed, On, Off.
    for (int click = 0; click < 4; ++click) {
        box->performClick();
        seen.push_back(box->state());
    }
    EXPECT_EQ(seen, (std::vector {ControlState::Off, ControlState::Mixed, ControlState::On, ControlState::Off}));

    box->setState(ControlState::Mixed);
    // Taking the permission away also changes the current state at once: a box that is Mixed at
    // that moment becomes On, not Off.
    box->cell().setAllowsMixedState(false);
    EXPECT_EQ(box->state(), ControlState::On) << "mixed no longer allowed: on";
    box->setState(ControlState::Mixed);
    EXPECT_EQ(box->state(), ControlState::On) << "a two-state box set to mixed is on";
    EXPECT_NE(Button::create()->accessibilityRole(), kAccessibilityCheckBoxRole);
}

TEST(ButtonTests, ASwitchCellMeasuresItsBoxAndItsTitleBesideIt)
{
    TextField::setMeasurer([](std::string_view text, const platform::graphics::Font& font) {
        // The extra quarter point keeps widths from being whole numbers, so the expected sizes
        // show that the cell rounds up.
        return CGSizeMake(double(text.size()) * font.size / 2 + 0.25, font.size * 1.25);
    });
    struct Case {
        const char* name;
        ButtonType type;
        const char* title;
        CellImagePosition position;
        double fontSize;   // 0: none set
        CGSize size;
    };
    // The box is 18 by 18 with 4 points before the title. "Mute" at 13 points measures 4 * 6.5 +
    // 0.25 = 26.25, rounded up to 27, and 16.25 high, so the box sets the height. At 20 points it
    // is 40.25, or 41, and 25 high, which is taller than the box. "Go" has no box: 13.25 by 16.25
    // becomes 14 by 17.
    const Case rows[] = {
        {"the box alone", ButtonType::Switch, "", CellImagePosition::ImageOnly, 0, {18, 18}},
        {"the image alone leaves the title out", ButtonType::Switch, "Mute", CellImagePosition::ImageOnly, 0, {18, 18}},
        {"the title beside the box, rounded up", ButtonType::Switch, "Mute", CellImagePosition::ImageLeft, 0, {18 + 4 + 27, 18}},
        {"a tall font sets the height", ButtonType::Switch, "Mute", CellImagePosition::ImageLeft, 20, {18 + 4 + 41, 25}},
        {"a push button is its title", ButtonType::MomentaryPushIn, "Go", CellImagePosition::NoImage, 0, {14, 17}},
    };
    for (const Case& row : rows) {
        SCOPED_TRACE(row.name);
        ButtonCell scratch;
        scratch.setButtonType(row.type);
        scratch.setTitle(row.title);
        scratch.setImagePosition(row.position);
        // A size of 0 leaves the cell's own font in place, which the expected numbers put at 13
        // points.
        if (row.fontSize > 0)
            scratch.setFont(platform::graphics::Font::system(row.fontSize));
        EXPECT_TRUE(CGSizeEqualToSize(scratch.cellSize(), row.size))
            << scratch.cellSize().width << " x " << scratch.cellSize().height;
    }
    TextField::setMeasurer(nullptr);
}

TEST(ViewControllerTests, LoadsOnceAppearsInOrderAndStandsBetweenItsViewAndTheSuperview)
{
    platform::testing::World world;
    auto controller = std::make_shared<CountingController>();
    EXPECT_FALSE(controller->isViewLoaded());
    // The first view() loads the view and runs viewDidLoad(); the repeated call returns without
    // adding to the steps.
    auto view = controller->view();
    (void)controller->view();
    // Appearing twice in a row logs one "will appear" and "did appear" pair, so a caller need not
    // track whether the controller is already showing.
    controller->appear();
    controller->appear();
    controller->disappear();
    EXPECT_EQ(controller->steps, (std::vector<std::string> {"load", "did load", "will appear", "did appear", "will disappear",
                                     "did disappear"}));

    auto window = Window::create(CGRectMake(0, 0, 100, 100), kWindowStyleMaskBorderless);
    window->contentView()->addSubview(view);
    // The controller sits in the responder chain right after its view, and only then comes the
    // superview.
    EXPECT_EQ(view->nextResponder(), controller);
    EXPECT_EQ(controller->nextResponder(), window->contentView()) << "the controller hands on to the view's superview";
    // The view does not handle the key itself, so the event moves to the next responder and the
    // controller logs it.
    view->keyDown(Event::keyEvent(EventType::KeyDown, CGPointZero, 0, 0, 0, "k", "k", false, kVK_ANSI_A));
    EXPECT_EQ(controller->steps.back(), "controller keyDown k");

    auto child = std::make_shared<CountingController>();
    controller->addChildViewController(child);
    EXPECT_EQ(child->parentViewController(), controller);
    // The child takes itself out of its parent's list; the parent needs no call of its own.
    child->removeFromParentViewController();
    EXPECT_TRUE(controller->childViewControllers().empty());
}

TEST(ProgressIndicatorTests, ValuesStayWithinTheRangeAndStoppedSpinnersAreNotShown)
{
    auto bar = ProgressIndicator::create();
    bar->setIndeterminate(false);
    // The bounds are given the wrong way round on purpose: the rows below show the range acting as
    // 0 to 10, with -3 raised to 0 and 99 lowered to 10.
    bar->setRange(10, 0);
    struct Row {
        double set;
        double value;
    };
    // The rows share one bar, so their order matters. The last one, not a number, expects 10,
    // which is the value the row before it left behind.
    for (const Row& row : {Row {5, 5}, Row {-3, 0}, Row {99, 10}, Row {std::nan(""), 10}}) {
        SCOPED_TRACE(row.set);
        bar->setDoubleValue(row.set);
        EXPECT_EQ(bar->doubleValue(), row.value);
    }
    // The value is still 10 in a range of 0 to 10, so the fraction is 10 / 10.
    EXPECT_EQ(bar->fraction(), 1);
    EXPECT_TRUE(bar->isShown()) << "a determinate bar always shows";

    auto spinner = ProgressIndicator::create();
    spinner->setStyle(ProgressIndicatorStyle::Spinning);
    // Has no effect on a spinner, which stays indeterminate.
    spinner->setIndeterminate(false);
    EXPECT_TRUE(spinner->isIndeterminate()) << "a spinner has no value to show";
    EXPECT_FALSE(spinner->isShown());
    spinner->startAnimation();
    EXPECT_TRUE(spinner->isShown());
    spinner->stopAnimation();
    // Stopping would hide the spinner again; this setting keeps it shown although it no longer
    // runs.
    spinner->setDisplayedWhenStopped(true);
    EXPECT_TRUE(spinner->isShown());
}

TEST(TextFieldTests, ALabelIsSizedByItsMeasuredTextWithItsInsets)
{
    TextField::setMeasurer([](std::string_view text, const platform::graphics::Font& font) {
        // Half the font size for each byte, not for each character, so the ellipsis counts as 3.
        return CGSizeMake(text.size() * font.size / 2, font.size * 1.25);
    });
    auto label = TextField::labelWithString("Loading…");   // Ten bytes of UTF-8.
    // Ten bytes at 6.5 points make 65, plus 4 for the insets, so 69 wide. The height of 16.25 is
    // rounded up to 17.
    EXPECT_EQ(label->frame().size, CGSizeMake(10 * 6.5 + 4, 17));
    EXPECT_FALSE(label->isEditable());
    EXPECT_FALSE(label->acceptsFirstResponder());
    label->setFont(platform::graphics::Font::system(20));
    // The new font is measured without any further call: 10 * 10 + 4 = 104 wide, and 20 * 1.25 =
    // 25 high.
    EXPECT_EQ(label->intrinsicContentSize(), CGSizeMake(104, 25));
    TextField::setMeasurer(nullptr);
    EXPECT_GT(TextField::measure("Loading", platform::graphics::Font::system(13)).width, 0) << "pango measures by default";
}

TEST(TextFieldTests, ATooWideLineIsCutAtItsEndOnlyWhenTheFieldTruncatesThere)
{
    // A byte is 5 points at 10 points, and the field has 40 points for its text: 8 bytes, the ellipsis's 3 included.
    TextField::setMeasurer([](std::string_view text, const platform::graphics::Font& font) {
        return CGSizeMake(text.size() * font.size / 2, font.size);
    });
    struct Case {
        const char* name;
        LineBreakMode mode;
        bool wraps;
        const char* text;
        const char* shown;
    };
    // "Nine " is 5 bytes and the ellipsis 3, which just fills the 8. In "abéééé" each é takes 2
    // bytes: "abé" uses 4 of the 5 bytes left beside the ellipsis, and another é would need 6, so
    // the cut comes before it instead of splitting it. "Eight ch" is exactly 8 bytes and stays
    // whole.
    const Case rows[] = {
        {"it fits", LineBreakMode::TruncatingTail, false, "Eight ch", "Eight ch"},
        {"cut before the ellipsis", LineBreakMode::TruncatingTail, false, "Nine char", "Nine …"},
        {"whole characters only", LineBreakMode::TruncatingTail, false, "abéééé", "abé…"},
        {"clipped, not cut", LineBreakMode::Clipping, false, "Nine char", "Nine char"},
        {"wrapped, not cut", LineBreakMode::TruncatingTail, true, "Nine char", "Nine char"},
    };
    for (const Case& row : rows) {
        SCOPED_TRACE(row.name);
        // Of the 44 points, 4 go to the insets, which leaves the 40 the rows are worked out for.
        auto field = TextField::create(CGRectMake(0, 0, 44, 12));
        field->setFont(platform::graphics::Font::system(10));
        field->setLineBreakMode(row.mode);
        field->setWraps(row.wraps);
        field->setStringValue(row.text);
        EXPECT_EQ(field->displayedString(), row.shown);
    }
    TextField::setMeasurer(nullptr);
}

TEST(AlertTests, ButtonsAnswerInOrderAndTheSuppressionBoxIsReadBack)
{
    platform::testing::World world;
    auto& application = Application::shared();
    application.reset();
    struct Row {
        int pressed;
        int response;
    };
    // Responses count up from 1000 in the order the buttons were added. Index 7 is past the three
    // buttons and is taken as index 2, giving 1002.
    for (const Row& row : {Row {0, 1000}, Row {1, 1001}, Row {2, 1002}, Row {7, 1002}}) {
        SCOPED_TRACE(row.pressed);
        Alert alert;
        alert.addButton("Delete");
        alert.addButton("Keep");
        alert.addButton("Ask Later");
        application.setAlertResponse(row.pressed);
        EXPECT_EQ(alert.runModal(), row.response) << "a press past the last button is the last button";
    }
    // An alert without buttons gets an "OK". The scripted index is still 7 from the last row, and
    // with a single button it comes down to the first one.
    Alert lone;
    EXPECT_EQ(lone.runModal(), Alert::kFirstButtonReturn);
    EXPECT_EQ(application.alerts().back().buttons, (std::vector<std::string> {"OK"}));

    auto window = Window::create(CGRectMake(0, 0, 100, 100));
    Alert warning;
    warning.addButton("Delete");
    warning.addButton("Cancel");
    warning.setHasDestructiveAction(0);
    warning.setShowsSuppressionButton(true);
    application.setAlertResponse(0);
    application.setAlertSuppressionAnswer(true);
    // Empty until the handler runs, so "not answered yet" cannot be mistaken for a response.
    std::optional<int> answered;
    warning.beginSheetModalForWindow(window, [&](int response) { answered = response; });
    EXPECT_FALSE(answered) << "a sheet answers on the main queue";
    world.runUntilIdle();
    EXPECT_EQ(answered, 1000);
    EXPECT_TRUE(warning.suppressionButtonState());
    // Taken as a copy, so it stays valid if a later alert adds to the list.
    const AlertRecord shown = application.alerts().back();
    EXPECT_TRUE(shown.asSheet);
    EXPECT_EQ(shown.sheetWindowNumber, window->windowNumber());
    // Destructive marks are kept as button indexes, and 0 is "Delete".
    EXPECT_EQ(shown.destructiveButtons, (std::vector<size_t> {0}));

    Alert unticked;
    // The script says ticked, but this alert never asked for a suppression box, so its state must
    // still read false.
    application.setAlertSuppressionAnswer(true);
    unticked.runModal();
    EXPECT_FALSE(unticked.suppressionButtonState()) << "no box shown, none ticked";
    application.reset();
}

TEST(ThreadDependentAnswers, AWindowMayAnswerDifferentlyOnTheMainThreadAndOffIt)
{
    platform::testing::World world;
    auto window = Window::create<ThreadAnsweringWindow>(CGRectMake(0, 0, 10, 10), kWindowStyleMaskBorderless);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->accessibilityIsIgnored());
    // Both start as the opposite of what is expected, so the checks fail if the thread does not
    // set them.
    bool visibleElsewhere = false, ignoredElsewhere = true;
    std::thread([&] {
        visibleElsewhere = window->isVisible();
        ignoredElsewhere = window->accessibilityIsIgnored();
    }).join();
    EXPECT_TRUE(visibleElsewhere);
    EXPECT_FALSE(ignoredElsewhere);
}

TEST(ThreadDependentAnswers, CallsOnlyTheMainThreadMayMakeSaySoWhenMadeElsewhere)
{
    platform::testing::World world;
    // The list of violations is shared by the process, so entries from earlier calls would spoil
    // the exact comparison below.
    clearMainThreadViolations();
    auto window = Window::create(CGRectMake(0, 0, 10, 10), kWindowStyleMaskBorderless);
    auto view = View::create();
    window->contentView()->addSubview(view);
    // The same kind of calls on the main thread leave no entry.
    EXPECT_TRUE(mainThreadViolations().empty());
    std::thread([&] {
        window->setFrame(CGRectMake(0, 0, 20, 20));
        window->setFrame(CGRectMake(0, 0, 30, 30));
    }).join();
    // One entry for each call: the second setFrame() is listed again and not merged with the
    // first.
    EXPECT_EQ(mainThreadViolations(), (std::vector<std::string> {"NSWindow setFrame", "NSWindow setFrame"}));
    EXPECT_EQ(window->frame().size.width, 30) << "the call still does its work";
    clearMainThreadViolations();
}
