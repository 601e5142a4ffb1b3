// QXMarkupPopoverHostViewTests: a popover host presenting and dismissing on its bound value, where it attaches (its
// bounds, a 1 × 1 rectangle, a status-bar button's bottom edge, the screen's top right), the write-back after a
// self-hide and after a failed presentation, the closing click, the pinned value both ways, the look at a pinned
// popover, and the touch variant.
#include "QXMarkupPopoverHostView.h"

#include <gtest/gtest.h>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/ScrollView.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/StatusItem.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Check.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/System/OperatingSystemVersion.h"
#include "platform/System/WindowServerScene.h"

#include "QXClasses.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXMarkupPalette.h"
#include "QXModelBase.h"
#include "QXScope.h"
#include "QXSelection.h"
#include "QXWindow.h"
#include "TNQXMarkupPopoverWindow.h"

using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::Screen;
using platform::appkit::View;
using platform::appkit::Window;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::observation::AnyValue;

namespace {

// What a row's model offers a host: the presented value (every write recorded), a pinned value that may be absent,
// the detached value and a title.
class Presenting : public QXModelBase {
public:
    // Views reach these fields through the registered keys. `presented` and `pinned` take a setter
    // as well as a getter, while `detached` and `title` have a getter alone, so a test changes
    // those two by assigning the field.
    Presenting()
    {
        // The setter returns false for a value that does not read as a bool, and then neither the
        // field nor the record changes. An accepted write is recorded even when it repeats the
        // current value, so the vector shows how often a host wrote, not just the result.
        registerKey("presented", [this] { return AnyValue(presented); }, [this](const AnyValue& value) {
            const auto flag = boolOf(value);
            if (!flag)
                return false;
            presented = *flag;
            presentedWrites.push_back(*flag);
            return true;
        });
        // An unset pin is reported as an empty AnyValue rather than as false.
        // PinningWritesTheModelByItsRules relies on the difference: tearing off writes nothing
        // when the pin is absent. The first accepted write makes it present.
        registerKey("pinned", [this] { return pinned ? AnyValue(*pinned) : AnyValue(); }, [this](const AnyValue& value) {
            const auto flag = boolOf(value);
            if (!flag)
                return false;
            pinned = *flag;
            pinnedWrites.push_back(*flag);
            return true;
        });
        registerKey("detached", [this] { return AnyValue(detached); });
        registerKey("title", [this] { return AnyValue(title); });
    }
    // Assigns the field directly instead of going through the registered setter, so
    // `presentedWrites` holds just what came in through the key. modelChanged() is what makes the
    // bound views read the new value; a test that assigns before place() can do without it,
    // because attaching delivers the value.
    void set(bool value)
    {
        presented = value;
        modelChanged();
    }

    bool presented = false;
    std::vector<bool> presentedWrites;
    std::optional<bool> pinned;
    std::vector<bool> pinnedWrites;
    bool detached = false;
    std::string title = "Equaliser";

private:
    // A write may arrive as a plain bool or wrapped in a property-list Value; both are unpacked
    // here. Any other type gives nullopt, which the setters turn into a refusal.
    static std::optional<bool> boolOf(const AnyValue& value)
    {
        if (const auto* flag = value.get<bool>())
            return *flag;
        if (const auto* plist = value.get<Value>())
            return plist->boolValue();
        return std::nullopt;
    }
};

const Dictionary& content()
{
    // Built on the first call and deliberately never deleted, so the returned reference stays
    // valid for the whole run and no destructor runs at exit.
    static const auto& made = *new Dictionary {
        {"nsClass", Value(QXClass("QXDrawView"))},
        {"qxFlex", Value(Dictionary {{"sizex", Value(120.0)}, {"sizey", Value(60.0)}})},
    };
    return made;
}

class PopoverHost : public ::testing::Test {
protected:
    // The order matters: the screen scene, the palette and the host classes are in place before
    // the window opens and before a test builds a host by class name. The 1440 × 900 screen is
    // also what the detached test measures its corner against.
    PopoverHost()
    {
        auto scene = platform::system::WindowServerScene::read(R"({"screens": [{"frame": [0, 0, 1440, 900], "displayID": 1}]})");
        platform::check(scene.ok(), "scene");
        Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
        registerNamedColourPalette();
        QXMarkupPresentationHostView::registerHostClasses();
        // The material container lives above this library; a plain view stands in for it.
        QXRegisterInfoClass("TNQXMaterialContainerView", [] { return std::make_shared<QXDrawView>(); });
        // Tests that compare screen positions build on this origin of (200, 300). The object is a
        // QXWindow held through a Window pointer, so a test that needs the QX side casts it back.
        window = Window::create<QXWindow>(CGRectMake(200, 300, 400, 300));
        window->makeKeyAndOrderFront();
    }
    // Runs before the members are destroyed, so the windows close while the world, the model and
    // the scene still exist. The loop is drained after closing so that queued work finishes here
    // rather than in a later test.
    ~PopoverHost() override
    {
        for (const auto& open : platform::appkit::applicationWindows())
            open->close();
        world.runUntilIdle();
        // The version override and the scene are process-wide, so both are put back. The touch
        // test leaves the version at 26, which would otherwise carry over into the next test.
        platform::system::OperatingSystemVersion::setCurrent(std::nullopt);
        Screen::setScene(nullptr);
    }

    // `Host` is the type the caller gets back and `className` is the class named in the info, so
    // the two must agree; a caller that changes one changes both, as the touch test does.
    template<typename Host = QXMarkupPopoverHostView>
    std::shared_ptr<Host> makeHost(Dictionary extra = {}, CGRect frame = CGRectMake(40, 40, 60, 20),
        const char* className = "QXMarkupPopoverHostView")
    {
        Dictionary info {
            {"nsClass", Value(QXClass(className))},
            {"qxValueKey", Value("presented")},
            {"qxPresentationContent", Value(content())},
        };
        // Entries from `extra` go in last and therefore replace a default with the same key. The
        // failing-content row uses this to swap out `qxPresentationContent`; other tests add keys
        // such as `qxPinnedKey`.
        for (const auto& entry : extra)
            info.set(entry.key, entry.value);
        auto made = vlObjectFromInfo<Host>(QXInfo::infoWithDictionary(Value(info)), className);
        platform::check(made.ok(), made ? "host" : made.error().message.c_str());
        (*made)->setFrame(frame);
        return *made;
    }
    // The host placed in `parent` (the window's content by default) and bound to the model, which delivers its value.
    void place(const std::shared_ptr<QXMarkupPopoverHostView>& host, View* parent = nullptr)
    {
        (parent ? *parent : *window->contentView()).addSubview(host);
        // The host joins the view tree before the model is attached, because attaching delivers
        // the current value at once. With `presented` already true, a host without a window could
        // not present and would write false back.
        vlAttachViewsToModel(*host, model);
    }
    // Gives null both when the host has no popover and when it has one that is no longer shown, so
    // a test can use the result as a plain yes or no. Tests that must tell the two apart ask
    // host.popover() directly.
    std::shared_ptr<TNQXMarkupPopoverWindow> shown(const QXMarkupPopoverHostView& host)
    {
        auto popover = std::dynamic_pointer_cast<TNQXMarkupPopoverWindow>(host.popover());
        return popover && popover->isShown() ? popover : nullptr;
    }
    // A left click in the window whose mouse-down runs `during`.
    void clickWhile(const std::function<void()>& during)
    {
        class Pressed : public View {
        public:
            using View::View;
            void mouseDown(const Event&) override { action(); }
            std::function<void()> action;
        };
        // The pad covers x 300 to 340 and y 200 to 240 of the window, so the click at (310, 210)
        // lands on it and `during` runs inside sendEvent, while the press is still being handled.
        // No release is sent: the button counts as down until mouseUp().
        auto pad = std::make_shared<Pressed>(CGRectMake(300, 200, 40, 40));
        pad->action = during;
        window->contentView()->addSubview(pad);
        auto& application = platform::appkit::Application::shared();
        application.sendEvent(Event::mouseEvent(EventType::LeftMouseDown, CGPointMake(310, 210), 0, 0, window->windowNumber(), 1, 1));
        pad->removeFromSuperview();
    }
    void mouseUp()
    {
        platform::appkit::Application::shared().sendEvent(
            Event::mouseEvent(EventType::LeftMouseUp, CGPointMake(10, 10), 0, 0, window->windowNumber(), 1, 0));
    }

    // Declared first and so destroyed last: the window and the model go away while the world is
    // still there.
    platform::testing::World world;
    std::shared_ptr<Presenting> model = std::make_shared<Presenting>();
    std::shared_ptr<Window> window;
};

} // namespace

TEST_F(PopoverHost, PresentsOnTrueAndDismissesOnceOnALaterFalse)
{
    auto host = makeHost();
    place(host);
    EXPECT_FALSE(host->popover()) << "a first false presents nothing";
    model->set(false);
    EXPECT_FALSE(host->popover());
    EXPECT_TRUE(model->presentedWrites.empty()) << "nor writes anything";

    model->set(true);
    auto popover = shown(*host);
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->targetView(), host);
    const auto held = std::dynamic_pointer_cast<QXWindow>(window)->popovers();
    EXPECT_EQ(std::count(held.begin(), held.end(), popover), 1) << "the QX window holds it";
    // Compares the popover pointer, so closing the old one and presenting a new one would fail
    // here even though something is shown.
    model->set(true);
    EXPECT_EQ(shown(*host), popover) << "a true while shown changes nothing";

    int hides = 0;
    // The callback holds a reference to the local `hides`, so the observer has to be removed
    // before the test returns. The ASSERT that could return early stands above this line.
    auto observer = platform::observation::NotificationCenter::defaultCenter().addObserver(
        TNQXMarkupPopoverShownDidChangeNotification, nullptr, nullptr, [&](const auto&) { ++hides; });
    model->set(false);
    model->set(false);
    EXPECT_FALSE(popover->isShown());
    EXPECT_EQ(hides, 1) << "dismissed once";
    // Both outcomes are accepted: no write at all, or a single false that matches what the model
    // already says.
    EXPECT_TRUE(model->presentedWrites.empty() || model->presentedWrites == std::vector<bool> {false});
    platform::observation::NotificationCenter::defaultCenter().removeObserver(observer);
}

// The host lies at y 800 in a 1000-point document seen through a 100-point viewport, so it starts
// out of view. The first value arrives on attaching and leaves the scroll position alone; a change
// to true afterwards scrolls.
TEST_F(PopoverHost, OnlyALaterTrueScrollsTheHostIntoView)
{
    auto scroll = platform::appkit::ScrollView::create(CGRectMake(0, 0, 200, 100));
    auto document = View::create(CGRectMake(0, 0, 200, 1000));
    scroll->setDocumentView(document);
    window->contentView()->addSubview(scroll);
    auto host = makeHost({}, CGRectMake(20, 800, 60, 20));
    model->presented = true;
    place(host, document.get());
    ASSERT_TRUE(shown(*host));
    EXPECT_EQ(scroll->contentView()->bounds().origin.y, 0) << "the first true presents where the host is";

    model->set(false);
    // Lets the dismissal finish, so the next true is a fresh presentation and not a repeat on a
    // popover still going away.
    world.runUntilIdle();
    model->set(true);
    ASSERT_TRUE(shown(*host));
    // The host ends at 800 + 20 = 820, and a 100-point viewport just reaches it at 820 − 100 =
    // 720, the smallest scroll that shows the whole host.
    EXPECT_EQ(scroll->contentView()->bounds().origin.y, 720) << "a later true brings the host into view first";
}

TEST_F(PopoverHost, AttachesToItsBoundsOrAOnePointRectangle)
{
    struct Row {
        const char* name;
        CGRect frame;
        CGSize target;
    };
    const Row rows[] = {
        {"a sized host", CGRectMake(40, 40, 60, 20), CGSizeMake(60, 20)},
        {"no width", CGRectMake(40, 40, 0, 20), CGSizeMake(1, 1)},
        {"no height", CGRectMake(40, 40, 60, 0), CGSizeMake(1, 1)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto host = makeHost({}, row.frame);
        model->presented = true;
        place(host);
        auto popover = shown(*host);
        ASSERT_TRUE(popover);
        // One zero side is enough to replace both: a 60 × 0 host gives a 1 × 1 target, not 60 × 1.
        const CGRect target = popover->targetScreenRect();
        EXPECT_EQ(target.size.width, row.target.width);
        EXPECT_EQ(target.size.height, row.target.height);
        // Converting to a null view gives window coordinates, which the window then moves to the
        // screen. The 1 × 1 rectangle is there for its origin; its size is not compared.
        const CGRect hostOnScreen = window->convertRectToScreen(host->convertRectToView(CGRectMake(0, 0, 1, 1), nullptr));
        EXPECT_EQ(target.origin.x, hostOnScreen.origin.x) << "at the host's origin";
        host->removeFromSuperview();
        world.runUntilIdle();
        // The rows share one model, so the value is reset for the next host. This happens after
        // the old host has left and the loop has drained, and without modelChanged().
        model->presented = false;
    }
}

TEST_F(PopoverHost, InAStatusBarButtonAttachesToTheButtonsBottomEdge)
{
    auto bar = Window::create<platform::appkit::StatusBarWindow>(CGRectMake(1000, 876, 40, 24));
    bar->orderFront();
    auto button = std::make_shared<platform::appkit::StatusBarButton>(CGRectMake(4, 2, 30, 20));
    bar->contentView()->addSubview(button);
    auto host = makeHost({}, CGRectMake(5, 5, 10, 10));
    model->presented = true;
    place(host, button.get());
    auto popover = shown(*host);
    ASSERT_TRUE(popover);
    // The button sits at (4, 2) in a bar at (1000, 876), which gives (1004, 878) on screen. The
    // width is the button's 30 and the height is 0, an edge rather than an area. The host's own 10
    // × 10 frame has no part in the result.
    EXPECT_TRUE(CGRectEqualToRect(popover->targetScreenRect(), CGRectMake(1004, 878, 30, 0)));
    EXPECT_EQ(popover->parentWindow(), bar);
}

TEST_F(PopoverHost, DetachedOpensAtTheFirstScreensTopRightWithoutATarget)
{
    auto host = makeHost({{"qxPopoverDetachedKey", Value("detached")}});
    model->detached = true;
    model->presented = true;
    place(host);
    auto popover = shown(*host);
    ASSERT_TRUE(popover);
    EXPECT_FALSE(popover->hasTarget());
    EXPECT_EQ(popover->parentWindow(), window);
    // The 12-point margin is measured from the popover's body, not from its window frame, so the
    // frame is converted before its top right corner is compared with the screen's visible area.
    const CGRect body = popover->bodyForFrame(popover->frame());
    const CGRect visible = Screen::screens().front()->visibleFrame();
    EXPECT_EQ(CGRectGetMaxX(body), CGRectGetMaxX(visible) - 12);
    EXPECT_EQ(CGRectGetMaxY(body), CGRectGetMaxY(visible) - 12);
}

TEST_F(PopoverHost, OnlyAPinnedKeyLetsThePopoverTearOffAndMove)
{
    for (bool pinnable : {false, true}) {
        SCOPED_TRACE(pinnable ? "with a pinned key" : "without one");
        auto host = makeHost(pinnable ? Dictionary {{"qxPinnedKey", Value("pinned")}} : Dictionary {});
        model->presented = true;
        place(host);
        auto popover = shown(*host);
        ASSERT_TRUE(popover);
        EXPECT_EQ(popover->canTearOff(), pinnable);
        EXPECT_EQ(popover->pinOnTearOff(), pinnable);
        EXPECT_EQ(popover->isMovableByWindowBackground(), pinnable);
        host->removeFromSuperview();
        world.runUntilIdle();
        model->presented = false;
    }
}

// Each row stores a pin, presents, then changes the popover's state as a user would. Pinning
// writes true over an absent or false pin, returning to attached writes false over true, and
// tearing off with no stored pin writes nothing.
TEST_F(PopoverHost, PinningWritesTheModelByItsRules)
{
    struct Row {
        const char* name;
        std::optional<bool> stored;
        int state;
        std::vector<bool> writes;
    };
    const Row rows[] = {
        {"absent, pinned: written", std::nullopt, QXPopover::kStatePinned, {true}},
        {"absent, torn off: not written", std::nullopt, QXPopover::kStateTornOff, {}},
        {"false, pinned: written", false, QXPopover::kStatePinned, {true}},
        {"true, back attached: written", true, QXPopover::kStateAttached, {false}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        model->pinned = row.stored;
        model->pinnedWrites.clear();
        auto host = makeHost({{"qxPinnedKey", Value("pinned")}});
        // Set again on each pass, since an unpinned host that leaves its window at the end of a
        // row writes false.
        model->presented = true;
        place(host);
        auto popover = shown(*host);
        ASSERT_TRUE(popover);
        // An absent pin counts as false for the starting state, although the writing rules treat
        // the two differently.
        EXPECT_EQ(popover->state(), row.stored.value_or(false) ? QXPopover::kStatePinned : QXPopover::kStateAttached)
            << "the popover starts as the model says";
        // The user's change, from the popover's side.
        popover->setState(row.state);
        EXPECT_EQ(model->pinnedWrites, row.writes);
        EXPECT_EQ(popover->state(), row.state) << "the write's echo does not move the popover back";
        host->removeFromSuperview();
        world.runUntilIdle();
    }
}

TEST_F(PopoverHost, AModelThatPinsPinsTheShownPopover)
{
    auto host = makeHost({{"qxPinnedKey", Value("pinned")}});
    model->presented = true;
    place(host);
    auto popover = shown(*host);
    ASSERT_TRUE(popover);
    // Assigned to the field, so `pinnedWrites` stays empty unless the popover's state change is
    // sent back through the key.
    model->pinned = true;
    model->modelChanged();
    EXPECT_EQ(popover->state(), QXPopover::kStatePinned);
    EXPECT_TRUE(model->pinnedWrites.empty()) << "no echo back into the model";
}

TEST_F(PopoverHost, ASelfHideWritesFalseAndTheClosingClickDoesNotReopen)
{
    auto host = makeHost();
    model->presented = true;
    place(host);
    auto popover = shown(*host);
    ASSERT_TRUE(popover);

    // The popover closes during a left mouse-down (the click outside it).
    clickWhile([&] { popover->setShown(false); });
    EXPECT_FALSE(model->presented) << "the hide is written back";
    EXPECT_FALSE(host->popover());
    EXPECT_TRUE(host->suppressPresentUntilMouseUp());

    // The same click reaches the control that opens the popover.
    model->set(true);
    EXPECT_FALSE(host->popover()) << "not reopened by the click that closed it";
    EXPECT_FALSE(model->presented) << "and the model says so";
    world.runUntilIdle();
    // Shown and visible are separate: the popover stops being shown at once, but its window may
    // stay up until the loop runs.
    EXPECT_FALSE(popover->isVisible()) << "taken down once the run loop turned";
    model->set(true);
    EXPECT_FALSE(host->popover()) << "still refused while the button is down";

    // The release and a drained loop both come before the next true; that is the point from which
    // the host presents again.
    mouseUp();
    world.runUntilIdle();
    model->set(true);
    EXPECT_TRUE(shown(*host)) << "a later click opens it";
}

TEST_F(PopoverHost, APresentationThatCannotShowWritesFalseBack)
{
    struct Row {
        const char* name;
        bool inWindow;
        Dictionary extra;
    };
    const Row rows[] = {
        {"no window to present from", false, {}},
        {"content that builds nothing", true,
            {{"qxPresentationContent", Value(Dictionary {{"qxClass", Value("NoSuchViewClass")}})}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto host = makeHost(row.extra);
        auto holder = View::create(CGRectMake(0, 0, 100, 100));
        if (row.inWindow)
            window->contentView()->addSubview(holder);
        holder->addSubview(host);
        vlAttachViewsToModel(*host, model);
        // Cleared after attaching, so the expected single false is the answer to the set(true)
        // below. That write also leaves `presented` false for the next row.
        model->presentedWrites.clear();
        model->set(true);
        EXPECT_FALSE(host->popover());
        EXPECT_FALSE(model->presented) << "nothing shows, so the model does not say so";
        EXPECT_EQ(model->presentedWrites, std::vector<bool> {false});
        holder->removeFromSuperview();
        world.runUntilIdle();
    }
}

// Leaving the window and hiding both close an unpinned popover, but only leaving writes false;
// after hiding, the model still says presented. A pinned popover survives both and nothing is
// written.
TEST_F(PopoverHost, LeavingTheWindowOrHidingTearsDownAnUnpinnedPopoverOnly)
{
    struct Row {
        const char* name;
        bool pinned;
        bool hide;  // else leave the window
        bool popoverStays;
        bool written;
    };
    const Row rows[] = {
        {"unpinned, leaves the window", false, false, false, true},
        {"unpinned, hidden", false, true, false, false},
        {"pinned, leaves the window", true, false, true, false},
        {"pinned, hidden", true, true, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        model->pinned = row.pinned;
        auto host = makeHost({{"qxPinnedKey", Value("pinned")}});
        model->presented = true;
        model->presentedWrites.clear();
        place(host);
        auto popover = shown(*host);
        ASSERT_TRUE(popover);
        if (row.hide)
            host->setHidden(true);
        else
            host->removeFromSuperview();
        EXPECT_EQ(popover->isShown(), row.popoverStays);
        EXPECT_EQ(!model->presentedWrites.empty(), row.written);
        host->removeFromSuperview();
        // A pinned popover outlives its host here, so it is closed by hand or it would still be
        // open during the next row.
        popover->close();
        world.runUntilIdle();
    }
}

// The notice carries a model, and the host answers when it is its own. The look is put off to the
// next turn of the loop, so several notices before then count as one.
TEST_F(PopoverHost, TheLookAtNoticeBringsAPinnedPopoverForwardOncePerTurn)
{
    model->pinned = true;
    auto host = makeHost({{"qxPinnedKey", Value("pinned")}});
    model->presented = true;
    place(host);
    auto popover = shown(*host);
    ASSERT_TRUE(popover);
    ASSERT_EQ(popover->state(), QXPopover::kStatePinned);
    auto& centre = platform::observation::NotificationCenter::defaultCenter();
    centre.post(QXMarkupPopoverLookAtPinnedNotification, std::make_shared<Presenting>());
    world.runUntilIdle();
    EXPECT_EQ(popover->lookAtMeCount(), 0) << "another model's notice";
    centre.post(QXMarkupPopoverLookAtPinnedNotification, model);
    centre.post(QXMarkupPopoverLookAtPinnedNotification, model);
    EXPECT_EQ(popover->lookAtMeCount(), 0) << "on the next turn";
    world.runUntilIdle();
    EXPECT_EQ(popover->lookAtMeCount(), 1) << "two notices in one turn look once";

    // Back in the attached state the popover ignores the notice, so the count stays at the 1
    // reached above.
    popover->setState(QXPopover::kStateAttached);
    centre.post(QXMarkupPopoverLookAtPinnedNotification, model);
    world.runUntilIdle();
    EXPECT_EQ(popover->lookAtMeCount(), 1) << "an attached popover is where it belongs";
}

TEST_F(PopoverHost, TheTouchVariantTapsOpenAndClosedAndNeverWritesBack)
{
    // Set before the host is made, because the recogniser depends on the version: the host built
    // under 26 at the end has none.
    platform::system::OperatingSystemVersion::setCurrent(platform::system::OperatingSystemVersion {27, 0, 0});
    auto host = makeHost<QXMarkupTouchExpansionHostView>({}, CGRectMake(40, 40, 60, 20), "QXMarkupTouchExpansionHostView");
    auto face = makeHost<QXMarkupPresentationHostView>({}, CGRectMake(0, 0, 10, 10), "QXMarkupPresentationHostView");
    host->addSubview(face);
    place(host);
    const auto& tap = host->tapRecognizer();
    ASSERT_TRUE(tap);
    EXPECT_EQ(tap->name(), QXMarkupTouchExpansionHostView::kTapRecognizerName);
    EXPECT_EQ(tap->buttonMask(), 0u);
    EXPECT_EQ(tap->allowedTouchTypes(), uint32_t(platform::appkit::kTouchTypeMaskDirect));

    // The model's value is false at this point, so it is the tap itself that opens the popover.
    // tap() returns whether the touch was taken.
    EXPECT_TRUE(tap->tap({}));
    auto popover = shown(*host);
    ASSERT_TRUE(popover) << "a tap opens it";
    // Cleared between the taps, so the check below covers the closing tap alone.
    model->presentedWrites.clear();
    EXPECT_TRUE(tap->tap({}));
    EXPECT_FALSE(popover->isShown()) << "a second tap closes it";
    EXPECT_TRUE(model->presentedWrites.empty()) << "and nothing is written back";

    face->vlHelper().setLocked(true);
    EXPECT_FALSE(tap->tap({})) << "a locked face takes no taps";
    EXPECT_FALSE(shown(*host));
    EXPECT_FALSE(tap->tap({.direct = false})) << "nor are indirect touches taken";
    auto inner = std::make_shared<platform::appkit::ClickGestureRecognizer>(nullptr);
    face->addGestureRecognizer(inner);
    // True means the recogniser inside the face has to wait until the host's tap has failed. The
    // tap is never asked to wait for itself.
    EXPECT_TRUE(host->gestureRecognizerShouldBeRequiredToFailByGestureRecognizer(*tap, *inner)) << "a control inside waits";
    EXPECT_FALSE(host->gestureRecognizerShouldBeRequiredToFailByGestureRecognizer(*tap, *tap));

    platform::system::OperatingSystemVersion::setCurrent(platform::system::OperatingSystemVersion {26, 0, 0});
    auto older = makeHost<QXMarkupTouchExpansionHostView>({}, CGRectMake(40, 40, 60, 20), "QXMarkupTouchExpansionHostView");
    EXPECT_FALSE(older->tapRecognizer()) << "no recogniser before 27";
}

TEST_F(PopoverHost, APointerSelectionOfItsModelLooksAtThePinnedPopoverAKeySelectionNever)
{
    // Held until the end of the test, as the selection calls below work on the model registered
    // here.
    auto scope = QXScope::registerScopeForRoot(*model);
    auto select = [&](bool selected) {
        if (selected)
            model->selection()->selectAsAnchor(model->uid());
        else
            model->selection()->clear();
    };
    // Selected before the host exists, so its first update already finds a selected model. That
    // must not count as a new selection.
    select(true);
    model->pinned = true;
    auto host = makeHost({{"qxPinnedKey", Value("pinned")}});
    model->presented = true;
    place(host);
    auto popover = shown(*host);
    ASSERT_TRUE(popover);
    ASSERT_EQ(popover->state(), QXPopover::kStatePinned);
    world.runUntilIdle();
    EXPECT_EQ(popover->lookAtMeCount(), 0) << "the first update never looks";

    select(false);
    // Lets the host see the model unselected, so that the next update finds a change. The second
    // of the two updates inside the click finds none, which keeps the count at one.
    host->vlUpdateCustom();
    clickWhile([&] {
        select(true);
        host->vlUpdateCustom();
        host->vlUpdateCustom();
    });
    world.runUntilIdle();
    EXPECT_EQ(popover->lookAtMeCount(), 1) << "a click's selection looks, once";

    class Keyed : public View {
    public:
        using View::View;
        // Without this the view could not become first responder and the key event would not reach
        // keyDown().
        bool acceptsFirstResponder() const override { return true; }
        void keyDown(const Event&) override { action(); }
        std::function<void()> action;
    };
    auto keys = std::make_shared<Keyed>(CGRectMake(0, 0, 10, 10));
    keys->action = [&] {
        // The same change from unselected to selected as in the click, but made while a key press
        // is being handled. The count therefore stays at the click's 1.
        select(true);
        host->vlUpdateCustom();
    };
    window->contentView()->addSubview(keys);
    ASSERT_TRUE(window->makeFirstResponder(keys));
    select(false);
    host->vlUpdateCustom();
    platform::appkit::Application::shared().sendEvent(
        Event::keyEvent(EventType::KeyDown, {}, 0, 0, window->windowNumber(), "j", "j", false, 38));
    world.runUntilIdle();
    EXPECT_EQ(popover->lookAtMeCount(), 1) << "a key's selection follows the keyboard";
    (void)scope;
}
