// RLYMirrorGraph: the UIDs and addresses of a receiver's mirror and activity graphs, formed from its device UID and process ids.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class HDXDevice;

// The 64-bit FNV-1a hash of the bytes, as 16 lower-case hexadecimal digits.
std::string RLYDeviceHash(std::string_view deviceUID);

// Pure functions of the device's UID and of process ids; "the calling
// process" is the process they run in. Any thread.
struct RLYMirrorGraph {
    static std::string graphUID(const HDXDevice& device, bool activity);
    static std::string activityGraphUID(const HDXDevice& device, int32_t audiodProcessID);
    static std::string receiverNodeUID(const HDXDevice& device, bool activity, int32_t appProcessID);
    static std::string sinkNodeUID(const HDXDevice& device);
    static std::string activitySourceNodeUID(const HDXDevice& device);
    static std::string activityMeterNodeUID(const HDXDevice& device);
    static std::string receiverAddress(const HDXDevice& device, bool activity);
    static std::string activityReceiverAddress(const HDXDevice& device, int32_t audiodProcessID);

    // The same, from a UID and an explicit calling process id.
    static std::string graphUID(std::string_view deviceUID, bool activity, int32_t processID);
    static std::string activityGraphUID(std::string_view deviceUID, int32_t audiodProcessID, int32_t processID);
    static std::string receiverNodeUID(std::string_view deviceUID, bool activity, int32_t appProcessID);
    static std::string receiverAddress(std::string_view deviceUID, bool activity, int32_t processID);
    static std::string activityReceiverAddress(std::string_view deviceUID, int32_t audiodProcessID, int32_t processID);
};
