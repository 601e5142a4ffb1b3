// TapCycleRoundTripBench: one IO cycle of a tap as the daemon runs it (input block and sample time written, the
// signal sent, the output block's sample time awaited) with the tap IO context in another process, beside a
// socketpair round trip of the same bytes to that process and back.
#include "../BenchmarkRatios.h"

#include "HDXBuffer.h"
#include "HDXChannelMap.h"
#include "HDXDeviceReference.h"
#include "HDXRemoteIOBuffer.h"
#include "HDXTap.h"
#include "HDXTapIOContext.h"

#include "Archive.h"
#include "Links/TapWire.h"

#include "platform/Mach/Bootstrap.h"
#include "platform/Mach/Mach.h"
#include "platform/Mach/tests/RemoteTestSupport.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace platform::mach;
using platform::foundation::Dictionary;

namespace {

// The same executable serves as the benchmark and as its peers: main offers tapRole and echoRole
// before it registers anything, and the benchmarks start them by role name with one string
// argument. The tap run looks the peer's port up by name, has it create an IO context, hands it a
// memory entry for a shared buffer and starts it. From then on a cycle sends a single message, the
// signal, while samples and sample times pass through the shared buffer. The reference run moves a
// packet of the same payload over a socket pair instead.
constexpr uint32_t kChannels = 2;

// Makes contexts whose block only applies a gain in place, so the tap's own work stays small
// beside the exchange being timed.
class GainDelegate final : public HDXTapDelegate {
public:
    std::shared_ptr<HDXTapIOContext> tapCreateIOContext(
        const std::shared_ptr<HDXTap>& tap, const HDXTapIOContextConfig& config) override
    {
        return HDXTapIOContext::initWithTap(tap, config, nullptr, [](int64_t, HDXBuffer& buffer) { buffer.applyGain(0.5f); });
    }
};

// The tap's process: a tap served on a port checked in under `name`.
int tapRole(const std::string& name)
{
    PortName port = MACH_PORT_NULL;
    if (bootstrapCheckIn(name, &port) != BOOTSTRAP_SUCCESS)
        return 1;
    HDXTapConfig config;
    config.setFrameCount(0);
    auto tap = HDXTap::initWithConfig(config);
    // The function doesn't return after this, so these locals keep the delegate and the tap alive
    // as long as the process.
    auto delegate = std::make_shared<GainDelegate>();
    tap->setDelegate(delegate);
    tap->connect(port);
    // Signalled only once the name is checked in and the tap connected, because the benchmark
    // looks the name up and sends its create request as soon as the peer is ready.
    RemoteTestSupport::signalReady();
    // Served until the benchmark ends this process.
    for (;;)
        pause();
}

// `name` is here the decimal number of an inherited descriptor, the benchmark's pair[1].
int echoRole(const std::string& name)
{
    int fd = std::stoi(name);
    RemoteTestSupport::signalReady();
    std::vector<std::byte> packet(1 << 20);
    for (;;) {
        ssize_t got = recv(fd, packet.data(), packet.size(), 0);
        // A result of 0 means the benchmark closed its end, which is how this process is told to
        // finish. MSG_NOSIGNAL turns a send to a closed end into an error instead of SIGPIPE.
        if (got <= 0 || send(fd, packet.data(), size_t(got), MSG_NOSIGNAL) != got)
            return 0;
    }
}

// A request and its reply on a port of the benchmark's own.
std::optional<std::span<const uint8_t>> call(PortName reply, const std::vector<uint8_t>& request, uint8_t (&buffer)[256])
{
    if (send(reinterpret_cast<const MessageHeader*>(request.data()), Timeout(std::chrono::seconds(5))) != KERN_SUCCESS)
        return std::nullopt;
    auto* header = reinterpret_cast<MessageHeader*>(buffer);
    if (receive(header, sizeof buffer, reply, Timeout(std::chrono::seconds(5))) != KERN_SUCCESS)
        return std::nullopt;
    // The span views the caller's buffer, so its contents last only until that buffer is used for
    // another call.
    return std::span<const uint8_t>(buffer, header->size);
}

void socketpairRoundTrip(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair) != 0)
        return state.SkipWithError("no socket pair");
    // Only this end closes on exec. If the peer inherited a copy, its recv would not see the end
    // of the connection when the benchmark closes; pair[1] must stay open across exec for its
    // number to mean anything there.
    fcntl(pair[0], F_SETFD, FD_CLOEXEC);
    RemoteTestSupport::Peer peer("echo", std::to_string(pair[1]));
    // With this copy gone the peer holds the other end alone, so its death makes the benchmark's
    // recv return instead of block.
    close(pair[1]);
    if (!peer.ready()) {
        close(pair[0]);
        return state.SkipWithError("no peer");
    }
    // One cycle's input block out, its output block back.
    std::vector<std::byte> packet(kChannels * frames * sizeof(float) + sizeof(int64_t));
    for (auto _ : state) {
        // SOCK_SEQPACKET keeps message boundaries, so one recv yields a whole packet: at 128
        // frames, 2 * 128 * 4 + 8 = 1032 bytes.
        if (send(pair[0], packet.data(), packet.size(), MSG_NOSIGNAL) != ssize_t(packet.size())
            || recv(pair[0], packet.data(), packet.size(), 0) != ssize_t(packet.size())) {
            state.SkipWithError("round trip failed");
            break;
        }
    }
    close(pair[0]);
}

void tapCycleRoundTrip(benchmark::State& state)
{
    const uint32_t frames = uint32_t(state.range(0));
    // The benchmark library enters this function several times; being static, the directory is
    // made once, before the first tap peer starts.
    static RemoteTestSupport::Directory directory;
    const std::string name = "bench.tap." + std::to_string(frames);
    RemoteTestSupport::Peer peer("tap", name);
    PortName tapPort = MACH_PORT_NULL;
    PortName reply = MACH_PORT_NULL;
    if (!peer.ready() || bootstrapLookUp(name, &tapPort) != BOOTSTRAP_SUCCESS
        || allocate(Right::Receive, &reply) != KERN_SUCCESS)
        return state.SkipWithError("no peer");

    const Dictionary context {
        {"vn", 1}, {"channels", kChannels}, {"map", HDXChannelMap::create({}, true)->archive()},
        {"device", HDXDeviceReference::initWithDeviceUID("BuiltInSpeakerDevice", false)->string()},
        {"frames", frames}, {"mute", "never"}, {"processes", platform::foundation::Array {}}, {"rate", 48000.0},
        {"uid", "BENCH"}, {"variety", "application"},
    };
    // Aligned because call() reads the reply in place as a MessageHeader.
    alignas(8) uint8_t buffer[256];
    auto created = call(reply, orbaudiod::tapwire::createIOContextRequest(tapPort, reply, orbaudiod::archive(Dictionary {{"config", context}})), buffer);
    auto read = created ? orbaudiod::tapwire::readCreateReply(*created) : orbaudiod::tapwire::CreateReply {};
    auto area = HDXRemoteIOBuffer::initWithChannelCount(kChannels, frames);
    if (!read.created || !area)
        return state.SkipWithError("no IO context");
    (void)vmDeallocate(const_cast<uint8_t*>(read.created->archive.data()), read.created->archive.size());
    area->setSampleRate(48000);
    uint64_t size = 0;
    PortName entry = area->makeMemoryEntry(&size);
    auto started = call(reply, orbaudiod::tapwire::startRequest(read.created->serverPort, reply, entry, size), buffer);
    (void)deallocate(entry);
    if (!started)
        return state.SkipWithError("no start");

    auto input = HDXBuffer::create(kChannels, frames, 48000, true);
    int64_t sampleTime = 0;
    uint32_t sequence = 0;
    const int64_t* answered = &area->header()->outputSampleTime;
    for (auto _ : state) {
        // A new time for each cycle keeps the previous answer from ending the wait: at 512 frames
        // the loop waits for 512, then 1024, and not for 0.
        sampleTime += frames;
        // Runs from 1 to 2147483646 and then returns to 1, so 0 is not sent and the value stays
        // positive as a signed 32-bit number.
        sequence = sequence >= 2147483646 ? 1 : sequence + 1;
        // The block has to be in the shared buffer before the signal goes out, since the signal is
        // what sets the other process to work on it.
        area->writeBuffer(input.get(), sampleTime, kAudioObjectPropertyScopeInput);
        MessageHeader signal = orbaudiod::tapwire::signal(read.created->signalPort, sequence);
        if (send(&signal, Timeout(std::chrono::seconds(5))) != KERN_SUCCESS) {
            state.SkipWithError("signal failed");
            break;
        }
        // Spinning spares this thread a sleep and wake-up that would count in the cycle. The
        // atomic load makes the loop reread memory another process changes.
        while (__atomic_load_n(answered, __ATOMIC_ACQUIRE) != sampleTime) { }
    }
    (void)call(reply, orbaudiod::tapwire::stopRequest(read.created->serverPort, reply), buffer);
    for (PortName port : {read.created->serverPort, read.created->signalPort, tapPort})
        (void)deallocate(port);
    (void)modRefs(reply, Right::Receive, -1);
}

} // namespace

int main(int argc, char** argv)
{
    // Must come first, so that a process started as a peer takes up its role instead of running
    // benchmarks.
    RemoteTestSupport::runRoleIfAsked({{"tap", tapRole}, {"echo", echoRole}});
    for (int frames : {128, 512, 4096}) {
        // The reference first: a ratio needs the reference timed before it.
        benchmark::RegisterBenchmark("socketpair_round_trip", socketpairRoundTrip)->Arg(frames)->UseRealTime();
        // Timed by the wall clock, as in the reference, because part of the cycle runs in the
        // other process and this one's CPU time would miss it.
        benchmark::RegisterBenchmark("tap_cycle", tapCycleRoundTrip)->Arg(frames)->UseRealTime();
    }
    return tonara::bench::runWithRatios(argc, argv, [](const std::string& run) -> tonara::bench::Reference {
        const std::string tap = "tap_cycle/";
        if (!run.starts_with(tap))
            return {};
        // The text after the prefix is carried over, so tap_cycle/512 is compared with
        // socketpair_round_trip/512.
        return {"socketpair_round_trip/" + run.substr(tap.size()), "socketpair"};
    }, tonara::bench::RatioClock::Real);
}
