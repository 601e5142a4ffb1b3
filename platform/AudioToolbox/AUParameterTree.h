// AUParameterTree: a version-3 unit's parameters, their values and the implementor's observer and provider.
#pragma once

// A parameter's value sits in a lock-free float, so the render thread reads
// it without waiting. Setting a value from outside hands it to the tree's
// implementor value observer (the unit's own code); reading asks the
// implementor value provider when there is one. Both may run on any thread,
// the render thread included: they must not lock or allocate.

#include "platform/AudioToolbox/AudioUnitParameters.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::audiotoolbox {

using AUParameterAddress = uint64_t;

class AUParameterTree;

class AUParameter {
public:
    AUParameter(std::string identifier, std::string name, AUParameterAddress address, float minimum, float maximum,
        AudioUnitParameterUnit unit, std::string unitName, AudioUnitParameterOptions flags,
        std::vector<std::string> valueStrings, std::vector<AUParameterAddress> dependentParameters);

    const std::string& identifier() const { return m_identifier; }
    const std::string& displayName() const { return m_name; }
    AUParameterAddress address() const { return m_address; }
    float minValue() const { return m_minimum; }
    float maxValue() const { return m_maximum; }
    AudioUnitParameterUnit unit() const { return m_unit; }
    const std::string& unitName() const { return m_unitName; }
    AudioUnitParameterOptions flags() const { return m_flags; }
    const std::vector<std::string>& valueStrings() const { return m_valueStrings; }
    const std::vector<AUParameterAddress>& dependentParameters() const { return m_dependents; }

    // Any thread, real-time included.
    float value() const noexcept;
    void setValue(float value) noexcept;
    // Stores without telling the implementor: the unit's own change.
    void setValueQuietly(float value) noexcept { m_value.store(value, std::memory_order_relaxed); }

private:
    friend class AUParameterTree;
    static_assert(std::atomic<float>::is_always_lock_free);
    std::string m_identifier;
    std::string m_name;
    AUParameterAddress m_address;
    float m_minimum;
    float m_maximum;
    AudioUnitParameterUnit m_unit;
    std::string m_unitName;
    AudioUnitParameterOptions m_flags;
    std::vector<std::string> m_valueStrings;
    std::vector<AUParameterAddress> m_dependents;
    std::atomic<float> m_value {0};
    AUParameterTree* m_tree = nullptr;  // Set once by the tree that holds it.
};

// Parameters in groups; a group's parameters are its children in order.
struct AUParameterGroup {
    std::string identifier;
    std::string name;
    std::vector<std::shared_ptr<AUParameter>> parameters;
};

class AUParameterTree {
public:
    static std::shared_ptr<AUParameter> createParameter(std::string identifier, std::string name,
        AUParameterAddress address, float minimum, float maximum, AudioUnitParameterUnit unit, std::string unitName,
        AudioUnitParameterOptions flags, std::vector<std::string> valueStrings,
        std::vector<AUParameterAddress> dependentParameters);
    // Parameters outside any group, then the groups.
    static std::shared_ptr<AUParameterTree> createTree(std::vector<std::shared_ptr<AUParameter>> children,
        std::vector<AUParameterGroup> groups = {});

    // Null when no parameter has the address.
    std::shared_ptr<AUParameter> parameterWithAddress(AUParameterAddress address) const;
    // Every parameter, ungrouped ones first, then each group's in order.
    const std::vector<std::shared_ptr<AUParameter>>& allParameters() const { return m_all; }
    // The group of a parameter, or nothing.
    const AUParameterGroup* groupOf(AUParameterAddress address) const;

    // Set before values move; they run on the thread that sets or reads a value.
    std::function<void(AUParameter&, float)> implementorValueObserver;
    std::function<float(const AUParameter&)> implementorValueProvider;

    // The platform marks trees it makes for version-2 units this way.
    bool respondsToSelector(std::string_view selector) const { return selector == "set_autoCreatedForV2AU:"; }
    void set_autoCreatedForV2AU(bool value) { m_autoCreatedForV2AU = value; }
    bool autoCreatedForV2AU() const { return m_autoCreatedForV2AU; }

private:
    std::vector<std::shared_ptr<AUParameter>> m_all;
    std::vector<AUParameterGroup> m_groups;
    bool m_autoCreatedForV2AU = false;
};

} // namespace platform::audiotoolbox
