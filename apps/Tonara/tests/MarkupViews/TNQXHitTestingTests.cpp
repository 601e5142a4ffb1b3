// TNQXHitTestingTests: hits denied by the element, the nesting of context hit tests, the nearest touch target,
// passive classes and views, a context hit test off the main thread, the menu bar moved to a touched display and
// list rows kept from first responder on a touch.
#include "TNQXHitTesting.h"

#include <thread>

#include "platform/AppKit/ClipView.h"
#include "platform/AppKit/GestureRecognizer.h"
#include "platform/AppKit/RunningApplication.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/Workspace.h"
#include "platform/ObjectRuntime/MemberTable.h"

#include "AppActivity.h"
#include "ModifierRuntimeTesting.h"
#include "QXButtonView.h"
#include "QXClassMembers.h"
#include "QXClasses.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXLabelView.h"
#include "QXSwitchView.h"

using namespace modifierruntime;
using platform::appkit::Event;
using platform::appkit::HitTestContext;
using platform::appkit::View;
using platform::appkit::Window;
using platform::foundation::Dictionary;

namespace {


// The event class answers that the last interaction was a touch, or a pointer.
struct ScriptedTouch {
    explicit ScriptedTouch(bool touch)
    {
        Event::lastInteractionWasDirectTouchHook().install("test", [touch](const auto&) { return touch; });
    }
    ~ScriptedTouch() { Event::lastInteractionWasDirectTouchHook().restore("test"); }
};

class HitTestingTest : public ModifierRuntimeTest {
public:
    void SetUp() override
    {
        installQXModifierRuntime();
        window = Window::create(CGRectMake(0, 0, 400, 300));
    }
    // A markup view with an element, `deny` its denial.
    template<class T = QXView>
    std::shared_ptr<T> add(const std::shared_ptr<View>& parent, CGRect frame, int deny = 0)
    {
        auto view = std::make_shared<T>(frame);
        view->vlHelper().setDenyHitTest(deny);
        parent->addSubview(view);
        return view;
    }
    std::shared_ptr<View> touch(CGPoint point)
    {
        return Window::hitTestForContextHook()(*window, HitTestContext {true, point});
    }
    std::shared_ptr<Window> window;
};

// A view whose class is the list's row view.
class RowView : public QXView {
public:
    using QXView::QXView;
    std::string className() const override { return "QXListAccessibilityRowView"; }
};

} // namespace

TEST_F(HitTestingTest, ADenyingViewPassesClicksOnItselfOrOnEverythingInside)
{
    auto behind = add(window->contentView(), CGRectMake(0, 0, 400, 300));
    auto self = add(window->contentView(), CGRectMake(0, 0, 200, 200), 1);
    auto button = add<QXButtonView>(self, CGRectMake(10, 10, 40, 20));
    auto all = add(window->contentView(), CGRectMake(200, 0, 200, 200), 2);
    auto inside = add<QXButtonView>(all, CGRectMake(10, 10, 40, 20));
    auto hit = [&](CGFloat x, CGFloat y) { return View::hitTestHook()(*window->contentView(), CGPointMake(x, y)); };
    EXPECT_EQ(hit(20, 20), button) << "denial 1: a button inside takes the click";
    EXPECT_EQ(hit(100, 100), behind) << "denial 1: the empty area passes it on";
    EXPECT_EQ(hit(220, 20), behind) << "denial 2: nothing inside takes it";
    EXPECT_EQ(View::hitTestForContextHook()(*all, HitTestContext {false, CGPointMake(220, 20)}), nullptr);
}

TEST_F(HitTestingTest, ContextHitTestsNestAndTheOutermostDecidesWhetherTheTouchIsFuzzy)
{
    auto outer = add(window->contentView(), CGRectMake(0, 0, 200, 200));
    auto inner = add(outer, CGRectMake(10, 10, 50, 50));
    std::vector<std::pair<int, bool>> seen;
    // Below the runtime's, so that it sees the nesting the runtime keeps.
    ModifierRuntimeTest::TearDown();
    auto below = restoring(View::ignoreHitTestHook());
    below.slot.install("test", [&](const auto&, const View&) {
        seen.emplace_back(contextHitTestDepth(), isInsideFuzzyTouch());
        return false;
    });
    installQXModifierRuntime();
    struct Row {
        const char* name;
        bool touch;
        std::optional<bool> allowsFuzzy;
        bool fuzzy;
    };
    const Row rows[] = {
        {"a touch in a forgiving context", true, true, true},
        {"a touch in an exact context", true, false, false},
        {"a touch in a context without the answer", true, std::nullopt, false},
        {"a pointer", false, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedTouch scripted(row.touch);
        seen.clear();
        EXPECT_EQ(View::hitTestForContextHook()(*outer, HitTestContext {row.allowsFuzzy, CGPointMake(20, 20)}), inner);
        EXPECT_EQ(seen, (std::vector<std::pair<int, bool>> {{2, row.fuzzy}})) << "the inner view, asked two deep";
        seen.clear();
        EXPECT_EQ(View::hitTestForContextHook()(*outer, HitTestContext {row.allowsFuzzy, CGPointMake(150, 150)}), outer);
        EXPECT_EQ(seen, (std::vector<std::pair<int, bool>> {{1, row.fuzzy}})) << "the outer one, one deep";
        EXPECT_EQ(contextHitTestDepth(), 0);
    }
}

TEST_F(HitTestingTest, AForgivingTouchGoesToTheNearestTargetDeeperInsideWhatWasHit)
{
    ScriptedTouch scripted(true);
    struct Row {
        const char* name;
        std::function<std::shared_ptr<View>(HitTestingTest&, const std::shared_ptr<View>& row)> build;   // The target expected.
        CGPoint point;
    };
    const Row rows[] = {
        {"6 points beside a small button", [](HitTestingTest& t, const auto& row) {
             return t.add<QXButtonView>(row, CGRectMake(100, 100, 20, 20)); }, CGPointMake(126, 110)},
        {"10 points beside: beyond its target", [](HitTestingTest& t, const auto& row) {
             t.add<QXButtonView>(row, CGRectMake(100, 100, 20, 20));
             return row; }, CGPointMake(130, 110)},
        {"the shorter distance wins", [](HitTestingTest& t, const auto& row) {
             auto near = t.add<QXButtonView>(row, CGRectMake(100, 100, 20, 20));
             t.add<QXButtonView>(row, CGRectMake(130, 100, 20, 20));
             return near; }, CGPointMake(123, 110)},
        {"the later one on a tie", [](HitTestingTest& t, const auto& row) {
             t.add<QXButtonView>(row, CGRectMake(100, 100, 20, 20));
             return t.add<QXButtonView>(row, CGRectMake(130, 100, 20, 20)); }, CGPointMake(125, 110)},
        {"a disabled button never", [](HitTestingTest& t, const auto& row) {
             t.add<QXButtonView>(row, CGRectMake(100, 100, 20, 20))->setEnabled(false);
             return row; }, CGPointMake(124, 110)},
        {"an enabled switch", [](HitTestingTest& t, const auto& row) {
             return t.add<QXSwitchView>(row, CGRectMake(100, 100, 20, 20)); }, CGPointMake(124, 110)},
        {"a switch whose element denies hits never", [](HitTestingTest& t, const auto& row) {
             t.add<QXSwitchView>(row, CGRectMake(100, 100, 20, 20), 1);
             return row; }, CGPointMake(124, 110)},
        {"a clip view narrows the area", [](HitTestingTest& t, const auto& row) {
             auto clip = platform::appkit::ClipView::create(CGRectMake(90, 90, 32, 40));
             row->addSubview(clip);
             t.add<QXButtonView>(clip, CGRectMake(10, 10, 20, 20));
             return row; }, CGPointMake(124, 110)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        window->setContentView(View::create());
        auto hitRow = add(window->contentView(), CGRectMake(0, 0, 400, 300));
        auto expected = row.build(*this, hitRow);
        EXPECT_EQ(touch(row.point), expected);
    }
}

TEST_F(HitTestingTest, APointerClickIsNeverCorrectedNorATouchMovedOutOfWhatWasHit)
{
    auto left = add(window->contentView(), CGRectMake(0, 0, 110, 300));
    auto right = add(window->contentView(), CGRectMake(110, 0, 290, 300));
    auto button = add<QXButtonView>(left, CGRectMake(85, 100, 20, 20));
    {
        ScriptedTouch pointer(false);
        EXPECT_EQ(Window::hitTestForContextHook()(*window, HitTestContext {true, CGPointMake(100, 125)}), left);
    }
    ScriptedTouch scripted(true);
    EXPECT_EQ(touch(CGPointMake(100, 125)), button) << "inside the hit view: corrected";
    EXPECT_EQ(touch(CGPointMake(112, 110)), right) << "the button's target holds it, but the touch hit the view beside";
}

TEST_F(HitTestingTest, PassiveClassesAreDrawingViewsWithoutMouseHandlingOfTheirOwn)
{
    auto own = platform::runtime::ClassRegistry::declareClass("QXPassiveTestClickView", "QXDrawView");
    platform::runtime::MemberTable::define(*own, "mouseDown:",
        platform::runtime::Implementation::make<QXEventMember>([](View&, const Event&) { }, kQXEventMemberTypes));
    auto plain = platform::runtime::ClassRegistry::declareClass("QXPassiveTestPlainView", "QXDrawView");
    struct Row {
        const char* name;
        bool passive;
    };
    const Row rows[] = {
        {"QXDrawView", true},
        {"QXLabelView", true},
        {"TNQXContainerView", true},
        {"QXPassiveTestPlainView", true},
        {"QXPassiveTestClickView", false},
        {"QXButtonView", false},
        {"QXSwitchView", false},
        {"QXListAccessibilityRowView", false},
        {"QXView", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(isPassiveDrawViewClass(*QXClass(row.name)), row.passive);
    }
    (void)plain;
}

TEST_F(HitTestingTest, APassiveViewIsADrawingViewInMarkupThatNothingMakesTakeTouches)
{
    struct Row {
        const char* name;
        std::function<void(View& view)> change;
        bool passive;
    };
    const Row rows[] = {
        {"a plain drawing view", [](View&) { }, true},
        {"with a gesture recognizer",
            [](View& view) { view.addGestureRecognizer(std::make_shared<platform::appkit::GestureRecognizer>()); }, false},
        {"with a dragger", [](View& view) { (void)static_cast<QXView&>(view).vlSetInfo(QXInfo::infoWithDictionary(Value(Dictionary {{"qxDragger", "x"}}))); }, false},
        {"with menu items", [](View& view) { (void)static_cast<QXView&>(view).vlSetInfo(QXInfo::infoWithDictionary(Value(Dictionary {{"qxMenuItems", "x"}}))); }, false},
        {"binding menu items", [](View& view) { vlHelperMaybe(view)->setBinding("menuItems", "items"); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto parent = add(window->contentView(), CGRectMake(0, 0, 100, 100));
        auto view = add<QXDrawView>(parent, CGRectMake(0, 0, 10, 10));
        row.change(*view);
        EXPECT_EQ(isPassiveForTouch(*view), row.passive);
    }
    auto parent = add(window->contentView(), CGRectMake(0, 0, 100, 100));
    auto label = add<QXLabelView>(parent, CGRectMake(0, 0, 10, 10));
    EXPECT_TRUE(isPassiveForTouch(*label));
    label->setClickValue(Value(1));
    EXPECT_FALSE(isPassiveForTouch(*label)) << "a label that clicks";
    auto orphan = std::make_shared<QXDrawView>();
    EXPECT_FALSE(isPassiveForTouch(*orphan)) << "without a markup parent";
}

TEST_F(HitTestingTest, AContextHitTestOffTheMainThreadReadsTheDenialWhileTheMainThreadSetsIt)
{
    auto outer = add(window->contentView(), CGRectMake(0, 0, 200, 200));
    auto inner = add(outer, CGRectMake(10, 10, 50, 50));
    std::atomic<bool> done {false};
    std::thread tester([&] {
        for (int pass = 0; pass < 2000; ++pass) {
            auto hit = View::hitTestForContextHook()(*outer, HitTestContext {true, CGPointMake(20, 20)});
            EXPECT_TRUE(hit == inner || hit == nullptr);
        }
        done = true;
    });
    for (int pass = 0; !done; ++pass)
        outer->vlHelper().setDenyHitTest(pass % 2 ? 2 : 0);
    tester.join();
    EXPECT_EQ(contextHitTestDepth(), 0) << "off the main thread the nesting is not touched";
}

TEST_F(HitTestingTest, ATouchMovesTheMenuBarToTheTouchedWindowsDisplayAndActivatesAFrontmostApplicationAgain)
{
    struct Calls {
        std::vector<std::string> set;
    } calls;
    std::string active = "display-1";
    SkyLightFunctions functions {
        [] { return 7; },
        [](int connection, uint32_t) { return connection == 7 ? std::optional<std::string>("display-2") : std::nullopt; },
        [&](int) { return std::optional<std::string>(active); },
        [&](int, const std::string& display, uint64_t) { calls.set.push_back(display); },
    };
    setSkyLightFunctionsForTesting(functions);
    auto view = add(window->contentView(), CGRectMake(0, 0, 100, 100));

    active = "display-2";
    (void)View::needsToBecomeFirstResponderOnTouchDownHook()(*view);
    EXPECT_TRUE(calls.set.empty()) << "the menu bar is on that display already";

    active = "display-1";
    (void)platform::appkit::RunningApplication::current().activate(0);
    AppActivity::shared()->appActive.set(false);
    platform::appkit::RunningApplication::reset();
    (void)View::needsToBecomeFirstResponderOnTouchDownHook()(*view);
    EXPECT_EQ(calls.set, std::vector<std::string> {"display-2"});
    const auto current = platform::appkit::RunningApplication::current();
    EXPECT_EQ(platform::appkit::RunningApplication::requests(),
        (std::vector<platform::appkit::RunningApplication::Request> {
            {platform::appkit::RunningApplication::Request::Kind::Activate, current.processIdentifier(),
                platform::appkit::kApplicationActivateAllWindows}}))
        << "activated again with all its windows";
    EXPECT_TRUE(AppActivity::shared()->appActive.get()) << "frontmost before: active again";
    AppActivity::shared()->appActive.set(false);

    setSkyLightFunctionsForTesting(std::nullopt);
    EXPECT_FALSE(loadSkyLightFunctions().has_value()) << "no such library here";
    (void)View::needsToBecomeFirstResponderOnTouchDownHook()(*view);
    EXPECT_EQ(calls.set.size(), 1u);
}

TEST_F(HitTestingTest, ViewsInsideListRowsAreNotMadeFirstResponderOnATouch)
{
    auto row = add<RowView>(window->contentView(), CGRectMake(0, 0, 200, 40));
    auto inRow = add<QXButtonView>(row, CGRectMake(10, 10, 40, 20));
    auto outside = add<QXButtonView>(window->contentView(), CGRectMake(10, 100, 40, 20));
    EXPECT_FALSE(View::needsToBecomeFirstResponderOnTouchDownHook()(*inRow));
    EXPECT_FALSE(View::needsToBecomeFirstResponderOnTouchDownHook()(*row));
    EXPECT_TRUE(View::needsToBecomeFirstResponderOnTouchDownHook()(*outside)) << "a button accepts first responder";
}
