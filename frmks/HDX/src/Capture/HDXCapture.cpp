// HDXCapture: gathers the audio of its sources into one buffer each IO cycle, hands it to its owner and plays it to its players.
#include "HDXCapture.h"

#include "HDXCATapNode.h"
#include "HDXCollectionAlgorithms.h"
#include "HDXDispatchQueue.h"
#include "HDXPlayThruManager.h"
#include "HDXProcessReference.h"
#include "HDXProcessStateProvider.h"
#include "HDXSampleOperations.h"
#include "HDXSessionRunner.h"
#include "ZLDebug.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/Format.h"
#include "platform/Foundation/UUID.h"
#include "platform/Mach/Mach.h"
#include "platform/Observation/NotificationCenter.h"

#include <algorithm>
#include <set>

using platform::foundation::format;

namespace {

// The session runner as the capture's parts see it.
class SessionRunnerLink : public HDXCaptureRunnerLink {
public:
    // The runner is held weakly so the link does not prolong its life, but its queue is held
    // strongly and stays usable after the runner has gone. The runner must not be null here, since
    // it is asked for its queue.
    explicit SessionRunnerLink(const std::shared_ptr<HDXSessionRunner>& runner) : m_runner(runner), m_queue(runner->queue()) { }

    std::shared_ptr<HDXDispatchQueue> queue() const override { return m_queue; }
    std::string description() const override
    {
        auto runner = m_runner.lock();
        return runner ? runner->description() : "<HDXSessionRunner: gone>";
    }
    bool isRunning() const override
    {
        auto runner = m_runner.lock();
        return runner && runner->isRunning();
    }
    void stopDispatchStart(const std::function<void()>& change) override
    {
        if (auto runner = m_runner.lock())
            runner->stopDispatchStart(change);
    }
    void addDeviceNode(const HDXDeviceNodePtr& node) override
    {
        if (auto runner = m_runner.lock())
            runner->addDeviceNode(node);
    }
    void removeDeviceNode(const HDXDeviceNodePtr& node) override
    {
        if (auto runner = m_runner.lock())
            runner->removeDeviceNode(node);
    }
    // With the runner gone the list is empty, so callers that loop over nodes simply find none.
    std::vector<HDXDeviceNodePtr> deviceNodesForScope(bool input) const override
    {
        auto runner = m_runner.lock();
        return runner ? runner->deviceNodesForScope(input) : std::vector<HDXDeviceNodePtr>();
    }
    void addDeviceNotifier(const HDXDeviceNotifierBlockRef& block) override
    {
        if (auto runner = m_runner.lock())
            runner->addDeviceNotifier(block);
    }
    void removeDeviceNotifier(const HDXDeviceNotifierBlockRef& block) override
    {
        if (auto runner = m_runner.lock())
            runner->removeDeviceNotifier(block);
    }
    void notifyPropertyChanged() override
    {
        if (auto runner = m_runner.lock())
            runner->notifyPropertyChanged();
    }

    bool isRunner(const std::shared_ptr<HDXSessionRunner>& runner) const { return m_runner.lock() == runner; }

private:
    const std::weak_ptr<HDXSessionRunner> m_runner;
    const std::shared_ptr<HDXDispatchQueue> m_queue;
};

// Builds the short text for one source in the log. Each process shows its name, or else its bundle
// ID, or else its process ID, or else the raw reference. An exclusive source with the processes
// Music and 41 reads "![Music, 41]".
std::string summary(const HDXSource& source)
{
    std::vector<std::string> names;
    for (const auto& text : source.processReferences()) {
        auto reference = HDXProcessReference::initWithString(text);
        std::string name = text;
        if (reference) {
            if (auto value = reference->name())
                name = *value;
            else if (auto bundleID = reference->bundleID())
                name = *bundleID;
            else if (auto pid = reference->processID(); pid && pid->integerValue())
                name = std::to_string(*pid->integerValue());
        }
        // Duplicates are dropped after the names are resolved, so two different references to
        // processes with the same name appear once.
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    return format("%s[%@]", source.isExclusive() ? "!" : "", hdx::detail::joinStrings(names, ", "));
}

} // namespace

// The capture must live in a shared pointer, because attaching and starting it call
// shared_from_this(); the pass key steers creation through this function.
std::shared_ptr<HDXCapture> HDXCapture::initWithChannelCount(uint32_t channelCount, const std::vector<HDXPlayer>& players,
    const std::vector<HDXSource>& sources, IOBlock ioblock)
{
    auto capture = std::make_shared<HDXCapture>(PassKey(), channelCount, players, sources, std::move(ioblock));
    ZLLogf(ZLLogLevelDebug, "Created [%@]\n", capture->description());
    return capture;
}

HDXCapture::HDXCapture(PassKey, uint32_t channelCount, const std::vector<HDXPlayer>& players, const std::vector<HDXSource>& sources,
    IOBlock ioblock)
    : m_channelCount(channelCount)
    , m_players(players)
    , m_sources(sources)
    , m_ioblock(std::move(ioblock))
    , m_signature(format("%lX", reinterpret_cast<unsigned long>(this)))
    , m_uid(platform::foundation::UUID::random().uuidString())
{
}

// Gives back the receive right if the capture is destroyed while still connected; after
// disconnect() the port is null and nothing is released.
HDXCapture::~HDXCapture()
{
    ZLLogf(ZLLogLevelDebug, "Dealloc [%@]\n", description());
    if (platform::mach::isValidName(m_serverPort))
        (void)platform::mach::modRefs(m_serverPort, platform::mach::Right::Receive, -1);
}

bool HDXCapture::isAvailable()
{
    return HDXCATapNode::isAvailable();
}

// Carries the channel count, the sources and the UID. Players and the IO block are not part of it.
HDXCaptureConfig HDXCapture::config() const
{
    HDXCaptureConfig config;
    config.setChannelCount(m_channelCount);
    const auto current = sources();
    config.setSources(&current);
    config.setUID(m_uid);
    return config;
}

std::string HDXCapture::description() const
{
    std::vector<std::string> summaries;
    for (const auto& source : sources())
        summaries.push_back(summary(source));
    return format("<HDXCapture: %p, %@, %@>", static_cast<const void*>(this), hdx::detail::joinStrings(summaries, ", "), m_uid);
}

std::optional<HDXPlayer> HDXCapture::playerForUID(std::string_view uid) const
{
    auto found = std::find_if(m_players.begin(), m_players.end(), [&](const HDXPlayer& player) { return player.uid() == uid; });
    return found == m_players.end() ? std::nullopt : std::optional<HDXPlayer>(*found);
}

// Returns a copy made under the lock, so callers can walk the list without holding it while
// another thread edits the sources.
std::vector<HDXSource> HDXCapture::sources() const
{
    return m_lock.execobj([&] { return m_sources; });
}

std::optional<HDXSource> HDXCapture::sourceForUID(std::string_view uid) const
{
    return m_lock.execobj([&]() -> std::optional<HDXSource> {
        auto found = std::find_if(m_sources.begin(), m_sources.end(), [&](const HDXSource& source) { return source.uid() == uid; });
        return found == m_sources.end() ? std::nullopt : std::optional<HDXSource>(*found);
    });
}

// Players.

void HDXCapture::stopDispatchStart(const std::function<void()>& edit)
{
    if (auto runner = sessionRunnerLink())
        runner->queue()->dispatchSyncImmed([&] { runner->stopDispatchStart(edit); });
    else
        edit();
}

void HDXCapture::addPlayer(const HDXPlayer& player)
{
    if (playerForUID(player.uid())) {
        ZLLogf(ZLLogLevelError, "Check failed: existingPlayer == nil  %s:%u\n", __FILE__, __LINE__);
        return;
    }
    stopDispatchStart([&] {
        m_players.push_back(player);
        startPlayerRunner(player);
    });
}

// A major update replaces the player's runner, a minor one keeps the runner and passes it the new
// values. If the player reports neither, nothing changes, not even the stored copy.
void HDXCapture::updatePlayer(const HDXPlayer& player)
{
    auto existing = std::find_if(m_players.begin(), m_players.end(), [&](const HDXPlayer& p) { return p.uid() == player.uid(); });
    if (existing == m_players.end()) {
        ZLLogf(ZLLogLevelError, "Check failed: existingPlayer != nil  %s:%u\n", __FILE__, __LINE__);
        return;
    }
    if (existing->isMajorUpdate(player)) {
        stopDispatchStart([&] {
            stopPlayerRunner(player.uid());
            auto slot = std::find_if(m_players.begin(), m_players.end(), [&](const HDXPlayer& p) { return p.uid() == player.uid(); });
            *slot = player;
            startPlayerRunner(player);
        });
    } else if (existing->isMinorUpdate(player)) {
        *existing = player;
        auto runner = std::find_if(m_playerRunners.begin(), m_playerRunners.end(), [&](const auto& r) { return r->uid() == player.uid(); });
        // Without a runner the stored player is enough, because startPlayerRunner() is given that
        // copy the next time the session starts.
        if (runner != m_playerRunners.end()) {
            auto link = sessionRunnerLink();
            if (link)
                link->queue()->dispatchSyncImmed([&] { (*runner)->update(player); });
            else
                (*runner)->update(player);
        }
    }
}

void HDXCapture::removePlayer(std::string_view uid)
{
    if (!playerForUID(uid)) {
        ZLLogf(ZLLogLevelError, "Check failed: existingPlayer != nil  %s:%u\n", __FILE__, __LINE__);
        return;
    }
    // The view may point into the very player that is about to be erased, so the UID is copied
    // before the edit.
    const std::string key(uid);
    stopDispatchStart([&] {
        stopPlayerRunner(key);
        std::erase_if(m_players, [&](const HDXPlayer& player) { return player.uid() == key; });
    });
}

// Does nothing unless the session is running, so a player added to an idle capture is merely
// stored and gets its runner from sessionRunnerWillStart().
void HDXCapture::startPlayerRunner(const HDXPlayer& player)
{
    auto link = sessionRunnerLink();
    if (!link || !link->isRunning())
        return;
    auto runner = HDXPlayerRunner::initWithCapture(shared_from_this(), player);
    if (!runner) {
        ZLLogf(ZLLogLevelError, "Check failed: runner != nil  %s:%u\n", __FILE__, __LINE__);
        return;
    }
    m_playerRunners.push_back(runner);
    // The runner needs its link before it is told to start.
    runner->setSessionRunner(link);
    runner->sessionRunnerWillStart();
}

void HDXCapture::stopPlayerRunner(std::string_view uid)
{
    auto found = std::find_if(m_playerRunners.begin(), m_playerRunners.end(), [&](const auto& runner) { return runner->uid() == uid; });
    if (found == m_playerRunners.end())
        return;
    // Keeps the runner alive once it is erased from the list. It is told to stop while it still
    // has its link, and the link is removed afterwards.
    auto runner = *found;
    m_playerRunners.erase(found);
    runner->sessionRunnerDidStop();
    runner->setSessionRunner(nullptr);
}

// Sources.

void HDXCapture::addSource(const HDXSource& source)
{
    // The duplicate check and the insertion share one hold of the lock, so two threads cannot both
    // add the same UID. The change is announced after the lock is released, because those told of
    // it may call sources(), which takes the lock itself.
    bool added = m_lock.execobj([&] {
        if (std::any_of(m_sources.begin(), m_sources.end(), [&](const HDXSource& s) { return s.uid() == source.uid(); })) {
            ZLLogf(ZLLogLevelError, "Check failed: existingSource == nil  %s:%u\n", __FILE__, __LINE__);
            return false;
        }
        m_sources.push_back(source);
        return true;
    });
    if (added)
        sourcesDidChange();
}

void HDXCapture::updateSource(const HDXSource& source)
{
    bool updated = m_lock.execobj([&] {
        auto found = std::find_if(m_sources.begin(), m_sources.end(), [&](const HDXSource& s) { return s.uid() == source.uid(); });
        if (found == m_sources.end()) {
            ZLLogf(ZLLogLevelError, "Check failed: existingSource != nil  %s:%u\n", __FILE__, __LINE__);
            return false;
        }
        *found = source;
        return true;
    });
    if (updated)
        sourcesDidChange();
}

void HDXCapture::removeSource(std::string_view uid)
{
    bool removed = m_lock.execobj([&] {
        // erase_if leaves the list unchanged for an unknown UID, so an equal size means there was
        // nothing to remove and no change is announced.
        const auto before = m_sources.size();
        std::erase_if(m_sources, [&](const HDXSource& s) { return s.uid() == uid; });
        if (m_sources.size() == before) {
            ZLLogf(ZLLogLevelError, "Check failed: existingSource != nil  %s:%u\n", __FILE__, __LINE__);
            return false;
        }
        return true;
    });
    if (removed)
        sourcesDidChange();
}

void HDXCapture::sourcesDidChange()
{
    // The mapper exists only while a session runner link is attached; before that, edits just
    // change the list the mapper will start from.
    if (m_mapper)
        m_mapper->update();
    if (tellsPlayThru())
        HDXPlayThruManager::sharedManager()->updateCapture(shared_from_this());
}

// The play-thru manager is kept informed from client processes only, not from within the daemon.
bool HDXCapture::tellsPlayThru() const
{
    return !HDXProcessStateProvider::isDaemonProcess();
}

// The session runner.

void HDXCapture::setSessionRunner(const std::shared_ptr<HDXSessionRunner>& runner)
{
    if (!runner) {
        // Detaching comes first, while the owned link is still alive, so the mapper can stop with
        // a working link.
        setSessionRunnerLink(nullptr);
        m_ownedLink = nullptr;
        return;
    }
    auto link = std::make_shared<SessionRunnerLink>(runner);
    // The capture's general reference to its link is weak. This member is the owner, and without
    // it the link would expire as soon as this function returned.
    m_ownedLink = link;
    setSessionRunnerLink(link);
}

void HDXCapture::setDelegate(std::weak_ptr<HDXCaptureDelegate> delegate)
{
    std::lock_guard lock(m_sessionRunnerLock);
    m_delegate = std::move(delegate);
}

std::shared_ptr<HDXCaptureRunnerLink> HDXCapture::sessionRunnerLink() const
{
    std::lock_guard lock(m_sessionRunnerLock);
    return m_sessionRunner.lock();
}

void HDXCapture::setSessionRunnerLink(const std::shared_ptr<HDXCaptureRunnerLink>& runner)
{
    // The mapper is checked as well because the weak link may already have expired while the
    // capture is still attached; detaching must still be allowed then, and a second attachment
    // refused.
    const bool attached = sessionRunnerLink() || m_mapper;
    if (runner) {
        platform::check(!attached, "a capture is attached to one session runner at a time");
        {
            std::lock_guard lock(m_sessionRunnerLock);
            m_sessionRunner = runner;
        }
        // The order matters: the link is stored first because sourceMapperDidUpdate() ignores
        // updates without one, and the delegate is set before monitoring starts so that no early
        // update is missed.
        m_mapper = HDXSourceMapper::initWithCapture(shared_from_this());
        m_mapper->setDelegate(std::static_pointer_cast<HDXSourceMapperDelegate>(shared_from_this()));
        m_mapper->startMonitoring();
        return;
    }
    platform::check(attached, "a capture leaves only a session runner it is attached to");
    // The mapper stops before the link is cleared and outside the lock, because an update arriving
    // meanwhile calls sessionRunnerLink(), which takes that lock.
    if (m_mapper)
        m_mapper->stopMonitoring();
    m_mapper = nullptr;
    std::lock_guard lock(m_sessionRunnerLock);
    m_sessionRunner.reset();
}

// Called with the runner's isRunning() already true, since startPlayerRunner() returns early
// otherwise and no player would be started.
void HDXCapture::sessionRunnerWillStart()
{
    auto link = sessionRunnerLink();
    for (const auto& player : m_players)
        startPlayerRunner(player);
    if (tellsPlayThru())
        HDXPlayThruManager::sharedManager()->createCapture(shared_from_this());
    if (m_mapper && link)
        m_mapper->startRunning(link);
    if (link)
        link->notifyPropertyChanged();
}

void HDXCapture::sessionRunnerDidStop()
{
    auto link = sessionRunnerLink();
    // Works on a copy because stopPlayerRunner() erases from the list being walked; the copy also
    // keeps each runner, and so its UID, alive during the call.
    const auto runners = m_playerRunners;
    for (const auto& runner : runners)
        stopPlayerRunner(runner->uid());
    if (tellsPlayThru())
        HDXPlayThruManager::sharedManager()->deleteCapture(m_uid);
    if (m_mapper)
        m_mapper->stopRunning();
    if (link)
        link->notifyPropertyChanged();
}

// Restarts only the mapper against the same link. The player runners and the play-thru manager's
// entry for this capture are left as they are.
void HDXCapture::sessionRunnerDidStopFromConfigChange()
{
    auto link = sessionRunnerLink();
    if (m_mapper && link) {
        m_mapper->stopRunning();
        m_mapper->startRunning(link);
    }
    if (link)
        link->notifyPropertyChanged();
}

void HDXCapture::sessionRunnerServiceRestarted()
{
    // The mapper's nodes made afresh: a target whose tap the going service refused has none to reset.
    sessionRunnerDidStopFromConfigChange();
}

// IO.

void HDXCapture::startIOWithFrameCount(uint32_t frameCount, double sampleRate)
{
    m_buffer = HDXBuffer::create(m_channelCount, frameCount, sampleRate, true);
    m_playerBuffers.clear();
    if (m_keepsPlayerBuffers)
        for (const HDXPlayer& player : m_players)
            m_playerBuffers.emplace_back(player.uid(), HDXBuffer::create(m_channelCount, frameCount, sampleRate, true));
    if (auto link = sessionRunnerLink())
        link->notifyPropertyChanged();
}

void HDXCapture::stopIO()
{
    // Without a buffer the input, output and completion steps of a cycle turn into no-ops, so a
    // capture that is not doing IO hands nothing to its owner.
    m_buffer = nullptr;
    m_playerBuffers.clear();
    if (auto link = sessionRunnerLink())
        link->notifyPropertyChanged();
}

// Inputs are mixed onto what the buffer already holds, so it must be silenced before the first
// input of a cycle or the previous cycle's audio would carry over.
void HDXCapture::prepareIOCycle(uint64_t) noexcept
{
    if (m_buffer)
        m_buffer->mute();
    for (const auto& [uid, buffer] : m_playerBuffers)
        buffer->mute();
}

// Returns null for an unknown UID or when separate buffers are off. The pointer is borrowed and
// ends with the next startIOWithFrameCount() or stopIO().
HDXBuffer* HDXCapture::playerBuffer(std::string_view uid) const noexcept
{
    for (const auto& [player, buffer] : m_playerBuffers)
        if (player == uid)
            return buffer.get();
    return nullptr;
}

void HDXCapture::performPlayerOutputCycle(uint64_t cycle, HDXBuffer& buffer, std::span<const HDXChannelMappingPtr> mappings,
    std::string_view player) noexcept
{
    // A player without a buffer of its own plays the shared one.
    const HDXBuffer* own = playerBuffer(player);
    playFrom(own ? own : m_buffer.get(), buffer, mappings);
    (void)cycle;
}

void HDXCapture::performInputCycle(uint64_t, const HDXBuffer& buffer, std::span<const uint32_t> channels) noexcept
{
    HDXBuffer* target = m_buffer.get();
    if (!target)
        return;
    // Device and capture may differ in frame count, so only the frames both have are touched.
    const uint32_t frames = std::min(target->frameCount(), buffer.frameCount());
    for (uint32_t channel : channels) {
        // Channels count from 1 and samples are interleaved: channel 2 of a stereo buffer starts
        // at offset 1 and steps by 2. Zero and numbers beyond either buffer are skipped, so
        // channel 3 is ignored when either side has two channels.
        if (channel == 0 || channel - 1 >= buffer.channelCount() || channel > m_channelCount)
            continue;
        HDXMixSamples(buffer.samples() + (channel - 1), buffer.channelCount(), target->samples() + (channel - 1), target->channelCount(),
            frames, 1.0f);
    }
}

void HDXCapture::performOutputCycle(uint64_t, HDXBuffer& buffer, std::span<const HDXChannelMappingPtr> mappings) noexcept
{
    playFrom(m_buffer.get(), buffer, mappings);
}

void HDXCapture::playFrom(const HDXBuffer* source, HDXBuffer& buffer, std::span<const HDXChannelMappingPtr> mappings) const noexcept
{
    // With nothing to play, the output buffer keeps whatever it held; it is not silenced here.
    if (!source)
        return;
    const uint32_t frames = std::min(source->frameCount(), buffer.frameCount());
    for (const auto& mapping : mappings) {
        const uint64_t channel = mapping->source().number();
        // The number is tested against both buffers before it is used as an offset, so a mapping
        // to a channel that one of them lacks is skipped and the others still play.
        if (channel == 0 || channel - 1 >= m_channelCount || channel - 1 >= buffer.channelCount())
            continue;
        HDXCopySamples(source->samples() + (channel - 1), source->channelCount(), buffer.samples() + (channel - 1), buffer.channelCount(),
            frames, 1.0f);
    }
}

// Hands the gathered audio to the owner, so it belongs after the cycle's inputs. The function is
// noexcept: an exception escaping the block would end the process.
void HDXCapture::completeIOCycle(uint64_t cycle) noexcept
{
    if (m_buffer && m_ioblock)
        m_ioblock(cycle, *m_buffer);
}

// Activity.

void HDXCapture::sourceMapperDidUpdate(HDXSourceMapper& mapper)
{
    auto link = sessionRunnerLink();
    if (!link)
        return;
    const bool active = mapper.isActive();
    link->queue()->dispatchSyncImmed([&] {
        // The flag is compared and set on the runner's queue, and only a real change goes on, so
        // repeated updates with the same state reach neither the delegate nor the observers.
        if (active == m_isSourceActive)
            return;
        m_isSourceActive = active;
        // The lock covers only the copying of the delegate. The callback runs without it and can
        // therefore call setDelegate() or sessionRunnerLink(), which take the same lock.
        auto delegate = [&] {
            std::lock_guard lock(m_sessionRunnerLock);
            return m_delegate.lock();
        }();
        if (delegate)
            delegate->captureDidUpdateSourceActive(*this, active);
        // Observers are told on the main queue, later than the delegate. The block holds the
        // capture alive until then and carries the state of this change, even if the flag has
        // flipped again meanwhile.
        platform::dispatch::Queue::main()->async([self = shared_from_this(), active] {
            platform::observation::NotificationCenter::defaultCenter().post(std::string(HDXCaptureStatusDidChangeNotification), self,
                platform::foundation::Value(platform::foundation::Dictionary {
                    {std::string(HDXCaptureStatusCapture), platform::foundation::Value(self->uid())},
                    {std::string(HDXCaptureStatusSourceActive), platform::foundation::Value(active)},
                }));
        });
    });
}

// Taps.

bool HDXCapture::hasTapSourceBeenAudible() const
{
    auto link = sessionRunnerLink();
    platform::check(link && link->queue()->isDispatchedOnCurrentThread(), "tap questions are asked on the capture's runner's queue");
    bool anyTap = false;
    for (const auto& node : link->deviceNodesForScope(true)) {
        if (!node->isTap())
            continue;
        anyTap = true;
        if (node->hasTapBeenAudible())
            return true;
    }
    return !anyTap;
}

void HDXCapture::updateTapSources()
{
    auto link = sessionRunnerLink();
    platform::check(link && link->queue()->isDispatchedOnCurrentThread(), "taps are refreshed on the capture's runner's queue");
    // Only nodes that really are taps are refreshed; other input nodes fail the cast and are
    // passed over.
    for (const auto& node : link->deviceNodesForScope(true)) {
        if (auto tap = std::dynamic_pointer_cast<HDXCATapNode>(node))
            tap->updateWithTarget(nullptr);
    }
}

// The daemon's link.

void HDXCapture::connect(platform::mach::PortName port)
{
    m_lock.execute([&] {
        platform::check(!platform::mach::isValidName(m_serverPort), "a capture holds one daemon right at a time");
        m_serverPort = port;
    });
}

void HDXCapture::disconnect()
{
    // The port is swapped for null under the lock and released outside it. Of two competing calls
    // only one gets the valid name, so the right is given back once and a repeated call does
    // nothing.
    platform::mach::PortName port = m_lock.execobj([&] { return std::exchange(m_serverPort, platform::mach::MACH_PORT_NULL); });
    if (platform::mach::isValidName(port))
        (void)platform::mach::modRefs(port, platform::mach::Right::Receive, -1);
}

bool HDXCapture::isConnected() const
{
    return m_lock.execobj([&] { return platform::mach::isValidName(m_serverPort); });
}
