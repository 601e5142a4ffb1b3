// HookSlotTests: replacements installed once per key over the implementation before them, taken out again, and a
// member switched off that keeps none.
#include "platform/ObjectRuntime/HookSlot.h"

#include <gtest/gtest.h>

using platform::runtime::HookSlot;

TEST(HookSlot, ReplacementsStackOncePerKeyAndReachThePreviousImplementation)
{
    HookSlot<int(int)> doubled("doubled:", [](int value) { return value * 2; });
    EXPECT_EQ(doubled(3), 6);
    EXPECT_TRUE(doubled.install("plus one", [](const auto& previous, int value) { return previous(value) + 1; }));
    EXPECT_FALSE(doubled.install("plus one", [](const auto&, int) { return -1; })) << "a second install changes nothing";
    EXPECT_EQ(doubled(3), 7);
    EXPECT_TRUE(doubled.install("times ten", [](const auto& previous, int value) { return previous(value) * 10; }));
    EXPECT_EQ(doubled(3), 70) << "the newest wraps the ones before";
    EXPECT_TRUE(doubled.restore("plus one"));
    EXPECT_EQ(doubled(3), 60) << "taking one out keeps the others over what is left";
    EXPECT_FALSE(doubled.restore("plus one"));
    EXPECT_EQ(doubled.installCount(), 1u);
}

TEST(HookSlot, AMissingMemberTakesNoReplacementAndAnswersAsItsOriginal)
{
    HookSlot<bool()> active("_isActive", [] { return false; });
    active.install("guest", [](const auto&) { return true; });
    active.setMissing(true);
    EXPECT_FALSE(active()) << "switching the member off drops what was installed";
    EXPECT_FALSE(active.install("guest", [](const auto&) { return true; }));
    EXPECT_FALSE(active.isInstalled("guest"));
    active.setMissing(false);
    EXPECT_TRUE(active.install("guest", [](const auto&) { return true; }));
    EXPECT_TRUE(active());
}

TEST(HookSlot, CallPreviousReachesWhatAnInstallerReplacedOutsideItsReplacement)
{
    HookSlot<int(int)> doubled("doubled:", [](int value) { return value * 2; });
    EXPECT_EQ(doubled.callPrevious("plus one", 3), 6) << "the original while the key is not installed";
    doubled.install("below", [](const auto& previous, int value) { return previous(value) + 100; });
    doubled.install("plus one", [](const auto& previous, int value) { return previous(value) + 1; });
    doubled.install("above", [](const auto& previous, int value) { return previous(value) * 10; });
    EXPECT_EQ(doubled(3), 1070);
    EXPECT_EQ(doubled.callPrevious("plus one", 3), 106) << "what was there when it was installed, not itself";
    doubled.restore("below");
    EXPECT_EQ(doubled.callPrevious("plus one", 3), 6) << "follows a replacement taken out beneath it";
}
