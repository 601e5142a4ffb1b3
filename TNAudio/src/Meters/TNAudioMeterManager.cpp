// TNAudioMeterManager: creating, destroying and switching meters, and the meters that keep a device metered.
#include "TNAudioMeterManager.h"

#include <algorithm>

// Registers meters in two records, a list in creation order and a map from each device a
// configuration names to the meters naming it, which createMeter() and destroyMeter() keep in
// step. The map answers which meters share a device, so that removing one can make the others
// decide again. The shared instance is allocated on first use and never deleted, so it stays valid
// during static destruction.
const std::shared_ptr<TNAudioMeterManager>& TNAudioMeterManager::shared()
{
    static auto* manager = new std::shared_ptr<TNAudioMeterManager>(std::make_shared<TNAudioMeterManager>());
    return *manager;
}

bool TNAudioMeterManager::groupDisabled(TNMeterActivationStrategy strategy, bool metersActive)
{
    switch (strategy) {
    case TNMeterActivationStrategy::disabled:
        return true;
    case TNMeterActivationStrategy::passive:
    case TNMeterActivationStrategy::alwaysActive:
        return !metersActive;
    case TNMeterActivationStrategy::enforcedActive:
        return false;
    }
    return true;
}

void TNAudioMeterManager::setMetersActive(bool active)
{
    // Setting the same value again leaves flags that were set on a meter directly as they are; a
    // real change overwrites them.
    if (active == m_metersActive)
        return;
    m_metersActive = active;
    for (const auto& meter : m_meters)
        meter->setDisabled(groupDisabled(meter->config().activationStrategy, m_metersActive));
}

std::shared_ptr<TNAudioMeter> TNAudioMeterManager::createMeter(const TNAudioMeterConfig& config)
{
    auto meter = TNAudioMeter::create(config);
    for (const auto& device : config.devices)
        m_deviceMeterMap[device].insert(meter);
    m_meters.push_back(meter);
    // The group rule can add to a disabled state that create() left, but not lift it. An
    // alwaysActive meter made while metersActive is false starts disabled.
    meter->setDisabled(meter->disabled() || groupDisabled(config.activationStrategy, m_metersActive));
    return meter;
}

void TNAudioMeterManager::destroyMeter(std::shared_ptr<TNAudioMeter> meter)
{
    if (!meter || meter == TNAudioMeter::inactive())
        return;
    std::erase(m_meters, meter);
    for (const auto& device : meter->config().devices) {
        auto& entry = m_deviceMeterMap[device];
        // The meter leaves the entry before the loop, so it is not rescheduled itself. A meter
        // sharing two devices with it is asked twice, which is harmless because a newer schedule
        // replaces the pending one.
        entry.erase(meter);
        // A passive meter may have metered an idle device only because of this one.
        for (const auto& other : entry)
            other->scheduleUpdate();
    }
}

TNAudioMeterManager::MeterSet TNAudioMeterManager::meters(const std::shared_ptr<HDXDevice>& device) const
{
    // A lookup with find() adds no entry, so asking about a device does not change what hasEntry()
    // answers.
    auto found = m_deviceMeterMap.find(device);
    return found == m_deviceMeterMap.end() ? MeterSet() : found->second;
}

TNAudioMeterManager::MeterSet TNAudioMeterManager::activeMeters(const std::shared_ptr<HDXDevice>& device) const
{
    MeterSet active;
    for (const auto& meter : meters(device)) {
        if (isEffectivelyAlwaysActive(meter->config().activationStrategy, device))
            active.insert(meter);
    }
    return active;
}
