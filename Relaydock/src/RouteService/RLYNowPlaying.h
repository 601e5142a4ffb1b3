// RLYNowPlaying: the route service's follower of what the system reports as now playing, republished with the route's state.
#pragma once

// Events of the now-playing adapter (Playwire) set isSourcePlaying and are
// merged into the information this process shows the system's now-playing
// centre; 0.3 s after the last merge of a burst the centre gets the
// information and a playback state that follow the route's activity:
//
//   route active                                   -> the information, playing
//   not active, active with the source playing
//   less than 120 s ago, paused more than 120 s ago -> the information, stopped
//   not active, so recently active, otherwise      -> the information, paused
//   not active and not recently active             -> nothing, stopped
//
// A pause re-checks the rules 120 s later with no event needed. All state
// lives on the main queue: adapter events are moved there, and setActive and
// updateNowPlaying are called there. The adapter's handler and the delayed
// work hold the object weakly.
//
//     auto& nowPlaying = RLYNowPlaying::shared();
//     nowPlaying.setActive(true);
//     nowPlaying.updateNowPlaying();

#include "PWHelper.h"

#include "platform/Combine/Published.h"
#include "platform/Concurrency/Async.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/MediaPlayer/NowPlayingInfoCenter.h"

#include <memory>
#include <optional>

class HDXDevice;

namespace platform::dispatch {
class WorkItem;
}

class RLYNowPlaying : public std::enable_shared_from_this<RLYNowPlaying> {
public:
    // The process's follower, made on first use (on the main queue) and kept for the process.
    static RLYNowPlaying& shared();
    // A follower of its own, registered with a new adapter, with one update run (for tests).
    static std::shared_ptr<RLYNowPlaying> create();

    // The adapter's playing flag: none until it first reports a Bool one, then each change.
    platform::combine::Published<std::optional<bool>> isSourcePlaying{std::nullopt};

    // Main queue. The route service sets it to whether the route renders
    // audio and runs updateNowPlaying when the value changed.
    bool active() const { return m_active; }
    void setActive(bool active) { m_active = active; }
    // When the source last stopped playing; none before that ever happened. Main queue.
    std::optional<platform::dispatch::TimePoint> lastPause() const { return m_lastPause; }
    // The merged information (for tests). Main queue.
    const platform::mediaplayer::NowPlayingInfo& info() const { return m_info; }

    // Main queue. Takes the adapter's current information while active (and
    // nothing while not), and merges it.
    void updateNowPlaying();
    // After the route was lost: asks the player once to pause when exempt
    // processes still play on `device`. Reads only the device and the adapter; any executor.
    platform::concurrency::Async<void> pausePlayingApps(std::shared_ptr<HDXDevice> device);

    struct PassKey {
        explicit PassKey() = default;
    };
    explicit RLYNowPlaying(PassKey);

private:
    void start();
    void nowPlayingDidChange(const platform::foundation::Dictionary& event);
    void updateIsSourcePlaying(const platform::foundation::Dictionary& payload);
    void mergeNowPlayingInfo(const platform::foundation::Dictionary& update);
    void publishNowPlayingInfo(bool recentlyActive, bool pausedLongAgo) const;
    bool isPlaying() const;

    PWHelper m_nowPlayingAdaptor;
    platform::mediaplayer::NowPlayingInfo m_info;
    bool m_active = false;
    std::optional<platform::dispatch::TimePoint> m_lastPause;    // none: the distant past
    std::optional<platform::dispatch::TimePoint> m_lastActive;   // none: the distant past
    const platform::dispatch::Duration m_stopTimeout = std::chrono::seconds(120);
    std::shared_ptr<platform::dispatch::WorkItem> m_debounce;
};
