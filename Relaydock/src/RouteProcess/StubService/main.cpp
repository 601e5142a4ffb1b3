// RLYStubRouteService: the route service's scripted stand-in for the link's tests: decodes its launch argument, links the swapped port pair back to the application and plays a script.
//
// The script is a JSON file named by $RLY_STUB_ROUTE_SERVICE_SCRIPT:
//     {"ignoreTerminate": false, "steps": [{"link": true}, {"send": "deviceConnected"}, {"exit": 2}]}
// Steps, in order: "link" (make the port under the configuration's remote
// name and find the application's), "send" (deviceConnected, deviceConnecting
// or deviceWasDisconnected, carrying the configuration's device), "sendRaw"
// (any payload text), "note" (writes this process's pid, a line break and its
// argument into the file named), "awaitFile" (waits until the file named
// exists), "dropPort" (invalidates its port), "exit" (that status), "raise"
// (that signal, its default action restored). After the last step it waits.
// Without a script it links and waits. The application's port going away
// ends it with 0; SIGTERM ends it with "terminateStatus" (0 unless given)
// unless "ignoreTerminate" is set; its parent's end kills it. A bad argument
// or script exits with 1.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "RLYMessagePort.h"
#include "RLYRouteMessages.h"
#include "platform/Concurrency/Concurrency.h"
#include "platform/Dispatch/RunLoop.h"

using namespace platform::concurrency;
using namespace std::chrono_literals;
using Port = RLYMessagePort<RLYAppToServiceMessage>;

namespace {

constexpr size_t kMaxScriptBytes = 1 << 16;

volatile sig_atomic_t terminateStatus = 0;

void terminated(int)
{
    _exit(terminateStatus);
}

Async<void> parentGone()
{
    _exit(0);
    co_return;
}

Async<std::optional<std::string>> ignore(RLYAppToServiceMessage)
{
    co_return std::nullopt;
}

bool exists(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

std::optional<nlohmann::json> readScript()
{
    const char* path = std::getenv("RLY_STUB_ROUTE_SERVICE_SCRIPT");
    if (!path || !*path)
        return nlohmann::json{{"steps", nlohmann::json::array({{{"link", true}}})}};
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    if (!file || text.str().size() > kMaxScriptBytes)
        return std::nullopt;
    auto script = nlohmann::json::parse(text.str(), nullptr, false);
    if (!script.is_object() || !script.contains("steps") || !script["steps"].is_array())
        return std::nullopt;
    for (const auto& step : script["steps"]) {
        if (!step.is_object() || step.size() != 1)
            return std::nullopt;
    }
    return script;
}

RLYServiceToAppMessage message(const std::string& kind, const HDXDeviceCodable& device)
{
    RLYServiceToAppMessage sent;
    sent.device = device;
    if (kind == "deviceConnecting") {
        sent.kind = RLYServiceToAppMessage::Kind::deviceConnecting;
        sent.devices = {device};
    } else if (kind == "deviceWasDisconnected") {
        sent.kind = RLYServiceToAppMessage::Kind::deviceWasDisconnected;
    }
    return sent;
}

// Kept for the life of the process, past the last step.
std::shared_ptr<Port> port;

Async<void> play(nlohmann::json steps, RLYRouteServiceLaunchConfig config, std::string argument)
{
    for (const auto& step : steps) {
        // Copies: the step's key and value are used across suspensions.
        const std::string key = step.begin().key();
        const nlohmann::json value = step.begin().value();
        if (key == "link") {
            // The application's names, exchanged: its remote port is this process's local one.
            Port::Disconnected gone = [] { return parentGone(); };
            Port::Callback callback = [](RLYAppToServiceMessage m) { return ignore(m); };
            port = Port::create(config.remotePort, config.localPort, gone, callback, ::getppid());
            co_await port->setupRemotePort();
        } else if (key == "send" && port && value.is_string()) {
            port->sendMessage(message(value.get<std::string>(), config.device));
        } else if (key == "sendRaw" && port && value.is_string()) {
            port->core().sendMessage(value.get<std::string>());
        } else if (key == "note" && value.is_string()) {
            // Whole or not at all: a reader may look at any moment.
            const std::string path = value.get<std::string>();
            std::ofstream(path + ".part") << ::getpid() << "\n" << argument;
            std::rename((path + ".part").c_str(), path.c_str());
        } else if (key == "awaitFile" && value.is_string()) {
            while (!exists(value.get<std::string>()))
                co_await sleep(2ms);
        } else if (key == "dropPort" && port) {
            port->invalidate();
        } else if (key == "exit" && value.is_number_integer()) {
            // One-way messages leave from the main queue: let them go first.
            co_await sleep(50ms);
            std::fflush(nullptr);
            _exit(value.get<int>());
        } else if (key == "raise" && value.is_number_integer()) {
            co_await sleep(50ms);
            ::signal(value.get<int>(), SIG_DFL);
            ::raise(value.get<int>());
        } else {
            std::fprintf(stderr, "RLYRouteService stand-in: cannot play step %s\n", step.dump().c_str());
            _exit(1);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    // A stand-in never outlives the test that started it, linked or not.
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        return 0;
    if (argc != 2) {
        std::fprintf(stderr, "RLYRouteService stand-in: expected one argument\n");
        return 1;
    }
    auto config = RLYRouteServiceLaunchConfig::fromArgument(argv[1]);
    auto script = readScript();
    if (!config.ok() || !script) {
        std::fprintf(stderr, "RLYRouteService stand-in: bad %s\n", config.ok() ? "script" : "argument");
        return 1;
    }
    const auto status = script->find("terminateStatus");
    terminateStatus = status != script->end() && status->is_number_integer() ? status->get<int>() : 0;
    ::signal(SIGTERM, script->value("ignoreTerminate", false) ? SIG_IGN : terminated);
    (void)runDetached(play, (*script)["steps"], std::move(config).value(), std::string(argv[1]));
    platform::dispatch::RunLoop::main().run();
    return 0;
}
