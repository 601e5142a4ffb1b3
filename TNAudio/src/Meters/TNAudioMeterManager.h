// TNAudioMeterManager: the engine's registry of level meters, their group switch, and which keep a device metered.
#pragma once

#include "TNAudioMeter.h"
#include "TNAudioMeterConfig.h"

#include "HDXDevice.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

// Every meter but TNAudioMeter::inactive() is made here and destroyed here;
// the manager holds them strongly until then. Meters are listed under the
// devices their configurations name, as named (placeholders unresolved);
// an entry stays, empty, once its last meter is gone. metersActive enables
// and disables the meters as a group, by one rule (groupDisabled()) both
// when a meter is made and when the switch changes, so a meter's state
// never depends on the switch's history. Main thread only.
class TNAudioMeterManager {
public:
    using MeterSet = std::set<std::shared_ptr<TNAudioMeter>>;

    static const std::shared_ptr<TNAudioMeterManager>& shared();
    TNAudioMeterManager() = default;

    bool metersActive() const { return m_metersActive; }
    // A change re-derives every meter's disabled flag, which takes effect at
    // once on its readouts and at its next update on its daemon meter.
    void setMetersActive(bool active);

    // A new meter every time, equal configurations included.
    std::shared_ptr<TNAudioMeter> createMeter(const TNAudioMeterConfig& config);
    // Unlists the meter and reschedules the updates of the meters that shared
    // a device with it; the meter gives up its daemon meter when its last
    // reference goes. Ignores inactive() and meters it does not hold.
    // By value: the caller may hand in an element of allMeters(), which this removes.
    void destroyMeter(std::shared_ptr<TNAudioMeter> meter);
    // The meters listed under `device` that are effectively alwaysActive on it.
    MeterSet activeMeters(const std::shared_ptr<HDXDevice>& device) const;

    // The meters listed under `device` (none when it has no entry).
    MeterSet meters(const std::shared_ptr<HDXDevice>& device) const;
    const std::vector<std::shared_ptr<TNAudioMeter>>& allMeters() const { return m_meters; }
    bool hasEntry(const std::shared_ptr<HDXDevice>& device) const { return m_deviceMeterMap.contains(device); }

    // Whether the group switch holds a meter of `strategy` disabled: the
    // disabled strategy always; passive and alwaysActive while metersActive is
    // false; enforcedActive never.
    static bool groupDisabled(TNMeterActivationStrategy strategy, bool metersActive);

private:
    std::vector<std::shared_ptr<TNAudioMeter>> m_meters;   // In creation order.
    std::map<std::shared_ptr<HDXDevice>, MeterSet> m_deviceMeterMap;
    bool m_metersActive = true;
};
