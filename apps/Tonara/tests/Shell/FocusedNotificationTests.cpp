// FocusedNotificationTests: requests numbered one after another, and changes heard only when a value changes.
#include "FocusedNotification.h"
#include "TNFocusIdentifier.h"

#include <memory>

#include <gtest/gtest.h>

namespace {

using Request = FocusedNotification::FocusRequest;

// How many times a read of `read` would have been told of a change, over `change`. An arming that
// nothing fired stays armed, so the count it adds to outlives the call.
template<typename Read, typename Change>
int changesHeard(Read read, Change change)
{
    auto heard = std::make_shared<int>(0);
    // The read runs at once and registers the properties it touches, so the change has to come
    // after it. An arming fires at most once, which makes the count 0 or 1 however many properties
    // the change writes.
    platform::observation::withObservationTracking(read, [heard] { ++*heard; });
    change();
    return *heard;
}

// The counter is raised before it is used: a new object's first request carries 1, and after three
// requests nextSequence() answers 3, the number last given out.
TEST(FocusedNotification, EachRequestTakesTheNextSequenceAndIsHeard)
{
    auto focus = FocusedNotification::make();
    EXPECT_EQ(focus->request(), std::nullopt);
    EXPECT_EQ(changesHeard([&] { focus->request(); }, [&] { focus->focus("FXBypass", std::nullopt); }), 1);
    EXPECT_EQ(focus->request(), (Request{"FXBypass", std::nullopt, 1}));
    // Identifier and window equal those of the request before, so it is the sequence going from 1
    // to 2 that makes the value differ and be heard.
    EXPECT_EQ(changesHeard([&] { focus->request(); }, [&] { focus->focus("FXBypass", std::nullopt); }), 1)
        << "the same identifier again is a new request";
    EXPECT_EQ(focus->request(), (Request{"FXBypass", std::nullopt, 2}));
    focus->focus("AppExclusions", 7);
    EXPECT_EQ(focus->request(), (Request{"AppExclusions", 7, 3}));
    EXPECT_EQ(focus->nextSequence(), 3);
}

TEST(FocusedNotification, WritingTheValueItHoldsTellsNobody)
{
    struct Row {
        const char* name;
        std::optional<Request> held;
        std::optional<Request> written;
        int heard;
    };
    // The count is 1 exactly where held and written differ, be it in one field or in having a
    // request at all.
    const Row rows[] = {
        {"none over none", std::nullopt, std::nullopt, 0},
        {"an equal request", Request{"a", 1, 4}, Request{"a", 1, 4}, 0},
        {"another window", Request{"a", 1, 4}, Request{"a", std::nullopt, 4}, 1},
        {"another sequence", Request{"a", 1, 4}, Request{"a", 1, 5}, 1},
        {"none over a request", Request{"a", 1, 4}, std::nullopt, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto focus = FocusedNotification::make();
        // Set before the tracking is armed, so this write is not counted.
        focus->setRequest(row.held);
        EXPECT_EQ(changesHeard([&] { focus->request(); }, [&] { focus->setRequest(row.written); }), row.heard);
        EXPECT_EQ(focus->request(), row.written);
    }
    auto focus = FocusedNotification::make();
    // A new object already holds 0, so writing 0 is silent while writing 2 is heard.
    EXPECT_EQ(changesHeard([&] { focus->nextSequence(); }, [&] { focus->setNextSequence(0); }), 0);
    EXPECT_EQ(changesHeard([&] { focus->nextSequence(); }, [&] { focus->setNextSequence(2); }), 1);
}

// Each unequal row differs from the held request in a single field, so a field left out of the
// comparison would fail a row of its own.
TEST(FocusedNotification, RequestsAreEqualOnlyInAllThreeFields)
{
    struct Row {
        const char* name;
        Request other;
        bool equal;
    };
    const Request held {"Mute", 3, 9};
    const Row rows[] = {
        {"the same", Request {"Mute", 3, 9}, true},
        {"another identifier", Request {"Volume", 3, 9}, false},
        {"no window", Request {"Mute", std::nullopt, 9}, false},
        {"another window", Request {"Mute", 4, 9}, false},
        {"another sequence", Request {"Mute", 3, 10}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(held == row.other, row.equal);
    }
    EXPECT_EQ((Request {"a", std::nullopt, 1}), (Request {"a", std::nullopt, 1})) << "both without a window";
}

TEST(FocusedNotification, TheApplicationsIdentifiers)
{
    EXPECT_EQ(TNFocusIdentifier::outputOnly, "BTOutputOnly");
    EXPECT_EQ(TNFocusIdentifier::maxVolumeLimit, "com.velmora.tonara.notification.MaxVolumeLimit");
    EXPECT_EQ(TNFocusIdentifier::appExclusions, "AppExclusions");
    EXPECT_EQ(TNFocusIdentifier::effectsBypass, "FXBypass");
    // The device's identifier goes in front with no separator, and the setting's name below is
    // joined to it the same way.
    EXPECT_EQ(TNFocusIdentifier::hiddenDevice("usb:1234"), "usb:1234com.velmora.tonara.notification.HiddenDevicePrevention");
    EXPECT_EQ(TNFocusIdentifier::lockedSetting("usb:1234", "Sample rate"), "usb:1234Sample rate");
}

// The shared object keeps its sequence for the life of the process, which is why the other tests
// take a new one from make() and can count on starting at 0.
TEST(FocusedNotification, OneSharedObject)
{
    EXPECT_EQ(FocusedNotification::shared(), FocusedNotification::shared());
    EXPECT_NE(FocusedNotification::shared(), FocusedNotification::make());
}

} // namespace
