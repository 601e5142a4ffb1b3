// HDXTTYMeter: measuring blocks with a falloff, the bar glyphs and the drawing timer.
#include "HDXTTYMeter.h"

#include "HDXBuffer.h"
#include "HDXDispatchQueue.h"
#include "HDXDispatchTimer.h"
#include "HDXMeter.h"
#include "HDXMeterConfig.h"
#include "HDXMeteredLevel.h"
#include "ZLDebug.h"

#include "platform/Foundation/Format.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

constexpr float kFloor = 0.000001f;
constexpr float kInitial = -120.0f;

// Eighths of a cell, from none to a full block, in UTF-8.
constexpr const char* kGlyphs[9] = {
    " ", "\u258F", "\u258E", "\u258D", "\u258C", "\u258B", "\u258A", "\u2589", "\u2588",
};

} // namespace

std::shared_ptr<HDXTTYMeter> HDXTTYMeter::initWithChannelCount(uint32_t channelCount)
{
    auto meter = initWithChannelCount(channelCount, nullptr);
    meter->start();
    return meter;
}

std::shared_ptr<HDXTTYMeter> HDXTTYMeter::initWithMeter(std::shared_ptr<HDXMeter> meter)
{
    const uint32_t channels = meter ? meter->config().channelCount() : 0;
    auto ttyMeter = initWithChannelCount(channels, std::move(meter));
    ttyMeter->start();
    return ttyMeter;
}

std::shared_ptr<HDXTTYMeter> HDXTTYMeter::initWithChannelCount(uint32_t channelCount, std::shared_ptr<HDXMeter> meter)
{
    return std::make_shared<HDXTTYMeter>(channelCount, std::move(meter));
}

HDXTTYMeter::HDXTTYMeter(uint32_t channelCount, std::shared_ptr<HDXMeter> meter)
    : m_writes(::isatty(STDOUT_FILENO) && !ZLDebugging())
    , m_channelCount(channelCount)
    , m_meter(std::move(meter))
    , m_localChannels(m_meter ? 0 : channelCount)
{
    m_queue = HDXDispatchQueue::initWithName(platform::foundation::format("<%@: %p>", "HDXTTYMeter", static_cast<const void*>(this)));
    if (m_localChannels) {
        m_levels = std::make_unique<std::atomic<float>[]>(size_t(m_localChannels) * 3);
        m_published = std::make_unique<std::atomic<float>[]>(size_t(m_localChannels) * 3);
        for (size_t index = 0; index < size_t(m_localChannels) * 3; ++index) {
            m_levels[index].store(kInitial, std::memory_order_relaxed);
            m_published[index].store(kInitial, std::memory_order_relaxed);
        }
    }
}

HDXTTYMeter::~HDXTTYMeter()
{
    stop();
    m_queue->cancel();
}

float HDXTTYMeter::decay(float level, double dt) const noexcept
{
    if (level < kFloor)
        return 0;
    return float(std::pow(10.0, (20.0 * std::log10(double(level)) - kFalloff * dt) * double(0.05f)));
}

void HDXTTYMeter::processIO(int64_t sampleTime, const HDXBuffer& buffer) noexcept
{
    if (!m_localChannels)
        return;
    platform::check(buffer.channelCount() == m_localChannels, "a console meter measures blocks of its channel count");
    const uint32_t frames = buffer.frameCount();
    m_dt = (double(sampleTime) - m_lastSampleTime) / buffer.sampleRate();
    for (uint32_t channel = 0; channel < m_localChannels; ++channel) {
        for (Field field : {kClip, kPeak, kRMS})
            stored(channel, field).store(decay(stored(channel, field).load(std::memory_order_relaxed), m_dt), std::memory_order_relaxed);
    }
    if (frames == 0)
        return;
    const float inverse = 1.0f / float(frames);
    const float* samples = buffer.samples();
    for (uint32_t channel = 0; channel < m_localChannels; ++channel) {
        float largest = 0;
        float sum = 0;
        for (uint32_t frame = 0; frame < frames; ++frame) {
            const float sample = samples[size_t(frame) * m_localChannels + channel];
            largest = std::max(largest, sample * sample);
            sum += sample * sample;
        }
        const float peak = std::sqrt(largest);
        const float rms = std::sqrt(sum * inverse);
        auto raise = [](std::atomic<float>& level, float value, float ceiling) {
            const float held = level.load(std::memory_order_relaxed);
            level.store(std::isnan(held) ? value : std::min(std::max(held, value), ceiling), std::memory_order_relaxed);
        };
        raise(stored(channel, kPeak), peak, INFINITY);
        raise(stored(channel, kRMS), rms, 1.0f);
        if (peak > 1.0f) {
            stored(channel, kClip).store(1.0f, std::memory_order_relaxed);
            stored(channel, kPeak).store(1.0f, std::memory_order_relaxed);
        } else if (std::isnan(stored(channel, kClip).load(std::memory_order_relaxed))) {
            stored(channel, kClip).store(0.0f, std::memory_order_relaxed);
        }
    }
    m_lastSampleTime = double(sampleTime);
    for (uint32_t channel = 0; channel < m_localChannels; ++channel) {
        published(channel, kClip).store(decay(stored(channel, kClip).load(std::memory_order_relaxed), m_dt), std::memory_order_relaxed);
        for (Field field : {kPeak, kRMS}) {
            const float level = std::max(kFloor, decay(stored(channel, field).load(std::memory_order_relaxed), m_dt));
            published(channel, field).store(20.0f * std::log10(level), std::memory_order_relaxed);
        }
    }
}

HDXTTYMeter::Levels HDXTTYMeter::storedLevels(uint32_t channel) const
{
    platform::check(channel < m_localChannels, "a console meter's channel");
    return {stored(channel, kClip).load(), stored(channel, kPeak).load(), stored(channel, kRMS).load()};
}

HDXTTYMeter::Levels HDXTTYMeter::publishedLevels(uint32_t channel) const
{
    platform::check(channel < m_localChannels, "a console meter's channel");
    return {published(channel, kClip).load(), published(channel, kPeak).load(), published(channel, kRMS).load()};
}

std::string HDXTTYMeter::stringForLevel(float level, int width)
{
    if (width < 2)
        width = 1;
    const float step = 1.0f / float(width);
    level = std::clamp(level, 0.0f, 1.0f);
    std::string bar;
    float start = 0;
    for (int cell = 0; cell < width; ++cell) {
        if (level > start) {
            const double eighths = std::floor(double(level - start) * 9.0 / double(step));
            bar += kGlyphs[size_t(std::min(8.0, eighths))];
        } else {
            bar += kGlyphs[0];
        }
        start += step;
    }
    return bar;
}

std::string HDXTTYMeter::line()
{
    std::vector<float> levels;
    if (m_meter) {
        m_channelCount.store(m_meter->channelCount(), std::memory_order_relaxed);
        levels = m_meter->peakMetered();
    } else {
        for (uint32_t channel = 0; channel < m_localChannels; ++channel)
            levels.push_back(HDXMeteredLevel(published(channel, kPeak).load(std::memory_order_relaxed)));
    }
    if (levels.empty())
        return "";
    std::string bars;
    for (float level : levels)
        bars += (bars.empty() ? "" : "] [") + stringForLevel(level, kBarWidth);
    return platform::foundation::format("[%s]%s\r", bars.c_str(), "\x1b[K");
}

void HDXTTYMeter::setOutput(FILE* output, bool writes)
{
    std::lock_guard locker(m_lock);
    m_output = output;
    m_writes = writes;
}

void HDXTTYMeter::draw()
{
    const std::string text = line();
    if (text.empty() || !m_writes)
        return;
    std::fputs(text.c_str(), m_output);
    std::fflush(m_output);
}

void HDXTTYMeter::start()
{
    std::lock_guard locker(m_lock);
    if (m_timer)
        return;
    auto timer = HDXDispatchTimer::init();
    std::weak_ptr<HDXTTYMeter> weakMeter = weak_from_this();
    std::weak_ptr<HDXDispatchTimer> weakTimer = timer;
    timer->setTimeoutHandler([weakMeter, weakTimer](const std::shared_ptr<HDXDispatchTimer>&) {
        auto meter = weakMeter.lock();
        auto timer = weakTimer.lock();
        if (!meter || !timer)
            return;
        std::lock_guard locker(meter->m_lock);
        if (meter->m_timer == timer)
            meter->draw();
    });
    timer->setDispatchQueue(m_queue);
    timer->setTimeout(double(1.0f / 30.0f));
    m_timer = std::move(timer);
}

void HDXTTYMeter::stop()
{
    std::lock_guard locker(m_lock);
    if (m_timer) {
        m_timer->cancel();
        m_timer.reset();
    }
}
