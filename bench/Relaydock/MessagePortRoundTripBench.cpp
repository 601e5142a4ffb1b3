// MessagePortRoundTripBench: one request and its reply between two message ports of one process, beside a raw
// socketpair round trip of a message as long as the request.
//
// vs_socketpair is the socketpair's time over the port's: what the JSON carrier, the main-queue hand-offs, the
// receive tasks and the reply matching cost on top of moving the bytes. Both wait on other threads, so the ratio
// is of real time.
#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "MessagePortTestSupport.h"
#include "RLYMessagePort.h"
#include "bench/BenchmarkRatios.h"
#include "platform/Concurrency/Concurrency.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/MessagePort/MessagePort.h"

using namespace message_port_test;
using namespace platform::concurrency;

namespace {

using Port = RLYMessagePort<Question>;

const Question kQuestion{"how long does a round trip take?"};

size_t requestBytes()
{
    const std::string payload = RLYWireCoding<Question>::encode(kQuestion);
    return IPCMessage::withData(std::vector<uint8_t>(payload.begin(), payload.end())).json().size();
}

void pumpUntil(const std::function<bool()>& done)
{
    auto& loop = platform::dispatch::RunLoop::main();
    while (!done())
        (void)loop.runInMode(platform::dispatch::RunLoop::kDefaultMode,
            platform::dispatch::MonotonicClock::now() + std::chrono::milliseconds(50), true);
}

void BM_socketpair(benchmark::State& state)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        state.SkipWithError("no socket pair");
        return;
    }
    std::thread echo([fd = pair[1]] {
        std::vector<uint8_t> buffer(platform::messageport::kMaxMessageBytes);
        for (;;) {
            ssize_t length = recv(fd, buffer.data(), buffer.size(), 0);
            if (length <= 0 || send(fd, buffer.data(), size_t(length), MSG_NOSIGNAL) != length)
                return;
        }
    });
    std::vector<uint8_t> message(requestBytes(), 'q');
    std::vector<uint8_t> reply(platform::messageport::kMaxMessageBytes);
    for (auto _ : state) {
        if (send(pair[0], message.data(), message.size(), MSG_NOSIGNAL) < 0 || recv(pair[0], reply.data(), reply.size(), 0) <= 0) {
            state.SkipWithError("round trip failed");
            break;
        }
    }
    shutdown(pair[0], SHUT_RDWR);
    echo.join();
    close(pair[0]);
    close(pair[1]);
}

Async<std::optional<std::string>> answer(Question question)
{
    co_return RLYWireCoding<Answer>::encode(Answer{question.text});
}

Async<void> setUp(std::shared_ptr<Port> port)
{
    co_await port->setupRemotePort();
}

Async<Answer> ask(std::shared_ptr<Port> port)
{
    co_return co_await port->sendMessage<Answer>(kQuestion, 5.0);
}

void BM_messagePort(benchmark::State& state)
{
    BootstrapFolder folder;
    const std::string appName = RLYNewPortName();
    const std::string serviceName = RLYNewPortName();
    auto app = Port::create(appName, serviceName, nullptr, nullptr);
    auto service = Port::create(serviceName, appName, nullptr, [](Question q) { return answer(std::move(q)); });
    auto linkApp = runTask(setUp, app);
    auto linkService = runTask(setUp, service);
    pumpUntil([&] { return linkApp.isFinished() && linkService.isFinished(); });
    for (auto _ : state) {
        auto task = runTask(ask, app);
        pumpUntil([&] { return task.isFinished(); });
        try {
            benchmark::DoNotOptimize(task.result());
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            break;
        }
    }
    app->invalidate();
    service->invalidate();
}

} // namespace

// The reference first: a ratio needs the reference timed before it.
BENCHMARK(BM_socketpair)->UseRealTime();
BENCHMARK(BM_messagePort)->UseRealTime();

int main(int argc, char** argv)
{
    return tonara::bench::runWithRatios(argc, argv, [](const std::string& run) -> tonara::bench::Reference {
        const std::string port = "BM_messagePort";
        if (!run.starts_with(port))
            return {};
        return {"BM_socketpair" + run.substr(port.size()), "socketpair"};
    }, tonara::bench::RatioClock::Real);
}
