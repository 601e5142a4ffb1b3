// BluetoothDeviceDescription: a paired Bluetooth device of a simulated audio world, apart from the rest of the
// world's description so that its readers need not parse the world's JSON.
#pragma once

#include <cstdint>
#include <string>

namespace platform::coreaudio {

// A paired Bluetooth device of the world, as platform/IOBluetooth answers for it.
struct BluetoothDeviceDescription {
    std::string address;
    std::string name;
    bool connected = false;
    // Percentages, 0 for "not reported".
    uint8_t batteryPercentSingle = 0;
    uint8_t batteryPercentCombined = 0;
    uint8_t batteryPercentLeft = 0;
    uint8_t batteryPercentRight = 0;
    uint32_t productID = 0;
    bool appleDevice = false;
    // False: the product query goes unanswered.
    bool answersProductID = true;
    // The audio profiles the device offers.
    bool a2dpSink = false;
    bool a2dpSource = false;
    bool audioSink = false;
    bool handsFreeAudioGateway = false;

    // How a connection to it goes.
    struct Link {
        // The IOKit result of opening the link; 0 opens it.
        int32_t openResult = 0;
        // How long after an accepted open the completion comes, and the status it reports.
        uint32_t completionDelayMilliseconds = 0;
        int32_t completionStatus = 0;
        // Which of its audio devices ("<ADDRESS>:output", ":input") the world
        // gains once the link is up, and how long after; neither: none ever does.
        bool audioOutput = true;
        bool audioInput = false;
        uint32_t audioDelayMilliseconds = 0;
    };
    Link link;
};

} // namespace platform::coreaudio
