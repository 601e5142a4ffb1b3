// Host exits per unit on the virtual clock: the 15 s window, exits 0.1 s apart counted once, the unit disabled at
// the third with the instability error, and a window reopened by re-enabling.
#include "VLAUComponentUID.h"
#include "VLAUDescriptor.h"
#include "VLAUHostExitTracker.h"

#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Drives the shared exit tracker on a clock the tests advance themselves, then checks the helper
// that turns text into a four-character code. recordExit is expected to return true just for the
// exit that disables the unit, while record(uid) gives the count of the current window. The
// tracker keeps its records from one case to the next, so each case has a uid of its own.
TEST(HostExitTrackerTest, ThreeExitsWithinTheWindowDisableTheUnitOnce)
{
    platform::testing::World world;
    struct Row {
        const char* name;
        const char* uid;
        std::vector<std::chrono::milliseconds> exitsAt;
        int32_t loadErrorBefore;
        int disabledAtExit;  // 1-based; 0: never
        // Exits in the window open at the end, not in the whole row: the second row has three but
        // ends at 1, since 16 s lies past the first window and opens a new one.
        int countAfter;
        int32_t loadErrorAfter;
    };
    const Row rows[] = {
        {"three exits 5 s apart", "aufx.TnEx.five", {0ms, 5000ms, 10000ms}, 0, 3, 3, 6004},
        {"the third 15 s or more after the first", "aufx.TnEx.sprd", {0ms, 8000ms, 16000ms}, 0, 0, 1, 0},
        {"two exits 0.05 s apart count once", "aufx.TnEx.twin", {0ms, 50ms, 5000ms}, 0, 0, 2, 0},
        {"a load error already there stays", "aufx.TnEx.errs", {0ms, 1000ms, 2000ms}, -10849, 3, 3, -10849},
        {"exits after the disabling change nothing", "aufx.TnEx.more", {0ms, 1000ms, 2000ms, 3000ms, 9000ms}, 0, 3, 5,
            6004},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto unit = VLAUDescriptor::unitWithUid(row.uid);
        ASSERT_TRUE(unit);
        unit->setEnabled(true);
        unit->setLastLoadError(row.loadErrorBefore);
        const auto start = world.now();
        int disabledAt = 0;
        for (size_t i = 0; i < row.exitsAt.size(); ++i) {
            // The offsets count from start but advance takes a step, so the time already passed
            // comes off: from 8000 to 16000 ms the step is 8000 ms. Offsets must ascend.
            world.advance(row.exitsAt[i] - (world.now() - start));
            if (VLAUHostExitTracker::shared().recordExit(*unit)) {
                // Later exits still raise the count, to 5 in the last row, but a second true fails
                // here.
                EXPECT_EQ(disabledAt, 0) << "disabled once";
                disabledAt = static_cast<int>(i) + 1;
            }
        }
        EXPECT_EQ(disabledAt, row.disabledAtExit);
        EXPECT_EQ(unit->enabled(), row.disabledAtExit == 0);
        EXPECT_EQ(unit->lastLoadError(), row.loadErrorAfter);
        auto record = VLAUHostExitTracker::shared().record(row.uid);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->count, row.countAfter);
    }
}

TEST(HostExitTrackerTest, EnablingADisabledUnitAgainStartsAFreshWindow)
{
    platform::testing::World world;
    auto unit = VLAUDescriptor::unitWithUid("aufx.TnEx.back");
    unit->setEnabled(true);
    unit->setLastLoadError(0);
    // Exits at 0, 1 and 2 s leave the clock at 3 s, still inside the 15 s window, so the count of
    // 1 below can come only from the re-enabling.
    for (int i = 0; i < 3; ++i) {
        VLAUHostExitTracker::shared().recordExit(*unit);
        world.advance(1s);
    }
    ASSERT_FALSE(unit->enabled());
    unit->setEnabled(true);
    unit->setLastLoadError(0);
    EXPECT_FALSE(VLAUHostExitTracker::shared().recordExit(*unit));
    EXPECT_EQ(VLAUHostExitTracker::shared().record("aufx.TnEx.back")->count, 1);
    EXPECT_FALSE(VLAUHostExitTracker::shared().record("aufx.TnEx.back")->disabled);
    EXPECT_TRUE(unit->enabled());
}

TEST(FourCharCodeTest, OnlyFourCharactersOfFourBytesMakeACode)
{
    struct Row {
        const char* text;
        OSType code;
    };
    // Length is counted in Mac OS Roman, not in UTF-8 bytes: the third text takes six bytes here
    // but gives four, the first in the top byte. Texts that do not come to four yield 0.
    const Row rows[] = {
        {"abcd", (OSType('a') << 24) | (OSType('b') << 16) | (OSType('c') << 8) | OSType('d')},
        {"VLcU", (OSType('V') << 24) | (OSType('L') << 16) | (OSType('c') << 8) | OSType('U')},
        {"\xc3\xa9t\xc3\xa9s", (OSType(0x8E) << 24) | (OSType('t') << 16) | (OSType(0x8E) << 8) | OSType('s')},
        {"abc", 0},
        {"abcde", 0},
        {"ab\xe2\x82\xacz", (OSType('a') << 24) | (OSType('b') << 16) | (OSType(0xDB) << 8) | OSType('z')},
        {"ab\xf0\x9f\x98\x80z", 0},  // a character Mac OS Roman cannot write
        {"", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(VLAUOSTypeFromFourCharString(row.text), row.code);
    }
}

} // namespace
