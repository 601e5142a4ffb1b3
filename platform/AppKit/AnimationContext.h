// platform::appkit::AnimationContext: groups of animated view changes (duration, timing function, completion), and the
// animators of a view's alpha and frame origin and a clip view's origin.
#pragma once

// runAnimationGroup() opens a group, hands it to the changes, and closes it;
// groups nest, an inner one starting with the outer one's settings. A change
// made through an animator inside a group with a positive duration moves
// from its present value to the new one along the group's timing function,
// one step per frame of the main screen (on the Dispatch clock, so tests
// step it with virtual time); outside a group, or with a duration of 0, it
// jumps. A new animated change of the same property of the same view takes
// over from where the old one is. The group's completion runs on the main
// queue once the last of its changes has arrived (at the main queue's next
// turn when none animated). Main thread only.
//
//     AnimationContext::runAnimationGroup([&](AnimationContext& context) {
//         context.setDuration(0.3);
//         context.setTimingFunction(quartz::TimingFunction::easeInEaseOut());
//         AnimationContext::animator(*view).setAlphaValue(0);
//     }, [] { ... });

#include <functional>
#include <memory>

#include "platform/Foundation/Geometry.h"
#include "platform/QuartzCore/LayerAnimation.h"

namespace platform::appkit {

class ClipView;
class View;

class AnimationContext {
public:
    static void runAnimationGroup(const std::function<void(AnimationContext& context)>& changes,
        std::function<void()> completion = {});
    static void beginGrouping();
    static void endGrouping();
    // The innermost open group; outside any, a context whose changes jump.
    static AnimationContext& currentContext();

    // Seconds; 0.25 unless set.
    double duration() const { return m_duration; }
    void setDuration(double seconds) { m_duration = seconds; }
    // Its two control points are readable: (x1, y1) and (x2, y2).
    const quartz::TimingFunction& timingFunction() const { return m_timingFunction; }
    void setTimingFunction(quartz::TimingFunction function) { m_timingFunction = function; }
    const std::function<void()>& completionHandler() const { return m_completion; }
    void setCompletionHandler(std::function<void()> completion) { m_completion = std::move(completion); }
    bool allowsImplicitAnimation() const { return m_allowsImplicitAnimation; }
    void setAllowsImplicitAnimation(bool allows) { m_allowsImplicitAnimation = allows; }

    // Changes through these animate in the current group.
    class Animator {
    public:
        explicit Animator(View& view) : m_view(view) { }
        void setAlphaValue(CGFloat alpha);
        void setFrameOrigin(CGPoint origin);
        // For a clip view: the scrolled-to point.
        void setBoundsOrigin(CGPoint origin);

    private:
        View& m_view;
    };
    static Animator animator(View& view) { return Animator(view); }

    struct Group;
    // What the group's completion waits for; none outside any group.
    const std::shared_ptr<Group>& group() const { return m_group; }

private:
    friend class Animator;
    double m_duration = 0.25;
    quartz::TimingFunction m_timingFunction;
    std::function<void()> m_completion;
    bool m_allowsImplicitAnimation = false;
    std::shared_ptr<Group> m_group;
};

} // namespace platform::appkit
