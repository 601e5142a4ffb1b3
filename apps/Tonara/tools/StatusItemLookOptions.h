// StatusItemLookOptions: the choice of style, volume, mute and battery that the menu-bar item's tools draw the item
// in, read from their command lines, and the item's look made from it.
#pragma once

// "--style icon|speaker|device" (icon), "--volume V" (0 to 2, 0.6), "--mute",
// "--battery L" (0 to 1: the gauge shown at that level). The device style
// shows the built-in speakers of a simulated audio system the options start.
// Main thread.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "HDXDeviceManager.h"
#include "MenuIcon+Styles.h"
#include "StatusItemPicture.h"
#include "TNQXStatusItemModel.h"
#include "VolumeController.h"
#include "platform/CoreAudio/AudioWorldReader.h"
#include "platform/CoreAudio/HAL.h"

namespace tools {

inline constexpr const char* kStatusItemLookUsage =
    "  --style icon|speaker|device  the icon's style (icon); device shows a simulated built-in output's icon\n"
    "  --volume V                   the output's volume, 0 to 2 (0.6): one segment lit per quarter passed\n"
    "  --mute                       the output muted: the icon at half opacity, the mark over the segments\n"
    "  --battery L                  a Bluetooth output's battery gauge at level L, 0 to 1\n";

struct StatusItemLookOptions {
    MenuIcon style = MenuIcon::icon;
    double volume = 0.6;
    bool muted = false;
    std::optional<double> battery;

    // Takes the option at argv[index] and its value, moving index past it: true when it was one of these, false when
    // not; an error (printed) sets `failed`.
    bool take(int argc, char** argv, int& index, bool& failed)
    {
        const std::string_view argument = argv[index];
        const auto number = [&](double low, double high) -> std::optional<double> {
            if (index + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", argv[index]);
                failed = true;
                return std::nullopt;
            }
            char* end = nullptr;
            const double value = std::strtod(argv[++index], &end);
            if (end == argv[index] || *end || !(value >= low && value <= high)) {
                std::fprintf(stderr, "%s takes a number from %g to %g, not \"%s\"\n", argv[index - 1], low, high, argv[index]);
                failed = true;
                return std::nullopt;
            }
            return value;
        };
        if (argument == "--style") {
            const std::optional<MenuIcon> chosen = index + 1 < argc ? menuIconFromRawValue(argv[index + 1]) : std::nullopt;
            if (!chosen) {
                std::fprintf(stderr, "--style takes icon, speaker or device\n");
                failed = true;
                return true;
            }
            style = *chosen;
            ++index;
        } else if (argument == "--volume") {
            if (auto value = number(0, 2))
                volume = *value;
        } else if (argument == "--mute") {
            muted = true;
        } else if (argument == "--battery") {
            if (auto value = number(0, 1))
                battery = *value;
        } else {
            return false;
        }
        return true;
    }

    // The item as its model would show it; `muteProgress` is how far the mute glide has gone.
    StatusItemLook look(double muteProgress) const
    {
        if (style == MenuIcon::device)
            startSimulatedOutput();
        VolumeController controller;
        controller.rangeMax = [] { return 2.0; };
        controller.setVolume(volume);
        controller.setMuted(muted);
        StatusItemLook drawn;
        drawn.icon = TNQXStatusItemModel::renderIcon(style, controller);
        drawn.volumeChromeVisible = style != MenuIcon::speaker;
        drawn.volumeSegmentsFilled = muted ? 0 : volume >= 1 ? 4 : int(std::ceil(volume * 4));
        drawn.batteryVisible = battery && *battery > 0;
        drawn.batteryLevel = battery.value_or(0);
        drawn.muteProgress = drawn.volumeChromeVisible ? muteProgress : 0;
        return drawn;
    }

    static void startSimulatedOutput()
    {
        static const bool started = [] {
            auto description = platform::coreaudio::AudioWorldReader::read(R"({"devices": [{"uid": "Speakers",
                "name": "Speakers", "transport": "bltn", "output": {"streams": [{"channels": 2}]}}],
                "defaults": {"output": "Speakers", "soundEffects": "Speakers"}})");
            auto hal = description ? platform::coreaudio::HAL::create(description.value()) : description.error();
            if (!hal)
                return false;
            platform::coreaudio::HAL::setCurrent(hal.value());
            (void)HDXDeviceManager::sharedDeviceManager();
            return true;
        }();
        (void)started;
    }
};

} // namespace tools
