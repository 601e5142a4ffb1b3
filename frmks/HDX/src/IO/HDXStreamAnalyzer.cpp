// HDXStreamAnalyzer: a DEBUG trace of where each channel of a stream turns silent and where sound comes back.
#include "HDXStreamAnalyzer.h"

#include "HDXAudioBuffer.h"
#include "HDXBuffer.h"
#include "HDXTimeBase.h"
#include "ZLDebug.h"

#include "platform/Concurrency/PriorityInheritingMutex.h"

#include <mutex>

namespace {

constexpr uint64_t kLineIntervalNanoseconds = 15'000'000'000;

// Compared with the whole line, header and all channels together, after a buffer's symbols are
// added, so a line can run past the limit.
size_t lineLimit(uint32_t channelCount)
{
    return channelCount <= 8 ? 192 : 1024;
}

} // namespace

HDXStreamAnalyzer::HDXStreamAnalyzer(std::weak_ptr<const HDXLogOwner> owner, std::optional<std::string> header)
    : m_owner(std::move(owner))
    , m_header(header.value_or(std::string()))
    // The IO thread takes it at every cycle, and ordinary threads read traces under it.
    , m_lock("HDXStreamAnalyzer", platform::concurrency::PriorityInheritingMutex::attributes())
{
}

HDXStreamAnalyzer::~HDXStreamAnalyzer()
{
    std::lock_guard holder(m_lock);
    // flush() names the owner by the description saved when the trace began, so the last line can
    // be written even if the owner is gone.
    flush();
}

uint64_t HDXStreamAnalyzer::nextDeadline() const
{
    return HDXTimeBase::absoluteTime() + HDXTimeBase::nanosecondsToAbsolute(kLineIntervalNanoseconds);
}

void HDXStreamAnalyzer::analyzeBuffer(const HDXBuffer& buffer)
{
    std::lock_guard holder(m_lock);
    const uint32_t channels = buffer.channelCount();
    m_interleaved.resize(channels);
    // Each channel starts at its own offset and steps over the others: in stereo, channel index 1
    // reads samples 1, 3, 5.
    for (uint32_t channel = 0; channel < channels; ++channel)
        m_interleaved[channel] = HDXIOVec{buffer.samples() + channel, channels, 0};
    analyzeLocked(channels, buffer.frameCount(), buffer.sampleRate(), m_interleaved.data());
}

void HDXStreamAnalyzer::analyzeAudioBuffer(const HDXAudioBuffer& buffer)
{
    std::lock_guard holder(m_lock);
    analyzeLocked(buffer.channelCount(), buffer.frameCount(), buffer.sampleRate(),
        buffer.isOptimizedSilence() ? nullptr : buffer.iovecs());
}

void HDXStreamAnalyzer::analyzeWithChannelCount(uint32_t channelCount, uint32_t frameCount, double sampleRate,
    const HDXIOVec* iovecs)
{
    std::lock_guard holder(m_lock);
    analyzeLocked(channelCount, frameCount, sampleRate, iovecs);
}

void HDXStreamAnalyzer::streamStopped()
{
    std::lock_guard holder(m_lock);
    // Flushing comes before stopTracing(), which throws away the pending symbols.
    flush();
    stopTracing();
    m_isHeaderWanted = true;
}

void HDXStreamAnalyzer::stopTracing()
{
    m_analyses.reset();
    m_isOptimizedSilence = true;
}

// Must run with m_lock held. A call makes sure a trace exists, adds the buffer's symbols to it,
// and writes the line once it is too long or too old.
void HDXStreamAnalyzer::analyzeLocked(uint32_t channelCount, uint32_t frameCount, double sampleRate, const HDXIOVec* iovecs)
{
    auto owner = m_owner.lock();
    if (!owner)
        return;

    // Pending symbols belong to the old format, so they are written before the analyses are
    // rebuilt for the new channel count.
    if (m_analyses && (channelCount != m_channelCount || sampleRate != m_sampleRate)) {
        flush();
        stopTracing();
        m_isHeaderWanted = true;
    }
    if (!m_analyses) {
        // After a quiet spell the trace resumes only with a buffer that has descriptors.
        if (!m_isHeaderWanted && !iovecs)
            return;
        m_channelCount = channelCount;
        m_sampleRate = sampleRate;
        m_analyses.emplace();
        m_analyses->reserve(channelCount);
        for (uint32_t channel = 1; channel <= channelCount; ++channel)
            m_analyses->emplace_back(channel);
        m_deadline = nextDeadline();
        m_description = owner->description();
        if (m_isHeaderWanted) {
            ZLLogf(ZLLogLevelDebug, "Analyzing %@%uch@%gkHz [%@]\n", m_header, channelCount, sampleRate / 1000.0,
                m_description);
        }
    }

    size_t length = m_header.size();
    if (iovecs)
        m_isOptimizedSilence = false;
    // analyze() answers the length of all pending symbols, not just the new ones, so the sum is
    // built afresh for each buffer.
    for (uint32_t channel = 0; channel < channelCount; ++channel)
        length += (*m_analyses)[channel].analyze(frameCount, iovecs ? &iovecs[channel] : nullptr);

    // A short line waits here for more buffers until the 15 seconds set by nextDeadline() have
    // passed.
    if (length <= lineLimit(channelCount) && HDXTimeBase::absoluteTime() < m_deadline)
        return;
    const bool onlySilence = m_isOptimizedSilence;
    flush();
    m_deadline = nextDeadline();
    if (onlySilence || !iovecs) {
        // Nothing but buffers without samples: stay quiet until samples come
        // back, and then go on without a new "Analyzing" line.
        m_analyses.reset();
        m_isHeaderWanted = false;
    }
    m_isOptimizedSilence = true;
}

void HDXStreamAnalyzer::flush()
{
    if (!m_analyses)
        return;
    // A line the log would drop is not built: building it allocates, and this
    // runs on the device's IO thread.
    if (!ZLShowLog(ZLLogLevelDebug)) {
        // The symbols still have to go, or the length would stay over the limit and each further
        // buffer would end up here again.
        for (auto& analysis : *m_analyses)
            analysis.discard();
        return;
    }
    std::string line;
    for (auto& analysis : *m_analyses)
        analysis.append(line);
    // The line is empty only when there are no channels, since append() adds at least the brackets
    // and the label.
    if (!line.empty())
        ZLLogf(ZLLogLevelDebug, "%@%@ [%@]\n", m_header, line, m_description);
}
