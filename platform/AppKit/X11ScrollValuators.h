// platform::appkit::X11ScrollValuators: the XInput2 scroll valuators of the pointer devices, turned into precise scroll deltas.
#pragma once

// A device with scroll valuators (a touchpad, a wheel the server reads
// smoothly) reports its scrolling as the running value of each scroll axis
// on its motion events; the server also emulates buttons 4–7 from it for
// older clients, marked as emulated, which the display leaves out for such a
// device. A device without them (XTEST, a plain wheel) scrolls by those
// buttons alone, a line a notch. The values are absolute and run on while
// the pointer is elsewhere: the first value of each axis after the pointer
// enters a window, or after the device's axes change, is only the baseline
// for the next. Keyed by the source (slave) device, whose axes these are.
// Main thread.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace platform::appkit {

class X11ScrollValuators {
public:
    // One increment of an axis (a wheel's notch) is one line, of 10 points as the platform counts lines.
    static constexpr double kPointsPerIncrement = 10;

    struct Axis {
        uint16_t valuator = 0;
        bool horizontal = false;
        // The change of the value for one increment; negative where the axis runs the other way.
        double increment = 1;
    };
    // The device's scroll axes as the server lists them (none: it scrolls by buttons alone). Its baselines start again.
    void setAxes(uint16_t device, std::vector<Axis> axes);
    void forgetDevices();
    bool hasScrollAxes(uint16_t device) const;
    // The pointer entered a window: every axis's next value is its baseline.
    void resetBaselines();

    // In the platform's directions: positive y scrolls towards the top, positive x towards the left.
    struct Delta {
        double x = 0;
        double y = 0;
    };
    // A motion's valuator values (number, value) from `device`: the scroll in points since each moved axis's last
    // value, or nullopt where none of its scroll axes is among them or each only set its baseline.
    std::optional<Delta> motion(uint16_t device, std::span<const std::pair<uint16_t, double>> values);
    // The valuators (number, value) of an XInput 2 pointer event as xcb hands it over: its 32 bytes, the sequence
    // xcb puts after them, and `length` words more, with 16-bit counts of button and valuator mask words at byte 52
    // and 54, the masks from byte 84 and then a 32.32 fixed-point value for each valuator the mask sets. Nullopt for
    // bytes too short for what their counts say.
    using Values = std::vector<std::pair<uint16_t, double>>;
    static std::optional<Values> valuesOf(std::span<const uint8_t> event);

    // Whether `valuator` is one of the device's scroll axes.
    bool isScrollAxis(uint16_t device, uint16_t valuator) const;

private:
    struct AxisState {
        Axis axis;
        std::optional<double> last;
    };
    std::map<uint16_t, std::vector<AxisState>> m_devices;
};

} // namespace platform::appkit
