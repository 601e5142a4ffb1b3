// TNQXMarkupPopoverWindowStylesTests: the popover's styles following its parent's key state, the attached popovers
// a click hides or spares, the content prepared before a show, and what the popover says of itself.
#include "TNQXMarkupPopoverWindow.h"

#include <gtest/gtest.h>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/TextView.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/System/WindowServerScene.h"
#include "platform/System/testing/ProgramRun.h"

#include "MWVoiceOver.h"
#include "MarkupFlexHostView.h"
#include "ModifierFlagMonitor.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXModelBase.h"
#include "QXObjectFromInfo.h"
#include "QXView.h"
#include "TNAnimationStatus.h"

using namespace std::chrono_literals;
using platform::appkit::Screen;
using platform::appkit::View;
using platform::appkit::Window;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::observation::NotificationCenter;
using Styles = std::vector<std::string>;

namespace {

// A popover whose mouse-downs hide its attached popovers, as the event dispatch does.
class ClickedPopover : public TNQXMarkupPopoverWindow {
public:
    using TNQXMarkupPopoverWindow::TNQXMarkupPopoverWindow;
    // A left mouse-down stops here and does not reach the base class, so a click in this popover
    // does nothing but hide attached popovers. Other events take the base's path.
    void sendEvent(const platform::appkit::Event& event) override
    {
        if (event.type != platform::appkit::EventType::LeftMouseDown)
            return TNQXMarkupPopoverWindow::sendEvent(event);
        // The flag has to surround the hide. Sparing an effect's editor, and keeping all children
        // while one of them blocks, apply only while it is set; the same hide called outside a
        // click ignores both.
        setDispatchingMouseDown(true);
        hideAttachedPopovers();
        setDispatchingMouseDown(false);
    }
};

// A window that restyles itself by key state, counting.
class KeyStyledParent : public QXWindow, public TNKeyStyledWindow {
public:
    using QXWindow::QXWindow;
    // Counting instead of restyling lets a test demand an exact number of refreshes, not merely
    // that one happened.
    void refreshKeyStyle() override { ++refreshes; }
    const Styles& contentStyles() const override { return styles; }
    void setContentStyles(Styles set) override { styles = std::move(set); }
    int refreshes = 0;
    Styles styles;
};

class PopoverStyles : public ::testing::Test {
protected:
    // Members are built before this body runs, so the world and the owner window already exist
    // when the screen scene is installed. Popovers are made later by the tests and find both the
    // screen and the light appearance in place.
    PopoverStyles()
    {
        auto scene = platform::system::WindowServerScene::read(R"({"screens": [{"frame": [0, 0, 1440, 900], "displayID": 1}]})");
        platform::check(scene.ok(), "scene");
        Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
        QXInfo::setAppearanceStyles({"lightMode"});
        // Each restyle of a popover's content, counted by the content view.
        MarkupFlexHostView::restyleSubtreeSlot().install("count restyles", [this](const auto& previous, View& view, bool force) {
            // The count is kept per view, and the previous handler still runs, so the real
            // restyling goes on underneath. Reading a view that was never restyled through
            // operator[] gives 0.
            ++restyles[&view];
            previous(view, force);
        });
    }
    // The slot, the editor lookup, the accessibility switches, the appearance and the screen are
    // shared by the process and outlive a test, so each is put back here. The counting handler
    // captures this fixture and has to go before its map does.
    ~PopoverStyles() override
    {
        MarkupFlexHostView::restyleSubtreeSlot().restore("count restyles");
        // A test's lookup captures its local variables by reference. They are gone once the test
        // body returns, so the lookup is emptied before any window work below could call it.
        TNQXMarkupPopoverWindow::setAttachedEditorOfModel({});
        for (const auto& window : platform::appkit::applicationWindows())
            window->orderOut();
        // Ordering the windows out may leave queued work. It is run now, while the screen and the
        // world still exist, so that nothing spills into the next test.
        world.runUntilIdle();
        platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, false);
        MWSetVoiceOverActive(false);
        QXInfo::setAppearanceStyles({});
        Screen::setScene(nullptr);
    }

    template<typename T = TNQXMarkupPopoverWindow>
    std::shared_ptr<T> popover(CGRect frame = CGRectMake(300, 300, 200, 100))
    {
        auto made = QXPopover::make<T>(CGRectMake(0, 0, frame.size.width, frame.size.height));
        made->setFrame(frame);
        // The scale-out animations live on the content view's layer, so the helper makes sure
        // there is one. A layer that is already there is kept.
        if (!made->contentView()->layer())
            made->contentView()->adoptBackingLayer();
        return made;
    }
    // `child` shown attached from `parent`, as its child window and its popover.
    static void attach(TNQXMarkupPopoverWindow& parent, const std::shared_ptr<TNQXMarkupPopoverWindow>& child)
    {
        // Both links are made before the child is shown. The popover list is what the parent's
        // hide works through, and the window link places the child above its parent. A child
        // hidden by an earlier click is brought back by calling this again.
        parent.addChildWindow(child, platform::appkit::WindowOrderingMode::Above);
        parent.addPopover(child);
        child->setShown(true);
    }
    static bool looksKey(const TNQXMarkupPopoverWindow& window)
    {
        // The list is taken once, so that begin and end belong to the same vector whatever
        // windowStyles() returns.
        const Styles styles = window.windowStyles();
        return std::find(styles.begin(), styles.end(), "keyWindow") != styles.end();
    }

    // Members are destroyed in reverse order, so the world outlasts the owner window declared
    // after it.
    platform::testing::World world;
    std::map<const View*, int> restyles;
    std::shared_ptr<Window> owner = Window::create<Window>(CGRectMake(100, 100, 600, 500));
};

TEST_F(PopoverStyles, TheListIsTheAppearanceThenTheKeyLookThenTheContents)
{
    auto shown = popover();
    shown->setStyleParent(owner);
    shown->setContentStyles({"compact"});
    EXPECT_EQ(shown->windowStyles(), (Styles {"lightMode", "compact"}));
    owner->makeKeyAndOrderFront();
    // The test lets 1 ms pass before it looks, so an update that is queued by the owner becoming
    // key counts as well as an immediate one.
    world.advance(1ms);
    EXPECT_EQ(shown->windowStyles(), (Styles {"lightMode", "keyWindow", "compact"})) << "the style parent became key";
    EXPECT_EQ(shown->appliedStyles(), shown->windowStyles());
    EXPECT_EQ(shown->observedParent(), owner);

    // The owner stays key throughout this step, so the missing keyWindow comes from the sheet flag
    // alone. The test calls applyStyles itself after each change of the flag.
    shown->setSheetPresented(true);
    shown->applyStyles(false);
    EXPECT_EQ(shown->windowStyles(), (Styles {"lightMode", "compact"})) << "no key look while its sheet is up";
    shown->setSheetPresented(false);
    shown->applyStyles(false);

    // Tearing off drops the observed parent, and with it the key look, although the owner is still
    // the key window.
    shown->setState(QXPopover::kStateTornOff);
    EXPECT_EQ(shown->observedParent(), nullptr) << "torn off, it follows no parent";
    EXPECT_EQ(shown->windowStyles(), (Styles {"lightMode", "compact"}));
    // With no parent to follow, this setting alone brings the key look back. It returns to its
    // place between the appearance and the contents, so the order of the list does not depend on
    // where the key look comes from.
    shown->setAlwaysAppearsKey(true);
    EXPECT_EQ(shown->windowStyles(), (Styles {"lightMode", "keyWindow", "compact"}));
}

TEST_F(PopoverStyles, AVisiblePopoverLosesTheKeyLookLateAndGainsItAtOnce)
{
    auto shown = popover();
    shown->setStyleParent(owner);
    owner->makeKeyAndOrderFront();
    shown->setShown(true);
    ASSERT_TRUE(looksKey(*shown));
    // Only one window is key at a time, so making this one key is how the owner is made to resign.
    auto other = Window::create<Window>(CGRectMake(0, 0, 50, 50));
    other->makeKeyAndOrderFront();
    world.advance(1ms);
    EXPECT_TRUE(looksKey(*shown)) << "still, right after the parent resigned";
    // The two checks bracket the delay: 1 + 198 = 199 ms after the change the look is still there,
    // and at 201 ms it is gone.
    world.advance(198ms);
    EXPECT_TRUE(looksKey(*shown));
    world.advance(2ms);
    EXPECT_FALSE(looksKey(*shown)) << "0.2 s after";

    owner->makeKeyAndOrderFront();
    world.advance(1ms);
    EXPECT_TRUE(looksKey(*shown)) << "gained at once";

    // The second lets the hide's own scale-out finish first. The popover is then truly off screen
    // when its parent resigns, and 2 ms are enough where a visible one needs 200.
    shown->setShown(false);
    world.advance(1s);
    other->makeKeyAndOrderFront();
    world.advance(2ms);
    EXPECT_FALSE(looksKey(*shown)) << "a hidden popover loses it at once";
}

TEST_F(PopoverStyles, AnUnchangedListRestylesNothingAndChildPopoversFollow)
{
    auto parent = popover();
    auto child = popover(CGRectMake(320, 180, 100, 60));
    parent->setStyleParent(owner);
    parent->setShown(true);
    attach(*parent, child);
    const View* parentContent = parent->contentView().get();
    const View* childContent = child->contentView().get();
    // The counts so far include the restyles of setting up and attaching, so the checks below
    // compare with these starting values and not with 0.
    const int parentBefore = restyles[parentContent];
    const int childBefore = restyles[childContent];
    parent->applyStyles(true);
    child->applyStyles(true);
    EXPECT_EQ(restyles[parentContent], parentBefore) << "the same list again: nothing";
    EXPECT_EQ(restyles[childContent], childBefore);

    // A new list costs exactly one restyle, and writing the same list again costs none. Comparing
    // the lists is what keeps repeated writes cheap.
    parent->setContentStyles({"compact"});
    EXPECT_EQ(restyles[parentContent], parentBefore + 1);
    parent->setContentStyles({"compact"});
    EXPECT_EQ(restyles[parentContent], parentBefore + 1) << "an unchanged write";

    owner->makeKeyAndOrderFront();
    world.advance(1ms);
    EXPECT_TRUE(looksKey(*parent));
    EXPECT_TRUE(looksKey(*child)) << "a child popover follows its parent popover's key look";
    // The child was given no style parent of its own; being attached is enough to follow. The
    // check asks for more than before, not for one more, because the number of passes on the way
    // is left open.
    EXPECT_GT(restyles[childContent], childBefore);
}

TEST_F(PopoverStyles, StateChangesThemeChangesAndKeyChangesRestyle)
{
    auto parent = Window::create<KeyStyledParent>(CGRectMake(100, 100, 400, 300));
    auto shown = popover();
    shown->setStyleParent(parent);
    shown->observeThemeChanges();
    shown->setShown(true);
    // The exact count of 1 also says that setting the style parent, observing the theme and
    // showing caused no refresh of the parent.
    shown->setState(QXPopover::kStatePinned);
    EXPECT_EQ(parent->refreshes, 1) << "a new state restyles the style parent";

    QXInfo::setAppearanceStyles({"darkMode"});
    // Setting the appearance styles is not relied on to tell the popover; the posted notification
    // is what makes it build its list again. The appearance comes first in the list, so front() is
    // enough to check.
    NotificationCenter::defaultCenter().post(QXThemeDidChangeNotification);
    world.advance(1ms);
    EXPECT_EQ(shown->windowStyles().front(), "darkMode") << "the theme's change";

    shown->makeKeyWindow();
    EXPECT_TRUE(looksKey(*shown)) << "at once on becoming key";
    // Here the popover itself was key and resigns to the owner, which is not its style parent. The
    // look survives the call, then 1 ms lets the queued update start the delay and 200 ms let it
    // run out.
    owner->makeKeyAndOrderFront();
    EXPECT_TRUE(looksKey(*shown));
    world.advance(1ms);
    world.advance(200ms);
    EXPECT_FALSE(looksKey(*shown)) << "queued on resigning, then 0.2 s late";
    // A refresh after the loss works the list out afresh, and must not bring back a look whose
    // reason is gone.
    shown->refreshKeyStyle();
    EXPECT_FALSE(looksKey(*shown));
}

TEST_F(PopoverStyles, AClickHidesTheAttachedPopoversButTheEditorOfItsEffect)
{
    auto parent = popover<ClickedPopover>();
    parent->setShown(true);
    parent->makeKeyWindow();   // a first click in a window that is not key only brings it forward
    // The view is built from an info dictionary because that is where the key marking a row that
    // keeps its attached editor is read.
    auto made = vlObjectFromInfo<QXView>(QXInfo::infoWithDictionary(Value(Dictionary {{"tnKeepsAttachedEditor", true}})), "QXView");
    ASSERT_TRUE(made.ok());
    auto effectRow = made.value();
    effectRow->setFrame(CGRectMake(10, 10, 80, 30));
    auto label = View::create(CGRectMake(5, 5, 20, 20));
    effectRow->addSubview(label);
    parent->contentView()->addSubview(effectRow);
    auto effect = std::make_shared<QXModelBase>();
    // The model is the link between row and editor: the click finds the row, the row gives its
    // model, and the lookup installed below turns that model into a popover.
    effectRow->vlHelper().setBaseModel(effect);

    auto editor = popover(CGRectMake(320, 180, 100, 60));
    auto other = popover(CGRectMake(420, 180, 100, 60));
    attach(*parent, editor);
    attach(*parent, other);
    // Returning null for any other model means that no editor is spared for it.
    TNQXMarkupPopoverWindow::setAttachedEditorOfModel([&](const QXModelBase& model) {
        return &model == effect.get() ? editor : nullptr;
    });
    auto click = [&](CGPoint inWindow) {
        // The event goes through the application and is addressed by the window's number, so it
        // reaches the override in ClickedPopover by the ordinary route.
        platform::appkit::Application::shared().sendEvent(platform::appkit::Event::mouseEvent(
            platform::appkit::EventType::LeftMouseDown, inWindow, 0, 0, parent->windowNumber(), 1, 1));
    };
    EXPECT_EQ(parent->attachedEditorToKeep(), nullptr) << "only during a click";

    // The row starts at (10, 10), so the click is at (10, 10) in the row and at (5, 5) in the
    // label. The label has no model of its own; the editor is found only by going up from the
    // clicked view to the row.
    click(CGPointMake(20, 20));   // on the label inside the effect's row
    EXPECT_TRUE(editor->isShown()) << "the effect's own editor stays";
    EXPECT_FALSE(editor->closedByParent());
    // The hold on the editor lasts only for the click. Left set, it would protect the editor from
    // later hides too.
    EXPECT_FALSE(editor->holdsShownThroughParentClick());
    EXPECT_FALSE(other->isShown());
    EXPECT_TRUE(other->closedByParent());

    attach(*parent, other);
    // The row covers x from 10 to 90 and y from 10 to 40, so (150, 80) misses it. No model is
    // found, and the editor spared a moment ago now goes with the rest.
    click(CGPointMake(150, 80));   // outside the row
    EXPECT_FALSE(editor->isShown());
    EXPECT_FALSE(other->isShown());
}

TEST_F(PopoverStyles, AClickHidesNothingWhileAChildShowsASheetOrRecords)
{
    auto parent = popover<ClickedPopover>();
    parent->setShown(true);
    parent->makeKeyWindow();   // a first click in a window that is not key only brings it forward
    auto child = popover(CGRectMake(320, 180, 100, 60));
    attach(*parent, child);
    auto click = [&] {
        platform::appkit::Application::shared().sendEvent(platform::appkit::Event::mouseEvent(
            platform::appkit::EventType::LeftMouseDown, CGPointMake(20, 20), 0, 0, parent->windowNumber(), 1, 1));
    };

    // The flag is set on the child, while the question is put to the parent: one blocking child is
    // enough to keep the attached popovers up.
    child->setAssociatedFlag(true);   // the shortcut recorder records in it
    EXPECT_TRUE(parent->hasBlockingChild());
    click();
    EXPECT_TRUE(child->isShown());
    child->setAssociatedFlag(false);

    auto sheet = Window::create<Window>(CGRectMake(0, 0, 80, 40));
    // The flag was cleared above, so from here the sheet is the only thing that can block.
    child->beginSheet(sheet);
    EXPECT_TRUE(parent->hasBlockingChild());
    click();
    EXPECT_TRUE(child->isShown()) << "a child showing a sheet keeps them all";
    // This is the same call ClickedPopover makes, but without the mouse-down flag around it, so
    // the child goes even though its sheet is still attached.
    parent->hideAttachedPopovers();
    EXPECT_FALSE(child->isShown()) << "outside a click the guard does not apply";
}

TEST_F(PopoverStyles, ChildrenLeaveWithoutAnimationWhenTheirParentDoes)
{
    auto parent = popover();
    parent->setShown(true);
    auto child = popover(CGRectMake(320, 180, 100, 60));
    attach(*parent, child);
    // The parent's choice is lent to the child for the length of this hide. The child's own
    // setting has to be true again afterwards, or its next hide on its own would lose the
    // animation.
    parent->setAnimatesHide(false);
    parent->hideAttachedPopovers();
    EXPECT_FALSE(child->isVisible()) << "ordered out at once, no scale-out";
    EXPECT_FALSE(child->isScalingOut());
    EXPECT_TRUE(child->animatesHide()) << "its own setting back";

    attach(*parent, child);
    parent->setAnimatesHide(true);
    parent->hideAttachedPopovers();
    EXPECT_TRUE(child->isScalingOut()) << "with its parent animating, a child scales out";
    // The scale-out takes 0.2 s, so a second ends it inside the test.
    world.advance(1s);
}

TEST_F(PopoverStyles, TheContentIsLaidOutTwiceWithAnimationsOffBeforeAShow)
{
    auto shown = popover();
    auto markupChild = std::make_shared<QXView>(CGRectMake(0, 0, 40, 20));
    shown->payloadView()->addSubview(markupChild);
    const std::shared_ptr<View> root = shown->markupRoot();
    // This assertion stands before the hooks are installed on purpose of order: a failing ASSERT
    // returns at once, and a return between install and restore would leave hooks holding
    // references to dead locals.
    ASSERT_NE(root, nullptr);
    struct Pass {
        bool viewAnimationsOff;
        bool animDisabled;
    };
    std::vector<Pass> passes;
    int pushes = 0;
    // Only passes over the markup root are recorded, and before the previous handler runs, so the
    // flags are those in force as the pass begins. Every view is still handed on to the real
    // update.
    View::updateConstraintsHook().install("record layout", [&](const auto& previous, View& view) {
        if (&view == root.get())
            passes.push_back({shown->viewAnimationsDisabled(), vlHelperMaybe(view)->animDisabled()});
        previous(view);
    });
    // The push is watched on a child of the root, which shows that the disabled state travels down
    // the tree and does not stop at the root.
    QXElement::pushEffectiveAnimDisabledSlot().install("record pushes", [&](const auto& previous, QXElement& element) {
        if (&element.view() == markupChild.get())
            ++pushes;
        previous(element);
    });
    shown->setShown(true);
    // Both hooks come out straight after the show, so the reads below are not recorded and the
    // captured locals are still alive.
    View::updateConstraintsHook().restore("record layout");
    QXElement::pushEffectiveAnimDisabledSlot().restore("record pushes");

    // Only passes with both switches off count; a pass with one of them still on could animate.
    // More than two are accepted, since the show may lay out again for other reasons.
    const auto quiet = std::count_if(passes.begin(), passes.end(), [](const Pass& pass) { return pass.viewAnimationsOff && pass.animDisabled; });
    EXPECT_GE(quiet, 2) << "laid out at least twice with animations off";
    EXPECT_GE(pushes, 2) << "pushed in, then back out";
    EXPECT_FALSE(vlHelperMaybe(*root)->animDisabled()) << "put back";
    EXPECT_FALSE(shown->viewAnimationsDisabled());
}

TEST_F(PopoverStyles, ViewAnimationsFollowTheSwitchesAndTheShownState)
{
    // The last column follows from the others: animations are off when Reduce Motion or VoiceOver
    // is on, or when the popover is hidden and was asked to turn them off. In the third row the
    // request is true but the popover is shown, so they stay on.
    struct Row {
        const char* name;
        bool reduceMotion, voiceOver, shown, asked, off;
    };
    const Row rows[] = {
        {"hidden, as asked off", false, false, false, true, true},
        {"hidden, as asked on", false, false, false, false, false},
        {"shown: on whatever is asked", false, false, true, true, false},
        {"Reduce Motion", true, false, true, false, true},
        {"VoiceOver", false, true, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both switches are written for each row, false included, so a row does not inherit the
        // one before it. The second argument is Reduce Motion.
        platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, row.reduceMotion);
        MWSetVoiceOverActive(row.voiceOver);
        auto window = popover();
        if (row.shown)
            window->setShown(true);
        window->setViewAnimationsDisabled(row.asked);
        EXPECT_EQ(window->viewAnimationsDisabled(), row.off);
        window->setShown(false);
    }
}

TEST_F(PopoverStyles, WhatThePopoverSaysOfItself)
{
    auto window = popover();
    EXPECT_EQ(window->accessibilityTitle(), "Tonara") << "no provider, no title";
    window->setTitle("Equalizer");
    EXPECT_EQ(window->accessibilityTitle(), "Equalizer");
    // The title is chosen in steps: a provider's answer that is not empty, then the window's
    // title, then the application's name.
    window->setAccessibilityTitleProvider([] { return std::optional<std::string>(""); });
    EXPECT_EQ(window->accessibilityTitle(), "Equalizer") << "an empty answer is no answer";
    window->setAccessibilityTitleProvider([] { return std::optional<std::string>("Reverb"); });
    EXPECT_EQ(window->accessibilityTitle(), "Reverb");
    EXPECT_EQ(window->accessibilitySubrole(), "AXDialog");

    // The closable bit alone gives no button; it takes the titled bit as well.
    window->setStyleMask(platform::appkit::kWindowStyleMaskClosable);
    EXPECT_EQ(window->standardWindowButton(platform::appkit::WindowButton::Close), nullptr) << "untitled: no buttons";
    window->setStyleMask(platform::appkit::kWindowStyleMaskTitled | platform::appkit::kWindowStyleMaskClosable);
    EXPECT_NE(window->standardWindowButton(platform::appkit::WindowButton::Close), nullptr);

    window->setAlphaValue(0.25, true);
    // The value is read back without advancing the world, so a change that was animated despite
    // the request would show here.
    EXPECT_DOUBLE_EQ(window->alphaValue(), 0.25) << "alpha changes never animate";
}

TEST_F(PopoverStyles, AFirstChildViewLaysOutByConstraints)
{
    auto window = popover();
    auto view = std::make_shared<QXView>();
    // The only child becomes the content view itself, without a wrapper around it, and is switched
    // to constraints on the way.
    window->vlSetChildren({view});
    EXPECT_FALSE(view->translatesAutoresizingMaskIntoConstraints());
    EXPECT_EQ(window->contentView(), view);
}

// A text view that will not give up an edit by being asked.
class StubbornText : public platform::appkit::TextView {
public:
    using TextView::TextView;
    bool acceptsFirstResponder() const override { return true; }
    bool resignFirstResponder() override { return false; }
};

TEST_F(PopoverStyles, ClosingEndsAnEditThatWillNotEnd)
{
    auto window = popover();
    window->setShown(true);
    auto text = std::make_shared<StubbornText>(CGRectMake(0, 0, 50, 20));
    window->contentView()->addSubview(text);
    // The text has to hold the focus before the close, or the check after it would pass without an
    // edit to end. Refusing to resign makes the ordinary way of moving the focus fail.
    ASSERT_TRUE(window->makeFirstResponder(text));
    // Without the animation the close takes effect at once and visibility can be checked without
    // moving the clock.
    window->setAnimatesHide(false);
    window->close();
    EXPECT_EQ(window->firstResponder(), window);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(PopoverStyles, PerformCloseClosesAPinnedPopoverIntoItsTargetAndOthersPlainly)
{
    auto window = popover();
    window->setShown(true);
    window->performClose(nullptr);
    EXPECT_EQ(window->closeCount(), 1) << "not pinned: the base's close";

    window->setShown(true);
    window->setState(QXPopover::kStatePinned);
    auto target = View::create(CGRectMake(0, 0, 30, 30));
    // The target lies inside the popover's frame of (300, 300, 200, 100), so its middle is used
    // and not an edge: 350 + 30 / 2 = 365.
    window->setGenieTargetProvider([&] { return std::optional(TNGenieTarget {CGRectMake(350, 320, 30, 30), target}); });
    const auto aim = window->genieTarget();
    EXPECT_EQ(aim.view, target) << "the provider's view";
    EXPECT_DOUBLE_EQ(aim.point.x, 365) << "inside the frame: the target's centre";
    window->performClose(nullptr);
    EXPECT_EQ(window->closeCount(), 1) << "pinned: closed into the target";
    EXPECT_FALSE(window->isShown());
    world.advance(1s);

    // A provider that answers with nothing is not the same as a target: there is no view, and the
    // point falls back to the middle of the frame, 300 + 200 / 2 = 400 and 300 + 100 / 2 = 350.
    window->setGenieTargetProvider([] { return std::optional<TNGenieTarget>(); });
    const auto none = window->genieTarget();
    EXPECT_EQ(none.view, nullptr);
    EXPECT_DOUBLE_EQ(none.point.x, 400) << "the provider has none: the frame's centre";
    EXPECT_DOUBLE_EQ(none.point.y, 350);
}

// Run by the test below in a process of its own, launched with animations off.
TEST_F(PopoverStyles, DISABLED_ReportsAHideWithAnimationsOff)
{
    auto window = popover();
    window->setShown(true);
    // The request is for animations on, yet the expected report says they are off: the launch
    // switch outranks it. The value is read before the hide, while the popover is shown.
    window->setViewAnimationsDisabled(false);
    const bool viewAnimationsOff = window->viewAnimationsDisabled();
    window->setShown(false);
    // The parent test searches the output for this exact line, so wording and order have to change
    // in both places together.
    std::printf("disabled %d scaling %d visible %d viewAnimationsOff %d\n", int(TNAnimationStatus::disabledByLaunch()),
        int(window->isScalingOut()), int(window->isVisible()), int(viewAnimationsOff));
}

// Run by the test below in a process of its own, where the display asks for more contrast before anything reads it.
TEST_F(PopoverStyles, DISABLED_ReportsItsStylesWithIncreasedContrast)
{
    platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(true, false);
    auto shown = popover();
    shown->setContentStyles({"compact"});
    // Each style is followed by a space, the last one too, which is why the expected line ends in
    // "compact " with a space before the line break.
    std::string styles;
    for (const std::string& style : shown->windowStyles())
        styles += style + " ";
    std::printf("styles %s\n", styles.c_str());
}

TEST(PopoverWithIncreasedContrast, TheContrastStyleComesAfterTheAppearance)
{
    platform::system::testing::ProgramRun run;
    // The program starts itself again, filtered to one test. GoogleTest skips names beginning with
    // DISABLED_ unless the second argument is given, so ordinary runs pass over the reporting
    // test.
    run.arguments = {"--gtest_filter=PopoverStyles.DISABLED_ReportsItsStylesWithIncreasedContrast", "--gtest_also_run_disabled_tests"};
    const auto result = platform::system::testing::runProgram("/proc/self/exe", run);
    ASSERT_EQ(result.status, 0) << result.errors;
    // The search covers the whole output because GoogleTest writes its own lines around the
    // report. Matching the full list also shows that no key look slipped in between.
    EXPECT_NE(result.output.find("styles lightMode increasedContrast compact \n"), std::string::npos) << result.output;
}

TEST(PopoverWithAnimationsOff, AHideOrdersOutAtOnce)
{
    platform::system::testing::ProgramRun run;
    run.arguments = {"--gtest_filter=PopoverStyles.DISABLED_ReportsAHideWithAnimationsOff", "--gtest_also_run_disabled_tests",
        "--disable-animations"};
    const auto result = platform::system::testing::runProgram("/proc/self/exe", run);
    ASSERT_EQ(result.status, 0) << result.errors;
    // Hidden, not scaling and no longer visible right after setShown(false) means that the
    // order-out happened inside that call.
    EXPECT_NE(result.output.find("disabled 1 scaling 0 visible 0 viewAnimationsOff 1\n"), std::string::npos) << result.output;
}

} // namespace
