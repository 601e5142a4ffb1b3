// HALServerClient: requests to the server, its replies and notifications, and how the server is found or started.
#include "platform/CoreAudio/HALServerClient.h"

#include "platform/CoreAudio/AudioWorldDescription.h"
#include "platform/CoreAudio/HALIORegion.h"
#include "platform/CoreAudio/HALListenerRegistry.h"
#include "platform/CoreAudio/ObjectReference.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Mach/Bootstrap.h"
#include "platform/Mach/Mach.h"
#include "platform/Mach/ProcessorHint.h"
#include "platform/Mach/MachError.h"
#include "platform/Mach/MachSendSource.h"
#include "platform/Mach/RemoteMemoryEntry.h"
#include "platform/Dispatch/Queue.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#ifndef TONARA_AUDIO_SERVER_PROGRAM
#define TONARA_AUDIO_SERVER_PROGRAM ""
#endif

extern char** environ;

namespace platform::coreaudio {

using namespace mach;
namespace wire = halwire;

namespace {

#pragma pack(push, 4)
struct PortMessage {
    MessageHeader header;
    MessageBody body;
    PortDescriptor port;
};
#pragma pack(pop)

constexpr Timeout kConnectPatience = std::chrono::nanoseconds(std::chrono::seconds(5));
constexpr int kStartPatienceMilliseconds = 10000;

// A call waits for its reply in looks of this length, and after each looks
// whether the session died meanwhile: a server that took the request in and
// then lost its session holds the reply's right still, and a death that no
// right of ours notices would otherwise be waited out.
constexpr std::chrono::nanoseconds kReplyLook = std::chrono::milliseconds(100);
// The looks a call waits before it takes the server for gone, 10 s in all: a
// server that answers nothing for that long has stopped serving though it may
// not have ended (one stuck on its way out keeps its connections open, so the
// request's reply right never dies with it).
constexpr int kReplyLooks = 100;

// The reply port of this thread's calls to the server. Not the thread's shared
// one: a call that gave up on its server leaves that server a right to answer,
// and an answer that came late to a port the thread's other waits use would be
// taken by the next of them for its own. This one goes when a call gives up,
// with whatever still comes to it, and the thread's next call makes another.
struct CallReplyPort {
    PortName name = MACH_PORT_NULL;

    ~CallReplyPort() { drop(); }
    PortName get()
    {
        if (name == MACH_PORT_NULL && allocate(Right::Receive, &name) != KERN_SUCCESS)
            name = MACH_PORT_NULL;
        return name;
    }
    void drop()
    {
        if (name != MACH_PORT_NULL)
            (void)modRefs(name, Right::Receive, -1);
        name = MACH_PORT_NULL;
    }
};

thread_local CallReplyPort t_callReplyPort;

bool isDeadName(PortName name)
{
    uint32_t type = 0;
    return typeOf(name, &type) != KERN_SUCCESS || (type & MACH_PORT_TYPE_DEAD_NAME);
}

bool isTranslation(AudioObjectID objectID, AudioObjectPropertySelector selector, UInt32 qualifierSize)
{
    return (objectID == kAudioObjectSystemObject && (selector == kFourCC("duid") || selector == kFourCC("bidp")))
        || (selector == kFourCC("lscn") && qualifierSize == 0);
}

wire::Request requestFor(MessageId id, AudioObjectID objectID, const AudioObjectPropertyAddress& address, UInt32 qualifierSize = 0,
    const void* qualifier = nullptr)
{
    wire::Request request;
    request.id = id;
    request.objectID = objectID;
    request.address = address;
    if (qualifier && qualifierSize) {
        const auto* bytes = static_cast<const uint8_t*>(qualifier);
        request.qualifier.assign(bytes, bytes + std::min(qualifierSize, wire::kMaxQualifier));
    }
    return request;
}

// Starts the server detached from this process's session, and waits until it
// serves its name or ends. The child is reaped by a thread of its own.
Result<void> startServer(const std::string& program, const std::string& name, const std::string& worldPath)
{
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0)
        return Error {"HALServerClient", errno, std::string("no pipe for the server's start: ") + std::strerror(errno)};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
    // The server outlives its starter: it holds none of the starter's terminal or pipes.
    for (int fd : {0, 1, 2})
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd ? O_WRONLY : O_RDONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    std::vector<std::string> arguments {program, "--world", worldPath, "--bootstrap-name", name, "--ready-fd", "3"};
    // No world file: the server answers from the machine's PipeWire graph.
    if (worldPath.empty())
        arguments = {program, "--pipewire", "--bootstrap-name", name, "--ready-fd", "3"};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(ready[1]);
    if (spawned != 0) {
        close(ready[0]);
        return Error {"HALServerClient", spawned, "cannot start the audio-system server \"" + program + "\": " + std::strerror(spawned)};
    }
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    }).detach();
    // The server says "ready" once it serves the name, or why it cannot; it closes the pipe when it ends.
    pollfd waiting {ready[0], POLLIN, 0};
    char answer[512] = {};
    const ssize_t got = poll(&waiting, 1, kStartPatienceMilliseconds) == 1 ? read(ready[0], answer, sizeof answer - 1) : -1;
    close(ready[0]);
    const std::string said = got > 0 ? std::string(answer, size_t(got)) : std::string();
    if (said.starts_with("ready"))
        return {};
    return Error {"HALServerClient", 1,
        "the audio-system server \"" + program + "\" did not start" + (said.empty() ? std::string() : ": " + said)};
}

} // namespace

// One procedure of this process on a device the server runs: its region, mapped
// here, the layout it was made with, and the buffer lists over its samples.
struct HALServerClient::Procedure {
    AudioObjectID device = 0;
    uint32_t serverID = 0;
    AudioDeviceIOProc proc = nullptr;
    void* clientData = nullptr;
    AudioDeviceIOBlock block;
    std::shared_ptr<dispatch::Queue> queue;
    void* mapping = nullptr;
    uint64_t size = 0;
    halio::Layout layout;
    std::vector<uint64_t> inputList;
    std::vector<uint64_t> outputList;
    std::atomic<bool> closing {false};
    // Counted up before each start is asked of the server, and read after
    // each cycle the server posts: what the caller wrote before starting is
    // then ordered before the cycle within this process too, not only through
    // the server, which a race checker cannot see into.
    std::atomic<uint32_t> starts {0};
    std::thread thread;
    // A block with a queue: a cycle handed to the queue and not yet run
    // there; the next cycle posted meanwhile is missed, not queued behind it.
    std::atomic<bool> queued {false};
    // Held by the queue while it runs the block, so that destroying the
    // procedure from elsewhere returns only once the block has finished.
    std::mutex running;

    // The queue may still hold a cycle of a destroyed procedure: the region goes with the last holder.
    ~Procedure()
    {
        if (mapping)
            (void)unmapMemoryEntry(mapping, size);
    }

    halio::RegionHeader& header() const { return *static_cast<halio::RegionHeader*>(mapping); }
    AudioBufferList* input() { return reinterpret_cast<AudioBufferList*>(inputList.data()); }
    AudioBufferList* output() { return reinterpret_cast<AudioBufferList*>(outputList.data()); }
};

namespace {

constexpr int kCycleThreadPriority = 44;

std::vector<uint64_t> bufferListStorage(uint32_t buffers)
{
    const size_t bytes = kAudioBufferListHeaderSize + std::max<size_t>(buffers, 1) * sizeof(AudioBuffer);
    return std::vector<uint64_t>(bytes / sizeof(uint64_t) + 1, 0);
}

} // namespace

std::string HALServerClient::serverName()
{
    const char* name = std::getenv("TONARA_AUDIO_SERVER_NAME");
    return name && *name ? name : "org.tonara.audio-system";
}

std::string HALServerClient::serverProgram()
{
    const char* program = std::getenv("TONARA_AUDIO_SERVER");
    return program && *program ? program : TONARA_AUDIO_SERVER_PROGRAM;
}

Result<std::shared_ptr<HALServerClient>> HALServerClient::connect(PortName service)
{
    PortName events = MACH_PORT_NULL;
    if (KernReturn status = allocate(Right::Receive, &events); status != KERN_SUCCESS) {
        (void)deallocate(service);
        return Error {"HALServerClient", status, std::string("no event port: ") + errorString(status)};
    }
    (void)setQueueLimit(events, MACH_PORT_QLIMIT_MAX);
    // The answer comes to a port of this call's own, gone when it returns. On
    // the thread's reply port an answer that came after the patience ran out
    // would wait there, and the thread's next wait for a reply of any kind (a
    // request's, a queue's synchronous dispatch) would take it for its own.
    PortName answers = MACH_PORT_NULL;
    if (KernReturn status = allocate(Right::Receive, &answers); status != KERN_SUCCESS) {
        (void)modRefs(events, Right::Receive, -1);
        (void)deallocate(service);
        return Error {"HALServerClient", status, std::string("no reply port: ") + errorString(status)};
    }
    PortMessage request;
    request.header.bits = machMsghBits(MACH_MSG_TYPE_COPY_SEND, MACH_MSG_TYPE_MAKE_SEND_ONCE) | MACH_MSGH_BITS_COMPLEX;
    request.header.size = sizeof request;
    request.header.remotePort = service;
    request.header.localPort = answers;
    request.header.id = wire::kConnect;
    request.body.descriptorCount = 1;
    request.port.name = events;
    request.port.disposition = MACH_MSG_TYPE_MAKE_SEND;
    KernReturn status = send(&request.header, kConnectPatience);
    (void)deallocate(service);
    alignas(8) uint8_t buffer[sizeof(PortMessage) + kMaximumTrailerSize] = {};
    auto* reply = reinterpret_cast<PortMessage*>(buffer);
    if (status == MACH_MSG_SUCCESS)
        status = receive(&reply->header, sizeof buffer, answers, kConnectPatience);
    // A late answer dies with the port, and the server ends the session it opened for it.
    (void)modRefs(answers, Right::Receive, -1);
    if (status != MACH_MSG_SUCCESS || reply->header.id != wire::kConnect + wire::kReplyOffset || reply->header.size != sizeof(PortMessage)
        || !(reply->header.bits & MACH_MSGH_BITS_COMPLEX) || reply->body.descriptorCount != 1
        || reply->port.disposition != MACH_MSG_TYPE_PORT_SEND || !isValidName(reply->port.name)) {
        (void)modRefs(events, Right::Receive, -1);
        if (status == MACH_MSG_SUCCESS && (reply->header.bits & MACH_MSGH_BITS_COMPLEX) && reply->body.descriptorCount == 1
            && isValidName(reply->port.name))
            (void)deallocate(reply->port.name);
        return Error {"HALServerClient", status ? status : KERN_FAILURE,
            std::string("the audio-system server did not take the connection: ") + (status ? errorString(status) : "a strange answer")};
    }
    auto client = std::make_shared<HALServerClient>(PassKey(), reply->port.name, events);
    client->m_eventThread = dispatch::Thread::start("HAL events", [raw = client.get()] { raw->receiveEvents(); });
    return client;
}

Result<std::shared_ptr<HALServerClient>> HALServerClient::join(const std::string& name, const std::string& worldPath, const std::string& program)
{
    // A server that is just ending, or one that another process started at the
    // same moment, is a reason to look again rather than to fail.
    Error last {"HALServerClient", 1, "the audio-system server could not be reached"};
    for (int attempt = 0; attempt < 3; ++attempt) {
        PortName service = MACH_PORT_NULL;
        if (bootstrapLookUp(name, &service) != BOOTSTRAP_SUCCESS) {
            if (program.empty())
                return Error {"HALServerClient", 2, "nobody serves \"" + name + "\", and no server program is known to start"};
            if (auto started = startServer(program, name, worldPath); !started)
                last = started.error();
            if (bootstrapLookUp(name, &service) != BOOTSTRAP_SUCCESS)
                continue;
        }
        auto client = connect(service);
        if (client)
            return client;
        last = client.error();
    }
    return last;
}

PortName HALServerClient::callReplyPort()
{
    return t_callReplyPort.get();
}

std::shared_ptr<HALServerClient> HALServerClient::disconnected()
{
    auto client = std::make_shared<HALServerClient>(PassKey(), MACH_PORT_NULL, MACH_PORT_NULL);
    *client->m_serverGone = true;
    return client;
}

HALServerClient::HALServerClient(PassKey, PortName session, PortName events)
    : m_session(session)
    , m_events(events)
    , m_listeners(std::make_unique<HALListenerRegistry>())
{
}

HALServerClient::~HALServerClient()
{
    std::vector<std::pair<AudioObjectID, AudioDeviceIOProcID>> procedures;
    {
        std::lock_guard lock(m_procedureLock);
        for (const auto& [id, procedure] : m_procedures)
            procedures.emplace_back(procedure->device, reinterpret_cast<AudioDeviceIOProcID>(id));
    }
    for (const auto& [device, procID] : procedures)
        (void)destroyIOProc(device, procID);
    // The event thread sees its port die and ends; the server sees the session's last sender go.
    if (isValidName(m_events))
        (void)modRefs(m_events, Right::Receive, -1);
    if (m_eventThread)
        m_eventThread->join();
    if (m_serverWatch)
        m_serverWatch->cancel();
    if (isValidName(m_session))
        (void)deallocate(m_session);
}

void HALServerClient::receiveEvents()
{
    alignas(8) uint8_t buffer[sizeof(MessageHeader) + 8 + 12 * wire::kMaxAddresses + kMaximumTrailerSize];
    auto* header = reinterpret_cast<MessageHeader*>(buffer);
    for (;;) {
        KernReturn status = receive(header, sizeof buffer, m_events, kWaitForever);
        if (status == MACH_RCV_TOO_LARGE)
            continue;
        if (status != MACH_MSG_SUCCESS)
            return;
        if (isValidName(header->remotePort))
            (void)deallocate(header->remotePort);
        auto notification = wire::decodeNotification(std::span<const uint8_t>(buffer, header->size));
        if (!notification)
            continue;
        if (notification->token) {
            m_listeners->deliver(notification->token, notification->addresses);
            continue;
        }
        std::lock_guard lock(m_markLock);
        m_heardMark = notification->objectID;
        m_markHeard.notify_all();
    }
}

std::optional<wire::Reply> HALServerClient::call(const wire::Request& request, PortName* region)
{
    if (request.payload.size() <= wire::kMaxPayload) {
        auto reply = callOnce(request, region);
        return reply ? joinPieces(std::move(*reply)) : std::nullopt;
    }
    if (request.payload.size() > wire::kMaxValue) {
        wire::Reply refused;
        refused.id = request.id + wire::kReplyOffset;
        refused.status = kAudioHardwareBadPropertySizeError;
        return refused;
    }
    std::lock_guard staging(m_stageLock);
    for (size_t offset = 0; offset < request.payload.size(); offset += wire::kMaxPayload) {
        wire::Request piece;
        piece.id = wire::kStagePayload;
        piece.value = offset == 0 ? 0 : 1;
        const size_t length = std::min<size_t>(request.payload.size() - offset, wire::kMaxPayload);
        piece.payload.assign(request.payload.begin() + ptrdiff_t(offset), request.payload.begin() + ptrdiff_t(offset + length));
        auto staged = callOnce(piece);
        if (!staged)
            return std::nullopt;
        if (staged->status != kAudioHardwareNoError) {
            staged->id = request.id + wire::kReplyOffset;
            return staged;
        }
    }
    wire::Request whole = request;
    whole.payload.clear();
    whole.flags |= wire::kStagedPayload;
    auto reply = callOnce(whole, region);
    return reply ? joinPieces(std::move(*reply)) : std::nullopt;
}

std::optional<wire::Reply> HALServerClient::joinPieces(wire::Reply reply)
{
    if (!(reply.flags & wire::kPieces))
        return reply;
    wire::Request next;
    next.id = wire::kTakePiece;
    next.value = SInt32(reply.value);
    reply.flags &= ~wire::kPieces;
    reply.value = 0;
    for (;;) {
        auto piece = callOnce(next);
        if (!piece)
            return std::nullopt;
        if (piece->status != kAudioHardwareNoError || reply.payload.size() + piece->payload.size() > wire::kMaxValue) {
            reply.status = kAudioHardwareUnspecifiedError;
            reply.payload.clear();
            return reply;
        }
        reply.payload.insert(reply.payload.end(), piece->payload.begin(), piece->payload.end());
        if (!(piece->flags & wire::kPieces) || piece->payload.empty())
            return reply;
    }
}

std::optional<wire::Reply> HALServerClient::callOnce(const wire::Request& request, PortName* region)
{
    if (*m_serverGone) {
        return std::nullopt;
    }
    const PortName replyPort = callReplyPort();
    if (replyPort == MACH_PORT_NULL)
        return std::nullopt;
    std::vector<uint8_t> bytes = wire::encode(request);
    MessageHeader header;
    std::memcpy(&header, bytes.data(), sizeof header);
    header.bits = machMsghBits(MACH_MSG_TYPE_COPY_SEND, MACH_MSG_TYPE_MAKE_SEND_ONCE);
    header.remotePort = m_session;
    header.localPort = replyPort;
    std::memcpy(bytes.data(), &header, sizeof header);
    // A server that reads no request for as long as it may take to answer one has stopped serving too.
    if (send(reinterpret_cast<const MessageHeader*>(bytes.data()), kReplyLook * kReplyLooks) != MACH_MSG_SUCCESS) {
        *m_serverGone = true;
        return std::nullopt;
    }
    std::vector<uint64_t> storage(512);
    int looks = 0;
    for (;;) {
        auto* reply = reinterpret_cast<MessageHeader*>(storage.data());
        const uint32_t capacity = uint32_t(storage.size() * sizeof(uint64_t));
        KernReturn status = receive(reply, capacity, replyPort, kReplyLook, ReceiveLarge::Yes);
        if (status == MACH_RCV_TOO_LARGE && reply->size <= wire::kMaxMessage) {
            storage.resize((size_t(reply->size) + kMaximumTrailerSize) / sizeof(uint64_t) + 1);
            continue;
        }
        if (status == MACH_RCV_TIMED_OUT && ++looks < kReplyLooks && !*m_serverGone && !isDeadName(m_session))
            continue;
        if (status != MACH_MSG_SUCCESS) {
            // The server keeps the right to answer: its answer dies with the port.
            if (status == MACH_RCV_TIMED_OUT)
                t_callReplyPort.drop();
            *m_serverGone = true;
            return std::nullopt;
        }
        if (reply->id == MACH_NOTIFY_SEND_ONCE) {
            // The server dropped the request's reply right: it has gone, or refused the request outright.
            *m_serverGone = true;
            return std::nullopt;
        }
        std::span<const uint8_t> message(reinterpret_cast<const uint8_t*>(reply), reply->size);
        std::vector<uint8_t> fields;
        if (reply->bits & MACH_MSGH_BITS_COMPLEX) {
            // A region's right, then the fields as they would follow a plain header.
            PortMessage carrier;
            if (message.size() < sizeof carrier)
                return std::nullopt;
            std::memcpy(&carrier, message.data(), sizeof carrier);
            const bool carriesRegion = region && carrier.body.descriptorCount == 1 && carrier.port.type == MACH_MSG_PORT_DESCRIPTOR
                && carrier.port.disposition == MACH_MSG_TYPE_PORT_SEND && isValidName(carrier.port.name);
            if (!carriesRegion) {
                if (carrier.body.descriptorCount == 1 && isValidName(carrier.port.name))
                    (void)deallocate(carrier.port.name);
                return std::nullopt;
            }
            *region = carrier.port.name;
            MessageHeader plain = carrier.header;
            plain.bits &= ~MACH_MSGH_BITS_COMPLEX;
            plain.size = uint32_t(message.size() - sizeof carrier + sizeof plain);
            fields.resize(plain.size);
            std::memcpy(fields.data(), &plain, sizeof plain);
            std::memcpy(fields.data() + sizeof plain, message.data() + sizeof carrier, message.size() - sizeof carrier);
            message = fields;
        }
        auto decoded = wire::decodeReply(message);
        if (!decoded || decoded->id != request.id + wire::kReplyOffset) {
            return std::nullopt;
        }
        return std::move(*decoded);
    }
}

bool HALServerClient::hasProperty(AudioObjectID objectID, const AudioObjectPropertyAddress& address)
{
    auto reply = call(requestFor(wire::kHasProperty, objectID, address));
    return reply && reply->value;
}

OSStatus HALServerClient::isPropertySettable(AudioObjectID objectID, const AudioObjectPropertyAddress& address, bool& settable)
{
    auto reply = call(requestFor(wire::kIsSettable, objectID, address));
    if (!reply)
        return kAudioHardwareNotRunningError;
    if (reply->status == kAudioHardwareNoError)
        settable = reply->value != 0;
    return reply->status;
}

OSStatus HALServerClient::getPropertyDataSize(AudioObjectID objectID, const AudioObjectPropertyAddress& address, UInt32 qualifierSize,
    const void* qualifier, UInt32& size)
{
    auto reply = call(requestFor(wire::kGetSize, objectID, address, qualifierSize, qualifier));
    if (!reply)
        return kAudioHardwareNotRunningError;
    if (reply->status == kAudioHardwareNoError)
        size = reply->size;
    return reply->status;
}

OSStatus HALServerClient::getPropertyData(AudioObjectID objectID, const AudioObjectPropertyAddress& address, UInt32 qualifierSize,
    const void* qualifier, UInt32& size, void* data)
{
    if (data && size >= sizeof(AudioValueTranslation) && isTranslation(objectID, address.mSelector, qualifierSize))
        return translate(objectID, address, size, data);
    wire::Request request = requestFor(wire::kGetData, objectID, address, qualifierSize, qualifier);
    if (size > wire::kMaxValue)
        size = wire::kMaxValue;
    request.size = size;
    if (!data)
        request.flags |= wire::kNullData;
    // A stream usage read names its procedure in the data's first bytes: the
    // server knows this process's procedures by its own numbers.
    const bool usage = data && address.mSelector == kFourCC("suse") && size >= kAudioHardwareIOProcStreamUsageHeaderSize;
    if (usage) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        request.payload.assign(bytes, bytes + kAudioHardwareIOProcStreamUsageHeaderSize);
        nameForServer(request.payload);
    }
    auto reply = call(request);
    if (usage && reply && reply->payload.size() >= sizeof(void*) && !(reply->flags & wire::kObjectPayload))
        std::memcpy(reply->payload.data(), data, sizeof(void*)); // the caller's own name for its procedure
    if (!reply)
        return kAudioHardwareNotRunningError;
    if (reply->status != kAudioHardwareNoError)
        return reply->status;
    // A caller that passed no buffer asked for nothing to be written: a server that answers with a value anyway is wrong.
    if (!data && (!reply->payload.empty() || (reply->flags & wire::kObjectPayload)))
        return kAudioHardwareUnspecifiedError;
    if (reply->flags & wire::kObjectPayload) {
        auto value = wire::unarchive(reply->payload);
        if (!value || size < sizeof(ObjectReference))
            return kAudioHardwareUnspecifiedError;
        ObjectReference reference = makeObjectReference(*value);
        std::memcpy(data, &reference, sizeof reference);
        size = sizeof reference;
        return kAudioHardwareNoError;
    }
    if (reply->payload.size() > size || reply->size != reply->payload.size())
        return kAudioHardwareUnspecifiedError;
    if (!reply->payload.empty())
        std::memcpy(data, reply->payload.data(), reply->payload.size());
    size = reply->size;
    return kAudioHardwareNoError;
}

void HALServerClient::nameForServer(std::vector<uint8_t>& usage)
{
    if (usage.size() < sizeof(uint64_t))
        return;
    uintptr_t named = 0;
    std::memcpy(&named, usage.data(), sizeof named);
    std::lock_guard lock(m_procedureLock);
    auto found = m_procedures.find(named);
    if (found == m_procedures.end())
        return;
    const uint64_t server = found->second->serverID;
    std::memcpy(usage.data(), &server, sizeof server);
}

OSStatus HALServerClient::translate(AudioObjectID objectID, const AudioObjectPropertyAddress& address, UInt32& size, void* data)
{
    AudioValueTranslation record;
    std::memcpy(&record, data, sizeof record);
    wire::Request request = requestFor(wire::kTranslate, objectID, address);
    request.value = SInt32(record.mInputDataSize);
    request.size = record.mOutputDataSize;
    if (!record.mInputData)
        request.flags |= wire::kNullInput;
    if (!record.mOutputData)
        request.flags |= wire::kNullOutput;
    const bool keyIsObject = address.mSelector != kFourCC("lscn");
    if (record.mInputData && keyIsObject && record.mInputDataSize == sizeof(ObjectReference)) {
        const foundation::Value* key = borrowObjectReference(record.mInputData);
        if (key) {
            auto archived = wire::archive(*key);
            if (!archived)
                return kAudioHardwareIllegalOperationError;
            request.payload = std::move(*archived);
            request.flags |= wire::kObjectPayload;
        }
    } else if (record.mInputData && record.mInputDataSize <= 8) {
        const auto* bytes = static_cast<const uint8_t*>(record.mInputData);
        request.payload.assign(bytes, bytes + record.mInputDataSize);
    } else {
        request.value = SInt32(std::min<UInt32>(record.mInputDataSize, 0x7FFFFFFF));
        request.flags |= wire::kNullInput; // more than a key holds: the HAL refuses it by its size alone
    }
    auto reply = call(request);
    if (!reply)
        return kAudioHardwareNotRunningError;
    if (reply->status != kAudioHardwareNoError)
        return reply->status;
    if (reply->flags & wire::kObjectPayload) {
        auto value = wire::unarchive(reply->payload);
        if (!value || !record.mOutputData || record.mOutputDataSize < sizeof(ObjectReference))
            return kAudioHardwareUnspecifiedError;
        ObjectReference reference = makeObjectReference(*value);
        std::memcpy(record.mOutputData, &reference, sizeof reference);
    } else if (!reply->payload.empty()) {
        if (!record.mOutputData || record.mOutputDataSize < reply->payload.size())
            return kAudioHardwareUnspecifiedError;
        std::memcpy(record.mOutputData, reply->payload.data(), reply->payload.size());
    }
    size = reply->size;
    return kAudioHardwareNoError;
}

OSStatus HALServerClient::setPropertyData(AudioObjectID objectID, const AudioObjectPropertyAddress& address, UInt32 qualifierSize,
    const void* qualifier, UInt32 size, const void* data)
{
    wire::Request request = requestFor(wire::kSetData, objectID, address, qualifierSize, qualifier);
    request.size = size;
    if (!data)
        request.flags |= wire::kNullData;
    else if (size <= wire::kMaxValue)
        request.payload.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    else
        return kAudioHardwareBadPropertySizeError;
    if (address.mSelector == kFourCC("suse"))
        nameForServer(request.payload);
    auto reply = call(request);
    if (reply && reply->status == wire::kNeedsObject) {
        // The property holds an object: the data is a reference to the caller's value.
        if (size != sizeof(ObjectReference))
            return kAudioHardwareBadPropertySizeError;
        const foundation::Value* value = borrowObjectReference(data);
        if (!value)
            return kAudioHardwareIllegalOperationError;
        auto archived = wire::archive(*value);
        if (!archived)
            return kAudioHardwareIllegalOperationError;
        request.payload = std::move(*archived);
        request.flags |= wire::kObjectPayload;
        reply = call(request);
    }
    if (!reply)
        return kAudioHardwareNotRunningError;
    return reply->status == wire::kNeedsObject ? kAudioHardwareIllegalOperationError : reply->status;
}

OSStatus HALServerClient::mirror(AudioObjectID objectID, const AudioObjectPropertyAddress& address, HALListenerRegistry::Token token)
{
    wire::Request request = requestFor(wire::kAddListener, objectID, address);
    request.value = SInt32(uint32_t(token));
    auto reply = call(request);
    const OSStatus status = reply ? reply->status : kAudioHardwareNotRunningError;
    if (status != kAudioHardwareNoError)
        (void)m_listeners->removeToken(token);
    return status;
}

void HALServerClient::unmirror(HALListenerRegistry::Token token)
{
    wire::Request request = requestFor(wire::kRemoveListener, 0, {});
    request.value = SInt32(uint32_t(token));
    (void)call(request);
}

void HALServerClient::whenServerGoes(std::shared_ptr<dispatch::Queue> queue, std::function<void()> handler)
{
    if (m_serverWatch || !isValidName(m_session))
        return;
    m_serverWatch = mach::MachSendSource::createDeadName(m_session, queue);
    if (!m_serverWatch)
        return;
    // Nothing of the client's but its flag: the handler may run while the client goes, and the handler's own
    // work (which may let the client go) runs apart from the source, which goes with the client.
    m_serverWatch->setEventHandler([gone = m_serverGone, queue, handler = std::move(handler)] {
        *gone = true;
        queue->async(handler);
    });
    m_serverWatch->resume();
}

void HALServerClient::takeListenersOf(HALServerClient& previous)
{
    for (const HALListenerRegistry::Listened& listened : m_listeners->takeAll(*previous.m_listeners)) {
        wire::Request request = requestFor(wire::kAddListener, listened.objectID, listened.address);
        request.value = SInt32(uint32_t(listened.token));
        // A server that went meanwhile refused nothing: the registration waits for the next one.
        if (auto reply = call(request); reply && reply->status != kAudioHardwareNoError)
            (void)m_listeners->removeToken(listened.token);
    }
    // Told by the client that takes them over from this one, when this server went too.
    if (connected())
        m_listeners->notify(kAudioObjectSystemObject, {{kFourCC("srst"), kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain}});
}

OSStatus HALServerClient::addListener(AudioObjectID objectID, const AudioObjectPropertyAddress& address,
    AudioObjectPropertyListenerProc proc, void* clientData)
{
    HALListenerRegistry::Token token = 0;
    if (OSStatus status = m_listeners->add(objectID, address, proc, clientData, &token))
        return status;
    return mirror(objectID, address, token);
}

OSStatus HALServerClient::removeListener(AudioObjectID objectID, const AudioObjectPropertyAddress& address,
    AudioObjectPropertyListenerProc proc, void* clientData)
{
    HALListenerRegistry::Token token = 0;
    const OSStatus status = m_listeners->remove(objectID, address, proc, clientData, &token);
    if (status == kAudioHardwareNoError)
        unmirror(token);
    return status;
}

OSStatus HALServerClient::addListenerBlock(AudioObjectID objectID, const AudioObjectPropertyAddress& address,
    std::shared_ptr<dispatch::Queue> queue, AudioObjectPropertyListenerBlock block)
{
    HALListenerRegistry::Token token = 0;
    if (OSStatus status = m_listeners->addBlock(objectID, address, std::move(queue), std::move(block), &token))
        return status;
    return mirror(objectID, address, token);
}

OSStatus HALServerClient::removeListenerBlock(AudioObjectID objectID, const AudioObjectPropertyAddress& address,
    const std::shared_ptr<dispatch::Queue>& queue, const AudioObjectPropertyListenerBlock& block)
{
    HALListenerRegistry::Token token = 0;
    const OSStatus status = m_listeners->removeBlock(objectID, address, queue, block, &token);
    if (status == kAudioHardwareNoError)
        unmirror(token);
    return status;
}

void HALServerClient::settleNotifications()
{
    const uint32_t mark = ++m_lastMark;
    if (call(requestFor(wire::kSync, mark, {}))) {
        // The server sent the mark after every notification it sent before: once
        // the mark is here, so is everything before it.
        std::unique_lock lock(m_markLock);
        m_markHeard.wait_for(lock, std::chrono::seconds(10), [&] { return *m_serverGone || int32_t(m_heardMark - mark) >= 0; });
    }
    m_listeners->settle();
}

void HALServerClient::prepareCycle(Procedure& procedure)
{
    // The server writes the sizes; they are held against our own layout before use.
    halio::RegionHeader& header = procedure.header();
    const halio::Layout& layout = procedure.layout;
    auto* base = static_cast<uint8_t*>(procedure.mapping);
    AudioBufferList* input = procedure.input();
    AudioBufferList* output = procedure.output();
    input->mNumberBuffers = layout.inputCount;
    output->mNumberBuffers = layout.outputCount;
    for (uint32_t index = 0; index < layout.inputCount; ++index) {
        const uint32_t bytes = uint32_t(std::min<uint64_t>(header.inputBytes[index], halio::Layout::capacity(layout.inputChannels[index])));
        input->mBuffers[index].mNumberChannels = layout.inputChannels[index];
        input->mBuffers[index].mDataByteSize = bytes;
        input->mBuffers[index].mData = bytes ? base + layout.inputOffset[index] : nullptr;
    }
    for (uint32_t index = 0; index < layout.outputCount; ++index) {
        const uint32_t bytes = uint32_t(std::min<uint64_t>(header.outputBytes[index], halio::Layout::capacity(layout.outputChannels[index])));
        output->mBuffers[index].mNumberChannels = layout.outputChannels[index];
        output->mBuffers[index].mDataByteSize = bytes;
        output->mBuffers[index].mData = bytes ? base + layout.outputOffset[index] : nullptr;
        if (bytes)
            std::memset(base + layout.outputOffset[index], 0, bytes);
    }
}

void HALServerClient::handToQueue(const std::shared_ptr<Procedure>& procedure, uint32_t number)
{
    // The cycle thread never waits for the queue: a queue busy elsewhere costs
    // this procedure its cycles, and a procedure destroyed from its own queue
    // does not wait on a thread that waits on that queue.
    procedure->queue->async([procedure, number] {
        Procedure& held = *procedure;
        {
            std::lock_guard running(held.running);
            halio::RegionHeader& header = held.header();
            // A cycle the server has moved past is missed: its buffers hold the next one's now.
            if (!held.closing.load(std::memory_order_acquire) && header.posted.load(std::memory_order_acquire) == number) {
                const AudioTimeStamp now = header.now;
                const AudioTimeStamp inputTime = header.inputTime;
                const AudioTimeStamp outputTime = header.outputTime;
                (*held.block)(&now, held.input(), &inputTime, held.output(), &outputTime);
                // Said before the answer: the IO thread looks a while for one from another processor.
                noteProcessor(header.processor);
                header.done.store(number, std::memory_order_release);
                halio::wakeAll(header.done);
            }
        }
        held.queued.store(false, std::memory_order_release);
    });
}

void HALServerClient::runCycles(const std::shared_ptr<Procedure>& held)
{
    // Everything a cycle needs was made before this thread started: no lock, no
    // allocation, but for the hand-over of a cycle to a block's queue.
    Procedure& procedure = *held;
    halio::RegionHeader& header = procedure.header();
    // A fresh region has posted nothing: a cycle posted before this thread first looks is still its own.
    uint32_t seen = 0;
    while (!procedure.closing.load(std::memory_order_acquire)) {
        halio::waitWhile(header.posted, seen, -1);
        const uint32_t number = header.posted.load(std::memory_order_acquire);
        if (procedure.closing.load(std::memory_order_acquire))
            return;
        if (number == seen)
            continue;
        seen = number;
        (void)procedure.starts.load(std::memory_order_acquire);
        if (procedure.block && procedure.queue) {
            // The queue still runs the cycle before: this one is missed, and the buffer lists stay the queue's.
            if (procedure.queued.exchange(true, std::memory_order_acq_rel))
                continue;
            prepareCycle(procedure);
            handToQueue(held, number);
            continue;
        }
        prepareCycle(procedure);
        const AudioTimeStamp now = header.now;
        const AudioTimeStamp inputTime = header.inputTime;
        const AudioTimeStamp outputTime = header.outputTime;
        if (procedure.block)
            (*procedure.block)(&now, procedure.input(), &inputTime, procedure.output(), &outputTime);
        else
            procedure.proc(procedure.device, &now, procedure.input(), &inputTime, procedure.output(), &outputTime, procedure.clientData);
        // Said before the answer: the IO thread looks a while for one from another processor.
        noteProcessor(header.processor);
        header.done.store(number, std::memory_order_release);
        halio::wakeAll(header.done);
    }
}

OSStatus HALServerClient::createProcedure(AudioObjectID device, std::shared_ptr<Procedure> procedure, AudioDeviceIOProcID* procID)
{
    wire::Request request = requestFor(wire::kCreateIOProc, device, {});
    PortName region = MACH_PORT_NULL;
    auto reply = call(request, &region);
    if (!reply)
        return kAudioHardwareNotRunningError;
    if (reply->status != kAudioHardwareNoError) {
        if (isValidName(region))
            (void)deallocate(region);
        return reply->status;
    }
    if (!isValidName(region))
        return kAudioHardwareUnspecifiedError;
    const KernReturn mapped = mapMemoryEntry(region, &procedure->mapping, &procedure->size);
    (void)deallocate(region);
    if (mapped != KERN_SUCCESS)
        return kAudioHardwareUnspecifiedError;
    // The region's layout is the server's claim: it must fit the mapping.
    auto layout = procedure->size >= sizeof(halio::RegionHeader) ? halio::layoutOfHeader(procedure->header(), procedure->size) : std::nullopt;
    auto release = [&] {
        wire::Request destroy = requestFor(wire::kDestroyIOProc, device, {});
        destroy.value = SInt32(reply->value);
        (void)call(destroy);
        (void)unmapMemoryEntry(procedure->mapping, procedure->size);
        procedure->mapping = nullptr;
    };
    if (!layout) {
        release();
        return kAudioHardwareUnspecifiedError;
    }
    procedure->device = device;
    procedure->serverID = reply->value;
    procedure->layout = *layout;
    procedure->inputList = bufferListStorage(layout->inputCount);
    procedure->outputList = bufferListStorage(layout->outputCount);
    procedure->thread = std::thread([held = std::weak_ptr<Procedure>(procedure)] {
        // The server's IO thread waits for this one's cycle within its budget: it
        // is real-time work, as the server's own, one step below the thread that
        // drives it. At normal priority a loaded machine made it miss cycles.
        enterRealTimeIO(kCycleThreadPriority);
        // Joined before its holders let the procedure go, so the lock always succeeds.
        if (auto procedure = held.lock())
            runCycles(procedure);
    });
    // Identifiers are unique in the process, so that one client never takes another's for its own.
    static std::atomic<uintptr_t> s_lastProcedure {0x10};
    std::lock_guard lock(m_procedureLock);
    const uintptr_t id = s_lastProcedure++;
    m_procedures[id] = std::move(procedure);
    *procID = reinterpret_cast<AudioDeviceIOProcID>(id);
    return kAudioHardwareNoError;
}

OSStatus HALServerClient::createIOProc(AudioObjectID device, AudioDeviceIOProc proc, void* clientData, AudioDeviceIOProcID* procID)
{
    if (!procID || !proc)
        return kAudioHardwareIllegalOperationError;
    auto procedure = std::make_shared<Procedure>();
    procedure->proc = proc;
    procedure->clientData = clientData;
    return createProcedure(device, std::move(procedure), procID);
}

OSStatus HALServerClient::createIOBlock(AudioDeviceIOProcID* procID, AudioObjectID device, std::shared_ptr<dispatch::Queue> queue,
    AudioDeviceIOBlock block)
{
    if (!procID || !block || !*block)
        return kAudioHardwareIllegalOperationError;
    auto procedure = std::make_shared<Procedure>();
    procedure->block = std::move(block);
    procedure->queue = std::move(queue);
    return createProcedure(device, std::move(procedure), procID);
}

OSStatus HALServerClient::destroyIOProc(AudioObjectID device, AudioDeviceIOProcID procID)
{
    std::shared_ptr<Procedure> procedure;
    {
        std::lock_guard lock(m_procedureLock);
        auto found = m_procedures.find(reinterpret_cast<uintptr_t>(procID));
        if (found == m_procedures.end() || found->second->device != device)
            return kAudioHardwareIllegalOperationError;
        procedure = std::move(found->second);
        m_procedures.erase(found);
    }
    wire::Request request = requestFor(wire::kDestroyIOProc, device, {});
    request.value = SInt32(procedure->serverID);
    auto reply = call(request);
    procedure->closing = true;
    procedure->header().posted.fetch_add(1, std::memory_order_release);
    halio::wakeAll(procedure->header().posted);
    procedure->thread.join();
    // A block its queue is running now finishes before this returns; one still
    // queued sees the procedure closing and does not run. On the block's own
    // queue nothing of ours runs beside this call.
    if (procedure->queue && !procedure->queue->isCurrent()) {
        std::lock_guard waited(procedure->running);
    }
    return reply ? reply->status : kAudioHardwareNoError;
}

OSStatus HALServerClient::startIO(AudioObjectID device, AudioDeviceIOProcID procID)
{
    wire::Request request = requestFor(wire::kStartIO, device, {});
    if (procID) {
        std::lock_guard lock(m_procedureLock);
        auto found = m_procedures.find(reinterpret_cast<uintptr_t>(procID));
        if (found == m_procedures.end() || found->second->device != device)
            return kAudioHardwareIllegalOperationError;
        request.value = SInt32(found->second->serverID);
        found->second->starts.fetch_add(1, std::memory_order_release);
    }
    auto reply = call(request);
    return reply ? reply->status : kAudioHardwareNotRunningError;
}

OSStatus HALServerClient::stopIO(AudioObjectID device, AudioDeviceIOProcID procID)
{
    wire::Request request = requestFor(wire::kStopIO, device, {});
    if (procID) {
        std::lock_guard lock(m_procedureLock);
        auto found = m_procedures.find(reinterpret_cast<uintptr_t>(procID));
        if (found == m_procedures.end() || found->second->device != device)
            return kAudioHardwareIllegalOperationError;
        request.value = SInt32(found->second->serverID);
    }
    auto reply = call(request);
    return reply ? reply->status : kAudioHardwareNotRunningError;
}

OSStatus HALServerClient::createProcessTap(const TapDescription& tap, std::string_view deviceUID, AudioObjectID* tapID)
{
    if (!tapID)
        return kAudioHardwareIllegalOperationError;
    nlohmann::json entry = {{"uid", tap.uid}, {"channels", tap.format.mChannelsPerFrame}};
    if (tap.format.mSampleRate > 0)
        entry["sampleRate"] = tap.format.mSampleRate;
    if (tap.description)
        entry["description"] = *tap.description;
    const std::string text = entry.dump();
    wire::Request request = requestFor(wire::kCreateTap, 0, {}, UInt32(deviceUID.size()), deviceUID.data());
    if (text.size() > wire::kMaxValue || deviceUID.size() > wire::kMaxQualifier)
        return kAudioHardwareIllegalOperationError;
    request.payload.assign(text.begin(), text.end());
    auto reply = call(request);
    if (!reply)
        return kAudioHardwareNotRunningError;
    if (reply->status == kAudioHardwareNoError)
        *tapID = reply->value;
    return reply->status;
}

OSStatus HALServerClient::destroyProcessTap(AudioObjectID tap)
{
    auto reply = call(requestFor(wire::kDestroyTap, tap, {}));
    return reply ? reply->status : kAudioHardwareNotRunningError;
}

OSStatus HALServerClient::createAggregateDevice(const foundation::Dictionary& description, unsigned channelDelay, AudioObjectID* device)
{
    if (!device)
        return kAudioHardwareIllegalOperationError;
    auto archived = wire::archive(foundation::Value(description));
    if (!archived)
        return kAudioHardwareIllegalOperationError;
    wire::Request request = requestFor(wire::kCreateAggregate, 0, {});
    request.payload = std::move(*archived);
    request.value = SInt32(std::min(channelDelay, 64u));
    auto reply = call(request);
    if (!reply)
        return kAudioHardwareNotRunningError;
    if (reply->status == kAudioHardwareNoError)
        *device = reply->value;
    return reply->status;
}

OSStatus HALServerClient::destroyAggregateDevice(AudioObjectID device)
{
    auto reply = call(requestFor(wire::kDestroyAggregate, device, {}));
    return reply ? reply->status : kAudioHardwareNotRunningError;
}

void HALServerClient::setRecording(AudioObjectID device, bool recording)
{
    wire::Request request = requestFor(wire::kSetRecording, device, {});
    request.value = recording ? 1 : 0;
    (void)call(request);
}

std::vector<RecordedCycle> HALServerClient::takeRecording(AudioObjectID device)
{
    // The recording comes in pieces of one run of bytes; it is decoded whole.
    std::vector<uint8_t> bytes;
    for (;;) {
        auto reply = call(requestFor(wire::kTakeRecording, device, {}));
        if (!reply || reply->status != kAudioHardwareNoError)
            return {};
        if (bytes.size() + reply->payload.size() > wire::kMaxRecording)
            return {};
        bytes.insert(bytes.end(), reply->payload.begin(), reply->payload.end());
        if (!(reply->flags & wire::kMore) || reply->payload.empty())
            break;
    }
    auto cycles = wire::decodeCycles(bytes);
    if (!cycles)
        return {};
    return std::move(*cycles);
}

void HALServerClient::setProcessRunning(AudioObjectID process, bool runningInput, bool runningOutput)
{
    wire::Request request = requestFor(wire::kSetProcessRunning, process, {});
    request.value = (runningInput ? 1 : 0) | (runningOutput ? 2 : 0);
    (void)call(request);
}

std::vector<Float32> HALServerClient::renderPlayback(AudioObjectID device, std::span<const AudioObjectID> processes, bool leavingOutMuted,
    uint32_t frames, uint64_t firstFrame, double sampleRate)
{
    if (frames > kMaxRenderedFrames || processes.size() > wire::kMaxRenderedProcesses || !(sampleRate > 0) || !std::isfinite(sampleRate))
        return {};
    wire::Request request = requestFor(wire::kRenderPlayback, device, {});
    request.size = frames;
    if (leavingOutMuted)
        request.flags |= wire::kLeavingOutMuted;
    request.payload = wire::encode(wire::PlaybackRender {firstFrame, sampleRate, {processes.begin(), processes.end()}});
    auto reply = call(request);
    // The samples are the server's claim: exactly the frames asked for, or none.
    if (!reply || reply->status != kAudioHardwareNoError || reply->payload.size() != size_t(frames) * sizeof(Float32))
        return {};
    std::vector<Float32> samples(frames);
    if (frames)
        std::memcpy(samples.data(), reply->payload.data(), reply->payload.size());
    return samples;
}

Result<AudioObjectID> HALServerClient::addDriverDevice(std::string_view device)
{
    wire::Request request = requestFor(wire::kAddDriverDevice, 0, {});
    if (device.size() > wire::kMaxValue)
        return Error {"HALServerClient", 3, "the device's description is larger than the wire carries"};
    request.payload.assign(device.begin(), device.end());
    auto reply = call(request);
    if (!reply)
        return Error {"HALServerClient", 4, "the audio-system server has gone"};
    if (reply->status != kAudioHardwareNoError)
        return Error {"HAL", reply->status, std::string(reply->payload.begin(), reply->payload.end())};
    return AudioObjectID(reply->value);
}

bool HALServerClient::removeDriverDevice(std::string_view uid)
{
    wire::Request request = requestFor(wire::kRemoveDriverDevice, 0, {});
    request.payload.assign(uid.begin(), uid.end());
    auto reply = call(request);
    return reply && reply->value;
}

void HALServerClient::setDriverProperty(AudioObjectID objectID, const AudioObjectPropertyAddress& address, StoredProperty property)
{
    wire::Request request = requestFor(wire::kSetDriverProperty, objectID, address);
    if (property.object) {
        auto archived = wire::archive(*property.object);
        if (!archived)
            return;
        request.payload = std::move(*archived);
        request.flags |= wire::kObjectPayload;
    } else {
        request.payload = std::move(property.bytes);
    }
    if (property.settable)
        request.flags |= wire::kSettable;
    request.value = property.writeStatus;
    (void)call(request);
}

} // namespace platform::coreaudio
