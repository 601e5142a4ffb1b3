// TapFeeds: a tap's sources captured into its process's IO context while what they select plays, the result played to its players.
#include "TapFeeds.h"

#include "AudioObjects.h"
#include "MeterLevels.h"
#include "TapContextRun.h"

#include "HDXCapture.h"
#include "HDXChannelMap.h"
#include "HDXDispatchQueue.h"
#include "HDXDispatchTimer.h"
#include "HDXProcessReference.h"
#include "HDXSampleOperations.h"
#include "HDXSessionRunner.h"
#include "HDXTapConfig.h"
#include "HDXTimeBase.h"

#include "platform/CoreAudio/AudioHardware.h"
#include "platform/CoreAudio/ObjectReference.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/UUID.h"
#include "platform/Foundation/Value.h"
#include "platform/Mach/Mach.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>

namespace foundation = platform::foundation;
namespace coreaudio = platform::coreaudio;
using foundation::Dictionary;
using foundation::Value;
using namespace platform::mach;

namespace orbaudiod {

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kFeedFrames = 512;
constexpr double kFallbackRate = 48000;
constexpr auto kFeedCyclePatience = 4ms;
constexpr int64_t kFeedFirstSampleTime = 4096;
// A tap's process may not know a device yet that the daemon sees come: a refused context is asked for again.
constexpr int kFeedAttempts = 10;
constexpr uint64_t kFeedRetryNanoseconds = 250'000'000;

AudioObjectID feedDeviceForUID(const std::string& uid)
{
    Value key(uid);
    coreaudio::ObjectReference input = &key;
    AudioObjectID found = 0;
    AudioValueTranslation translation {&input, sizeof input, &found, sizeof found};
    UInt32 size = sizeof translation;
    const AudioObjectPropertyAddress address {kFourCC("duid"), kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
    if (AudioObjectGetPropertyData(kAudioObjectSystemObject, &address, 0, nullptr, &size, &translation) != 0)
        return 0;
    return found;
}

double feedRateOf(AudioObjectID device)
{
    const AudioObjectPropertyAddress address {kFourCC("nsrt"), kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
    Float64 rate = 0;
    UInt32 size = sizeof rate;
    if (!device || AudioObjectGetPropertyData(device, &address, 0, nullptr, &size, &rate) != 0 || !(rate > 0))
        return kFallbackRate;
    return rate;
}

// A tap's player routes its channels at plain gains (0.5 is half the amplitude), while the capture's mix takes a
// route's coefficient as a volume scalar and turns it into a gain through the volume curve: each coefficient is
// handed on as the scalar the curve turns back into that gain, or the square of it would be heard. The curve is
// silent below a gain of 0.001, and so is a route.
float feedScalarForGain(float gain)
{
    if (!(gain >= 0.001f))
        return 0;
    if (gain >= 1)
        return 1;
    float quieter = 0;
    float louder = 1;
    for (int step = 0; step < 32; ++step) {
        const float middle = (quieter + louder) / 2;
        (HDXConvertScalarToGain(middle) < gain ? quieter : louder) = middle;
    }
    return louder;
}

HDXPlayer feedPlayerAtGains(const HDXPlayer& player)
{
    HDXPlayer played = player;
    std::vector<HDXChannelMappingPtr> scalars;
    for (const auto& mapping : player.channelMappings())
        scalars.push_back(
            HDXChannelMapping::create(mapping->source(), mapping->destination(), feedScalarForGain(mapping->mixcoeff())));
    played.setChannelMappings(scalars);
    return played;
}

using PlayingProcess = TapFeeds::PlayingProcess;

} // namespace

// Every process that plays now, but the daemon's own; none while the audio system does not answer (see TapFeeds.h).
std::optional<std::vector<TapFeeds::PlayingProcess>> TapFeeds::playingProcesses()
{
    const auto processes = readObjectsOf(kAudioObjectSystemObject, kFourCC("prs#"));
    if (!processes)
        return std::nullopt;
    std::vector<PlayingProcess> playing;
    const int64_t own = getpid();
    for (AudioObjectID process : *processes) {
        // One that ended since the list was read plays nowhere, as the next list says.
        const Read<UInt32> running = readScalarOf(process, kFourCC("piro"));
        if (!running && running.failure() == ReadFailure::NotAnswering)
            return std::nullopt;
        if (!running || *running == 0)
            continue;
        const Read<UInt32> pid = readScalarOf(process, kFourCC("ppid"));
        Read<std::string> bundleID = readStringOf(process, kFourCC("pbid"));
        auto devices = readObjectsOf(process, kFourCC("pdv#"), kAudioObjectPropertyScopeOutput);
        if (const std::optional<ReadFailure> failure = failureOf(pid, bundleID, devices)) {
            if (*failure == ReadFailure::Gone)
                continue;
            return std::nullopt;
        }
        if (int32_t(*pid) != own)
            playing.push_back({process, int32_t(*pid), std::move(*bundleID), std::move(*devices)});
    }
    return playing;
}

namespace {

bool referenceNames(const std::string& text, const PlayingProcess& process)
{
    const auto reference = HDXProcessReference::initWithString(text);
    if (!reference)
        return false;
    if (auto pid = reference->processID())
        return pid->integerValue() == process.pid;
    const auto bundleID = reference->bundleID();
    return bundleID && !process.bundleID.empty() && *bundleID == process.bundleID;
}

// What one source captures now: its device (0 for any) and the playing processes it selects, in object order.
struct SourceSelection {
    bool deviceKnown = true;
    AudioObjectID device = 0;
    std::vector<AudioObjectID> processes;
};

SourceSelection selectionOf(const HDXSource& source, const std::vector<PlayingProcess>& playing)
{
    SourceSelection selection;
    if (auto uid = source.deviceReference().deviceUID(); uid && !uid->empty()) {
        selection.device = feedDeviceForUID(*uid);
        selection.deviceKnown = selection.device != 0;
        if (!selection.deviceKnown)
            return selection;
    }
    for (const PlayingProcess& process : playing) {
        if (selection.device && std::find(process.devices.begin(), process.devices.end(), selection.device) == process.devices.end())
            continue;
        const auto& references = source.processReferences();
        const bool named = std::any_of(references.begin(), references.end(), [&](const std::string& text) { return referenceNames(text, process); });
        if (named != source.isExclusive())
            selection.processes.push_back(process.object);
    }
    return selection;
}

// The cycle's side of a feed: what the IO thread reads and writes, and nothing else.
struct FeedCycle {
    std::atomic<TapContextRun*> run {nullptr};
    uint32_t sequence = 1;
    int64_t sampleTime = kFeedFirstSampleTime;

    void process(HDXBuffer& buffer) noexcept
    {
        TapContextRun* live = run.load(std::memory_order_acquire);
        if (!live || buffer.channelCount() != live->channels() || buffer.frameCount() != live->frames()) {
            buffer.applyGain(0);
            return;
        }
        const size_t samples = size_t(buffer.channelCount()) * buffer.frameCount();
        std::memcpy(live->input(), buffer.samples(), samples * sizeof(float));
        if (live->cycle(sequence, sampleTime, kFeedCyclePatience))
            std::memcpy(buffer.samples(), live->output(), samples * sizeof(float));
        else
            buffer.applyGain(0);
        sequence = TapContextRun::following(sequence);
        sampleTime += buffer.frameCount();
    }
};

} // namespace

struct TapFeeds::Feed {
    std::string uid;
    PortName port = MACH_PORT_NULL;   // A send right of the feed's own.
    std::optional<HDXTapConfig> config;
    // What the running feed was started for, or last tried for; empty while it is stopped.
    std::string startedFor;
    std::string triedFor;
    int attempts = 0;
    std::shared_ptr<HDXDispatchTimer> retry;
    std::unique_ptr<TapContextRun> run;
    std::shared_ptr<FeedCycle> cycle;
    std::shared_ptr<HDXSessionRunner> runner;
    std::shared_ptr<HDXCapture> capture;

    ~Feed()
    {
        stop();
        if (isValidName(port))
            (void)deallocate(port);
    }

    void stop()
    {
        if (runner) {
            runner->stop();
            runner->queue()->dispatchSync([&] { runner->removeCapture(capture); });
        }
        // No cycle runs once the runner has stopped.
        if (cycle)
            cycle->run.store(nullptr, std::memory_order_release);
        if (run)
            (void)run->stop();
        run.reset();
        capture.reset();
        runner.reset();
        cycle.reset();
        startedFor.clear();
        if (retry)
            retry->cancel();
        retry = nullptr;
    }

    // Whether the tap's process gave a context.
    bool start(const HDXSource& first, const SourceSelection& selection, const std::vector<AudioObjectID>& processes)
    {
        const double rate = feedRateOf(selection.device);
        foundation::Array references;
        for (AudioObjectID process : processes) {
            if (auto reference = HDXProcessReference::initWithProcessObjectID(process))
                references.append(reference->value());
        }
        const HDXChannelMapPtr& sourceMap = first.channelMap();
        const Value map = sourceMap && sourceMap->isInput() ? sourceMap->archive() : HDXChannelMap::create({}, true)->archive();
        const Dictionary context {
            {"vn", 1},
            {"channels", int64_t(config->channelCount())},
            {"map", map},
            {"device", first.deviceReference().value()},
            {"frames", int64_t(kFeedFrames)},
            {"mute", first.mutingMode()},
            {"processes", Value(std::move(references))},
            {"rate", rate},
            {"uid", foundation::UUID::random().uuidString()},
            {"variety", config->variety()},
        };
        TapContextRun::Opened opened = TapContextRun::open(port, Value(context), config->channelCount(), kFeedFrames, rate);
        if (!opened.run) {
            const std::string why = opened.clientError ? opened.clientError->description() : opened.failure;
            std::fprintf(stderr, "orbaudiod: tap %s gave no IO context: %s\n", uid.c_str(), why.c_str());
            return false;
        }
        run = std::move(opened.run);
        cycle = std::make_shared<FeedCycle>();
        cycle->run.store(run.get(), std::memory_order_release);
        runner = HDXSessionRunner::initWithQueue(HDXDispatchQueue::initWithName("orbaudiod.tap." + uid), true);
        (void)runner->setFrameCount(kFeedFrames);
        (void)runner->setSampleRate(rate);
        const Capture taken = captureOf(*config);
        capture = HDXCapture::initWithChannelCount(config->channelCount(), taken.players, taken.sources,
            [cycle = cycle](uint64_t, HDXBuffer& buffer) { cycle->process(buffer); });
        runner->queue()->dispatchSync([&] { runner->addCapture(capture); });
        runner->start();
        return true;
    }
};

TapFeeds::Capture TapFeeds::captureOf(const HDXTapConfig& config)
{
    std::vector<HDXSource> sources = config.sources();
    std::vector<HDXPlayer> players;
    for (const HDXPlayer& player : config.players())
        players.push_back(feedPlayerAtGains(player));
    for (HDXSource& source : sources) {
        if (source.mutingMode() != HDXMutingModeNever)
            continue;
        source.setMutingMode(HDXMutingModeCapturing);
        HDXPlayer inPlace;
        inPlace.setUID("in-place:" + source.uid());
        inPlace.setDeviceReference(source.deviceReference());
        std::vector<HDXChannelMappingPtr> back;
        for (const auto& mapping : source.channelMappings()) {
            // A player names device channels by number: a stream taken from "left" or "right" goes back to 1 or 2.
            const HDXChannel& taken = mapping->source();
            const uint64_t channel = taken.isNumber() ? taken.number() : taken.nameText() == HDXChannelRight ? 2 : 1;
            back.push_back(HDXChannelMapping::create(mapping->destination(), HDXChannel(channel)));
        }
        inPlace.setChannelMappings(back);
        players.push_back(std::move(inPlace));
    }
    return Capture {std::move(sources), std::move(players)};
}

TapFeeds::TapFeeds()
    : m_queue(HDXDispatchQueue::initWithName(std::string("orbaudiod.tapFeeds")))
{
}

TapFeeds::~TapFeeds()
{
    if (m_devicesListener) {
        const AudioObjectPropertyAddress devices {kFourCC("dev#"), kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
        (void)AudioObjectRemovePropertyListenerBlock(kAudioObjectSystemObject, &devices, nullptr,
            std::static_pointer_cast<const std::function<void(UInt32, const AudioObjectPropertyAddress*)>>(m_devicesListener));
    }
    m_watch.reset();
    m_queue->dispatchSync([this] { m_feeds.clear(); });
    m_queue->cancel();
}

void TapFeeds::watchTheSystem()
{
    // Made with the first tap, in the audio system the daemon runs in by then.
    if (m_watch)
        return;
    m_watch = std::make_unique<PlayingProcessesWatch>([this] { m_queue->dispatchAsync([this] { refresh(); }); });
    auto block = std::make_shared<const std::function<void(UInt32, const AudioObjectPropertyAddress*)>>(
        [this](UInt32, const AudioObjectPropertyAddress*) { m_queue->dispatchAsync([this] { refresh(); }); });
    const AudioObjectPropertyAddress devices {kFourCC("dev#"), kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
    if (AudioObjectAddPropertyListenerBlock(kAudioObjectSystemObject, &devices, nullptr, block) == 0)
        m_devicesListener = block;
}

void TapFeeds::tapChanged(const std::string& uid, PortName port, const Dictionary& config)
{
    if (!isValidName(port) || modRefs(port, Right::Send, 1) != KERN_SUCCESS)
        return;
    watchTheSystem();
    const Value archive(config);
    auto read = HDXTapConfig::initWithArchive(&archive);
    std::optional<HDXTapConfig> tapConfig = read ? std::optional<HDXTapConfig>(std::move(*read)) : std::nullopt;
    m_queue->dispatchAsync([this, uid, port, tapConfig = std::move(tapConfig)]() mutable {
        auto& feed = m_feeds[uid];
        if (!feed || feed->port != port) {
            feed = std::make_shared<Feed>();
            feed->uid = uid;
            feed->port = port;
        } else {
            (void)deallocate(port);
        }
        feed->config = std::move(tapConfig);
        refresh(*feed);
    });
}

void TapFeeds::tapGone(const std::string& uid)
{
    m_queue->dispatchAsync([this, uid] { m_feeds.erase(uid); });
}

void TapFeeds::settle() const
{
    m_queue->dispatchSync([] { });
}

void TapFeeds::refresh()
{
    for (auto& [uid, feed] : m_feeds)
        refresh(*feed);
}

void TapFeeds::refresh(Feed& feed)
{
    if (!feed.config) {
        feed.stop();
        return;
    }
    // While the audio system does not answer, the feed stays as it is: stopped for that, it would wait for the next
    // change, and the next server may list what the last one did. Its restart refreshes every feed.
    const std::optional<std::vector<PlayingProcess>> playing = playingProcesses();
    if (!playing)
        return;
    // The stream names the first source that captures anything, and every process any source captures.
    std::string wanted = feed.config->signature();
    const HDXSource* first = nullptr;
    SourceSelection firstSelection;
    std::set<AudioObjectID> processes;
    for (const HDXSource& source : feed.config->sources()) {
        SourceSelection selection = selectionOf(source, *playing);
        wanted += "|" + std::to_string(selection.device) + ":";
        for (AudioObjectID process : selection.processes)
            wanted += std::to_string(process) + ",";
        if (!selection.processes.empty() && !first) {
            first = &source;
            firstSelection = selection;
        }
        processes.insert(selection.processes.begin(), selection.processes.end());
    }
    if (!first) {
        feed.stop();
        return;
    }
    if (wanted == feed.startedFor)
        return;
    feed.stop();
    feed.attempts = wanted == feed.triedFor ? feed.attempts + 1 : 1;
    feed.triedFor = wanted;
    if (feed.start(*first, firstSelection, std::vector<AudioObjectID>(processes.begin(), processes.end()))) {
        feed.startedFor = wanted;
        return;
    }
    if (feed.attempts >= kFeedAttempts)
        return;
    // Asked again a little later, unless what it would be fed changes first.
    auto timer = HDXDispatchTimer::init();
    std::weak_ptr<Feed> weak = m_feeds[feed.uid];
    timer->setTimeoutHandler([this, weak](const std::shared_ptr<HDXDispatchTimer>& fired) {
        fired->cancel();
        if (auto again = weak.lock(); again && again->retry == fired) {
            again->retry = nullptr;
            refresh(*again);
        }
    });
    timer->setTimeoutAbsolute(HDXTimeBase::absoluteTime() + HDXTimeBase::nanosecondsToAbsolute(kFeedRetryNanoseconds), 0);
    feed.retry = timer;
    m_queue->addTimer(timer);
}

} // namespace orbaudiod
