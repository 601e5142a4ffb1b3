// KSAudiodConnection: opening, the dead-name watch and closing.
#include "KSAudiodConnection.h"

#include "KSAudiodBootstrap.h"
#include "KSAudiodCall.h"
#include "KSAudiodProcess.h"
#include "KSAudiodServer.h"

#include "HDXDispatch.h"

#include "platform/Mach/Bootstrap.h"
#include "platform/Mach/Mach.h"
#include "platform/Mach/MachSendSource.h"

#include <algorithm>
#include <vector>

using namespace platform::mach;

std::shared_ptr<KSAudiodConnection> KSAudiodConnection::create(
    std::weak_ptr<KSAudiodConnectionDelegate> delegate, std::chrono::nanoseconds checkInTimeout)
{
    auto connection = std::make_shared<KSAudiodConnection>(PassKey {}, std::move(delegate));
    if (KSAudiodIsDaemonProcess())
        return nullptr;
    int32_t processID = -1;
    std::string version;
    uint32_t server = connection->connect(checkInTimeout, processID, version);
    if (!isValidName(server))
        return nullptr;
    {
        std::lock_guard lock(connection->m_lock);
        connection->m_serverPort = server;
        connection->m_version = std::move(version);
        connection->m_processID.store(processID, std::memory_order_release);
    }
    if (!connection->watch()) {
        // A daemon whose death would go unnoticed would leave its owner on a
        // dead link for good: no connection rather than one without the watch.
        std::lock_guard lock(connection->m_lock);
        (void)deallocate(connection->m_serverPort);
        connection->m_serverPort = MACH_PORT_NULL;
        connection->m_processID.store(-1, std::memory_order_release);
        return nullptr;
    }
    return connection;
}

KSAudiodConnection::KSAudiodConnection(PassKey, std::weak_ptr<KSAudiodConnectionDelegate> delegate)
    : m_delegate(std::move(delegate))
{
}

KSAudiodConnection::~KSAudiodConnection()
{
    // Normally closed already; a connection abandoned open still gives back its rights.
    if (isValidName(m_serverPort))
        (void)deallocate(m_serverPort);
    if (m_notifier)
        m_notifier->cancel();
}

uint32_t KSAudiodConnection::connect(std::chrono::nanoseconds checkInTimeout, int32_t& processID, std::string& version)
{
    std::string identifier = KSAudiodMainBundleIdentifier().value_or("");
    std::vector<uint8_t> bytes(identifier.begin(), identifier.end());
    bytes.push_back(0);

    PortName bootstrap = MACH_PORT_NULL;
    if (bootstrapLookUp(kBootstrapName, &bootstrap) != BOOTSTRAP_SUCCESS || !isValidName(bootstrap))
        return MACH_PORT_NULL;
    uint32_t server = MACH_PORT_NULL;
    int32_t result = KSAudiodBootstrapConnect(
        bootstrap, kBootstrapTimeoutMilliseconds, bytes.data(), uint32_t(bytes.size()), &server);
    if (result == 0 && isValidName(server)) {
        int32_t daemonID = -1;
        void* data = nullptr;
        uint32_t count = 0;
        {
            // A daemon that takes the connection but never answers its check-in
            // must not hold whoever connects (and the client's request lock) for ever.
            KSAudiodReplyDeadline deadline(checkInTimeout);
            result = KSAudiodServerCheckIn(server, &daemonID, &data, &count);
        }
        std::vector<uint8_t> text
            = result == 0 ? KSAudiodTakeReplyData(data, count) : std::vector<uint8_t> {};
        if (result != 0 || text.empty()) {
            (void)deallocate(server);
            server = MACH_PORT_NULL;
        } else {
            // The daemon's text ends with its NUL; anything from the first NUL on is not the version.
            auto end = std::find(text.begin(), text.end(), uint8_t(0));
            version.assign(text.begin(), end);
            processID = daemonID;
        }
    } else if (isValidName(server)) {
        (void)deallocate(server);
        server = MACH_PORT_NULL;
    }
    (void)deallocate(bootstrap);
    return server;
}

bool KSAudiodConnection::watch()
{
    uint32_t server;
    {
        std::lock_guard lock(m_lock);
        server = m_serverPort;
    }
    auto notifier = MachSendSource::createDeadName(server, HDXGlobalQueue());
    if (!notifier)
        return false;
    notifier->setEventHandler([weak = std::weak_ptr(notifier)] {
        if (auto source = weak.lock())
            source->cancel();
    });
    // Holds the connection until it has run, whoever cancelled.
    notifier->setCancelHandler([self = shared_from_this()] { self->invalidate(); });
    {
        std::lock_guard lock(m_lock);
        m_notifier = notifier;
    }
    notifier->resume();
    return true;
}

void KSAudiodConnection::invalidate()
{
    std::shared_ptr<KSAudiodConnectionDelegate> delegate;
    uint32_t server;
    std::shared_ptr<MachSendSource> notifier;
    {
        std::lock_guard lock(m_lock);
        delegate = m_delegate.lock();
        m_delegate.reset();
        server = m_serverPort;
        m_serverPort = MACH_PORT_NULL;
        notifier = std::move(m_notifier);
        m_processID.store(-1, std::memory_order_release);
    }
    if (isValidName(server))
        (void)deallocate(server);
    if (notifier)
        notifier->cancel();
    if (delegate) {
        HDXDispatchAsync([delegate, self = shared_from_this()] { delegate->audiodConnectionDidClose(self); });
    }
}

uint32_t KSAudiodConnection::serverPort()
{
    std::lock_guard lock(m_lock);
    if (!isValidName(m_serverPort))
        return MACH_PORT_NULL;
    if (modRefs(m_serverPort, Right::Send, 1) != KERN_SUCCESS)
        return MACH_PORT_NULL;
    return m_serverPort;
}
