/*
 * Moves audio between a graph and its ports, measures levels and stores the source and player
 * settings. Settings pass through checkField() before applyField(), which dereferences the parsed
 * result without testing it again. On the real-time side, receiver and sender use the port pointer
 * taken in reset(). The meter publishes its figures as relaxed atomics and stores the channel
 * count last, with release; readers load that count first, with acquire, and size their result by
 * it.
 */
#include "WLIONodes.h"

#include <algorithm>
#include <cmath>

using platform::foundation::Array;

// Goes through the keyed setter, so the source is checked like one from a configuration, and a
// refused one leaves the default in place. The virtual calls made from here resolve to this
// class's own overrides.
WLSourceNode::WLSourceNode(const HDXSource& source)
{
    setSource(source);
}

WLNode::Value WLSourceNode::fieldValue(const std::string& key) const
{
    if (key == "source")
        return Value(m_source.archive());
    return Value(m_leadout);
}

bool WLSourceNode::checkField(const std::string& key, const Value& value) const
{
    // Parsed here just to learn whether the archive is valid; applyField() parses it again for the
    // value.
    if (key == "source")
        return HDXSource::initWithArchive(&value).ok();
    return isNumberIn(value, 0, 60);
}

void WLSourceNode::applyField(const std::string& key, const Value& value)
{
    if (key == "source")
        m_source = *HDXSource::initWithArchive(&value);
    else
        m_leadout = *value.doubleValue();
}

WLPlayerNode::WLPlayerNode(const HDXPlayer& player)
{
    setPlayer(player);
}

WLNode::Value WLPlayerNode::fieldValue(const std::string& key) const
{
    if (key == "player")
        return Value(m_player.archive());
    return Value(m_syncOffset);
}

bool WLPlayerNode::checkField(const std::string& key, const Value& value) const
{
    if (key == "player")
        return HDXPlayer::initWithArchive(&value).ok();
    // The offset may be negative, unlike the source's leadout; -10 and 10 themselves pass.
    return isNumberIn(value, -10, 10);
}

void WLPlayerNode::applyField(const std::string& key, const Value& value)
{
    if (key == "player")
        m_player = *HDXPlayer::initWithArchive(&value);
    else
        m_syncOffset = *value.doubleValue();
}

void WLReceiverNode::render(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept
{
    // Without a port the channels keep what reached the node. A port attached after reset() is not
    // used until the next reset().
    if (WLAudioPort* port = livePort())
        port->pull(channels, channelCount, frames);
}

void WLSenderNode::render(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept
{
    if (WLAudioPort* port = livePort())
        port->push(channels, channelCount, frames);
}

void WLLevelMeterNode::reset(double)
{
    m_channels.store(0, std::memory_order_relaxed);
    for (size_t c = 0; c < kMaxChannels; ++c) {
        m_peak[c].store(0, std::memory_order_relaxed);
        m_rms[c].store(0, std::memory_order_relaxed);
        m_clip[c].store(false, std::memory_order_relaxed);
    }
}

// Keeps the channel count, so a two-channel meter then reports two zeros and not an empty list;
// reset() drops the count too.
void WLLevelMeterNode::clearLevels()
{
    for (size_t c = 0; c < kMaxChannels; ++c) {
        m_peak[c].store(0, std::memory_order_relaxed);
        m_rms[c].store(0, std::memory_order_relaxed);
        m_clip[c].store(false, std::memory_order_relaxed);
    }
}

void WLLevelMeterNode::render(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept
{
    // An empty block would divide by zero in the RMS; returning early keeps the last figures.
    if (frames == 0)
        return;
    const double falloff = m_falloff.load(std::memory_order_relaxed);
    // The decibels lost over this block, as a linear factor: at 20 dB a second, 480 frames at
    // 48000 Hz last 0.01 s, which is 0.2 dB or a factor of about 0.977. Without falloff the factor
    // is 0, so the stored peak is this block's alone.
    const float fall = falloff > 0 ? static_cast<float>(std::pow(10.0, -falloff * frames / sampleRate() / 20)) : 0.0f;
    for (uint32_t c = 0; c < channelCount; ++c) {
        float peak = 0;
        double energy = 0;
        bool clipped = false;
        for (uint32_t i = 0; i < frames; ++i) {
            const float magnitude = std::fabs(channels[c][i]);
            peak = std::max(peak, magnitude);
            energy += double(channels[c][i]) * channels[c][i];
            clipped = clipped || magnitude >= 1.0f;
        }
        // With a factor of 0.977, a held peak of 0.8 and a block peak of 0.5 store about 0.78.
        m_peak[c].store(std::max(peak, m_peak[c].load(std::memory_order_relaxed) * fall), std::memory_order_relaxed);
        m_rms[c].store(static_cast<float>(std::sqrt(energy / frames)), std::memory_order_relaxed);
        m_clip[c].store(clipped, std::memory_order_relaxed);
    }
    m_channels.store(channelCount, std::memory_order_release);
}

std::vector<float> WLLevelMeterNode::peakLevels() const
{
    std::vector<float> levels(m_channels.load(std::memory_order_acquire));
    for (size_t c = 0; c < levels.size(); ++c)
        levels[c] = m_peak[c].load(std::memory_order_relaxed);
    return levels;
}

std::vector<float> WLLevelMeterNode::rmsLevels() const
{
    std::vector<float> levels(m_channels.load(std::memory_order_acquire));
    for (size_t c = 0; c < levels.size(); ++c)
        levels[c] = m_rms[c].load(std::memory_order_relaxed);
    return levels;
}

std::vector<bool> WLLevelMeterNode::clipLevels() const
{
    std::vector<bool> levels(m_channels.load(std::memory_order_acquire));
    for (size_t c = 0; c < levels.size(); ++c)
        levels[c] = m_clip[c].load(std::memory_order_relaxed);
    return levels;
}

// The peak list sets the channel count: with two peaks and one RMS value, the second channel's RMS
// becomes 0, and clip entries beyond the peaks are ignored. An entry that is absent or no array
// reads as an empty list, so a state without peaks leaves no channels.
void WLLevelMeterNode::takeReportedState(const platform::foundation::Dictionary& state)
{
    auto levels = [&](const char* key) {
        std::vector<float> read;
        const Value* value = state.find(key);
        if (value && value->array())
            for (const Value& level : *value->array())
                if (read.size() < kMaxChannels && !level.isString())
                    read.push_back(level.floatValue().value_or(0.0f));
        return read;
    };
    const std::vector<float> peaks = levels("peakLevels"), rms = levels("rmsLevels"), clips = levels("clipLevels");
    const size_t channels = peaks.size();
    for (size_t c = 0; c < channels; ++c) {
        m_peak[c].store(peaks[c], std::memory_order_relaxed);
        m_rms[c].store(c < rms.size() ? rms[c] : 0.0f, std::memory_order_relaxed);
        m_clip[c].store(c < clips.size() && clips[c] != 0.0f, std::memory_order_relaxed);
    }
    m_channels.store(uint32_t(channels), std::memory_order_release);
}

// A key that is no level list gives nullopt, whereas a known key gives an empty array while the
// channel count is 0.
std::optional<WLNode::Value> WLLevelMeterNode::stateValue(const std::string& key) const
{
    Array levels;
    if (key == "peakLevels")
        for (float level : peakLevels())
            levels.append(Value(level));
    else if (key == "rmsLevels")
        for (float level : rmsLevels())
            levels.append(Value(level));
    else if (key == "clipLevels")
        for (bool clipped : clipLevels())
            levels.append(Value(clipped));
    else
        return std::nullopt;
    return Value(levels);
}

void WLCallBackNode::render(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept
{
    // Calling an empty std::function throws, and an exception leaving this noexcept method would
    // end the program.
    if (m_callbacks.simpleInput)
        m_callbacks.simpleInput(channels, channelCount, frames);
}
