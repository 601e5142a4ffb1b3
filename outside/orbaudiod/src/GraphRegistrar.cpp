// GraphRegistrar: connecting clients, serving 5800-5803 on their registrar ports, and telling every notifier.
#include "GraphRegistrar.h"

#include "Archive.h"

#include "platform/Foundation/Array.h"
#include "platform/Mach/Mach.h"
#include "platform/XPC/XPCWire.h"

#include <algorithm>
#include <cstring>

namespace foundation = platform::foundation;
using foundation::Dictionary;
using foundation::Value;
using namespace platform::mach;

namespace orbaudiod {

namespace {

constexpr MessageId kChangedID = 0; // what a notifier receives: a header and nothing more

// The layouts tell handle() how to read a request and write its reply. answer() sends an ID
// without a case of its own to the 5803 branch, so a new entry here needs a case there too.
const Routine kRoutines[] = {
    {5800, RequestLayout::DataAndSendRight, ReplyLayout::Status},
    {5801, RequestLayout::Data, ReplyLayout::Port},
    {5802, RequestLayout::Data, ReplyLayout::Data},
    {5803, RequestLayout::Data, ReplyLayout::Data},
};

const Routine* registrarRoutine(MessageId id)
{
    for (const Routine& routine : kRoutines)
        if (routine.id == id)
            return &routine;
    return nullptr;
}

// Frees what the request still owns once it is answered. A handler that keeps the port must first
// set request.port to null, or the right it stored would be released here.
void releaseRequest(const Request& request)
{
    if (request.dataAddress && !request.data.empty())
        (void)vmDeallocate(reinterpret_cast<void*>(static_cast<uintptr_t>(request.dataAddress)), request.data.size());
    if (isValidName(request.port))
        (void)deallocate(request.port);
}

Answer dataAnswer(std::vector<uint8_t> data)
{
    Answer answer;
    answer.data = std::move(data);
    return answer;
}

Answer failure(int32_t code)
{
    Answer answer;
    answer.code = code;
    return answer;
}

} // namespace

std::optional<std::string> registrarAddress(std::span<const uint8_t> data)
{
    auto end = std::find(data.begin(), data.end(), uint8_t(0));
    // The first NUL must be the last byte: "ab" with one NUL passes, while text without a NUL or
    // with one in the middle does not. A lone NUL reads as an empty address. Emptiness is tested
    // first because end() - 1 needs at least one byte.
    if (data.empty() || end != data.end() - 1)
        return std::nullopt;
    return std::string(data.begin(), end);
}

// The callback uses the lock and both maps, so m_ports has to remain the last member, constructed
// after them.
GraphRegistrar::GraphRegistrar(uint32_t refusedStates)
    : m_refusedStates(refusedStates)
    , m_ports("GraphRegistrar", [this](std::span<uint8_t> message) { handle(message); })
{
}

GraphRegistrar::~GraphRegistrar()
{
    // Serving stops before the rights are released, so that no message is handled against tables
    // being torn down.
    m_ports.stop();
    std::lock_guard guard(m_lock);
    for (const auto& [port, client] : m_clients) {
        (void)deallocate(client.notifier);
        (void)modRefs(port, Right::Receive, -1);
    }
    for (const auto& [address, port] : m_receiverPorts)
        (void)deallocate(port);
}

size_t GraphRegistrar::clientCount() const
{
    std::lock_guard guard(m_lock);
    return m_clients.size();
}

Answer GraphRegistrar::connect(Request& request)
{
    if (!isValidName(request.port))
        return failure(kBadArguments);
    // The client's process ending shows as no senders on its registrar port.
    auto opened = m_ports.open();
    // Until the client is recorded, a failure leaves request.port untouched and the right stays
    // with the caller.
    if (!opened)
        return failure(KERN_RESOURCE_SHORTAGE);
    const PortName port = *opened;
    {
        std::lock_guard guard(m_lock);
        // Recorded before the port is served: answer() refuses a request on a port it finds no
        // client for.
        m_clients[port] = Client {request.port, std::nullopt};
    }
    request.port = MACH_PORT_NULL;
    m_ports.serve(port);
    Answer answer = dataAnswer(emptyReply());
    answer.port = port;
    // The receive right stays here and the reply makes the client's send right from it; losing the
    // last such right is what later triggers the no-senders message.
    answer.portDisposition = MACH_MSG_TYPE_MAKE_SEND;
    return answer;
}

void GraphRegistrar::handle(std::span<uint8_t> message)
{
    MessageHeader header;
    std::memcpy(&header, message.data(), sizeof(header));
    if (header.id == MACH_NOTIFY_NO_SENDERS) {
        dropClient(header.localPort);
        return;
    }
    const Routine* routine = registrarRoutine(header.id);
    Request request;
    request.id = header.id;
    request.replyRight = header.remotePort;
    int32_t result = routine ? readRequest(message, *routine, request) : kBadID;
    if (result != 0) {
        // An unknown ID gets no reply, while a known one whose request does not read gets a status
        // reply sent without waiting.
        if (routine && isValidName(header.remotePort)) {
            auto bytes = writeReply(header.id, header.remotePort, ReplyLayout::Status, failure(result));
            // A successful send uses up the reply right, so its name is zeroed in the message;
            // otherwise the cleanup below would release it a second time.
            if (send(reinterpret_cast<MessageHeader*>(bytes.data()), kNoWait) == MACH_MSG_SUCCESS)
                std::memset(message.data() + offsetof(MessageHeader, remotePort), 0, sizeof(PortName));
        }
        platform::xpc::destroyReceivedRights(reinterpret_cast<const MessageHeader*>(message.data()));
        return;
    }
    Answer reply = answer(request, header.localPort);
    if (isValidName(request.replyRight)) {
        auto bytes = writeReply(request.id, request.replyRight, routine->reply, reply);
        // A failed send leaves the reply right here, so it is released by hand.
        if (send(reinterpret_cast<MessageHeader*>(bytes.data()), kWaitForever) != MACH_MSG_SUCCESS)
            (void)deallocate(request.replyRight);
    }
    releaseRequest(request);
}

Answer GraphRegistrar::answer(Request& request, PortName registrarPort)
{
    // A unique_lock, because 5800 and 5803 must unlock before notifyAll(), which takes the same
    // non-recursive mutex.
    std::unique_lock guard(m_lock);
    auto client = m_clients.find(registrarPort);
    if (client == m_clients.end())
        return failure(kBadID);
    switch (request.id) {
    case 5800: {
        auto address = registrarAddress(request.data);
        if (!address)
            return failure(kBadArguments);
        // A new address starts as a null entry; for a known one the old right is released first,
        // so each address holds one right.
        auto& kept = m_receiverPorts[*address];
        if (isValidName(kept))
            (void)deallocate(kept);
        kept = request.port;
        request.port = MACH_PORT_NULL;
        guard.unlock();
        notifyAll();
        return Answer {};
    }
    case 5801: {
        auto address = registrarAddress(request.data);
        auto found = address ? m_receiverPorts.find(*address) : m_receiverPorts.end();
        uint32_t type = 0;
        // The stored name may outlive its receiver. Once the port is dead the name no longer has
        // the send type, and the lookup fails as for an unknown address.
        if (found == m_receiverPorts.end() || typeOf(found->second, &type) != KERN_SUCCESS
            || !(type & MACH_PORT_TYPE_SEND))
            return failure(KERN_FAILURE);
        Answer answer;
        answer.port = found->second;
        // Copying keeps the registrar's own right, so the address can be looked up again.
        answer.portDisposition = MACH_MSG_TYPE_COPY_SEND;
        return answer;
    }
    case 5802: {
        foundation::Array states;
        for (const auto& [port, other] : m_clients)
            if (port != registrarPort && other.state)
                states.append(Value(*other.state));
        return dataAnswer(archive(Dictionary {{"states", Value(std::move(states))}}));
    }
    default: { // 5803
        auto body = readBody(request.data);
        const Value* state = body ? body->find("state") : nullptr;
        if (!state || !state->isDictionary())
            return dataAnswer(errorReply("state not valid"));
        // Only well-formed states count: with 2, the first two valid ones are refused and the
        // third is kept. The refusal travels as reply data, not as a failure code.
        if (m_refusedStates > 0) {
            --m_refusedStates;
            return dataAnswer(errorReply("state not accepted"));
        }
        client->second.state = *state->dictionary();
        guard.unlock();
        notifyAll();
        return dataAnswer(emptyReply());
    }
    }
}

// The caller must not hold m_lock. The client that made the change is told as well, and a failed
// send is ignored.
void GraphRegistrar::notifyAll()
{
    std::lock_guard guard(m_lock);
    for (const auto& [port, client] : m_clients) {
        MessageHeader header;
        header.bits = machMsghBits(MACH_MSG_TYPE_COPY_SEND, 0);
        header.size = sizeof(header);
        header.remotePort = client.notifier;
        header.id = kChangedID;
        (void)send(&header, kNoWait);
    }
}

// Addresses are not tied to clients, so those this one checked in stay in the table. An unknown
// port returns early and nobody is notified.
void GraphRegistrar::dropClient(PortName registrarPort)
{
    {
        std::lock_guard guard(m_lock);
        auto found = m_clients.find(registrarPort);
        if (found == m_clients.end())
            return;
        (void)deallocate(found->second.notifier);
        m_clients.erase(found);
    }
    (void)modRefs(registrarPort, Right::Receive, -1);
    // Runs after the inner block has released m_lock, which notifyAll() takes itself.
    notifyAll();
}

} // namespace orbaudiod
