// HostedInputTests: the event's form between processes, and keys routed where key focus is in this process.
#include "platform/AppKit/Application.h"
#include "platform/AppKit/HostedInput.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"
#include "platform/QuartzCore/WindowServer.h"
#include "platform/System/EventTap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <unistd.h>

using namespace platform::appkit;

// Events are turned into bytes and back, damaged bytes are refused, keys are routed to a window's
// first responder, and a scroll makes the trip through the system's own event type. The first two
// tests need no window. The other two open windows, because routing depends on which window is key
// or named by a deferral, and a scroll's location is converted between window and screen by the
// window's number.
TEST(HostedInput, AnEventCrossesWhole)
{
    // The three events fill different parts of the form: fractional deltas and both phases, text
    // beyond ASCII with the repeat flag, and integers at both ends of the 64-bit range.
    Event scroll = Event::scrollEvent({12.5, -3}, 7, 1.5, -40, true, kEventPhaseChanged, kEventPhaseBegan);
    scroll.isDirectionInvertedFromDevice = true;
    scroll.modifierFlags = kEventModifierFlagShift;
    Event key = Event::keyEvent(EventType::KeyDown, {1, 2}, kEventModifierFlagCommand, 3.25, 9, "é", "e", true, kVK_ANSI_A);
    Event other = Event::otherEvent(EventType::ApplicationDefined, {}, 0, 0, 0, -3, INT64_MIN, INT64_MAX);
    for (const Event& event : {scroll, key, other}) {
        SCOPED_TRACE(int(event.type));
        auto back = HostedInput::decodeEvent(HostedInput::encodeEvent(event));
        ASSERT_TRUE(back);
        // Comparing the encoded bytes covers whatever the form carries, including the fields not
        // checked one by one below.
        EXPECT_EQ(HostedInput::encodeEvent(*back), HostedInput::encodeEvent(event));
        EXPECT_EQ(back->type, event.type);
        EXPECT_EQ(back->characters, event.characters);
        EXPECT_EQ(back->scrollingDeltaY, event.scrollingDeltaY);
        EXPECT_EQ(back->data1, event.data1);
        EXPECT_EQ(back->isARepeat, event.isARepeat);
    }
}

TEST(HostedInput, AMalformedEventIsRefused)
{
    const auto good = HostedInput::encodeEvent(Event::mouseEvent(EventType::LeftMouseDown, {5, 5}, 0, 0, 1, 1, 1));
    // Byte offsets of the form: magic 0, type 4, x 8, click count 28, repeat 50.
    struct Row { const char* name; std::function<void(std::vector<uint8_t>&)> damage; };
    // Each row spoils one thing in a good form. Numbers lie low byte first, so byte 31 is the top
    // byte of the click count at 28, and 0x80 there sets its sign.
    const Row rows[] = {
        {"nothing", [](auto& bytes) { bytes.clear(); }},
        {"cut short", [](auto& bytes) { bytes.pop_back(); }},
        {"a byte too many", [](auto& bytes) { bytes.push_back(0); }},
        {"a wrong magic", [](auto& bytes) { bytes[0] ^= 1; }},
        {"type 0", [](auto& bytes) { std::memset(&bytes[4], 0, 4); }},
        {"a type past the masks", [](auto& bytes) { bytes[4] = 64; }},
        {"a location that is no number", [](auto& bytes) {
             const double nan = std::numeric_limits<double>::quiet_NaN();
             std::memcpy(&bytes[8], &nan, 8);
         }},
        {"a negative click count", [](auto& bytes) { bytes[31] = 0x80; }},
        {"a repeat flag that is no flag", [](auto& bytes) { bytes[50] = 2; }},
        {"a text longer than the bytes", [](auto& bytes) { bytes[bytes.size() - 4] = 9; }},
    };
    // The undamaged form has to decode, or the refusals below would prove nothing.
    ASSERT_TRUE(HostedInput::decodeEvent(good));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh copy for each row, so that damage does not add up.
        auto bytes = good;
        row.damage(bytes);
        EXPECT_FALSE(HostedInput::decodeEvent(bytes));
    }
}

namespace {

// It accepts first responder so that a window can give it the keys, and it appends what it gets,
// so a key delivered twice would show.
class KeyView : public View {
public:
    using View::View;
    bool acceptsFirstResponder() const override { return true; }
    void keyDown(const Event& event) override { keys += event.characters; }
    std::string keys;
};

} // namespace

TEST(HostedInput, KeysGoToTheKeyWindowOrWhereTheFocusOwnerDefersThem)
{
    platform::quartz::WindowServer::resetForTesting();
    auto first = Window::create(CGRectMake(0, 0, 100, 100), WindowStyleMask(1));
    auto second = Window::create(CGRectMake(200, 0, 100, 100), WindowStyleMask(1));
    auto firstView = std::make_shared<KeyView>(CGRectMake(0, 0, 100, 100));
    auto secondView = std::make_shared<KeyView>(CGRectMake(0, 0, 100, 100));
    first->setContentView(firstView);
    second->setContentView(secondView);
    // Each window gets a first responder of its own, so the view that receives the key tells which
    // window was chosen.
    first->makeFirstResponder(firstView);
    second->makeFirstResponder(secondView);
    first->makeKeyAndOrderFront();
    // Ordered front without being made key, so the first window stays the key one.
    second->orderFront();
    auto key = Event::keyEvent(EventType::KeyDown, {}, 0, 0, 0, "k", "k", false, kVK_ANSI_A);

    EXPECT_EQ(HostedInput::routeKeyEvent(key).pid, ::getpid());
    EXPECT_EQ(firstView->keys, "k") << "the key window";
    // A deferral outranks the key window until it is invalidated by the number returned here; 0
    // would mean none was made.
    const uint64_t deferral = platform::quartz::WindowServer::deferKeys(::getpid(), second->windowNumber());
    ASSERT_NE(deferral, 0u);
    EXPECT_EQ(HostedInput::routeKeyEvent(key).windowNumber, second->windowNumber());
    EXPECT_EQ(secondView->keys, "k") << "the deferral's window, though not key";
    platform::quartz::WindowServer::invalidateDeferral(deferral);
    // With the deferral gone the key window receives keys again, which makes its second "k".
    HostedInput::routeKeyEvent(key);
    EXPECT_EQ(firstView->keys, "kk");
    first->orderOut();
    second->orderOut();
}

TEST(HostedInput, AScrollCrossesAsTheWindowServersEventInWholeUnits)
{
    auto window = Window::create(CGRectMake(100, 200, 300, 300), WindowStyleMask(0));
    struct Row { const char* name; bool precise; CGFloat dx; CGFloat dy; CGFloat backX; CGFloat backY; };
    // Deltas are rounded to the nearest whole unit, not cut off: -40.6 comes back as -41 and 2.4
    // as 2. The line count is whole already and stays 3.
    const Row rows[] = {
        {"points", true, 2.4, -40.6, 2, -41},
        {"lines", false, 0, 3, 0, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Event scroll = Event::scrollEvent({5, 6}, window->windowNumber(), row.dx, row.dy, row.precise,
            kEventPhaseChanged, kEventPhaseBegan);
        // The platform event carries a screen location, so the window's point is converted first:
        // (5, 6) in a window at (100, 200) becomes (105, 206).
        auto platform = HostedInput::platformEvent(scroll, window->convertPointToScreen(scroll.locationInWindow));
        // Flattened to data and rebuilt, so only what the data carries can reach the checks below.
        auto flattened = platform::system::Event::fromData(platform->createData());
        ASSERT_TRUE(flattened);
        auto back = HostedInput::eventFromPlatformEvent(*flattened, window->windowNumber());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->type, EventType::ScrollWheel);
        EXPECT_EQ(back->hasPreciseScrollingDeltas, row.precise);
        EXPECT_EQ(back->scrollingDeltaX, row.backX);
        EXPECT_EQ(back->scrollingDeltaY, row.backY);
        EXPECT_EQ(back->phase, kEventPhaseChanged);
        EXPECT_EQ(back->momentumPhase, kEventPhaseBegan);
        EXPECT_EQ(back->locationInWindow, (CGPoint{5, 6})) << "back in the window";
        EXPECT_EQ(HostedInput::eventFromPlatformEvent(*flattened, 0)->locationInWindow, (CGPoint{105, 206}))
            << "no window: the screen";
    }
}
