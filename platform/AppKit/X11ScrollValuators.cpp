// platform::appkit::X11ScrollValuators: each axis's value against its last, in increments, as points.
#include "platform/AppKit/X11ScrollValuators.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace platform::appkit {

namespace {

// Parses XInput pointer events into valuator values and turns the running values of scroll axes
// into point deltas. valuesOf() keeps no state and yields the pairs that motion() takes; motion()
// compares them with the last value kept for each axis of a device. setAxes() has to name a
// device's axes before motion() answers for it, and resetBaselines() makes the next value a
// starting point instead of a jump.
constexpr size_t kFixedBytes = 84;
constexpr size_t kLengthAt = 4;
constexpr size_t kButtonWordsAt = 52;
constexpr size_t kValuatorWordsAt = 54;
// The generic event's 32 bytes and the sequence xcb inserts after them.
constexpr size_t kHeadBytes = 36;

template <typename T>
T read(std::span<const uint8_t> bytes, size_t at)
{
    // Copied out because the bytes carry no alignment promise for T; the caller checks the range.
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

} // namespace

std::optional<X11ScrollValuators::Values> X11ScrollValuators::valuesOf(std::span<const uint8_t> event)
{
    // The length and both counts lie within these bytes, so nothing is read before this check.
    if (event.size() < kFixedBytes)
        return std::nullopt;
    // What the server said it sent, within what arrived.
    const size_t size = std::min(event.size(), kHeadBytes + size_t(read<uint32_t>(event, kLengthAt)) * 4);
    const size_t buttonWords = read<uint16_t>(event, kButtonWordsAt);
    const size_t valuatorWords = read<uint16_t>(event, kValuatorWordsAt);
    // One button word and one valuator word put the mask at 88 and the values at 92.
    const size_t maskAt = kFixedBytes + buttonWords * 4;
    if (size < kFixedBytes || maskAt + valuatorWords * 4 > size)
        return std::nullopt;
    size_t valueAt = maskAt + valuatorWords * 4;
    Values values;
    for (size_t word = 0; word < valuatorWords; ++word) {
        const uint32_t mask = read<uint32_t>(event, maskAt + word * 4);
        // Checked for each mask word before its values are read: the set bits decide how many
        // 8-byte values must fit.
        if (valueAt + size_t(std::popcount(mask)) * 8 > size)
            return std::nullopt;
        for (uint32_t bit = 0; bit < 32; ++bit) {
            if (!(mask & (1u << bit)))
                continue;
            const auto integral = read<int32_t>(event, valueAt);
            const auto fraction = read<uint32_t>(event, valueAt + 4);
            // Bit 2 of word 1 is valuator 34; an integral part of -1 with a fraction of 0x80000000
            // reads as -0.5.
            values.emplace_back(uint16_t(word * 32 + bit), double(integral) + double(fraction) / 4294967296.0);
            valueAt += 8;
        }
    }
    return values;
}

void X11ScrollValuators::setAxes(uint16_t device, std::vector<Axis> axes)
{
    // An increment of 0 would divide by nothing: such an axis is left out, as if the device had none.
    std::erase_if(axes, [](const Axis& axis) { return axis.increment == 0; });
    if (axes.empty()) {
        m_devices.erase(device);
        return;
    }
    // Replacing the states drops the old baselines, even where the axes are unchanged.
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
            // With an increment of 15, a value going from 100 to 130 gives -20 points; with -15 it
            // gives 20.
            if (state.last) {
                // Increments grow downwards and rightwards, where the platform's deltas are negative.
                const double points = -(value - *state.last) / state.axis.increment * kPointsPerIncrement;
                (state.axis.horizontal ? delta.x : delta.y) += points;
                moved = true;
            }
            // Stored after the delta is taken, and also when there was none, which sets the
            // baseline.
            state.last = value;
        }
    }
    // Tells a baseline alone from a real motion, whose delta may be 0.
    if (!moved)
        return std::nullopt;
    return delta;
}

} // namespace platform::appkit
