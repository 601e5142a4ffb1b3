// SimulatedOutput: pull periods on the output's clock, the mix of its sources, its record and its faults.
#include "platform/Media/SimulatedOutput.h"

#include "platform/Foundation/Check.h"
#include "platform/Media/HostTime.h"
#include "platform/Media/MediaErrors.h"
#include "platform/System/RealTimeRegion.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>

namespace platform::media {

// Plays the part of an audio device: a chain of pulls on a serial queue renders the attached
// sources, sums them and records the result. start queues cycle(0), and a cycle that completes
// books the next through schedule, until m_pulling is cleared or a fault ends the chain. Deadlines
// come from the output's own clock and are turned into host time. m_held, m_mix and m_scratch
// belong to the queue's thread, while the sources and the recording have a mutex each, so other
// threads can attach sources or read the record while pulls go on.
std::shared_ptr<SimulatedOutput> SimulatedOutput::create(Options options)
{
    return std::make_shared<SimulatedOutput>(PassKey {}, std::move(options));
}

SimulatedOutput::SimulatedOutput(PassKey, Options options)
    : m_options(std::move(options))
    , m_clock(std::make_shared<DriftingClock>(m_options.driftPPM))
    , m_queue(dispatch::Queue::createSerial("media.output." + m_options.uniqueID, dispatch::QoS::UserInteractive))
{
    check(m_options.sampleRate >= 1 && m_options.channels > 0 && m_options.framesPerPull > 0,
        "a simulated output needs a rate, channels and frames per pull");
    // Sized once so that mixing allocates nothing: 1024 frames of 2 channels make 2048 floats in
    // each buffer. The capacity reserved for m_recorded later serves as the recording's limit.
    m_mix.resize(size_t(m_options.framesPerPull) * m_options.channels);
    m_scratch.resize(m_mix.size());
    m_recorded.reserve(size_t(std::max<int64_t>(m_options.maximumRecordedFrames, 0)) * m_options.channels);
}

SimulatedOutput::~SimulatedOutput() { stop(); }

void SimulatedOutput::start()
{
    // stop does not clear this flag, so a second start does nothing, and neither does one after
    // NeverPulls ended the first.
    if (m_started.exchange(true))
        return;
    if (fault() == Fault::NeverPulls)
        return;
    m_startClockTime = m_clock->time();
    m_pulling.store(true, std::memory_order_release);
    m_queue->async([weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->cycle(0);
    });
}

// An empty block on the serial queue returns once the work ahead of it is done. On the queue
// itself that wait would never end, and the destructor can run there when a cycle holds the last
// reference.
void SimulatedOutput::stop()
{
    m_pulling.store(false, std::memory_order_release);
    // Wait out a pull under way, unless this is the pull.
    if (m_started.load() && dispatch::Queue::current() != m_queue)
        m_queue->sync([] { });
}

void SimulatedOutput::misbehave(Fault fault)
{
    switch (fault) {
    case Fault::None:
    case Fault::NeverPulls:
    case Fault::StopsPulling:
        m_fault.store(fault, std::memory_order_release);
        return;
    case Fault::Fails:
        m_fault.store(fault, std::memory_order_release);
        break;
    case Fault::FlushesAutomatically:
    case Fault::ChangesConfiguration:
        break;
    }
    m_queue->async([weak = weak_from_this(), fault] {
        if (auto self = weak.lock())
            self->tellSources(fault);
    });
}

void SimulatedOutput::tellSources(Fault fault)
{
    std::vector<std::shared_ptr<MediaOutputSource>> sources;
    {
        std::lock_guard lock(m_sourcesMutex);
        for (const auto& weak : m_sources) {
            if (auto source = weak.lock())
                sources.push_back(std::move(source));
        }
    }
    // Called without m_sourcesMutex, so a source can attach or detach from inside its callback.
    for (const auto& source : sources) {
        switch (fault) {
        case Fault::Fails:
            source->outputDidFail(mediaError(kMediaErrorOutputFailed, "the output " + m_options.uniqueID + " failed"));
            break;
        case Fault::FlushesAutomatically:
            source->outputWasFlushedAutomatically();
            break;
        case Fault::ChangesConfiguration:
            source->outputConfigurationDidChange();
            break;
        case Fault::None:
        case Fault::NeverPulls:
        case Fault::StopsPulling:
            break;
        }
    }
}

void SimulatedOutput::attach(std::shared_ptr<MediaOutputSource> source)
{
    if (!source)
        return;
    std::lock_guard lock(m_sourcesMutex);
    // Dropping the source's own entry first keeps it from being mixed twice, and lets one of eight
    // attached sources attach again without tripping the limit.
    std::erase_if(m_sources, [&](const auto& weak) { return weak.expired() || weak.lock() == source; });
    check(m_sources.size() < kMaximumSources, "a simulated output mixes at most eight sources");
    m_sources.push_back(std::move(source));
}

// Does not wait for a pull under way: cycle may already hold the source and render it once more
// after this returns.
void SimulatedOutput::detach(const MediaOutputSource* source)
{
    std::lock_guard lock(m_sourcesMutex);
    std::erase_if(m_sources, [&](const auto& weak) {
        auto held = weak.lock();
        return !held || held.get() == source;
    });
}

Time SimulatedOutput::clockTimeOfPeriod(int64_t period) const
{
    // Exact at the rate's scale, so periods never drift against the clock by rounding.
    int32_t scale = int32_t(std::lround(m_options.sampleRate));
    return m_startClockTime + Time::make(period * int64_t(m_options.framesPerPull), scale);
}

// Each deadline is worked out from the period number, not from the last pull, so a late pull does
// not push back those after it. At 44100 Hz and 1024 frames, period 43 falls 44032 frames, about
// 0.998 s, after the start.
void SimulatedOutput::schedule(int64_t period)
{
    Time host = m_clock->hostTimeAtTime(clockTimeOfPeriod(period)).convertScale(Time::kNanosecondScale);
    if (!host.isNumeric())
        return;
    dispatch::TimePoint deadline {std::chrono::nanoseconds(host.value())};
    // The block keeps the queue alive but not the output, so a waiting pull does not prolong the
    // output's life.
    m_queue->after(deadline, [weak = weak_from_this(), queue = m_queue, period] {
        if (auto self = weak.lock())
            self->cycle(period);
    });
}

void SimulatedOutput::cycle(int64_t period)
{
    if (!m_pulling.load(std::memory_order_acquire))
        return;
    Fault current = fault();
    if (current == Fault::StopsPulling || current == Fault::Fails || current == Fault::NeverPulls) {
        m_pulling.store(false, std::memory_order_release);
        return;
    }
    Time host = hostTimeNow();
    Time clockTime = m_clock->timeAtHostTime(host);
    size_t count = 0;
    {
        std::lock_guard lock(m_sourcesMutex);
        for (const auto& weak : m_sources) {
            if (auto source = weak.lock(); source && count < kMaximumSources)
                m_held[count++] = std::move(source);
        }
    }
    {
        system::RealTimeRegion region;
        std::fill(m_mix.begin(), m_mix.end(), 0.0f);
        for (size_t i = 0; i < count; ++i) {
            // Nothing clears m_scratch between sources, so each render has to fill the whole of
            // it. The sum is not clipped: 0.8 and 0.7 give 1.5.
            m_held[i]->render(m_scratch, m_options.channels, host);
            for (size_t s = 0; s < m_mix.size(); ++s)
                m_mix[s] += m_scratch[s];
        }
    }
    for (size_t i = 0; i < count; ++i)
        m_held[i]->afterRender();
    for (size_t i = 0; i < count; ++i)
        m_held[i].reset();   // a source whose last owner let go meanwhile ends here, outside both locks

    {
        std::lock_guard lock(m_recordingMutex);
        Pull pull {host, clockTime, m_playedFrames, m_options.framesPerPull,
            {m_mix[0], m_options.channels > 1 ? m_mix[1] : 0.0f}, std::all_of(m_mix.begin(), m_mix.end(), [](float sample) { return sample == 0; })};
        m_pulls.push_back(pull);
        // Inserting no more than the room left never reallocates, so the limit holds. The defaults
        // reserve 5,292,000 floats; if the capacity is exactly that, 2583 full pulls fit and the
        // next keeps 2016 of its 2048 samples. Pulls and played frames go on counting after that.
        size_t room = m_recorded.capacity() - m_recorded.size();
        m_recorded.insert(m_recorded.end(), m_mix.begin(), m_mix.begin() + std::min(room, m_mix.size()));
        m_playedFrames += m_options.framesPerPull;
    }
    schedule(period + 1);
}

std::vector<SimulatedOutput::Pull> SimulatedOutput::pulls() const
{
    std::lock_guard lock(m_recordingMutex);
    return m_pulls;
}

int64_t SimulatedOutput::playedFrameCount() const
{
    std::lock_guard lock(m_recordingMutex);
    return m_playedFrames;
}

std::vector<float> SimulatedOutput::recordedSamples() const
{
    std::lock_guard lock(m_recordingMutex);
    return m_recorded;
}

Time SimulatedOutput::hostTimeOfFrame(int64_t frame) const
{
    std::lock_guard lock(m_recordingMutex);
    // m_pulls is ordered by firstFrame, so the frame can only lie in the pull before the first
    // later one. For frame 1500 with pulls at 0, 1024 and 2048 that is the one at 1024, 476 frames
    // in. A frame past the last pull fails the range check below.
    auto after = std::upper_bound(m_pulls.begin(), m_pulls.end(), frame,
        [](int64_t value, const Pull& pull) { return value < pull.firstFrame; });
    if (after == m_pulls.begin())
        return Time();
    const Pull& pull = *(after - 1);
    if (frame >= pull.firstFrame + pull.frames)
        return Time();
    Time clockTime = pull.clockTime + Time::make(frame - pull.firstFrame, int32_t(std::lround(m_options.sampleRate)));
    return m_clock->hostTimeAtTime(clockTime);
}

Result<void> SimulatedOutput::writeWAV(const std::filesystem::path& path) const
{
    // A copy, so the recording's lock is not held while the file is written.
    std::vector<float> samples = recordedSamples();
    auto le32 = [](std::string& out, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            out.push_back(char((value >> (8 * i)) & 0xff));
    };
    auto le16 = [](std::string& out, uint16_t value) {
        out.push_back(char(value & 0xff));
        out.push_back(char(value >> 8));
    };
    uint64_t dataBytes = uint64_t(samples.size()) * sizeof(float);
    // RIFF sizes are 32 bits and count 36 header bytes beside the samples: 4 for WAVE, 24 for the
    // format chunk and 8 for the data chunk's header.
    if (dataBytes > 0xffffffffu - 36)
        return mediaError(kMediaErrorFileWrite, "the recording is too long for a WAV file");
    uint32_t channels = m_options.channels;
    uint32_t rate = uint32_t(std::lround(m_options.sampleRate));
    std::string header = "RIFF";
    le32(header, uint32_t(36 + dataBytes));
    header += "WAVEfmt ";
    le32(header, 16);
    le16(header, 3);   // IEEE float
    le16(header, uint16_t(channels));
    le32(header, rate);
    le32(header, rate * channels * 4);
    le16(header, uint16_t(channels * 4));
    le16(header, 32);
    header += "data";
    le32(header, uint32_t(dataBytes));

    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(header.data(), std::streamsize(header.size()));
    static_assert(std::endian::native == std::endian::little, "WAV samples are little-endian");
    file.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(dataBytes));
    // Closing flushes the buffer, so a write that fails this late still shows in the check below.
    file.close();
    if (!file)
        return mediaError(kMediaErrorFileWrite, "could not write " + path.string());
    return {};
}

} // namespace platform::media
