// WindowOrderTests: the front-to-back order with levels, children and sheets; the window under a point among this
// application's windows and a scripted scene; key status, the first responder and the key-view loop; the notices of
// occlusion, moves and live resizes; frame autosave; constraining and centring.
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"

#include "platform/Defaults/UserDefaults.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Observation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <map>

using namespace platform::appkit;
using platform::observation::Notification;
using platform::observation::NotificationCenter;
using platform::system::WindowServerScene;

namespace {

// Counts the window notices by name, for the windows given.
class NoticeLog {
public:
    // An empty name and a null object register for every notice from every sender. The callback
    // keeps a pointer to this log, so the log must stay where it was made and not be copied or
    // moved.
    NoticeLog()
        : m_token(NotificationCenter::defaultCenter().addObserver("", nullptr, nullptr, [this](const Notification& notice) {
              // Searching backwards from position 0 can match only at the start, which makes this
              // a test for the prefix.
              if (notice.name.rfind("NSWindow", 0) == 0)
                  names.push_back(notice.name);
          }))
    {
    }
    // Declared before the token, so it is built before the first notice can arrive and destroyed
    // after the registration has ended.
    std::vector<std::string> names;

private:
    std::shared_ptr<void> m_token;
};

class WindowOrder : public ::testing::Test {
protected:
    // The scene's window bounds count y downwards from the top of the screen, while window frames
    // in these tests count it upwards. Window 9001, at Y 0 with a height of 100, therefore covers
    // y 700 to 800 in frame coordinates.
    void SetUp() override
    {
        // A screen of 1000 × 800 with a menu bar of 24, and another application's window at level 0 and one at level 3.
        auto scene = WindowServerScene::read(R"({
            "screens": [{"frame": [0, 0, 1000, 800], "visibleFrame": [0, 0, 1000, 776], "displayID": 1}],
            "windows": [
                {"kCGWindowNumber": 9001, "kCGWindowLayer": 3, "kCGWindowBounds": {"X": 0, "Y": 0, "Width": 100, "Height": 100}},
                {"kCGWindowNumber": 9002, "kCGWindowLayer": 0, "kCGWindowBounds": {"X": 0, "Y": 0, "Width": 1000, "Height": 800}}
            ]})");
        // A fatal failure here keeps the test body from running, so no test works against a scene
        // that could not be read.
        ASSERT_TRUE(scene.ok()) << scene.error().message;
        Screen::setScene(std::make_shared<WindowServerScene>(scene.value()));
    }
    void TearDown() override
    {
        // The windows are closed and the queue is drained while the scene is still set, so work
        // left over from closing still finds the screen it was made for. The scene is shared by
        // the process and goes last.
        for (const auto& window : applicationWindows())
            window->close();
        world.runUntilIdle();
        Screen::setScene(nullptr);
    }
    static std::shared_ptr<Window> make(CGRect frame, WindowLevel level = kNormalWindowLevel)
    {
        // Borderless, so that the frame given is all content and the expected rectangles need no
        // allowance for a title bar.
        auto window = Window::create(frame, kWindowStyleMaskBorderless);
        window->setLevel(level);
        return window;
    }
    // Window numbers from front to back, as orderedWindows gives them.
    static std::vector<uint32_t> order()
    {
        std::vector<uint32_t> numbers;
        for (const auto& window : orderedWindows())
            numbers.push_back(window->windowNumber());
        return numbers;
    }

    // A fixture member, so one world lasts through SetUp, the test body and TearDown.
    platform::testing::World world;
};

// A responder view that takes first-responder status unless told not to.
class FieldView : public View {
public:
    explicit FieldView(bool accepts = true) : View(CGRectMake(0, 0, 10, 10)), m_accepts(accepts) { }
    bool acceptsFirstResponder() const override { return m_accepts; }
    // Refuses to give up the status while holdsOn is set. Tests set it after the view has become
    // first responder, to see what the window does with a refusal.
    bool resignFirstResponder() override { return !holdsOn; }
    bool holdsOn = false;

private:
    bool m_accepts;
};

} // namespace

TEST_F(WindowOrder, LevelsChildrenAndSheetsStandInTheirPlaces)
{
    auto parent = make(CGRectMake(100, 100, 400, 300));
    auto other = make(CGRectMake(0, 0, 50, 50));
    auto floating = make(CGRectMake(0, 0, 50, 50), kFloatingWindowLevel);
    auto above = make(CGRectMake(120, 120, 50, 50));
    auto below = make(CGRectMake(130, 130, 50, 50));
    parent->orderFront();
    other->orderFront();
    floating->orderFront();
    // Within one level the window ordered last is in front, so other stands before parent.
    EXPECT_EQ(order(), (std::vector<uint32_t> {floating->windowNumber(), other->windowNumber(), parent->windowNumber()}));

    parent->addChildWindow(above, WindowOrderingMode::Above);
    parent->addChildWindow(below, WindowOrderingMode::Below);
    // The children are listed in the order they were added, which is not their stacking order:
    // below comes second here and stands behind the parent.
    EXPECT_EQ(parent->childWindows(), (std::vector<std::shared_ptr<Window>> {above, below}));
    EXPECT_EQ(above->parentWindow(), parent);
    // The floating window was also the last one ordered before, so the first check could not tell
    // its level from its recency. Now the parent is ordered last and still stays behind it.
    parent->orderFront();
    EXPECT_EQ(order(), (std::vector<uint32_t> {floating->windowNumber(), above->windowNumber(), parent->windowNumber(),
                           below->windowNumber(), other->windowNumber()}))
        << "children stand beside their parent, and the floating level stays in front";

    // The parent moves by (100, 50), so the child at (120, 120) lands on (220, 170).
    parent->setFrameOrigin(CGPointMake(200, 150));
    EXPECT_EQ(above->frame().origin, CGPointMake(220, 170)) << "children move with their parent";

    // Ordering the parent out takes both children with it and leaves the unrelated windows on
    // screen.
    parent->orderOut();
    EXPECT_EQ(order(), (std::vector<uint32_t> {floating->windowNumber(), other->windowNumber()}));
    EXPECT_FALSE(above->isVisible());
}

TEST_F(WindowOrder, SheetsQueueBehindTheAttachedOneAndACriticalSheetGoesInFront)
{
    auto window = make(CGRectMake(100, 100, 400, 300));
    window->makeKeyAndOrderFront();
    auto first = make(CGRectMake(0, 0, 200, 100));
    auto second = make(CGRectMake(0, 0, 200, 100));
    auto critical = make(CGRectMake(0, 0, 200, 100));
    std::vector<std::string> ended;
    // Builds one completion handler per sheet. The name is copied into the handler, since the
    // parameter is gone when the handler runs; the list is shared by reference.
    auto note = [&](const char* name) { return [&ended, name](int code) { ended.push_back(std::string(name) + " " + std::to_string(code)); }; };

    window->beginSheet(first, note("first"));
    window->beginSheet(second, note("second"));
    EXPECT_EQ(window->attachedSheet(), first);
    EXPECT_EQ(window->sheets(), (std::vector<std::shared_ptr<Window>> {first, second}));
    EXPECT_FALSE(second->isVisible()) << "a queued sheet waits";
    // Centred across the window, x is 100 + (400 - 200) / 2 = 200. With the top edges level, y is
    // 100 + 300 - 100 = 300.
    EXPECT_EQ(first->frame(), CGRectMake(200, 300, 200, 100)) << "hung from the middle of the top edge";
    EXPECT_TRUE(first->isKeyWindow()) << "a sheet on the key window takes key status";

    // A critical sheet does not join the queue. It takes the attached place from the first sheet,
    // while the second goes on waiting.
    window->beginCriticalSheet(critical, note("critical"));
    EXPECT_EQ(window->attachedSheet(), critical);
    EXPECT_EQ(order().front(), critical->windowNumber());
    window->endSheet(critical, 7);
    EXPECT_EQ(window->attachedSheet(), first) << "the sheet under the critical one is attached again";

    // Ending the attached sheet is what starts the queued one, with no further call from the test.
    window->endSheet(first, 1000);
    EXPECT_EQ(window->attachedSheet(), second) << "the next one begins when the attached one ends";
    EXPECT_TRUE(second->isSheet());
    EXPECT_FALSE(first->isSheet());
    window->endSheet(second, 1001);
    EXPECT_EQ(window->attachedSheet(), nullptr);
    // Three sheets have ended by now, but no handler has run. Code that ends a sheet cannot count
    // on its completion having happened when endSheet returns.
    EXPECT_TRUE(ended.empty()) << "completions come on the main queue";
    world.runUntilIdle();
    // Completions run in the order the sheets ended, not the order they began, each with the code
    // given to endSheet.
    EXPECT_EQ(ended, (std::vector<std::string> {"critical 7", "first 1000", "second 1001"}));
}

TEST_F(WindowOrder, TheWindowAtAPointIsTheFrontMostAmongOursAndTheScenes)
{
    auto normal = make(CGRectMake(0, 700, 100, 100));   // Top-left corner of the screen, y upwards.
    // Covers x 50 to 150 and y 650 to 750, so it overlaps the normal window around the point used
    // below.
    auto floating = make(CGRectMake(50, 650, 100, 100), kFloatingWindowLevel);
    normal->orderFront();
    floating->orderFront();
    struct Row {
        const char* what;
        CGPoint point;
        // The search starts behind the window with this number; 0 starts at the very front.
        uint32_t below;
        uint32_t expected;
    };
    // (60, 720) lies in all four windows.
    const CGPoint everywhere = CGPointMake(60, 720);
    // The first five rows walk down the stack at one point, each passing the previous answer as
    // the window to look behind: floating, 9001, normal, 9002, then 0 for nothing left.
    const Row rows[] = {
        {"ours at the floating level beats the scene's", everywhere, 0, floating->windowNumber()},
        {"behind our floating window: the scene's at level 3", everywhere, floating->windowNumber(), 9001},
        {"ours in front of the scene's on the same level", everywhere, 9001, normal->windowNumber()},
        {"then the scene's window at level 0", everywhere, normal->windowNumber(), 9002},
        {"nothing behind the last", everywhere, 9002, 0},
        {"the scene's full-screen window alone", CGPointMake(500, 100), 0, 9002},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(Window::windowNumberAtPoint(row.point, row.below), row.expected);
    }
    // The window stays on screen in its place; only the search by point ignores it. The answer is
    // then the next one down, which is the scene's 9001.
    floating->setIgnoresMouseEvents(true);
    EXPECT_EQ(Window::windowNumberAtPoint(everywhere), 9001u) << "a window that lets clicks through is passed over";
}

TEST_F(WindowOrder, KeyStatusAndTheFirstResponderAreAnnouncedAndFollowTheKeyViewLoop)
{
    // Made before the windows, so that the notices of their first ordering are caught.
    NoticeLog log;
    auto one = make(CGRectMake(0, 0, 100, 100));
    auto two = make(CGRectMake(0, 0, 100, 100));
    auto a = std::make_shared<FieldView>();
    auto skipped = std::make_shared<FieldView>(false);
    auto b = std::make_shared<FieldView>();
    // The three views form the ring a, skipped, b and back to a. The middle one refuses
    // first-responder status, so each step forwards from a has to look past it.
    for (const auto& view : {a, skipped, b})
        one->contentView()->addSubview(view);
    a->setNextKeyView(skipped);
    skipped->setNextKeyView(b);
    b->setNextKeyView(a);
    one->setInitialFirstResponder(a);

    std::vector<std::shared_ptr<void>> seen;
    // The callback reads the window's current first responder, so the list holds one entry per
    // change. The token is kept to the end of the test to keep the observation alive.
    auto token = one->observe("firstResponder", platform::observation::Observable::New,
        [&](const platform::observation::Observable::Change&) { seen.push_back(one->firstResponder()); });
    one->makeKeyAndOrderFront();
    EXPECT_TRUE(one->isKeyWindow());
    EXPECT_EQ(one->firstResponder(), a) << "the initial first responder, when the window first becomes key";
    one->selectNextKeyView();
    EXPECT_EQ(one->firstResponder(), b) << "a view that cannot be the key view is skipped";
    one->selectNextKeyView();
    EXPECT_EQ(one->firstResponder(), a) << "the loop wraps";
    one->selectPreviousKeyView();
    EXPECT_EQ(one->firstResponder(), b);
    // The four changes are a, b, a and b, the first coming from the window becoming key.
    EXPECT_EQ(seen.size(), 4u);

    b->holdsOn = true;
    EXPECT_FALSE(one->makeFirstResponder(a)) << "a first responder that refuses to resign keeps its place";
    EXPECT_EQ(one->firstResponder(), b);
    b->holdsOn = false;
    // Both calls return false but leave different states. Above, b kept its place; here b has
    // already resigned when the new view turns the status down, so it falls to the window and does
    // not go back to b.
    EXPECT_FALSE(one->makeFirstResponder(skipped)) << "one that does not accept is refused";
    EXPECT_EQ(one->firstResponder(), one) << "the window holds it then";

    // Key and main status pass from one window to the other, and the old holder's notice comes
    // before the new holder's in both cases. Key is handed over before main.
    two->makeKeyAndOrderFront();
    EXPECT_FALSE(one->isKeyWindow());
    EXPECT_EQ(keyWindow(), two);
    // Each window comes on screen as it is first ordered in, before it becomes key.
    const std::vector<std::string> expected {kWindowDidOrderOnScreenNotification, kWindowDidBecomeKeyNotification,
        kWindowDidBecomeMainNotification, kWindowDidOrderOnScreenNotification, kWindowDidResignKeyNotification,
        kWindowDidBecomeKeyNotification, kWindowDidResignMainNotification, kWindowDidBecomeMainNotification};
    // Occlusion notices come with ordering too. They are checked in a test of their own and are
    // taken out here to leave the sequence of ordering, key and main.
    std::erase(log.names, std::string(kWindowDidChangeOcclusionStateNotification));
    EXPECT_EQ(log.names, expected);
}

TEST_F(WindowOrder, TheLoopIsLinkedByPlaceAndTabStepsAlongItThroughTheSlots)
{
    // In a window of 200 × 200 (y up): a row of two at the top, right one
    // first among the subviews, and below them a box holding one field.
    auto window = make(CGRectMake(0, 0, 200, 200));
    auto right = std::make_shared<FieldView>();
    // The same y as the left view below, so the two count as one row and x decides between them.
    right->setFrame(CGRectMake(120, 170, 20, 20));
    auto left = std::make_shared<FieldView>();
    left->setFrame(CGRectMake(10, 170, 20, 20));
    auto box = std::make_shared<View>(CGRectMake(0, 0, 200, 100));
    auto inner = std::make_shared<FieldView>();
    inner->setFrame(CGRectMake(10, 10, 20, 20));
    box->addSubview(inner);
    // The order of adding differs from the order by place, so a loop linked simply by subview
    // order would fail the checks.
    for (const auto& view : std::vector<std::shared_ptr<View>> {right, box, left})
        window->contentView()->addSubview(view);
    // A link that is already set must be replaced by the recalculation, not kept.
    left->setNextKeyView(inner);   // By hand, out of place.
    window->makeKeyAndOrderFront();

    window->recalculateKeyViewLoop();
    // The count is 1 after this one call, so making the window key has not counted a recalculation
    // of its own.
    EXPECT_EQ(window->keyViewLoopRecalculations(), 1);
    // The whole ring is content view, left, right, box, inner and back to the content view. The
    // box is linked in although it cannot be the key view; stepping skips it, linking does not.
    EXPECT_EQ(window->contentView()->nextKeyView(), left);
    EXPECT_EQ(left->nextKeyView(), right) << "level: from the left";
    EXPECT_EQ(right->nextKeyView(), box) << "then lower down";
    EXPECT_EQ(box->nextKeyView(), inner) << "a view before its subviews";
    EXPECT_EQ(inner->nextKeyView(), window->contentView()) << "the loop closes";
    EXPECT_EQ(left->previousKeyView(), window->contentView());

    // Sends a real key-down through the window's event path instead of calling the step directly.
    // None of the views here handles the key, so it comes back to the window; only the modifier
    // flags vary.
    auto tab = [&](EventModifierFlags flags) {
        window->sendEvent(Event::keyEvent(EventType::KeyDown, CGPointZero, flags, 0, window->windowNumber(), "\t", "\t", false, kVK_Tab));
    };
    ASSERT_TRUE(window->makeFirstResponder(left));
    tab(0);
    EXPECT_EQ(window->firstResponder(), right) << "Tab no view took";
    tab(0);
    EXPECT_EQ(window->firstResponder(), inner) << "the box cannot be the key view";
    // From inner the link back leads to the box, which is skipped as it was on the way forwards,
    // so the step ends at right.
    tab(kEventModifierFlagShift);
    EXPECT_EQ(window->firstResponder(), right) << "Shift-Tab";
    tab(kEventModifierFlagControl);
    EXPECT_EQ(window->firstResponder(), right) << "Control-Tab is not a step";

    // A replacement for every window sees each step, and its previous steps as before.
    std::vector<std::string> steps;
    // Installed only after the earlier steps, so the list holds just the two made below. Both
    // replacements call the earlier behaviour, and the first responder moves as before.
    Window::selectNextKeyViewHook().install("test", [&](const auto& previous, Window& each) {
        steps.push_back("next");
        previous(each);
    });
    Window::selectKeyViewPrecedingViewHook().install("test", [&](const auto& previous, Window& each, const std::shared_ptr<View>& from) {
        steps.push_back("preceding");
        previous(each, from);
    });
    tab(0);
    EXPECT_EQ(window->firstResponder(), inner);
    // Called directly, with the view to start from as an argument; the step goes back past the box
    // to right.
    window->selectKeyViewPrecedingView(inner);
    EXPECT_EQ(window->firstResponder(), right);
    EXPECT_EQ(steps, (std::vector<std::string> {"next", "preceding"})) << "the next step does not pass through the following-view slot";
    // Both replacements refer to the local list and apply to all windows, so they are removed
    // before the test ends.
    Window::selectNextKeyViewHook().restore("test");
    Window::selectKeyViewPrecedingViewHook().restore("test");
}

TEST_F(WindowOrder, TheValidKeyViewsAreTheNearestAlongTheLoopThatCanBeTheKeyViewNow)
{
    auto window = make(CGRectMake(0, 0, 200, 200));
    // Adds a willing field to the given view and returns it. Each one could be the key view unless
    // something around it prevents that.
    auto field = [&](const std::shared_ptr<View>& in) {
        auto view = std::make_shared<FieldView>();
        in->addSubview(view);
        return view;
    };
    auto a = field(window->contentView());
    auto b = field(window->contentView());
    auto hiddenBox = std::make_shared<View>(CGRectMake(0, 0, 50, 50));
    window->contentView()->addSubview(hiddenBox);
    // Only the box is hidden. The field inside has no hidden flag of its own, so it has to be
    // passed over because of the view that holds it.
    hiddenBox->setHidden(true);
    auto insideHidden = field(hiddenBox);
    auto refusedByHook = field(window->contentView());
    // Added to no view at all. It accepts the status and can be linked into a loop, but it has no
    // window to be the key view of.
    auto windowless = std::make_shared<FieldView>();
    auto refuses = std::make_shared<FieldView>(false);
    window->contentView()->addSubview(refuses);
    // a → inside a hidden box → refused by the slot → in no window → refusing → b → a.
    const std::vector<std::shared_ptr<View>> loop {a, insideHidden, refusedByHook, windowless, refuses, b};
    // Each view links to the next, and the remainder closes the ring: with six views, index 5
    // links to index 0, which is b back to a.
    for (size_t i = 0; i < loop.size(); ++i)
        loop[i]->setNextKeyView(loop[(i + 1) % loop.size()]);
    // A circle that never comes back to the view it starts from.
    auto lost = field(window->contentView());
    auto circleOne = field(window->contentView());
    auto circleTwo = field(window->contentView());
    // The first view leads into a circle of the other two, and neither links back to it. A walk
    // that stopped only on reaching its start would never end here.
    lost->setNextKeyView(circleOne);
    circleOne->setNextKeyView(circleTwo);
    circleTwo->setNextKeyView(circleOne);
    // Has no next view, so there is nowhere to search from it.
    auto alone = field(window->contentView());
    auto onlyStop = field(window->contentView());
    auto skippedOnce = std::make_shared<FieldView>();
    // These two link to each other and the second is in no window, so the only valid stop after
    // the first is the first itself.
    onlyStop->setNextKeyView(skippedOnce);
    skippedOnce->setNextKeyView(onlyStop);

    // The slot turns down three views by address and leaves all others to the ordinary rule, which
    // still has to reject the hidden, windowless and refusing ones. It serves every view in the
    // process, so it is restored at the end.
    View::canBecomeKeyViewHook().install("test", [&](const auto& previous, const View& view) {
        return &view != refusedByHook.get() && &view != circleOne.get() && &view != circleTwo.get() && previous(view);
    });
    struct Row {
        const char* name;
        std::shared_ptr<View> from;
        bool forwards;
        std::shared_ptr<View> expected;
    };
    // From a, the walk forwards rejects four views in turn and stops at b; from b, it rejects the
    // same four in reverse and stops at a. Going back from a needs one step, since b links
    // straight to it.
    const Row rows[] = {
        {"forwards past hidden, refused, windowless and refusing views", a, true, b},
        {"backwards past the same", b, false, a},
        {"backwards from the start wraps to the end", a, false, b},
        {"the loop comes back to a view that is its only stop", onlyStop, true, onlyStop},
        {"a circle that misses the start", lost, true, nullptr},
        {"a view in no loop", alone, true, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.forwards ? row.from->nextValidKeyView() : row.from->previousValidKeyView(), row.expected);
    }
    // The last link now returns to the start, giving lost, circleOne, circleTwo and lost again.
    // Both others are still refused, so the search comes round to the view it began from.
    circleTwo->setNextKeyView(lost);
    EXPECT_EQ(lost->nextValidKeyView(), lost) << "the circle closed through its start";

    window->makeKeyAndOrderFront();
    ASSERT_TRUE(window->makeFirstResponder(a));
    // The window's own steps agree with the view queries above: past four unusable views to b,
    // then back over them to a.
    window->selectNextKeyView();
    EXPECT_EQ(window->firstResponder(), b) << "Tab walks the same way";
    window->selectKeyViewPrecedingView(b);
    EXPECT_EQ(window->firstResponder(), a);
    View::canBecomeKeyViewHook().restore("test");
}

TEST_F(WindowOrder, EndingEditingTakesTheFirstResponderEvenFromOneThatRefusesToResign)
{
    auto window = make(CGRectMake(0, 0, 100, 100));
    auto field = std::make_shared<FieldView>();
    window->contentView()->addSubview(field);
    ASSERT_TRUE(window->makeFirstResponder(field));
    // Set only now, after the field has taken the status, so that the refusal concerns giving it
    // up.
    field->holdsOn = true;
    int changes = 0;
    auto token = window->observe("firstResponder", platform::observation::Observable::New,
        [&](const platform::observation::Observable::Change&) { ++changes; });
    // The polite way asks the first responder to resign and is turned down. Nothing changes, so
    // the observer is not called.
    EXPECT_FALSE(window->makeFirstResponder(nullptr));
    // Does not depend on the field's consent: the status goes to the window itself. This accounts
    // for the single change counted.
    window->endEditingFor(nullptr);
    EXPECT_EQ(window->firstResponder(), window);
    EXPECT_EQ(changes, 1);
    // The window already holds the status, so a repeated call announces nothing.
    window->endEditingFor(nullptr);
    EXPECT_EQ(changes, 1) << "nothing more to end";
}

TEST_F(WindowOrder, AWindowHasTheTitleBarButtonsItsStyleMaskNames)
{
    struct Row {
        const char* name;
        WindowStyleMask style;
        bool close, miniaturize, zoom;
    };
    // Each button follows its own style bit, and a title bar alone brings none. The last row shows
    // that the zoom button depends on the resizable bit and not on the titled one.
    const Row rows[] = {
        {"borderless", kWindowStyleMaskBorderless, false, false, false},
        {"titled alone", kWindowStyleMaskTitled, false, false, false},
        {"closable", kWindowStyleMaskTitled | kWindowStyleMaskClosable, true, false, false},
        {"all three", kWindowStyleMaskTitled | kWindowStyleMaskClosable | kWindowStyleMaskMiniaturizable | kWindowStyleMaskResizable,
            true, true, true},
        {"resizable without a title", kWindowStyleMaskResizable, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto window = Window::create(CGRectMake(0, 0, 100, 100), row.style);
        EXPECT_EQ(window->standardWindowButton(WindowButton::Close) != nullptr, row.close);
        EXPECT_EQ(window->standardWindowButton(WindowButton::Miniaturize) != nullptr, row.miniaturize);
        EXPECT_EQ(window->standardWindowButton(WindowButton::Zoom) != nullptr, row.zoom);
        // Asks twice and compares the pointers, so settings a caller makes on the button are still
        // there the next time it is fetched.
        if (row.zoom) {
            EXPECT_EQ(window->standardWindowButton(WindowButton::Zoom), window->standardWindowButton(WindowButton::Zoom))
                << "made once and kept";
        }
    }
}

TEST_F(WindowOrder, OcclusionMovesAndLiveResizesAreAnnouncedOncePerChange)
{
    class ResizeWatcher : public View {
    public:
        ResizeWatcher() : View(CGRectZero) { }
        // The base member is called before the event is noted, here and at the end of the resize,
        // so the view's own handling still takes place.
        void viewWillStartLiveResize() override { View::viewWillStartLiveResize(); events->push_back("view will start"); }
        void viewDidEndLiveResize() override { View::viewDidEndLiveResize(); events->push_back("view did end"); }
        // Borrowed, not owned, and null at first. The callbacks use it without a check, so it has
        // to be set before the view can see a live resize.
        std::vector<std::string>* events = nullptr;
    };
    NoticeLog log;
    auto window = make(CGRectMake(0, 0, 100, 100));
    auto watcher = std::make_shared<ResizeWatcher>();
    std::vector<std::string> viewEvents;
    watcher->events = &viewEvents;
    window->contentView()->addSubview(watcher);

    window->orderFront();
    window->orderFront();                       // No change: no notice.
    window->setOcclusionState(0);               // Covered.
    window->setOcclusionState(std::nullopt);    // Visible again.
    // Only the origin changes, so this gives a move notice and no resize notice.
    window->setFrameOrigin(CGPointMake(10, 10));
    window->startLiveResize();
    // The views inside learn of the live resize as well as the window, and they know of it between
    // the start and the end calls.
    EXPECT_TRUE(watcher->inLiveResize());
    // The origin stays at (10, 10) and only the size changes, so this gives a resize notice and no
    // second move notice.
    window->setFrame(CGRectMake(10, 10, 200, 150));
    window->endLiveResize();
    EXPECT_FALSE(window->inLiveResize());
    // Coming on screen is told once, the second ordering being no change.
    const std::vector<std::string> expected {kWindowDidChangeOcclusionStateNotification, kWindowDidOrderOnScreenNotification,
        kWindowDidChangeOcclusionStateNotification, kWindowDidChangeOcclusionStateNotification, kWindowDidMoveNotification,
        kWindowWillStartLiveResizeNotification,
        kWindowDidResizeNotification, kWindowDidEndLiveResizeNotification};
    EXPECT_EQ(log.names, expected);
    EXPECT_EQ(viewEvents, (std::vector<std::string> {"view will start", "view did end"}));
}

TEST_F(WindowOrder, FramesAreAutosavedAndRestoredByName)
{
    // Declared first so that it outlasts everything below that uses the stored settings. The
    // defaults are set on the shared application and taken off again at the end.
    platform::defaults::testing::ScratchDirectory settings;
    Application::shared().setUserDefaults(platform::defaults::UserDefaults::suite("com.example.windows"));
    {
        // The block ends this window's use of the name: the local reference goes with it, and a
        // later window can then claim "Editor".
        auto window = make(CGRectMake(10, 20, 300, 200));
        EXPECT_TRUE(window->setFrameAutosaveName("Editor"));
        EXPECT_FALSE(make(CGRectZero)->setFrameAutosaveName("Editor")) << "a name belongs to one window at a time";
        // Once a name is set, a change of frame is written without any call to save.
        window->setFrame(CGRectMake(40, 50, 320, 240));
        auto stored = Application::shared().userDefaults()->objectForKey("NSWindow Frame Editor");
        ASSERT_TRUE(stored && stored->string());
        // The text holds the window's x, y, width and height, then the same four for the screen,
        // with a space after each number including the last.
        EXPECT_EQ(*stored->string(), "40 50 320 240 0 0 1000 800 ");
    }
    auto again = make(CGRectMake(0, 0, 10, 10));
    // Taking a name that already has a stored frame applies that frame at once, replacing the 10 ×
    // 10 the window was made with.
    EXPECT_TRUE(again->setFrameAutosaveName("Editor"));
    EXPECT_EQ(again->frame(), CGRectMake(40, 50, 320, 240));

    (void)Application::shared().userDefaults()->setObject("NSWindow Frame Damaged", platform::foundation::Value("40 fifty"));
    auto damaged = make(CGRectMake(1, 2, 3, 4));
    // Naming still succeeds when the stored text cannot be read as a frame; only the restoring is
    // left out.
    EXPECT_TRUE(damaged->setFrameAutosaveName("Damaged"));
    EXPECT_EQ(damaged->frame(), CGRectMake(1, 2, 3, 4)) << "a stored text that is no frame moves nothing";
    Application::shared().setUserDefaults(nullptr);
}

TEST_F(WindowOrder, ConstrainingKeepsTheTopEdgeOnTheScreenAndCentringUsesTheUpperThird)
{
    auto window = make(CGRectMake(0, 0, 400, 300));
    const auto screen = Screen::mainScreen();
    // The usable area ends at 776 below the menu bar. A top edge at 700 + 300 = 1000 is too high,
    // so y becomes 776 - 300 = 476 while x and the size stay.
    EXPECT_EQ(window->constrainFrameRect(CGRectMake(10, 700, 400, 300), screen), CGRectMake(10, 476, 400, 300))
        << "pulled under the menu bar";
    // A frame below the screen is raised until its bottom edge is at 0. One that already fits
    // comes back unchanged, and with no screen given nothing is constrained.
    EXPECT_EQ(window->constrainFrameRect(CGRectMake(10, -500, 400, 300), screen), CGRectMake(10, 0, 400, 300));
    EXPECT_EQ(window->constrainFrameRect(CGRectMake(10, 100, 400, 300), screen), CGRectMake(10, 100, 400, 300));
    EXPECT_EQ(window->constrainFrameRect(CGRectMake(10, 9999, 400, 300), nullptr), CGRectMake(10, 9999, 400, 300));
    window->center();
    // Across, (1000 - 400) / 2 = 300. Upwards, 776 - 300 = 476 points are free; two thirds of them
    // go below the window, which is 317 in whole points, and one third above.
    EXPECT_EQ(window->frame(), CGRectMake(300, 317, 400, 300));
}

namespace {

// A window that answers a resize as its own delegate, and keeps what it heard.
class ResizingWindow : public Window {
public:
    using Window::Window;
    void windowWillStartLiveResize() override { heard.push_back("will start"); }
    CGSize windowWillResize(CGSize proposed) override
    {
        // The current event tells a resize by dragging from one made by code. It may be empty, so
        // that is tested before its type is read.
        auto event = Application::shared().currentEvent();
        heard.push_back(event && event->type == EventType::LeftMouseDragged ? "will resize (drag)" : "will resize");
        return answer ? *answer : proposed;
    }
    void windowDidResize() override { heard.push_back("did resize"); }
    void windowDidEndLiveResize() override { heard.push_back("did end"); }
    // The size to insist on. When empty, the proposed size is accepted as it is.
    std::optional<CGSize> answer;
    std::vector<std::string> heard;
};

} // namespace

TEST_F(WindowOrder, ResizesAskTheWindowForTheSizeAndKeepTheEdgesTheProposalKept)
{
    auto window = Window::create<ResizingWindow>(CGRectMake(100, 100, 200, 100), kWindowStyleMaskBorderless);
    const auto drag = Event::mouseEvent(EventType::LeftMouseDragged, CGPointZero, 0, 0, window->windowNumber(), 1, 1);
    struct Case {
        const char* what;
        CGRect proposed;
        std::optional<CGSize> answer;
        CGRect expected;
    };
    // The edge that the proposal left alone stays put. For the left edge, the right one is at 300
    // and an answer of 230 gives x = 300 - 230 = 70. For the bottom edge, the top is at 200 and
    // 120 gives y = 80. With both edges moved there is none to keep, so the proposed origin of 90
    // stands.
    const Case cases[] = {
        {"the right edge dragged", CGRectMake(100, 100, 260, 100), std::nullopt, CGRectMake(100, 100, 260, 100)},
        // The left edge moved: the answer keeps the right edge where it was.
        {"the left edge, answered smaller", CGRectMake(40, 100, 260, 100), CGSizeMake(230, 100), CGRectMake(70, 100, 230, 100)},
        {"the bottom edge, answered smaller", CGRectMake(100, 50, 200, 150), CGSizeMake(200, 120), CGRectMake(100, 80, 200, 120)},
        {"both edges of an axis moved", CGRectMake(90, 100, 220, 100), CGSizeMake(210, 100), CGRectMake(90, 100, 210, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the same frame, since the rule compares the proposal with the
        // frame the window has now.
        window->setFrame(CGRectMake(100, 100, 200, 100));
        window->answer = c.answer;
        window->startLiveResize();
        // Cleared after the start, so that the notices from putting the frame back and from
        // starting the live resize do not count.
        window->heard.clear();
        window->resizeTowardsFrame(c.proposed, drag);
        window->endLiveResize();
        EXPECT_TRUE(CGRectEqualToRect(window->frame(), c.expected));
        EXPECT_EQ(window->heard, (std::vector<std::string> {"will resize (drag)", "did resize", "did end"}));
    }
    // Tiling proposes from outside a drag: no live resize and no dragged event meanwhile.
    window->heard.clear();
    // The last case left a size here, which would otherwise cut down the tiled frame as well.
    window->answer.reset();
    window->resizeTowardsFrame(CGRectMake(0, 0, 400, 300));
    EXPECT_EQ(window->heard, (std::vector<std::string> {"will resize", "did resize"}));
    // The drag was the current event only while its resize was being handled; nothing is left
    // behind for later code to mistake for a drag.
    EXPECT_FALSE(Application::shared().currentEvent().has_value());
}

TEST_F(WindowOrder, ResizeThicknessQueriesAnswerThePlatformsOwnUnlessMissing)
{
    auto window = make(CGRectMake(0, 0, 100, 100));
    Window::ResizeThicknesses record;
    // Filled with a value other than 0, so the zeros expected below show that the call writes
    // every entry and does not just leave the record alone.
    record.fill(99);
    window->setStyleMask(kWindowStyleMaskBorderless);
    window->getResizeEdgeAndCornerThicknesses(record);
    EXPECT_EQ(record, Window::ResizeThicknesses {});   // Not resizable: no areas.
    window->setStyleMask(kWindowStyleMaskResizable);
    window->getResizeEdgeAndCornerThicknesses(record);
    EXPECT_GT(record[0], 0);
    EXPECT_GT(record[1], record[0]);   // Corners reach further along their edges.
    Window::ResizeThicknesses touch;
    window->getExteriorResizeEdgeThicknesses(touch, true);
    // Reuses the record, whose second entry was above 0 a moment ago. Finding 0 there shows that
    // the exterior query overwrites it and gives no extra reach to that corner entry.
    window->getExteriorResizeEdgeThicknesses(record);
    // The flag passed for the first record asks for wider areas than the default does.
    EXPECT_GT(touch[0], record[0]);
    EXPECT_EQ(record[1], 0);

    auto& note = Window::noteExteriorResizeMarginsMayHaveChangedHook();
    // The slot can be called like a function with the window as its argument, and without a
    // replacement it reaches the window's own counter.
    note(*window);
    EXPECT_EQ(window->exteriorResizeMarginNotes(), 1);
    // The missing state is kept in the slot, which all windows share, so it is switched back
    // before the test ends.
    note.setMissing(true);
    EXPECT_TRUE(note.isMissing());
    note.setMissing(false);
}
