// KSAudiodClient: creation, the connection status and its evaluation, and the notifications followed and posted.
#include "KSAudiodClient.h"
#include "KSAudiodCaptureDaemon.h"

#include "KSAudiodConnection.h"

#include "HDXDispatch.h"
#include "ZLDebug.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Format.h"
#include "platform/Notify/NotifyBus.h"
#include "platform/Observation/NotificationCenter.h"

#include <unistd.h>

using platform::dispatch::Queue;
using platform::foundation::Dictionary;
using platform::foundation::Value;

const std::shared_ptr<KSAudiodClient>& KSAudiodClient::sharedClient()
{
    // Never destroyed: queue threads may still send through it while the process exits.
    static const auto* client = new std::shared_ptr<KSAudiodClient>([] {
        auto made = std::make_shared<KSAudiodClient>(PassKey {}, kDefaultRequestTimeout);
        made->start();
        // The process source asks the installed provider at each status change.
        HDXProcessStateProvider::setShared(made);
        // Play-through hands its captures to the daemon through it while it is connected.
        HDXCaptureDaemon::setShared(std::make_shared<KSAudiodCaptureDaemon>(made));
        return made;
    }());
    return *client;
}

std::shared_ptr<KSAudiodClient> KSAudiodClient::create(std::chrono::nanoseconds requestTimeout)
{
    auto made = std::make_shared<KSAudiodClient>(PassKey {}, requestTimeout);
    made->start();
    return made;
}

KSAudiodClient::KSAudiodClient(PassKey, std::chrono::nanoseconds requestTimeout)
    : m_requestTimeout(requestTimeout)
    , m_requestLock("KSAudiodClient")
{
}

KSAudiodClient::~KSAudiodClient()
{
    m_daemonObservers.clear();
    if (m_connection)
        m_connection->invalidate();
}

void KSAudiodClient::start()
{
    observeDaemonNotifications();
    _audiodStatusDidChange();
}

void KSAudiodClient::observeDaemonNotifications()
{
    std::weak_ptr<KSAudiodClient> weak = weak_from_this();
    auto follow = [&](std::string name, const std::shared_ptr<Queue>& queue, void (KSAudiodClient::*handler)()) {
        auto token = platform::notify::observe(std::move(name), queue, [weak, handler] {
            if (auto self = weak.lock())
                (self.get()->*handler)();
        });
        if (token)
            m_daemonObservers.push_back(std::move(token));
    };
    follow(platform::foundation::format(KSAudiodRestartedNotificationFormat, int(getuid())), Queue::highPriority(),
        &KSAudiodClient::_audiodStatusDidChange);
    follow(std::string(KSAudiodWirefoldVersionNotification), Queue::global(),
        &KSAudiodClient::_wirefoldDeviceVersionDidChange);
    follow(std::string(KSAudiodUninstallWillNotification), Queue::highPriority(), &KSAudiodClient::_audiodWillUninstall);
    follow(std::string(KSAudiodUninstallDidNotification), Queue::highPriority(), &KSAudiodClient::_audiodDidUninstall);
    follow(std::string(KSAudiodUpdateWillNotification), Queue::highPriority(), &KSAudiodClient::_audiodWillUpdate);
    follow(std::string(KSAudiodUpdateDidNotification), Queue::highPriority(), &KSAudiodClient::_audiodDidUpdate);
}

// Status.

Dictionary KSAudiodClient::Status::dictionary() const
{
    Dictionary status;
    status.set(Value(KSAudiodStatusConnected), Value(connected));
    status.set(Value(KSAudiodStatusProcessID), Value(processID));
    if (version)
        status.set(Value(KSAudiodStatusVersion), Value(*version));
    return status;
}

bool KSAudiodClient::isConnected() const
{
    std::lock_guard lock(m_statusLock);
    return m_status[0].connected;
}

int32_t KSAudiodClient::processID() const
{
    std::lock_guard lock(m_statusLock);
    return m_status[0].processID;
}

std::optional<std::string> KSAudiodClient::version() const
{
    std::lock_guard lock(m_statusLock);
    return m_status[0].version;
}

Dictionary KSAudiodClient::status() const
{
    std::lock_guard lock(m_statusLock);
    return m_status[0].dictionary();
}

void KSAudiodClient::setStatus(const Status& status)
{
    std::lock_guard lock(m_statusLock);
    m_status[0] = status;
    if (m_status[1] == status)
        return;
    m_status[1] = status;
    ZLLogf(ZLLogLevelInfo, "KSAudiod status: %sconnected, pid: %d%s%@\n", status.connected ? "" : "not ",
        int(status.processID), status.version ? ", version: " : "", status.version.value_or(""));
}

void KSAudiodClient::_audiodStatusDidChange()
{
    m_requestLock.execute([&] {
        // A closed connection reports -1, so it never matches the pid it was made with.
        if (m_connection && m_connection->processID() != m_processID) {
            m_connection->invalidate();
            m_connection.reset();
            m_processID = -1;
            std::map<std::string, std::shared_ptr<KSAudiodLink>> captures;
            {
                std::lock_guard lock(m_linksLock);
                captures.swap(m_capturesByUID);
            }
            for (const auto& [uid, meter] : linksOf(m_metersByUID))
                meter->disconnect();
            for (const auto& [uid, tap] : linksOf(m_tapsByUID))
                tap->disconnect();
            for (const auto& [uid, capture] : captures)
                capture->disconnect();
            // Only now: whoever sees the client disconnected finds its links dropped.
            setStatus(Status {});
        }
        if (m_connection)
            return;
        // The check-in is bounded like every request: the lock held here holds them all.
        auto connection = KSAudiodConnection::create(weak_from_this(), m_requestTimeout);
        if (!connection)
            return;
        if (connection->processID() < 0) {
            connection->invalidate();
            return;
        }
        m_connection = connection;
        m_processID = connection->processID();
        setStatus(Status {true, m_processID, connection->version()});
        (void)control(Dictionary {{"command", "setClientVersion"}, {"version", int32_t(1)}});
        _wirefoldDeviceVersionDidChange();
        // Captures are not among them: their owners register them again when they see the daemon back.
        for (const auto& [uid, meter] : linksOf(m_metersByUID)) {
            if (!meter->isConnected())
                meter->reconnect();
        }
        for (const auto& [uid, tap] : linksOf(m_tapsByUID)) {
            if (!tap->isConnected())
                tap->reconnect();
        }
    });
    bool changed;
    {
        std::lock_guard lock(m_statusLock);
        changed = !(m_status[0] == m_status[2]);
    }
    if (changed)
        Queue::main()->async([self = shared_from_this()] { self->postStatusIfChanged(); });
}

void KSAudiodClient::postStatusIfChanged()
{
    std::optional<Dictionary> posted;
    {
        std::lock_guard lock(m_statusLock);
        // A change undone before this ran, or already posted by an earlier block, posts nothing.
        if (m_status[0] == m_status[2])
            return;
        m_status[2] = m_status[0];
        posted = m_status[2].dictionary();
    }
    platform::observation::NotificationCenter::defaultCenter().post(
        std::string(KSAudiodStatusDidChangeNotification), shared_from_this(), Value(std::move(*posted)));
}

void KSAudiodClient::audiodConnectionDidClose(const std::shared_ptr<KSAudiodConnection>& connection)
{
    // Only the live connection's end is news. One the client closed itself (a
    // torn-down one, or one it refused for its negative pid) would otherwise
    // start an evaluation per close, and against a daemon that keeps
    // reporting a negative pid, a connection attempt after another for ever.
    bool live = m_requestLock.execobj([&] { return connection == m_connection; });
    if (live)
        _audiodStatusDidChange();
}

// The daemon's other notifications.

void KSAudiodClient::_wirefoldDeviceVersionDidChange()
{
    uint32_t version = wirefoldDeviceVersion();
    if (version == 0)
        return;
    uint32_t previous = m_wirefoldDeviceVersion.exchange(version);
    // The first version seen is where the client starts, not a change.
    if (previous == 0 || previous == version)
        return;
    platform::observation::NotificationCenter::defaultCenter().post(
        std::string(KSAudiodWirefoldDeviceVersionDidChangeNotification), shared_from_this(),
        Value(Dictionary {{"version", version}}));
}

void KSAudiodClient::postOnMain(std::string_view name)
{
    Queue::main()->async([self = shared_from_this(), name = std::string(name)] {
        platform::observation::NotificationCenter::defaultCenter().post(name, self);
    });
}

void KSAudiodClient::_audiodWillUninstall()
{
    postOnMain(KSAudiodWillUninstallNotification);
}

void KSAudiodClient::_audiodDidUninstall()
{
    postOnMain(KSAudiodDidUninstallNotification);
}

void KSAudiodClient::_audiodWillUpdate()
{
    postOnMain(KSAudiodWillUpdateNotification);
}

void KSAudiodClient::_audiodDidUpdate()
{
    postOnMain(KSAudiodDidUpdateNotification);
}

// Links.

std::map<std::string, std::shared_ptr<KSAudiodLink>> KSAudiodClient::linksOf(
    const std::map<std::string, std::shared_ptr<KSAudiodLink>>& table) const
{
    std::lock_guard lock(m_linksLock);
    return table;
}

void KSAudiodClient::addMeter(const std::string& uid, std::shared_ptr<KSAudiodLink> meter)
{
    std::lock_guard lock(m_linksLock);
    m_metersByUID[uid] = std::move(meter);
}

void KSAudiodClient::addTap(const std::string& uid, std::shared_ptr<KSAudiodLink> tap)
{
    std::lock_guard lock(m_linksLock);
    m_tapsByUID[uid] = std::move(tap);
}

void KSAudiodClient::addCapture(const std::string& uid, std::shared_ptr<KSAudiodLink> capture)
{
    std::lock_guard lock(m_linksLock);
    m_capturesByUID[uid] = std::move(capture);
}

void KSAudiodClient::removeLink(const std::string& uid)
{
    std::lock_guard lock(m_linksLock);
    m_metersByUID.erase(uid);
    m_tapsByUID.erase(uid);
    m_capturesByUID.erase(uid);
}
