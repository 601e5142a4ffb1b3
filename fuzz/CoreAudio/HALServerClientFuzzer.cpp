// HALServerClientFuzzer: the audio-system server's replies as its client takes them: pieces joined, payloads
// staged, values copied into the caller's buffers and objects unarchived.
#include "fuzz/FuzzBytes.h"
#include "platform/CoreAudio/HALServerClient.h"
#include "platform/CoreAudio/HALWire.h"
#include "platform/CoreAudio/ObjectReference.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Mach/Mach.h"
#include "platform/Mach/ReceivedMessage.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace platform::mach;
using namespace platform::coreaudio;
namespace wire = halwire;

struct PortMessage {
    MessageHeader header;
    MessageBody body;
    PortDescriptor port;
};

// The server's side of the connection: it answers each connect with a
// session of its own, whose requests the harness drains after each call.
struct Server {
    PortName service = MACH_PORT_NULL;
    PortName session = MACH_PORT_NULL;
    std::unique_ptr<platform::dispatch::Thread> thread;

    Server()
    {
        if (allocate(Right::Receive, &service) != KERN_SUCCESS || allocate(Right::Receive, &session) != KERN_SUCCESS)
            std::abort();
        (void)setQueueLimit(session, MACH_PORT_QLIMIT_MAX);
        (void)setQueueLimit(HALServerClient::callReplyPort(), MACH_PORT_QLIMIT_MAX);
        thread = platform::dispatch::Thread::start("fuzz server", [this] { answerConnects(); });
    }

    void answerConnects()
    {
        alignas(8) uint8_t buffer[sizeof(PortMessage) + kMaximumTrailerSize];
        auto* request = reinterpret_cast<PortMessage*>(buffer);
        while (receive(&request->header, sizeof buffer, service, kWaitForever) == MACH_MSG_SUCCESS) {
            // The client's event port is of no use here: nothing is announced to it.
            if (request->body.descriptorCount == 1 && isValidName(request->port.name))
                (void)deallocate(request->port.name);
            PortMessage reply;
            reply.header.bits = machMsghBits(MACH_MSG_TYPE_MOVE_SEND_ONCE, 0) | MACH_MSGH_BITS_COMPLEX;
            reply.header.size = sizeof reply;
            reply.header.remotePort = request->header.remotePort;
            reply.header.id = wire::kConnect + wire::kReplyOffset;
            reply.body.descriptorCount = 1;
            reply.port.name = session;
            reply.port.disposition = MACH_MSG_TYPE_MAKE_SEND;
            (void)send(&reply.header, kWaitForever);
        }
    }

    std::shared_ptr<HALServerClient> connect()
    {
        if (insertRight(service, service, MACH_MSG_TYPE_MAKE_SEND) != KERN_SUCCESS)
            std::abort();
        auto client = HALServerClient::connect(service);
        if (!client)
            std::abort();
        return client.value();
    }

    // The requests a call made, and what was left for it, go.
    void drain()
    {
        static std::vector<uint64_t> storage((wire::kMaxMessage + 7) / 8 + 16);
        auto* header = reinterpret_cast<MessageHeader*>(storage.data());
        const uint32_t capacity = uint32_t(storage.size() * 8);
        for (PortName port : {session, HALServerClient::callReplyPort()})
            while (receive(header, capacity, port, kNoWait) == MACH_MSG_SUCCESS)
                destroyReceivedMessage(std::as_bytes(std::span(reinterpret_cast<const uint8_t*>(header), header->size)));
    }
};

// One reply as the server would write it, with the fields the input gives;
// `request` is the call's own.
void queueReply(FuzzBytes& input, MessageId request, bool object)
{
    const uint8_t shape = input.byte();
    wire::Reply reply;
    switch (shape & 3) {
    case 0:
        reply.id = request + wire::kReplyOffset;
        break;
    case 1:
        reply.id = wire::kTakePiece + wire::kReplyOffset;
        break;
    case 2:
        reply.id = wire::kStagePayload + wire::kReplyOffset;
        break;
    default:
        reply.id = MessageId(input.word());
        break;
    }
    static constexpr OSStatus kStatuses[] = {kAudioHardwareNoError, kAudioHardwareNoError, kAudioHardwareNoError,
        kAudioHardwareUnspecifiedError, kAudioHardwareBadPropertySizeError, wire::kNeedsObject, kAudioHardwareUnknownPropertyError,
        kAudioHardwareNotRunningError};
    reply.status = kStatuses[(shape >> 2) & 7];
    reply.size = input.word();
    // Whether a value is an object is the call's, not each reply's: so the harness knows what it holds after.
    reply.flags = object ? input.word() | wire::kObjectPayload : input.word() & ~wire::kObjectPayload;
    reply.value = input.word();
    const size_t length = input.byte() | size_t(input.byte()) << 8;
    reply.payload = input.take(length);
    if (shape & 0x80) {
        // A size that matches what comes, as the server sends it.
        reply.size = uint32_t(reply.payload.size());
    }
    std::vector<uint8_t> bytes = wire::encode(reply);
    MessageHeader header;
    std::memcpy(&header, bytes.data(), sizeof header);
    header.bits = machMsghBits(MACH_MSG_TYPE_MAKE_SEND, 0);
    header.remotePort = HALServerClient::callReplyPort();
    header.localPort = MACH_PORT_NULL;
    if (shape & 0x40) {
        // The fields behind a port, as only a procedure's creation is answered.
        PortName region = MACH_PORT_NULL;
        if (allocate(Right::Receive, &region) != KERN_SUCCESS)
            std::abort();
        std::vector<uint8_t> complex(sizeof(PortMessage) + bytes.size() - sizeof header);
        PortMessage carrier;
        carrier.header = header;
        carrier.header.bits |= MACH_MSGH_BITS_COMPLEX;
        carrier.header.size = uint32_t(complex.size());
        carrier.body.descriptorCount = 1;
        carrier.port.name = region;
        carrier.port.disposition = MACH_MSG_TYPE_MAKE_SEND;
        std::memcpy(complex.data(), &carrier, sizeof carrier);
        std::memcpy(complex.data() + sizeof carrier, bytes.data() + sizeof header, bytes.size() - sizeof header);
        (void)send(reinterpret_cast<const MessageHeader*>(complex.data()), kNoWait);
        (void)modRefs(region, Right::Receive, -1);
        return;
    }
    header.size = uint32_t(bytes.size());
    std::memcpy(bytes.data(), &header, sizeof header);
    (void)send(reinterpret_cast<const MessageHeader*>(bytes.data()), kNoWait);
}

// After the replies the input gives, one that answers no request: a call
// that wants more ends there instead of waiting for ever. (A dropped reply
// right would end it too, but the client then takes the server for gone, and
// a new connection for each input costs more than the input.)
void queueEnd()
{
    wire::Reply stray;
    stray.id = 0;
    std::vector<uint8_t> bytes = wire::encode(stray);
    MessageHeader header;
    std::memcpy(&header, bytes.data(), sizeof header);
    header.bits = machMsghBits(MACH_MSG_TYPE_MAKE_SEND, 0);
    header.size = uint32_t(bytes.size());
    header.remotePort = HALServerClient::callReplyPort();
    std::memcpy(bytes.data(), &header, sizeof header);
    (void)send(reinterpret_cast<const MessageHeader*>(bytes.data()), kNoWait);
}

constexpr AudioObjectPropertySelector kSelectors[] = {kFourCC("lnam"), kFourCC("uid "), kFourCC("dev#"), kFourCC("suse"),
    kFourCC("nsrt"), kFourCC("lscn"), kFourCC("duid"), kFourCC("dOut")};

} // namespace

// Each call: a byte for its kind, one for its options (bit 0: the server's
// values are objects; bit 1: a payload too large for one message), one for the
// selector, two for the caller's size, then the number of replies queued for it
// and each reply (a shape byte: bits 0-1 whose reply it is, the call's, a
// piece's, a staged piece's or an identifier from the input; bits 2-4 its
// status; bit 6 behind a port; bit 7 a size that matches the payload; then
// size, flags, value, the payload's length and bytes). What a call copies
// out must fit the buffer the caller gave.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Kept for the process's life: its thread waits for connections until the process ends.
    static Server& server = *new Server;
    static std::shared_ptr<HALServerClient>& client = *new std::shared_ptr<HALServerClient>(server.connect());
    FuzzBytes input {data, size};
    for (int calls = 0; input.size && calls < 8; ++calls) {
        static constexpr MessageId kRequests[] = {wire::kHasProperty, wire::kIsSettable, wire::kGetSize, wire::kGetData,
            wire::kGetData, wire::kSetData, wire::kTranslate};
        const size_t call = input.byte() % std::size(kRequests);
        const uint8_t options = input.byte();
        const bool objects = options & 1;
        const AudioObjectPropertyAddress address {kSelectors[input.byte() % std::size(kSelectors)], kAudioObjectPropertyScopeGlobal,
            kAudioObjectPropertyElementMain};
        const AudioObjectID object = (options & 4) ? kAudioObjectSystemObject : 2;
        const UInt32 capacity = input.byte() | UInt32(input.byte()) << 8;
        const int replies = input.byte() % 9;
        const bool staged = call == 5 && (options & 2);
        for (int reply = 0; reply < replies; ++reply)
            queueReply(input, kRequests[call], objects);
        queueEnd();
        std::vector<uint8_t> buffer(capacity + 16, 0xA5);
        OSStatus status = 0;
        UInt32 got = capacity;
        bool wroteObject = false;
        switch (call) {
        case 0:
            (void)client->hasProperty(object, address);
            break;
        case 1: {
            bool settable = false;
            status = client->isPropertySettable(object, address, settable);
            break;
        }
        case 2:
            status = client->getPropertyDataSize(object, address, 0, nullptr, got);
            break;
        case 3: {
            // A translation's buffer holds its record (the last call's kind): here it is a plain value's.
            AudioObjectPropertyAddress plain = address;
            if (plain.mSelector == kFourCC("lscn") || plain.mSelector == kFourCC("duid"))
                plain.mSelector = kFourCC("lnam");
            status = client->getPropertyData(object, plain, 0, nullptr, got, buffer.data());
            wroteObject = status == kAudioHardwareNoError && objects && capacity >= sizeof(ObjectReference);
            if (status == kAudioHardwareNoError && got > capacity && !objects)
                std::abort();
            break;
        }
        case 4:
            // The caller asks for the size alone, passing no buffer.
            status = client->getPropertyData(object, address, 0, nullptr, got, nullptr);
            break;
        case 5: {
            const UInt32 length = staged ? wire::kMaxPayload + capacity : capacity;
            std::vector<uint8_t> value(length, 0x3C);
            // A write of an object's property passes a reference to the caller's value.
            const platform::foundation::Value own(std::string("fuzz"));
            const ObjectReference reference = makeObjectReference(own);
            if (length == sizeof reference)
                std::memcpy(value.data(), &reference, sizeof reference);
            status = client->setPropertyData(object, address, 0, nullptr, length, value.data());
            delete reference;
            break;
        }
        case 6: {
            UInt32 key = 0x2A;
            AudioValueTranslation translation {&key, sizeof key, buffer.data(), capacity};
            got = sizeof translation;
            const AudioObjectPropertyAddress translated {kFourCC("duid"), kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
            status = client->getPropertyData(kAudioObjectSystemObject, translated, 0, nullptr, got, &translation);
            wroteObject = status == kAudioHardwareNoError && objects;
            break;
        }
        }
        // The bytes past what the caller gave are never written.
        for (size_t index = capacity; index < buffer.size(); ++index)
            if (buffer[index] != 0xA5)
                std::abort();
        // An object handed out is the caller's to release.
        if (wroteObject && !adoptObjectReference(buffer.data()))
            std::abort();
        server.drain();
        // A client that took the server for gone stays so (its calls send nothing): the next call gets a new one.
        wire::Reply alive;
        alive.id = wire::kHasProperty + wire::kReplyOffset;
        alive.value = 1;
        std::vector<uint8_t> bytes = wire::encode(alive);
        MessageHeader header;
        std::memcpy(&header, bytes.data(), sizeof header);
        header.bits = machMsghBits(MACH_MSG_TYPE_MAKE_SEND, 0);
        header.size = uint32_t(bytes.size());
        header.remotePort = HALServerClient::callReplyPort();
        std::memcpy(bytes.data(), &header, sizeof header);
        (void)send(reinterpret_cast<const MessageHeader*>(bytes.data()), kNoWait);
        if (!client->hasProperty(kAudioObjectSystemObject, address))
            client = server.connect();
        server.drain();
    }
    return 0;
}
