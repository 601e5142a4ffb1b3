// TNGraphController: which proxy players the controllers and the sources that need proxy playback ask for.
#include "TNGraphController.h"

#include <functional>
#include <map>
#include <mutex>

#include "HDXDevice+TNAudioActivity.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDevice.h"
#include "HDXDeviceManager.h"
#include "ModelsList.h"
#include "SourceList.h"
#include "TNModelSource.h"
#include "TNModelSourceSharedGraphs.h"
#include "TNModelSourceTopology.h"

namespace {

constexpr uint32_t kProxyPlayerFrameCount = 4096;

// Keyed by the player's address, so that each player device gets one request, as wide as any of its asks.
void addRequest(std::map<std::string, TNProxyPlayerRequest>& requests, const std::shared_ptr<HDXDevice>& player, double rate,
    uint32_t channels)
{
    auto [entry, added] = requests.try_emplace(proxyPlayerAddress(*player), TNProxyPlayerRequest {player, kProxyPlayerFrameCount, rate, channels});
    if (added)
        return;
    TNProxyPlayerRequest& merged = entry->second;
    merged.frameCount = std::max(merged.frameCount, kProxyPlayerFrameCount);
    merged.sampleRate = std::max(merged.sampleRate, rate);
    merged.channelCount = std::max(merged.channelCount, channels);
}

using SourcesProvider = std::function<std::vector<std::shared_ptr<TNModelSource>>()>;
std::mutex s_providerMutex;
std::shared_ptr<const SourcesProvider> s_sourcesProvider;  // Guarded by s_providerMutex.

} // namespace

void TNGraphController::setModelSourcesProvider(SourcesProvider provider)
{
    auto held = provider ? std::make_shared<const SourcesProvider>(std::move(provider)) : nullptr;
    std::lock_guard lock(s_providerMutex);
    s_sourcesProvider = std::move(held);
}

std::vector<std::shared_ptr<TNModelSource>> TNGraphController::modelSources()
{
    std::shared_ptr<const SourcesProvider> provider;
    {
        std::lock_guard lock(s_providerMutex);
        provider = s_sourcesProvider;
    }
    if (provider)
        return (*provider)();
    // Made on the main thread by the application; a list not made yet has loaded nothing, and is not made here.
    if (!ModelsList::initialized())
        return {};
    auto models = ModelsList::current();
    if (!models || !models->successfullyLoaded() || !models->sourceList())
        return {};
    return models->sourceList()->sources();
}

std::optional<TNProxyPlayerRequest> TNGraphController::proxyPlayerRequest() const
{
    const std::shared_ptr<HDXDevice> device = resolved(m_device);
    if (!device)
        return std::nullopt;
    const std::shared_ptr<HDXDevice> player = localPlaybackPlayerDeviceFor(*m_model, device);
    if (!player)
        return std::nullopt;
    return TNProxyPlayerRequest {
        player, kProxyPlayerFrameCount, clampedGraphSampleRate(device->sampleRate()), graphChannelCountFor(*m_model, device)};
}

std::vector<TNProxyPlayerRequest> TNGraphController::proxyPlayerRequests()
{
    std::map<std::string, TNProxyPlayerRequest> requests;
    for (const auto& [key, controller] : controllers()) {
        if (auto request = controller->proxyPlayerRequest())
            addRequest(requests, request->playerDevice, request->sampleRate, request->channelCount);
    }
    const auto connected = HDXDeviceManager::sharedDeviceManager()->connectedDevices();
    for (const auto& source : modelSources()) {
        if (!needsProxyPlayback(*source))
            continue;
        std::vector<std::shared_ptr<HDXDevice>> devices;
        for (const auto& device : connected) {
            if (source->shouldEnableCaptureWithDevice(device))
                devices.push_back(device);
        }
        if (devices.empty()) {
            // The system input is a system device too, but a player plays to an output: asked about the
            // input, the source would name the input itself as the player's device.
            for (const auto& device : connected) {
                if (!device->isInput() && isDefaultTN(device))
                    devices.push_back(device);
            }
        }
        for (const auto& device : devices) {
            const std::shared_ptr<HDXDevice> real = resolved(device);
            if (!real)
                continue;
            if (auto player = localPlaybackPlayerDeviceFor(*source, real))
                addRequest(requests, player, clampedGraphSampleRate(real->sampleRate()), graphChannelCountFor(*source, real));
        }
    }
    std::vector<TNProxyPlayerRequest> list;
    for (auto& [address, request] : requests)
        list.push_back(std::move(request));
    return list;
}
