// RenderRoundTripBench: one block rendered in another process and brought back, over Mach messages and over
// the shared area, beside a raw socketpair round trip of the same bytes.
//
// The block is 512 stereo frames of floats (4 KiB), what a host's render
// thread sends per buffer. The peer applies a gain, as a unit would, and the
// socket peer echoes what it reads. vs_socketpair is the socket's time over
// the channel's: 1 is as fast as the raw socket.
#include "VLAUMessagePort.h"

#include "bench/BenchmarkRatios.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Mach/tests/RemoteTestSupport.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kChannels = 2;
constexpr int32_t kFrames = 512;

int renderRole(const std::string& name)
{
    auto receiver = VLAUMessagePortRecieve::initWithPortName(name);
    if (!receiver)
        return 2;
    receiver->resume([](float* samples, int32_t channels, int32_t frames, double) {
        for (int32_t i = 0; i < channels * frames; ++i)
            samples[i] *= 0.5f;
    });
    RemoteTestSupport::signalReady();
    for (;;)
        pause();
}

int socketRole(const std::string& fd)
{
    const int socket = std::stoi(fd);
    RemoteTestSupport::signalReady();
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const ssize_t got = recv(socket, buffer.data(), buffer.size(), 0);
        if (got <= 0)
            return 0;
        if (send(socket, buffer.data(), size_t(got), MSG_NOSIGNAL) != got)
            return 1;
    }
}

void socketRoundTrip(benchmark::State& state)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair) != 0) {
        state.SkipWithError("no socket pair");
        return;
    }
    fcntl(pair[0], F_SETFD, FD_CLOEXEC);
    RemoteTestSupport::Peer peer("socket", std::to_string(pair[1]));
    close(pair[1]);
    if (!peer.ready()) {
        close(pair[0]);
        state.SkipWithError("no peer");
        return;
    }
    std::vector<float> block(size_t(kChannels * kFrames), 0.25f);
    const size_t bytes = block.size() * sizeof(float);
    for (auto _ : state) {
        if (send(pair[0], block.data(), bytes, 0) != ssize_t(bytes) || recv(pair[0], block.data(), bytes, 0) != ssize_t(bytes)) {
            state.SkipWithError("round trip failed");
            break;
        }
    }
    close(pair[0]);
}

void channelRoundTrip(benchmark::State& state, bool shared)
{
    static RemoteTestSupport::Directory directory;
    const std::string name = std::string("bench.render.") + (shared ? "shared" : "messages");
    RemoteTestSupport::Peer peer("render", name);
    auto sender = peer.ready() ? VLAUMessagePortSend::initWithPortName(name) : nullptr;
    if (!sender) {
        state.SkipWithError("no peer");
        return;
    }
    if (shared) {
        const auto limit = platform::dispatch::clock_control::realNow() + std::chrono::seconds(10);
        if (!sender->enableSharedRendering()) {
            state.SkipWithError("no shared area");
            return;
        }
        while (!sender->isSharedRenderingReady() && platform::dispatch::clock_control::realNow() < limit)
            std::this_thread::yield();
    }
    std::vector<float> block(size_t(kChannels * kFrames), 0.25f);
    for (auto _ : state) {
        // Kept at a level that stays a normal float however often it is halved.
        block[0] = 0.25f;
        if (!sender->sendMessageWithTimeoutSeconds(1, block.data(), kChannels, kFrames, 48000)) {
            state.SkipWithError("round trip failed");
            break;
        }
    }
    sender->invalidate();
}

} // namespace

int main(int argc, char** argv)
{
    RemoteTestSupport::runRoleIfAsked({{"render", renderRole}, {"socket", socketRole}});
    // The reference first: a ratio needs the reference timed before it.
    benchmark::RegisterBenchmark("socketpair/512", socketRoundTrip)->UseRealTime();
    benchmark::RegisterBenchmark("messages/512", [](benchmark::State& state) { channelRoundTrip(state, false); })->UseRealTime();
    benchmark::RegisterBenchmark("shared/512", [](benchmark::State& state) { channelRoundTrip(state, true); })->UseRealTime();
    return tonara::bench::runWithRatios(argc, argv, [](const std::string& run) -> tonara::bench::Reference {
        if (run.starts_with("socketpair"))
            return {};
        return {"socketpair/512/real_time", "socketpair"};
    }, tonara::bench::RatioClock::Real);
}
