/*
 * Answers where the item that MenuExtraSearch looks for sits, from a table keyed by display
 * number. The first question for a display searches while the caller waits; later ones return the
 * stored answer and may start a background search, whose result serves a later call. Background
 * searches run on a serial queue and hand their result to the main queue, where the tables are
 * changed. A change of screen parameters empties the frames, so the next question searches again.
 */
#include "TNMenuExtraFrameCache.h"

#include "MenuExtraSearch.h"

using platform::appkit::Screen;
using platform::dispatch::Queue;

TNMenuExtraFrameCache& TNMenuExtraFrameCache::shared()
{
    static auto* cache = new std::shared_ptr<TNMenuExtraFrameCache>(create());   // Never destroyed.
    return **cache;
}

std::shared_ptr<TNMenuExtraFrameCache> TNMenuExtraFrameCache::create()
{
    auto cache = std::make_shared<TNMenuExtraFrameCache>(Key());
    std::weak_ptr<TNMenuExtraFrameCache> weak = cache;
    cache->m_screenObserver = platform::observation::NotificationCenter::defaultCenter().addObserver(
        platform::appkit::ApplicationDidChangeScreenParametersNotification, nullptr, Queue::main(), [weak](const auto&) {
            if (auto cache = weak.lock())
                cache->m_frames.clear();
        });
    return cache;
}

TNMenuExtraFrameCache::TNMenuExtraFrameCache(Key)
    : m_queue(Queue::createSerial(kQueueLabel, platform::dispatch::QoS::UserInitiated))
{
}

std::optional<CGRect> TNMenuExtraFrameCache::frame(const std::shared_ptr<Screen>& screen)
{
    std::optional<uint32_t> display = screen ? TNScreenDisplayNumber(*screen) : std::nullopt;
    // Without a display number there is no key to store under, so each such call searches and
    // waits.
    if (!display) {
        MenuExtraSearch::Result result = MenuExtraSearch(screen, kLookupTimeout).run();
        if (result.kind == MenuExtraSearch::Result::Kind::found)
            return result.frame;
        return std::nullopt;
    }
    // An entry holding nullopt is also an answer: the item was searched for and not found.
    if (auto stored = m_frames.find(*display); stored != m_frames.end()) {
        std::optional<CGRect> answer = stored->second;
        refresh(*display, screen);
        return answer;
    }
    MenuExtraSearch::Result result = MenuExtraSearch(screen, kLookupTimeout).run();
    switch (result.kind) {
    case MenuExtraSearch::Result::Kind::found:
        m_frames[*display] = result.frame;
        return result.frame;
    case MenuExtraSearch::Result::Kind::notFound:
        m_frames[*display] = std::nullopt;
        return std::nullopt;
    // Nothing is stored, but a background search gets 3 s instead of 0.5 s to find the item.
    case MenuExtraSearch::Result::Kind::timedOut:
        refresh(*display, screen);
        return std::nullopt;
    }
    return std::nullopt;
}

void TNMenuExtraFrameCache::refresh(uint32_t display, const std::shared_ptr<Screen>& screen)
{
    if (m_refreshing.contains(display))
        return;
    double now = TNAbsoluteTimeNow();
    auto last = m_lastRefresh.find(display);
    // A refresh started at 10.0 holds back the next until 11.0.
    if (now - (last == m_lastRefresh.end() ? 0 : last->second) < kRefreshInterval)
        return;
    m_refreshing.insert(display);
    m_lastRefresh[display] = now;
    MenuExtraSearch search(screen, kRefreshTimeout);
    std::weak_ptr<TNMenuExtraFrameCache> weak = weak_from_this();
    m_queue->async([weak, search, display] {
        MenuExtraSearch::Result result = search.run();
        Queue::main()->async([weak, result, display] {
            auto cache = weak.lock();
            if (!cache)
                return;
            // Erased before the result is looked at, so a timed-out search also frees the display
            // for another refresh; its earlier entry then stays.
            cache->m_refreshing.erase(display);
            if (result.kind == MenuExtraSearch::Result::Kind::found)
                cache->m_frames[display] = result.frame;
            else if (result.kind == MenuExtraSearch::Result::Kind::notFound)
                cache->m_frames[display] = std::nullopt;
        });
    });
}
