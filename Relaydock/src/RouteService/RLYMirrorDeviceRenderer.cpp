// RLYMirrorDeviceRenderer: the mirror graph, its input rule and the playback decisions around the renderer feeder.
#include "RLYMirrorDeviceRenderer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>

#include "AVOutputContextProtocol.h"
#include "HDXAudioBuffer.h"
#include "HDXDevice.h"
#include "HDXDeviceQueries.h"
#include "HDXDispatchQueue.h"
#include "HDXSessionRunner.h"
#include "HDXTapConfig.h"
#include "HDXTimeBase.h"
#include "RLYDebugLog.h"
#include "RLYMirrorGraph.h"
#include "WLGraph.h"
#include "WLIONodes.h"
#include "ZLDebug.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Media/SampleBufferAudioRenderer.h"
#include "platform/Media/SampleBufferRenderSynchronizer.h"
#include "platform/System/RealTimeRegion.h"

namespace {

constexpr uint32_t kChannels = 2;
constexpr uint32_t kSessionFrameCount = 512;

// The constructor's initialisers call this, so it takes the pointer and the device as arguments
// and reads no member. Without a device or UID the brackets stay empty.
std::string describe(const void* object, const std::shared_ptr<HDXDevice>& device)
{
    char address[32];
    std::snprintf(address, sizeof address, "%p", object);
    const auto uid = device ? device->deviceUID() : std::nullopt;
    return std::string("<RLYMirrorDevice: ") + address + ">[" + uid.value_or("") + "]";
}

const char* reasonFor(int reset)
{
    switch (reset) {
    case 1:
        return "contextDevice.isMuted changed";
    case 2:
        return "contextDevice.isDefault changed";
    default:
        return "mirror graph idle";
    }
}

// A plain integer, so that a pause time fits in an atomic and can be subtracted from a later
// reading of the same clock.
int64_t nanosecondsOf(platform::dispatch::TimePoint time)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

} // namespace

// Two steps, because start() hands out weak_from_this(), which yields nothing until a shared_ptr
// owns the object.
std::shared_ptr<RLYMirrorDeviceRenderer> RLYMirrorDeviceRenderer::create(RLYMirrorDeviceSettings settings, Environment environment)
{
    auto device = std::make_shared<RLYMirrorDeviceRenderer>(PassKey(), std::move(settings), std::move(environment));
    device->start();
    return device;
}

// The parameters are moved into members first, and the later initialisers read those members. The
// silence starts at the largest double: nothing heard yet counts as endless silence, so
// isRendering() is false and the first sound ends a long silence.
RLYMirrorDeviceRenderer::RLYMirrorDeviceRenderer(PassKey, RLYMirrorDeviceSettings settings, Environment environment)
    : m_settings(std::move(settings))
    , m_environment(std::move(environment))
    , m_renderSettings(RLYMirrorRenderSettings::make(m_settings.chunkSize, m_settings.sampleRate, m_settings.latency))
    , m_renderFrameCount(std::min<uint32_t>(m_settings.chunkSize, HDXTapConfig::maximumFrameCount))
    , m_description(describe(this, m_environment.device))
    , m_graphQueue(HDXDispatchQueue::initWithName("com.velmora.rlymirrordevice.graph"))
    , m_synchronizer(platform::media::SampleBufferRenderSynchronizer::create())
    , m_flags(std::make_shared<RLYMirrorPlaybackFlags>())
    , m_silentSeconds(std::numeric_limits<double>::max())
{
    RLYDebugLog(ZLLogLevelDebug, "RLYMirrorDevice init: frames=" + std::to_string(m_settings.chunkSize)
            + " rate=" + std::to_string(m_settings.sampleRate) + " syncLatency=" + std::to_string(m_settings.latency));
}

// Builds the feeder and the input buffer before the graph, since a cycle uses both, then
// subscribes to the source and the device, and starts the graph last. The callbacks hold the
// object weakly, so none of them keeps it alive.
void RLYMirrorDeviceRenderer::start()
{
    std::weak_ptr<RLYMirrorDeviceRenderer> weak = weak_from_this();
    m_graphQueue->setRealTime();
    m_synchronizer->setDelaysRateChangeUntilHasSufficientMediaData(true);

    RLYRendererFeeder::Environment feederEnvironment;
    feederEnvironment.description = m_description;
    feederEnvironment.graphQueue = m_graphQueue;
    feederEnvironment.synchronizer = m_synchronizer;
    feederEnvironment.flags = m_flags;
    // The feeder belongs to this object, so a strong capture would be a cycle. Once the object is
    // gone the feeder still gets a renderer, one without the clock device or the ready-ahead
    // limit.
    feederEnvironment.makeRenderer = [weak] {
        auto self = weak.lock();
        return self ? self->makeRenderer() : platform::media::SampleBufferAudioRenderer::create();
    };
    // Captures the callback rather than this object, and tolerates an owner that set none.
    feederEnvironment.rendererNeedsRecovery = [recover = m_environment.rendererNeedsRecovery](std::string reason) {
        if (recover)
            recover(std::move(reason));
    };
    feederEnvironment.reportedLatency = [latency = m_environment.reportedLatency] { return latency; };
    m_feeder = RLYRendererFeeder::create(m_renderSettings, std::move(feederEnvironment));

    m_input = HDXAudioBuffer::create(kChannels, m_renderFrameCount, m_settings.sampleRate, true, true);
    buildGraph();

    if (m_environment.sourcePlaying) {
        m_cancellable.push_back(m_environment.sourcePlaying->publisher().sink([weak](const std::optional<bool>& playing) {
            auto self = weak.lock();
            if (!self || !playing)
                return;
            // Taken before the hop to the graph queue, so that a wait there does not make the
            // pause look later than it was.
            const auto at = platform::dispatch::MonotonicClock::now();
            self->m_graphQueue->dispatchAsync([weak, value = *playing, at] {
                if (auto self = weak.lock())
                    self->handleSourceState(value, at);
            });
        }));
    }
    if (const auto& device = m_environment.device) {
        using platform::observation::Observable;
        // Every change of the mute counts, unmuting too: the receiver's buffer no longer matches what plays.
        m_observations.push_back(device->observe("isMuted", Observable::New, [weak](const Observable::Change&) {
            if (auto self = weak.lock())
                self->m_graphQueue->dispatchAsync([weak] {
                    if (auto self = weak.lock(); self && !self->isTearingDown())
                        self->requestReset(Muted);
                });
        }));
        // Unlike the mute, one direction counts here: becoming the default asks for nothing.
        m_observations.push_back(device->observe("isDefault", Observable::New, [weak](const Observable::Change& change) {
            const bool* isDefault = change.newValue.get<bool>();
            if (!isDefault || *isDefault)
                return;
            if (auto self = weak.lock())
                self->m_graphQueue->dispatchAsync([weak] {
                    if (auto self = weak.lock(); self && !self->isTearingDown())
                        self->requestReset(NoLongerDefault);
                });
        }));
    }
    setRunning(true);
}

// By now weak_from_this() no longer locks, so tearDown() works on the object directly. If the
// owner has already torn it down, the call does nothing.
RLYMirrorDeviceRenderer::~RLYMirrorDeviceRenderer()
{
    tearDown("deinit");
    RLYDebugLog(ZLLogLevelDebug, "RLYMirrorDevice deinit");
}

std::shared_ptr<platform::media::SampleBufferAudioRenderer> RLYMirrorDeviceRenderer::makeRenderer() const
{
    auto renderer = platform::media::SampleBufferAudioRenderer::create();
    const std::string& clockUID = m_settings.clockUID;
    // A clock UID that resolves to device ID 0 is passed over, and the renderer keeps its default
    // output device.
    if (!clockUID.empty() && HDXDeviceQueries::shared()._deviceIDForDeviceUID(&clockUID) != 0) {
        RLYDebugLog(ZLLogLevelInfo, "RLYMirrorDevice: connecting to clock device " + clockUID);
        renderer->setAudioOutputDeviceUniqueID(clockUID);
    }
    renderer->setAudioTimePitchAlgorithm(platform::media::TimePitchAlgorithm::TimeDomain);
    // The timeline keeps a whole sync latency and the chunk being made queued; a renderer that wanted no more than
    // its default second would stop asking for chunks long before the first one plays, and the pending queue would
    // overflow into a stall.
    renderer->setReadyAheadLimit(platform::media::Time::withSeconds(m_renderSettings.targetLatency() + 1.0, 1000));
    return renderer;
}

// Makes a two-node graph, receiver into sink, whose sink callback feeds processGraphInput().
// Nothing runs until startGraph().
void RLYMirrorDeviceRenderer::buildGraph()
{
    auto graph = WLGraph::create();
    graph->setUID(m_settings.graphUID);
    graph->setFrameCount(m_renderFrameCount);
    graph->setSampleRate(m_settings.sampleRate);
    graph->setChannelCount(kChannels);
    graph->setOnDemand(true);
    const auto& device = m_environment.device;
    auto receiver = std::make_shared<WLReceiverNode>();
    auto sink = std::make_shared<WLCallBackNode>(WLCallBackNodeCallBacks {
        [weak = weak_from_this()](const float* const* channels, uint32_t channelCount, uint32_t frames) {
            // The graph's own cycle keeps the device alive for its length; the lock is the weak pointer's, taken once.
            if (auto self = weak.lock())
                self->processGraphInput(channels, channelCount, frames);
        }});
    if (device) {
        receiver->setUID(RLYMirrorGraph::receiverNodeUID(*device, false, m_settings.parentPID));
        sink->setUID(RLYMirrorGraph::sinkNodeUID(*device));
    }
    (void)receiver->setValueForKey(WLNodeChannelCountKey, platform::foundation::Value(int64_t(kChannels)));
    (void)sink->setValueForKey(WLNodeChannelCountKey, platform::foundation::Value(int64_t(kChannels)));
    graph->addNode(receiver);
    graph->addNode(sink);
    graph->addLinkFromOutput(receiver, sink);
    // The runner gets the graph queue, the same one the source, mute and default handlers hop to,
    // so their work and the graph's belong to one queue.
    m_graphRunner = WLHDXGraphRunner::initWithQueue(m_graphQueue);
    // The graph has no device of its own to set its session's format: without one the session would run at the
    // audio system's default rate, not the rate the sender sends and the chunks are stamped at. Short cycles keep
    // the receiver node's buffer, and so the timeline's input, even.
    (void)m_graphRunner->sessionRunner()->setSampleRate(m_settings.sampleRate);
    (void)m_graphRunner->sessionRunner()->setFrameCount(std::min<uint32_t>(kSessionFrameCount, m_renderFrameCount));
    graph->setRunner(m_graphRunner);
    m_graph = std::move(graph);
}

// Does nothing when the graph is gone or already running, or when the environment asks for no
// running graph. Called off the graph queue, as setRunning() explains.
void RLYMirrorDeviceRenderer::startGraph()
{
    if (!m_graph || m_graph->isRunning() || !m_environment.runGraph)
        return;
    // Set first: a reset asked for from here on must wait for a cycle that may already be coming.
    m_graphRunning.store(true);
    // After a failed start no cycle will come to pick up a reset, so the flag goes back and
    // requestReset() acts at once.
    if (auto started = m_graph->start(); !started) {
        m_graphRunning.store(false);
        RLYDebugLog(ZLLogLevelError, m_description + " mirror graph did not start: " + started.error().message);
    }
}

// The flag falls after the stop: while a last cycle may still run, a reset is left to that cycle
// instead of being done beside it.
void RLYMirrorDeviceRenderer::stopGraph()
{
    if (m_graph && m_graph->isRunning())
        m_graph->stop();
    m_graphRunning.store(false);
}

// A synchronous dispatch from the graph queue to itself would deadlock, so work already there runs
// in place. Either way it has finished on return, which lets callers capture by reference.
void RLYMirrorDeviceRenderer::onGraphQueue(const std::function<void()>& work)
{
    if (m_graphQueue->isDispatchedOnCurrentThread())
        work();
    else
        m_graphQueue->dispatchSync([&] { work(); });
}

void RLYMirrorDeviceRenderer::setRunning(bool running)
{
    m_running.store(running);
    if (isTearingDown())
        return;
    // The runner waits on the graph queue to start and stop its graph, so both happen here, off that queue.
    const bool associated = m_environment.context && m_environment.context->associatedAudioDeviceID();
    // A context with an associated audio device keeps the graph stopped even when running is asked
    // for; that case takes the same path as a stop.
    if (running && !associated) {
        startGraph();
        return;
    }
    // Stopping first clears m_graphRunning, so the Idle reset queued below is carried out directly
    // rather than left for a cycle that is not coming.
    stopGraph();
    m_graphQueue->dispatchAsync([weak = weak_from_this()] {
        if (auto self = weak.lock(); self && !self->isTearingDown())
            self->requestReset(Idle);
    });
}

void RLYMirrorDeviceRenderer::outputDeviceChanged()
{
    if (isTearingDown())
        return;
    // On the graph queue, so the change falls between cycles. A missing context counts as no
    // output device.
    onGraphQueue([&] {
        const bool connected = m_environment.context && !m_environment.context->outputDevices().empty();
        // Only the step from no device to some device asks for a resync; further devices joining
        // do not. The request is set before m_hadConnectedOutputDevice opens the gate in
        // processGraphInput(), so the first input let through already finds it.
        if (connected && !m_hadConnectedOutputDevice.load()) {
            RLYDebugLog(ZLLogLevelInfo, m_description + " Output device connected - forcing resync");
            m_flags->needsResync.store(true);
        }
        m_hadConnectedOutputDevice.store(connected);
    });
}

// The silence is exactly 0 only after a cycle that held a non-zero sample, so a running timeline
// fed with silence does not count as rendering.
bool RLYMirrorDeviceRenderer::isRendering() const
{
    return m_silentSeconds.load() == 0 && m_synchronizer->rate() > 0;
}

void RLYMirrorDeviceRenderer::handleGrandmasterChange()
{
    // With nothing playing or starting there is no timeline to line up again; the next sound
    // starts one afresh in handleInput().
    m_graphQueue->dispatchAsync([weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self || self->isTearingDown() || !self->isPlayingOrStarting())
            return;
        RLYDebugLog(ZLLogLevelInfo, self->m_description + " Network clock grandmaster changed - forcing resync");
        self->m_flags->needsResync.store(true);
    });
}

// The rate alone misses the time between restartPlayback() and the synchronizer actually running;
// the flag covers it.
bool RLYMirrorDeviceRenderer::isPlayingOrStarting() const
{
    return m_synchronizer->rate() > 0 || m_flags->isStartingPlayback.load();
}

// One graph cycle: carries out a waiting reset, checks the input, interleaves it, notes whether it
// is silent and passes it to handleInput().
void RLYMirrorDeviceRenderer::processGraphInput(const float* const* channels, uint32_t channelCount, uint32_t frames) noexcept
{
    platform::system::RealTimeRegion realTime;
    // Comes before the output device check, so a reset is carried out even while input is being
    // ignored. There is one slot: of two requests between cycles the later reason wins, and a
    // single reset serves both.
    if (const int reset = m_pendingReset.exchange(None); reset != None)
        resetRenderer(reasonFor(reset));
    if (!m_hadConnectedOutputDevice.load())
        return;
    // Nothing of the graph's is trusted: a chunk and the mix queue have room for two channels of at most one cycle.
    const bool fits = channels != nullptr && channelCount == kChannels && frames > 0 && frames <= m_renderFrameCount
        && frames <= m_renderSettings.chunkSize && size_t(frames) * kChannels <= m_renderSettings.renderQueueSize
        && channels[0] != nullptr && channels[1] != nullptr;
    if (!fits) {
        m_droppedInputs.fetch_add(1);
        return;
    }
    // A cycle of another length needs a buffer of that length; the graph keeps its length, so this is rare.
    if (m_input->frameCount() != frames)
        m_input = HDXAudioBuffer::create(kChannels, frames, m_settings.sampleRate, true, true);
    float* samples = m_input->interleavedSamples();
    bool silent = true;
    // Left samples go to even places and right ones to odd, so frame 3 lands in 6 and 7. Silence
    // means exact zeros: one faint sample in either channel makes the whole cycle count as sound.
    for (uint32_t i = 0; i < frames; ++i) {
        const float left = channels[0][i];
        const float right = channels[1][i];
        samples[size_t(i) * 2] = left;
        samples[size_t(i) * 2 + 1] = right;
        silent = silent && left == 0.0f && right == 0.0f;
    }
    handleInput(m_input, silent);
}

// Decides in a fixed order: update the silence, perhaps stop, perhaps restart, then feed the
// timeline. The stop and restart decisions come first so that the input goes to the playback they
// leave behind.
void RLYMirrorDeviceRenderer::handleInput(const std::shared_ptr<HDXAudioBuffer>& input, bool silent)
{
    // At 48000 Hz, for example, a cycle of 512 frames adds about 10.7 ms of silence.
    const double duration = double(input->frameCount()) / m_settings.sampleRate;
    bool endedLongSilence = false;
    double silentSeconds = m_silentSeconds.load();
    if (silent) {
        // Silence while a pause is pending means the pause has reached the audio, so the next
        // sound must restart playback.
        silentSeconds += duration;
        if (m_sourcePausePending.load())
            m_needsRendererResetOnResume.store(true);
    } else {
        // Compares the silence up to this cycle, so it has to be read before the zero below.
        endedLongSilence = silentSeconds > kLongSilenceSeconds;
        silentSeconds = 0;
    }
    m_silentSeconds.store(silentSeconds);

    bool mustTellOwner = false;
    std::optional<bool> silentAndStopped;
    const int64_t lastPause = m_lastPauseNanoseconds.load();
    // No pause yet is the lowest time there is: the time since it would overflow, so it is not taken.
    const double sincePause = lastPause == kNoPause
        ? 0.0
        : double(nanosecondsOf(platform::dispatch::MonotonicClock::now()) - lastPause) / 1e9;
    // With a reported latency of 2 s, silence of 2.5 s and a pause 1 s ago stop playback here. Had
    // the pause been 3 s ago, the stop would wait for kSilentStopSeconds. Both values stop; true
    // or false only shows in the reason.
    if (silentSeconds > m_environment.reportedLatency && lastPause != kNoPause && sincePause < m_environment.reportedLatency)
        silentAndStopped = true;
    else if (silentSeconds > kSilentStopSeconds)
        silentAndStopped = false;
    if (silentAndStopped && isPlayingOrStarting()) {
        resetRenderer(std::string("silent stop: silentAndStopped=") + (*silentAndStopped ? "true" : "false")
            + ", silentSeconds=" + std::to_string(silentSeconds));
        mustTellOwner = true;
    }

    // At most one restart a cycle, the resume from a pause first. It also clears a waiting resync,
    // which would otherwise restart playback again on the next cycle.
    if (m_needsRendererResetOnResume.load() && !silent) {
        m_flags->needsResync.store(false);
        restartPlayback("recovering receiver pause");
        // The exchange uses the request up, so it restarts once. Unlike the other two cases, this
        // one restarts on a silent cycle too.
        mustTellOwner = true;
    } else if (m_flags->needsResync.exchange(false)) {
        restartPlayback("resync: requested");
        // An ordinary start: sound arrives while nothing plays or is starting. Silence alone does
        // not start playback.
        mustTellOwner = true;
    } else if (m_synchronizer->rate() == 0 && !m_flags->isStartingPlayback.load() && !silent) {
        restartPlayback("resync: playback stopped");
        mustTellOwner = true;
    }

    // Asked again after the decisions above, so the cycle that restarts playback also supplies its
    // first samples.
    if (isPlayingOrStarting()) {
        const auto& timeline = m_feeder->timeline();
        // A timeline without a numeric next time has no starting point yet, so it is seeded from
        // this input before converting it.
        if (!timeline->nextPresentationTime().isNumeric()) {
            // Only the seed reads the cycle's host time; stamping every cycle would cost an allocation each.
            input->setAbsoluteTime(HDXTimeBase::absoluteTime());
            timeline->seedTimeline(*input);
        }
        timeline->convert(input);
    }

    // The end of a long silence is reported even when playback itself did not change.
    if (mustTellOwner || endedLongSilence)
        tellOwner();
}

// Called during a graph cycle, so the owner's callback is moved to the main queue. The block holds
// a copy of it, not this object, and may run after the object is gone.
void RLYMirrorDeviceRenderer::tellOwner() const
{
    if (!m_environment.updateOutputState)
        return;
    platform::dispatch::Queue::main()->async([update = m_environment.updateOutputState] { update(); });
}

// Follows the source's play and pause reports on the graph queue. It does not stop or start
// playback itself; it leaves marks that handleInput() weighs against the sound that arrives.
void RLYMirrorDeviceRenderer::handleSourceState(bool playing, platform::dispatch::TimePoint at)
{
    if (isTearingDown())
        return;
    // Only a change from playing to paused sets the time; repeated pause reports keep the first
    // one.
    if (!playing && m_sourceIsPlaying)
        m_lastPauseNanoseconds.store(nanosecondsOf(at));
    if (m_sourceIsPlaying || playing) {
        if (playing) {
            // Resuming after a pending pause asks for a restart at the next sound, even if no
            // silent cycle was seen in between.
            if (m_sourcePausePending.exchange(false))
                m_needsRendererResetOnResume.store(true);
        } else {
            // A pause matters only if something was playing or starting; otherwise there is
            // nothing to recover.
            const bool pending = m_synchronizer->rate() > 0 || m_flags->isStartingPlayback.load();
            m_sourcePausePending.store(pending);
            // Silence may arrive before the pause report. It is already under way then, so the
            // mark is set here without waiting for another silent cycle.
            if (pending && m_silentSeconds.load() > 0)
                m_needsRendererResetOnResume.store(true);
        }
    }
    m_sourceIsPlaying = playing;
}

// Drops the start in progress and both pause marks along with the renderer, so no mark from before
// the reset triggers another restart. A waiting needsResync is left alone.
void RLYMirrorDeviceRenderer::resetRenderer(const std::string& reason)
{
    m_flags->isStartingPlayback.store(false);
    m_sourcePausePending.store(false);
    m_needsRendererResetOnResume.store(false);
    m_feeder->resetRenderer(reason);
}

// Runs on the graph queue. With the graph running, the reset waits for the start of the next
// cycle, where processGraphInput() takes it; otherwise it happens now.
void RLYMirrorDeviceRenderer::requestReset(PendingReset reset)
{
    if (m_graphRunning.load())
        m_pendingReset.store(reset);
    else
        resetRenderer(reasonFor(reset));
}

// The order matters: the reset clears isStartingPlayback, so the flag is set after it, and before
// the feeder, which shares the flags, begins the start.
void RLYMirrorDeviceRenderer::restartPlayback(const std::string& reason)
{
    resetRenderer(reason);
    m_flags->isStartingPlayback.store(true);
    m_feeder->beginPlaybackStart();
}

// The exchange lets the first call alone through, so an explicit teardown followed by the
// destructor does the work once.
void RLYMirrorDeviceRenderer::tearDown(std::string reason)
{
    if (m_tornDown.exchange(true))
        return;
    m_feeder->tearDown();
    m_cancellable.clear();
    m_observations.clear();
    m_running.store(false);
    // Owns the graph and runner instead of pointing at this object, because it may run on another
    // queue after the object is destroyed.
    auto stop = [graph = std::move(m_graph), runner = std::move(m_graphRunner)] {
        if (graph && graph->isRunning())
            graph->stop();
        if (graph)
            graph->setRunner(nullptr);
    };
    // The graph stops before the reset, so no cycle overlaps it. The last
    // owner may let go on the graph queue, where the runner cannot stop its
    // graph: then the graph stops beside it.
    const bool onGraphQueue = m_graphQueue->isDispatchedOnCurrentThread();
    if (!onGraphQueue) {
        stop();
        m_graphRunning.store(false);
    }
    // The local bool hides the method of the same name, hence `this->`. The call returns after the
    // reset is done, so the reference to `reason` stays valid.
    this->onGraphQueue([&] { resetRenderer(reason); });
    if (onGraphQueue) {
        // Captures nothing of this object, which may be in its destructor. The queue is cancelled
        // after the stop, as the runner waits on that queue to stop its graph.
        platform::dispatch::Queue::global()->async([stop = std::move(stop), queue = m_graphQueue] {
            stop();
            queue->cancel();
        });
    } else {
        m_graphQueue->cancel();
    }
    RLYDebugLog(ZLLogLevelDebug, "RLYMirrorDevice tearDown: " + reason);
}
