/*
 * Keeps the latest reading of each reporting graph node under its own key and folds them into
 * three maxima, which fall in a straight line once a hold is over. New levels and fades rewrite
 * one origin's entry and rebuild the maxima from the whole map, while a plain read only lowers the
 * maxima left by the last rebuild. Whether the meter is active follows from the frame rate and the
 * maxima, and is published later on the main queue.
 */
#include "TNMeter.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "TNGraphController.h"
#include "TNMeterController.h"

#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/Check.h"

namespace {

void requireMainThread(const char* call)
{
    if (!platform::dispatch::isMainThread())
        platform::fail(std::string("TNMeter.") + call + " off the main thread");
}

float lowered(float value, float by)
{
    return std::max(0.0f, value - by);
}

} // namespace

std::shared_ptr<TNMeter> TNMeter::create(std::optional<TNMeterAddress> address)
{
    requireMainThread("create");
    return std::make_shared<TNMeter>(PassKey(), std::move(address));
}

const std::shared_ptr<TNMeter>& TNMeter::inactiveMeter()
{
    requireMainThread("inactiveMeter");
    // Never destroyed: views may still hold it while the process exits.
    static auto* meter = new std::shared_ptr<TNMeter>(create(std::nullopt));
    return *meter;
}

TNMeter::TNMeter(PassKey, std::optional<TNMeterAddress> address)
    : m_address(std::move(address))
    , m_holdUntil(now())
    , m_lastDecayTime(m_holdUntil)
{
}

TNMeter::~TNMeter()
{
    if (m_address)
        TNMeterController::shared().unregister(*m_address);
}

double TNMeter::now()
{
    return std::chrono::duration<double>(platform::dispatch::MonotonicClock::now().time_since_epoch()).count();
}

void TNMeter::setFps(double fps)
{
    requireMainThread("setFps");
    if (fps == m_fps.load())
        return;
    // Read before the store, since the comparison below needs the old rate. Going from 30 to 60
    // only reschedules the timer; going from 0 to 30 also asks graph control for an update.
    const bool wasMetering = m_fps.load() > 0;
    m_fps.store(fps);
    TNMeterController::shared().scheduleMeterTimerUpdate();
    if (wasMetering != (fps > 0))
        TNGraphController::updateWithImmediately(false);
    // The maxima may still be above 0 here, and active must turn false without waiting for a read
    // or new levels.
    if (fps == 0)
        updateActive();
}

bool TNMeter::disabled() const
{
    requireMainThread("disabled");
    return m_disabled;
}

void TNMeter::setDisabled(bool disabled)
{
    requireMainThread("setDisabled");
    m_disabled = disabled;
}

bool TNMeter::drawDisabled() const
{
    requireMainThread("drawDisabled");
    return m_drawDisabled;
}

void TNMeter::setDrawDisabled(bool drawDisabled)
{
    requireMainThread("setDrawDisabled");
    m_drawDisabled = drawDisabled;
}

bool TNMeter::active() const
{
    requireMainThread("active");
    return m_active.get();
}

float TNMeter::clipStereoMax()
{
    decayMaxima();
    return m_clipStereoMax;
}

float TNMeter::peakStereoMax()
{
    decayMaxima();
    return m_peakStereoMax;
}

float TNMeter::rmsStereoMax()
{
    decayMaxima();
    return m_rmsStereoMax;
}

double TNMeter::holdUntil() const
{
    requireMainThread("holdUntil");
    return m_holdUntil;
}

void TNMeter::setHoldUntil(double holdUntil)
{
    requireMainThread("setHoldUntil");
    m_holdUntil = holdUntil;
}

double TNMeter::holdTime() const
{
    // Loaded once, so the test and the division see the same value. At 30 fps the hold is about
    // 0.067 s.
    const double fps = m_fps.load();
    return fps > 0 ? 2 / fps : 0.2;
}

void TNMeter::adoptLevelsFrom(const TNMeter& other)
{
    requireMainThread("adoptLevelsFrom");
    m_clipStereoMax = other.m_clipStereoMax;
    m_peakStereoMax = other.m_peakStereoMax;
    m_rmsStereoMax = other.m_rmsStereoMax;
    // Without the entries by origin, the next rebuild here would drop what the other origins still
    // show. The rate, the flags and active are not taken over.
    m_graphLevels = other.m_graphLevels;
    m_lastDecayTime = other.m_lastDecayTime;
    m_holdUntil = other.m_holdUntil;
}

void TNMeter::applyLevels(const TNMeterAddress& origin, const WLLevelMeterSnapshot& levels)
{
    requireMainThread("applyLevels");
    const double time = now();
    m_graphLevels[{origin.graphUID, origin.nodeUID}] = GraphLevels {levels, time + holdTime()};
    recomputeMaxima(time);
    updateActive();
    m_didMix.send(platform::combine::Void());
}

void TNMeter::fadeLevels(const TNMeterAddress& origin)
{
    requireMainThread("fadeLevels");
    auto found = m_graphLevels.find({origin.graphUID, origin.nodeUID});
    if (found == m_graphLevels.end())
        return;
    const double time = now();
    // Decays the levels up to now before the hold is set to end now. Keeping the old levels with
    // the new hold time would make a half-fallen meter jump back up.
    found->second = GraphLevels {decayed(found->second, time), time};
    recomputeMaxima(time);
    updateActive();
    m_didMix.send(platform::combine::Void());
}

WLLevelMeterSnapshot TNMeter::decayed(const GraphLevels& entry, double now)
{
    // Within the hold the difference is negative and counts as 0, so levels stay whole. A peak of
    // 0.9 held until 10 s reads 0.6 at 11 s.
    const float by = decayPerSecond() * static_cast<float>(std::max(0.0, now - entry.holdUntil));
    return {lowered(entry.levels.clipStereoMax, by), lowered(entry.levels.peakStereoMax, by), lowered(entry.levels.rmsStereoMax, by)};
}

void TNMeter::decayMaxima()
{
    requireMainThread("a maximum");
    const double time = now();
    // Counts from the later of the last decay and the end of the hold. With a hold until 10 s,
    // reads at 10.5 s and 11 s each subtract 0.15, so no stretch is taken off twice.
    const float elapsed = static_cast<float>(time - std::max(m_lastDecayTime, m_holdUntil));
    if (!(elapsed > 0))
        return;
    m_lastDecayTime = time;
    if (m_clipStereoMax > 0 || m_peakStereoMax > 0 || m_rmsStereoMax > 0) {
        const float by = decayPerSecond() * elapsed;
        m_clipStereoMax = lowered(m_clipStereoMax, by);
        m_peakStereoMax = lowered(m_peakStereoMax, by);
        m_rmsStereoMax = lowered(m_rmsStereoMax, by);
        updateActive();
    }
}

void TNMeter::recomputeMaxima(double now)
{
    WLLevelMeterSnapshot maxima;
    double holdDeadline = now;
    float best = 0;
    for (auto entry = m_graphLevels.begin(); entry != m_graphLevels.end();) {
        const WLLevelMeterSnapshot levels = decayed(entry->second, now);
        // An origin leaves the map once its hold is over and its three levels are 0; a silent one
        // still on hold stays.
        if (!(entry->second.holdUntil > now) && levels == WLLevelMeterSnapshot()) {
            entry = m_graphLevels.erase(entry);
            continue;
        }
        maxima.clipStereoMax = std::max(maxima.clipStereoMax, levels.clipStereoMax);
        maxima.peakStereoMax = std::max(maxima.peakStereoMax, levels.peakStereoMax);
        maxima.rmsStereoMax = std::max(maxima.rmsStereoMax, levels.rmsStereoMax);
        const float level = std::max(levels.peakStereoMax, levels.rmsStereoMax);
        // The origin with the highest peak or rms sets the hold, clip left out: 0.8 held until
        // 10.1 s wins over 0.5 held until 10.3 s. On a tie the first in map order stays, and with
        // nothing above 0 the deadline is now.
        if (level > best) {
            best = level;
            holdDeadline = std::max(now, entry->second.holdUntil);
        }
        ++entry;
    }
    m_clipStereoMax = maxima.clipStereoMax;
    m_peakStereoMax = maxima.peakStereoMax;
    m_rmsStereoMax = maxima.rmsStereoMax;
    // The entries were decayed up to now, so the next read must count from here.
    m_lastDecayTime = now;
    m_holdUntil = holdDeadline;
}

void TNMeter::updateActive()
{
    auto isActive = [](const TNMeter& meter) {
        return meter.m_fps.load() > 0 && (meter.m_clipStereoMax > 0 || meter.m_peakStereoMax > 0 || meter.m_rmsStereoMax > 0);
    };
    if (isActive(*this) == m_active.get())
        return;
    // Published from the main queue, as observers of "active" expect, and
    // only if it still differs once it runs.
    platform::dispatch::Queue::main()->async([weak = weak_from_this(), isActive] {
        std::shared_ptr<TNMeter> meter = weak.lock();
        if (!meter)
            return;
        const bool value = isActive(*meter);
        if (value != meter->m_active.get())
            meter->m_active.set(value);
    });
}
