// The event-tap stand-in: chain order, swallowing, waiting for a source, disabling, the tap list and the flattened form.
#include "platform/System/EventTap.h"

#include "platform/Dispatch/RunLoop.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/System/AccessibilityTrust.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

using namespace platform::system;
using platform::dispatch::RunLoop;

namespace {

// A tap's user info: a name to note in the order it saw events, and whether it swallows.
struct Tap {
    std::string name;
    bool swallow = false;
    // Points to the fixture's list, which the taps of a test share, so the order between taps can
    // be seen. It must be set before an event arrives.
    std::vector<std::string>* seen = nullptr;
    // Kept per tap, unlike the names, to tell a notice about the tap itself from an ordinary
    // event.
    std::vector<uint32_t> types;
};

// Returning the event passes it on to the next tap, and returning null swallows it. The Tap is
// reached through a bare pointer, so it must live as long as events can reach its port.
std::shared_ptr<Event> noteAndAnswer(EventTapProxy, uint32_t type, const std::shared_ptr<Event>& event, void* userInfo)
{
    auto* tap = static_cast<Tap*>(userInfo);
    tap->seen->push_back(tap->name);
    tap->types.push_back(type);
    return tap->swallow ? nullptr : event;
}

// The taps and the trust setting are process-wide, so they are reset around each test. A test
// posts events, runs the world until it is idle, and only then looks at what was seen, delivered
// or swallowed.
class EventTapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EventTaps::shared().reset();
        AccessibilityTrust::shared().reset();
    }
    void TearDown() override
    {
        EventTaps::shared().reset();
        // Run after the taps are reset and while the world still exists, so work already queued on
        // the loop is not left behind.
        world.runUntilIdle();
        AccessibilityTrust::shared().reset();
    }

    // Makes a tap that can change events and listens for system-defined ones only. A refused tap
    // comes back as null and gets no source; with `schedule` false the tap joins the chain but
    // nothing can call it yet.
    std::shared_ptr<EventTapPort> make(Tap& tap, EventTapPlacement placement, bool schedule = true)
    {
        tap.seen = &seen;
        auto port = EventTaps::shared().createTap(EventTapLocation::HID, placement, EventTapOptions::Default,
            eventMaskBit(kEventSystemDefined), noteAndAnswer, &tap);
        if (port && schedule)
            sources.push_back(scheduleOnMain(port));
        return port;
    }
    // Hands the source back so that a test can unschedule it later; make() keeps its own sources
    // in the fixture.
    std::shared_ptr<EventTapRunLoopSource> scheduleOnMain(const std::shared_ptr<EventTapPort>& port)
    {
        auto source = EventTaps::shared().createRunLoopSource(port, 0);
        source->schedule(RunLoop::main(), RunLoop::kCommonModes);
        return source;
    }

    // Declared first, so it is destroyed last, after the sources scheduled on its loop.
    platform::testing::World world;
    std::vector<std::string> seen;
    std::vector<std::shared_ptr<EventTapRunLoopSource>> sources;
};

TEST_F(EventTapTest, HeadInsertsComeFirstNewestFirstAndASwallowEndsTheChain)
{
    Tap tail{"tail"}, head{"head"}, newerHead{"newer head"};
    // The chain grows from "tail" to "head, tail" and then to "newer head, head, tail", since each
    // head insert goes before everything already there.
    auto a = make(tail, EventTapPlacement::TailAppend);
    auto b = make(head, EventTapPlacement::HeadInsert);
    auto c = make(newerHead, EventTapPlacement::HeadInsert);

    EventTaps::shared().post(Event::auxiliaryKey(kAuxKeyMute, true, false));
    world.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{"newer head", "head", "tail"}));
    EXPECT_EQ(EventTaps::shared().delivered().size(), 1u);

    seen.clear();
    // The callback reads the flag at each call, so it takes effect with the next event. That event
    // stops at "head": "tail" never hears of it, delivered stays at 1 and the swallowed count
    // becomes 1.
    head.swallow = true;
    EventTaps::shared().post(Event::auxiliaryKey(kAuxKeyMute, false, false));
    world.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{"newer head", "head"}));
    EXPECT_EQ(EventTaps::shared().delivered().size(), 1u);
    EXPECT_EQ(EventTaps::shared().swallowedCount(), 1u);
    EXPECT_EQ(EventTaps::shared().inFlightCount(), 0u);
}

TEST_F(EventTapTest, MaskDisabledTapsAndInvalidatedTapsAreSkipped)
{
    Tap first{"first"}, second{"second"};
    auto a = make(first, EventTapPlacement::TailAppend);
    auto b = make(second, EventTapPlacement::TailAppend);

    // The taps' mask does not include key-down events, so this one passes both without a call and
    // still counts as delivered.
    EventTaps::shared().post(Event::keyboard(kEventKeyDown, 4));
    world.runUntilIdle();
    EXPECT_TRUE(seen.empty());

    // The notice of disabling comes through the tap's own callback, which also notes its name;
    // that is why the list is cleared before the next event.
    EventTaps::shared().disable(a->tapID());
    world.runUntilIdle();
    EXPECT_FALSE(EventTaps::shared().isEnabled(a));
    // The disabled tap hears of its disabling, and nothing after.
    EXPECT_EQ(first.types, (std::vector<uint32_t>{kEventTapDisabledByTimeout}));
    seen.clear();
    EventTaps::shared().post(Event::auxiliaryKey(kAuxKeySoundUp, true, false));
    world.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{"second"}));

    // The roles are now reversed: the first tap is enabled again and the second is gone for good.
    EventTaps::shared().enable(a, true);
    EventTaps::shared().invalidate(b);
    seen.clear();
    EventTaps::shared().post(Event::auxiliaryKey(kAuxKeySoundUp, true, false));
    world.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{"first"}));
    // The key-down event, the one seen by "second" and the one seen by "first"; the notice of
    // disabling is not counted.
    EXPECT_EQ(EventTaps::shared().delivered().size(), 3u);
}

TEST_F(EventTapTest, EventsWaitForAnUnscheduledTapAndPassOnWhenItGoes)
{
    Tap waiting{"waiting"};
    auto port = make(waiting, EventTapPlacement::HeadInsert, false);
    EventTaps::shared().post(Event::auxiliaryKey(kAuxKeySoundUp, true, false));
    world.runUntilIdle();
    EXPECT_TRUE(seen.empty());
    // The event is held at the tap: neither delivered nor dropped, because the tap is enabled but
    // has no source to call it through.
    EXPECT_EQ(EventTaps::shared().inFlightCount(), 1u);

    auto source = scheduleOnMain(port);
    world.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{"waiting"}));
    EXPECT_EQ(EventTaps::shared().delivered().size(), 1u);

    // Without its source the tap holds events again, just as before it was first scheduled.
    source->unschedule();
    EventTaps::shared().post(Event::auxiliaryKey(kAuxKeySoundDown, true, false));
    world.runUntilIdle();
    EXPECT_EQ(EventTaps::shared().inFlightCount(), 1u);
    // Invalidating the tap releases the event it holds, which goes on to delivery without a call:
    // two delivered, but still only one seen.
    EventTaps::shared().invalidate(port);
    world.runUntilIdle();
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(EventTaps::shared().delivered().size(), 2u);
    EXPECT_EQ(EventTaps::shared().inFlightCount(), 0u);
}

TEST_F(EventTapTest, PerProcessTapsSeeOnlyTheirProcessesEvents)
{
    Tap login{"login"};
    // Set by hand, since this tap is not made through make().
    login.seen = &seen;
    auto port = EventTaps::shared().createTapForPid(42, EventTapPlacement::HeadInsert, EventTapOptions::Default,
        eventMaskBit(kEventSystemDefined), noteAndAnswer, &login);
    auto source = scheduleOnMain(port);
    // Three events, one call: the event posted to no process and the one for 41 both pass the tap
    // by, and only the one for 42 reaches it.
    EventTaps::shared().post(Event::auxiliaryKey(kAuxKeyMute, true, false));
    EventTaps::shared().postToPid(41, Event::auxiliaryKey(kAuxKeyMute, true, false));
    EventTaps::shared().postToPid(42, Event::auxiliaryKey(kAuxKeyMute, true, false));
    world.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{"login"}));
}

TEST_F(EventTapTest, TapListShowsTheHIDChainFirstWithOwners)
{
    Tap ours{"ours"};
    auto port = make(ours, EventTapPlacement::HeadInsert);
    auto login = EventTaps::shared().createTapForPid(42, EventTapPlacement::HeadInsert, EventTapOptions::Default,
        eventMaskBit(kEventSystemDefined), noteAndAnswer, &ours);
    // Inserted at the head after ours, so it comes first in the list. The pid only has to differ
    // from this process's own, to show that the list reports each tap's owner.
    const uint32_t foreign = EventTaps::shared().addForeignTap(getpid() + 1, EventTapLocation::HID, EventTapPlacement::HeadInsert);

    const auto list = EventTaps::shared().tapList(128);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].eventTapID, foreign);
    EXPECT_EQ(list[0].tappingProcess, getpid() + 1);
    EXPECT_EQ(list[1].eventTapID, port->tapID());
    EXPECT_EQ(list[1].tappingProcess, getpid());
    // The tap on a single process comes last although it was made before the foreign one, because
    // the HID chain is listed first.
    EXPECT_EQ(list[2].processBeingTapped, 42);
    // The argument is a limit: three taps exist, but only one entry is returned.
    EXPECT_EQ(EventTaps::shared().tapList(1).size(), 1u);
}

TEST_F(EventTapTest, ChangingTapsNeedTrustOrFailWhenTold)
{
    Tap tap{"tap"};
    AccessibilityTrust::shared().setTrusted(false);
    // Trust is needed for a tap that may change events; the listen-only tap below is created
    // without it.
    EXPECT_EQ(make(tap, EventTapPlacement::TailAppend, false), nullptr);
    EXPECT_NE(EventTaps::shared().createTap(EventTapLocation::HID, EventTapPlacement::TailAppend, EventTapOptions::ListenOnly,
                  eventMaskBit(kEventKeyDown), noteAndAnswer, &tap), nullptr);
    AccessibilityTrust::shared().setTrusted(true);
    // This switch refuses taps even when trust is given, until it is turned off again.
    EventTaps::shared().setTapCreationFails(true);
    EXPECT_EQ(make(tap, EventTapPlacement::TailAppend, false), nullptr);
    EventTaps::shared().setTapCreationFails(false);
    auto port = make(tap, EventTapPlacement::TailAppend, false);
    ASSERT_NE(port, nullptr);
    EventTaps::shared().setRunLoopSourceCreationFails(true);
    // The port is valid, so null here comes from the source switch alone, which works apart from
    // the one for taps.
    EXPECT_EQ(EventTaps::shared().createRunLoopSource(port, 0), nullptr);
}

TEST(EventTapFlattening, TailHoldsSubtypeAndDataWordsBigEndian)
{
    const auto event = Event::systemDefined(kSystemDefinedAuxControlButtons, 0x00070A01, 0x1234, kEventFlagShift);
    const auto data = event->createData();
    ASSERT_EQ(data.size(), kFlattenedEventHeaderSize + kFlattenedEventTailSize);
    const size_t tail = data.size() - 68;
    // Four big-endian words, counted from 68 bytes before the end: the subtype 8, a zero word,
    // then the two data words. 0x00070A01 becomes 00 07 0A 01, and 0x1234 is filled up to 00 00 12
    // 34.
    EXPECT_EQ(std::vector<uint8_t>(data.begin() + tail, data.begin() + tail + 16),
        (std::vector<uint8_t>{0, 0, 0, 8, 0, 0, 0, 0, 0x00, 0x07, 0x0A, 0x01, 0, 0, 0x12, 0x34}));
    // An event made from raw bytes gives the same bytes back, even when they are far too short for
    // a header.
    EXPECT_EQ(Event::withData({}, {1, 2, 3})->createData(), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(Event::keyboard(kEventKeyDown, 144)->integerValueField(kEventFieldKeyboardKeycode), 144);
    // The upper half holds the key, 7 for mute; 0B marks a release where 0A marks a press, and the
    // final 1 marks a repeat.
    EXPECT_EQ(Event::auxiliaryKey(kAuxKeyMute, false, true)->data1(), 0x00070B01);
}

TEST(AccessibilityTrustTest, PromptsAreCountedOnlyWhenUntrusted)
{
    auto& trust = AccessibilityTrust::shared();
    trust.reset();
    // While the process is trusted, asking for a prompt shows none, so this call adds nothing to
    // the count.
    EXPECT_TRUE(trust.isProcessTrustedWithOptions(true));
    trust.setTrusted(false);
    EXPECT_FALSE(trust.isProcessTrustedWithOptions(false));
    EXPECT_FALSE(trust.isProcessTrustedWithOptions(true));
    EXPECT_FALSE(trust.isProcessTrusted());
    // Of the three untrusted calls only the second asked for a prompt, hence 1.
    EXPECT_EQ(trust.promptCount(), 1u);
    // No fixture cleans up here, so the shared trust state is put back by hand for the tests that
    // follow.
    trust.reset();
}

} // namespace
