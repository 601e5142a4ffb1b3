// KSAudiodClient: the meters, taps and captures it keeps linked to the daemon, and their requests.
#include "KSAudiodClient.h"
#include "KSAudiodClientRequest.h"

#include "KSAudiodMeterReply.h"
#include "KSAudiodServer.h"

#include "HDXError.h"
#include "HDXMeter.h"
#include "HDXMeterConfig.h"
#include "ZLDebug.h"

#include "platform/Foundation/Value.h"
#include "platform/Mach/Mach.h"

#include <atomic>

using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::mach::PortName;

namespace {

// A meter in the client's table; after a reconnection it asks to be created in the new daemon.
class MeterLink final : public KSAudiodLink {
public:
    MeterLink(KSAudiodClient& client, std::shared_ptr<HDXMeter> meter)
        : m_client(client)
        , meter(std::move(meter))
    {
    }
    bool isConnected() const override { return meter->isConnected(); }
    void disconnect() override { meter->disconnect(); }
    void reconnect() override { m_client._createMeterRPC(*meter); }

private:
    KSAudiodClient& m_client; // Owns the table that holds the link.

public:
    const std::shared_ptr<HDXMeter> meter;
};

// A tap or a capture in the client's table. Only taps are created again by
// the client; a capture's owner registers it anew. A tap keeps serving its
// port when the daemon refused it or was away, so the link, not the tap,
// remembers whether the daemon took it: such a tap is registered again at the
// next connection instead of being left out for good.
class ObjectLink final : public KSAudiodLink {
public:
    enum class Kind { Tap, Capture };
    ObjectLink(KSAudiodClient& client, Kind kind, std::shared_ptr<KSAudiodLinkedObject> object)
        : m_client(client)
        , m_kind(kind)
        , object(std::move(object))
    {
    }
    bool isConnected() const override { return m_registered && object->isConnected(); }
    void disconnect() override
    {
        m_registered = false;
        object->disconnect();
    }
    void reconnect() override
    {
        if (m_kind == Kind::Tap)
            registered(m_client._createTapRPC(*object));
    }
    void registered(bool taken) { m_registered = taken; }

private:
    KSAudiodClient& m_client; // Owns the table that holds the link.
    const Kind m_kind;
    std::atomic<bool> m_registered {false};

public:
    const std::shared_ptr<KSAudiodLinkedObject> object;
};

std::shared_ptr<HDXMeter> meterOf(const std::shared_ptr<KSAudiodLink>& link)
{
    auto meter = std::dynamic_pointer_cast<MeterLink>(link);
    return meter ? meter->meter : nullptr;
}

std::shared_ptr<KSAudiodLinkedObject> objectOf(const std::shared_ptr<KSAudiodLink>& link)
{
    auto object = std::dynamic_pointer_cast<ObjectLink>(link);
    return object ? object->object : nullptr;
}

Dictionary bodyFor(Dictionary config)
{
    return Dictionary {{"config", Value(std::move(config))}};
}

// "<operation>: <error> [<object>]". A capture's daemon being away is its
// owner's everyday state, not a failure worth a line.
void logFailure(std::string_view format, const platform::Error& error, const std::string& description,
    bool quietWhenAway = false)
{
    if (quietWhenAway && error.message == "ORB not available")
        return;
    ZLLogf(ZLLogLevelError, format, error.message, description);
}

platform::Result<PortName> freshReceiveRight()
{
    PortName port = platform::mach::MACH_PORT_NULL;
    if (platform::mach::allocate(platform::mach::Right::Receive, &port) != platform::mach::KERN_SUCCESS)
        return hdx_errorWithString("port not available");
    return port;
}

// Gives the object a fresh receive right, then registers it with the daemon through `stub`.
platform::Result<void> registerObject(KSAudiodClient& client, KSAudiodLinkedObject& object,
    int32_t (*stub)(uint32_t, const void*, uint32_t, uint32_t, void**, uint32_t*))
{
    auto port = freshReceiveRight();
    if (!port)
        return port.error();
    object.connect(port.value());
    auto archived = KSAudiodArchiveBody(bodyFor(object.configArchive()));
    if (!archived)
        return archived.error();
    const std::vector<uint8_t>& bytes = archived.value();
    return KSAudiodSucceeded(client._performDataRPC([&](uint32_t server, void** reply, uint32_t* count) {
        return stub(server, bytes.data(), uint32_t(bytes.size()), port.value(), reply, count);
    }));
}

} // namespace

std::shared_ptr<KSAudiodLink> KSAudiodClient::linkFor(const LinkTable& table, const std::string& uid) const
{
    std::lock_guard lock(m_linksLock);
    auto found = table.find(uid);
    return found == table.end() ? nullptr : found->second;
}

std::shared_ptr<KSAudiodLink> KSAudiodClient::takeLink(LinkTable& table, const std::string& uid)
{
    std::lock_guard lock(m_linksLock);
    auto found = table.find(uid);
    if (found == table.end())
        return nullptr;
    auto link = std::move(found->second);
    table.erase(found);
    return link;
}

// Meters.

std::shared_ptr<HDXMeter> KSAudiodClient::createMeter(const HDXMeterConfig& config)
{
    return m_requestLock.execobj([&] {
        if (auto known = meterOf(linkFor(m_metersByUID, config.uid())))
            return known;
        auto meter = HDXMeter::initWithConfig(config);
        addMeter(config.uid(), std::make_shared<MeterLink>(*this, meter));
        _createMeterRPC(*meter);
        return meter;
    });
}

void KSAudiodClient::updateMeter(const HDXMeterConfig& config)
{
    m_requestLock.execute([&] {
        if (auto meter = meterOf(linkFor(m_metersByUID, config.uid()))) {
            meter->updateWithConfig(config);
            _updateMeterRPC(*meter);
        }
    });
}

void KSAudiodClient::deleteMeter(const std::string& uid)
{
    deleteLink(m_metersByUID, uid);
}

std::shared_ptr<HDXMeter> KSAudiodClient::meterForUID(const std::string& uid) const
{
    return m_requestLock.execobj([&] { return meterOf(linkFor(m_metersByUID, uid)); });
}

void KSAudiodClient::_createMeterRPC(HDXMeter& meter)
{
    m_requestLock.execute([&] {
        PortName notifier = platform::mach::MACH_PORT_NULL;
        PortName entry = platform::mach::MACH_PORT_NULL;
        auto linked = [&]() -> platform::Result<void> {
            auto archived = KSAudiodArchiveBody(bodyFor(meter.config().archive()));
            if (!archived)
                return archived.error();
            auto port = freshReceiveRight();
            if (!port)
                return port.error();
            notifier = port.value();
            const std::vector<uint8_t>& bytes = archived.value();
            auto reply = _performDataRPC([&](uint32_t server, void** data, uint32_t* count) {
                return KSAudiodServerCreateMeter(
                    server, bytes.data(), uint32_t(bytes.size()), notifier, data, count, &entry);
            });
            if (!reply)
                return reply.error();
            auto state = KSAudiodMapSharedState(entry, KSAudiodSharedStateSize(reply.value()));
            if (!state)
                return state.error();
            meter.connect(notifier, state.value().address, state.value().size);
            notifier = platform::mach::MACH_PORT_NULL; // The meter's now.
            return {};
        }();
        if (platform::mach::isValidName(notifier))
            (void)platform::mach::modRefs(notifier, platform::mach::Right::Receive, -1);
        // The mapping outlives the right.
        if (platform::mach::isValidName(entry))
            (void)platform::mach::deallocate(entry);
        if (!linked)
            logFailure("createMeter: %@ [%@]\n", linked.error(), meter.description());
    });
}

void KSAudiodClient::_updateMeterRPC(HDXMeter& meter)
{
    auto sent = KSAudiodSendArchive(*this, KSAudiodServerUpdateMeter, bodyFor(meter.config().archive()));
    if (!sent)
        logFailure("updateMeter: %@ [%@]\n", sent.error(), meter.description());
}

// Taps and captures.

void KSAudiodClient::createLinked(LinkTable& table, const std::shared_ptr<KSAudiodLinkedObject>& object,
    bool (KSAudiodClient::*createRPC)(KSAudiodLinkedObject&))
{
    if (!object)
        return;
    m_requestLock.execute([&] {
        std::string uid = object->uid();
        if (linkFor(table, uid))
            return;
        auto kind = &table == &m_tapsByUID ? ObjectLink::Kind::Tap : ObjectLink::Kind::Capture;
        auto link = std::make_shared<ObjectLink>(*this, kind, object);
        {
            std::lock_guard lock(m_linksLock);
            table[uid] = link;
        }
        link->registered((this->*createRPC)(*object));
    });
}

void KSAudiodClient::updateLinked(const LinkTable& table, const std::shared_ptr<KSAudiodLinkedObject>& object,
    void (KSAudiodClient::*updateRPC)(KSAudiodLinkedObject&))
{
    if (!object)
        return;
    m_requestLock.execute([&] {
        if (linkFor(table, object->uid()))
            (this->*updateRPC)(*object);
    });
}

void KSAudiodClient::deleteLink(LinkTable& table, const std::string& uid)
{
    auto link = m_requestLock.execobj([&] { return takeLink(table, uid); });
    if (link)
        link->disconnect();
}

std::shared_ptr<KSAudiodLinkedObject> KSAudiodClient::linkedObjectFor(
    const LinkTable& table, const std::string& uid) const
{
    return m_requestLock.execobj([&] { return objectOf(linkFor(table, uid)); });
}

void KSAudiodClient::createTap(const std::shared_ptr<KSAudiodLinkedObject>& tap)
{
    createLinked(m_tapsByUID, tap, &KSAudiodClient::_createTapRPC);
}

void KSAudiodClient::updateTap(const std::shared_ptr<KSAudiodLinkedObject>& tap)
{
    updateLinked(m_tapsByUID, tap, &KSAudiodClient::_updateTapRPC);
}

void KSAudiodClient::deleteTap(const std::string& uid)
{
    deleteLink(m_tapsByUID, uid);
}

std::shared_ptr<KSAudiodLinkedObject> KSAudiodClient::tapForUID(const std::string& uid) const
{
    return linkedObjectFor(m_tapsByUID, uid);
}

void KSAudiodClient::createCapture(const std::shared_ptr<KSAudiodLinkedObject>& capture)
{
    createLinked(m_capturesByUID, capture, &KSAudiodClient::_createCaptureRPC);
}

void KSAudiodClient::updateCapture(const std::shared_ptr<KSAudiodLinkedObject>& capture)
{
    updateLinked(m_capturesByUID, capture, &KSAudiodClient::_updateCaptureRPC);
}

void KSAudiodClient::deleteCapture(const std::string& uid)
{
    deleteLink(m_capturesByUID, uid);
}

std::shared_ptr<KSAudiodLinkedObject> KSAudiodClient::captureForUID(const std::string& uid) const
{
    return linkedObjectFor(m_capturesByUID, uid);
}

bool KSAudiodClient::_createTapRPC(KSAudiodLinkedObject& tap)
{
    return m_requestLock.execobj([&] {
        auto registered = registerObject(*this, tap, KSAudiodServerCreateTap);
        if (!registered)
            logFailure("createTap: %@ [%@]\n", registered.error(), tap.description());
        return bool(registered);
    });
}

void KSAudiodClient::_updateTapRPC(KSAudiodLinkedObject& tap)
{
    auto sent = KSAudiodSendArchive(*this, KSAudiodServerUpdateTap, bodyFor(tap.configArchive()));
    if (!sent)
        logFailure("updateTap: %@ [%@]\n", sent.error(), tap.description());
}

bool KSAudiodClient::_createCaptureRPC(KSAudiodLinkedObject& capture)
{
    return m_requestLock.execobj([&] {
        auto registered = registerObject(*this, capture, KSAudiodServerCreateCapture);
        if (!registered)
            logFailure("createCapture: %@ [%@]\n", registered.error(), capture.description(), true);
        return bool(registered);
    });
}

void KSAudiodClient::_updateCaptureRPC(KSAudiodLinkedObject& capture)
{
    auto sent = KSAudiodSendArchive(*this, KSAudiodServerUpdateCapture, bodyFor(capture.configArchive()));
    if (!sent)
        logFailure("updateCapture: %@ [%@]\n", sent.error(), capture.description(), true);
}
