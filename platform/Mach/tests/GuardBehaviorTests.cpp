// GuardBehaviorTests: the task's guard-exception behaviour as it is read and written back.
#include "platform/Mach/GuardBehavior.h"

#include <gtest/gtest.h>

using namespace platform::mach;

// Reads and writes the task's guard behaviour through its getter and setter; the value outlives a
// test, so it is reset at the start and again at the end.
TEST(GuardBehavior, ATaskStartsFatalKeepsWhatItSetsAndRefusesUnknownBits)
{
    resetTaskExcGuardBehaviorForTesting();
    uint32_t behavior = 0;
    ASSERT_EQ(taskGetExcGuardBehavior(&behavior), KERN_SUCCESS);
    EXPECT_EQ(behavior, kTaskExcGuardBehaviorInitial);
    EXPECT_TRUE(behavior & 0x80);
    EXPECT_EQ(taskSetExcGuardBehavior(0x53), KERN_SUCCESS);
    ASSERT_EQ(taskGetExcGuardBehavior(&behavior), KERN_SUCCESS);
    EXPECT_EQ(behavior, 0x53u);
    EXPECT_EQ(taskSetExcGuardBehavior(0x200), KERN_INVALID_ARGUMENT);
    ASSERT_EQ(taskGetExcGuardBehavior(&behavior), KERN_SUCCESS);
    EXPECT_EQ(behavior, 0x53u) << "a refused value changes nothing";
    EXPECT_EQ(taskGetExcGuardBehavior(nullptr), KERN_INVALID_ARGUMENT);

    // Given a status, the reset makes the following read fail with it; the variable is set to 7
    // first so that an output left alone can be told from one written.
    resetTaskExcGuardBehaviorForTesting(KERN_INVALID_ARGUMENT);
    behavior = 7;
    EXPECT_EQ(taskGetExcGuardBehavior(&behavior), KERN_INVALID_ARGUMENT);
    EXPECT_EQ(behavior, 7u) << "a failed read leaves the caller's value";
    resetTaskExcGuardBehaviorForTesting();
}
