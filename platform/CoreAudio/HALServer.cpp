// HALServer: sessions, the answers to each request, and notifications passed on to clients.
#include "platform/CoreAudio/HALServer.h"

#include "platform/CoreAudio/AudioWorldReader.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/CoreAudio/HALIOEngine.h"
#include "platform/CoreAudio/HALIORegion.h"
#include "platform/CoreAudio/HALListenerRegistry.h"
#include "platform/CoreAudio/ObjectReference.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Mach/Bootstrap.h"
#include "platform/Mach/Mach.h"
#include "platform/Mach/MachError.h"
#include "platform/Mach/MessageLayout.h"
#include "platform/Mach/ProcessorHint.h"
#include "platform/Mach/ReceivedMessage.h"
#include "platform/Mach/RemoteMemoryEntry.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <ctime>
#include <string_view>
#include <thread>

namespace platform::coreaudio {

using namespace mach;
namespace wire = halwire;

namespace {

// It shares the id space with client requests, so serve() honours it only on a message that
// arrived at m_control. The same id on a session port goes through handle() like any other
// message.
constexpr MessageId kStopID = 1;

// How long a device cycle looks for a client's answer from another processor before it sleeps on it:
// longer than such a client takes to wake and answer a short procedure, short beside a period.
constexpr int64_t kLookNanoseconds = 100'000;

// The real monotonic clock, which a cycle's budget is on also under a test's virtual clock.
int64_t monotonicNanoseconds() noexcept
{
    // The two fields are folded into one count of nanoseconds: 2 s and 5 ns give 2000000005.
    // cycle() takes its start, its deadline and its looking limit from this one clock, so they can
    // be subtracted from each other directly.
    timespec clock;
    clock_gettime(CLOCK_MONOTONIC, &clock);
    return int64_t(clock.tv_sec) * 1000000000 + clock.tv_nsec;
}

#pragma pack(push, 4)
// The fixed front of a message that carries one port right. connect() reads the client's event
// port from it and answers with the session port in the same shape, and handle() puts it before a
// reply that carries a memory region. With 4-byte packing the parts are 24 + 4 + 12 = 40 bytes,
// which the assertion below holds it to, since the struct is copied to and from raw messages.
struct PortMessage {
    MessageHeader header;
    MessageBody body;
    PortDescriptor port;
};
#pragma pack(pop)
static_assert(sizeof(PortMessage) == 40);

// Releases what a received message carries that nobody takes: its reply right, rights and memory.
void destroyReceived(std::span<const uint8_t> message)
{
    mach::destroyReceivedMessage(std::as_bytes(message));
}

// Sends `bytes` (an encoded message) on the send-once right `reply`.
void sendReply(std::vector<uint8_t> bytes, PortName reply)
{
    // The encoded header is copied out, given its destination and copied back, because the encoder
    // does not know which right the answer leaves on. Moving the send-once right uses it up when
    // the send succeeds. After a failed send it is still ours, so it is deallocated here and
    // callers must not touch `reply` again either way.
    MessageHeader header;
    std::memcpy(&header, bytes.data(), sizeof header);
    header.bits = machMsghBits(MACH_MSG_TYPE_MOVE_SEND_ONCE, 0);
    header.remotePort = reply;
    std::memcpy(bytes.data(), &header, sizeof header);
    if (send(reinterpret_cast<const MessageHeader*>(bytes.data()), kNoWait) != MACH_MSG_SUCCESS)
        (void)deallocate(reply);
}

wire::Reply statusReply(const wire::Request& request, OSStatus status)
{
    // The reply's id is the request's id plus a fixed offset. Every answer path starts from here
    // or returns this directly, so fields that a path does not set keep the defaults of the reply
    // type.
    wire::Reply reply;
    reply.id = request.id + wire::kReplyOffset;
    reply.status = status;
    return reply;
}

std::string_view textOf(const std::vector<uint8_t>& payload)
{
    // The view points into `payload` and is not null-terminated, so it must be used while the
    // request is alive and always with its length.
    return {reinterpret_cast<const char*>(payload.data()), payload.size()};
}

bool isTranslation(AudioObjectID objectID, AudioObjectPropertySelector selector)
{
    // The two system-object selectors count as translations on that object alone, while "lscn"
    // counts on whatever object is named. kTranslate refuses everything else before it hands the
    // HAL a record with pointers in it, because another property would take those bytes for
    // something different.
    return (objectID == kAudioObjectSystemObject && (selector == kFourCC("duid") || selector == kFourCC("bidp"))) || selector == kFourCC("lscn");
}

} // namespace

// A client's event port, shared by the HAL registrations that mirror its
// listeners: they may be notifying while the session ends.
struct HALServer::EventPort {
    // Held across the send as well as the close. Without it a notifying thread could read the port
    // name, lose the right to close(), and send on a name that the task has meanwhile given to
    // another port.
    std::mutex lock;
    PortName port = MACH_PORT_NULL;   // Guarded by lock; null once closed.

    // Takes over the caller's send right, which close() gives back. The struct has no destructor
    // to do so, hence closeSession() must reach it.
    explicit EventPort(PortName right) : port(right) { }
    void send(const wire::Notification& notification)
    {
        // Encoding happens before the lock is taken, so the lock covers just the port check and a
        // send that does not wait.
        std::vector<uint8_t> bytes = wire::encode(notification);
        std::lock_guard guard(lock);
        if (!isValidName(port))
            return;
        MessageHeader header;
        std::memcpy(&header, bytes.data(), sizeof header);
        // Copying the send right, rather than moving it, leaves ours in place for the next
        // notification.
        header.bits = machMsghBits(MACH_MSG_TYPE_COPY_SEND, 0);
        header.remotePort = port;
        std::memcpy(bytes.data(), &header, sizeof header);
        // A client that does not keep up loses notifications rather than stalling the others.
        (void)mach::send(reinterpret_cast<const MessageHeader*>(bytes.data()), kNoWait);
    }
    void close()
    {
        // May be called more than once: the name is nulled under the lock, so a second call finds
        // nothing to release, and a forwarder that comes later returns from send() without
        // sending.
        std::lock_guard guard(lock);
        if (isValidName(port))
            (void)deallocate(port);
        port = MACH_PORT_NULL;
    }
};

// One client's IO procedure: its region, mapped here too, and the layout this side trusts.
struct HALServer::RemoteProc {
    // The session port and the id together name a procedure. remoteProcLocked() matches both, so a
    // client that guesses another client's id finds nothing.
    PortName session = MACH_PORT_NULL;
    uint32_t id = 0;
    AudioObjectID device = 0;
    void* mapping = nullptr;
    uint64_t size = 0;
    // Computed by the server when the procedure is created and kept outside the shared region.
    // Offsets, capacities and channel counts used in cycle() come from this copy, because the
    // client can write to the region's own header at any moment.
    halio::Layout layout;
    // Changed with exchange(), so that a repeated start or stop is noticed and does not move the
    // device's count of running procedures a second time.
    std::atomic<bool> running {false};
    // Streams the client turned off ("suse"), a bit per stream; the cycle reads them without a lock.
    std::atomic<uint32_t> inputOff {0};
    // Bit n stands for stream n, so a value of 5 (binary 101) turns off streams 0 and 2. Zero, the
    // initial value, leaves every stream on.
    std::atomic<uint32_t> outputOff {0};
    // Its client has gone, or it is being destroyed: no cycle waits for it any more.
    std::atomic<bool> gone {false};
    // The device's IO thread only: the cycle it missed, and is given no other
    // cycle until it has answered that one (0: none missed).
    uint32_t missedNumber = 0;

    // The header sits at the very start of the mapping, and the sample offsets beside it are
    // counted in bytes from that same start. Both pointers die with the unmapping in
    // destroyProcLocked().
    halio::RegionHeader& header() const { return *static_cast<halio::RegionHeader*>(mapping); }
    Float32* samples(uint64_t offset) const { return reinterpret_cast<Float32*>(static_cast<uint8_t*>(mapping) + offset); }
};

// The procedure the server runs on a device for all its clients' procedures there.
struct HALServer::RemoteDevice {
    // The most client procedures one device can serve at a time. A fixed array lets the IO thread
    // walk the slots without a lock while requests fill and clear them; kCreateIOProc refuses when
    // no slot is free.
    static constexpr size_t kSlots = 32;
    AudioObjectID device = 0;
    // Null while no client has a procedure here. remoteDeviceLocked() makes it on demand and
    // destroyProcLocked() removes it with the last client's procedure.
    AudioDeviceIOProcID halProc = nullptr;
    // How many of the clients' procedures are started. The HAL is told to start on the step from 0
    // to 1 and to stop on the step from 1 to 0.
    int running = 0;                                    // Guarded by the server's m_ioLock.
    // Borrowed pointers: m_procs owns the procedures. A slot has to be emptied, and the cycle in
    // flight waited out, before its procedure is freed.
    std::array<std::atomic<RemoteProc*>, kSlots> slots {};
    // Cycles begun and ended; one IO thread runs them, one after the other.
    std::atomic<uint64_t> begun {0};
    // Together with `begun` this tells destroyProcLocked() when a cycle that might have read an
    // old slot is over. Both only grow.
    std::atomic<uint64_t> ended {0};
    // The number given to the client with each cycle, and which it writes back in `done`. It is
    // kept apart from `begun` because it is 32 bits wide, wraps, and has to skip 0.
    std::atomic<uint32_t> cycles {0};
    // Frames a second, read from the world whenever a procedure starts there: what a cycle's period is measured in.
    std::atomic<Float64> rate {0};
};

// Ports come first and the thread last, so the serving loop finds a complete port set. An early
// return destroys the half-built server, whose destructor runs stop(); that is why stop() checks
// the thread and each port name before using them.
Result<std::unique_ptr<HALServer>> HALServer::start(std::shared_ptr<HAL> hal, Options options)
{
    std::unique_ptr<HALServer> server(new HALServer(std::move(hal), std::move(options)));
    auto failed = [](KernReturn status, const std::string& what) {
        return Error {"HALServer", status, what + ": " + errorString(status)};
    };
    // With a name, the service port comes from the bootstrap server and clients look it up.
    // Without one it is a private port, which others reach through a right from serviceRight().
    if (!server->m_options.bootstrapName.empty()) {
        if (KernReturn status = bootstrapCheckIn(server->m_options.bootstrapName, &server->m_service); status != BOOTSTRAP_SUCCESS)
            return failed(status, "cannot serve \"" + server->m_options.bootstrapName + "\"");
    } else if (KernReturn status = allocate(Right::Receive, &server->m_service); status != KERN_SUCCESS) {
        return failed(status, "no service port");
    }
    if (KernReturn status = allocate(Right::PortSet, &server->m_set); status != KERN_SUCCESS)
        return failed(status, "no port set");
    if (KernReturn status = allocate(Right::Receive, &server->m_control); status != KERN_SUCCESS)
        return failed(status, "no control port");
    (void)insertRight(server->m_control, server->m_control, MACH_MSG_TYPE_MAKE_SEND);
    (void)moveMember(server->m_service, server->m_set);
    (void)moveMember(server->m_control, server->m_set);
    // The thread borrows the server through a raw pointer. stop() joins it before anything is torn
    // down, so the pointer outlives its use.
    server->m_thread = dispatch::Thread::start("HAL server", [raw = server.get()] { raw->serve(); });
    return server;
}

HALServer::HALServer(std::shared_ptr<HAL> hal, Options options)
    : m_hal(std::move(hal))
    , m_options(std::move(options))
{
}

HALServer::~HALServer()
{
    stop();
}

void HALServer::stop()
{
    // The first caller does the whole teardown. A later one, such as the destructor after an
    // explicit stop(), returns at once and does not wait for a teardown still going on in another
    // thread.
    if (m_stopped.exchange(true))
        return;
    if (m_thread) {
        // The thread sleeps in receive() with no time limit, so a message to its own control port
        // is what wakes it. The header alone is enough, sent with a copy of the send right that
        // start() inserted. After the join no request can run beside the teardown below.
        MessageHeader header;
        header.bits = machMsghBits(MACH_MSG_TYPE_COPY_SEND, 0);
        header.size = sizeof header;
        header.remotePort = m_control;
        header.id = kStopID;
        (void)send(&header, kWaitForever);
        m_thread->join();
    }
    {
        // destroyProcLocked() erases its argument from m_procs, so the loop shrinks the list from
        // the back until it is empty. Iterating over it would leave a dangling iterator.
        std::lock_guard lock(m_ioLock);
        while (!m_procs.empty())
            destroyProcLocked(m_procs.back().get());
        // Most device procedures are gone by now with their last client's. One can remain where
        // kCreateIOProc made it and then failed to get memory, which leaves a procedure on the
        // device with no slot in use.
        for (auto& [id, device] : m_remoteDevices) {
            if (device->halProc)
                (void)m_hal->destroyIOProc(id, device->halProc);
            device->halProc = nullptr;
        }
    }
    // The name goes first: a client must not reach a server that is going away.
    if (!m_options.bootstrapName.empty() && isValidName(m_service))
        (void)bootstrapUnregister(m_options.bootstrapName);
    std::map<PortName, Session> sessions;
    {
        // The sessions are taken out under the lock and closed without it, since closing calls
        // into the HAL. Adding them to m_closingSessions in the same step keeps clientCount()
        // steady: three sessions count as 0 + 3, then 0 + 2, and so on as each one finishes.
        std::lock_guard lock(m_lock);
        sessions.swap(m_sessions);
        m_closingSessions += sessions.size();
    }
    for (auto& [port, session] : sessions) {
        closeSession(session);
        (void)modRefs(port, Right::Receive, -1);
        std::lock_guard lock(m_lock);
        --m_closingSessions;
    }
    for (PortName name : {m_service, m_control}) {
        if (isValidName(name))
            (void)modRefs(name, Right::Receive, -1);
    }
    // m_control holds two rights under one name. The loop above drops the receive right, and this
    // drops the send right that start() added.
    if (isValidName(m_control))
        (void)deallocate(m_control);
    if (isValidName(m_set))
        (void)modRefs(m_set, Right::PortSet, -1);
}

PortName HALServer::serviceRight() const
{
    // The send right is made under the same name as the receive right, and each successful call
    // adds one more reference to it. The caller owns that reference and has to release it or move
    // it into a message.
    if (insertRight(m_service, m_service, MACH_MSG_TYPE_MAKE_SEND) != KERN_SUCCESS)
        return MACH_PORT_NULL;
    return m_service;
}

size_t HALServer::clientCount() const
{
    // Sessions still being closed are counted too, so 0 means that the taps, aggregates and
    // listeners of earlier clients have been dealt with, not merely that their sessions left the
    // table.
    std::lock_guard lock(m_lock);
    return m_sessions.size() + m_closingSessions;
}

void HALServer::serve()
{
    // Requests are served one at a time, so one buffer of the largest size serves them all.
    std::vector<uint64_t> storage(wire::kMaxMessage / sizeof(uint64_t) + 1);
    // The storage is made of 64-bit words so that the header is aligned for this cast. The extra
    // word makes up for the division rounding down when the largest size is not a multiple of 8.
    auto* header = reinterpret_cast<MessageHeader*>(storage.data());
    const uint32_t capacity = uint32_t(storage.size() * sizeof(uint64_t));
    for (;;) {
        KernReturn status = receive(header, capacity, m_set, kWaitForever);
        if (status == MACH_RCV_TOO_LARGE)
            continue; // destroyed by the receive: no request is that large
        // Any other receive error ends the loop, and with it the thread: a port set that cannot be
        // received from would otherwise make this spin.
        if (status != MACH_MSG_SUCCESS)
            return;
        if (header->localPort == m_control && header->id == kStopID)
            return;
        handle(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(header), header->size));
    }
}

// Every path has to dispose of what the message carries. A refused message goes to
// destroyReceived() whole, while an accepted one has its reply right used up by the answer. The
// port it came in on decides the path: the service port takes connections alone, and a session
// port takes requests and its own no-senders notice.
void HALServer::handle(std::span<const uint8_t> message)
{
    MessageHeader header;
    std::memcpy(&header, message.data(), sizeof header);
    if (header.localPort == m_service) {
        if (header.id == wire::kConnect)
            connect(message);
        else
            destroyReceived(message);
        return;
    }
    bool isSession;
    {
        // The lock is dropped again before the request is answered, because the answering methods
        // take it themselves. Looking up the port here keeps a message that was still queued for
        // an ended session from being answered.
        std::lock_guard lock(m_lock);
        isSession = m_sessions.contains(header.localPort);
    }
    if (!isSession) {
        destroyReceived(message);
        return;
    }
    // This notice is the sign that the client has dropped its last send right to the session, by
    // closing it or by exiting. It is what ends a connected session in normal running.
    if (header.id == MACH_NOTIFY_NO_SENDERS && !(header.bits & MACH_MSGH_BITS_COMPLEX)) {
        destroyReceived(message);
        endSession(header.localPort);
        return;
    }
    const PortName reply = header.remotePort;
    // Only a send-once right is accepted as the reply port, since sendReply() moves it as one. A
    // plain send right would make that send fail.
    if (machMsghBitsRemote(header.bits) != MACH_MSG_TYPE_PORT_SEND_ONCE || !isValidName(reply)) {
        destroyReceived(message); // a request nobody waits for an answer to
        return;
    }
    auto request = wire::decodeRequest(message);
    if (!request) {
        // The sender hears that its request was refused, if the id says what it asked.
        if (header.id > wire::kConnect && header.id <= wire::kLastRequest && !(header.bits & MACH_MSGH_BITS_COMPLEX)) {
            // A message without the complex bit carries no rights besides the reply right, which
            // sendReply() uses up, so nothing is left over to destroy. Otherwise the whole message
            // is destroyed, reply right included, and the sender gets no status.
            wire::Request named;
            named.id = header.id;
            sendReply(wire::encode(statusReply(named, kAudioHardwareIllegalOperationError)), reply);
        } else {
            destroyReceived(message);
        }
        return;
    }
    // Stays null for everything but a successful kCreateIOProc, which puts the region's memory
    // entry here. From then on this method owns that right.
    PortName region = MACH_PORT_NULL;
    std::vector<uint8_t> answered = wire::encode(answer(*request, header.localPort, &region));
    if (!isValidName(region)) {
        sendReply(std::move(answered), reply);
        return;
    }
    // The region's right goes first, then the reply's fields as they would follow a plain header.
    std::vector<uint8_t> bytes(sizeof(PortMessage) + answered.size() - sizeof(MessageHeader));
    // The plain header of the encoded answer is replaced by the 40-byte carrier, and what followed
    // the header follows the carrier. An encoded answer of 60 bytes becomes 40 + 60 - 24 = 76, and
    // the size field has to say so.
    PortMessage carrier;
    std::memcpy(&carrier.header, answered.data(), sizeof carrier.header);
    carrier.header.bits = machMsghBits(MACH_MSG_TYPE_MOVE_SEND_ONCE, 0) | MACH_MSGH_BITS_COMPLEX;
    carrier.header.size = uint32_t(bytes.size());
    carrier.header.remotePort = reply;
    carrier.body.descriptorCount = 1;
    carrier.port.name = region;
    // The entry right moves to the client. The server keeps its own mapping of the same memory,
    // which does not depend on the right.
    carrier.port.disposition = MACH_MSG_TYPE_MOVE_SEND;
    std::memcpy(bytes.data(), &carrier, sizeof carrier);
    std::memcpy(bytes.data() + sizeof carrier, answered.data() + sizeof(MessageHeader), answered.size() - sizeof(MessageHeader));
    // A failed send leaves both rights here, so both are released. The procedure itself stays in
    // m_procs until the session ends.
    if (send(reinterpret_cast<const MessageHeader*>(bytes.data()), kNoWait) != MACH_MSG_SUCCESS) {
        (void)deallocate(region);
        (void)deallocate(reply);
    }
}

void HALServer::connect(std::span<const uint8_t> message)
{
    MessageHeader header;
    std::memcpy(&header, message.data(), sizeof header);
    PortMessage connect;
    auto layout = messageDescriptors(std::as_bytes(message));
    // The size and the descriptor count are checked before the message is copied into a
    // PortMessage, so the copy cannot read past its end and the descriptor is known to be a port.
    // A connection has to bring exactly one right, the client's event port, and a send-once right
    // for the answer.
    const bool wellFormed = layout && message.size() == sizeof connect && (header.bits & MACH_MSGH_BITS_COMPLEX)
        && machMsghBitsRemote(header.bits) == MACH_MSG_TYPE_PORT_SEND_ONCE && layout.value().size() == 1
        && layout.value()[0].type == MACH_MSG_PORT_DESCRIPTOR;
    if (wellFormed)
        std::memcpy(&connect, message.data(), sizeof connect);
    // The right must have arrived as a send right, because EventPort copies it for each
    // notification. Reading connect.port here is fine only because the malformed case is tested
    // first.
    if (!wellFormed || connect.port.disposition != MACH_MSG_TYPE_PORT_SEND || !isValidName(connect.port.name)) {
        destroyReceived(message);
        return;
    }
    PortName session = MACH_PORT_NULL;
    if (allocate(Right::Receive, &session) != KERN_SUCCESS) {
        destroyReceived(message);
        return;
    }
    (void)moveMember(session, m_set);
    {
        std::lock_guard lock(m_lock);
        // From here the event port owns the client's send right, so the failure paths below must
        // not destroy the message as a whole. They release the reply right, or end the session,
        // which closes the event port.
        m_sessions[session].events = std::make_shared<EventPort>(connect.port.name);
    }
    PortMessage reply;
    reply.header.bits = machMsghBits(MACH_MSG_TYPE_MOVE_SEND_ONCE, 0) | MACH_MSGH_BITS_COMPLEX;
    reply.header.size = sizeof reply;
    reply.header.remotePort = header.remotePort;
    reply.header.id = wire::kConnect + wire::kReplyOffset;
    reply.body.descriptorCount = 1;
    reply.port.name = session;
    // The server keeps the receive right and the client gets the first send right, made by the
    // send itself. The client's hold on the session is therefore exactly that right, and losing it
    // is what the no-senders notice reports.
    reply.port.disposition = MACH_MSG_TYPE_MAKE_SEND;
    if (send(&reply.header, kNoWait) != MACH_MSG_SUCCESS) {
        (void)deallocate(header.remotePort);
        endSession(session);
        return;
    }
    // Asked only now that the client holds its send right: with one made, the
    // notification comes at once if the client is gone already.
    PortName previous = MACH_PORT_NULL;
    // The notice is sent to the session port itself, so it arrives through the same port set and
    // handle() recognises the session by the port. If it cannot be arranged the session is ended
    // at once, since nothing would ever tell the server that the client had gone.
    if (requestNotification(session, MACH_NOTIFY_NO_SENDERS, 1, session, MACH_MSG_TYPE_MAKE_SEND_ONCE, &previous) != KERN_SUCCESS)
        endSession(session);
    else if (isValidName(previous))
        (void)deallocate(previous);
}

// Works in two stages. Under the lock the session leaves the table, so that it can be ended just
// once and further requests on its port are refused. Then its IO, its objects and its port go
// without the lock, because the HAL calls involved can announce changes to listeners.
void HALServer::endSession(PortName session)
{
    Session ended;
    bool last;
    {
        std::lock_guard lock(m_lock);
        auto found = m_sessions.find(session);
        if (found == m_sessions.end())
            return;
        ended = found->second;
        m_sessions.erase(found);
        ++m_closingSessions;
    }
    // IO goes before the objects: procedures are taken off their devices while an aggregate made
    // by this same client still exists.
    endSessionIO(session, ended);
    closeSession(ended);
    (void)modRefs(session, Right::Receive, -1);
    {
        std::lock_guard lock(m_lock);
        --m_closingSessions;
        // Decided under the lock, acted on after it. With two sessions closing at once only the
        // one that finishes last sees both counts at zero. The callback runs without a lock held,
        // on the server thread when serve() led here, and stop() joins that thread, so the
        // callback must not call stop().
        last = m_sessions.empty() && m_closingSessions == 0;
    }
    if (last && m_options.lastClientGone)
        m_options.lastClientGone();
}

void HALServer::closeSession(Session& ended)
{
    // A client that ended without destroying its taps must not leave the
    // processes they mute silent: its aggregates go, then its taps.
    for (AudioObjectID aggregate : ended.aggregates)
        (void)m_hal->destroyAggregateDevice(aggregate);
    // The result is ignored, as it is for the aggregates: there is no client left to tell, and one
    // failure must not keep the rest from being destroyed.
    for (AudioObjectID tap : ended.taps)
        (void)m_hal->destroyProcessTap(tap);
    ended.aggregates.clear();
    ended.taps.clear();
    // The HAL's registrations go before the event port closes. A forwarder already running keeps
    // the port object alive through its own shared pointer and simply finds it closed.
    for (const auto& [token, mirror] : ended.mirrors)
        (void)m_hal->listeners().removeToken(mirror);
    ended.mirrors.clear();
    // A session that came into being through m_sessions[session], without connect(), has no event
    // port.
    if (ended.events)
        ended.events->close();
}

// Answers reads and writes of a procedure's stream usage from the server's own record, since the
// procedure exists here and not in the HAL. An empty result means that the request is about
// something else and takes the ordinary path in answerWhole(). A read needs a payload as well: its
// first 8 bytes name the procedure.
std::optional<wire::Reply> HALServer::answerStreamUsage(const wire::Request& request, PortName session)
{
    const AudioObjectPropertyAddress& address = request.address;
    if (address.mSelector != kFourCC("suse") || address.mScope == kAudioObjectPropertyScopeGlobal || request.payload.size() < 8)
        return std::nullopt;
    uint64_t named = 0;
    std::memcpy(&named, request.payload.data(), sizeof named);
    std::lock_guard lock(m_ioLock);
    // Procedure ids are 32 bits wide, so a larger number cannot be one of ours. It is refused by
    // way of the null pointer instead of being cut down to an id that might exist.
    RemoteProc* proc = named <= UINT32_MAX ? remoteProcLocked(session, uint32_t(named)) : nullptr;
    if (!m_hal->hasProperty(request.objectID, {kFourCC("stm#"), address.mScope, 0}))
        return statusReply(request, kAudioHardwareUnknownPropertyError);
    // Every procedure a client can name is one of its own here: the world's
    // own procedures (the server's, which mix every client's) are no client's to turn off.
    if (!proc || proc->device != request.objectID)
        return statusReply(request, kAudioHardwareIllegalOperationError);
    const bool input = address.mScope == kAudioObjectPropertyScopeInput;
    const uint32_t streams = input ? proc->layout.inputCount : proc->layout.outputCount;
    // One 4-byte flag per stream follows the header, so three streams need the header and 12 bytes
    // more.
    const uint32_t needed = kAudioHardwareIOProcStreamUsageHeaderSize + 4 * streams;
    std::atomic<uint32_t>& off = input ? proc->inputOff : proc->outputOff;
    wire::Reply reply = statusReply(request, kAudioHardwareNoError);
    // For a read, request.size is the room in the client's buffer. A buffer too small for all the
    // flags is refused, not filled in part.
    if (request.id == wire::kGetData) {
        if (request.size < needed)
            return statusReply(request, kAudioHardwareBadPropertySizeError);
        reply.payload.assign(needed, 0);
        std::memcpy(reply.payload.data(), &named, sizeof named);
        std::memcpy(reply.payload.data() + 8, &streams, sizeof streams);
        for (uint32_t stream = 0; stream < streams; ++stream) {
            // The wire carries "on" flags while the server stores "off" bits, so the sense is
            // turned round here and again in the write below.
            const UInt32 on = (off.load() & (1u << stream)) ? 0 : 1;
            std::memcpy(reply.payload.data() + kAudioHardwareIOProcStreamUsageHeaderSize + 4 * stream, &on, sizeof on);
        }
        reply.size = needed;
        return reply;
    }
    // The count stays 0 when the payload is too short to hold it, and the size test comes first in
    // the condition below. A write has to cover exactly the streams the procedure has; extra bytes
    // after the flags are ignored.
    uint32_t count = 0;
    if (request.payload.size() >= kAudioHardwareIOProcStreamUsageHeaderSize)
        std::memcpy(&count, request.payload.data() + 8, sizeof count);
    if (request.payload.size() < kAudioHardwareIOProcStreamUsageHeaderSize || count != streams
        || request.payload.size() < kAudioHardwareIOProcStreamUsageHeaderSize + 4 * size_t(count))
        return statusReply(request, kAudioHardwareBadPropertySizeError);
    // Flags of 1, 0, 1 for three streams give the bits 010, which is 2: stream 1 alone is off.
    uint32_t bits = 0;
    for (uint32_t stream = 0; stream < streams; ++stream) {
        UInt32 on = 0;
        std::memcpy(&on, request.payload.data() + kAudioHardwareIOProcStreamUsageHeaderSize + 4 * stream, sizeof on);
        if (!on)
            bits |= 1u << stream;
    }
    // Stored once, after the whole payload has been read, so a refused write changes nothing. The
    // IO thread loads the mask again for each stream, so a change can take effect partway through
    // a cycle.
    off.store(bits);
    return reply;
}

wire::Reply HALServer::answerListener(const wire::Request& request, PortName session)
{
    // The client picks the token and gets it back in its notifications. Zero is kept for the
    // answer to kSync, which is why no listener may use it.
    const uint32_t token = uint32_t(request.value);
    std::lock_guard lock(m_lock);
    auto found = m_sessions.find(session);
    // A session answered without having connected (the fuzz target's) has no
    // port to notify: its listeners and syncs are refused rather than sent nowhere.
    if (found == m_sessions.end() || !found->second.events || (token == 0 && request.id != wire::kSync))
        return statusReply(request, kAudioHardwareIllegalOperationError);
    // The reference is good for as long as m_lock is held, which is until this method returns.
    Session& client = found->second;
    switch (request.id) {
    case wire::kAddListener: {
        if (!m_hal->objectExists(request.objectID))
            return statusReply(request, kAudioHardwareBadObjectError);
        // Replacing the entry would lose the HAL's token for the earlier registration, and nothing
        // could remove that one any more.
        if (client.mirrors.contains(token))
            return statusReply(request, kAudioHardwareIllegalOperationError);
        // Sent from the notifying thread at once, so that a change and what
        // follows it on the wire reach the client in the order they happened.
        client.mirrors[token] = m_hal->listeners().addForwarder(request.objectID, request.address,
            [events = client.events, token](AudioObjectID objectID, const std::vector<AudioObjectPropertyAddress>& addresses) {
                // The lambda holds the event port and the token, not the session, so it may still
                // be running while the session is erased. A change to more addresses than one
                // notification can carry is cut to the first kMaxAddresses.
                wire::Notification notification {objectID, token, addresses};
                if (notification.addresses.size() > wire::kMaxAddresses)
                    notification.addresses.resize(wire::kMaxAddresses);
                events->send(notification);
            });
        return statusReply(request, kAudioHardwareNoError);
    }
    case wire::kRemoveListener: {
        auto mirror = client.mirrors.find(token);
        if (mirror == client.mirrors.end())
            return statusReply(request, kAudioHardwareIllegalOperationError);
        (void)m_hal->listeners().removeToken(mirror->second);
        client.mirrors.erase(mirror);
        return statusReply(request, kAudioHardwareNoError);
    }
    case wire::kSync:
        // The notice goes out on the event port behind those already queued there, so a client
        // that receives token 0 has received what came before it.
        client.events->send({request.objectID, 0, {}});
        return statusReply(request, kAudioHardwareNoError);
    default:
        return statusReply(request, kAudioHardwareIllegalOperationError);
    }
}

// Wraps answerWhole() so that values too large for one message can cross in both directions. Going
// in, the payload staged by earlier requests is put in place of an empty one; coming out, a long
// reply is cut and its remainder kept for kTakePiece.
wire::Reply HALServer::answer(const wire::Request& request, PortName session, PortName* region)
{
    if (request.id == wire::kStagePayload || request.id == wire::kTakePiece)
        return answerPieces(request, session);
    wire::Reply reply;
    if (request.flags & wire::kStagedPayload) {
        // The flag is cleared on the copy, which then looks like a request that arrived whole. A
        // request that claims a staged payload and also brings bytes of its own is ambiguous and
        // refused.
        wire::Request whole = request;
        whole.flags &= ~wire::kStagedPayload;
        {
            std::lock_guard sessions(m_lock);
            auto found = m_sessions.find(session);
            if (found == m_sessions.end() || !request.payload.empty())
                return statusReply(request, kAudioHardwareIllegalOperationError);
            // Taking the staged bytes out empties them, so they serve one request and the next
            // value starts afresh. The lock ends with this block because answerWhole() takes it
            // again.
            whole.payload = std::exchange(found->second.staged, {});
        }
        reply = answerWhole(whole, session, region);
    } else {
        reply = answerWhole(request, session, region);
    }
    // keepPieces() changes the reply in place, so what is returned below is either the first piece
    // or an error.
    if (reply.payload.size() > wire::kMaxPayload)
        keepPieces(reply, session);
    return reply;
}

wire::Reply HALServer::answerPieces(const wire::Request& request, PortName session)
{
    wire::Reply reply = statusReply(request, kAudioHardwareNoError);
    std::lock_guard sessions(m_lock);
    auto found = m_sessions.find(session);
    if (found == m_sessions.end())
        return statusReply(request, kAudioHardwareIllegalOperationError);
    Session& client = found->second;
    if (request.id == wire::kStagePayload) {
        // A value of 0 begins a new payload and discards an unfinished one; other values append.
        // The sum is checked before the bytes are added, so what is staged stays within kMaxValue,
        // and going over it throws away what was gathered.
        if (request.value == 0)
            client.staged.clear();
        if (client.staged.size() + request.payload.size() > wire::kMaxValue) {
            client.staged = {};
            return statusReply(request, kAudioHardwareIllegalOperationError);
        }
        client.staged.insert(client.staged.end(), request.payload.begin(), request.payload.end());
        return reply;
    }
    // The number is the one keepPieces() put in reply.value. It is unknown once the last piece has
    // been handed out or the entry was dropped to make room.
    auto pending = client.pieces.find(uint32_t(request.value));
    if (pending == client.pieces.end())
        return statusReply(request, kAudioHardwareIllegalOperationError);
    // `sent` counts the bytes already handed out and starts at kMaxPayload, as the first piece
    // went with the original reply. A value two and a half times that size leaves as a full first
    // reply, a full piece flagged kPieces, and a half piece without the flag, after which the
    // entry is erased.
    auto& [bytes, sent] = pending->second;
    const size_t piece = std::min<size_t>(bytes.size() - sent, wire::kMaxPayload);
    reply.payload.assign(bytes.begin() + ptrdiff_t(sent), bytes.begin() + ptrdiff_t(sent + piece));
    sent += piece;
    if (sent < bytes.size())
        reply.flags |= wire::kPieces;
    else
        client.pieces.erase(pending);
    return reply;
}

void HALServer::keepPieces(wire::Reply& reply, PortName session)
{
    std::lock_guard sessions(m_lock);
    auto found = m_sessions.find(session);
    // The error reply has its payload, size and flags cleared, so the client cannot take part of a
    // value for the whole.
    if (found == m_sessions.end() || reply.payload.size() > wire::kMaxValue) {
        reply.status = kAudioHardwareUnspecifiedError;
        reply.size = 0;
        reply.flags = 0;
        reply.payload.clear();
        return;
    }
    Session& client = found->second;
    // A client that never fetches what it asked for holds at most a few.
    if (client.pieces.size() >= wire::kMaxPendingPieces)
        client.pieces.erase(client.pieces.begin());
    // Zero is skipped when the counter wraps: after 4294967295 comes 1.
    if (++client.lastPieces == 0)
        ++client.lastPieces;
    const uint32_t number = client.lastPieces;
    // The first piece is copied out before the exchange, which then moves the whole value into the
    // table and leaves the piece as the reply's payload. reply.size is not touched and still
    // describes the full value.
    std::vector<uint8_t> first(reply.payload.begin(), reply.payload.begin() + wire::kMaxPayload);
    client.pieces[number] = {std::exchange(reply.payload, std::move(first)), wire::kMaxPayload};
    reply.flags |= wire::kPieces;
    reply.value = number;
}

// Sends IO and listener requests to their own methods and answers the rest straight from the HAL.
// m_lock is not held around the HAL calls here; where a session's record has to change, the lock
// is taken afterwards for that alone.
wire::Reply HALServer::answerWhole(const wire::Request& request, PortName session, PortName* region)
{
    // This is a range test, so the ids from kCreateIOProc to kTakeRecording must stay contiguous
    // and hold IO requests alone.
    if (request.id >= wire::kCreateIOProc && request.id <= wire::kTakeRecording)
        return answerIO(request, session, region);
    if (request.id == wire::kAddListener || request.id == wire::kRemoveListener || request.id == wire::kSync)
        return answerListener(request, session);
    wire::Reply reply = statusReply(request, kAudioHardwareNoError);
    const AudioObjectID objectID = request.objectID;
    const AudioObjectPropertyAddress& address = request.address;
    const UInt32 qualifierSize = UInt32(request.qualifier.size());
    // An empty qualifier is passed as null with size 0, the way a caller in process would say that
    // it has none.
    const void* qualifier = request.qualifier.empty() ? nullptr : request.qualifier.data();
    switch (request.id) {
    case wire::kHasProperty:
        reply.value = m_hal->hasProperty(objectID, address) ? 1 : 0;
        return reply;
    case wire::kIsSettable: {
        bool settable = false;
        reply.status = m_hal->isPropertySettable(objectID, address, settable);
        reply.value = settable ? 1 : 0;
        return reply;
    }
    case wire::kGetSize:
        reply.status = m_hal->getPropertyDataSize(objectID, address, qualifierSize, qualifier, reply.size);
        return reply;
    case wire::kGetData: {
        // Checked before anything is allocated: request.size sets the size of the buffer below,
        // and the payload is copied into that buffer, so it must not be the longer of the two.
        if (request.size > wire::kMaxValue || request.payload.size() > request.size)
            return statusReply(request, kAudioHardwareIllegalOperationError);
        if (auto usage = answerStreamUsage(request, session))
            return *usage;
        if (request.flags & wire::kNullData) {
            UInt32 size = request.size;
            reply.status = m_hal->getPropertyData(objectID, address, qualifierSize, qualifier, size, nullptr);
            return reply;
        }
        // What the caller's buffer held goes in first: some reads take their key from it.
        std::vector<uint8_t> buffer(std::max<UInt32>(request.size, 1), 0);
        // The buffer has at least one byte even for a size of 0, so its pointer is not null. The
        // HAL would otherwise see the null-data case that the branch above handles.
        std::copy(request.payload.begin(), request.payload.end(), buffer.begin());
        UInt32 size = request.size;
        std::optional<foundation::Value> object;
        reply.status = m_hal->readProperty(objectID, address, qualifierSize, qualifier, size, buffer.data(), object);
        if (reply.status != kAudioHardwareNoError)
            return reply;
        reply.size = size;
        // A reference to an object is a pointer and means nothing in the client's process, so the
        // object itself is archived. reply.size keeps the size the HAL reported for the property,
        // not the length of the archive.
        if (object) {
            auto archived = wire::archive(*object);
            if (!archived)
                return statusReply(request, kAudioHardwareUnspecifiedError);
            reply.payload = std::move(*archived);
            reply.flags = wire::kObjectPayload;
        } else {
            // The payload is cut to what the HAL said it wrote, but is never grown past the
            // buffer, even if the reported size is larger.
            buffer.resize(std::min<size_t>(size, buffer.size()));
            reply.payload = std::move(buffer);
        }
        return reply;
    }
    case wire::kSetData: {
        if (auto usage = answerStreamUsage(request, session))
            return *usage;
        const bool objectData = request.flags & wire::kObjectPayload;
        // Raw bytes for a property that holds an object would be read by the HAL as a pointer.
        // They are stopped here with a status of their own, which differs from a plain refusal and
        // tells the client that an object is wanted.
        if (m_hal->isObjectProperty(objectID, address) && !objectData && !(request.flags & wire::kNullData))
            return statusReply(request, wire::kNeedsObject);
        if (objectData) {
            auto value = wire::unarchive(request.payload);
            if (!value)
                return statusReply(request, kAudioHardwareIllegalOperationError);
            // The HAL copies the value behind the reference; the reference is ours and lives on the stack.
            const foundation::Value* reference = &*value;
            reply.status = m_hal->setPropertyData(objectID, address, qualifierSize, qualifier, sizeof reference, &reference);
            return reply;
        }
        // With data present the stated size has to match the bytes that came, since the HAL is
        // given that size with a pointer to them. With null data there are no bytes to compare,
        // and the size is passed on as it is.
        if (!(request.flags & wire::kNullData) && request.size != request.payload.size())
            return statusReply(request, kAudioHardwareIllegalOperationError);
        const void* data = request.flags & wire::kNullData ? nullptr : request.payload.data();
        reply.status = m_hal->setPropertyData(objectID, address, qualifierSize, qualifier, request.size, data);
        return reply;
    }
    case wire::kTranslate: {
        if (!isTranslation(objectID, address.mSelector))
            return statusReply(request, kAudioHardwareIllegalOperationError);
        // Buffers of our own stand in for the caller's: the HAL reads and
        // writes at most 8 bytes of each, and only when the sizes say so.
        alignas(8) uint8_t input[16] = {};
        alignas(8) uint8_t output[16] = {};
        // Declared outside the branch because `input` will hold a pointer to it, and that pointer
        // has to stay good through the HAL call below.
        std::optional<foundation::Value> key;
        if (request.flags & wire::kObjectPayload) {
            auto value = wire::unarchive(request.payload);
            if (!value)
                return statusReply(request, kAudioHardwareIllegalOperationError);
            key = std::move(*value);
            const foundation::Value* reference = &*key;
            std::memcpy(input, &reference, sizeof reference);
        } else {
            if (!(request.flags & wire::kNullInput) && (request.payload.size() > sizeof input || request.payload.size() != UInt32(request.value)))
                return statusReply(request, kAudioHardwareIllegalOperationError);
            std::copy(request.payload.begin(), request.payload.end(), input);
        }
        AudioValueTranslation record;
        record.mInputData = request.flags & wire::kNullInput ? nullptr : input;
        record.mInputDataSize = UInt32(request.value);
        record.mOutputData = request.flags & wire::kNullOutput ? nullptr : output;
        record.mOutputDataSize = request.size;
        UInt32 size = sizeof record;
        reply.status = m_hal->getPropertyData(objectID, address, 0, nullptr, size, &record);
        if (reply.status != kAudioHardwareNoError)
            return reply;
        reply.size = size;
        // For "lscn" the output buffer holds an object reference, which is taken over here and
        // archived for the client. The other translations give an object identifier, sent as its 4
        // bytes.
        if (address.mSelector == kFourCC("lscn")) {
            std::optional<foundation::Value> name = adoptObjectReference(output);
            if (name) {
                auto archived = wire::archive(*name);
                if (!archived)
                    return statusReply(request, kAudioHardwareUnspecifiedError);
                reply.payload = std::move(*archived);
                reply.flags = wire::kObjectPayload;
            }
        } else {
            reply.payload.assign(output, output + sizeof(AudioObjectID));
        }
        return reply;
    }
    case wire::kObjectExists:
        reply.value = m_hal->objectExists(objectID) ? 1 : 0;
        return reply;
    case wire::kAddDriverDevice: {
        auto added = m_hal->addDriverDevice(textOf(request.payload));
        if (!added) {
            reply.status = kAudioHardwareIllegalOperationError;
            // The reply has no field for text, so the reason for a failure travels as the payload,
            // next to the status that marks it as one.
            reply.payload.assign(added.error().message.begin(), added.error().message.end());
            return reply;
        }
        reply.value = *added;
        return reply;
    }
    case wire::kRemoveDriverDevice:
        reply.value = m_hal->removeDriverDevice(textOf(request.payload)) ? 1 : 0;
        return reply;
    case wire::kSetProcessRunning:
        if (m_hal->objectClass(objectID) != kAudioProcessClassID)
            return statusReply(request, kAudioHardwareBadObjectError);
        // The two low bits are separate flags: 3 sets both, 2 sets just the second, and 0 clears
        // them.
        m_hal->setProcessRunning(objectID, request.value & 1, request.value & 2);
        return reply;
    case wire::kSetDriverProperty: {
        const AudioClassID classID = m_hal->objectClass(objectID);
        if (classID != kAudioDeviceClassID && classID != kAudioAggregateDeviceClassID)
            return statusReply(request, kAudioHardwareBadObjectError);
        StoredProperty property;
        if (request.flags & wire::kObjectPayload) {
            auto value = wire::unarchive(request.payload);
            if (!value)
                return statusReply(request, kAudioHardwareIllegalOperationError);
            property.object = std::move(*value);
        } else {
            property.bytes = request.payload;
        }
        // For this request `value` is the status that later writes to the property will answer.
        // With 0 they go through, provided that the property is settable.
        property.settable = request.flags & wire::kSettable;
        property.writeStatus = request.value;
        m_hal->setDriverProperty(objectID, address, std::move(property));
        return reply;
    }
    case wire::kCreateTap: {
        auto tap = AudioWorldReader::readTap(textOf(request.payload));
        if (!tap) {
            reply.status = kAudioHardwareIllegalOperationError;
            reply.payload.assign(tap.error().message.begin(), tap.error().message.end());
            return reply;
        }
        AudioObjectID id = 0;
        reply.status = m_hal->createProcessTap(*tap, textOf(request.qualifier), &id);
        reply.value = id;
        if (reply.status == kAudioHardwareNoError) {
            // The tap is recorded against the session so that closeSession() can destroy it if the
            // client leaves without doing so. The HAL call comes first and without m_lock.
            std::lock_guard sessions(m_lock);
            m_sessions[session].taps.insert(id);
        }
        return reply;
    }
    case wire::kDestroyTap:
        if (m_hal->objectClass(objectID) != kAudioTapClassID)
            return statusReply(request, kAudioHardwareBadObjectError);
        reply.status = m_hal->destroyProcessTap(objectID);
        if (reply.status == kAudioHardwareNoError) {
            std::lock_guard sessions(m_lock);
            // A client may destroy a tap that another one made, so the identifier is removed from
            // every session. Otherwise the maker's end would try to destroy it again.
            for (auto& [port, other] : m_sessions)
                other.taps.erase(objectID);
        }
        return reply;
    case wire::kCreateAggregate: {
        constexpr SInt32 kMaxChannelDelay = 64;
        auto description = wire::unarchive(request.payload);
        // The description has to unarchive to a dictionary, and the delay has to lie between 0 and
        // 64. The sign is tested before the value is converted to unsigned for the HAL.
        if (!description || !description->dictionary() || request.value < 0 || request.value > kMaxChannelDelay)
            return statusReply(request, kAudioHardwareIllegalOperationError);
        AudioObjectID id = 0;
        reply.status = m_hal->createAggregateDevice(*description->dictionary(), unsigned(request.value), &id);
        reply.value = id;
        if (reply.status == kAudioHardwareNoError) {
            std::lock_guard sessions(m_lock);
            m_sessions[session].aggregates.insert(id);
        }
        return reply;
    }
    case wire::kRenderPlayback: {
        auto render = wire::decodePlaybackRender(request.payload);
        if (!render || request.size > HALBackend::kMaxRenderedFrames)
            return statusReply(request, kAudioHardwareIllegalOperationError);
        // kAudioObjectUnknown is let through as a request tied to no device; any other identifier
        // has to be a device or an aggregate.
        if (objectID != kAudioObjectUnknown && m_hal->objectClass(objectID) != kAudioDeviceClassID
            && m_hal->objectClass(objectID) != kAudioAggregateDeviceClassID)
            return statusReply(request, kAudioHardwareBadDeviceError);
        const std::vector<Float32> samples = m_hal->renderPlayback(objectID, render->processes, request.flags & wire::kLeavingOutMuted,
            request.size, render->firstFrame, render->sampleRate);
        // The size counts samples while the payload holds their bytes: 256 samples give a size of
        // 256 and a payload of 1024 bytes.
        reply.size = UInt32(samples.size());
        const auto* bytes = reinterpret_cast<const uint8_t*>(samples.data());
        reply.payload.assign(bytes, bytes + samples.size() * sizeof(Float32));
        return reply;
    }
    case wire::kDestroyAggregate:
        reply.status = m_hal->destroyAggregateDevice(objectID);
        if (reply.status == kAudioHardwareNoError) {
            std::lock_guard sessions(m_lock);
            for (auto& [port, other] : m_sessions)
                other.aggregates.erase(objectID);
        }
        return reply;
    default:
        return statusReply(request, kAudioHardwareIllegalOperationError);
    }
}

// MARK: - IO

HALServer::RemoteDevice* HALServer::remoteDeviceLocked(AudioObjectID id)
{
    // The caller holds m_ioLock. The record is made once for a device and kept, and being held by
    // pointer it stays put in memory as the map grows. That matters because the block below
    // captures its address.
    auto& held = m_remoteDevices[id];
    if (!held) {
        held = std::make_unique<RemoteDevice>();
        held->device = id;
    }
    RemoteDevice* raw = held.get();
    // The procedure may have been destroyed with its last client and be needed again, so the
    // record's existence alone is no reason to return early.
    if (raw->halProc)
        return raw;
    auto block = std::make_shared<const std::function<void(const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
        AudioBufferList*, const AudioTimeStamp*)>>([this, raw](const AudioTimeStamp* now, const AudioBufferList* input,
                                                       const AudioTimeStamp* inputTime, AudioBufferList* output,
                                                       const AudioTimeStamp* outputTime) { cycle(*raw, now, input, inputTime, output, outputTime); });
    if (m_hal->createIOBlock(&raw->halProc, id, nullptr, std::move(block)) != kAudioHardwareNoError) {
        raw->halProc = nullptr;
        return nullptr;
    }
    return raw;
}

HALServer::RemoteProc* HALServer::remoteProcLocked(PortName session, uint32_t id)
{
    // The caller holds m_ioLock, and the pointer is good only until it lets go: another request
    // may destroy the procedure after that.
    for (const auto& proc : m_procs) {
        if (proc->session == session && proc->id == id)
            return proc.get();
    }
    return nullptr;
}

// The caller holds m_ioLock, and `proc` is freed on return. The order matters: stop, clear the
// slot, wait for the cycle in flight, then unmap and free. cycle() takes neither of the server's
// locks, so waiting for it here with m_ioLock held cannot deadlock.
void HALServer::destroyProcLocked(RemoteProc* proc)
{
    RemoteDevice& device = *m_remoteDevices.at(proc->device);
    if (proc->running.exchange(false) && --device.running == 0)
        (void)m_hal->stopIO(device.device, device.halProc);
    for (auto& slot : device.slots) {
        RemoteProc* expected = proc;
        slot.compare_exchange_strong(expected, nullptr);
    }
    // Only the cycle in flight may still hold the procedure; the next ones
    // find its slot empty. That cycle stops waiting for it now, and this waits
    // for that cycle alone, not for a gap between cycles, which cycles that
    // overrun their period may never leave.
    proc->gone.store(true);
    halio::wakeAll(proc->header().done);
    // With 7 cycles begun and 6 ended, this waits until 7 have ended. A cycle that begins later
    // finds the slot empty and need not be waited for. If the two counts are equal there is no
    // wait.
    const uint64_t inFlight = device.begun.load();
    while (device.ended.load() < inFlight)
        std::this_thread::yield();
    (void)mach::unmapMemoryEntry(proc->mapping, proc->size);
    // This frees the procedure, so it comes after the last use of its mapping and its fields. The
    // device reference used below belongs to m_remoteDevices and is not affected.
    std::erase_if(m_procs, [&](const auto& held) { return held.get() == proc; });
    // The device's own procedure goes with its last client's, as a procedure
    // made in process would; the device record stays, its IO thread may hold it.
    const bool unused = std::all_of(device.slots.begin(), device.slots.end(), [](const auto& slot) { return slot.load() == nullptr; });
    if (unused && device.halProc) {
        (void)m_hal->destroyIOProc(device.device, device.halProc);
        device.halProc = nullptr;
    }
}

void HALServer::endSessionIO(PortName session, const Session& ended)
{
    std::lock_guard lock(m_ioLock);
    // Gathered first because destroyProcLocked() erases from m_procs, which would invalidate the
    // loop over it.
    std::vector<RemoteProc*> owned;
    for (const auto& proc : m_procs) {
        if (proc->session == session)
            owned.push_back(proc.get());
    }
    // A cycle waiting for a client that has gone stops waiting now, rather than at its budget's end.
    for (RemoteProc* proc : owned) {
        // All of them are marked before the first is destroyed. One cycle may be waiting for
        // several procedures of this client, and would otherwise be released from them one at a
        // time.
        proc->gone.store(true);
        halio::wakeAll(proc->header().done);
    }
    for (RemoteProc* proc : owned)
        destroyProcLocked(proc);
    // Starts made without a procedure are counted per device and undone one by one: two starts
    // left over mean two stops.
    for (const auto& [device, starts] : ended.deviceStarts) {
        for (int start = 0; start < starts; ++start)
            (void)m_hal->stopIO(device, nullptr);
    }
}

wire::Reply HALServer::answerIO(const wire::Request& request, PortName session, PortName* region)
{
    {
        std::lock_guard lock(m_lock);
        if (!m_sessions.contains(session))
            return statusReply(request, kAudioHardwareIllegalOperationError);
    }
    wire::Reply reply = statusReply(request, kAudioHardwareNoError);
    const AudioObjectID deviceID = request.objectID;
    const AudioClassID classID = m_hal->objectClass(deviceID);
    if (classID != kAudioDeviceClassID && classID != kAudioAggregateDeviceClassID)
        return statusReply(request, kAudioHardwareBadDeviceError);
    const uint32_t id = uint32_t(request.value);
    // Held for the rest of the request. Some cases below take m_lock inside it, so the order is
    // m_ioLock first, and nothing may ask for m_ioLock while holding m_lock.
    std::lock_guard lock(m_ioLock);
    switch (request.id) {
    case wire::kCreateIOProc: {
        if (!region)
            return statusReply(request, kAudioHardwareIllegalOperationError);
        auto layout = halio::Layout::of(m_hal->streamChannels(deviceID, true), m_hal->streamChannels(deviceID, false));
        if (!layout)
            return statusReply(request, kAudioHardwareUnsupportedOperationError);
        RemoteDevice* device = remoteDeviceLocked(deviceID);
        if (!device)
            return statusReply(request, kAudioHardwareUnspecifiedError);
        // The free slot is found before any memory is made, so a full device is refused with
        // nothing to undo. m_ioLock keeps the slot free until the store below, as slots are filled
        // nowhere else.
        auto slot = std::find_if(device->slots.begin(), device->slots.end(), [](const auto& held) { return held.load() == nullptr; });
        if (slot == device->slots.end())
            return statusReply(request, kAudioHardwareIllegalOperationError);
        PortName entry = MACH_PORT_NULL;
        void* mapping = nullptr;
        uint64_t size = 0;
        if (mach::makeMemoryEntry(layout->size, &entry) != KERN_SUCCESS)
            return statusReply(request, kAudioHardwareUnspecifiedError);
        if (mach::mapMemoryEntry(entry, &mapping, &size) != KERN_SUCCESS) {
            (void)deallocate(entry);
            return statusReply(request, kAudioHardwareUnspecifiedError);
        }
        auto proc = std::make_unique<RemoteProc>();
        proc->session = session;
        // Counted up across all sessions and devices before use, so the first id is 1. Zero is
        // left free for kStartIO and kStopIO, where it means the device without a procedure.
        proc->id = ++m_lastProcID;
        proc->device = deviceID;
        proc->mapping = mapping;
        proc->size = size;
        proc->layout = *layout;
        // Constructs the header in the shared memory, which begins the life of its atomics there.
        // The counts and channels copied in next tell the client how the region is laid out; the
        // server goes on using proc->layout.
        halio::RegionHeader* header = new (mapping) halio::RegionHeader;
        header->inputCount = layout->inputCount;
        header->outputCount = layout->outputCount;
        std::copy(layout->inputChannels, layout->inputChannels + halio::kMaxStreams, header->inputChannels);
        std::copy(layout->outputChannels, layout->outputChannels + halio::kMaxStreams, header->outputChannels);
        // The pointer is published after the procedure and its region are filled in. The IO thread
        // can see it from here on, but passes over it until kStartIO sets `running`.
        slot->store(proc.get(), std::memory_order_release);
        reply.value = proc->id;
        reply.size = uint32_t(size);
        m_procs.push_back(std::move(proc));
        *region = entry;
        return reply;
    }
    case wire::kDestroyIOProc: {
        RemoteProc* proc = remoteProcLocked(session, id);
        if (!proc || proc->device != deviceID)
            return statusReply(request, kAudioHardwareIllegalOperationError);
        destroyProcLocked(proc);
        return reply;
    }
    case wire::kStartIO:
    case wire::kStopIO: {
        const bool start = request.id == wire::kStartIO;
        if (id == 0) {
            // The device itself, without a procedure: counted for the session, so that its end undoes it.
            // The HAL is called without m_lock: what it announces reaches the mirrors of the listeners.
            {
                std::lock_guard sessions(m_lock);
                // A stop without a matching start from this same session is answered as done
                // without reaching the HAL. The HAL's count is shared, and such a stop would take
                // away another client's start.
                if (!start && m_sessions[session].deviceStarts[deviceID] == 0)
                    return reply;
            }
            reply.status = start ? m_hal->startIO(deviceID, nullptr) : m_hal->stopIO(deviceID, nullptr);
            if (reply.status == kAudioHardwareNoError) {
                std::lock_guard sessions(m_lock);
                m_sessions[session].deviceStarts[deviceID] += start ? 1 : -1;
            }
            return reply;
        }
        RemoteProc* proc = remoteProcLocked(session, id);
        if (!proc || proc->device != deviceID)
            return statusReply(request, kAudioHardwareIllegalOperationError);
        RemoteDevice& device = *m_remoteDevices.at(deviceID);
        if (start) {
            // Read again at each start, since the rate may have changed since the last one. If the
            // read fails the earlier value stays; while it is still 0, waitBudget() gives the
            // configured budget alone.
            Float64 rate = 0;
            UInt32 size = sizeof rate;
            const AudioObjectPropertyAddress nominal {kFourCC("nsrt"), kAudioObjectPropertyScopeGlobal,
                kAudioObjectPropertyElementMain};
            if (m_hal->getPropertyData(deviceID, nominal, 0, nullptr, size, &rate) == kAudioHardwareNoError && size == sizeof rate)
                device.rate.store(rate, std::memory_order_relaxed);
        }
        // Two clients starting on one device take the count from 0 to 1, which starts the HAL, and
        // from 1 to 2, which does not. Their stops undo this in the same way, and only the last
        // one stops the device. A repeated start or stop fails the exchange test and is answered
        // as done.
        if (start && !proc->running.exchange(true) && device.running++ == 0)
            reply.status = m_hal->startIO(deviceID, device.halProc);
        else if (!start && proc->running.exchange(false) && --device.running == 0)
            reply.status = m_hal->stopIO(deviceID, device.halProc);
        return reply;
    }
    case wire::kSetRecording:
        m_hal->io().setRecording(deviceID, request.value != 0);
        return reply;
    case wire::kTakeRecording: {
        // The cycles taken go out as one run of bytes, a reply's worth at a
        // time: the client joins the pieces, so a cycle of any size crosses.
        std::vector<RecordedCycle> taken;
        {
            std::lock_guard sessions(m_lock);
            // New cycles are taken from the engine only once the bytes already taken have been
            // handed over, because taking removes them there and the client joins the pieces in
            // order.
            if (m_sessions[session].pendingRecording.empty())
                taken = m_hal->io().takeRecording(deviceID);
        }
        std::lock_guard sessions(m_lock);
        RecordedCycleBytes& pending = m_sessions[session].pendingRecording;
        if (pending.empty()) {
            for (const RecordedCycle& cycle : taken)
                wire::appendCycle(pending, cycle);
        }
        // With two and a half payloads pending, the first two replies are full and carry kMore,
        // and the third holds the rest without it. With nothing recorded the reply is empty and
        // unflagged.
        const size_t piece = std::min<size_t>(pending.size(), wire::kMaxPayload);
        reply.payload.assign(pending.begin(), pending.begin() + ptrdiff_t(piece));
        pending.erase(pending.begin(), pending.begin() + ptrdiff_t(piece));
        if (!pending.empty())
            reply.flags |= wire::kMore;
        return reply;
    }
    default:
        return statusReply(request, kAudioHardwareIllegalOperationError);
    }
}

// Runs on the device's IO thread in three steps: it posts the cycle to every running procedure,
// waits for their answers against one shared deadline, and adds the output of those that answered
// to the device's buffers. Posting to all before waiting for one lets the clients work side by
// side. It must not take the server's locks, since destroyProcLocked() waits for it while holding
// one.
void HALServer::cycle(RemoteDevice& device, const AudioTimeStamp* now, const AudioBufferList* input, const AudioTimeStamp* inputTime,
    AudioBufferList* output, const AudioTimeStamp* outputTime)
{
    // Sequentially consistent with destroyProcLocked's clearing of a slot: either
    // it sees this cycle under way, or this cycle sees the slot empty.
    device.begun.fetch_add(1);
    uint32_t number = device.cycles.fetch_add(1, std::memory_order_relaxed) + 1;
    if (number == 0)
        number = device.cycles.fetch_add(1, std::memory_order_relaxed) + 1; // 0 is the region's "nothing yet"
    std::array<RemoteProc*, RemoteDevice::kSlots> posted;
    size_t count = 0;
    uint32_t periodFrames = 0;
    for (auto& slot : device.slots) {
        // Read once into a local. The procedure behind it stays valid until `ended` is raised at
        // the bottom, even if the slot is cleared meanwhile.
        RemoteProc* proc = slot.load();
        if (!proc || !proc->running.load(std::memory_order_acquire))
            continue;
        const halio::Layout& layout = proc->layout;
        halio::RegionHeader& header = proc->header();
        // A client that missed a cycle misses the next ones alone: no cycle
        // waits for it again until it has answered the one it missed.
        if (proc->missedNumber != 0) {
            if (header.done.load(std::memory_order_acquire) != proc->missedNumber) {
                m_missedCycles.fetch_add(1, std::memory_order_relaxed);
                continue;
            }
            proc->missedNumber = 0;
        }
        // The header is rewritten from our own layout every cycle: the client may have scribbled on it.
        uint32_t frames = 0;
        for (uint32_t index = 0; index < layout.inputCount; ++index) {
            uint32_t bytes = 0;
            const bool on = !(proc->inputOff.load(std::memory_order_relaxed) & (1u << index));
            // A stream that is turned off, missing or without data leaves its byte count at 0,
            // which tells the client that there is nothing in it this time. Its old samples stay
            // in the region.
            if (on && input && index < input->mNumberBuffers && input->mBuffers[index].mData) {
                // The device's buffer may be larger than the room the region has for the stream,
                // so the copy is held to the smaller of the two.
                bytes = uint32_t(std::min<uint64_t>(input->mBuffers[index].mDataByteSize, halio::Layout::capacity(layout.inputChannels[index])));
                std::memcpy(proc->samples(layout.inputOffset[index]), input->mBuffers[index].mData, bytes);
                // 4096 bytes of two-channel samples are 4096 / (4 * 2) = 512 frames. A stream with
                // no channels is skipped, as it would divide by zero.
                if (layout.inputChannels[index])
                    frames = std::max<uint32_t>(frames, bytes / (sizeof(Float32) * layout.inputChannels[index]));
            }
            header.inputBytes[index] = bytes;
            header.inputChannels[index] = layout.inputChannels[index];
        }
        for (uint32_t index = 0; index < layout.outputCount; ++index) {
            uint32_t bytes = 0;
            const bool on = !(proc->outputOff.load(std::memory_order_relaxed) & (1u << index));
            if (on && output && index < output->mNumberBuffers && output->mBuffers[index].mData)
                bytes = uint32_t(std::min<uint64_t>(output->mBuffers[index].mDataByteSize, halio::Layout::capacity(layout.outputChannels[index])));
            header.outputBytes[index] = bytes;
            header.outputChannels[index] = layout.outputChannels[index];
            if (layout.outputChannels[index])
                frames = std::max<uint32_t>(frames, bytes / (sizeof(Float32) * layout.outputChannels[index]));
        }
        header.inputCount = layout.inputCount;
        header.outputCount = layout.outputCount;
        header.frames = frames;
        // The wait is measured by the longest buffer among the procedures. It stays 0 when none
        // has data, and waitBudget() then does not apply the period.
        periodFrames = std::max(periodFrames, frames);
        header.now = now ? *now : AudioTimeStamp {};
        header.inputTime = inputTime ? *inputTime : AudioTimeStamp {};
        header.outputTime = outputTime ? *outputTime : AudioTimeStamp {};
        // Stored last and with release order, so a client that reads the new number with acquire
        // order also sees the samples and the header written before it.
        header.posted.store(number, std::memory_order_release);
        halio::wakeAll(header.posted);
        posted[count++] = proc;
    }

    // The clock is read after all the posts, and the deadline holds for the cycle as a whole. Ten
    // slow clients together cost one budget, not ten.
    const int64_t begun = monotonicNanoseconds();
    const int64_t deadline = begun + waitBudget(device, periodFrames);
    const int64_t looksUntil = begun + kLookNanoseconds;
    bool overran = false;
    for (size_t index = 0; index < count; ++index) {
        RemoteProc& proc = *posted[index];
        halio::RegionHeader& header = proc.header();
        // A client thread on a processor of its own answers sooner than this
        // thread would sleep and wake again: a sleep sends its processor idle,
        // and the wake-up is then the other processor's call to bring it back.
        // One that may share ours is never looked for, which would keep it off.
        const bool looks = mach::runsElsewhere(header.processor);
        // `done` and `gone` are read afresh on each pass, so a wake-up that brings no answer just
        // leads to another look with less time remaining. destroyProcLocked() sets `gone` before
        // it wakes this thread, and the loop therefore ends at once for a client that has left.
        for (;;) {
            const uint32_t done = header.done.load(std::memory_order_acquire);
            if (done == number || proc.gone.load(std::memory_order_acquire))
                break;
            const int64_t clock = monotonicNanoseconds();
            const int64_t remaining = deadline - clock;
            if (remaining <= 0)
                break;
            if (looks && clock < looksUntil) {
                mach::pauseWhileLooking();
                continue;
            }
            halio::waitWhile(header.done, done, remaining);
        }
        // Asked once more after the loop, so an answer that came in just as the time ran out is
        // still used.
        if (header.done.load(std::memory_order_acquire) != number) {
            // Too late: this cycle goes on without it, and the others keep theirs.
            m_missedCycles.fetch_add(1, std::memory_order_relaxed);
            // A client that has gone counts as a miss but not as an overrun, and is given no
            // number to catch up with, since its procedure is on its way out.
            if (!proc.gone.load(std::memory_order_acquire)) {
                proc.missedNumber = number;
                overran = true;
            }
            continue;
        }
        const halio::Layout& layout = proc.layout;
        for (uint32_t stream = 0; output && stream < std::min(layout.outputCount, output->mNumberBuffers); ++stream) {
            auto* destination = static_cast<Float32*>(output->mBuffers[stream].mData);
            // The client could have altered this byte count in the shared header, so it is
            // compared with zero and nothing more. The length of the mix below comes from the
            // device's buffer and our own layout.
            if (!destination || header.outputBytes[stream] == 0 || (proc.outputOff.load(std::memory_order_relaxed) & (1u << stream)))
                continue;
            const uint64_t samples = std::min<uint64_t>(output->mBuffers[stream].mDataByteSize, halio::Layout::capacity(layout.outputChannels[stream]))
                / sizeof(Float32);
            const Float32* source = proc.samples(layout.outputOffset[stream]);
            // Samples are added, not copied, so several clients are heard together: 0.25 from one
            // and 0.5 from another give 0.75. Sums beyond full scale are not limited here.
            for (uint64_t sample = 0; sample < samples; ++sample)
                destination[sample] += source[sample];
        }
    }
    // Raised once for a cycle however many clients were late, while m_missedCycles goes up for
    // each of them: two late clients add 2 there and 1 here.
    if (overran)
        m_overrunCycles.fetch_add(1, std::memory_order_relaxed);
    // Has to stay the last step. Once destroyProcLocked() sees it, the regions and procedures this
    // cycle used may be unmapped and freed.
    device.ended.fetch_add(1);
}

int64_t HALServer::waitBudget(const RemoteDevice& device, uint32_t frames) const noexcept
{
    // In nanoseconds, as it is compared with a period worked out in them.
    const int64_t budget = m_options.ioBudget.count();
    // Cycles on a virtual clock come as fast as a test drives them: their
    // period is no real time, and the budget stands alone.
    const Float64 rate = device.rate.load(std::memory_order_relaxed);
    // Written as !(rate > 0) so that a rate that is not a number is caught along with zero and
    // negative ones, before the division below.
    if (dispatch::clock_control::isVirtual() || frames == 0 || !(rate > 0))
        return budget;
    // Half the period: the rest is the mix's and the device's own.
    const auto period = int64_t(Float64(frames) * 1e9 / rate);
    // 512 frames at 48000 a second last 10666666 ns, so half is 5333333. A budget of 8 ms is cut
    // to that, while one of 2 ms stands as it is.
    return std::min(budget, period / 2);
}

} // namespace platform::coreaudio
