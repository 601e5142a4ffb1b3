/*
 * Builds the first configuration of a receiver's virtual device, including an icon drawn in memory
 * and encoded as ICNS. Icon failures travel up as an empty optional and end as a configuration
 * without an icon, so they do not prevent the device from being made. The latency settings come
 * from the given manager, or from the shared one when none is passed.
 */
#include "RLYReceiverVirtualDevice.h"

#include "RLYActivityMonitor.h"
#include "RLYManager.h"
#include "RLYNetworkDevice.h"

#include "HDXDevice.h"
#include "HDXSource.h"
#include "HDXVirtualDeviceConfig.h"

#include "platform/CoreAudio/CoreAudioTypes.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/CoreGraphics/ICNS.h"
#include "platform/CoreGraphics/SystemSymbols.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Data.h"

#include <cmath>

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

constexpr int kIconSide = 128;

// The square bitmap of the receiver symbol, at one pixel a point.
std::optional<platform::graphics::Bitmap> squareReceiverBitmap(int side)
{
    auto bitmap = platform::graphics::Bitmap::create(side, side);
    if (!bitmap)
        return std::nullopt;
    {
        // The context has its own block so that it is destroyed, and done with the pixels, before
        // the bitmap is moved out.
        platform::graphics::CairoDrawingContext context(*bitmap, 1);
        context.setFillColor(platform::graphics::Color::black());
        platform::graphics::SystemSymbols::draw(context, "airplayaudio", CGRect {{0, 0}, {CGFloat(side), CGFloat(side)}});
    }
    return std::move(*bitmap);
}

} // namespace

std::optional<std::vector<uint8_t>> airPlayIconData()
{
    auto bitmap = squareReceiverBitmap(kIconSide);
    if (!bitmap)
        return std::nullopt;
    auto data = platform::graphics::icnsData(*bitmap);
    if (!data)
        return std::nullopt;
    return std::move(*data);
}

std::shared_ptr<HDXVirtualDeviceConfig> makeVirtualDeviceConfig(const HDXDevice& device, bool visible, const RLYManager* manager)
{
    const std::string uid = device.deviceUID().value_or("");
    auto config = HDXVirtualDeviceConfig::create();

    // The source and the device share the receiver's UID, so both sides can be found by it.
    const HDXSource source = RLYReceiverSource(device, false);
    const std::vector<HDXSource> sources {source};
    config->setSources(&sources);

    if (auto icon = airPlayIconData()) {
        const Value data(platform::foundation::Data(std::move(*icon)));
        config->setIcon(&data);
    } else {
        config->setIcon(nullptr);
    }
    config->setLatencyMode(HDXVirtualDeviceLatencyModeHigh);
    config->setName(device.name());
    config->setHidden(!visible);
    config->setChannelCount(2, kAudioObjectPropertyScopeOutput);
    config->setChannelCount(0, kAudioObjectPropertyScopeInput);
    config->setDeviceUID(uid);
    config->setManaged(false);
    config->setVolumeNonAttenuating(true);
    config->setSampleRate(RLYManager::renderSampleRate);

    const RLYManager& settings = manager ? *manager : *RLYManager::shared();
    const double reported = RLYManager::reportedLatency(airplayLatency(device), settings.graphLatency(), settings.renderChunkSize());
    // NaN needs its own test because std::min would return it: comparing the maximum with NaN is
    // false, which keeps the first argument. With the 2.8 s maximum, 3.1 becomes 2.8 and 1.9 stays
    // as it is.
    config->setReportedLatency(std::isnan(reported) ? RLYManager::maximumReportedLatency : std::min(reported, RLYManager::maximumReportedLatency),
        kAudioObjectPropertyScopeOutput);
    return config;
}
