// GraphBufferThroughputBench: buffers per second of the graph receiver family (6001) from this process to a receiver
// in another, beside a socketpair between the same two processes carrying a packet of the same bytes.
#include "../BenchmarkRatios.h"

#include "KSAudiodWire.h"
#include "KSGraphReceiverClient.h"
#include "KSGraphReceiverServer.h"

#include "platform/Mach/Bootstrap.h"
#include "platform/Mach/Mach.h"
#include "platform/Mach/tests/RemoteTestSupport.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

using namespace platform::mach;

namespace {

// Samples are counted over both channels: 512 frames are 1024 floats, or 4096 bytes.
constexpr uint32_t kChannels = 2;
// Long enough for a receiver that is merely busy, short enough to end a run whose receiver is gone.
constexpr uint32_t kSendTimeoutMilliseconds = 5000;

// Decodes and releases every buffer, as a receiver server does, without handing it on.
class CountingTarget final : public KSGraphReceiverServing {
public:
    int32_t senderStateDidUpdate() override { return 0; }
    int32_t processSenderIOBuffer(const KSGraphReceiverBuffer6001&, std::span<const float> samples) override
    {
        // Reads a single sample, so the cost per buffer hardly depends on its length; an empty
        // span adds zero.
        m_sum += samples.empty() ? 0 : samples[0];
        return 0;
    }

private:
    float m_sum = 0;
};

// Body of the receiving process: checks the name in, then decodes one message at a time. It ends
// with 1 if the name can't be taken, and with 0 once a receive fails or 20 seconds pass without a
// message.
int graphReceiverRole(const std::string& name)
{
    PortName port = MACH_PORT_NULL;
    if (bootstrapCheckIn(name, &port) != BOOTSTRAP_SUCCESS)
        return 1;
    // Ready is signalled only after the check-in, because the sender looks the name up as soon as
    // the peer is ready.
    RemoteTestSupport::signalReady();
    CountingTarget target;
    alignas(8) std::byte buffer[512];
    for (;;) {
        auto* header = reinterpret_cast<MessageHeader*>(buffer);
        if (receive(header, sizeof buffer, port, std::chrono::nanoseconds(std::chrono::seconds(20))) != KERN_SUCCESS)
            return 0;
        // Only the size given in the header is decoded, not the whole buffer, which may hold
        // remains of an earlier message.
        auto bytes = std::span(reinterpret_cast<const uint8_t*>(buffer), header->size);
        KSServedReply reply;
        (void)KSGraphReceiver_server(bytes, target, reply);
        (void)reply.deliver(bytes);
    }
}

// Drains packets until recv returns 0, when the sender has closed its end, or an error. The 1 MiB
// buffer exceeds the largest packet, 4096 * 2 * 4 = 32768 bytes plus the fixed part, so none is
// cut short.
int socketReceiverRole(const std::string& name)
{
    int fd = std::stoi(name);
    RemoteTestSupport::signalReady();
    std::vector<std::byte> packet(1 << 20);
    while (recv(fd, packet.data(), packet.size(), 0) > 0) { }
    return 0;
}

void setRates(benchmark::State& state, uint32_t frames)
{
    // kIsRate divides the iteration count by the elapsed time. The byte count below covers samples
    // only, without the message's fixed part.
    state.counters["buffers_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * kChannels * frames * sizeof(float));
}

void socketpairBuffers(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair) != 0)
        return state.SkipWithError("no socket pair");
    // Keeps the sending end out of the peer's program. If the peer held a copy, closing it here
    // would never end the peer's recv loop.
    fcntl(pair[0], F_SETFD, FD_CLOEXEC);
    RemoteTestSupport::Peer peer("socket", std::to_string(pair[1]));
    // With this copy closed, the peer holds the only receiving end, so its death makes send fail
    // instead of blocking on a full queue.
    close(pair[1]);
    if (!peer.ready()) {
        close(pair[0]);
        return state.SkipWithError("no peer");
    }
    // The same bytes a 6001 message carries: its fixed part and the samples.
    std::vector<std::byte> packet(sizeof(KSGraphReceiverBuffer6001) + kChannels * frames * sizeof(float));
    for (auto _ : state) {
        // Nothing is sent back; once the socket's queue is full, send blocks and the loop runs at
        // the receiver's pace. MSG_NOSIGNAL turns a vanished peer into an error return instead of
        // a SIGPIPE that would kill the benchmark.
        if (send(pair[0], packet.data(), packet.size(), MSG_NOSIGNAL) != ssize_t(packet.size())) {
            state.SkipWithError("send failed");
            break;
        }
    }
    setRates(state, frames);
    close(pair[0]);
}

void graphBuffers(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    // Static, because the library may call this function several times while it settles the
    // iteration count; the directory is made once, before the first peer.
    static RemoteTestSupport::Directory directory;
    const std::string name = "bench.graph." + std::to_string(frames);
    RemoteTestSupport::Peer peer("graph", name);
    PortName port = MACH_PORT_NULL;
    if (!peer.ready() || bootstrapLookUp(name, &port) != BOOTSTRAP_SUCCESS)
        return state.SkipWithError("no peer");
    std::vector<float> samples(kChannels * frames, 0.25f);
    uint64_t hostTime = 0;
    for (auto _ : state) {
        ++hostTime;
        // The times advance by one buffer per send: with 512 frames they are 512, 1024, 1536. The
        // timeout turns a stuck receiver into a failed run.
        if (KSGraphReceiverProcessSenderIOBuffer(port, samples.data(), uint32_t(samples.size()), hostTime,
                int64_t(hostTime) * frames, kChannels, frames, 48000, kSendTimeoutMilliseconds)
            != KERN_SUCCESS) {
            state.SkipWithError("send failed");
            break;
        }
    }
    setRates(state, frames);
    (void)deallocate(port);
}

} // namespace

int main(int argc, char** argv)
{
    // Comes before any registration, so that a process started as a peer takes up its role instead
    // of running the benchmarks.
    RemoteTestSupport::runRoleIfAsked({{"graph", graphReceiverRole}, {"socket", socketReceiverRole}});
    for (int frames : {64, 512, 4096}) {
        // The reference first: a ratio needs the reference timed before it.
        benchmark::RegisterBenchmark("socketpair", socketpairBuffers)->Arg(frames)->UseRealTime();
        benchmark::RegisterBenchmark("graph_6001", graphBuffers)->Arg(frames)->UseRealTime();
    }
    return tonara::bench::runWithRatios(argc, argv, [](const std::string& run) -> tonara::bench::Reference {
        const std::string graph = "graph_6001/";
        if (!run.starts_with(graph))
            return {};
        // Each size is compared with the socket run of the same size: "graph_6001/512/real_time"
        // keeps its tail and becomes "socketpair/512/real_time".
        return {"socketpair/" + run.substr(graph.size()), "socketpair"};
    }, tonara::bench::RatioClock::Real);
}
