// ReceiverWorld: announces the world's receivers and answers a press on their rows from the receivers themselves.
#include "ReceiverWorld.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "NetReceiverRoute.h"
#include "NetReceiverWorld.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Routing/RoutePicker.h"

namespace {

using platform::routing::ScriptedReceiverBehaviour;
using Kind = ScriptedReceiverBehaviour::Kind;

// The routes to receivers that accepted, kept while the process lives.
std::mutex s_routesLock;
std::vector<std::shared_ptr<netreceiver::ReceiverRoute>>& acceptedRoutes()
{
    static auto* routes = new std::vector<std::shared_ptr<netreceiver::ReceiverRoute>>();   // Never destroyed.
    return *routes;
}

// The system no longer routes to a receiver that went; the route itself goes off its own thread, whose end it waits for.
void dropDevice(const std::weak_ptr<platform::routing::OutputContext>& weak, const std::string& ID)
{
    if (auto context = weak.lock()) {
        auto devices = context->outputDevices();
        std::erase_if(devices, [&](const auto& device) { return device->ID() == ID; });
        context->setOutputDevices(std::move(devices));
    }
    platform::dispatch::Queue::global()->async([] {
        std::vector<std::shared_ptr<netreceiver::ReceiverRoute>> ended;
        {
            std::lock_guard lock(s_routesLock);
            auto& routes = acceptedRoutes();
            for (auto it = routes.begin(); it != routes.end();) {
                if ((*it)->hasEnded()) {
                    ended.push_back(std::move(*it));
                    it = routes.erase(it);
                } else {
                    ++it;
                }
            }
        }
    });
}

ScriptedReceiverBehaviour ask(const netreceiver::ReceiverEntry& entry, const RoutedContext& routedContext)
{
    const auto device = netreceiver::outputDeviceDescription(entry);
    std::weak_ptr<platform::routing::OutputContext> context = routedContext ? routedContext() : nullptr;
    auto route = netreceiver::ReceiverRoute::open(entry, [context, ID = device.ID] { dropDevice(context, ID); });
    if (route) {
        std::lock_guard lock(s_routesLock);
        acceptedRoutes().push_back(std::move(route).value());
        return {.kind = Kind::connect, .device = device};
    }
    if (route.error().domain == platform::media::kNetworkOutputErrorDomain
        && route.error().code == platform::media::kNetworkOutputPasswordRequired)
        return {.kind = Kind::password};
    return {.kind = Kind::refuse};
}

} // namespace

void joinReceiverWorld(RoutedContext routedContext)
{
    const char* folder = std::getenv("TONARA_RECEIVER_WORLD");
    if (!folder || !*folder)
        return;
    std::map<std::string, netreceiver::ReceiverEntry> entries;
    for (const auto& entry : netreceiver::announceEntries(folder))
        entries[entry.name] = entry;
    platform::routing::ScriptedReceivers::shared().setResolver(
        [entries, routedContext](const std::string& name) -> std::optional<ScriptedReceiverBehaviour> {
            auto entry = entries.find(name);
            if (entry == entries.end())
                return std::nullopt;
            return ask(entry->second, routedContext);
        });
}
