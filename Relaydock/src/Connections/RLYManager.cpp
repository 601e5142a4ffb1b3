// RLYManager: the route settings, their notices across processes and the reported-latency pass.
#include "RLYManager.h"

#include "RLYVirtualDeviceHost.h"

#include "RLYDebugLog.h"
#include "RLYDeviceIdentity.h"
#include "RLYNetworkDevice.h"
#include "RLYUserDefaults.h"
#include "RLYValueText.h"

#include "HDXDevice.h"
#include "HDXTapConfig.h"
#include "HDXVirtualDeviceConfig.h"

#include "platform/CoreAudio/CoreAudioTypes.h"
#include "platform/Defaults/UserDefaults.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Notify/DistributedNotificationCenter.h"
#include "platform/Observation/NotificationCenter.h"

#include <algorithm>
#include <cmath>

using platform::combine::Void;
using platform::dispatch::Queue;
using platform::notify::DistributedNotificationCenter;
using platform::observation::NotificationCenter;

namespace {

// Keeps the route settings in atomics, mirrors them into the shared defaults store and pushes a
// reported latency to the virtual devices of connected network receivers. A setter compares,
// changes its atomic, writes the store and then either runs the latency pass or posts the
// configuration notice. Changes made elsewhere come in through observers on the main queue, which
// go by storeChanged() to reloadFromDefaults(). Comparing before writing is what ends the exchange
// of notices between processes: a re-read that finds nothing new writes and posts nothing.
constexpr double kRegisteredRenderLatency = 2.0;

// A latency the store or a caller hands in, unless it cannot be one.
bool acceptable(double seconds)
{
    // NaN and both infinities fail; sign and size are not looked at.
    return std::isfinite(seconds);
}

} // namespace

const std::shared_ptr<RLYManager>& RLYManager::shared()
{
    // Kept for the process: its handlers run on the main queue up to exit.
    static const auto* manager = new std::shared_ptr<RLYManager>(create());
    return *manager;
}

std::shared_ptr<RLYManager> RLYManager::create()
{
    return create(Environment {});
}

std::shared_ptr<RLYManager> RLYManager::create(Environment environment)
{
    // The constructor is private, so std::make_shared cannot reach it.
    std::shared_ptr<RLYManager> manager(new RLYManager(std::move(environment)));
    // Must follow the construction above: weak_from_this() gives an empty pointer until a
    // shared_ptr owns the object. Observing before the re-read also means that a store change made
    // since the constructor read its values is picked up.
    manager->observe();
    manager->reloadFromDefaults();
    return manager;
}

RLYManager::RLYManager(Environment environment)
    : m_defaults(environment.defaults ? *environment.defaults : RLYUserDefaults::shared())
    , m_host(environment.host ? std::move(environment.host) : RLYVirtualDeviceHost::system())
    , m_post(std::move(environment.postDistributed))
{
    double render = m_defaults.renderLatency();
    double graph = m_defaults.graphLatency();
    // A refused stored value is replaced in memory only; the store keeps what it had.
    m_renderLatency = acceptable(render) ? render : kRegisteredRenderLatency;
    m_graphLatency = acceptable(graph) ? graph : 0.0;
    m_legacyGroupedAirPlay = m_defaults.legacyGroupedAirPlay();
    m_legacyAirPlay = m_defaults.legacyAirPlay();
    // After this m_post is never empty, so postDistributed() can call it without a check.
    if (!m_post) {
        m_post = [](std::string_view name, bool) {
            DistributedNotificationCenter::defaultCenter().post(name, std::nullopt, std::nullopt);
        };
    }
}

RLYManager::~RLYManager() = default;

void RLYManager::observe()
{
    // The manager holds its observers, so a strong pointer in their handlers would be a cycle that
    // keeps it alive for good.
    std::weak_ptr<RLYManager> weak = weak_from_this();
    // The suite tells of each key on its own; any of the five is a change of the store.
    for (const char* key : {"_renderLatency", "_renderChunkSize", "graphLatency", "legacyGroupedAirPlay", "legacyAirPlay"}) {
        m_notificationObservers.push_back(m_defaults.suite()->observe(key, Queue::main(), [weak](const platform::foundation::Value*) {
            if (auto manager = weak.lock())
                manager->storeChanged();
        }));
    }
    auto& distributed = DistributedNotificationCenter::defaultCenter();
    m_distributedObserver = distributed.addObserver(std::string(RLYConfigurationDidChange), std::nullopt, Queue::main(),
        [weak](const platform::notify::DistributedNotification&) {
            if (auto manager = weak.lock())
                manager->storeChanged();
        });
    // Passes the distributed notice on inside the process under the same name, without a re-read
    // of the store. The object is the manager, or null once it is gone.
    m_overrideObserver = distributed.addObserver(std::string(RLYDeviceOverrideDidChange), std::nullopt, Queue::main(),
        [weak](const platform::notify::DistributedNotification&) {
            NotificationCenter::defaultCenter().post(RLYDeviceOverrideDidChange, std::static_pointer_cast<void>(weak.lock()));
        });
}

void RLYManager::storeChanged()
{
    // Sent whether or not the re-read then finds a difference; the atomics still hold the old
    // values here.
    m_willChange.send(Void {});
    reloadFromDefaults();
}

void RLYManager::postDistributed(bool immediately)
{
    m_post(RLYConfigurationDidChange, immediately);
}

void RLYManager::setRenderLatency(double seconds)
{
    if (!acceptable(seconds) || seconds == m_renderLatency.load())
        return;
    // The atomic changes before the store does, so a re-read set off by the store write compares
    // equal and stops.
    m_renderLatency = seconds;
    m_defaults.setRenderLatency(seconds);
    updateReportedLatencies();
}

void RLYManager::setGraphLatency(double seconds)
{
    if (!acceptable(seconds) || seconds == m_graphLatency.load())
        return;
    // Has to be in place before the pass below, which reads the graph latency back from the
    // atomic.
    m_graphLatency = seconds;
    m_defaults.setGraphLatency(seconds);
    updateReportedLatencies();
}

void RLYManager::setRenderChunkSize(uint32_t frames)
{
    if (frames != fixedRenderChunkSize)
        return;
    if (m_renderChunkSize.exchange(fixedRenderChunkSize) == fixedRenderChunkSize)
        return;
    m_defaults.setRenderChunkSize(fixedRenderChunkSize);
    updateReportedLatencies();
}

void RLYManager::setLegacyGroupedAirPlay(bool on)
{
    // The exchange stores the new value and tells the old one in a single step; an unchanged flag
    // causes no store write and no notice.
    if (m_legacyGroupedAirPlay.exchange(on) == on)
        return;
    m_defaults.setLegacyGroupedAirPlay(on);
    // Neither legacy flag enters the latency sum, so the notice is enough and no device is
    // updated.
    postDistributed(false);
}

void RLYManager::setLegacyAirPlay(bool on)
{
    if (m_legacyAirPlay.exchange(on) == on)
        return;
    m_defaults.setLegacyAirPlay(on);
    postDistributed(false);
}

double RLYManager::reportedLatency(double latency, double graphLatency, uint32_t chunkSize)
{
    const double largest = HDXTapConfig::maximumFrameCount;
    const double chunk = chunkSize;
    // Head and tail add up to the whole chunk on either side of the limit. With a latency of 2.0,
    // no graph latency and a chunk of 8192, the chunk gives 0.18576 s and the 1024 frames 0.02322
    // s; with 0.092 the result is about 2.30098 s.
    const double head = largest > chunk ? chunk : largest;
    const double tail = chunk - largest >= 0 ? chunk - largest : 0;
    double result = tail / renderSampleRate + head / renderSampleRate;
    result += latency;
    result += 1024 / renderSampleRate;
    result += 0.092;
    result += graphLatency;
    return result;
}

void RLYManager::broadcastDeviceOverrideChanged()
{
    postDistributed(true);
}

void RLYManager::resetDefaults()
{
    m_defaults.restoreDefaults();
    postDistributed(false);
    // Brings the atomics up to date before returning instead of waiting for the store's observers.
    // The notice above goes out even when no value differed.
    reloadFromDefaults();
}

void RLYManager::reloadFromDefaults()
{
    // Taken before anything is changed: these serve both for the comparisons with the store and
    // for deciding at the end whether to tell this process.
    const double render = renderLatency();
    const double graph = graphLatency();
    const uint32_t chunk = renderChunkSize();
    const bool grouped = legacyGroupedAirPlay();
    const bool legacy = legacyAirPlay();

    // The store's value is written back only when it was taken, which puts
    // the suite's own form of it in place; a refused one leaves both alone.
    double stored = m_defaults.renderLatency();
    if (acceptable(stored) && stored != render) {
        m_renderLatency = stored;
        m_defaults.setRenderLatency(stored);
        updateReportedLatencies();
    }
    stored = m_defaults.graphLatency();
    // Handled apart from the render latency, so a re-read that takes both runs the device pass
    // once for each.
    if (acceptable(stored) && stored != graph) {
        m_graphLatency = stored;
        m_defaults.setGraphLatency(stored);
        updateReportedLatencies();
    }
    if (m_renderChunkSize.exchange(fixedRenderChunkSize) != fixedRenderChunkSize) {
        m_defaults.setRenderChunkSize(fixedRenderChunkSize);
        updateReportedLatencies();
    }
    // The setters do the comparing here, and write back and post only for a flag that differs.
    setLegacyGroupedAirPlay(m_defaults.legacyGroupedAirPlay());
    setLegacyAirPlay(m_defaults.legacyAirPlay());

    // The local notice goes out at most once per re-read, however many values moved. A value
    // changed through a setter already matches the store by then, so it does not cause one.
    if (renderLatency() != render || graphLatency() != graph || renderChunkSize() != chunk || legacyGroupedAirPlay() != grouped
        || legacyAirPlay() != legacy)
        NotificationCenter::defaultCenter().post(RLYConfigurationDidChange, std::static_pointer_cast<void>(shared_from_this()));
}

void RLYManager::updateReportedLatencies()
{
    for (const auto& device : m_host->connectedDevices()) {
        const std::string uid = device->deviceUID().value_or("");
        // A device without a UID has become an empty text above and is passed over here as well.
        if (!uid.starts_with(RLYDeviceUIDPrefix))
            continue;
        auto config = m_host->virtualDeviceForUID(uid);
        if (!config) {
            // One device the daemon lost must not leave the others with a stale latency.
            RLYDebugLog(0, "No virtual device configuration for " + uid + ", skipping [" + device->description() + "]");
            continue;
        }
        // With no graph latency the other parts come to about 0.30098 s, so a device latency of
        // 2.0 reports about 2.30098, while 2.6 would give 2.90098 and is held at 2.8.
        double value = std::min(maximumReportedLatency, reportedLatency(airplayLatency(*device), graphLatency(), renderChunkSize()));
        if (std::isnan(value))
            value = maximumReportedLatency;
        // This alters the configuration object; the update call below hands it to the daemon, and
        // the loop goes on whatever that call returns.
        config->setReportedLatency(value, kAudioObjectPropertyScopeOutput);
        RLYDebugLog(0, "Updating reported latency for " + uid + " to " + RLYValueText(value) + "s");
        (void)m_host->updateVirtualDevice(*config);
    }
    // Posted even when no device matched, because the latency setters post nothing themselves and
    // depend on this to announce their change.
    postDistributed(false);
}
