// MessagePortRoundTripBench: one request and its reply between two message ports of one process, beside a raw
// socketpair round trip of a message as long as the request.
//
// vs_socketpair is the socketpair's time over the port's: what the JSON carrier, the main-queue hand-offs, the
// receive tasks and the reply matching cost on top of moving the bytes. Both wait on other threads, so the ratio
// is of real time. switches counts the process's context switches a round trip: each thread woken and put to
// sleep again is one, so it counts the hand-offs whatever the machine's cores happen to cost to wake.
//
// With one_core:1 every thread of the process runs on the core the benchmark started on: a hand-off then costs a
// switch on a busy core rather than waking an idle one, which otherwise weighs on the port's chain of threads,
// each idle for most of a round trip, more than on the socketpair's two.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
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

// Every thread of the process, and so every thread they start, on one core while it lives (with one_core:1).
class OneCore {
public:
    explicit OneCore(bool pin)
    {
        if (!pin || sched_getaffinity(0, sizeof m_saved, &m_saved) != 0)
            return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        m_pinned = setAll(one);
    }
    ~OneCore()
    {
        if (m_pinned)
            (void)setAll(m_saved);
    }
    OneCore(const OneCore&) = delete;
    OneCore& operator=(const OneCore&) = delete;

private:
    static bool setAll(const cpu_set_t& set)
    {
        DIR* tasks = opendir("/proc/self/task");
        if (!tasks)
            return false;
        bool all = true;
        while (dirent* entry = readdir(tasks)) {
            if (entry->d_name[0] == '.')
                continue;
            all = sched_setaffinity(pid_t(std::atoi(entry->d_name)), sizeof set, &set) == 0 && all;
        }
        closedir(tasks);
        return all;
    }

    cpu_set_t m_saved {};
    bool m_pinned = false;
};

// The process's context switches since it started, voluntary or not, over all its threads.
long contextSwitches()
{
    rusage usage {};
    (void)getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

void countSwitches(benchmark::State& state, long before)
{
    state.counters["switches"] = benchmark::Counter(double(contextSwitches() - before), benchmark::Counter::kAvgIterations);
}

void BM_socketpair(benchmark::State& state)
{
    OneCore core(state.range(0) != 0);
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
    const long switches = contextSwitches();
    for (auto _ : state) {
        if (send(pair[0], message.data(), message.size(), MSG_NOSIGNAL) < 0 || recv(pair[0], reply.data(), reply.size(), 0) <= 0) {
            state.SkipWithError("round trip failed");
            break;
        }
    }
    countSwitches(state, switches);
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
    OneCore core(state.range(0) != 0);
    BootstrapFolder folder;
    const std::string appName = RLYNewPortName();
    const std::string serviceName = RLYNewPortName();
    auto app = Port::create(appName, serviceName, nullptr, nullptr);
    auto service = Port::create(serviceName, appName, nullptr, [](Question q) { return answer(std::move(q)); });
    auto linkApp = runTask(setUp, app);
    auto linkService = runTask(setUp, service);
    pumpUntil([&] { return linkApp.isFinished() && linkService.isFinished(); });
    const long switches = contextSwitches();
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
    countSwitches(state, switches);
    app->invalidate();
    service->invalidate();
}

} // namespace

// The reference first: a ratio needs the reference timed before it.
BENCHMARK(BM_socketpair)->ArgName("one_core")->Arg(0)->Arg(1)->UseRealTime();
BENCHMARK(BM_messagePort)->ArgName("one_core")->Arg(0)->Arg(1)->UseRealTime();

int main(int argc, char** argv)
{
    return tonara::bench::runWithRatios(argc, argv, [](const std::string& run) -> tonara::bench::Reference {
        const std::string port = "BM_messagePort";
        if (!run.starts_with(port))
            return {};
        return {"BM_socketpair" + run.substr(port.size()), "socketpair"};
    }, tonara::bench::RatioClock::Real);
}
