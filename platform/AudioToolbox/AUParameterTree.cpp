// AUParameterTree: parameters made, found by address, and their values through the implementor.
#include "platform/AudioToolbox/AUParameterTree.h"

namespace platform::audiotoolbox {

// Builds parameters and the tree that holds them, and routes values between a parameter and the
// unit's implementor. A parameter stands alone until createTree() gives it a pointer to its tree;
// from then on reads go to the tree's value provider, if set, and writes are passed to its
// observer. Lookups by address scan linearly in tree order.
AUParameter::AUParameter(std::string identifier, std::string name, AUParameterAddress address, float minimum,
    float maximum, AudioUnitParameterUnit unit, std::string unitName, AudioUnitParameterOptions flags,
    std::vector<std::string> valueStrings, std::vector<AUParameterAddress> dependentParameters)
    : m_identifier(std::move(identifier))
    , m_name(std::move(name))
    , m_address(address)
    , m_minimum(minimum)
    , m_maximum(maximum)
    , m_unit(unit)
    , m_unitName(std::move(unitName))
    , m_flags(flags)
    , m_valueStrings(std::move(valueStrings))
    , m_dependents(std::move(dependentParameters))
{
}

// The provider's answer is returned without being cached in m_value. Being noexcept, a provider
// that throws ends the process.
float AUParameter::value() const noexcept
{
    if (m_tree && m_tree->implementorValueProvider)
        return m_tree->implementorValueProvider(*this);
    // Relaxed order suffices for a lone float: readers get a whole value, but nothing about other
    // memory.
    return m_value.load(std::memory_order_relaxed);
}

void AUParameter::setValue(float value) noexcept
{
    // Stored before the observer runs, so without a provider an observer that calls value() reads
    // the new number.
    m_value.store(value, std::memory_order_relaxed);
    if (m_tree && m_tree->implementorValueObserver)
        m_tree->implementorValueObserver(*this, value);
}

std::shared_ptr<AUParameter> AUParameterTree::createParameter(std::string identifier, std::string name,
    AUParameterAddress address, float minimum, float maximum, AudioUnitParameterUnit unit, std::string unitName,
    AudioUnitParameterOptions flags, std::vector<std::string> valueStrings,
    std::vector<AUParameterAddress> dependentParameters)
{
    return std::make_shared<AUParameter>(std::move(identifier), std::move(name), address, minimum, maximum, unit,
        std::move(unitName), flags, std::move(valueStrings), std::move(dependentParameters));
}

std::shared_ptr<AUParameterTree> AUParameterTree::createTree(std::vector<std::shared_ptr<AUParameter>> children,
    std::vector<AUParameterGroup> groups)
{
    auto tree = std::make_shared<AUParameterTree>();
    tree->m_all = std::move(children);
    // Flattens the groups after the loose children: child a with groups (b, c) and (d) gives a, b,
    // c, d. The groups are moved from only after this loop has read them.
    for (const auto& group : groups)
        tree->m_all.insert(tree->m_all.end(), group.parameters.begin(), group.parameters.end());
    tree->m_groups = std::move(groups);
    for (const auto& parameter : tree->m_all)
        parameter->m_tree = tree.get();
    return tree;
}

// The first match wins, so if addresses repeat, a loose child is found before a grouped parameter.
// Null when the address is unknown.
std::shared_ptr<AUParameter> AUParameterTree::parameterWithAddress(AUParameterAddress address) const
{
    for (const auto& parameter : m_all) {
        if (parameter->address() == address)
            return parameter;
    }
    return nullptr;
}

// Null also for a parameter that belongs to no group. The result points into this tree's own list,
// so it must not outlive the tree.
const AUParameterGroup* AUParameterTree::groupOf(AUParameterAddress address) const
{
    for (const auto& group : m_groups) {
        for (const auto& parameter : group.parameters) {
            if (parameter->address() == address)
                return &group;
        }
    }
    return nullptr;
}

} // namespace platform::audiotoolbox
