// performAlignmentHaptic: the tick, skipped while Command is held.
#include "AlignmentHaptic.h"

#include "platform/AppKit/HapticFeedback.h"

#include "ModifierFlagMonitor.h"

void performAlignmentHaptic()
{
    // The value may carry other modifier bits, so Command is tested by its own bit; Command
    // together with Shift, for one, skips the tick too.
    if (ModifierFlagMonitor::shared().modifiersPressed.get() & ModifierFlagMonitor::kCommandKeyMask)
        return;
    platform::appkit::HapticFeedbackPerformer::defaultPerformer().performFeedbackPattern(
        platform::appkit::HapticFeedbackPattern::Alignment,
        platform::appkit::HapticFeedbackPerformanceTime::DrawCompleted);
}
