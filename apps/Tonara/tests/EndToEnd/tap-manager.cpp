// tonara-test-tap-manager: the engine's tap manager of one application in a process of its own, as the application
// runs it, steered from standard input, for tests that end that process as they please.
//
//     tonara-test-tap-manager BUNDLE-ID
//
// Prints "ready" once the daemon stand-in answers and the manager runs at full volume, then answers each line of
// standard input with "ok" or "error ...": "volume V" sets its model's volume, "players UID" plays what it taps on
// the output UID, "players default" on the devices the application plays on. At the input's end it lets the
// manager go and ends.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "apps/Tonara/demo/TapSteps.h"

namespace {

// One line of standard input, its end taken off; none once the input has ended. The main queue is served meanwhile.
std::optional<std::string> nextLine(std::string& pending)
{
    for (;;) {
        if (const size_t end = pending.find('\n'); end != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return line;
        }
        pollfd input {STDIN_FILENO, POLLIN, 0};
        (void)endtoend::servingUntil([&] { return ::poll(&input, 1, 0) > 0; }, std::chrono::hours(24));
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0)
            return std::nullopt;
        pending.append(buffer, size_t(got));
    }
}

std::string answer(const std::string& line, TNAudioTap& tap, TNAudioTapConfig& config)
{
    if (line.starts_with("volume ")) {
        char* end = nullptr;
        const float volume = std::strtof(line.c_str() + 7, &end);
        if (end == line.c_str() + 7 || *end != '\0' || !(volume >= 0))
            return "error a volume is a number, 0 or more";
        tap.setModel(endtoend::playerTapModel(volume));
        return "ok";
    }
    if (line.starts_with("players ")) {
        const std::string uid = line.substr(8);
        if (uid == "default") {
            config.players = {noRedirectDevice()};
        } else if (auto moved = endtoend::playedOn(config, uid)) {
            config = *moved;
        } else {
            return "error no output " + uid;
        }
        return tap.update(config) ? "ok" : "error the manager cannot take that configuration";
    }
    return "error unknown command";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || argv[1][0] == '\0') {
        std::fprintf(stderr, "usage: tonara-test-tap-manager BUNDLE-ID\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    platform::combine::AnyCancellable tracking;
    if (!endtoend::readyForTapManager(tracking, "tonara-test-tap-manager"))
        return 1;
    TNAudioTapConfig config = endtoend::applicationTapConfig(argv[1]);
    auto tap = TNAudioTap::create(config, endtoend::playerTapModel(1.0f));
    std::printf("ready\n");
    std::string pending;
    while (const auto line = nextLine(pending))
        std::printf("%s\n", answer(*line, *tap, config).c_str());
    endtoend::endTapManager(tap, tracking);
    std::fflush(stdout);
    // The audio system's client threads still run: no destructor may race them.
    ::_exit(0);
}
