// TimerMenu: the three rows, the spoken start, and the table of armed ends.
#include "TimerMenu.h"

#include <map>

#include "MenuGroup.h"
#include "MenuItem.h"
#include "TNAudioFeatureTimer.h"
#include "TNVoiceOver.h"
#include "platform/Combine/AnyCancellable.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Seconds.h"

using platform::concurrency::Async;

namespace {

// Announcements have this priority when they confirm the user's own command.
constexpr int kHighPriority = 90;

// One watcher per countdown, by the countdown's address; main thread only.
std::map<const TNAudioFeatureTimer*, platform::combine::AnyCancellable>& endWatchers()
{
    // The address is only compared, never dereferenced, so an entry does not keep its countdown
    // alive. The table is never destroyed, so exit does not run the watchers' destructors.
    static auto* watchers = new std::map<const TNAudioFeatureTimer*, platform::combine::AnyCancellable>();
    return *watchers;
}

// One row's wording and length. The title is appended straight to the action's verb and so begins
// with a space, while the spoken form follows " for " and has none; both must agree with the
// seconds.
struct Choice {
    const char* title;
    const char* spoken;
    double seconds;
};

constexpr Choice kChoices[] = {
    {" for 30 Seconds", "30 Seconds", 30.0},
    {" for 1 Minute", "1 Minute", 60.0},
    {" for 2 Minutes", "2 Minutes", 120.0},
};

} // namespace

AnyMenuView TimerMenu::body() const
{
    std::vector<AnyMenuView> items;
    for (const Choice& choice : kChoices) {
        // The closure holds a copy of the whole TimerMenu, and with it a share of the countdown,
        // so the choice still works once the menu and this object are gone. "Mute" and the second
        // choice give the title "Mute for 1 Minute".
        MenuItem item(m_action + choice.title, [self = *this, spoken = std::string(choice.spoken), seconds = choice.seconds]() -> Async<void> {
            self.choose(spoken, seconds);
            co_return;
        });
        item.keyEquivalent("");
        items.push_back(item.view());
    }
    return MenuGroup::build(items);
}

void TimerMenu::choose(const std::string& spokenDuration, double seconds) const
{
    // Must come before announceEnd, which works out the due time from the countdown's remaining
    // time.
    m_timer->start(seconds);
    // An exact match on the verb: only "Mute" is spoken as "Muted" and has its end armed; another
    // verb is spoken as it stands.
    const bool mute = m_action == "Mute";
    TNAnnounceForVoiceOver((mute ? std::string("Muted") : m_action) + " for " + spokenDuration, kHighPriority, kConfirmationDelay);
    if (mute)
        announceEnd(kTimedMuteEnded, m_timer);
}

void TimerMenu::announceEnd(const std::string& message, const std::shared_ptr<TNAudioFeatureTimer>& timer)
{
    using platform::dispatch::MonotonicClock;
    // Fixed at arming, because when the countdown stops its remaining time can no longer tell
    // whether it ran out or was cancelled.
    const auto expectedEnd = MonotonicClock::now() + platform::dispatch::durationFromSeconds(timer->remainingTime());
    const TNAudioFeatureTimer* key = timer.get();
    auto ended = std::make_shared<bool>(false);
    // The first value is skipped so that the state at subscription is not taken for an end; after
    // that only a change to inactive passes. Delivery on the main queue keeps access to the
    // watcher table on one thread.
    platform::combine::AnyCancellable watcher = timer->active.publisher()
        .dropFirst(1)
        .filter([](const bool& active) { return !active; })
        .receiveOn(platform::dispatch::Queue::main())
        .sink([key, message, expectedEnd, ended](const bool&) {
            // Only the first end counts.
            if (*ended)
                return;
            *ended = true;
            // The watcher goes after this delivery, not inside it.
            if (auto entry = endWatchers().find(key); entry != endWatchers().end()) {
                // Destroying the cancellable here would cancel the subscription whose closure is
                // still running. It is moved into an empty block on the main queue instead, which
                // releases it after this delivery returns. The entry goes at once, so isEndArmed
                // is already false, even for an end that is not spoken.
                auto finished = std::make_shared<platform::combine::AnyCancellable>(std::move(entry->second));
                endWatchers().erase(entry);
                platform::dispatch::Queue::main()->async([finished] { });
            }
            const auto tolerance = platform::dispatch::durationFromSeconds(kEndTolerance);
            // For a 60 s countdown an end at 59.8 s is past the 59.75 s limit and is spoken; one
            // cancelled at 30 s is silent.
            if (MonotonicClock::now() >= expectedEnd - tolerance)
                TNAnnounceForVoiceOver(message, kHighPriority, kEndAnnouncementDelay);
        });
    // Replacing a watcher cancels it.
    auto& watchers = endWatchers();
    // The old entry has to be erased first, since emplace leaves an existing key's value untouched
    // and would discard the new watcher.
    if (auto earlier = watchers.find(key); earlier != watchers.end()) {
        earlier->second.cancel();
        watchers.erase(earlier);
    }
    watchers.emplace(key, std::move(watcher));
}

bool TimerMenu::isEndArmed(const TNAudioFeatureTimer& timer)
{
    return endWatchers().contains(&timer);
}

const std::string& windowWillOrderOffScreenNotification()
{
    static const std::string name = "NSWindowWillOrderOffScreenNotification";
    return name;
}

const std::string& windowDidOrderOnScreenAndFinishAnimatingNotification()
{
    static const std::string name = "NSWindowDidOrderOnScreenAndFinishAnimatingNotification";
    return name;
}
