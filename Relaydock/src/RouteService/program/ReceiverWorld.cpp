// ReceiverWorld: announces the world's receivers and answers a press on their rows from the receivers themselves.
#include "ReceiverWorld.h"

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "NetReceiverClient.h"
#include "NetReceiverWorld.h"
#include "platform/Routing/RoutePicker.h"

namespace {

using platform::routing::ScriptedReceiverBehaviour;
using Kind = ScriptedReceiverBehaviour::Kind;

constexpr auto kReceiverTimeout = std::chrono::milliseconds(1000);

// The control connections of receivers that accepted, kept open while the process lives.
std::mutex s_connectionsLock;
std::vector<std::unique_ptr<netreceiver::ReceiverConnection>>& acceptedConnections()
{
    static auto* connections = new std::vector<std::unique_ptr<netreceiver::ReceiverConnection>>();   // Never destroyed.
    return *connections;
}

ScriptedReceiverBehaviour ask(uint16_t controlPort)
{
    auto connection = netreceiver::ReceiverConnection::open(controlPort, kReceiverTimeout);
    if (!connection || !connection->send(netreceiver::Hello {}))
        return {.kind = Kind::refuse};
    auto reply = connection->awaitReply(kReceiverTimeout);
    if (reply && std::holds_alternative<netreceiver::Accepted>(*reply)) {
        std::lock_guard lock(s_connectionsLock);
        acceptedConnections().push_back(std::move(connection));
        return {.kind = Kind::connect};
    }
    if (reply && std::holds_alternative<netreceiver::PasswordRequired>(*reply))
        return {.kind = Kind::password};
    return {.kind = Kind::refuse};
}

} // namespace

void joinReceiverWorld()
{
    const char* folder = std::getenv("TONARA_RECEIVER_WORLD");
    if (!folder || !*folder)
        return;
    std::map<std::string, uint16_t> ports;
    for (const auto& entry : netreceiver::announceEntries(folder))
        ports[entry.name] = entry.controlPort;
    platform::routing::ScriptedReceivers::shared().setResolver(
        [ports](const std::string& name) -> std::optional<ScriptedReceiverBehaviour> {
            auto port = ports.find(name);
            if (port == ports.end())
                return std::nullopt;
            return ask(port->second);
        });
}
