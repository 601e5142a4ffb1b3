// DeviceLevelMeters: the engine's meters of one device, the installed meters, and the fed ones.
#include "DeviceLevelMeters.h"

#include <utility>

#include "HDXDevice.h"
#include "TNAudioMeter.h"
#include "TNAudioMeterManager.h"
#include "TNGraphController.h"

namespace {

// Keeps one pair of functions for the whole process: one makes the level meter of a device, the
// other takes it back. The engine's pair creates a meter in the meter manager, remembers it under
// the address of the reader it hands out, and finds it again by that address at the hand-back. The
// fed pair makes plain meters whose levels the holder sets, and its destructor puts the engine's
// pair back. The installed pair and the record of handed-out meters are allocated once and never
// freed, so both outlive other static objects at exit.
DeviceLevelMeters& installedLevelMeters()
{
    static auto* meters = new DeviceLevelMeters(DeviceLevelMeters::engine());
    return *meters;
}

// The engine's meters handed out, by the reader's identity, so that the hand-back reaches the manager's own meter.
std::map<const TNAudioMeterProtocol*, std::shared_ptr<TNAudioMeter>>& engineMetersHandedOut()
{
    static auto* meters = new std::map<const TNAudioMeterProtocol*, std::shared_ptr<TNAudioMeter>>();
    return *meters;
}

} // namespace

const DeviceLevelMeters& DeviceLevelMeters::installed()
{
    return installedLevelMeters();
}

void DeviceLevelMeters::install(DeviceLevelMeters meters)
{
    installedLevelMeters() = meters.make && meters.handBack ? std::move(meters) : engine();
}

DeviceLevelMeters DeviceLevelMeters::engine()
{
    DeviceLevelMeters meters;
    meters.make = [](const std::shared_ptr<HDXDevice>& device) -> std::shared_ptr<TNAudioMeterProtocol> {
        if (!device)
            return nullptr;
        auto meter = TNAudioMeterManager::shared()->createMeter(
            TNAudioMeterConfig(std::nullopt, {device}, {}, true, TNMeterActivationStrategy::enforcedActive));
        // The reader is made before the meter is moved into the record below. The record keeps the
        // meter but not the reader, so the caller must hold on to the reader until it hands it
        // back.
        std::shared_ptr<TNAudioMeterProtocol> reader = TNAudioMeterProtocolFor(meter);
        engineMetersHandedOut()[reader.get()] = std::move(meter);
        TNGraphController::updateWithImmediately(false);
        return reader;
    };
    meters.handBack = [](const std::shared_ptr<TNAudioMeterProtocol>& reader) {
        auto entry = engineMetersHandedOut().find(reader.get());
        // A reader this pair did not make, or one already handed back, has no entry and is
        // ignored.
        if (entry == engineMetersHandedOut().end())
            return;
        // The meter is moved out first, because erasing the entry would drop the record's hold on
        // it before the manager can destroy it.
        std::shared_ptr<TNAudioMeter> meter = std::move(entry->second);
        engineMetersHandedOut().erase(entry);
        TNAudioMeterManager::shared()->destroyMeter(std::move(meter));
        TNGraphController::updateWithImmediately(false);
    };
    return meters;
}

std::shared_ptr<FedDeviceLevelMeters> FedDeviceLevelMeters::install()
{
    auto fed = std::make_shared<FedDeviceLevelMeters>();
    // The functions below end up in a static, so a shared pointer in them would keep the feeder
    // alive for good and its destructor would never run.
    std::weak_ptr<FedDeviceLevelMeters> weak = fed;
    DeviceLevelMeters meters;
    meters.make = [weak](const std::shared_ptr<HDXDevice>& device) -> std::shared_ptr<TNAudioMeterProtocol> {
        auto self = weak.lock();
        if (!self || !device)
            return nullptr;
        auto meter = std::make_shared<Meter>(device->reference().string());
        // A second meter for the same device takes the place of the first in the map, though the
        // first stays with its holder.
        self->m_meters[meter->deviceReference] = meter;
        ++self->m_made;
        return meter;
    };
    meters.handBack = [weak](const std::shared_ptr<TNAudioMeterProtocol>& meter) {
        auto self = weak.lock();
        auto* fedMeter = dynamic_cast<Meter*>(meter.get());
        if (!self || !fedMeter)
            return;
        ++self->m_handedBack;
        // Only the meter now in the map is removed: if A and then B were made for one device,
        // handing back A raises the count but leaves B to be found.
        if (auto entry = self->m_meters.find(fedMeter->deviceReference); entry != self->m_meters.end() && entry->second.get() == fedMeter)
            self->m_meters.erase(entry);
    };
    DeviceLevelMeters::install(std::move(meters));
    return fed;
}

FedDeviceLevelMeters::~FedDeviceLevelMeters()
{
    // Empty members make install() fall back to the engine's pair.
    DeviceLevelMeters::install({});
}

std::shared_ptr<FedDeviceLevelMeters::Meter> FedDeviceLevelMeters::meterFor(const std::string& reference) const
{
    auto entry = m_meters.find(reference);
    return entry == m_meters.end() ? nullptr : entry->second;
}
