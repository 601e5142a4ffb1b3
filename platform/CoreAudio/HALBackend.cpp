// HALBackend: the choice of backend from the environment, and the process's connection to the server.
#include "platform/CoreAudio/HALBackend.h"

#include "platform/CoreAudio/HAL.h"
#include "platform/CoreAudio/HALServer.h"
#include "platform/CoreAudio/HALServerClient.h"
#include "platform/CoreAudio/PipeWireSystem.h"
#include "platform/Dispatch/Queue.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace platform::coreaudio {

namespace {

// The process's server backend. A world installed in this process (a test's,
// through HAL::setCurrent) is served from this process, over the same wire,
// so that code above the C functions runs against the server's client with
// the world the test scripts; otherwise the process joins the shared server.
struct ServerConnection {
    std::mutex lock;
    const HAL* served = nullptr;                 // Guarded by lock; null: the shared server.
    std::unique_ptr<HALServer> server;           // Guarded by lock.
    std::shared_ptr<HALServerClient> client;     // Guarded by lock.
    // The server this process left (serverKey()), joined again only once the
    // environment names another: the process's own threads may still ask the
    // audio system something while the test that left waits for that server
    // to end, and a call that joined it again would keep it serving.
    std::optional<std::string> left;             // Guarded by lock.
    // The shared server `client` joined (serverKey()); empty for a world of this process.
    std::string joined;                          // Guarded by lock.
};

constexpr int64_t kLeftServerCode = 3;

// The server's world is the machine's PipeWire graph rather than a world file.
bool answersFromPipeWire()
{
    const char* value = std::getenv("TONARA_AUDIO_SYSTEM");
    return value && std::string_view(value) == "pipewire";
}

// Which shared server the environment names: its name, where names are
// served, and what it answers from.
std::string serverKey()
{
    const char* folder = std::getenv("TONARA_BOOTSTRAP_DIR");
    return HALServerClient::serverName() + '\n' + (folder ? folder : "") + '\n'
        + (answersFromPipeWire() ? std::string("pipewire") : HAL::defaultWorldPath());
}

ServerConnection& connection()
{
    static auto& connection = *new ServerConnection;
    return connection;
}

void leave()
{
    ServerConnection& shared = connection();
    std::shared_ptr<HALServerClient> client;
    {
        std::lock_guard lock(shared.lock);
        if (shared.served != nullptr)
            return; // a world of this process, served from here: not the shared server
        client = std::move(shared.client);
        shared.left = serverKey();
    }
    // The session ends as the last reference goes, outside the lock.
}

Result<std::shared_ptr<HALBackend>> reachServer(HALBackendKind kind);

// The server of `watched` went: the process joins the next one, unless it has left that client meanwhile (and with
// it the server), or has another one already.
void replaceGoneServer(const HALServerClient* watched)
{
    ServerConnection& shared = connection();
    {
        std::lock_guard lock(shared.lock);
        if (shared.client.get() != watched)
            return;
    }
    (void)HALBackend::current();
}

Result<std::shared_ptr<HALBackend>> reachServer(HALBackendKind kind)
{
    ServerConnection& shared = connection();
    std::shared_ptr<HAL> installed = HAL::installed();
    std::lock_guard lock(shared.lock);
    if (shared.client && shared.client->connected() && shared.served == installed.get())
        return std::shared_ptr<HALBackend>(shared.client);
    // A shared server that went while this process was its client: the next one it joins takes its listeners over.
    std::shared_ptr<HALServerClient> lost;
    if (shared.client && !shared.client->connected() && !installed && !shared.served && shared.joined == serverKey())
        lost = shared.client;
    shared.client.reset();
    shared.joined.clear();
    if (shared.server)
        shared.server->stop();
    shared.server.reset();
    shared.served = installed.get();
    if (!installed && shared.left) {
        if (*shared.left == serverKey())
            return Error {"HALBackend", kLeftServerCode, "this process left the shared server"};
        shared.left.reset();
    }
    Result<std::shared_ptr<HALServerClient>> client = Error {"HALBackend", 2, "no server"};
    if (installed) {
        // A world installed by hand runs its cycles on the test's virtual clock,
        // while the budget is real time: a budget that a loaded machine keeps to,
        // since here a missed cycle would be the machine's, never the code's.
        HALServer::Options options;
        options.ioBudget = std::chrono::seconds(1);
        auto server = HALServer::start(installed, std::move(options));
        if (!server) {
            client = server.error();
        } else {
            shared.server = std::move(*server);
            client = HALServerClient::connect(shared.server->serviceRight());
        }
    } else if (kind == HALBackendKind::Server && answersFromPipeWire()) {
        // The server says it too, but to nobody: its standard error is closed.
        static std::atomic<bool> said {false};
        if (auto missing = PipeWireSystem::missingServer(); missing && !said.exchange(true))
            std::fprintf(stderr, "%s\n", missing->c_str());
        // An empty world path starts the server on the machine's graph rather than on a world file.
        client = HALServerClient::join(HALServerClient::serverName() + ".pipewire", std::string(), HALServerClient::serverProgram());
    } else {
        client = HALServerClient::join(HALServerClient::serverName(), HAL::defaultWorldPath(), HALServerClient::serverProgram());
    }
    if (!client) {
        // Kept for the next try, listeners and all.
        if (lost) {
            shared.client = std::move(lost);
            shared.joined = serverKey();
        }
        return client.error();
    }
    shared.client = *client;
    if (!installed) {
        shared.joined = serverKey();
        if (lost)
            shared.client->takeListenersOf(*lost);
        // A server that goes is replaced at once, not at the process's next call: until then nobody would hear
        // that what they made there went with it.
        shared.client->whenServerGoes(dispatch::Queue::global(), [watched = shared.client.get()] { replaceGoneServer(watched); });
    }
    return std::shared_ptr<HALBackend>(shared.client);
}

std::shared_ptr<HALBackend> serverBackend(HALBackendKind kind)
{
    auto reached = reachServer(kind);
    if (reached)
        return *reached;
    if (reached.error().code == kLeftServerCode)
        return HALServerClient::disconnected();
    static std::atomic<bool> said {false};
    if (!said.exchange(true))
        std::fprintf(stderr, "audio system not reached, running with no devices: %s\n", reached.error().message.c_str());
    // Tried again at the next call.
    return HALServerClient::disconnected();
}

} // namespace

Result<HALBackendKind> HALBackend::selectedKind()
{
    const char* value = std::getenv("TONARA_AUDIO_SYSTEM");
    if (!value || std::string_view(value) == "world")
        return HALBackendKind::World;
    if (std::string_view(value) == "server" || std::string_view(value) == "pipewire")
        return HALBackendKind::Server;
    return Error {"HALBackend", 1,
        "TONARA_AUDIO_SYSTEM is \"" + std::string(value) + "\", which names no audio system (it takes \"world\", \"server\" or \"pipewire\")"};
}

Result<std::shared_ptr<HALBackend>> HALBackend::start()
{
    auto kind = selectedKind();
    if (!kind)
        return kind.error();
    if (*kind != HALBackendKind::World)
        return reachServer(*kind);
    auto hal = HAL::loadCurrent();
    if (!hal)
        return hal.error();
    return std::shared_ptr<HALBackend>(*hal);
}

void HALBackend::leaveSharedServer()
{
    leave();
}

std::shared_ptr<HALBackend> HALBackend::current()
{
    auto kind = selectedKind();
    if (!kind) {
        // Said once: the C functions run often, and the world in process still answers.
        static std::atomic<bool> said {false};
        if (!said.exchange(true))
            std::fprintf(stderr, "%s; using the world in this process\n", kind.error().message.c_str());
    } else if (*kind != HALBackendKind::World) {
        return serverBackend(*kind);
    }
    return HAL::current();
}

} // namespace platform::coreaudio
