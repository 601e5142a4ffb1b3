// SampleBufferRenderSynchronizer: links renderers to one time base and starts it once they have media.
#include "platform/Media/SampleBufferRenderSynchronizer.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Media/HostTime.h"
#include "platform/Observation/NotificationCenter.h"

#include <algorithm>

namespace platform::media {

// Ties a set of audio renderers to one shared time base and turns rate requests into changes of
// it. A request goes through setRate either straight to apply or into m_pending, from which
// mediaChanged takes it once the renderers have enough media. Renderers report new media and new
// output clocks through callbacks given to them when they are added. m_mutex guards the
// bookkeeping and is released before apply runs, which takes m_applyMutex instead.
std::shared_ptr<SampleBufferRenderSynchronizer> SampleBufferRenderSynchronizer::create()
{
    return std::make_shared<SampleBufferRenderSynchronizer>(PassKey {});
}

SampleBufferRenderSynchronizer::SampleBufferRenderSynchronizer(PassKey) { }

SampleBufferRenderSynchronizer::~SampleBufferRenderSynchronizer()
{
    for (const auto& renderer : m_renderers)
        renderer->setSynchronizerLink(std::nullopt);
}

std::vector<std::shared_ptr<SampleBufferAudioRenderer>> SampleBufferRenderSynchronizer::renderers() const
{
    std::lock_guard lock(m_mutex);
    return m_renderers;
}

void SampleBufferRenderSynchronizer::addRenderer(const std::shared_ptr<SampleBufferAudioRenderer>& renderer)
{
    if (!renderer)
        return;
    {
        std::lock_guard lock(m_mutex);
        if (std::find(m_renderers.begin(), m_renderers.end(), renderer) != m_renderers.end())
            return;
        m_renderers.push_back(renderer);
    }
    // The renderer is given these callbacks while m_renderers keeps the renderer, so a strong
    // pointer here could form a cycle that is never freed.
    std::weak_ptr<SampleBufferRenderSynchronizer> weak = weak_from_this();
    renderer->setSynchronizerLink(SampleBufferAudioRenderer::SynchronizerLink {
        m_timeBase,
        [weak] {
            if (auto self = weak.lock())
                self->mediaChanged();
        },
        [weak](std::shared_ptr<const MediaClock> clock) {
            if (auto self = weak.lock())
                self->followClock(std::move(clock));
        },
    });
    if (auto output = renderer->output())
        followClock(output->clock());
    // The newcomer may already hold enough media, so a waiting start is checked now rather than at
    // its next callback.
    mediaChanged();
}

void SampleBufferRenderSynchronizer::followClock(std::shared_ptr<const MediaClock> clock)
{
    if (!clock)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_wantedClock = std::move(clock);
    }
    adoptWantedClock();
}

void SampleBufferRenderSynchronizer::adoptWantedClock()
{
    std::shared_ptr<const MediaClock> wanted;
    {
        std::lock_guard lock(m_mutex);
        wanted = m_wantedClock;
    }
    if (!wanted || !m_timeBase->setSourceClock(wanted))
        return;   // tried again at the next enqueue or pull
    std::lock_guard lock(m_mutex);
    // setSourceClock ran without the lock, so a newer clock may have been stored meanwhile; that
    // one stays for the next try.
    if (m_wantedClock == wanted)
        m_wantedClock.reset();
}

bool SampleBufferRenderSynchronizer::detach(const std::shared_ptr<SampleBufferAudioRenderer>& renderer)
{
    {
        std::lock_guard lock(m_mutex);
        auto found = std::find(m_renderers.begin(), m_renderers.end(), renderer);
        if (found == m_renderers.end())
            return false;
        // Whoever erases the entry does the rest, so of two removals racing for one renderer the
        // second gets false.
        m_renderers.erase(found);
    }
    renderer->setSynchronizerLink(std::nullopt);
    renderer->flush();
    // A start may have waited only for this one.
    mediaChanged();
    return true;
}

void SampleBufferRenderSynchronizer::removeRenderer(const std::shared_ptr<SampleBufferAudioRenderer>& renderer,
    const Time& time, std::function<void(bool)> completion)
{
    auto finish = [completion = std::move(completion)](bool removed) {
        if (completion)
            dispatch::Queue::global()->async([completion, removed] { completion(removed); });
    };
    Time hostTime = time.isNumeric() ? m_timeBase->hostTimeAtTime(time) : Time();
    Time now = hostTimeNow();
    if (!renderer || !hostTime.isNumeric() || hostTime <= now) {
        finish(renderer && detach(renderer));
        return;
    }
    auto delay = std::chrono::nanoseconds((hostTime - now).convertScale(Time::kNanosecondScale).value());
    // Holds the renderer strongly but the synchroniser weakly: if the latter is gone by then, the
    // completion gets false.
    dispatch::Queue::global()->after(delay, [weak = weak_from_this(), renderer, finish] {
        auto self = weak.lock();
        finish(self && self->detach(renderer));
    });
}

void SampleBufferRenderSynchronizer::setRate(double rate, const Time& time) { setRate(rate, time, Time()); }

void SampleBufferRenderSynchronizer::setRate(double rate, const Time& time, const Time& hostTime)
{
    if (!time.isNumeric())
        return;
    RateChange change {rate, time, hostTime};
    bool delayed = false;
    {
        std::lock_guard lock(m_mutex);
        m_rate.store(rate, std::memory_order_release);
        // The newest request replaces a waiting start. With a start at rate 1 pending, setRate(0,
        // t) drops it and is applied at once, so the old start cannot fire later.
        m_pending.reset();
        delayed = m_delaysRateChange && rate != 0 && m_timeBase->rate() == 0;
        if (delayed)
            m_pending = change;
    }
    if (delayed)
        mediaChanged();
    else
        apply(change);
}

void SampleBufferRenderSynchronizer::mediaChanged()
{
    adoptWantedClock();
    RateChange change;
    {
        std::lock_guard lock(m_mutex);
        if (!m_pending)
            return;
        // Runs under m_mutex, so hasSufficientMediaData must not call back into a method that
        // locks it. With no renderers the loop passes and the start goes ahead.
        for (const auto& renderer : m_renderers) {
            if (!renderer->hasSufficientMediaData())
                return;
        }
        // Emptied under the lock, so just one of several concurrent callers gets the change.
        change = *std::exchange(m_pending, std::nullopt);
    }
    apply(change);
}

void SampleBufferRenderSynchronizer::apply(const RateChange& change)
{
    bool changed;
    {
        std::lock_guard lock(m_applyMutex);
        double before = m_timeBase->rate();
        Time now = hostTimeNow();
        // A host time already past is raised to now: asked for 5 s when it is 7 s, the time base
        // reads change.time at 7 s, without skipping the 2 s lost.
        Time at = change.hostTime.isNumeric() && change.hostTime > now ? change.hostTime : now;
        m_timeBase->setRateAndAnchorTime(change.rate, change.time, at);
        changed = before != m_timeBase->rate();
    }
    // Posted after m_applyMutex is released, so an observer may call setRate without deadlock. A
    // new anchor at the same rate posts nothing.
    if (changed)
        observation::NotificationCenter::defaultCenter().post(kSynchronizerRateDidChangeNotification, shared_from_this());
}

bool SampleBufferRenderSynchronizer::delaysRateChangeUntilHasSufficientMediaData() const
{
    std::lock_guard lock(m_mutex);
    return m_delaysRateChange;
}

void SampleBufferRenderSynchronizer::setDelaysRateChangeUntilHasSufficientMediaData(bool delays)
{
    {
        std::lock_guard lock(m_mutex);
        m_delaysRateChange = delays;
    }
    // Turning the delay off releases a waiting start without looking at the media queued.
    if (!delays) {
        std::optional<RateChange> pending;
        {
            std::lock_guard lock(m_mutex);
            pending = std::exchange(m_pending, std::nullopt);
        }
        if (pending)
            apply(*pending);
    }
}

bool SampleBufferRenderSynchronizer::hasPendingRateChange() const
{
    std::lock_guard lock(m_mutex);
    return m_pending.has_value();
}

} // namespace platform::media
