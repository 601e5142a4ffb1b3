// AlignmentHapticTests: the tick played at the end of drawing, and none while Command is held.
#include "AlignmentHaptic.h"

#include "platform/AppKit/HapticFeedback.h"

#include "ModifierFlagMonitor.h"

#include <gtest/gtest.h>

using platform::appkit::HapticFeedbackPattern;
using platform::appkit::HapticFeedbackPerformanceTime;
using platform::appkit::HapticFeedbackPerformer;

// The performer and the monitor are shared by the whole process, so each row empties the
// performer's record and sets the modifiers before the call. Command suppresses the tick even with
// Option added, while Shift leaves it alone.
TEST(AlignmentHaptic, PlaysAtDrawCompletedUnlessCommandIsHeld)
{
    struct Row {
        const char* name;
        uint64_t modifiers;
        size_t played;
    };
    const Row rows[] = {
        {"nothing held", 0, 1},
        {"shift held", ModifierFlagMonitor::kShiftKeyMask, 1},
        {"command held", ModifierFlagMonitor::kCommandKeyMask, 0},
        {"command with option", ModifierFlagMonitor::kCommandKeyMask | ModifierFlagMonitor::kOptionKeyMask,
            0},
    };
    auto& performer = HapticFeedbackPerformer::defaultPerformer();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        performer.resetPerformed();
        ModifierFlagMonitor::shared().modifiersPressed.set(row.modifiers);
        performAlignmentHaptic();
        // Has to be fatal: with an empty record, the read of the first entry below would be out of
        // range.
        ASSERT_EQ(performer.performed().size(), row.played);
        if (row.played) {
            EXPECT_EQ(performer.performed()[0],
                (HapticFeedbackPerformer::Performed {
                    HapticFeedbackPattern::Alignment, HapticFeedbackPerformanceTime::DrawCompleted}));
        }
    }
    // The last row leaves Command and Option set, and the shared monitor outlives this test, so
    // the flags go back to 0 for whatever runs next in the process.
    ModifierFlagMonitor::shared().modifiersPressed.set(0);
}
