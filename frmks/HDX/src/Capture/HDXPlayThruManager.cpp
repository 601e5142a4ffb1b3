// HDXPlayThruManager: the process's play-through: local sessions for the devices its captures mute, or the daemon's takeover while it is connected.
#include "HDXPlayThruManager.h"

#include "HDXCapture.h"
#include "HDXCaptureDaemon.h"
#include "HDXCollectionAlgorithms.h"
#include "HDXDevice.h"
#include "HDXDeviceManager.h"
#include "HDXDispatchQueue.h"
#include "HDXInstalledSlot.h"
#include "HDXPlayThruPolicy.h"
#include "ZLDebug.h"

#include "platform/Foundation/Check.h"

#include <mutex>
#include <optional>

namespace {

// Never destroyed: the manager's queue may ask for the daemon while the process exits.
HDXInstalledSlot<HDXCaptureDaemon>& installedDaemon()
{
    static auto* slot = new HDXInstalledSlot<HDXCaptureDaemon>();
    return *slot;
}

// The distinct mapping sources of every source, in order of first appearance.
std::string channelDescription(const HDXCaptureConfig& config)
{
    // A linear search over a vector keeps the order of first appearance, which a set would lose:
    // mapping sources A, B, A give "[A, B]".
    std::vector<std::string> channels;
    for (const auto& source : config.sources()) {
        for (const auto& mapping : source.channelMappings()) {
            const std::string text = mapping->source().description();
            if (std::find(channels.begin(), channels.end(), text) == channels.end())
                channels.push_back(text);
        }
    }
    return "[" + hdx::detail::joinStrings(channels, ", ") + "]";
}

std::string describe(const std::shared_ptr<HDXCapture>& capture)
{
    // Callers pass the result of locking a weak pointer, which is null once the capture is gone.
    return capture ? capture->description() : "(null)";
}

} // namespace

std::shared_ptr<HDXCaptureDaemon> HDXCaptureDaemon::shared()
{
    return installedDaemon().get();
}

void HDXCaptureDaemon::setShared(std::shared_ptr<HDXCaptureDaemon> daemon)
{
    // Installed before the post, because observers answer the notification by calling shared() and
    // must find the new daemon there.
    installedDaemon().install(std::move(daemon));
    platform::observation::NotificationCenter::defaultCenter().post(std::string(kStatusDidChangeNotification));
}

std::shared_ptr<HDXPlayThruManager> HDXPlayThruManager::sharedManager()
{
    static std::once_flag once;
    static std::shared_ptr<HDXPlayThruManager>* manager = nullptr;
    // Never destroyed: captures may report while the process exits.
    std::call_once(once, [] {
        manager = new std::shared_ptr<HDXPlayThruManager>(std::make_shared<HDXPlayThruManager>(PassKey()));
        (*manager)->start();
    });
    return *manager;
}

HDXPlayThruManager::HDXPlayThruManager(PassKey)
    : m_queue(HDXDispatchQueue::initWithName(std::string("HDXPlayThruManager")))
{
}

HDXPlayThruManager::~HDXPlayThruManager()
{
    if (m_deviceNotifier) {
        if (auto manager = HDXDeviceManager::existingDeviceManager())
            manager->removeDeviceNotifier(m_deviceNotifier);
    }
    m_queue->cancel();
}

void HDXPlayThruManager::start()
{
    // The manager owns both the observer and the notifier block, so a strong pointer in either
    // would keep it alive for good. The pointer is locked once to reach the queue and again inside
    // the queued block, since the manager may go in between.
    std::weak_ptr<HDXPlayThruManager> weak = weak_from_this();
    m_statusObserver = platform::observation::NotificationCenter::defaultCenter().addObserver(
        std::string(HDXCaptureDaemon::kStatusDidChangeNotification), nullptr, nullptr, [weak](const auto&) {
            if (auto self = weak.lock())
                self->m_queue->dispatchAsync(HDXDispatchQueue::kControlLane, [weak] {
                    if (auto manager = weak.lock())
                        manager->daemonStatusDidChange();
                });
        });
    m_deviceNotifier = std::make_shared<const HDXDeviceNotifierBlock>([weak](const HDXDeviceSet&, const HDXDeviceSet&, const HDXDeviceSet&) {
        if (auto self = weak.lock())
            self->m_queue->dispatchAsync(HDXDispatchQueue::kControlLane, [weak] {
                if (auto manager = weak.lock())
                    manager->updateSessions();
            });
    });
    HDXDeviceManager::sharedDeviceManager()->addDeviceNotifier(nullptr, {"channelCount", "isDefault"}, m_deviceNotifier);
    // A daemon installed before this point posts nothing more, so its status is read once here.
    // The observer is already registered, so a change that arrives meanwhile is queued rather than
    // lost.
    m_queue->dispatchSync([&] { daemonStatusDidChange(); });
}

bool HDXPlayThruManager::isEnabled()
{
    auto manager = sharedManager();
    bool enabled = true;
    // Read on the queue because that is where setEnabled() and reset() write the flag.
    manager->m_queue->dispatchSyncImmed([&] { enabled = manager->m_isEnabled; });
    return enabled;
}

void HDXPlayThruManager::setEnabled(bool enabled)
{
    auto manager = sharedManager();
    // Returns before the change is made. Disabling stops the local sessions but leaves the
    // entries, so enabling again rebuilds the sessions from them.
    manager->m_queue->dispatchAsync(HDXDispatchQueue::kControlLane, [manager, enabled] {
        if (manager->m_isEnabled == enabled)
            return;
        manager->m_isEnabled = enabled;
        manager->updateSessions();
    });
}

void HDXPlayThruManager::daemonStatusDidChange()
{
    platform::check(m_queue->isDispatchedOnCurrentThread(), "play-through follows the daemon on its queue");
    auto daemon = HDXCaptureDaemon::shared();
    const bool connected = daemon && daemon->isConnected();
    const int32_t pid = daemon ? daemon->processID() : -1;
    // Acts on changes only, so a repeated notification with the same status and pid does nothing.
    // A daemon that goes from pid 40 to pid 52 without a disconnect being seen takes the last
    // branch: no local session runs then, but the new process has to be told of the captures.
    if (connected != m_daemonConnected) {
        // Set before the branches, because updateSessions() reads it through isConnected() and
        // would remove every session if it still said connected.
        m_daemonConnected = connected;
        m_daemonPID = connected ? pid : -1;
        if (connected) {
            ZLLogf(ZLLogLevelTest, "Orbaudiod connected (pid %d), handing over play-thru\n", int(pid));
            // Local sessions stop first, so that they do not play alongside the daemon's
            // play-through.
            removeAllSessions();
            forwardCaptures();
        } else {
            ZLLogf(ZLLogLevelTest, "Orbaudiod disconnected, resuming local play-thru\n");
            updateSessions();
        }
    } else if (connected && pid != m_daemonPID) {
        ZLLogf(ZLLogLevelTest, "Orbaudiod restarted (pid %d), re-forwarding captures\n", int(pid));
        m_daemonPID = pid;
        forwardCaptures();
    }
}

bool HDXPlayThruManager::isSessionCapture(const std::string& uid) const
{
    // Sessions have captures of their own, and their reports must be told apart, or play-through
    // would start monitoring itself. It walks the session map, so it belongs on the queue.
    return std::any_of(m_sessionsByDeviceUID.begin(), m_sessionsByDeviceUID.end(),
        [&](const auto& entry) { return entry.second->captureUID() == uid; });
}

void HDXPlayThruManager::queueCaptureRequest(const std::shared_ptr<HDXCapture>& capture, CaptureRequest request)
{
    if (!capture)
        return;
    // The configuration as it is now, read on the caller's thread.
    HDXCaptureConfig config = capture->config();
    std::string uid = capture->uid();
    // Held weakly so that a waiting request does not prolong the capture's life; the uid and
    // configuration are copied and stay usable without it.
    std::weak_ptr<HDXCapture> weakCapture = capture;
    m_queue->dispatchAsync(HDXDispatchQueue::kControlLane,
        [self = shared_from_this(), weakCapture, config, uid, request = std::move(request)] {
            // Tested when the block runs, not when it is queued. A report made while
            // updateSessions() is still building a session is thus handled after that session is
            // in the map and can be recognised.
            if (!self->isSessionCapture(uid))
                request(*self, Entry {weakCapture, config, uid});
        });
}

void HDXPlayThruManager::createCapture(const std::shared_ptr<HDXCapture>& capture)
{
    queueCaptureRequest(capture, [](HDXPlayThruManager& self, const Entry& entry) {
        auto capture = entry.capture.lock();
        // try_emplace leaves an existing entry as it was. A repeated create therefore logs no
        // start line, though the daemon or the sessions are still told.
        const bool added = self.m_lock.execobj([&] { return self.m_entriesByUID.try_emplace(entry.uid, entry).second; });
        if (added)
            ZLLogf(ZLLogLevelTest, "Started play-thru monitor: %@ [%@]\n", channelDescription(entry.config), describe(capture));
        self.tellDaemonOrUpdateSessions([&](HDXCaptureDaemon& daemon) {
            if (capture)
                daemon.createCapture(capture);
        });
    });
}

void HDXPlayThruManager::updateCapture(const std::shared_ptr<HDXCapture>& capture)
{
    queueCaptureRequest(capture, [](HDXPlayThruManager& self, const Entry& entry) {
        auto capture = entry.capture.lock();
        // The old configuration is logged before it is overwritten, both under one hold of the
        // lock. Only the configuration changes; the weak pointer stays the one stored at creation.
        const bool known = self.m_lock.execobj([&] {
            auto found = self.m_entriesByUID.find(entry.uid);
            if (found == self.m_entriesByUID.end())
                return false;
            ZLLogf(ZLLogLevelTest, "Updated play-thru monitor: %@ -> %@ [%@]\n", channelDescription(found->second.config),
                channelDescription(entry.config), describe(capture));
            found->second.config = entry.config;
            return true;
        });
        // An update that comes after the delete finds no entry and stops here, so it cannot bring
        // the capture back.
        if (!known)
            return;
        self.tellDaemonOrUpdateSessions([&](HDXCaptureDaemon& daemon) {
            if (capture)
                daemon.updateCapture(capture);
        });
    });
}

void HDXPlayThruManager::deleteCapture(const std::string& uid)
{
    // Works from the uid alone, so the capture itself may already be gone.
    m_queue->dispatchAsync(HDXDispatchQueue::kControlLane, [self = shared_from_this(), uid] {
        if (self->isSessionCapture(uid))
            return;
        // The entry is copied out before it is erased, so the log line below can describe it
        // without holding the lock.
        std::optional<Entry> removed = self->m_lock.execobj([&]() -> std::optional<Entry> {
            auto found = self->m_entriesByUID.find(uid);
            if (found == self->m_entriesByUID.end())
                return std::nullopt;
            Entry entry = found->second;
            self->m_entriesByUID.erase(found);
            return entry;
        });
        // Also ends a report from a session's own capture that arrives after removeSession() has
        // taken the session out of the map: it is no longer recognised above, but it never had an
        // entry.
        if (!removed)
            return;
        ZLLogf(ZLLogLevelTest, "Stopped play-thru monitor: %@ [%@]\n", channelDescription(removed->config), describe(removed->capture.lock()));
        self->tellDaemonOrUpdateSessions([&](HDXCaptureDaemon& daemon) { daemon.deleteCapture(uid); });
    });
}

void HDXPlayThruManager::tellDaemonOrUpdateSessions(const std::function<void(HDXCaptureDaemon&)>& tell)
{
    // Callers change the entry table first, because updateSessions() works from the table and is
    // not told which capture changed.
    if (!isConnected()) {
        updateSessions();
        return;
    }
    // The daemon may have been uninstalled while its status change still waits in the queue. The
    // request is then dropped here, and the queued change rebuilds the sessions from the entries.
    if (auto daemon = HDXCaptureDaemon::shared())
        tell(*daemon);
}

void HDXPlayThruManager::updateSessions()
{
    if (!m_isEnabled || isConnected()) {
        removeAllSessions();
        return;
    }
    // A copy, so the lock is not held while policies are worked out and sessions start or stop.
    const auto entries = m_lock.execobj([&] { return m_entriesByUID; });
    // Keyed by device uid and shared by all entries: two captures with sources on one device add
    // to a single policy and lead to one session.
    std::map<std::string, HDXPlayThruDevicePolicy> policies;
    for (const auto& [uid, entry] : entries) {
        for (const auto& source : entry.config.sources())
            HDXPlayThruDevicePolicy::accumulateSource(source, policies);
    }
    // A device without unused channels needs no session. Erasing its policy here also makes the
    // next step stop a session it had before.
    std::erase_if(policies, [](const auto& entry) { return entry.second.unusedChannelNumbers().empty(); });
    // Collected first, because removeSession() erases from the map being walked. With sessions for
    // A and B and policies for B and C, A is stopped, B is updated in place and C is started.
    std::vector<std::string> gone;
    for (const auto& [deviceUID, session] : m_sessionsByDeviceUID) {
        if (!policies.contains(deviceUID))
            gone.push_back(deviceUID);
    }
    for (const auto& deviceUID : gone)
        removeSession(deviceUID);
    for (const auto& [deviceUID, policy] : policies) {
        const auto unused = policy.unusedChannelNumbers();
        const auto sources = policy.internalSources();
        if (auto found = m_sessionsByDeviceUID.find(deviceUID); found != m_sessionsByDeviceUID.end()) {
            // The running session is kept and given the new sources, rather than being replaced.
            found->second->updateSources(sources, unused);
            continue;
        }
        auto session = std::make_shared<HDXPlayThruSession>(policy.device(), sources, unused);
        m_sessionsByDeviceUID[deviceUID] = session;
        ZLLogf(ZLLogLevelTest, "Started play-thru [%@]\n", session->description());
    }
}

void HDXPlayThruManager::forwardCaptures()
{
    platform::check(m_queue->isDispatchedOnCurrentThread(), "play-through forwards captures on its queue");
    auto daemon = HDXCaptureDaemon::shared();
    const auto entries = m_lock.execobj([&] { return m_entriesByUID; });
    for (const auto& [uid, entry] : entries) {
        auto capture = entry.capture.lock();
        // An entry can outlive its capture until the delete request runs; there is nothing to
        // forward then.
        if (!capture || !daemon)
            continue;
        ZLLogf(ZLLogLevelTest, "Forwarding to orbaudiod [%@]\n", capture->description());
        daemon->createCapture(capture);
    }
}

void HDXPlayThruManager::removeSession(const std::string& deviceUID)
{
    auto found = m_sessionsByDeviceUID.find(deviceUID);
    if (found == m_sessionsByDeviceUID.end())
        return;
    // This reference keeps the session alive after the erase, for invalidate() and the log line.
    auto session = found->second;
    m_sessionsByDeviceUID.erase(found);
    session->invalidate();
    ZLLogf(ZLLogLevelTest, "Stopped play-thru [%@]\n", session->description());
}

void HDXPlayThruManager::removeAllSessions()
{
    // The uids are copied first because removeSession() changes the map.
    std::vector<std::string> all;
    for (const auto& [deviceUID, session] : m_sessionsByDeviceUID)
        all.push_back(deviceUID);
    for (const auto& deviceUID : all)
        removeSession(deviceUID);
}

std::vector<std::shared_ptr<HDXPlayThruSession>> HDXPlayThruManager::sessions()
{
    std::vector<std::shared_ptr<HDXPlayThruSession>> list;
    // The map belongs to the queue, so it is read there. The returned pointers keep their sessions
    // alive even after the manager drops them.
    m_queue->dispatchSync([&] {
        for (const auto& [uid, session] : m_sessionsByDeviceUID)
            list.push_back(session);
    });
    return list;
}

void HDXPlayThruManager::reset()
{
    m_queue->dispatchSync([&] {
        removeAllSessions();
        m_lock.execute([&] { m_entriesByUID.clear(); });
        // Back to disconnected, so that the call below sees a connected daemon as a new connection
        // and records its pid. The entries are already cleared, so nothing is forwarded; without a
        // daemon the call changes nothing.
        m_daemonConnected = false;
        m_daemonPID = -1;
        m_isEnabled = true;
        daemonStatusDidChange();
    });
}
