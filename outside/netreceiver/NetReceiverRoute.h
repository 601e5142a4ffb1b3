// netreceiver: the system's audio routed to a receiver process, as the process's default media output while the route stands.
#pragma once

// What the system does once a receiver is chosen: it streams what the
// process plays to the receiver (a network output at the receiver's
// control port, named by the receiver's output device ID) and makes that
// its default output. When the receiver goes (it quits, says goodbye, or
// its stream breaks), the route ends: the output leaves the process's
// outputs, the owner hears of it once on the output's thread, and the
// renderers that played there are told their output's configuration
// changed, as a system that falls back to another output tells them, not
// that their output failed.
//
//     auto route = netreceiver::ReceiverRoute::open(entry, [] { /* drop the device from its contexts */ });
//
// Any thread.

#include "NetReceiverEntry.h"

#include "platform/Foundation/Result.h"
#include "platform/Media/MediaOutput.h"
#include "platform/Media/Network/NetworkOutput.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace netreceiver {

class ReceiverRoute final : public platform::media::MediaOutput, public std::enable_shared_from_this<ReceiverRoute> {
public:
    // Says hello to the receiver of `entry`, with `password` when given (the
    // network output's errors for a refusal, a password asked or wrong, or
    // nothing listening) and installs the route as the default output and
    // under its ID. `ended` runs once, on the output's thread, after the
    // route has left the outputs.
    static platform::Result<std::shared_ptr<ReceiverRoute>> open(const ReceiverEntry& entry, std::function<void()> ended,
        std::optional<std::string> password = std::nullopt);
    ~ReceiverRoute() override;
    ReceiverRoute(const ReceiverRoute&) = delete;
    ReceiverRoute& operator=(const ReceiverRoute&) = delete;

    bool hasEnded() const { return m_ended.load(); }
    const std::shared_ptr<platform::media::NetworkOutput>& networkOutput() const { return m_output; }

    std::string uniqueID() const override { return m_output->uniqueID(); }
    std::shared_ptr<const platform::media::MediaClock> clock() const override { return m_output->clock(); }
    double sampleRate() const override { return m_output->sampleRate(); }
    uint32_t channelCount() const override { return m_output->channelCount(); }
    bool acceptsMedia() const override { return !m_ended.load() && m_output->acceptsMedia(); }
    void attach(std::shared_ptr<platform::media::MediaOutputSource> source) override;
    void detach(const platform::media::MediaOutputSource* source) override;

    class Relay;
    struct PassKey { };
    ReceiverRoute(PassKey, std::shared_ptr<platform::media::NetworkOutput> output, std::function<void()> ended);

private:
    friend class Relay;
    // The output's thread: the first failure ends the route.
    void end();

    const std::shared_ptr<platform::media::NetworkOutput> m_output;
    const std::function<void()> m_onEnd;
    std::atomic<bool> m_ended {false};
    std::mutex m_relaysLock;
    std::vector<std::shared_ptr<Relay>> m_relays;   // Guarded by m_relaysLock. The network output holds them weakly.
};

} // namespace netreceiver
