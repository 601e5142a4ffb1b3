// HDXGraphRegistry: registration, the published state, coalesced synchronisation with the registrar, and mirrors.
#include "HDXGraphRegistry.h"

#include "HDXDispatchQueue.h"
#include "HDXDispatchReceiver.h"
#include "HDXProcessStateProvider.h"
#include "HDXSignatureCoder.h"
#include "ZLDebug.h"

#include "KSAudiodClient.h"
#include "KSGraphRegistrar.h"
#include "KSVersionStringCompare.h"

#include "platform/Foundation/Check.h"
#include "platform/Foundation/Format.h"
#include "platform/Foundation/KeyedArchiver.h"
#include "platform/Foundation/KeyedUnarchiver.h"
#include "platform/Mach/Mach.h"
#include "platform/Observation/NotificationCenter.h"

#include <algorithm>
#include <mutex>

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;
namespace mach = platform::mach;

namespace {

// The lowest daemon version the registry connects to; an older daemon is treated as if it were not
// connected.
constexpr const char* kRegistrarVersion = "13.1.5d1";
// A state the registrar refused is sent again this many times in a row before
// the registry waits for the next change or signal.
constexpr uint32_t kSendRetries = 3;

// Apart from any registry's m_lock because the block is shared by the whole process.
std::mutex g_lookUpLock;
std::function<mach::PortName(const std::string&)> g_lookUpPortWithNameBlock; // Guarded by g_lookUpLock.

// Null means missing or not a string. Code that dereferences the result without a test relies on
// isRegistryStateValid() having passed the entry.
const std::string* textAt(const Value& entry, const char* key)
{
    const Value* value = entry.find(key);
    return value ? value->string() : nullptr;
}

bool isEntryValid(const Value& entry, std::initializer_list<std::pair<const char*, platform::foundation::ValueKind>> keys)
{
    if (!entry.isDictionary())
        return false;
    for (const auto& [key, kind] : keys) {
        const Value* value = entry.find(key);
        // A boolean also passes as a number: clientRegistryState() writes "isRunning" as a
        // boolean, while the check asks for a number.
        bool matches = value && (value->kind() == kind
            || (kind == platform::foundation::ValueKind::Number && value->isBoolean()));
        if (!matches)
            return false;
    }
    return true;
}

// The reply of a data request: its dictionary, or the error by the registry's texts.
platform::Result<Dictionary> readReply(int32_t code, void* data, uint32_t count)
{
    if (code != 0)
        return platform::Error {"HDXErrorDomain", -1, platform::foundation::format("request failed (0x%08X)", uint32_t(code))};
    if (!data || count == 0)
        return platform::Error {"HDXErrorDomain", -1, "reply not valid"};
    // A refusal comes back as an archived error in the dictionary, so its class has to be allowed
    // beside the property list ones.
    std::vector<std::string> classes = platform::foundation::KeyedUnarchiver::propertyListClasses();
    classes.push_back("NSError");
    // The buffer is decoded first and freed right after, before the result is judged, so the
    // checks below can return without leaking it.
    auto value = platform::foundation::KeyedUnarchiver::unarchivedValue(
        std::span(static_cast<const uint8_t*>(data), count), classes);
    (void)mach::vmDeallocate(data, count);
    if (!value || !value->isDictionary())
        return platform::Error {"HDXErrorDomain", -1, "reply not valid"};
    // An "error" entry makes the whole reply a failure, whatever else it holds. One that cannot be
    // read as an error is still a failure, with the general text.
    if (const Value* error = value->find("error"))
        return error->error() ? error->error()->toError() : platform::Error {"HDXErrorDomain", -1, "reply not valid"};
    return *value->dictionary();
}

std::string describe(const platform::Result<Dictionary>& reply)
{
    return reply ? std::string() : reply.error().message;
}

} // namespace

const std::shared_ptr<HDXGraphRegistry>& HDXGraphRegistry::sharedGraphRegistry()
{
    // Never destroyed, like the client it sends through: its queue may still sign state while the process exits.
    static const auto* shared = new std::shared_ptr<HDXGraphRegistry>(create(KSAudiodClient::sharedClient()));
    return *shared;
}

std::shared_ptr<HDXGraphRegistry> HDXGraphRegistry::create(std::shared_ptr<KSAudiodClient> client)
{
    auto registry = std::make_shared<HDXGraphRegistry>(PassKey {}, std::move(client));
    // start() needs weak_from_this(), which works only once a shared_ptr owns the object, so it
    // cannot be part of the constructor.
    registry->start();
    return registry;
}

HDXGraphRegistry::HDXGraphRegistry(PassKey, std::shared_ptr<KSAudiodClient> client)
    : m_client(std::move(client))
    , m_queue(HDXDispatchQueue::initWithName("HDXGraphRegistry"))
    , m_stateSignature(HDXSignatureCoder().finalize())
{
}

HDXGraphRegistry::~HDXGraphRegistry()
{
    if (m_notifier)
        m_notifier->cancel();
    if (mach::isValidName(m_serverPort))
        (void)mach::deallocate(m_serverPort);
}

void HDXGraphRegistry::start()
{
    // Inside the daemon there is no registrar to follow.
    if (HDXProcessStateProvider::isDaemonProcess() || !m_client)
        return;
    std::weak_ptr<HDXGraphRegistry> weak = weak_from_this();
    // The notification may come on another thread, so the block only passes the work to the queue,
    // where the connection state is handled. Both blocks hold the registry weakly, so neither the
    // observer nor a queued check keeps it alive.
    m_statusObserver = platform::observation::NotificationCenter::defaultCenter().addObserver(
        std::string(KSAudiodStatusDidChangeNotification), nullptr, nullptr, [weak](const auto&) {
            if (auto self = weak.lock())
                self->m_queue->dispatchAsync([weak] {
                    if (auto registry = weak.lock())
                        registry->_audiodStatusDidChange();
                });
        });
    // The daemon may have connected before the observer was there, so the status is checked once
    // without a notification. Observing first and checking second leaves no gap in which a change
    // is missed; a double check does no harm, since _audiodStatusDidChange() compares with the
    // process it already knows.
    m_queue->dispatchAsync([weak] {
        if (auto self = weak.lock())
            self->_audiodStatusDidChange();
    });
}

void HDXGraphRegistry::checkOnQueue(const char* what) const
{
    platform::check(m_queue->isDispatchedOnCurrentThread(), std::string(what) + " off the registry's queue");
}

bool HDXGraphRegistry::isRegistryStateValid(const Value* state)
{
    using Kind = platform::foundation::ValueKind;
    // The signature is required, while "receivers" and "senders" may be absent. If they are there,
    // each entry must have its keys with the right kinds, and one bad entry refuses the whole
    // state. The mirror code counts on this when it dereferences arrays and texts without checks.
    if (!state || !state->isDictionary() || !textAt(*state, "signature"))
        return false;
    if (const Value* receivers = state->find("receivers")) {
        if (!receivers->isArray())
            return false;
        for (const Value& entry : *receivers->array())
            if (!isEntryValid(entry, {{"address", Kind::String}, {"senderConfigOverride", Kind::Dictionary},
                    {"senderConfigOverrideSignature", Kind::String}, {"uid", Kind::String}}))
                return false;
    }
    if (const Value* senders = state->find("senders")) {
        if (!senders->isArray())
            return false;
        for (const Value& entry : *senders->array())
            if (!isEntryValid(entry, {{"address", Kind::String}, {"isRunning", Kind::Number}, {"uid", Kind::String}}))
                return false;
    }
    return true;
}

// Registration.

void HDXGraphRegistry::registerReceiver(const std::shared_ptr<HDXGraphReceiver>& receiver)
{
    if (!receiver)
        return;
    // Sampled under the same lock as the insertion and used after it is released.
    bool running;
    {
        std::lock_guard guard(m_lock);
        // An address has one receiver and a UID names one receiver. A second one is refused with a
        // log line, and the first stays; both checks come before either map changes, so the maps
        // stay in step.
        if (m_addressToReceiver.count(receiver->address())) {
            ZLLogf(ZLLogLevelError, "Check failed: [_addressToReceiverMap objectForKey:address] == nil  %s:%u\n",
                __FILE__, __LINE__);
            return;
        }
        if (m_uidToReceiver.count(receiver->uid())) {
            ZLLogf(ZLLogLevelError, "Check failed: [_uidToReceiverMap objectForKey:uid] == nil  %s:%u\n", __FILE__,
                __LINE__);
            return;
        }
        m_addressToReceiver[receiver->address()] = receiver;
        m_uidToReceiver[receiver->uid()] = receiver;
        running = anySenderRunningLocked(receiver->address());
    }
    // Only a receiver of this process has a port to check in. This runs without m_lock, since the
    // block may lead to checkInRegistryPort(), which takes it. It also comes before the update
    // request below, so the port is offered before the new receiver is published.
    if (auto server = std::dynamic_pointer_cast<HDXGraphReceiverServer>(receiver)) {
        server->checkInServerPort();
        // Senders that were already running before this receiver came will not announce themselves
        // again, so it is told now.
        if (running)
            server->senderStateDidUpdate();
    }
    receiverConfigWithAddressDidUpdate(receiver->address());
}

void HDXGraphRegistry::unregisterReceiver(const std::shared_ptr<HDXGraphReceiver>& receiver)
{
    if (!receiver)
        return;
    {
        std::lock_guard guard(m_lock);
        auto byAddress = m_addressToReceiver.find(receiver->address());
        // The pointers are compared so that unregistering a receiver that was refused as a
        // duplicate does not remove the one that holds its address or UID.
        if (byAddress != m_addressToReceiver.end() && byAddress->second == receiver)
            m_addressToReceiver.erase(byAddress);
        auto byUID = m_uidToReceiver.find(receiver->uid());
        if (byUID != m_uidToReceiver.end() && byUID->second == receiver)
            m_uidToReceiver.erase(byUID);
    }
    // Out of the maps first, then invalidated: whoever looks the receiver up from here on no
    // longer finds it.
    receiver->invalidate();
    receiverConfigWithAddressDidUpdate(receiver->address());
}

void HDXGraphRegistry::registerSender(const std::shared_ptr<HDXGraphSender>& sender)
{
    if (!sender)
        return;
    {
        std::lock_guard guard(m_lock);
        // Unlike receivers, several senders may share an address. The subscript makes an empty set
        // for a new address, which the check at the end of this block removes again if the sender
        // was refused.
        auto& senders = m_addressToSenders[sender->address()];
        if (senders.count(sender)) {
            ZLLogf(ZLLogLevelError, "Check failed: ![senders containsObject:sender]  %s:%u\n", __FILE__, __LINE__);
        } else if (m_uidToSender.count(sender->uid())) {
            ZLLogf(ZLLogLevelError, "Check failed: [_uidToSenderMap objectForKey:uid] == nil  %s:%u\n", __FILE__,
                __LINE__);
        } else {
            senders.insert(sender);
            m_uidToSender[sender->uid()] = sender;
        }
        if (senders.empty())
            m_addressToSenders.erase(sender->address());
    }
    clientRegistryDidUpdate();
}

void HDXGraphRegistry::unregisterSender(const std::shared_ptr<HDXGraphSender>& sender)
{
    if (!sender)
        return;
    {
        std::lock_guard guard(m_lock);
        auto found = m_addressToSenders.find(sender->address());
        if (found != m_addressToSenders.end()) {
            found->second.erase(sender);
            // Empty sets are removed, so an address in the map has at least one sender.
            if (found->second.empty())
                m_addressToSenders.erase(found);
        }
        auto byUID = m_uidToSender.find(sender->uid());
        // Compared by pointer, so that a refused sender does not take away the entry of the one
        // that holds the UID.
        if (byUID != m_uidToSender.end() && byUID->second == sender)
            m_uidToSender.erase(byUID);
    }
    sender->invalidate();
    clientRegistryDidUpdate();
}

std::vector<std::shared_ptr<HDXGraphReceiver>> HDXGraphRegistry::receivers() const
{
    // The answer is a copy taken under the lock; the caller can walk it and call into the
    // receivers without holding m_lock, while the registry goes on changing.
    std::lock_guard guard(m_lock);
    std::vector<std::shared_ptr<HDXGraphReceiver>> all;
    for (const auto& [uid, receiver] : m_uidToReceiver)
        all.push_back(receiver);
    return all;
}

std::shared_ptr<HDXGraphReceiver> HDXGraphRegistry::receiverWithAddress(const std::string& address) const
{
    std::lock_guard guard(m_lock);
    auto found = m_addressToReceiver.find(address);
    return found == m_addressToReceiver.end() ? nullptr : found->second;
}

std::shared_ptr<HDXGraphReceiver> HDXGraphRegistry::receiverWithUID(const std::string& uid) const
{
    std::lock_guard guard(m_lock);
    auto found = m_uidToReceiver.find(uid);
    return found == m_uidToReceiver.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<HDXGraphSender>> HDXGraphRegistry::sendersWithAddress(const std::string& address) const
{
    std::lock_guard guard(m_lock);
    auto found = m_addressToSenders.find(address);
    if (found == m_addressToSenders.end())
        return {};
    // A copy, so that receiverConfigWithAddressDidUpdate() can run the senders' blocks after the
    // lock is released.
    return {found->second.begin(), found->second.end()};
}

std::shared_ptr<HDXGraphSender> HDXGraphRegistry::senderWithUID(const std::string& uid) const
{
    std::lock_guard guard(m_lock);
    auto found = m_uidToSender.find(uid);
    return found == m_uidToSender.end() ? nullptr : found->second;
}

// The caller holds m_lock. Mirrors count as well as local senders, so a sender in another process
// can make the answer true.
bool HDXGraphRegistry::anySenderRunningLocked(const std::string& address) const
{
    auto found = m_addressToSenders.find(address);
    if (found == m_addressToSenders.end())
        return false;
    return std::any_of(found->second.begin(), found->second.end(), [](const auto& sender) { return sender->isRunning(); });
}

// The senders at the address hear of the change first, then an update of the published state is
// requested. The request is made even when the address has no senders, because the receiver itself
// may be new or gone.
void HDXGraphRegistry::receiverConfigWithAddressDidUpdate(const std::string& address)
{
    for (const auto& sender : sendersWithAddress(address))
        sender->receiverConfigDidUpdate();
    clientRegistryDidUpdate();
}

// The published state.

Dictionary HDXGraphRegistry::clientRegistryState() const
{
    // The whole state is built under one lock, so it shows one moment of the maps. The endpoints'
    // blocks for override, signature and running state are therefore called with m_lock held.
    std::lock_guard guard(m_lock);
    HDXSignatureCoder coder;
    Array receivers;
    for (const auto& [uid, receiver] : m_uidToReceiver) { // a map: UIDs in string order
        // Only local servers are published. Sending mirrors back would announce other processes'
        // receivers as this one's.
        if (!std::dynamic_pointer_cast<HDXGraphReceiverServer>(receiver))
            continue;
        Dictionary entry {{"address", Value(receiver->address())},
            {"senderConfigOverride", Value(receiver->senderConfigOverride())},
            {"senderConfigOverrideSignature", Value(receiver->senderConfigOverrideSignature())}, {"uid", Value(uid)}};
        // The signature is built from the entries in the order they are encoded, so equal contents
        // must come in an equal order, or _synchronize() would take them for a change.
        coder.encodeDictionary(entry);
        receivers.append(Value(std::move(entry)));
    }
    Array senders;
    for (const auto& [address, set] : m_addressToSenders) {
        // Sorted by UID so that the order inside the set has no influence on the signature.
        std::vector<std::shared_ptr<HDXGraphSender>> sorted(set.begin(), set.end());
        std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a->uid() < b->uid(); });
        for (const auto& sender : sorted) {
            // Mirrors of other processes' senders are left out, as with receivers above.
            if (std::dynamic_pointer_cast<HDXGraphSenderClient>(sender))
                continue;
            Dictionary entry {{"address", Value(address)}, {"isRunning", Value(sender->isRunning())}, {"uid", Value(sender->uid())}};
            coder.encodeDictionary(entry);
            senders.append(Value(std::move(entry)));
        }
    }
    Dictionary state;
    state.set("receivers", Value(std::move(receivers)));
    state.set("senders", Value(std::move(senders)));
    // Added last: the signature covers the receiver and sender entries, not itself.
    state.set("signature", Value(coder.finalize()));
    return state;
}

// Coalescing.

void HDXGraphRegistry::clientRegistryDidUpdate()
{
    // m_updateCheckCount is 0 when idle, 1 when a run is queued or going on, and 2 when one more
    // is wanted after it. Of three calls in a row the first queues a run, the second raises the
    // count to 2 and the third returns here.
    std::lock_guard guard(m_lock);
    if (m_updateCheckCount == 2)
        return;
    if (++m_updateCheckCount == 1) {
        std::weak_ptr<HDXGraphRegistry> weak = weak_from_this();
        m_queue->dispatchAsync([weak] {
            if (auto self = weak.lock())
                self->runUpdate();
        });
    }
}

void HDXGraphRegistry::runUpdate()
{
    // The callback is copied under the lock and called without it, so it may register endpoints or
    // ask for another update. Such a request raises the count to 2 and gets a run of its own after
    // this one.
    std::function<void()> callback;
    bool connected;
    {
        std::lock_guard guard(m_lock);
        callback = m_didUpdateCallBack;
        connected = mach::isValidName(m_serverPort);
    }
    if (callback)
        callback();
    // The callback runs even without a registrar; only the exchange with it needs the port.
    // _synchronize() tests the port again itself.
    if (connected)
        _synchronize();
    std::lock_guard guard(m_lock);
    // A request that came in while this ran gets one more run, however many there were.
    if (m_updateCheckCount-- == 2) {
        // The count has just gone from 2 to 1 and now stands for the run queued here, so a further
        // request raises it to 2 instead of queuing its own. Had it been 1, it would now be 0 and
        // the next request would start afresh.
        std::weak_ptr<HDXGraphRegistry> weak = weak_from_this();
        m_queue->dispatchAsync([weak] {
            if (auto self = weak.lock())
                self->runUpdate();
        });
    }
}

void HDXGraphRegistry::setClientRegistryDidUpdateCallBack(std::function<void()> callback)
{
    std::lock_guard guard(m_lock);
    m_didUpdateCallBack = std::move(callback);
}

void HDXGraphRegistry::setLookUpPortWithNameBlock(std::function<mach::PortName(const std::string&)> block)
{
    std::lock_guard guard(g_lookUpLock);
    g_lookUpPortWithNameBlock = std::move(block);
}

// The registrar.

void HDXGraphRegistry::checkInRegistryPort(mach::PortName port, const std::string& name)
{
    // Holding the lock through the call keeps _audiodDidDisconnect() from freeing the port in the
    // middle of it.
    std::lock_guard guard(m_lock);
    // The length includes the closing zero: a name of 4 characters is sent as 5. Without a
    // registrar the call does nothing; _audiodDidConnect() has the servers check in again once
    // there is one.
    if (mach::isValidName(m_serverPort))
        (void)KSGraphRegistrarCheckIn(m_serverPort, name.c_str(), uint32_t(name.size() + 1), port);
}

mach::PortName HDXGraphRegistry::lookUpRegistryPortWithName(const std::string& name)
{
    {
        std::lock_guard guard(g_lookUpLock);
        // A block set by setLookUpPortWithNameBlock() replaces the registrar altogether: its
        // answer is final, even a null port. It runs with g_lookUpLock held, so it must not set a
        // new block itself.
        if (g_lookUpPortWithNameBlock)
            return g_lookUpPortWithNameBlock(name);
    }
    std::lock_guard guard(m_lock);
    mach::PortName port = mach::MACH_PORT_NULL;
    if (!mach::isValidName(m_serverPort)
        || KSGraphRegistrarLookUp(m_serverPort, name.c_str(), uint32_t(name.size() + 1), &port) != 0)
        return mach::MACH_PORT_NULL;
    // The right passes to the caller; for a mirror, HDXGraphReceiverClient::invalidate() gives it
    // back.
    return port;
}

void HDXGraphRegistry::_audiodStatusDidChange()
{
    checkOnQueue("_audiodStatusDidChange");
    std::optional<std::string> version = m_client->version();
    // Connected alone is not enough: the version must be known and must not be lower than
    // kRegistrarVersion.
    const bool usable = m_client->isConnected() && version && KSVersionStringCompare(*version, kRegistrarVersion) >= 0;
    if (!usable) {
        // m_daemonProcessID is -1 while no daemon is followed, so repeated notices of a lost
        // daemon tear down just once.
        if (m_daemonProcessID != -1) {
            m_daemonProcessID = -1;
            _audiodDidDisconnect();
        }
        return;
    }
    // A different process means the daemon was replaced without a disconnect being seen here.
    // Going from process 100 to 200 first drops everything that belonged to 100, then connects to
    // 200 below; without this step _audiodDidConnect() would fail its check that no notifier
    // exists.
    if (m_daemonProcessID != -1 && m_daemonProcessID != m_client->processID()) {
        m_daemonProcessID = -1;
        _audiodDidDisconnect();
    }
    // Still the same daemon: a repeated notice changes nothing.
    if (m_daemonProcessID != -1)
        return;
    m_daemonProcessID = m_client->processID();
    _audiodDidConnect();
}

void HDXGraphRegistry::_audiodDidConnect()
{
    checkOnQueue("_audiodDidConnect");
    platform::check(!m_notifier, "the registry connected twice");
    mach::PortName port = mach::MACH_PORT_NULL;
    platform::check(mach::allocate(mach::Right::Receive, &port) == mach::KERN_SUCCESS, "the registry's notifier port");
    // Change signals that wait collapse into one: each says only "synchronise".
    (void)mach::setQueueLimit(port, 1);
    // The receiver takes over the receive right, so returning early below needs no cleanup of the
    // port.
    auto notifier = HDXDispatchReceiver::init(port, HDXDispatchReceiver::kOwnsReceiveRight);
    std::weak_ptr<HDXGraphRegistry> weak = weak_from_this();
    notifier->setMessageHandler([weak](const std::shared_ptr<HDXDispatchReceiver>&, const mach::MessageHeader*) {
        // The message is not read: whatever signal arrives, the answer is a full comparison with
        // the registrar.
        if (auto self = weak.lock())
            self->_synchronize();
    });
    // A connector set by followRegistrar() takes the place of the client's way to the registrar.
    // Either one is given the notifier port and answers with the port to send requests to.
    auto registrar = m_registrarConnector ? m_registrarConnector(port) : m_client->connectGraphRegistrar(port);
    if (!registrar) {
        ZLLogf(ZLLogLevelError, "connectGraphRegistrar: %@\n", registrar.error().message);
        return;
    }
    // Stored only after the registrar has answered, so a failed attempt leaves m_notifier empty
    // and the check at the top holds the next time.
    m_notifier = notifier;
    m_notifier->setDispatchQueue(m_queue);
    {
        std::lock_guard guard(m_lock);
        m_serverPort = registrar.value();
    }
    // Servers registered before this point had no registrar to check in with. This must come after
    // m_serverPort is set, and it comes before the state is sent, so that the ports are checked in
    // by the time the receivers are announced.
    for (const auto& server : receiversWithClass<HDXGraphReceiverServer>())
        server->checkInServerPort();
    // A new registrar knows nothing of this process yet.
    m_stateSignature = HDXSignatureCoder().finalize();
    // Called directly, since this already runs on the queue; it brings in the other processes'
    // endpoints and then sends this one's.
    _synchronize();
}

void HDXGraphRegistry::followRegistrar(RegistrarConnector connect)
{
    m_queue->dispatchAsync([weak = weak_from_this(), connect = std::move(connect)] {
        auto self = weak.lock();
        // The first connector stays; later calls do nothing.
        if (!self || self->m_registrarConnector)
            return;
        self->m_registrarConnector = connect;
        // Connects straight away, without the daemon's status or version being asked, and leaves
        // m_daemonProcessID as it is.
        self->_audiodDidConnect();
    });
}

void HDXGraphRegistry::_audiodDidDisconnect()
{
    checkOnQueue("_audiodDidDisconnect");
    if (m_notifier) {
        // Stops the change signals first, so the old registrar starts no further synchronisation.
        m_notifier->cancel();
        m_notifier.reset();
    }
    {
        std::lock_guard guard(m_lock);
        if (mach::isValidName(m_serverPort))
            (void)mach::deallocate(m_serverPort);
        m_serverPort = mach::MACH_PORT_NULL;
    }
    // An empty next list removes every receiver mirror, as their ports came from the registrar
    // that is gone. The port is already null by then, so the updates these removals request do not
    // try to synchronise. Sender mirrors and m_senderStates stay as they are until the next
    // _synchronize() compares them.
    updateReceivers(m_receiverStates, Array {});
    m_receiverStates = Array {};
}

Array HDXGraphRegistry::fetchStates()
{
    auto request = platform::foundation::KeyedArchiver::archivedData(Value(Dictionary {}));
    void* data = nullptr;
    uint32_t count = 0;
    int32_t code;
    {
        std::lock_guard guard(m_lock);
        // The request is made with m_lock held, so other threads that need the maps wait until the
        // reply is in.
        code = KSGraphRegistrarGetStates(m_serverPort, request->begin(), uint32_t(request->size()), &data, &count);
    }
    auto reply = readReply(code, data, count);
    const Value* states = reply ? reply.value().find("states") : nullptr;
    if (!reply || !states || !states->isArray()) {
        ZLLogf(ZLLogLevelError, "_getServerStates: %@ [%@]\n", reply ? std::string("reply not valid") : describe(reply),
            m_client->version().value_or(""));
        return {};
    }
    // Each process's state is judged by itself: a malformed one is left out and the others are
    // still used.
    Array valid;
    for (const Value& state : *states->array())
        if (isRegistryStateValid(&state))
            valid.append(state);
    return valid;
}

bool HDXGraphRegistry::sendState(const Dictionary& state)
{
    auto request = platform::foundation::KeyedArchiver::archivedData(Value(Dictionary {{"state", Value(state)}}));
    void* data = nullptr;
    uint32_t count = 0;
    int32_t code;
    {
        std::lock_guard guard(m_lock);
        code = KSGraphRegistrarSetState(m_serverPort, request->begin(), uint32_t(request->size()), &data, &count);
    }
    auto reply = readReply(code, data, count);
    if (!reply)
        ZLLogf(ZLLogLevelError, "_setServerState: %@ [%@]\n", describe(reply), m_client->version().value_or(""));
    // True only when the request went through and the reply is a dictionary without an error;
    // _synchronize() records the signature on that basis.
    return bool(reply);
}

void HDXGraphRegistry::_synchronize()
{
    checkOnQueue("_synchronize");
    {
        std::lock_guard guard(m_lock);
        // A run can be queued while connected and start after a disconnect, so the port is tested
        // here too.
        if (!mach::isValidName(m_serverPort))
            return;
    }
    Array states = fetchStates();
    Array receiverStates;
    Array senderStates;
    // The states of the processes are merged into two flat lists; which process an entry came from
    // plays no part in the comparison below.
    for (const Value& state : states) {
        if (const Value* receivers = state.find("receivers"))
            for (const Value& entry : *receivers->array())
                receiverStates.append(entry);
        if (const Value* senders = state.find("senders"))
            for (const Value& entry : *senders->array())
                senderStates.append(entry);
    }
    // The mirrors are brought up to date before the own state is built, so a change that local
    // endpoints make in answer is already in the state sent below. The old list is replaced only
    // after the comparison that needs it.
    updateReceivers(m_receiverStates, receiverStates);
    m_receiverStates = receiverStates;
    updateSenders(m_senderStates, senderStates);
    m_senderStates = senderStates;

    Dictionary state = clientRegistryState();
    // Registering or removing mirrors requests another run. As mirrors are not published, that run
    // finds the same signature and stops here, which ends the cycle.
    const std::string signature = *state.find("signature")->string();
    if (signature == m_stateSignature)
        return;
    // Recorded only once the registrar has it: a refused state goes out again.
    if (sendState(state)) {
        m_stateSignature = signature;
        m_failedSends = 0;
    } else if (++m_failedSends <= kSendRetries) {
        // The retry goes through the coalescer rather than a loop, so other work on the queue gets
        // its turn. Counting from 0, failures 1, 2 and 3 each ask for another run and the fourth
        // does not, which makes four sends in a row at most.
        clientRegistryDidUpdate();
    }
}

// Mirrors.

void HDXGraphRegistry::updateReceivers(const Array& previous, const Array& next)
{
    // The lists are compared by UID: only in `previous` means remove, only in `next` means add,
    // and in both means update. The caller passes validated entries, so the texts can be
    // dereferenced.
    std::set<std::string> nextUIDs;
    for (const Value& entry : next)
        nextUIDs.insert(*textAt(entry, "uid"));
    std::set<std::string> previousUIDs;
    for (const Value& entry : previous) {
        const std::string uid = *textAt(entry, "uid");
        previousUIDs.insert(uid);
        if (nextUIDs.count(uid))
            continue;
        ZLLogf(ZLLogLevelInfo, "Remove receiver client: %@ [%@]\n", *textAt(entry, "address"), uid);
        // An entry refused for a UID this process holds itself (another copy of the same graph) leaves nothing of
        // its own to remove: the receiver under that UID is this process's, and stays.
        if (auto mirror = std::dynamic_pointer_cast<HDXGraphReceiverClient>(receiverWithUID(uid)))
            unregisterReceiver(mirror);
    }
    std::weak_ptr<HDXGraphRegistry> weak = weak_from_this();
    HDXGraphReceiverCallbacks callbacks;
    // The mirrors may outlive this call and are owned by the registry, so they hold it weakly to
    // avoid a cycle. The constructor copies the callbacks, so the local struct may go away.
    callbacks.lookUpServerPort = [weak](const std::string& address) {
        auto self = weak.lock();
        return self ? self->lookUpRegistryPortWithName(address) : mach::MACH_PORT_NULL;
    };
    for (const Value& entry : next) {
        const std::string uid = *textAt(entry, "uid");
        if (previousUIDs.count(uid)) {
            auto mirror = std::dynamic_pointer_cast<HDXGraphReceiverClient>(receiverWithUID(uid));
            // The UID was announced before, but no mirror holds it here, for instance because
            // registration was refused. It is logged and skipped, and not registered again while
            // it stays in both lists.
            if (!mirror) {
                ZLLogf(ZLLogLevelError,
                    "Check failed: [receiver isKindOfClass:[HDXGraphReceiverClient class]]  %s:%u\n", __FILE__, __LINE__);
                continue;
            }
            // Senders hear of it only when the override's signature changed, so an unchanged entry
            // costs them nothing.
            if (mirror->updateFromState(*entry.dictionary()))
                receiverConfigWithAddressDidUpdate(mirror->address());
            continue;
        }
        ZLLogf(ZLLogLevelInfo, "Add receiver client: %@ [%@]\n", *textAt(entry, "address"), uid);
        // The constructor looks up the port and needs m_lock for that, so this loop runs without
        // it. registerReceiver() may still refuse the mirror if its address or UID is taken.
        registerReceiver(std::make_shared<HDXGraphReceiverClient>(*entry.dictionary(), &callbacks));
    }
}

void HDXGraphRegistry::updateSenders(const Array& previous, const Array& next)
{
    // Whether each address had a running sender is noted before any mirror changes. Both lists are
    // covered, since an address may be losing its last sender or gaining its first.
    std::map<std::string, bool> runningBefore;
    {
        std::lock_guard guard(m_lock);
        for (const Array* entries : {&previous, &next})
            for (const Value& entry : *entries)
                runningBefore[*textAt(entry, "address")] = anySenderRunningLocked(*textAt(entry, "address"));
    }
    std::set<std::string> nextUIDs;
    for (const Value& entry : next)
        nextUIDs.insert(*textAt(entry, "uid"));
    std::set<std::string> previousUIDs;
    for (const Value& entry : previous) {
        const std::string uid = *textAt(entry, "uid");
        previousUIDs.insert(uid);
        if (nextUIDs.count(uid))
            continue;
        ZLLogf(ZLLogLevelInfo, "Remove sender client: [%@]\n%@\n", uid, *textAt(entry, "address"));
        // The cast leaves a sender of this process alone when it is the one registered under this
        // UID.
        if (auto mirror = std::dynamic_pointer_cast<HDXGraphSenderClient>(senderWithUID(uid)))
            unregisterSender(mirror);
    }
    for (const Value& entry : next) {
        const std::string uid = *textAt(entry, "uid");
        if (previousUIDs.count(uid)) {
            auto mirror = std::dynamic_pointer_cast<HDXGraphSenderClient>(senderWithUID(uid));
            if (!mirror) {
                ZLLogf(ZLLogLevelError, "Check failed: [sender isKindOfClass:[HDXGraphSenderClient class]]  %s:%u\n",
                    __FILE__, __LINE__);
                continue;
            }
            // Sets the flag without telling anyone; the comparison at the end finds out whether it
            // matters to a receiver.
            mirror->updateFromState(*entry.dictionary());
            continue;
        }
        ZLLogf(ZLLogLevelInfo, "Add sender client: [%@]\n%@\n", uid, *textAt(entry, "address"));
        registerSender(std::make_shared<HDXGraphSenderClient>(*entry.dictionary()));
    }
    // A receiver is told only when its address as a whole changed. If one of two running senders
    // stops, the answer stays true and nothing is sent; if the second stops as well, it turns
    // false and the server hears of it.
    for (const auto& [address, wasRunning] : runningBefore) {
        bool running;
        {
            std::lock_guard guard(m_lock);
            running = anySenderRunningLocked(address);
        }
        if (running == wasRunning)
            continue;
        // Only local servers are told: a receiver in another process has its own registry to
        // follow the senders. The call is made without m_lock, since it runs the graph's block.
        if (auto server = std::dynamic_pointer_cast<HDXGraphReceiverServer>(receiverWithAddress(address)))
            server->senderStateDidUpdate();
    }
}
