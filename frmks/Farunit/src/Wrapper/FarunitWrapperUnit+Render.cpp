// FarunitWrapperUnit: the render path, its preparation and what the render thread hands on.
#include "FarunitWrapperUnit.h"

#include "VLAUDebugLog.h"
#include "VLAUHelpers.h"
#include "VLAUMessagePort.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Format.h"

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

using platform::audiotoolbox::AUAudioFrameCount;
using platform::audiotoolbox::AURenderPullInputBlock;
using platform::dispatch::MonotonicClock;
using platform::dispatch::QoS;
using platform::dispatch::Queue;
using platform::foundation::format;

namespace {

constexpr int64_t kMinimumRenderFrames = 16384;
constexpr uint64_t kUnthrottleInterval = 500'000'000;

uint64_t uptimeNanoseconds() noexcept
{
    return uint64_t(MonotonicClock::now().time_since_epoch().count());
}

} // namespace

// One thread for the process: it sleeps on a futex word that render threads bump without a lock, then carries out
// what each unit's render calls flagged.
struct FarunitWrapperRenderFollowUps {
    std::mutex mutex;
    std::vector<std::weak_ptr<FarunitWrapperUnit>> units;  // Guarded by mutex.
    std::atomic<uint32_t> wakeups {0};

    FarunitWrapperRenderFollowUps()
    {
        std::thread([this] { run(); }).detach();
    }

    void wake() noexcept
    {
        wakeups.fetch_add(1, std::memory_order_release);
        wakeups.notify_one();
    }

    void run()
    {
        uint32_t seen = 0;
        for (;;) {
            wakeups.wait(seen, std::memory_order_acquire);
            seen = wakeups.load(std::memory_order_acquire);
            std::vector<std::shared_ptr<FarunitWrapperUnit>> live;
            {
                std::lock_guard lock(mutex);
                std::erase_if(units, [](const auto& weak) { return weak.expired(); });
                for (const auto& weak : units) {
                    if (auto unit = weak.lock())
                        live.push_back(std::move(unit));
                }
            }
            for (const auto& unit : live)
                FarunitWrapperUnit::serviceRenderFollowUps(*unit);
        }
    }
};

namespace {

std::atomic<FarunitWrapperRenderFollowUps*> g_followUps {nullptr};

FarunitWrapperRenderFollowUps& followUps()
{
    static FarunitWrapperRenderFollowUps& shared = []() -> FarunitWrapperRenderFollowUps& {
        auto* made = new FarunitWrapperRenderFollowUps();
        g_followUps.store(made, std::memory_order_release);
        return *made;
    }();
    return shared;
}

} // namespace

void FarunitWrapperUnit::watchRenderFollowUps(const std::shared_ptr<FarunitWrapperUnit>& unit)
{
    auto& helper = followUps();
    std::lock_guard lock(helper.mutex);
    helper.units.push_back(unit);
}

void FarunitWrapperUnit::flag(uint32_t bits) noexcept
{
    m_followUps.fetch_or(bits, std::memory_order_acq_rel);
    if (auto* helper = g_followUps.load(std::memory_order_acquire))
        helper->wake();
}

void FarunitWrapperUnit::serviceRenderFollowUps(FarunitWrapperUnit& unit)
{
    unit.m_servicingFollowUps.store(true);
    const uint32_t bits = unit.m_followUps.exchange(0, std::memory_order_acq_rel);
    if (bits)
        unit.runFollowUps(bits);
    unit.m_servicingFollowUps.store(false);
}

void FarunitWrapperUnit::runFollowUps(uint32_t bits)
{
    const std::string descriptor = m_descriptor ? m_descriptor->description() : std::string("(null)");
    if (bits & kLogShape)
        VLAUDebugLog(format("Invalid render buffer shape for %@: channels=%lld, frames=%lld", descriptor,
            (long long)m_lastShapeChannels.load(), (long long)m_lastShapeFrames.load()));
    if (bits & kLogMissingData)
        VLAUDebugLog(format("Missing render buffer data for %@ channel %lld", descriptor, (long long)m_lastMissingChannel.load()));
    if (bits & kLogResized)
        VLAUDebugLog(format("Resizing render buffer for %@: channels %lld->%lld, frames %lld->%lld", descriptor,
            (long long)m_resizedFromChannels.load(), (long long)m_resizedChannels.load(),
            (long long)m_resizedFromFrames.load(), (long long)m_resizedFrames.load()));
    if (bits & kLogTimeout)
        VLAUDebugLog("Render timeout " + descriptor);

    // Only the unit's current connection is acted on: a report about one already replaced is stale.
    std::shared_ptr<platform::xpc::Connection> connection;
    std::shared_ptr<VLAUMessagePortSend> port;
    {
        std::lock_guard lock(m_lock);
        if (m_connection && m_connection.get() == m_followUpConnection.load())
            connection = m_connection;
        if (bits & kChannelFailure)
            port = m_remotePort;
    }
    // A channel replaced meanwhile went with its failures.
    if (port)
        port->serviceFailureWork();
    if (!connection)
        return;
    if (bits & kUnthrottle) {
        Queue::global(QoS::UserInteractive)->async([connection] {
            const int32_t pid = connection->processIdentifier();
            if (pid < 1)
                return;
            // Clears the background priority the system may have given a host that went idle.
            const int result = ::setpriority(PRIO_PROCESS, id_t(pid), 0);
            VLAUDebugLog(format("Cleared background priority of host pid %d: %@", pid,
                result == 0 ? std::string("ok") : std::string(std::strerror(errno))));
        });
    }
    if (bits & kHang) {
        std::weak_ptr<FarunitWrapperUnit> weak = std::static_pointer_cast<FarunitWrapperUnit>(shared_from_this());
        const double seconds = m_hangSeconds.load();
        Queue::global(QoS::UserInitiated)->async([weak, connection, seconds] {
            if (auto self = weak.lock())
                self->hostMissedDeadline("render", connection, seconds);
        });
    }
}

void FarunitWrapperUnit::publishRenderLinkLocked()
{
    auto link = std::make_unique<RenderLink>();
    link->generation = m_linkGeneration;
    if (m_valid && m_connection) {
        link->port = m_remotePort;
        link->connection = m_connection;
    }
    link->buffer = m_renderBuffer;
    link->rate = m_rate.load();
    {
        std::lock_guard stateLock(m_stateLock);
        link->joinsWorkgroup = m_initialState && m_initialState->joinsRenderWorkgroup;
    }
    link->workgroupPort = m_workgroupPort;
    link->workgroupGeneration = m_workgroupGeneration;
    m_renderLink.replace(std::move(link));
    m_publishedGeneration.store(m_linkGeneration);
}

int64_t FarunitWrapperUnit::renderBufferFrames() const
{
    std::lock_guard lock(m_lock);
    return std::max(m_renderBuffer ? m_renderBuffer->frames() : 0, m_resizedFrames.load());
}

int64_t FarunitWrapperUnit::renderBufferChannels() const
{
    std::lock_guard lock(m_lock);
    return std::max(m_renderBuffer ? m_renderBuffer->channels() : 0, m_resizedChannels.load());
}

platform::Result<void> FarunitWrapperUnit::allocateRenderResources()
{
    if (auto base = AUAudioUnit::allocateRenderResources(); !base.ok())
        return base;
    const auto& input = inputBusses().front()->format();
    const auto& output = outputBusses().front()->format();
    const double rate = input.mSampleRate > 0 ? input.mSampleRate : 44100;
    const uint32_t channels = std::max(input.mChannelsPerFrame, output.mChannelsPerFrame);
    m_rate = rate;
    m_channels = channels;
    {
        std::lock_guard lock(m_lock);
        m_renderBuffer = std::make_shared<VLAUScratchBuffer>(std::max<int64_t>(maximumFramesToRender(), kMinimumRenderFrames),
            std::max<int64_t>(channels, 1), rate, false);
        publishRenderLinkLocked();
    }
    if (setRateOnHost(rate, channels))
        refreshRemoteLatency();
    return {};
}

platform::audiotoolbox::AUInternalRenderBlock FarunitWrapperUnit::internalRenderBlock()
{
    std::weak_ptr<FarunitWrapperUnit> weak = std::static_pointer_cast<FarunitWrapperUnit>(shared_from_this());
    return [weak](AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp, AUAudioFrameCount frames,
               int64_t, AudioBufferList* outputData, const platform::audiotoolbox::AURenderEvent*,
               const AURenderPullInputBlock& pullInputBlock) -> OSStatus {
        auto self = weak.lock();
        if (!self)
            return kAudioUnitErr_Uninitialized;
        return self->render(actionFlags, timestamp, frames, outputData, pullInputBlock);
    };
}

VLAUScratchBuffer* FarunitWrapperUnit::ensureRenderBuffer(VLAUScratchBuffer* linked, int64_t frames, int64_t channels,
    double rate) noexcept
{
    auto fits = [&](VLAUScratchBuffer* buffer) { return buffer && buffer->frames() >= frames && buffer->channels() >= channels; };
    if (fits(linked))
        return linked;
    if (fits(m_oversizeBuffer.get()))
        return m_oversizeBuffer.get();
    // Only a call larger than the preparation allowed for gets here; it allocates, as it must to render at all.
    VLAUScratchBuffer* old = m_oversizeBuffer ? m_oversizeBuffer.get() : linked;
    const int64_t oldFrames = old ? old->frames() : 0;
    const int64_t oldChannels = old ? old->channels() : 0;
    const int64_t newFrames = std::max({frames, oldFrames, kMinimumRenderFrames});
    const int64_t newChannels = std::max({channels, oldChannels, int64_t(1)});
    try {
        m_oversizeBuffer = std::make_unique<VLAUScratchBuffer>(newFrames, newChannels, rate, false);
    } catch (...) {
        return nullptr;
    }
    m_resizedFromFrames.store(oldFrames);
    m_resizedFromChannels.store(oldChannels);
    m_resizedFrames.store(newFrames);
    m_resizedChannels.store(newChannels);
    flag(kLogResized);
    return m_oversizeBuffer.get();
}

void FarunitWrapperUnit::unthrottleHost(uint64_t now) noexcept
{
    if (now - m_lastUnthrottle < kUnthrottleInterval)
        return;
    m_lastUnthrottle = now;
    flag(kUnthrottle);
}

OSStatus FarunitWrapperUnit::render(AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp,
    AUAudioFrameCount frames, AudioBufferList* outputData, const AURenderPullInputBlock& pullInputBlock) noexcept
{
    if (!pullInputBlock)
        return kAudioUnitErr_Uninitialized;
    const OSStatus pulled = pullInputBlock(actionFlags, timestamp, frames, 0, outputData);

    RenderLink* link = m_renderLink.beginRender();
    struct Leave {
        VLAURenderHandover<RenderLink>& handover;
        ~Leave() { handover.endRender(); }
    } leave {m_renderLink};

    VLAUMessagePortSend* port = link ? link->port.get() : nullptr;
    if (!port || !port->isValid())
        return kAudioUnitErr_Uninitialized;
    if (!link->connection)
        return pulled;
    if (m_failingLink != link->generation) {
        // A new link: no run of failures yet, and its first timeout is logged.
        m_failingLink = link->generation;
        m_failingSince = 0;
        m_loggedRenderTimeout = 0;
        m_renderFailingSince.store(0);
        m_renderFailingLink.store(link->generation);
    }
    if (link->joinsWorkgroup
        && (m_workgroupSentOnLink != link->generation || m_workgroupSentGeneration != link->workgroupGeneration)
        && port->sendWorkgroupPort(link->workgroupPort)) {
        m_workgroupSentOnLink = link->generation;
        m_workgroupSentGeneration = link->workgroupGeneration;
    }
    if (port->hasFailureWork())
        flag(kChannelFailure);
    if (pulled != noErr)
        return pulled;

    const int64_t channels = outputData ? int64_t(outputData->mNumberBuffers) : 0;
    if (channels < 1 || int32_t(frames) < 0) {
        m_lastShapeChannels.store(channels);
        m_lastShapeFrames.store(int64_t(int32_t(frames)));
        flag(kLogShape);
        return kAudioUnitErr_InvalidParameter;
    }
    const double rate = link->rate > 0 ? link->rate : 44100;
    VLAUScratchBuffer* buffer = ensureRenderBuffer(link->buffer.get(), frames, channels, rate);
    if (!buffer)
        return kAudioUnitErr_InvalidParameter;
    for (int64_t i = 0; i < channels; ++i) {
        void* data = outputData->mBuffers[i].mData;
        if (!data) {
            m_lastMissingChannel.store(i);
            flag(kLogMissingData);
            return kAudioUnitErr_InvalidParameter;
        }
        buffer->setChannel(i, static_cast<float*>(data));
    }
    VLAUInterleaveBuffer(buffer->deinterleavedSamples(), int32_t(channels), int32_t(frames), buffer->interleavedSamples());

    const double duration = double(frames) / rate;
    const uint64_t t0 = uptimeNanoseconds();
    const bool answered = port->sendMessageWithTimeoutSeconds(duration * 4, buffer->interleavedSamples(),
        int32_t(channels), int32_t(frames), rate);
    const uint64_t t1 = uptimeNanoseconds();
    m_followUpConnection.store(link->connection.get());
    if (port->hasFailureWork())
        flag(kChannelFailure);

    if (answered) {
        if (double(t1 - t0) > duration * 1e9)
            unthrottleHost(t1);
        m_loggedRenderTimeout = std::max<int64_t>(m_loggedRenderTimeout - 1, 0);
        m_failingSince = 0;
        m_renderFailingSince.store(0);
        VLAUDeinterleaveBuffer(buffer->interleavedSamples(), int32_t(channels), int32_t(frames), buffer->deinterleavedSamples());
        return noErr;
    }

    unthrottleHost(t1);
    if (m_loggedRenderTimeout == 0)
        flag(kLogTimeout);
    ++m_loggedRenderTimeout;
    const uint64_t now = uptimeNanoseconds();
    const uint64_t since = m_failingSince;
    if (since == kRenderReported) {
        // Reported once; the next answered send, or the next link, starts afresh.
    } else if (since == 0) {
        m_failingSince = now;
        m_renderFailingSince.store(now);
    } else {
        const double failing = double(now - since) / 1e9;
        const double limit = duration * 4 * 8;
        if (failing >= std::max(limit, 1.0)) {
            m_failingSince = kRenderReported;
            m_renderFailingSince.store(kRenderReported);
            m_hangSeconds.store(failing);
            flag(kHang);
        }
    }
    return kAudioUnitErr_RenderTimeout;
}
