// VLAURemoteEventTests: capture by type, rebuilding, and the round trip through an archive.
#include "VLAURemoteEvent.h"

#include "platform/Foundation/KeyedArchiver.h"
#include "platform/Foundation/KeyedUnarchiver.h"

#include <gtest/gtest.h>

using platform::appkit::Event;
using platform::appkit::EventType;
using platform::foundation::Value;

namespace {

// Follows an event through its remote form: captured from a platform event, turned into a property
// list and back, and rebuilt as a platform event for a window of the receiver's choice. Capture
// copies the fields that belong to the event's type, so the tests also plant fields that must not
// come through. Rebuilding changes some values on purpose, among them the window, the repeat flag
// and the scroll deltas. Decoding refuses a field of the wrong class but narrows a key code that
// is too wide.
Event keyDown()
{
    // The window number 9 and the set repeat flag matter: capture must replace the one, and
    // rebuilding must clear the other.
    Event event = Event::keyEvent(EventType::KeyDown, {5, 6}, platform::appkit::kEventModifierFlagShift, 12.5, 9, "A",
        "a", true, platform::appkit::kVK_ANSI_A);
    return event;
}

} // namespace

TEST(VLAURemoteEvent, CapturesTheFieldsOfEachTypeAndNoOthers)
{
    // Starts from a key event, so it still has its characters and its repeat flag. That the
    // capture shows empty characters and no repeat is then due to the type alone.
    Event flags = keyDown();
    flags.type = EventType::FlagsChanged;
    Event scroll = Event::scrollEvent({3, 4}, 9, 1.5, -7.25, true, platform::appkit::kEventPhaseChanged,
        platform::appkit::kEventPhaseBegan);
    scroll.isDirectionInvertedFromDevice = true;
    // Zero here matches the default in the expected value, so the scroll row needs to name neither
    // the timestamp nor the modifiers.
    scroll.timestamp = 0;
    scroll.modifierFlags = 0;
    scroll.clickCount = 4; // not a mouse event: not copied
    // No button number is passed. The 1 that the row expects follows from the right mouse type.
    Event rightDown = Event::mouseEvent(EventType::RightMouseDown, {1, 2}, 0, 3, 9, 2, 0.5f);
    rightDown.characters = "x"; // not a key event: not copied
    // The negative subtype shows that the sign survives: without sign extension, -3 in 16 bits
    // would read as 65533.
    Event defined = Event::otherEvent(EventType::SystemDefined, {}, 0, 1, 9, -3, 70, 80);

    struct Row {
        const char* name;
        Event event;
        VLAURemoteEvent expected;
    };
    // Starts from a default remote event and lets the row fill in what it expects. The comparison
    // covers the whole event, so a field captured without being named in the row fails it.
    auto expect = [](auto fill) {
        VLAURemoteEvent remote;
        // Matches the window number 0 that the loop passes to the capture.
        remote.windowNumber = 0;
        fill(remote);
        return remote;
    };
    const Row rows[] = {
        {"key down keeps characters and repeat", keyDown(), expect([](VLAURemoteEvent& r) {
             r.type = 10; r.timestamp = 12.5; r.locationInWindow = {5, 6};
             r.modifierFlags = platform::appkit::kEventModifierFlagShift;
             r.characters = "A"; r.charactersIgnoringModifiers = "a"; r.isARepeat = true;
             r.keyCode = platform::appkit::kVK_ANSI_A; })},
        {"flags changed carries empty characters", flags, expect([](VLAURemoteEvent& r) {
             r.type = 12; r.timestamp = 12.5; r.locationInWindow = {5, 6};
             r.modifierFlags = platform::appkit::kEventModifierFlagShift;
             r.characters = ""; r.charactersIgnoringModifiers = ""; r.keyCode = platform::appkit::kVK_ANSI_A; })},
        {"scroll keeps deltas and phases, not clicks", scroll, expect([](VLAURemoteEvent& r) {
             r.type = 22; r.locationInWindow = {3, 4}; r.scrollingDeltaX = 1.5; r.scrollingDeltaY = -7.25;
             r.hasPreciseScrollingDeltas = true; r.phase = platform::appkit::kEventPhaseChanged;
             r.momentumPhase = platform::appkit::kEventPhaseBegan; r.isDirectionInvertedFromDevice = true; })},
        {"right mouse keeps button, pressure and clicks", rightDown, expect([](VLAURemoteEvent& r) {
             r.type = 3; r.timestamp = 3; r.locationInWindow = {1, 2}; r.buttonNumber = 1; r.pressure = 0.5;
             r.clickCount = 2; })},
        {"system-defined keeps subtype sign-extended and data", defined, expect([](VLAURemoteEvent& r) {
             r.type = 14; r.timestamp = 1; r.subtype = -3; r.data1 = 70; r.data2 = 80; })},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto captured = VLAURemoteEvent::eventFromEvent(row.event, 0);
        ASSERT_TRUE(captured);
        // The event's own window number 9 is replaced; window 0 of a real event reads as fake.
        VLAURemoteEvent expected = row.expected;
        // The events were made with window 9, so they don't count as synthetic although the
        // captured number is 0.
        expected.isFakeEvent = false;
        EXPECT_EQ(*captured, expected) << captured->description();
    }
    // No event in gives no event out, whatever the window number.
    EXPECT_FALSE(VLAURemoteEvent::eventFromEvent(std::nullopt, 1));
}

TEST(VLAURemoteEvent, OnlyAnApplicationDefinedEventWithoutWindowIsNotSynthetic)
{
    struct Row { EventType type; uint32_t window; bool synthetic; };
    // An event counts as synthetic when it has no window and is not application-defined. With
    // window 4 the same mouse event is a real one.
    const Row rows[] = {
        {EventType::ApplicationDefined, 0, false},
        {EventType::LeftMouseDown, 0, true},
        {EventType::KeyDown, 0, true},
        {EventType::LeftMouseDown, 4, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.type));
        // One constructor serves the mouse and key types too, so the rows differ in type and
        // window number and in nothing else.
        Event event = Event::otherEvent(row.type, {}, 0, 0, row.window, 0, 0, 0);
        EXPECT_EQ(VLAURemoteEvent::eventIsSynthetic(event), row.synthetic);
        // The flag is judged by the event's own window number and not by the 7 passed in, or the
        // rows with window 0 would not be fake.
        EXPECT_EQ(VLAURemoteEvent::eventFromEvent(event, 7)->isFakeEvent, row.synthetic);
    }
}

TEST(VLAURemoteEvent, RebuildsMouseKeyAndScrollEventsInTheGivenWindow)
{
    VLAURemoteEvent key = *VLAURemoteEvent::eventFromEvent(keyDown(), 0);
    // Makes sure the flag is set before rebuilding, since otherwise the check that it is gone
    // would prove nothing.
    ASSERT_TRUE(key.isARepeat);
    auto rebuiltKey = key.eventWithWindowNumber(42);
    ASSERT_TRUE(rebuiltKey);
    EXPECT_EQ(rebuiltKey->windowNumber, 42u);
    EXPECT_FALSE(rebuiltKey->isARepeat) << "a rebuilt key event is never a repeat";
    EXPECT_EQ(rebuiltKey->characters, "A");

    struct ScrollRow { const char* name; double dx; double dy; double wheel2; double wheel1; };
    // Deltas are rounded to whole numbers, with halves going away from zero: 3.6 becomes 4, 0.4
    // becomes 0, and -2.5 becomes -3, where rounding half to even would give -2.
    const ScrollRow scrolls[] = {
        {"a horizontal 0.4 rounds away to one wheel", 0.4, 3.6, 0, 4},
        {"two wheels when the horizontal delta rounds to something", -2.5, 1.2, -3, 1},
    };
    for (const ScrollRow& row : scrolls) {
        SCOPED_TRACE(row.name);
        VLAURemoteEvent scroll;
        scroll.type = 22;
        scroll.scrollingDeltaX = row.dx;
        scroll.scrollingDeltaY = row.dy;
        scroll.timestamp = 2;
        scroll.modifierFlags = platform::appkit::kEventModifierFlagCommand;
        auto rebuilt = scroll.eventWithWindowNumber(5);
        ASSERT_TRUE(rebuilt);
        // The second wheel is the horizontal one and the first the vertical one, so the order is
        // the reverse of x and y.
        EXPECT_EQ(rebuilt->scrollingDeltaX, row.wheel2);
        EXPECT_EQ(rebuilt->scrollingDeltaY, row.wheel1);
        // The test never sets this on the stored event; rebuilding a scroll event turns it on.
        EXPECT_TRUE(rebuilt->hasPreciseScrollingDeltas);
        EXPECT_EQ(rebuilt->modifierFlags, platform::appkit::kEventModifierFlagCommand);
        EXPECT_EQ(rebuilt->timestamp, 2);
    }

    VLAURemoteEvent click;
    click.type = 1;
    click.locationInWindow = {10, 10};
    click.clickCount = 2;
    // A location given here takes the place of the stored one in the rebuilt event only.
    auto moved = click.eventWithWindowNumber(3, {50, 60});
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->locationInWindow, (CGPoint{50, 60}));
    EXPECT_EQ(moved->clickCount, 2);
    EXPECT_EQ(click.locationInWindow, (CGPoint{10, 10})) << "the stored location is kept";

    // Type 29 is outside the mouse, key and scroll types, so the result is empty and not an event
    // with fields missing.
    VLAURemoteEvent gesture;
    gesture.type = 29;
    EXPECT_FALSE(gesture.eventWithWindowNumber(3)) << "other types are not rebuilt";
}

TEST(VLAURemoteEvent, SurvivesAnArchiveAndRefusesForgedFields)
{
    VLAURemoteEvent event = *VLAURemoteEvent::eventFromEvent(keyDown(), 3);
    // A platform event has no such field, so it is set by hand to take part in the round trip.
    event.viewportSize = {100, 50};
    auto archived = platform::foundation::KeyedArchiver::archivedData(event.encode());
    ASSERT_TRUE(archived);
    // Unarchiving is limited to property list classes, which is enough because encode gives a
    // plain dictionary and no custom class.
    auto unarchived = platform::foundation::KeyedUnarchiver::unarchivedValue(*archived,
        platform::foundation::KeyedUnarchiver::propertyListClasses());
    ASSERT_TRUE(unarchived);
    auto decoded = VLAURemoteEvent::decode(*unarchived);
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(*decoded, event);

    struct Row { const char* name; const char* key; Value value; };
    // Each row swaps one field of a good record for a value of the wrong class or shape. Decoding
    // then fails as a whole and doesn't fall back to a default for that field.
    const Row forged[] = {
        {"type as text", "type", Value("1")},
        {"location of three numbers", "location", Value(platform::foundation::Array{Value(1), Value(2), Value(3)})},
        {"characters as data", "characters", Value(platform::foundation::Data{1, 2})},
        {"pressure as a string", "pressure", Value("x")},
    };
    for (const Row& row : forged) {
        SCOPED_TRACE(row.name);
        // Copies the dictionary out of the temporary value, so each row forges a fresh record.
        platform::foundation::Dictionary object = *event.encode().dictionary();
        object.set(Value(row.key), row.value);
        EXPECT_FALSE(VLAURemoteEvent::decode(Value(object)));
    }

    // The key code is cut to 16 bits, however wide the number that arrives.
    platform::foundation::Dictionary wide = *event.encode().dictionary();
    // 0x10030 keeps its low 16 bits, 0x0030. A number that is too wide is thus cut, while a value
    // of the wrong class is refused.
    wide.set(Value("keyCode"), Value(int64_t(0x10030)));
    EXPECT_EQ(VLAURemoteEvent::decode(Value(wide))->keyCode, 0x30);
}
