// The version centre: what the last check found, and the updater's change notice posted only when that changes.
#include <gtest/gtest.h>

#include "MWUpdaterStatus.h"
#include "platform/Observation/NotificationCenter.h"

TEST(VersionCenter, AFindingThatChangesIsAnnouncedOnceAndAnEqualOneNotAtAll)
{
    MWVersionCenter& center = MWVersionCenter::shared();
    // The centre is shared, so its state is settled before the observer is added; a change from a
    // leftover true would otherwise be counted.
    center.setPastVersionCheckFoundNewVersion(false);
    int notices = 0;
    auto observer = platform::observation::NotificationCenter::defaultCenter().addObserver(
        MWUpdaterStatusDidChangeNotification, nullptr, nullptr, [&](const auto&) { ++notices; });

    struct Step {
        bool found;
        int noticesAfter;
    };
    // The second true equals the first and leaves the count at 1; going back to false is a change
    // too and makes it 2.
    const Step steps[] = {{false, 0}, {true, 1}, {true, 1}, {false, 2}};
    for (const Step& step : steps) {
        center.setPastVersionCheckFoundNewVersion(step.found);
        EXPECT_EQ(center.pastVersionCheckFoundNewVersion(), step.found);
        EXPECT_EQ(notices, step.noticesAfter);
    }
    // The block holds a reference to the local count, so it must be gone before the test returns.
    platform::observation::NotificationCenter::defaultCenter().removeObserver(observer);
}
