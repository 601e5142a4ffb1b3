// FarunitHostWindowTests: the editor window's behaviour, Escape pressed twice, plug-in windows tied to their unit
// within 0.01 s of a click and ordered out with its last editor window, and the application-wide hooks.
#include "FarunitHostWindow.h"
#include "HostEditorTestSupport.h"

#include "VLAUDebugLogger.h"
#include "ZLLogCapture.h"

#include "platform/AppKit/Application.h"
#include "platform/System/PrivateSymbols.h"

#include <unistd.h>

using namespace hosteditor::testing;
using namespace std::chrono_literals;
using platform::appkit::Application;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::View;
using platform::appkit::Window;
using platform::appkit::WindowOrderingMode;

namespace {

// A host window that records what it hands back instead of needing a marshal.
class RecordingHostWindow : public FarunitHostWindow {
public:
    using FarunitHostWindow::FarunitHostWindow;
    std::vector<EventType> handedBack;

protected:
    void handBackEvent(const Event& event) override { handedBack.push_back(event.type); }
};

// A control that takes the focus.
class Field : public View {
public:
    Field() : View(CGRectMake(10, 10, 100, 20)) { }
    bool acceptsFirstResponder() const override { return true; }
};

// A view that opens a panel of the plug-in's when clicked, as a plug-in's pop-up does.
class OpensPanel : public View {
public:
    OpensPanel() : View(CGRectMake(0, 0, 300, 200)) { }
    // Lets a click reach mouseDown even when this window is not the key window, so the tests need
    // not make it key first.
    bool acceptsFirstMouse(const Event*) const override { return true; }
    void mouseDown(const Event&) override
    {
        panel = Window::create<platform::appkit::Panel>(CGRectMake(50, 50, 120, 80));
        panel->orderFront();
    }
    std::shared_ptr<Window> panel;
};

class HostWindowTest : public HostEditorTest {
protected:
    void SetUp() override
    {
        HostEditorTest::SetUp();
        FarunitHostInstallHostWindowHooks();
    }
    void TearDown() override
    {
        // Processors are invalidated before the base class is torn down, while the world they were
        // made in still stands.
        for (auto& processor : m_processors)
            processor->invalidate();
        HostEditorTest::TearDown();
    }

    std::shared_ptr<FarunitHostProcessor> processor()
    {
        // Creation is answered through a callback that writes to this local by reference, so the
        // function must not return before the answer has come. −1 stands for no answer yet; the
        // wait ends once it is replaced, and 0 is the success expected.
        int32_t status = -1;
        auto made = FarunitHostProcessor::create(
            std::make_shared<VLAURegistration>(VLAUDescriptor::unitWithUid("aufx.TnTs.gain"),
                // The receive port's name is per user, not per process: a uuid of this process's own.
                "window-" + std::to_string(::getpid()) + "-" + std::to_string(m_processors.size())),
            48000, 2, std::nullopt, [&status](std::shared_ptr<VLAUInitialState>, int32_t answer) { status = answer; },
            {});
        m_world.runUntil([&] { return status != -1; });
        EXPECT_EQ(status, 0);
        // Listed for TearDown. The list's length also goes into the next unit's name, so two
        // processors of one test get different names: the suffix is 0 for the first and 1 for the
        // second.
        m_processors.push_back(made);
        return made;
    }
    std::shared_ptr<RecordingHostWindow> hostWindow(std::shared_ptr<FarunitHostProcessor> unit,
        std::shared_ptr<View> content = nullptr)
    {
        auto window = Window::create<RecordingHostWindow>(CGRectMake(100, 100, 300, 200),
            platform::appkit::kWindowStyleMaskTitled | platform::appkit::kWindowStyleMaskClosable
                | platform::appkit::kWindowStyleMaskResizable);
        if (content)
            window->setContentView(content);
        // The processor is attached before the window is shown, because showing it is what tells
        // the unit that its interface is visible. With a null unit the result is an editor window
        // tied to nothing.
        FarunitHostWindowSetProcessor(*window, std::move(unit));
        window->orderFront();
        return window;
    }
    static void send(Window& window, EventType type, uint16_t keyCode = 0, uint64_t flags = 0)
    {
        Event event = type == EventType::KeyUp || type == EventType::KeyDown
            ? Event::keyEvent(type, {}, flags, 0, window.windowNumber(), "", "", false, keyCode)
            : Event::mouseEvent(type, CGPointMake(20, 20), flags, 0, window.windowNumber(), 1, 1);
        // Sent through the application, not straight to the window, so the event takes the route
        // of real input. Mouse events land at (20, 20), inside the 300 × 200 content.
        Application::shared().sendEvent(event);
    }

    std::vector<std::shared_ptr<FarunitHostProcessor>> m_processors;
};

} // namespace

TEST_F(HostWindowTest, TheEditorWindowIsBorderlessAlwaysVisibleAndTellsItsUnitWhenShown)
{
    auto unit = processor();
    auto window = hostWindow(unit);
    // hostWindow() asks for a titled, closable and resizable window; the class puts its own mask
    // in place of that one.
    EXPECT_EQ(window->styleMask(), platform::appkit::kWindowStyleMaskFullSizeContentView);
    EXPECT_EQ(window->collectionBehavior(), 65u);
    EXPECT_FALSE(window->isOpaque());
    EXPECT_FALSE(window->hasShadow());
    EXPECT_FALSE(window->isMovable());
    EXPECT_TRUE(window->worksWhenModal());
    EXPECT_TRUE(window->canBecomeKeyWindow());
    EXPECT_TRUE(window->canBecomeMainWindow());

    struct Frame {
        CGRect in;
        CGRect out;
    };
    // A frame far off the screen is returned untouched, so the window is not pulled back into
    // view, while a zero rectangle is raised to 20 × 20.
    for (const Frame& row : {Frame {CGRectMake(-500, 3000, 300, 200), CGRectMake(-500, 3000, 300, 200)},
             Frame {CGRectZero, CGRectMake(0, 0, 20, 20)}}) {
        SCOPED_TRACE(row.in.origin.x);
        EXPECT_EQ(window->constrainFrameRect(row.in, nullptr), row.out);
    }

    auto sheet = Window::create(CGRectMake(0, 0, 100, 50));
    window->beginSheet(sheet);
    window->setLevel(5);
    // A sheet that is already attached follows its parent's level and stays one above it: 5 gives
    // 6.
    EXPECT_EQ(sheet->level(), 6);

    // orderOut() tells the unit that its interface is hidden yet leaves the window on screen,
    // which is why the two checks differ. Ordering the window above makes the unit visible again,
    // and ordering it out through orderWindow() reports it hidden as well.
    window->orderOut();
    EXPECT_FALSE(unit->isVisibleUI());
    EXPECT_TRUE(window->isVisible());
    window->orderWindow(WindowOrderingMode::Above, 0);
    EXPECT_TRUE(unit->isVisibleUI());
    window->orderWindow(WindowOrderingMode::Out, 0);
    EXPECT_FALSE(unit->isVisibleUI());

    // The system's own scale is noted first, to show that an empty value removes the forced 3 and
    // brings it back.
    const CGFloat system = window->backingScaleFactor();
    window->setForcedBackingScaleFactor(3);
    EXPECT_EQ(window->backingScaleFactor(), 3);
    window->setForcedBackingScaleFactor(std::nullopt);
    EXPECT_EQ(window->backingScaleFactor(), system);
    window->endSheet(sheet);
}

TEST_F(HostWindowTest, EscapeGoesOnAtOnceWithNothingFocusedElseAtTheSecondPressWithTheFocusUnmoved)
{
    struct Row {
        const char* name;
        // Each step: 'F' focus the first field, 'G' the second, '0' no focus, 'E' an Escape key-up, 'K' another key-up.
        const char* steps;
        size_t handedBack;
        bool focusedAtEnd;
    };
    // In \"FEGE\" the focus moves after the first Escape, so the next one finds another field and
    // counts as a first press again; in \"FEKE\" the key between has the same effect. \"FEE\"
    // meets the same field twice, so one event is handed back and the focus is given up.
    const Row rows[] = {
        {"nothing focused", "0E", 1, false},
        {"first Escape stays with the field", "FE", 0, true},
        {"second Escape with the focus unmoved", "FEE", 1, false},
        {"the focus moved in between", "FEGE", 0, true},
        {"another key in between", "FEKE", 0, true},
        {"a third Escape after the hand-back goes on only after a fourth", "FEEE", 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto content = View::create(CGRectMake(0, 0, 300, 200));
        auto first = std::make_shared<Field>();
        auto second = std::make_shared<Field>();
        content->addSubview(first);
        content->addSubview(second);
        auto window = hostWindow(nullptr, content);
        for (const char* step = row.steps; *step; ++step) {
            switch (*step) {
            case 'F': window->makeFirstResponder(first); break;
            case 'G': window->makeFirstResponder(second); break;
            case '0': window->makeFirstResponder(nullptr); break;
            case 'E': send(*window, EventType::KeyUp, 53); break;
            case 'K': send(*window, EventType::KeyUp, 0); break;
            }
        }
        EXPECT_EQ(window->handedBack.size(), row.handedBack);
        // With no view focused the window is its own first responder, so a different responder
        // means that a field still holds the focus.
        EXPECT_EQ(window->firstResponder().get() != window.get(), row.focusedAtEnd);
        for (EventType type : window->handedBack)
            EXPECT_EQ(type, EventType::KeyUp);
    }
}

TEST_F(HostWindowTest, APanelOpenedByAClickIsTiedToTheUnitWithinATenthOfASecondAndLeavesWithItsEditor)
{
    auto unit = processor();
    auto opener = std::make_shared<OpensPanel>();
    auto window = hostWindow(unit, opener);
    window->setLevel(3);
    auto child = Window::create(CGRectMake(0, 0, 50, 50));
    window->addChildWindow(child, WindowOrderingMode::Above);

    send(*window, EventType::LeftMouseDown);
    ASSERT_TRUE(opener->panel);
    // Tying is deferred: right after the click the panel has no unit, and 10 ms later it has both
    // the unit and the editor window's level.
    EXPECT_FALSE(FarunitHostWindowProcessor(*opener->panel));
    m_world.advance(10ms);
    EXPECT_EQ(FarunitHostWindowProcessor(*opener->panel), unit);
    EXPECT_EQ(opener->panel->level(), 3);
    EXPECT_FALSE(FarunitHostWindowProcessor(*child));

    // A window that comes later than that, or after a click in a window of no unit, stays unbound.
    auto late = Window::create(CGRectMake(0, 0, 40, 40));
    m_world.advance(20ms);
    late->orderFront();
    m_world.advance(20ms);
    EXPECT_FALSE(FarunitHostWindowProcessor(*late));
    auto unbound = hostWindow(nullptr, std::make_shared<OpensPanel>());
    send(*unbound, EventType::LeftMouseDown);
    m_world.advance(20ms);
    // This also covers the panel opened by the click in the unbound window, which must have no
    // unit. The two windows known to be tied are left out.
    for (const auto& any : platform::appkit::applicationWindows()) {
        if (any != window && any != opener->panel) {
            EXPECT_FALSE(FarunitHostWindowProcessor(*any));
        }
    }

    // Closing the unit's editor window takes the panel with it; other windows stay.
    ASSERT_TRUE(opener->panel->isVisible());
    // This is the unit's one editor window, so closing it counts as closing the last, and the
    // panel tied to the same unit goes within the same call. `late` has no unit and is left alone.
    window->close();
    EXPECT_FALSE(opener->panel->isVisible());
    EXPECT_TRUE(late->isVisible());
}

TEST_F(HostWindowTest, AClickBringsAPluginsPanelForwardUnlessCommandIsHeld)
{
    struct Row {
        const char* name;
        uint64_t flags;
        bool broughtForward;
    };
    const Row rows[] = {
        {"a plain click", 0, true},
        {"a Command-click", platform::appkit::kEventModifierFlagCommand, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto panel = Window::create<platform::appkit::Panel>(CGRectMake(0, 0, 120, 80));
        panel->setContentView(View::create(CGRectMake(0, 0, 120, 80)));
        panel->orderFront();
        auto other = Window::create(CGRectMake(0, 0, 120, 80));
        other->orderFront();
        // A lower index is nearer the front. The panel has to start behind the other window, or
        // the check after the click would prove nothing.
        ASSERT_LT(other->orderedIndex(), panel->orderedIndex());
        // Delivered to the window itself: the platform's own click handling would bring it forward anyway.
        panel->sendEvent(Event::mouseEvent(EventType::LeftMouseDown, CGPointMake(10, 10), row.flags, 0,
            panel->windowNumber(), 1, 1));
        EXPECT_EQ(panel->orderedIndex() < other->orderedIndex(), row.broughtForward);
    }
}

TEST_F(HostWindowTest, TheHostStaysInTheBackgroundAndFindsWindowsByTheirOwnFrames)
{
    EXPECT_TRUE(FarunitHostWindowHooksInstalled());
    EXPECT_TRUE(Application::shared().isActive());
    // The logger is shared, so its setting is kept and put back once the message has been looked
    // for.
    const bool wasEnabled = VLAUDebugLogger::sharedLogger()->enabled();
    VLAUDebugLogger::sharedLogger()->setEnabled(true);
    ZLLogCapture log;
    // The call reports success even though the policy asked for is not the one set: Regular turns
    // into Accessory.
    ASSERT_TRUE(Application::shared().setActivationPolicy(platform::appkit::ActivationPolicy::Regular));
    EXPECT_EQ(Application::shared().activationPolicy(), platform::appkit::ActivationPolicy::Accessory);
    EXPECT_TRUE(log.contains("Preventing NSApplicationActivationPolicyRegular"));
    VLAUDebugLogger::sharedLogger()->setEnabled(wasEnabled);
    // Other policies pass unchanged.
    ASSERT_TRUE(Application::shared().setActivationPolicy(platform::appkit::ActivationPolicy::Prohibited));
    EXPECT_EQ(Application::shared().activationPolicy(), platform::appkit::ActivationPolicy::Prohibited);
    // The application object is shared, so the policy goes back to Accessory instead of staying at
    // Prohibited for whatever runs next.
    ASSERT_TRUE(Application::shared().setActivationPolicy(platform::appkit::ActivationPolicy::Accessory));

    auto back = Window::create(CGRectMake(1000, 1000, 200, 200));
    back->orderFront();
    auto front = Window::create(CGRectMake(1100, 1100, 200, 200));
    front->orderFront();
    // (1160, 1160) lies in all three windows; this small one is in front but ignores the mouse, so
    // the next one below is found. (1050, 1050) is outside `front`, which begins at 1100, and so
    // belongs to `back`.
    auto ignoring = Window::create(CGRectMake(1150, 1150, 20, 20));
    ignoring->setIgnoresMouseEvents(true);
    ignoring->orderFront();
    EXPECT_EQ(Window::windowNumberAtPoint(CGPointMake(1160, 1160)), front->windowNumber());
    EXPECT_EQ(Window::windowNumberAtPoint(CGPointMake(1050, 1050)), back->windowNumber());
}

TEST(HostDisplayName, NamesTheProcessOnlyWhenTheLaunchServicesMembersAreThere)
{
    using platform::system::PrivateSymbols;
    // The table of exported symbols is shared state, so the test starts from a reset and ends with
    // one.
    PrivateSymbols::reset();
    EXPECT_FALSE(FarunitHostSetApplicationDisplayName(""));
    EXPECT_FALSE(FarunitHostSetApplicationDisplayName("Tonara (FarunitHost)"));
    PrivateSymbols::setExported("_LSGetCurrentApplicationASN", true);
    PrivateSymbols::setExported("_LSSetApplicationInformationItem", true);
    // Two of the three names are not enough: without the key the call still fails.
    EXPECT_FALSE(FarunitHostSetApplicationDisplayName("Tonara (FarunitHost)"));
    PrivateSymbols::setExported("_kLSDisplayNameKey", true);
    EXPECT_FALSE(FarunitHostSetApplicationDisplayName(""));
    EXPECT_TRUE(FarunitHostSetApplicationDisplayName("Tonara (FarunitHost)"));
    EXPECT_EQ(Application::shared().localizedName(), "Tonara (FarunitHost)");
    PrivateSymbols::reset();
}
