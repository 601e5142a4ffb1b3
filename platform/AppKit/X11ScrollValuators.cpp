// platform::appkit::X11ScrollValuators: each axis's value against its last, in increments, as points.
#include "platform/AppKit/X11ScrollValuators.h"

#include <algorithm>

namespace platform::appkit {

void X11ScrollValuators::setAxes(uint16_t device, std::vector<Axis> axes)
{
    // An increment of 0 would divide by nothing: such an axis is left out, as if the device had none.
    std::erase_if(axes, [](const Axis& axis) { return axis.increment == 0; });
    if (axes.empty()) {
        m_devices.erase(device);
        return;
    }
    std::vector<AxisState> states;
    for (const Axis& axis : axes)
        states.push_back({axis, std::nullopt});
    m_devices[device] = std::move(states);
}

void X11ScrollValuators::forgetDevices()
{
    m_devices.clear();
}

bool X11ScrollValuators::hasScrollAxes(uint16_t device) const
{
    return m_devices.contains(device);
}

bool X11ScrollValuators::isScrollAxis(uint16_t device, uint16_t valuator) const
{
    auto found = m_devices.find(device);
    return found != m_devices.end()
        && std::any_of(found->second.begin(), found->second.end(), [&](const AxisState& state) { return state.axis.valuator == valuator; });
}

void X11ScrollValuators::resetBaselines()
{
    for (auto& [device, states] : m_devices) {
        for (AxisState& state : states)
            state.last.reset();
    }
}

std::optional<X11ScrollValuators::Delta> X11ScrollValuators::motion(uint16_t device, std::span<const std::pair<uint16_t, double>> values)
{
    auto found = m_devices.find(device);
    if (found == m_devices.end())
        return std::nullopt;
    Delta delta;
    bool moved = false;
    for (const auto& [valuator, value] : values) {
        for (AxisState& state : found->second) {
            if (state.axis.valuator != valuator)
                continue;
            if (state.last) {
                // Increments grow downwards and rightwards, where the platform's deltas are negative.
                const double points = -(value - *state.last) / state.axis.increment * kPointsPerIncrement;
                (state.axis.horizontal ? delta.x : delta.y) += points;
                moved = true;
            }
            state.last = value;
        }
    }
    if (!moved)
        return std::nullopt;
    return delta;
}

} // namespace platform::appkit
