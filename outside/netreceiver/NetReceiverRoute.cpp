// netreceiver: the system's audio routed to a receiver process, as the process's default media output while the route stands.
#include "NetReceiverRoute.h"

#include "NetReceiverWorld.h"

#include "platform/Media/MediaOutputs.h"

#include <algorithm>

namespace netreceiver {

using platform::media::MediaOutputSource;

// Stands between the network output and one source: everything passes but a
// failure, which ends the route and reaches the source as a change of its
// output's configuration.
class ReceiverRoute::Relay final : public MediaOutputSource {
public:
    // The raw address is kept beside the weak pointer because detach() receives only an address
    // and must still find the relay once the source has expired. Both references are weak, so a
    // relay keeps neither its source nor the route alive.
    Relay(std::shared_ptr<MediaOutputSource> source, std::weak_ptr<ReceiverRoute> route)
        : m_key(source.get())
        , m_source(source)
        , m_route(std::move(route))
    {
    }
    const MediaOutputSource* key() const { return m_key; }
    bool expired() const { return m_source.expired(); }

    void render(std::span<float> interleaved, uint32_t channels, const platform::media::Time& hostTime) noexcept override
    {
        // The lock holds the source for the whole call, so it cannot be destroyed halfway through
        // a block. With the source gone the block is zeroed, since it would otherwise keep
        // whatever it held before.
        if (auto source = m_source.lock())
            source->render(interleaved, channels, hostTime);
        else
            std::fill(interleaved.begin(), interleaved.end(), 0.0f);
    }
    void afterRender() override
    {
        if (auto source = m_source.lock())
            source->afterRender();
    }
    void outputDidFail(const platform::Error&) override
    {
        // The route ends first, so a source that looks for its output on the configuration change
        // no longer finds this route as the default. The locked pointer also keeps the route alive
        // while end() takes it out of the outputs.
        if (auto route = m_route.lock())
            route->end();
        if (auto source = m_source.lock())
            source->outputConfigurationDidChange();
    }
    void outputWasFlushedAutomatically() override
    {
        if (auto source = m_source.lock())
            source->outputWasFlushedAutomatically();
    }
    void outputConfigurationDidChange() override
    {
        if (auto source = m_source.lock())
            source->outputConfigurationDidChange();
    }

private:
    // Only compared, never dereferenced: the source may be gone.
    const MediaOutputSource* const m_key;
    const std::weak_ptr<MediaOutputSource> m_source;
    const std::weak_ptr<ReceiverRoute> m_route;
};

platform::Result<std::shared_ptr<ReceiverRoute>> ReceiverRoute::open(const ReceiverEntry& entry, std::function<void()> ended,
    std::optional<std::string> password)
{
    auto output = platform::media::NetworkOutput::connect(
        {.uniqueID = outputDeviceDescription(entry).ID, .controlPort = entry.controlPort, .password = std::move(password)});
    if (!output)
        return output.error();
    // Nothing is installed until the connection has succeeded, so a failed open leaves the default
    // output as it was.
    auto route = std::make_shared<ReceiverRoute>(PassKey(), std::move(output).value(), std::move(ended));
    platform::media::MediaOutputs::add(route);
    platform::media::MediaOutputs::setDefaultOutput(route);
    return route;
}

ReceiverRoute::ReceiverRoute(PassKey, std::shared_ptr<platform::media::NetworkOutput> output, std::function<void()> ended)
    : m_output(std::move(output))
    , m_onEnd(std::move(ended))
{
}

ReceiverRoute::~ReceiverRoute()
{
    m_output->disconnect();
}

void ReceiverRoute::attach(std::shared_ptr<MediaOutputSource> source)
{
    if (!source)
        return;
    auto relay = std::make_shared<Relay>(source, weak_from_this());
    {
        std::lock_guard lock(m_relaysLock);
        // A renderer replaced after a flush never detaches: its relay goes with it.
        std::erase_if(m_relays, [](const std::shared_ptr<Relay>& held) { return held->expired(); });
        m_relays.push_back(relay);
    }
    // Called after m_relaysLock is released, so a callback into the route cannot deadlock. The
    // entry in m_relays is what keeps the relay alive.
    m_output->attach(relay);
}

void ReceiverRoute::detach(const MediaOutputSource* source)
{
    // Relays are moved out under the lock and detached after it; this vector keeps them alive
    // until the output has let go of them.
    std::vector<std::shared_ptr<Relay>> gone;
    {
        std::lock_guard lock(m_relaysLock);
        for (auto it = m_relays.begin(); it != m_relays.end();) {
            if ((*it)->key() == source) {
                gone.push_back(*it);
                it = m_relays.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto& relay : gone)
        m_output->detach(relay.get());
}

void ReceiverRoute::end()
{
    // Each relay can report the same failure: with three sources attached, the first call gets
    // false here and goes on, the other two return, and m_onEnd runs once.
    if (m_ended.exchange(true))
        return;
    const std::string id = m_output->uniqueID();
    // Both checks compare identity, so an output that has since become the default, or been
    // registered under this ID, stays in place.
    if (platform::media::MediaOutputs::defaultOutput().get() == this)
        platform::media::MediaOutputs::setDefaultOutput(nullptr);
    if (platform::media::MediaOutputs::outputForUniqueID(id).get() == this)
        platform::media::MediaOutputs::remove(id);
    if (m_onEnd)
        m_onEnd();
}

} // namespace netreceiver
