// platform::appkit::HapticFeedbackPerformer: the trackpad's feedback patterns played at a moment of the
// drawing cycle; what plays is recorded, since Linux here has no such trackpad.
#pragma once

// Main thread. The default performer keeps every pattern asked of it, with
// its moment, in order (the latest 256), for tests and tools to read.
//
//     HapticFeedbackPerformer::defaultPerformer().performFeedbackPattern(
//         HapticFeedbackPattern::Alignment, HapticFeedbackPerformanceTime::DrawCompleted);

#include <vector>

namespace platform::appkit {

enum class HapticFeedbackPattern { Generic, Alignment, LevelChange };
enum class HapticFeedbackPerformanceTime { Default, Now, DrawCompleted };

class HapticFeedbackPerformer {
public:
    struct Performed {
        HapticFeedbackPattern pattern;
        HapticFeedbackPerformanceTime time;
        bool operator==(const Performed&) const = default;
    };

    static HapticFeedbackPerformer& defaultPerformer();

    void performFeedbackPattern(HapticFeedbackPattern pattern, HapticFeedbackPerformanceTime time);
    const std::vector<Performed>& performed() const { return m_performed; }
    void resetPerformed() { m_performed.clear(); }

private:
    std::vector<Performed> m_performed;
};

} // namespace platform::appkit
