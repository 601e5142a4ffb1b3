// TapContextRun: the 5000/5200/5201 exchange with a tap's process and the IO cycles through the shared area.
#include "TapContextRun.h"

#include "Archive.h"
#include "TapWire.h"

#include "platform/Mach/Mach.h"
#include "platform/Mach/RemoteMemoryEntry.h"

#include <algorithm>
#include <span>
#include <thread>
#include <vector>

using namespace platform::mach;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace orbaudiod {

namespace {

using namespace std::chrono_literals;

// Applies to the send and to the wait for the reply separately, so one call() can take up to 20
// seconds and open(), with its two exchanges, up to 40.
constexpr auto kExchangePatience = 10s;

// The area's header, as the tap IO buffer's layout fixes it.
struct TapAreaHeader {
    uint32_t channelCount;
    uint32_t frameCount;
    double sampleRate;
    uint32_t inputOffset;
    uint32_t outputOffset;
    int64_t inputSampleTime;
    int64_t outputSampleTime;
    uint8_t reserved[88];
};
// The named fields take 40 bytes and the reserved ones 88. The sample blocks start right behind
// the header, so a change in its size would shift them.
static_assert(sizeof(TapAreaHeader) == 128);

TapAreaHeader& headerOf(uint8_t* area)
{
    return *reinterpret_cast<TapAreaHeader*>(area);
}

} // namespace

// One request and its reply on a reply port of the run's own, and the context's rights.
struct TapContextRun::Ports {
    // Holds every right of one context from the moment it is received, so open() can return early
    // at any step and the destructor gives back whatever was obtained.
    PortName reply = MACH_PORT_NULL;
    PortName server = MACH_PORT_NULL;
    PortName signal = MACH_PORT_NULL;
    PortName entry = MACH_PORT_NULL;
    // Aligned because it is read as a message header. It also bounds the reply size, and the span
    // call() returns points into it, so the next call overwrites an earlier reply.
    alignas(8) uint8_t buffer[256] = {};

    Ports()
    {
        if (allocate(Right::Receive, &reply) != KERN_SUCCESS)
            reply = MACH_PORT_NULL;
    }
    ~Ports()
    {
        for (PortName port : {entry, server, signal}) {
            if (isValidName(port))
                (void)deallocate(port);
        }
        // A receive right isn't dropped by deallocate(); lowering its reference count destroys the
        // port.
        if (isValidName(reply))
            (void)modRefs(reply, Right::Receive, -1);
    }

    // The reply's bytes (without the trailer), or nothing when sending or waiting failed.
    std::optional<std::span<const uint8_t>> call(const std::vector<uint8_t>& request)
    {
        if (!isValidName(reply) || send(reinterpret_cast<const MessageHeader*>(request.data()), kExchangePatience) != KERN_SUCCESS)
            return std::nullopt;
        auto* header = reinterpret_cast<MessageHeader*>(buffer);
        if (receive(header, sizeof buffer, reply, kExchangePatience) != KERN_SUCCESS)
            return std::nullopt;
        return std::span<const uint8_t>(buffer, std::min<size_t>(header->size, sizeof buffer));
    }
};

TapContextRun::Opened TapContextRun::open(PortName tapPort, const Value& context, uint32_t channels, uint32_t frames, double rate)
{
    Opened opened;
    if (channels == 0 || channels > kMaximumChannels || frames == 0 || frames > kMaximumFrames) {
        opened.failure = "command not valid";
        return opened;
    }
    auto ports = std::make_unique<Ports>();
    const std::vector<uint8_t> body = archive(Dictionary {{"config", context}});
    auto reply = ports->call(tapwire::createIOContextRequest(tapPort, ports->reply, body));
    if (!reply) {
        opened.failure = "tap not answering";
        return opened;
    }
    tapwire::CreateReply created = tapwire::readCreateReply(*reply);
    if (!created.created) {
        opened.failure = created.failure;
        return opened;
    }
    // Stored before anything else is checked, so that the returns below release both rights
    // through Ports.
    ports->server = created.created->serverPort;
    ports->signal = created.created->signalPort;
    // The archive is parsed before its memory is given back on the next lines; the bytes can't be
    // read after that.
    std::optional<Dictionary> answer = tapwire::readReplyArchive(created.created->archive);
    if (!created.created->archive.empty())
        (void)vmDeallocate(const_cast<uint8_t*>(created.created->archive.data()), created.created->archive.size());
    if (!answer) {
        opened.failure = "reply not valid";
        return opened;
    }
    // The client's refusal is passed on as it was sent, apart from the daemon's own failure texts,
    // and no area is made for it.
    if (const Value* error = answer->find("error")) {
        opened.clientError = *error;
        return opened;
    }
    // The run owns the ports from here. If start() fails, destroying the run unmaps the area and
    // gives up the rights.
    auto run = std::make_unique<TapContextRun>(std::move(ports), channels, frames);
    if (std::optional<std::string> failure = run->start(rate)) {
        opened.failure = *failure;
        return opened;
    }
    opened.run = std::move(run);
    return opened;
}

TapContextRun::TapContextRun(std::unique_ptr<Ports> ports, uint32_t channels, uint32_t frames)
    : m_ports(std::move(ports))
    , m_channels(channels)
    , m_frames(frames)
{
}

TapContextRun::~TapContextRun()
{
    if (m_area)
        (void)unmapMemoryEntry(m_area, m_size);
}

std::optional<std::string> TapContextRun::start(double rate)
{
    // Rounds a block up to a multiple of 128 bytes. One channel of 100 frames needs 400 bytes and
    // gets 512, which puts the output at 128 + 512 = 640 in an area of 1152. The largest block is
    // 64 MiB, so the header's 32-bit offsets can hold it.
    const uint64_t block = (uint64_t(m_channels) * m_frames * sizeof(float) + 127) / 128 * 128;
    const uint64_t wanted = sizeof(TapAreaHeader) + 2 * block;
    void* address = nullptr;
    if (makeMemoryEntry(wanted, &m_ports->entry) != KERN_SUCCESS || mapMemoryEntry(m_ports->entry, &address, &m_size) != KERN_SUCCESS)
        return "shared memory not available";
    m_area = static_cast<uint8_t*>(address);
    // Filled in before the start request passes the entry on, so the tap's process finds the
    // layout in place. Both sample times begin at 0.
    headerOf(m_area) = TapAreaHeader {
        m_channels, m_frames, rate, uint32_t(sizeof(TapAreaHeader)), uint32_t(sizeof(TapAreaHeader) + block), 0, 0, {}};
    auto reply = m_ports->call(tapwire::startRequest(m_ports->server, m_ports->reply, m_ports->entry, m_size));
    std::optional<int32_t> code = reply ? tapwire::readStatusReply(*reply, tapwire::kStart) : std::nullopt;
    if (!code || *code != 0)
        return "start not answered";
    return std::nullopt;
}

float* TapContextRun::input()
{
    return reinterpret_cast<float*>(m_area + headerOf(m_area).inputOffset);
}

const float* TapContextRun::output() const
{
    return reinterpret_cast<const float*>(m_area + headerOf(m_area).outputOffset);
}

bool TapContextRun::cycle(uint32_t sequenceNumber, int64_t sampleTime, std::chrono::nanoseconds patience)
{
    TapAreaHeader& area = headerOf(m_area);
    // The release store comes after the caller's input samples, so a reader that acquires this
    // time also sees them. The time must differ from the one already in outputSampleTime, 0 at
    // first, or the wait below ends at once.
    __atomic_store_n(&area.inputSampleTime, sampleTime, __ATOMIC_RELEASE);
    MessageHeader signal = tapwire::signal(m_ports->signal, sequenceNumber);
    if (send(&signal, patience) != KERN_SUCCESS)
        return false;
    // Counted from after the send, which has the same limit of its own, so a cycle can last about
    // twice the patience.
    const auto until = std::chrono::steady_clock::now() + patience;
    // The acquire load keeps reads of the output block from moving ahead of the matching time, so
    // the output is read only after this returns true.
    while (__atomic_load_n(&area.outputSampleTime, __ATOMIC_ACQUIRE) != sampleTime) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(20us);
    }
    return true;
}

bool TapContextRun::stop()
{
    auto reply = m_ports->call(tapwire::stopRequest(m_ports->server, m_ports->reply));
    // True only for a reply with status 0. Rights and area stay until the run is destroyed.
    return reply && tapwire::readStatusReply(*reply, tapwire::kStop) == 0;
}

} // namespace orbaudiod
