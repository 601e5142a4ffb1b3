// FarunitHostWindowObserversTests: the pointer tracking's enter and exit events (the 1/120 s gap, a step back in
// time, menus, held buttons, window order, transparent windows), the plug-ins' windows kept visible, sheets above
// their parents and modal windows above the rest.
#include "FarunitHostWindow.h"
#include "FarunitHostWindowObservers.h"
#include "HostEditorTestSupport.h"

#include "platform/AppKit/Application.h"
#include "platform/Observation/NotificationCenter.h"

using namespace hosteditor::testing;
using namespace std::chrono_literals;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::Window;
using platform::observation::NotificationCenter;

namespace {

std::vector<std::string>* s_heard = nullptr;

void hear(const std::string& name, const Event& event)
{
    if (!s_heard || (event.type != EventType::MouseEntered && event.type != EventType::MouseExited))
        return;
    s_heard->push_back(name + (event.type == EventType::MouseEntered ? "+" : "-"));
}

class NamedWindow : public Window {
public:
    NamedWindow(Key key, CGRect rect, std::string name) : Window(key, rect, 0), m_name(std::move(name)) { }
    void sendEvent(const Event& event) override
    {
        hear(m_name, event);
        Window::sendEvent(event);
    }

private:
    std::string m_name;
};

class NamedGuestWindow : public VLAURemoteGuestWindow {
public:
    NamedGuestWindow(Key key, CGRect rect, std::string name) : VLAURemoteGuestWindow(key, rect), m_name(std::move(name)) { }
    void sendEvent(const Event& event) override
    {
        hear(m_name, event);
        if (event.type == EventType::MouseEntered || event.type == EventType::MouseExited)
            lastLocation = event.locationInWindow;
        VLAURemoteGuestWindow::sendEvent(event);
    }
    CGPoint lastLocation {};

private:
    std::string m_name;
};

class ObserversTest : public HostEditorTest {
protected:
    void SetUp() override
    {
        HostEditorTest::SetUp();
        s_heard = &m_heard;
        m_observers = FarunitHostWindowObservers::install([this](const std::shared_ptr<Window>& window) {
            m_closed.push_back(window.get());
        });
    }
    void TearDown() override
    {
        m_observers.reset();
        s_heard = nullptr;
        HostEditorTest::TearDown();
    }
    std::vector<std::string> take()
    {
        auto heard = std::move(m_heard);
        m_heard.clear();
        return heard;
    }

    std::shared_ptr<FarunitHostWindowObservers> m_observers;
    std::vector<std::string> m_heard;
    std::vector<const Window*> m_closed;
};

} // namespace

TEST_F(ObserversTest, ThePointerGivesTheWindowsUnderItEnterAndExitEvents)
{
    auto a = Window::create<NamedWindow>(CGRectMake(0, 0, 100, 100), "A");
    auto b = Window::create<NamedWindow>(CGRectMake(50, 50, 100, 100), "B");   // Same level, higher number.
    auto guest = Window::create<NamedGuestWindow>(CGRectMake(300, 300, 100, 100), "G");
    guest->setLevel(2);
    // A transparent window of the host's own over the guest window lets the pointer through.
    auto glass = VLAURemoteGuestWindow::createServiceWindow(CGRectMake(280, 280, 200, 200), 0);
    glass->setBackgroundColor(platform::graphics::Color::clear());
    glass->setLevel(3);
    for (const auto& window : std::vector<std::shared_ptr<Window>> {a, b, guest, glass})
        window->orderFront();

    struct Row {
        const char* name;
        CGPoint at;
        double time;
        char before;   // 'M' a menu begins, 'm' it ends, 'P' the button is pressed, 'p' released, 0 nothing
        std::vector<std::string> heard;
    };
    const Row rows[] = {
        {"the first move is always handled", {10, 10}, 1.000, 0, {"A+"}},
        {"5 ms later: dropped", {60, 60}, 1.005, 0, {}},
        {"a step back in time is handled; the higher number wins a tie", {60, 60}, 0.900, 0, {"A-", "B+"}},
        {"the same point again", {60, 60}, 2.000, 0, {}},
        {"within the same window", {70, 70}, 2.000, 0, {}},
        {"a menu opens: the window is left", {75, 75}, 2.100, 'M', {"B-"}},
        {"while the menu is open nothing enters", {80, 80}, 2.200, 0, {}},
        {"the menu closed", {85, 85}, 2.300, 'm', {"B+"}},
        {"dragging leaves the window once", {90, 90}, 2.400, 'P', {"B-"}},
        {"and then nothing", {95, 95}, 2.500, 0, {}},
        {"released", {96, 96}, 2.600, 'p', {"B+"}},
        {"exit before enter; the transparent window is passed over", {310, 310}, 2.700, 0, {"B-", "G+"}},
        {"nowhere", {1000, 1000}, 2.800, 0, {"G-"}},
        {"just past the gap after the last: handled", {320, 320}, 2.809, 0, {"G+"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        switch (row.before) {
        case 'M': NotificationCenter::defaultCenter().post(kMenuDidBeginTrackingNotification); break;
        case 'm': NotificationCenter::defaultCenter().post(kMenuDidEndTrackingNotification); break;
        case 'P': platform::appkit::Pointer::press(0); break;
        case 'p': platform::appkit::Pointer::release(0); break;
        }
        m_observers->handlePointerMove(row.at, row.time, 0);
        EXPECT_EQ(take(), row.heard);
    }
    // Events are in the receiving window's coordinates.
    EXPECT_EQ(guest->lastLocation, (CGPoint {20, 20}));
    EXPECT_EQ(m_observers->menuTrackingDepth(), 0);
    m_world.runUntilIdle();
}

TEST_F(ObserversTest, MovesReachTheTrackingFromOutsideAndInsideTheHost)
{
    auto a = Window::create<NamedWindow>(CGRectMake(200, 200, 100, 100), "A");
    a->orderFront();
    // Outside the host's windows the global monitor hears the move.
    platform::appkit::Pointer::moveTo(CGPointMake(500, 500));
    m_world.runUntilIdle();
    EXPECT_EQ(m_observers->hoveredWindow(), nullptr);
    // A move inside one of its windows, in that window's coordinates, passes on unchanged and is tracked in screen ones.
    Event inside = Event::mouseEvent(EventType::MouseMoved, CGPointMake(10, 10), 0, 5, a->windowNumber(), 0, 0);
    auto passed = Event::passLocalMonitors(inside);
    ASSERT_TRUE(passed);
    EXPECT_EQ(passed->locationInWindow, inside.locationInWindow);
    EXPECT_EQ(take(), (std::vector<std::string> {"A+"}));
    EXPECT_EQ(m_observers->hoveredWindow(), a);
    // Without a window the local monitor lets the event by untracked.
    EXPECT_TRUE(Event::passLocalMonitors(Event::mouseEvent(EventType::MouseMoved, CGPointMake(900, 900), 0, 6, 0, 0, 0)));
    EXPECT_EQ(m_observers->hoveredWindow(), a);
    // A hovered window that goes stops being hovered without an exit.
    a.reset();
    EXPECT_EQ(m_observers->hoveredWindow(), nullptr);
    EXPECT_TRUE(take().empty());
}

TEST_F(ObserversTest, PluginWindowsStayVisibleSheetsSitAboveTheirParentsAndModalWindowsRise)
{
    auto parent = Window::create(CGRectMake(0, 0, 300, 200));
    parent->setLevel(4);
    parent->orderFront();
    auto sheet = Window::create(CGRectMake(0, 0, 100, 50));
    parent->beginSheet(sheet);
    auto other = Window::create(CGRectMake(0, 0, 100, 50));
    other->setHidesOnDeactivate(true);

    // An editor window coming on screen changes nothing.
    auto editor = Window::create<FarunitHostWindow>(CGRectMake(0, 0, 200, 100));
    sheet->setLevel(0);
    editor->orderFront();
    EXPECT_TRUE(other->hidesOnDeactivate());
    EXPECT_EQ(sheet->level(), 0);

    auto panel = Window::create<platform::appkit::Panel>(CGRectMake(0, 0, 100, 50));
    panel->setHidesOnDeactivate(true);
    panel->orderFront();
    EXPECT_FALSE(other->hidesOnDeactivate());
    EXPECT_FALSE(panel->hidesOnDeactivate());
    EXPECT_EQ(sheet->level(), 5);
    parent->endSheet(sheet);

    struct Row {
        const char* name;
        platform::appkit::WindowLevel own;
        platform::appkit::WindowLevel expected;
    };
    const Row rows[] = {
        // The sheet, ended but still a window of the host, is the highest at 5.
        {"a modal window below the others rises to the top level", 0, 5},
        {"one already above all keeps its level", 9, 9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto modal = Window::create(CGRectMake(0, 0, 100, 50));
        modal->setLevel(row.own);
        auto session = platform::appkit::Application::shared().beginModalSessionForWindow(modal);
        EXPECT_EQ(modal->level(), row.expected);
        platform::appkit::Application::shared().endModalSession(session);
    }

    // Closing any window is reported to the service.
    panel->close();
    EXPECT_EQ(m_closed, (std::vector<const Window*> {panel.get()}));
}
