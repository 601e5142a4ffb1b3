// ReceiverWorld: announces the world's receivers and answers a press on their rows from the receivers themselves.
#include "ReceiverWorld.h"

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "NetReceiverRoute.h"
#include "NetReceiverWorld.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Routing/RoutePicker.h"

namespace {

using platform::routing::ScriptedReceiverBehaviour;
using Kind = ScriptedReceiverBehaviour::Kind;

// How long the world's user takes to answer the agent's password prompt: long
// enough for the selection to see the prompt up.
constexpr auto kUserAnswerDelay = std::chrono::seconds(2);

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

// A route to the receiver of `entry`, kept while the process lives; none when the receiver says no.
platform::Result<void> openRoute(const netreceiver::ReceiverEntry& entry, const std::weak_ptr<platform::routing::OutputContext>& context,
    std::optional<std::string> password)
{
    const std::string ID = netreceiver::outputDeviceDescription(entry).ID;
    auto route = netreceiver::ReceiverRoute::open(entry, [context, ID] { dropDevice(context, ID); }, std::move(password));
    if (!route)
        return route.error();
    std::lock_guard lock(s_routesLock);
    acceptedRoutes().push_back(std::move(route).value());
    return {};
}

ScriptedReceiverBehaviour ask(const netreceiver::ReceiverEntry& entry, const RoutedContext& routedContext,
    const std::optional<std::string>& userAnswer)
{
    const auto device = netreceiver::outputDeviceDescription(entry);
    std::weak_ptr<platform::routing::OutputContext> context = routedContext ? routedContext() : nullptr;
    auto opened = openRoute(entry, context, std::nullopt);
    if (opened)
        return {.kind = Kind::connect, .device = device};
    if (opened.error().domain == platform::media::kNetworkOutputErrorDomain
        && opened.error().code == platform::media::kNetworkOutputPasswordRequired) {
        // The prompt shows as soon as this returns; the user answers it a while later.
        platform::dispatch::Queue::global()->after(kUserAnswerDelay,
            [userAnswer] { (void)platform::routing::AirPlayUIAgent::shared().answerPrompt(userAnswer); });
        // The receiver itself judges the password (an empty one is refused before it is sent).
        auto accepts = [entry, context](const std::string& given) { return !given.empty() && openRoute(entry, context, given).ok(); };
        return {.kind = Kind::password, .acceptsPassword = std::move(accepts), .device = device};
    }
    return {.kind = Kind::refuse};
}

} // namespace

void joinReceiverWorld(RoutedContext routedContext)
{
    const char* folder = std::getenv("TONARA_RECEIVER_WORLD");
    if (!folder || !*folder)
        return;
    std::optional<std::string> userAnswer;
    if (const char* typed = std::getenv("TONARA_RECEIVER_WORLD_PASSWORD"))
        userAnswer = std::string(typed);
    std::map<std::string, netreceiver::ReceiverEntry> entries;
    for (const auto& entry : netreceiver::announceEntries(folder))
        entries[entry.name] = entry;
    platform::routing::ScriptedReceivers::shared().setResolver(
        [entries, routedContext, userAnswer](const std::string& name) -> std::optional<ScriptedReceiverBehaviour> {
            auto entry = entries.find(name);
            if (entry == entries.end())
                return std::nullopt;
            return ask(entry->second, routedContext, userAnswer);
        });
}
