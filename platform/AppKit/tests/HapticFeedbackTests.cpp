// HapticFeedbackTests: the default performer keeps what it played, in order, and only the latest.
#include "platform/AppKit/HapticFeedback.h"

#include <gtest/gtest.h>

using platform::appkit::HapticFeedbackPattern;
using platform::appkit::HapticFeedbackPerformanceTime;
using platform::appkit::HapticFeedbackPerformer;

// Plays more patterns than the performer keeps and checks that the oldest are dropped first. The
// performer is shared, so its record is emptied before and after.
TEST(HapticFeedbackPerformer, KeepsTheLatestPatternsInOrder)
{
    auto& performer = HapticFeedbackPerformer::defaultPerformer();
    performer.resetPerformed();
    performer.performFeedbackPattern(HapticFeedbackPattern::Generic, HapticFeedbackPerformanceTime::Now);
    for (int i = 0; i < 300; ++i)
        performer.performFeedbackPattern(
            HapticFeedbackPattern::Alignment, HapticFeedbackPerformanceTime::DrawCompleted);
    // 1 + 300 patterns were played and 256 are kept, so the 45 oldest are gone, the single Generic
    // among them, and Alignment stands first.
    ASSERT_EQ(performer.performed().size(), 256u);
    EXPECT_EQ(performer.performed().front(),
        (HapticFeedbackPerformer::Performed {
            HapticFeedbackPattern::Alignment, HapticFeedbackPerformanceTime::DrawCompleted}));
    performer.resetPerformed();
    EXPECT_TRUE(performer.performed().empty());
}
