// TNMenuExtraFrameCache: the Sound item's frame per display, answered at once after the first search and kept
// fresh by throttled background searches on a queue of its own.
#pragma once

// Tables are read and written on the main thread only: lookups, the
// screen-parameters notification (which empties `frames`) and the end of each
// refresh run there. At most one refresh per display is in flight, and a
// display's refreshes start at most once a second. A search that times out is
// never stored.
//
//     std::optional<CGRect> item = TNMenuExtraFrameCache::shared().frame(Screen::mainScreen());

#include "platform/AppKit/Screen.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Geometry.h"
#include "platform/Observation/NotificationCenter.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>

class TNMenuExtraFrameCache : public std::enable_shared_from_this<TNMenuExtraFrameCache> {
public:
    static constexpr double kLookupTimeout = 0.5;
    static constexpr double kRefreshTimeout = 3.0;
    static constexpr double kRefreshInterval = 1.0;
    static constexpr const char* kQueueLabel = "com.velmora.TNAudio.menu-extra-frame";

    // Made once, never destroyed.
    static TNMenuExtraFrameCache& shared();
    // A cache of its own, observing the screen parameters while it lives (tests).
    static std::shared_ptr<TNMenuExtraFrameCache> create();

    // Main thread. May block for up to kLookupTimeout when the display has no entry.
    std::optional<CGRect> frame(const std::shared_ptr<platform::appkit::Screen>& screen);

    const std::shared_ptr<platform::dispatch::Queue>& queue() const { return m_queue; }

private:
    struct Key {};

public:
    explicit TNMenuExtraFrameCache(Key);

private:
    void refresh(uint32_t display, const std::shared_ptr<platform::appkit::Screen>& screen);

    std::shared_ptr<platform::dispatch::Queue> m_queue;
    std::map<uint32_t, std::optional<CGRect>> m_frames;
    std::map<uint32_t, double> m_lastRefresh;
    std::set<uint32_t> m_refreshing;
    std::shared_ptr<platform::observation::NotificationCenter::Observer> m_screenObserver;
};
