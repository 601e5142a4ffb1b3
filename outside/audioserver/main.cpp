// tonara-audio-server: serves one simulated audio world to every process of the user, until the last one has gone.
#include "HDXDriftResampler.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/CoreAudio/HALServer.h"
#include "platform/CoreAudio/HALServerClient.h"
#include "platform/CoreAudio/PipeWireSystem.h"
#include "platform/Mach/Bootstrap.h"
#include "platform/System/SessionGroup.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

namespace {

constexpr int kUsageError = 2;
// A server nobody connects to (its starter died first) does not stay.
constexpr time_t kIdleSeconds = 10;

constexpr const char* kUsage
    = "usage: tonara-audio-server [--world FILE | --pipewire] [--bootstrap-name NAME] [--ready-fd FD]\n"
      "       tonara-audio-server --help\n"
      "\n"
      "Serves the simulated audio world in FILE (else $TONARA_AUDIO_WORLD, else the shipped world)\n"
      "under NAME (else $TONARA_AUDIO_SERVER_NAME, else org.tonara.audio-system) until its last\n"
      "client has gone, no client came for 10 seconds, or SIGTERM, SIGINT or SIGHUP.\n"
      "  --pipewire     serve the machine's PipeWire graph instead of a simulated world\n"
      "  --ready-fd FD  an open descriptor that gets \"ready\" once the name is served\n"
      "\n"
      "A server on the graph starts a copy of itself with --link-guard FD, which makes again, should\n"
      "the server end without doing it, the links its muting taps took from the applications' streams.\n";

int usageError(const std::string& message)
{
    std::fprintf(stderr, "tonara-audio-server: %s; try --help\n", message.c_str());
    return kUsageError;
}

} // namespace

int main(int argc, char** argv)
{
    // Started by a lowered test or build, the server and its guard (sessions of their own) stay lowered.
    platform::system::lowerSessionGroupToNiceValue();
    std::string world = platform::coreaudio::HAL::defaultWorldPath();
    std::string name = platform::coreaudio::HALServerClient::serverName();
    int readyFd = -1;
    bool pipewire = false;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (argument == "--pipewire") {
            pipewire = true;
            continue;
        }
        if (argument == "--link-guard" && index + 1 < argc) {
            int fd = -1;
            const std::string_view value = argv[++index];
            auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), fd);
            if (error != std::errc() || end != value.data() + value.size() || fd < 0 || fcntl(fd, F_GETFD) < 0)
                return usageError("--link-guard needs the number of an open file descriptor");
            return platform::coreaudio::PipeWireSystem::guardLinks(fd);
        }
        if (argument != "--world" && argument != "--bootstrap-name" && argument != "--ready-fd")
            return usageError("unknown argument \"" + std::string(argument) + "\"");
        if (index + 1 == argc)
            return usageError(std::string(argument) + " needs a value");
        const std::string_view value = argv[++index];
        if (argument == "--world") {
            world = value;
        } else if (argument == "--bootstrap-name") {
            name = value;
        } else {
            auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), readyFd);
            if (error != std::errc() || end != value.data() + value.size() || readyFd < 0 || fcntl(readyFd, F_GETFD) < 0)
                return usageError("--ready-fd needs the number of an open file descriptor, not \"" + std::string(value) + "\"");
        }
    }

    // Blocked before any thread starts, so that only the wait below takes them.
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGUSR1})
        sigaddset(&signals, signal);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // This process is the world: its own calls never go to a server, least of all itself.
    setenv("TONARA_AUDIO_SYSTEM", "world", 1);
    // Whoever started us hears why we cannot serve, as well as standard error.
    auto fail = [&](const std::string& message) {
        std::fprintf(stderr, "tonara-audio-server: %s\n", message.c_str());
        if (readyFd >= 0)
            (void)!write(readyFd, message.data(), message.size());
        return 1;
    };
    auto hal = pipewire ? platform::Result<std::shared_ptr<platform::coreaudio::HAL>>(platform::coreaudio::HAL::create())
                        : platform::coreaudio::HAL::createFromFile(world);
    if (!hal)
        return fail(hal.error().message);
    platform::coreaudio::HAL::setCurrent(*hal);
    // The graph fills the empty world before the name is served, so a first client sees the machine's devices.
    std::unique_ptr<platform::coreaudio::PipeWireSystem> graph;
    platform::coreaudio::PipeWireSystem::Options graphOptions;
    graphOptions.guard = "/proc/self/exe";
    // An aggregate's sub-device or tap on another of the graph's drivers is read through the engine's resampler.
    if (pipewire)
        HDXDriftResampler::install();
    if (pipewire && !(graph = platform::coreaudio::PipeWireSystem::start(*hal, graphOptions)))
        return fail("cannot start a PipeWire client");
    const pid_t self = getpid();
    platform::coreaudio::HALServer::Options options {name, [self] { kill(self, SIGUSR1); }};
    // How long a cycle waits for a client's IO procedure: tests on a loaded machine give more.
    if (const char* budget = std::getenv("TONARA_AUDIO_SERVER_IO_BUDGET_MS")) {
        int milliseconds = 0;
        auto [end, error] = std::from_chars(budget, budget + std::strlen(budget), milliseconds);
        if (error == std::errc() && *end == 0 && milliseconds > 0 && milliseconds <= 10000)
            options.ioBudget = std::chrono::milliseconds(milliseconds);
    }
    auto server = platform::coreaudio::HALServer::start(*hal, options);
    if (!server)
        return fail(server.error().message);
    if (readyFd >= 0) {
        (void)!write(readyFd, "ready\n", 6);
        close(readyFd);
    }
    for (;;) {
        const timespec idle {kIdleSeconds, 0};
        const int received = sigtimedwait(&signals, nullptr, &idle);
        if (received < 0 && errno == EINTR)
            continue;
        // The last client's going, or nobody in a while: end unless someone came meanwhile.
        if ((received == SIGUSR1 || received < 0) && server.value()->clientCount() > 0)
            continue;
        break;
    }
    server.value()->stop();
    graph.reset();
    platform::coreaudio::HAL::setCurrent(nullptr);
    return 0;
}
