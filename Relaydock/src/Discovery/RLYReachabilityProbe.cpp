// RLYReachabilityProbe: one outcome per probe, whichever of readiness, failure and time-out comes first.
#include "RLYReachabilityProbe.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Seconds.h"
#include "platform/Foundation/Strings.h"

using platform::dispatch::durationFromSeconds;

namespace {

// Shared by the state handler and the time-out of one probe.
struct ProbeState {
    std::mutex lock;
    bool finished = false;   // Guarded by lock; set once.
};

std::string trimmedDots(std::string text)
{
    const size_t first = text.find_first_not_of('.');
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of('.');
    return text.substr(first, last - first + 1);
}

} // namespace

std::optional<RLYProbeEndpoint> RLYProbeEndpointFor(
    const std::optional<std::string>& hostName, const std::vector<std::string>& addressTexts, int64_t port)
{
    std::string host;
    if (hostName)
        host = trimmedDots(*hostName);
    else if (!addressTexts.empty())
        host = addressTexts.front();
    else
        return std::nullopt;
    if (host.empty())
        return std::nullopt;
    const uint16_t probePort = port >= 1 && port <= UINT16_MAX ? static_cast<uint16_t>(port) : RLYDefaultReceiverPort;
    return RLYProbeEndpoint{std::move(host), probePort};
}

std::vector<std::string> RLYSortedAddressTexts(const std::vector<std::string>& texts)
{
    std::vector<std::string> unique;
    std::set<std::string> seen;
    for (const std::string& text : texts) {
        if (seen.insert(text).second)
            unique.push_back(text);
    }
    using platform::foundation::StringCompareOptions;
    std::stable_sort(unique.begin(), unique.end(), [](const std::string& a, const std::string& b) {
        const bool aIsV6 = a.find(':') != std::string::npos;
        const bool bIsV6 = b.find(':') != std::string::npos;
        if (aIsV6 != bIsV6)
            return !aIsV6;
        return platform::foundation::compareStrings(a, b, StringCompareOptions::CaseInsensitive | StringCompareOptions::Numeric) < 0;
    });
    return unique;
}

void RLYProbeTCP(const std::string& host, uint16_t port, double timeout, std::function<void(bool)> completion,
    const RLYConnectionFactory& makeConnection)
{
    using platform::dispatch::Queue;
    using platform::network::Connection;
    using platform::network::ConnectionState;
    if (port == 0) {
        completion(false);
        return;
    }
    auto connection = makeConnection ? makeConnection(host, port) : Connection::makeTCP(host, port);
    auto queue = Queue::createSerial(RLYProbeQueueLabel);
    auto state = std::make_shared<ProbeState>();
    // The finisher holds the connection until the first outcome clears the
    // connection's handler, which holds the finisher: that cycle keeps both
    // alive while the probe runs and ends with it.
    auto finish = [state, connection, queue, completion = std::move(completion)](bool result) {
        {
            std::lock_guard lock(state->lock);
            if (state->finished)
                return;
            state->finished = true;
        }
        queue->async([connection, completion, result] {
            connection->setStateUpdateHandler(nullptr);
            connection->cancel();
            completion(result);
        });
    };
    connection->setStateUpdateHandler([finish](ConnectionState connectionState, int) {
        switch (connectionState) {
        case ConnectionState::Ready:
            finish(true);
            break;
        case ConnectionState::Failed:
        case ConnectionState::Cancelled:
            finish(false);
            break;
        case ConnectionState::Setup:
        case ConnectionState::Waiting:
        case ConnectionState::Preparing:
            break;
        }
    });
    connection->start(queue);
    const auto delay = durationFromSeconds(std::max(timeout, 0.0));
    queue->after(delay, [finish] { finish(false); });
}
