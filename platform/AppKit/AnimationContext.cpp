// platform::appkit::AnimationContext: the stack of groups, and per-frame steps of the animated properties.
#include "platform/AppKit/AnimationContext.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "platform/AppKit/Screen.h"
#include "platform/AppKit/View.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Check.h"
#include "platform/QuartzCore/DisplayLink.h"
#include "platform/QuartzCore/MediaTime.h"

namespace platform::appkit {

// What a group's completion waits for: its open scope and each change still moving.
struct AnimationContext::Group {
    std::function<void()> completion;
    // Two animated changes raise this to 3; closing the group takes it to 2, and the two motions
    // ending take it to 0.
    int pending = 1;   // The group itself, until it closes.

    static void release(const std::shared_ptr<Group>& group)
    {
        // The completion is queued, not called, so it does not run inside endGrouping() or a frame
        // step. A group that animated nothing gets here as it closes.
        if (--group->pending == 0 && group->completion)
            dispatch::Queue::main()->async(std::move(group->completion));
    }
};

namespace {

enum class Property { Alpha, BoundsOrigin, FrameOrigin };

// One property of one view moving to its target.
struct Motion {
    // Weak, so a motion does not keep its view alive; the step ends the motion once the view has
    // gone.
    std::weak_ptr<View> view;
    // Both hold the same number of components, one for alpha and two for an origin; blend()
    // indexes them together.
    std::vector<CGFloat> from, to;
    double start = 0, duration = 0;
    quartz::TimingFunction timing;
    std::function<void(View&, const std::vector<CGFloat>&)> apply;
    // Keeps the group alive after it has left the stack, until its last motion ends.
    std::shared_ptr<AnimationContext::Group> group;
    std::shared_ptr<quartz::DisplayLink> link;
};

struct ContextState {
    std::vector<AnimationContext> stack;
    AnimationContext outside;   // Changes made with no group open jump.
    // At most one motion per view and property. The map owns the motions, and the view pointer in
    // the key serves as identity and is not dereferenced.
    std::map<std::pair<const View*, Property>, std::shared_ptr<Motion>> motions;
};

ContextState& state()
{
    static auto* shared = new ContextState;
    return *shared;
}

void finish(const std::pair<const View*, Property>& key, const std::shared_ptr<Motion>& motion)
{
    motion->link->invalidate();
    auto& motions = state().motions;
    // Erases the entry only while it still belongs to this motion, so ending an old one cannot
    // remove its successor.
    if (auto found = motions.find(key); found != motions.end() && found->second == motion)
        motions.erase(found);
    AnimationContext::Group::release(motion->group);
}

std::vector<CGFloat> blend(const std::vector<CGFloat>& from, const std::vector<CGFloat>& to, double progress)
{
    std::vector<CGFloat> value(from.size());
    // From 0.2 to 1.0 at progress 0.5 this gives 0.6. Progress is not clamped, so a timing curve
    // that passes 1 overshoots the target.
    for (size_t i = 0; i < from.size(); ++i)
        value[i] = from[i] + (to[i] - from[i]) * progress;
    return value;
}

void change(View& view, Property property, std::vector<CGFloat> from, std::vector<CGFloat> to,
    std::function<void(View&, const std::vector<CGFloat>&)> apply)
{
    auto& current = AnimationContext::currentContext();
    const std::pair<const View*, Property> key{&view, property};
    auto& motions = state().motions;
    std::shared_ptr<Motion> running;
    if (auto found = motions.find(key); found != motions.end())
        running = found->second;
    const double duration = current.duration();
    // An open group is required because the motion is counted in it. The duration must be positive
    // and finite because progress is divided by it, and an infinite one would not reach the end.
    const bool animates = !state().stack.empty() && std::isfinite(duration) && duration > 0;
    if (running) {
        // Taken over: the new change starts where the old one is now.
        const double now = CACurrentMediaTime();
        // Replaces the caller's start value, which dates from the last frame drawn. With linear
        // timing, a fade from 1 to 0 over 0.5 seconds that is taken over after 0.2 seconds
        // continues from 0.6.
        from = blend(running->from, running->to, running->timing.value((now - running->start) / running->duration));
        // The old motion must stop even when the new change jumps, or its next frame would
        // overwrite the new value. Its group counts it as done from here.
        finish(key, running);
    }
    if (!animates) {
        apply(view, to);
        return;
    }
    auto motion = std::make_shared<Motion>();
    motion->view = view.weak_from_this();
    motion->from = std::move(from);
    motion->to = std::move(to);
    motion->start = CACurrentMediaTime();
    motion->duration = duration;
    motion->timing = current.timingFunction();
    motion->apply = std::move(apply);
    motion->group = current.group();
    // Counted before the group can close, so the completion waits for this motion.
    ++motion->group->pending;
    motions[key] = motion;
    // The motion owns the link and the link holds this step, so a strong capture would make a
    // cycle that keeps both alive.
    auto step = [key, weak = std::weak_ptr<Motion>(motion)](quartz::DisplayLink& link) {
        auto self = weak.lock();
        if (!self)
            return;
        auto view = self->view.lock();
        const double progress = std::min(1.0, (link.timestamp() - self->start) / self->duration);
        // The last frame applies the exact target instead of a blend, so neither rounding nor the
        // timing curve leaves the view slightly off.
        if (view)
            self->apply(*view, progress >= 1 ? self->to : blend(self->from, self->to, self->timing.value(progress)));
        // A view that has gone ends its motion early, so the group's completion does not wait out
        // the remaining time.
        if (progress >= 1 || !view)
            finish(key, self);
    };
    auto screen = Screen::mainScreen();
    motion->link = screen ? screen->displayLink(step) : quartz::DisplayLink::create(60, step);
}

} // namespace

void AnimationContext::beginGrouping()
{
    auto& stack = state().stack;
    // A nested group starts with the settings of the one around it, but has its own completion and
    // count, so the outer group does not wait for the inner one's changes. An outermost group
    // starts from defaults, not from settings made on the context used outside groups.
    AnimationContext opened = stack.empty() ? AnimationContext{} : stack.back();
    opened.m_completion = nullptr;
    opened.m_group = std::make_shared<Group>();
    stack.push_back(std::move(opened));
}

void AnimationContext::endGrouping()
{
    auto& stack = state().stack;
    platform::check(!stack.empty(), "AnimationContext::endGrouping() without beginGrouping()");
    AnimationContext closed = std::move(stack.back());
    stack.pop_back();
    // Must come before the release: if nothing is moving, the release brings the count to zero and
    // queues whatever completion is stored then.
    closed.m_group->completion = std::move(closed.m_completion);
    Group::release(closed.m_group);
}

AnimationContext& AnimationContext::currentContext()
{
    auto& shared = state();
    return shared.stack.empty() ? shared.outside : shared.stack.back();
}

void AnimationContext::runAnimationGroup(
    const std::function<void(AnimationContext& context)>& changes, std::function<void()> completion)
{
    beginGrouping();
    currentContext().setCompletionHandler(std::move(completion));
    // With no changes given, the group still opens and closes.
    if (changes)
        changes(currentContext());
    endGrouping();
}

void AnimationContext::Animator::setAlphaValue(CGFloat alpha)
{
    change(m_view, Property::Alpha, {m_view.alphaValue()}, {alpha},
        [](View& view, const std::vector<CGFloat>& value) { view.setAlphaValue(value[0]); });
}

void AnimationContext::Animator::setFrameOrigin(CGPoint origin)
{
    const CGPoint now = m_view.frame().origin;
    change(m_view, Property::FrameOrigin, {now.x, now.y}, {origin.x, origin.y},
        [](View& view, const std::vector<CGFloat>& value) { view.setFrameOrigin(CGPointMake(value[0], value[1])); });
}

void AnimationContext::Animator::setBoundsOrigin(CGPoint origin)
{
    const CGRect bounds = m_view.bounds();
    change(m_view, Property::BoundsOrigin, {bounds.origin.x, bounds.origin.y}, {origin.x, origin.y},
        [](View& view, const std::vector<CGFloat>& value) {
            // The size is read afresh on each frame, so a resize during the motion is kept and
            // only the origin is animated.
            const CGRect now = view.bounds();
            view.setBounds(CGRectMake(value[0], value[1], now.size.width, now.size.height));
        });
}

} // namespace platform::appkit
