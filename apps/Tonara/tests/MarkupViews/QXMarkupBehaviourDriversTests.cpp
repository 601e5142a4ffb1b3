// QXMarkupBehaviourDriversTests: the appear and disappear actions across windows and turns, hover in key, non-key
// and always-key windows and under scrolling, a hovered model swapped, and hiding from bindings or the value.
#include "QXMarkupAppearDrivers.h"
#include "QXMarkupHideOnKeyDriver.h"
#include "QXMarkupHoverKeyDriver.h"

#include "platform/AppKit/ClipView.h"
#include "platform/AppKit/MouseLocationHook.h"
#include "platform/AppKit/ScrollView.h"
#include "platform/AppKit/Window.h"

#include "LayerPaintingFixtures.h"
#include "ModifierRuntimeTesting.h"
#include "MarkupFlexHostView.h"
#include "QXBuilderAction.h"
#include "QXElement.h"
#include "QXMarkupDisclosureView.h"
#include "QXModelTree.h"

#include <gtest/gtest.h>

using layerpainting::Dictionary;
using layerpainting::makeView;
using modifierruntime::ModifierRuntimeTest;
using platform::appkit::Window;
using platform::foundation::Value;
using platform::observation::AnyValue;

namespace {

// The constructor installs the pointer source under this key and the destructor restores by it, so
// both must use the same text.
constexpr const char* kPointerKey = "behaviour drivers";

// Notes each change a model announces, with its hover state then.
struct HoverLog : QXModelObserver {
    explicit HoverLog(std::string name, std::vector<std::string>& log) : name(std::move(name)), log(log) { }
    void modelDidChange(QXModelBase& model) override;
    std::string name;
    // Held by reference, so two observers can write into one vector and show the order of changes
    // across two models. The vector must outlive both.
    std::vector<std::string>& log;
};

// A model with one key that can be written and two that can only be read: `hovered` is registered
// with a setter as well as a getter, while `collapsed` and `shown` change only when a test assigns
// the field. A plain assignment announces nothing, so the test must then ask the driver to
// refresh.
class Row : public QXModelTree {
public:
    Row()
    {
        setRegisteringClass("Row");
        registerKey("hovered", [this] { return AnyValue(hovered); }, [this](const AnyValue& value) {
            const auto* given = value.get<bool>();
            // A value that is not a Boolean is refused with false and leaves `hovered` as it was.
            if (!given)
                return false;
            hovered = *given;
            return true;
        });
        registerKey("collapsed", [this] { return AnyValue(collapsed); });
        registerKey("shown", [this] { return AnyValue(shown); });
    }
    bool hovered = false;
    bool collapsed = false;
    bool shown = true;
};

void HoverLog::modelDidChange(QXModelBase& model)
{
    // The cast is unchecked, so a HoverLog may be added only to a Row.
    log.push_back(name + (static_cast<Row&>(model).hovered ? " yes" : " no"));
}

// Shared set-up for the driver tests: the modifier runtime is installed and the mouse location
// comes from the `pointer` field. The hook reads that field at the time of the call, so a test
// moves the pointer by assigning it and then has the driver look again.
class Drivers : public ModifierRuntimeTest {
protected:
    Drivers()
    {
        TNQXRegisterModifierRuntime();
        installQXModifierRuntime();
        (void)platform::appkit::mouseLocationHook().install(kPointerKey, [this](const auto&) { return pointer; });
    }
    // The installed hook captures `this`, so it has to go before the fixture does; left in place,
    // it would read a destroyed object.
    ~Drivers() override { platform::appkit::mouseLocationHook().restore(kPointerKey); }

    std::shared_ptr<Window> keyWindow(CGRect frame = CGRectMake(0, 0, 300, 300))
    {
        auto window = Window::create(frame);
        window->makeKeyAndOrderFront();
        return window;
    }
    // A counting action under `key`.
    Value counting(int& count)
    {
        // The action keeps a reference to the caller's counter, so the counter must be declared
        // before the view that carries the action and outlive it.
        return Value(QXBuilderAction::initWithViewBlock([&count](const auto&) { ++count; }));
    }

    // Starts far outside the frames these tests give their windows, so nothing is hovered until a
    // test moves it.
    CGPoint pointer = CGPointMake(-1000, -1000);
};

} // namespace

// The two actions differ in timing. Entering a window only queues the appear action, which
// `runUntilIdle` then lets run, while leaving runs the disappear action inside
// `removeFromSuperview`. The counters are therefore read both before and after the queue is
// drained.
TEST_F(Drivers, AppearRunsOnTheTurnAfterEnteringAWindowAndDisappearAtOnceOnLeavingIt)
{
    int appeared = 0;
    int disappeared = 0;
    auto view = makeView<QXView>("QXDrawView", Dictionary{{"qxOnAppear", counting(appeared)}, {"qxOnDisappear", counting(disappeared)}});
    auto first = keyWindow();
    auto second = keyWindow(CGRectMake(400, 0, 300, 300));

    first->contentView()->addSubview(view);
    EXPECT_EQ(appeared, 0) << "never inside the window move";
    world.runUntilIdle();
    EXPECT_EQ(appeared, 1);

    // From one window to another the view never leaves a window.
    second->contentView()->addSubview(view);
    // Draining the queue here shows that the move queued no late appear either, not just that none
    // ran at once.
    world.runUntilIdle();
    EXPECT_EQ(appeared, 1);
    EXPECT_EQ(disappeared, 0);

    view->removeFromSuperview();
    EXPECT_EQ(disappeared, 1) << "at once";
    first->contentView()->addSubview(view);
    EXPECT_EQ(appeared, 1);
    world.runUntilIdle();
    EXPECT_EQ(appeared, 2);

    // Shown and taken out in one turn: no appear, and the next entry appears again.
    view->removeFromSuperview();
    first->contentView()->addSubview(view);
    view->removeFromSuperview();
    // The entry above queued an appear, but the view is out of its window again when that turn
    // comes, so the count stays at 2.
    world.runUntilIdle();
    EXPECT_EQ(appeared, 2);
    first->contentView()->addSubview(view);
    world.runUntilIdle();
    EXPECT_EQ(appeared, 3);

    // A value that is no action attaches nothing.
    auto plain = makeView<QXView>("QXDrawView", Dictionary{{"qxOnAppear", "soon"}, {"qxOnDisappear", 1}});
    EXPECT_FALSE(QXMarkupOnAppearDriver::driverFor(*plain));
    EXPECT_FALSE(QXMarkupOnDisappearDriver::driverFor(*plain));
}

// Each case sets up a window and rests the pointer inside the view, so the only thing that decides
// the hover is whether the window is key or is reported as looking key. The tracking area's
// options must agree with that decision.
TEST_F(Drivers, HoverCountsOnlyInAKeyWindowOrOneThatAlwaysLooksKey)
{
    struct Case {
        const char* name;
        bool key;
        bool alwaysKey;
        bool hovering;
        // Which of the two activity options the tracking area should carry: active at all times
        // for a window that looks key without being key, otherwise active only in the key window.
        platform::appkit::TrackingAreaOptions active;
    };
    const Case cases[] = {
        {"a key window", true, false, true, platform::appkit::kTrackingActiveInKeyWindow},
        {"a window not key", false, false, false, platform::appkit::kTrackingActiveInKeyWindow},
        {"a popover that always looks key", false, true, true, platform::appkit::kTrackingActiveAlways},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        auto window = Window::create(CGRectMake(0, 0, 300, 300));
        window->orderFront();
        if (each.key)
            window->makeKeyWindow();
        else
            Window::create(CGRectMake(400, 0, 100, 100))->makeKeyAndOrderFront();
        // The function installed next captures this pass's `window` by reference and must not
        // outlive it. `always` is declared after `window`, so it is destroyed first.
        auto always = modifierruntime::restoring(QXMarkupHoverKeyDriver::windowAlwaysAppearsKeySlot());
        (void)QXMarkupHoverKeyDriver::windowAlwaysAppearsKeySlot().install(
            "test", [&](const auto&, const Window& asked) { return each.alwaysKey && &asked == window.get(); });
        auto model = std::make_shared<Row>();
        auto view = makeView<QXView>("QXDrawView", Dictionary{{"qxHoverKey", "hovered"}}, CGRectMake(10, 10, 50, 20));
        window->contentView()->addSubview(view);
        vlAttachViewsToModel(*view, model);
        // The conversion to a null view gives window coordinates, which are then turned into
        // screen coordinates, the space the pointer is given in. Adding 5 to each coordinate moves
        // the point from the corner to the inside of the 50 by 20 view.
        pointer = window->convertRectToScreen(view->convertRectToView(view->bounds(), nullptr)).origin;
        pointer.x += 5;
        pointer.y += 5;
        auto driver = QXMarkupHoverKeyDriver::driverFor(*view);
        ASSERT_TRUE(driver);
        // Called only once the model is attached and the pointer placed, because the hover state
        // is worked out here and written to the model straight away.
        driver->installTracking();
        EXPECT_EQ(driver->hovering(), each.hovering);
        EXPECT_EQ(model->hovered, each.hovering) << "written through the key path";
        ASSERT_TRUE(driver->tracking());
        // The mask keeps just the two activity options, so other options on the area do not affect
        // the comparison.
        EXPECT_EQ(driver->tracking()->options & (platform::appkit::kTrackingActiveAlways | platform::appkit::kTrackingActiveInKeyWindow), each.active);
        // With the pointer already inside, the area has to be told so, since no enter event would
        // follow for a pointer that does not move.
        EXPECT_EQ(bool(driver->tracking()->options & platform::appkit::kTrackingAssumeInside), each.hovering);
        // The pointer stays where it was; leaving the window is enough to end the hover.
        view->removeFromSuperview();
        EXPECT_FALSE(driver->hovering()) << "out of the window, never hovered";
    }
}

// The clip shows 100 of the document's 400 points. At offset 300 it shows 300 to 400, and the
// pointer is at 375, in the middle of `top`. At offset 250 the same screen point falls on 325, the
// middle of `below`.
TEST_F(Drivers, ContentScrolledUnderAStillPointerChangesWhichRowIsHovered)
{
    auto window = keyWindow();
    auto scroll = platform::appkit::ScrollView::create(CGRectMake(0, 0, 100, 100));
    window->contentView()->addSubview(scroll);
    auto document = platform::appkit::View::create(CGRectMake(0, 0, 100, 400));
    scroll->setDocumentView(document);
    // Scrolled to the document's top: its two top rows show.
    scroll->contentView()->scrollToPoint(CGPointMake(0, 300));
    auto top = makeView<QXView>("QXDrawView", Dictionary{{"qxHoverKey", "hovered"}}, CGRectMake(0, 350, 100, 50));
    auto below = makeView<QXView>("QXDrawView", Dictionary{{"qxHoverKey", "hovered"}}, CGRectMake(0, 300, 100, 50));
    document->addSubview(top);
    document->addSubview(below);
    auto topModel = std::make_shared<Row>();
    auto belowModel = std::make_shared<Row>();
    vlAttachViewsToModel(*top, topModel);
    vlAttachViewsToModel(*below, belowModel);
    // The pointer rests over the middle of the first row.
    pointer = window->convertRectToScreen(top->convertRectToView(CGRectMake(50, 25, 0, 0), nullptr)).origin;
    // The starting state is worked out by hand. After the scroll below no such call is made, so
    // the change has to come from the drivers watching the clip view.
    QXMarkupHoverKeyDriver::driverFor(*top)->recomputeHovering();
    QXMarkupHoverKeyDriver::driverFor(*below)->recomputeHovering();
    ASSERT_TRUE(topModel->hovered);
    ASSERT_FALSE(belowModel->hovered);
    EXPECT_EQ(QXMarkupHoverKeyDriver::driverFor(*top)->observedClip(), scroll->contentView());

    scroll->contentView()->scrollToPoint(CGPointMake(0, 250));
    world.runUntilIdle();
    EXPECT_FALSE(topModel->hovered);
    EXPECT_TRUE(belowModel->hovered);
}

// The driver must clear `hovered` on the old model before it sets it on the new one, otherwise two
// models would claim the pointer at the same time.
TEST_F(Drivers, ARowGivenAnotherModelWhileHoveredTellsTheOldOneFirst)
{
    auto window = keyWindow();
    auto view = makeView<QXView>("QXDrawView", Dictionary{{"qxHoverKey", "hovered"}}, CGRectMake(0, 0, 100, 50));
    window->contentView()->addSubview(view);
    pointer = window->convertRectToScreen(view->convertRectToView(CGRectMake(10, 10, 1, 1), nullptr)).origin;
    auto old = std::make_shared<Row>();
    vlAttachViewsToModel(*view, old);
    auto driver = QXMarkupHoverKeyDriver::driverFor(*view);
    driver->recomputeHovering();
    ASSERT_TRUE(old->hovered);

    auto fresh = std::make_shared<Row>();
    std::vector<std::string> order;
    HoverLog oldHeard("old", order);
    HoverLog freshHeard("new", order);
    // The observers are added after the first hover, so the log does not begin with the old
    // model's "yes".
    old->addChangeObserver(oldHeard);
    fresh->addChangeObserver(freshHeard);
    view->vlHelper().setModel(fresh);
    driver->recomputeHovering();
    EXPECT_FALSE(old->hovered);
    EXPECT_TRUE(fresh->hovered);
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), "old no");
    // The logs are destroyed before the models they observe, so they are taken off first.
    old->removeObserver(oldHeard);
    fresh->removeObserver(freshHeard);
}

TEST_F(Drivers, HideOnKeyFollowsAShownBindingAloneOrTheValue)
{
    auto window = keyWindow();
    auto model = std::make_shared<Row>();
    auto view = makeView<QXView>("QXDrawView", Dictionary{{"qxHideOnKey", "collapsed"}});
    window->contentView()->addSubview(view);
    view->vlHelper().setModel(model);
    view->vlHelper().setBinding("hide", "");
    view->vlHelper().setBinding("shown", "shown");
    auto driver = QXMarkupHideOnKeyDriver::driverFor(*view);
    ASSERT_TRUE(driver);
    EXPECT_TRUE(driver->hasHideBinding());
    EXPECT_FALSE(driver->hasSeenValue()) << "attaching applies nothing";

    // Assigning the field notifies nobody, which is why the driver is asked to read its bindings
    // again.
    model->shown = false;
    driver->refreshFromBindings();
    EXPECT_TRUE(view->isHidden());
    EXPECT_TRUE(driver->hasSeenValue());
    model->shown = true;
    driver->refreshFromBindings();
    EXPECT_FALSE(view->isHidden());

    // Value-driven: a true number or Boolean hides, anything else shows; a value not changed and seen is left.
    auto valued = makeView<QXView>("QXDrawView", Dictionary{{"qxHideOnKeyValueDriven", true}});
    window->contentView()->addSubview(valued);
    auto byValue = QXMarkupHideOnKeyDriver::driverFor(*valued);
    ASSERT_TRUE(byValue);
    EXPECT_TRUE(byValue->isValueDriven());
    struct Step {
        std::optional<Value> value;
        bool changed;
        bool hidden;
    };
    // The steps run in order on one driver. The first value is applied although it is marked
    // unchanged, because none was seen before; the third is true but unchanged and already seen,
    // so the view stays shown. The text "yes" counts as no true value and shows the view, and so
    // does having no value.
    const Step steps[] = {{Value(1), false, true}, {Value(false), true, false}, {Value(true), false, false},
        {Value("yes"), true, false}, {Value(true), true, true}, {std::nullopt, true, false}};
    for (const auto& step : steps) {
        byValue->refreshWithViewValue(step.value, step.changed);
        EXPECT_EQ(valued->isHidden(), step.hidden) << (step.value ? step.value->description() : "none");
    }
    // With neither of the two hide keys among its attributes, a view gets no driver.
    EXPECT_FALSE(QXMarkupHideOnKeyDriver::driverFor(*makeView<QXView>("QXDrawView", Dictionary{})));

    // A disclosure hides by its own request: with every gate open it clips away rather than vanishing.
    TNQXRegisterMarkupFlexHostView();
    QXRegisterDisclosureView();
    auto host = makeView<MarkupFlexHostView>(
        "MarkupFlexHostView", Dictionary{{"qxFlex", Value(Dictionary{{"flow", "top"}})}}, CGRectMake(0, 0, 300, 300));
    window->setContentView(host);
    auto disclosure = makeView<QXMarkupDisclosureView>(
        "QXMarkupDisclosureView", Dictionary{{"qxHideOnKeyValueDriven", true}}, CGRectMake(0, 0, 300, 40));
    host->addSubview(disclosure);
    // The disclosure has to be showing first, so that the refresh below is a real change from
    // shown to hidden.
    disclosure->vlSetHidden(false, false);
    QXMarkupHideOnKeyDriver::driverFor(*disclosure)->refreshWithViewValue(Value(true), true);
    EXPECT_TRUE(disclosure->isClipAwayActive());
    EXPECT_TRUE(disclosure->isExiting());
    // While the exit is under way the view is still not hidden, so code that asks `isHidden` alone
    // would take it for shown.
    EXPECT_FALSE(disclosure->isHidden());
    // Ends the exit by hand, so that it is not left running when the test finishes.
    disclosure->endClipAway();
}
