// platform::appkit::HapticFeedbackPerformer: the recorded patterns.
#include "HapticFeedback.h"

#include "MainThreadChecker.h"

namespace platform::appkit {

namespace {
// Records the feedback patterns asked for in one shared list, dropping the oldest beyond this
// many.
constexpr size_t kKeptPatterns = 256;
}

HapticFeedbackPerformer& HapticFeedbackPerformer::defaultPerformer()
{
    // Never deleted, so it outlives static objects destroyed at exit.
    static auto* performer = new HapticFeedbackPerformer();
    return *performer;
}

void HapticFeedbackPerformer::performFeedbackPattern(
    HapticFeedbackPattern pattern, HapticFeedbackPerformanceTime time)
{
    requireMainThread("NSHapticFeedbackPerformer performFeedbackPattern:performanceTime:");
    // The 257th pattern pushes out the first.
    if (m_performed.size() == kKeptPatterns)
        m_performed.erase(m_performed.begin());
    m_performed.push_back({pattern, time});
}

} // namespace platform::appkit
