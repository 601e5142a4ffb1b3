// TapDriver: the 5000/5200/5201 exchange with a tap's process and the IO cycles through the shared area.
#include "TapDriver.h"

#include "Archive.h"
#include "Links.h"
#include "TapWire.h"

#include "platform/Foundation/Array.h"
#include "platform/Foundation/Value.h"
#include "platform/Mach/Mach.h"
#include "platform/Mach/RemoteMemoryEntry.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

using namespace platform::mach;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace orbaudiod {

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kLastSequence = 2147483646;
constexpr auto kPatience = 10s;
constexpr int64_t kFirstSampleTime = 4096;
constexpr uint32_t kMaximumChannels = 1024;
constexpr uint32_t kMaximumFrames = 16384;

// The area's header, as the tap IO buffer's layout fixes it.
struct AreaHeader {
    uint32_t channelCount;
    uint32_t frameCount;
    double sampleRate;
    uint32_t inputOffset;
    uint32_t outputOffset;
    int64_t inputSampleTime;
    int64_t outputSampleTime;
    uint8_t reserved[88];
};
static_assert(sizeof(AreaHeader) == 128);

// The test signal: a different sine on each channel, a function of the frame alone.
float testSample(int64_t frame, uint32_t channel)
{
    return frame < 0 ? 0.0f : float(0.25 * std::sin(2 * M_PI * double(frame) * (channel + 1) / 193.0));
}

Answer answerWith(const Dictionary& reply)
{
    Answer answer;
    answer.data = archive(reply);
    return answer;
}

Answer failed(const std::string& message)
{
    Answer answer;
    answer.data = errorReply(message);
    return answer;
}

std::optional<uint32_t> countOf(const Dictionary& dictionary, std::string_view key, uint32_t maximum, uint32_t absent)
{
    const Value* value = dictionary.find(key);
    if (!value)
        return absent;
    std::optional<int64_t> count = value->number() ? value->integerValue() : std::nullopt;
    if (!count || *count < 0 || *count > int64_t(maximum))
        return std::nullopt;
    return uint32_t(*count);
}

// One request and its reply on a reply port of the run's own.
class Exchange {
public:
    Exchange()
    {
        if (allocate(Right::Receive, &m_reply) != KERN_SUCCESS)
            m_reply = MACH_PORT_NULL;
    }
    ~Exchange()
    {
        if (isValidName(m_reply))
            (void)modRefs(m_reply, Right::Receive, -1);
    }
    PortName replyPort() const { return m_reply; }

    // The reply's bytes (without the trailer), or nothing when sending or waiting failed.
    std::optional<std::span<const uint8_t>> call(const std::vector<uint8_t>& request)
    {
        if (!isValidName(m_reply) || send(reinterpret_cast<const MessageHeader*>(request.data()), kPatience) != KERN_SUCCESS)
            return std::nullopt;
        auto* header = reinterpret_cast<MessageHeader*>(m_buffer);
        if (receive(header, sizeof m_buffer, m_reply, kPatience) != KERN_SUCCESS)
            return std::nullopt;
        return std::span<const uint8_t>(m_buffer, std::min<size_t>(header->size, sizeof m_buffer));
    }

private:
    PortName m_reply = MACH_PORT_NULL;
    alignas(8) uint8_t m_buffer[256] = {};
};

// The daemon's half of one IO context: its rights and the area it made.
class ContextRun {
public:
    ContextRun(tapwire::CreatedIOContext created) : m_server(created.serverPort), m_signal(created.signalPort) { }
    ~ContextRun()
    {
        if (m_area)
            (void)unmapMemoryEntry(m_area, m_size);
        for (PortName port : {m_entry, m_server, m_signal}) {
            if (isValidName(port))
                (void)deallocate(port);
        }
    }

    std::optional<std::string> start(Exchange& exchange, uint32_t channels, uint32_t frames, double rate)
    {
        const uint64_t block = (uint64_t(channels) * frames * sizeof(float) + 127) / 128 * 128;
        const uint64_t wanted = sizeof(AreaHeader) + 2 * block;
        void* address = nullptr;
        if (makeMemoryEntry(wanted, &m_entry) != KERN_SUCCESS || mapMemoryEntry(m_entry, &address, &m_size) != KERN_SUCCESS)
            return "shared memory not available";
        m_area = static_cast<uint8_t*>(address);
        header() = AreaHeader {channels, frames, rate, uint32_t(sizeof(AreaHeader)), uint32_t(sizeof(AreaHeader) + block), 0, 0, {}};
        auto reply = exchange.call(tapwire::startRequest(m_server, exchange.replyPort(), m_entry, m_size));
        std::optional<int32_t> code = reply ? tapwire::readStatusReply(*reply, tapwire::kStart) : std::nullopt;
        if (!code || *code != 0)
            return "start not answered";
        return std::nullopt;
    }

    // One cycle; false when the context did not answer it in time.
    bool cycle(uint32_t sequenceNumber, int64_t sampleTime)
    {
        AreaHeader& area = header();
        float* input = reinterpret_cast<float*>(m_area + area.inputOffset);
        for (uint32_t frame = 0; frame < area.frameCount; ++frame) {
            for (uint32_t channel = 0; channel < area.channelCount; ++channel)
                input[size_t(frame) * area.channelCount + channel] = testSample(sampleTime - kFirstSampleTime + frame, channel);
        }
        __atomic_store_n(&area.inputSampleTime, sampleTime, __ATOMIC_RELEASE);
        MessageHeader signal = tapwire::signal(m_signal, sequenceNumber);
        if (send(&signal, kPatience) != KERN_SUCCESS)
            return false;
        const auto until = std::chrono::steady_clock::now() + kPatience;
        while (__atomic_load_n(&area.outputSampleTime, __ATOMIC_ACQUIRE) != sampleTime) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(20us);
        }
        return true;
    }

    // Whether the cycle's output is its input `latency` frames earlier, times `gain`.
    bool outputMatches(int64_t sampleTime, double gain, uint32_t latency)
    {
        AreaHeader& area = header();
        const float* output = reinterpret_cast<const float*>(m_area + area.outputOffset);
        for (uint32_t frame = 0; frame < area.frameCount; ++frame) {
            for (uint32_t channel = 0; channel < area.channelCount; ++channel) {
                const int64_t source = sampleTime - kFirstSampleTime + frame - latency;
                const double expected = gain * testSample(source, channel);
                if (std::abs(output[size_t(frame) * area.channelCount + channel] - expected) > 1e-5)
                    return false;
            }
        }
        return true;
    }

    bool stop(Exchange& exchange)
    {
        auto reply = exchange.call(tapwire::stopRequest(m_server, exchange.replyPort()));
        return reply && tapwire::readStatusReply(*reply, tapwire::kStop) == 0;
    }

private:
    AreaHeader& header() { return *reinterpret_cast<AreaHeader*>(m_area); }

    PortName m_server;
    PortName m_signal;
    PortName m_entry = MACH_PORT_NULL;
    uint8_t* m_area = nullptr;
    uint64_t m_size = 0;
};

Answer drive(PortName tapPort, const Dictionary& command)
{
    const Value* context = command.find("context");
    if (!context || !context->dictionary())
        return failed("context not valid");
    const Dictionary& config = *context->dictionary();
    std::optional<uint32_t> channels = countOf(config, "channels", kMaximumChannels, 0);
    std::optional<uint32_t> frames = countOf(config, "frames", kMaximumFrames, 0);
    const Value* rateValue = config.find("rate");
    const double rate = rateValue && rateValue->number() ? rateValue->doubleValue().value_or(0) : 0;
    std::optional<uint32_t> cycles = countOf(command, "cycles", 1 << 20, 1);
    std::optional<uint32_t> latency = countOf(command, "latency", kMaximumFrames, 0);
    std::optional<uint32_t> sequence = countOf(command, "firstSequence", kLastSequence, 1);
    const Value* gainValue = command.find("gain");
    const double gain = gainValue && gainValue->number() ? gainValue->doubleValue().value_or(1) : 1;
    if (!channels || !*channels || !frames || !*frames || !cycles || !latency || !sequence || !*sequence)
        return failed("command not valid");

    Exchange exchange;
    const std::vector<uint8_t> body = archive(Dictionary {{"config", *context}});
    auto reply = exchange.call(tapwire::createIOContextRequest(tapPort, exchange.replyPort(), body));
    if (!reply)
        return failed("tap not answering");
    tapwire::CreateReply created = tapwire::readCreateReply(*reply);
    if (!created.created)
        return failed(created.failure);
    ContextRun run(*created.created);
    std::optional<Dictionary> answer = tapwire::readReplyArchive(created.created->archive);
    if (!created.created->archive.empty())
        (void)vmDeallocate(const_cast<uint8_t*>(created.created->archive.data()), created.created->archive.size());
    if (!answer)
        return failed("reply not valid");
    if (const Value* error = answer->find("error"))
        return answerWith(Dictionary {{"error", *error}});
    if (std::optional<std::string> failure = run.start(exchange, *channels, *frames, rate))
        return failed(*failure);

    uint32_t matched = 0;
    int64_t firstMismatch = -1;
    uint32_t number = *sequence;
    uint32_t done = 0;
    for (; done < *cycles; ++done) {
        const int64_t sampleTime = kFirstSampleTime + int64_t(done) * *frames;
        if (!run.cycle(number, sampleTime))
            break;
        if (run.outputMatches(sampleTime, gain, *latency))
            ++matched;
        else if (firstMismatch < 0)
            firstMismatch = done;
        number = number >= kLastSequence ? 1 : number + 1;
    }
    const bool stopped = run.stop(exchange);
    return answerWith(Dictionary {
        {"cycles", int64_t(done)},
        {"matched", int64_t(matched)},
        {"firstMismatch", firstMismatch},
        {"lastSequence", int64_t(done ? (number == 1 ? kLastSequence : number - 1) : 0)},
        {"stopped", stopped},
    });
}

} // namespace

std::optional<Answer> TapDriver::control(const Dictionary& command, Links& links)
{
    const Value* name = command.find("command");
    if (!name || !name->string() || *name->string() != "driveTap")
        return std::nullopt;
    const Value* uid = command.find("uid");
    PortName port = uid && uid->string() ? links.tapPort(*uid->string()) : MACH_PORT_NULL;
    if (!isValidName(port))
        return failed("tap not found");
    return drive(port, command);
}

} // namespace orbaudiod
