// RLYNowPlaying: the adapter's events merged, the system's now-playing keys derived, the debounced publish, the one pause.
#include "RLYNowPlaying.h"

#include "RLYDebugLog.h"
#include "RLYValueText.h"

#include "HDXDevice.h"
#include "HDXProcess.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/WorkItem.h"
#include "platform/Foundation/Date.h"
#include "platform/Foundation/Number.h"

#include <algorithm>
#include <chrono>
#include <mutex>

using platform::dispatch::MonotonicClock;
using platform::dispatch::Queue;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::mediaplayer::MediaItemArtwork;
using platform::mediaplayer::NowPlayingInfo;
using platform::mediaplayer::NowPlayingInfoCenter;
using platform::mediaplayer::NowPlayingValue;
using platform::mediaplayer::PlaybackState;
namespace mp = platform::mediaplayer;

namespace {

// Folds the adapter's events into one running dictionary, derives the system's keys from it and
// pushes the result to the now-playing centre after a short quiet time. An event hops to the main
// queue, sets the playing flag and is merged over what is known; updateNowPlaying instead replaces
// the dictionary before it merges. Each merge judges how recently the route was active and the
// source paused, then schedules one delayed publish in place of the one before. Nothing here is
// locked, so the dictionary, the activity flag and the time stamps must stay on the main queue.
constexpr int32_t kDebug = 0;
constexpr int32_t kInfo = 1;
// Counted from the latest merge, not the first: merges at 0, 100 and 250 ms give a single publish
// at 550 ms.
constexpr auto kPublishDelay = std::chrono::milliseconds(300);
constexpr CGFloat kArtworkSide = 500;

// The adapter's keys and the system's keys that take their values.
const std::pair<const char*, const char*> kCopiedKeys[] = {
    {mp::kMediaItemPropertyAlbumTitle, kPWAlbum},
    {mp::kMediaItemPropertyAlbumArtist, kPWArtist},
    {mp::kMediaItemPropertyPlaybackDuration, kPWDuration},
    {mp::kMediaItemPropertyTitle, kPWTitle},
    {mp::kNowPlayingInfoPropertyElapsedPlaybackTime, kPWElapsedTime},
    {mp::kNowPlayingInfoPropertyPlaybackRate, kPWPlaybackRate},
    {mp::kMediaItemPropertyPersistentID, kPWUniqueIdentifier},
};

// Null both for a missing key and for an entry that holds something other than a plain Value, such
// as the artwork object.
const Value* valueOf(const NowPlayingInfo& info, const char* key)
{
    auto found = info.find(key);
    return found == info.end() ? nullptr : std::get_if<Value>(&found->second);
}

// A Double stored as such; 0 for anything else, an integer included.
double doubleOf(const NowPlayingInfo& info, const char* key)
{
    const Value* value = valueOf(info, key);
    const auto* number = value ? value->number() : nullptr;
    return number && number->isFloatingPoint() ? number->doubleValue() : 0;
}

// The adapter's dictionary as the information's values; entries without a text key are left out.
NowPlayingInfo infoOf(const Dictionary& dictionary)
{
    NowPlayingInfo info;
    for (const auto& entry : dictionary) {
        // The information is keyed by text, so an entry with any other key has no place to go.
        if (const auto* key = entry.key.string())
            info[*key] = entry.value;
    }
    return info;
}

// The way back from infoOf: entries that are not plain Values, such as the artwork made by an
// earlier merge, stay behind.
Dictionary dictionaryOf(const NowPlayingInfo& info)
{
    Dictionary dictionary;
    for (const auto& [key, value] : info) {
        if (const auto* plain = std::get_if<Value>(&value))
            dictionary.set(Value(key), *plain);
    }
    return dictionary;
}

// For log text only. The pause rules compare monotonic times, which have no calendar meaning and
// cannot be printed as a date.
std::string wallClockDescription()
{
    auto since = std::chrono::system_clock::now().time_since_epoch();
    return platform::foundation::Date::fromUnixSeconds(std::chrono::duration<double>(since).count()).description();
}

} // namespace

RLYNowPlaying::RLYNowPlaying(PassKey)
{
}

RLYNowPlaying& RLYNowPlaying::shared()
{
    // Kept for the process: the adapter's handler and delayed work may still reach it at exit.
    static auto* instance = new std::shared_ptr<RLYNowPlaying>(create());
    return **instance;
}

std::shared_ptr<RLYNowPlaying> RLYNowPlaying::create()
{
    // Two steps, because weak_from_this() yields an empty pointer until the shared pointer exists;
    // called from the constructor, start() would register a handler that never finds its object.
    auto nowPlaying = std::make_shared<RLYNowPlaying>(PassKey {});
    nowPlaying->start();
    return nowPlaying;
}

void RLYNowPlaying::start()
{
    m_nowPlayingAdaptor.registerForNowPlayingNotifications(
        [weak = weak_from_this()](const Dictionary& event) {
            if (auto self = weak.lock())
                self->nowPlayingDidChange(event);
        },
        {});
    // The route is not active yet, so this first merge starts from an empty dictionary and, unless
    // a later merge takes its place, clears the centre and reports it stopped.
    updateNowPlaying();
}

void RLYNowPlaying::nowPlayingDidChange(const Dictionary& event)
{
    // The event is copied into the block, which runs after the adapter's call has returned.
    Queue::main()->async([weak = weak_from_this(), event] {
        auto self = weak.lock();
        if (!self || event.empty())
            return;
        const Value* payload = event.find(kPWPayload);
        if (!payload || !payload->dictionary())
            return;
        self->updateIsSourcePlaying(*payload->dictionary());
        self->mergeNowPlayingInfo(*payload->dictionary());
    });
}

void RLYNowPlaying::updateIsSourcePlaying(const Dictionary& payload)
{
    const Value* playing = payload.find(kPWPlaying);
    // Events may be partial: a missing or non-Bool flag leaves the last known one standing, and an
    // equal one is not set again, so followers hear of changes only.
    auto flag = playing ? playing->boolean() : std::nullopt;
    if (flag && isSourcePlaying.get() != flag)
        isSourcePlaying.set(flag);
}

bool RLYNowPlaying::isPlaying() const
{
    const Value* playing = valueOf(m_info, kPWPlaying);
    return playing && playing->integerValue() == 1;
}

void RLYNowPlaying::updateNowPlaying()
{
    Dictionary current;
    if (m_active)
        current = m_nowPlayingAdaptor.nowPlayingInfo().value_or(Dictionary {});
    // Replacing the dictionary before the merge means the merge finds the same playing state
    // before and after, so a pause is recorded only through adapter events, never through this
    // path.
    m_info = infoOf(current);
    mergeNowPlayingInfo(current);
}

void RLYNowPlaying::mergeNowPlayingInfo(const Dictionary& update)
{
    // Must be read before the loop below overwrites the flag; comparing it with the state after
    // the loop is what reveals a pause. Keys the update lacks keep their earlier values.
    const bool wasPlaying = isPlaying();
    for (auto& [key, value] : infoOf(update))
        m_info[key] = std::move(value);
    const bool nowPlaying = isPlaying();
    const auto now = MonotonicClock::now();
    // Uses the state before the update, so the event that pauses the source still counts as
    // activity up to this moment.
    if (m_active && wasPlaying)
        m_lastActive = now;

    // A system key is erased when its source is gone, so it cannot outlive the value it was copied
    // from.
    for (const auto& [target, source] : kCopiedKeys) {
        if (const Value* value = valueOf(m_info, source))
            m_info[target] = *value;
        else
            m_info.erase(target);
    }
    m_info[mp::kNowPlayingInfoPropertyDefaultPlaybackRate] = Value(1.0);
    const double elapsed = doubleOf(m_info, kPWElapsedTime);
    const double duration = doubleOf(m_info, kPWDuration);
    // Elapsed 30.0 of 120.0 gives 0.25. The floor of 0.1 keeps the division finite when the
    // duration is zero or missing.
    m_info[mp::kNowPlayingInfoPropertyPlaybackProgress] = Value(elapsed / std::max(duration, 0.1));
    m_info[mp::kMediaItemPropertyMediaType] = Value(mp::kMediaTypeAnyAudio);
    // Looks in the merged dictionary rather than the update, so an event without image data can
    // still use what an earlier one brought.
    if (auto image = PWImageFrom(dictionaryOf(m_info))) {
        m_info[mp::kMediaItemPropertyArtwork] = MediaItemArtwork({kArtworkSide, kArtworkSide},
            [data = Value(image->data)](CGSize size) { return mp::ArtworkImage {data, size}; });
    }

    // With no pause recorded this is false; a pause 130 s back makes it true, one 60 s back does
    // not.
    const bool pausedLongAgo = m_lastPause && now - *m_lastPause > m_stopTimeout;
    const bool recentlyActive = m_active || (m_lastActive && now - *m_lastActive < m_stopTimeout);

    if (wasPlaying && !nowPlaying) {
        m_lastPause = now;
        RLYDebugLog(kDebug, "Updated last pause time to " + wallClockDescription());
        // No event need follow a pause, so the rules are run again once the timeout has passed.
        // Each pause queues its own check and none is cancelled.
        Queue::main()->after(m_stopTimeout, [weak = weak_from_this()] {
            if (auto self = weak.lock())
                self->updateNowPlaying();
        });
    }

    std::string lines = "===== Now Playing Info Updated =====\n";
    bool first = true;
    for (const auto& [key, value] : m_info) {
        if (key == kPWArtworkData)
            continue;   // image bytes, not for the log
        lines += (first ? "" : "\n") + key + ": " + mp::describe(value);
        first = false;
    }
    RLYDebugLog(kDebug, lines + ")");

    if (m_debounce)
        m_debounce->cancel();
    // The two verdicts are fixed at the merge, while the information and the activity flag are
    // read when the block runs.
    m_debounce = platform::dispatch::WorkItem::create([weak = weak_from_this(), recentlyActive, pausedLongAgo] {
        if (auto self = weak.lock())
            self->publishNowPlayingInfo(recentlyActive, pausedLongAgo);
    });
    Queue::main()->after(kPublishDelay, m_debounce);
}

void RLYNowPlaying::publishNowPlayingInfo(bool recentlyActive, bool pausedLongAgo) const
{
    // Works on a copy, so that the forced rate of 1 never enters the merged information or
    // overwrites what the source reported.
    NowPlayingInfo shown = m_info;
    if (m_active)
        shown[mp::kNowPlayingInfoPropertyPlaybackRate] = Value(1.0);
    auto& center = NowPlayingInfoCenter::defaultCenter();
    center.setNowPlayingInfo(recentlyActive ? std::move(shown) : NowPlayingInfo {});
    PlaybackState state = PlaybackState::Stopped;
    if (recentlyActive)
        state = m_active ? PlaybackState::Playing : (pausedLongAgo ? PlaybackState::Stopped : PlaybackState::Paused);
    center.setPlaybackState(state);
}

platform::concurrency::Async<void> RLYNowPlaying::pausePlayingApps(std::shared_ptr<HDXDevice> device)
{
    if (!device)
        co_return;
    std::vector<std::string> names;
    // Only exempt processes count. Their names decide whether to act and fill the log line; the
    // command itself goes out once, however many there are.
    for (const auto& process : device->activeProcesses()) {
        if (process && process->isExempt())
            names.push_back(process->displayName());
    }
    if (names.empty())
        co_return;
    std::string joined;
    for (const auto& name : names)
        joined += (joined.empty() ? "" : ", ") + name;
    RLYDebugLog(kInfo, "Sending pause signal to " + std::to_string(names.size())
        + " playing app(s) after route disconnect: " + joined);
    m_nowPlayingAdaptor.sendCommand(kPWCommandPause, {});
}
