// TNAnnounceWhenTimerEnds: one waiting subscription per timer.
#include "TNMuteTimerAnnouncement.h"

#include <chrono>
#include <cstdint>
#include <map>

#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/Combine/AnyCancellable.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/Queue.h"

#include "TNAudioFeatureTimer.h"
#include "TNVoiceOver.h"

namespace {

// Slack for a timer that stops a little before its computed end. With the end at 60 s, a stop at
// 59.8 s is announced (60.05 reaches 60), one at 59.7 s is not (59.95 does not).
constexpr auto kEarlyTolerance = std::chrono::milliseconds(250);
constexpr double kAnnouncementDelay = 0.1;

struct Waiting {
    uint64_t generation = 0;
    platform::combine::AnyCancellable subscription;
};

// Main thread; never destroyed, as timers may end at exit.
std::map<const TNAudioFeatureTimer*, Waiting>& waiting()
{
    static auto& subscriptions = *new std::map<const TNAudioFeatureTimer*, Waiting>;
    return subscriptions;
}

} // namespace

void TNAnnounceWhenTimerEnds(const std::string& text, const std::shared_ptr<TNAudioFeatureTimer>& timer)
{
    if (!timer)
        return;
    // Fixed at the call: time added to the timer later does not move it.
    const auto end = platform::dispatch::MonotonicClock::now()
        + std::chrono::duration_cast<platform::dispatch::Duration>(std::chrono::duration<double>(timer->remainingTime()));
    static uint64_t generations = 0;
    const uint64_t generation = ++generations;
    // The address serves for lookup and is not dereferenced. The generation tells a replaced wait,
    // or another timer at the same address, from this one.
    const TNAudioFeatureTimer* key = timer.get();
    waiting().erase(key);
    Waiting& entry = waiting()[key];
    entry.generation = generation;
    // dropFirst passes over the value sent on subscribing, so a timer that is idle at the call
    // does not count as just stopped.
    entry.subscription = timer->active.publisher().dropFirst().sink([text, end, key, generation](bool active) {
        if (active)
            return;
        // Put off to a later turn because erasing the entry destroys the subscription whose
        // callback is running here.
        platform::dispatch::Queue::main()->async([text, end, key, generation] {
            auto found = waiting().find(key);
            if (found == waiting().end() || found->second.generation != generation)
                return;
            waiting().erase(found);
            if (platform::dispatch::MonotonicClock::now() + kEarlyTolerance >= end)
                TNAnnounceForVoiceOver(text, platform::appkit::kAccessibilityPriorityHigh, kAnnouncementDelay);
        });
    });
}
