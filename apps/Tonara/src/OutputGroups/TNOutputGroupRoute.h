// TNOutputGroupRoute: an output group's members as graph control plays to them, and the rules that fill it from the
// group's member devices.
#pragma once

// A route is a plain value: the group keeps it under its route lock and
// readers copy it out, so graph control never holds the lock while it builds.
// Filling a route reads device and engine state through the facts the caller
// gathered (TNOutputGroup::fillRoute does it for the group's description
// pass), so the rules themselves are pure. Any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class HDXDevice;

// How the group's local members are reached: through the group's virtual device, or each directly.
enum class TNOutputGroupLocalRoute { virtualDevice, direct };

struct TNOutputGroupMember {
    std::shared_ptr<HDXDevice> device;
    double volume = 1.0;     // Linear gain.
    double syncOffset = 0.0; // Seconds.
};

struct TNOutputGroupRoute {
    using Member = TNOutputGroupMember;

    std::vector<Member> members;
    TNOutputGroupLocalRoute localRoute = TNOutputGroupLocalRoute::virtualDevice;
    bool draftsWorkgroup = false;
    double localLatencyAlignment = 0.0; // Seconds.
    bool absorbsLocalRoute = false;

    // No members, through the virtual device: every group's first route.
    static const TNOutputGroupRoute& empty();

    // Some local member's device can be reached now; asked in route order.
    bool hasReachableLocalMember() const;
    // The members that are network receivers, in route order.
    std::vector<Member> networkMembers() const;
};

// What filling a route needs to know of one member device.
struct TNOutputRouteMemberFacts {
    std::shared_ptr<HDXDevice> device;
    bool hiddenFromUI = false;
    bool network = false;    // A network receiver.
    bool reachable = false;
    bool bluetooth = false;
    double latency = 0;      // Seconds.
    double syncOffset = 0;   // The device's own offset, seconds.
    double volume = 1;       // The group's volume for it times its virtual volume.
};

// What filling a route needs to know of the group's device, the engine and graph control.
struct TNOutputRouteSettings {
    double sampleRate = 44100;        // The group device's.
    uint32_t frames = 0;              // The engine's buffer now.
    uint32_t framesForRate = 0;       // The engine's buffer at the group device's rate.
    bool directFanout = false;        // The engine's option to feed local members directly.
    bool tapCaptureAvailable = false;
    bool groupIgnored = false;
    bool workgroupsEnabled = false;
    bool viaSystemOutput = false;     // The group's device is the system output.
    double systemOutputEffectsLatency = 0;
    double reportedLatency = 0;       // What the group's virtual device reports now for its output.
};

struct TNOutputRouteFilling {
    TNOutputGroupRoute route;
    // The latency the virtual device should report for its output, within 0 to 2.8 s.
    double reportedLatency = 0;
    // Whether that differs from the reported one by enough to be written (more than 1 ms).
    bool writesReportedLatency = false;
    // The local route's estimated latency; subtracted from local players' offsets when the route absorbs it.
    double estimatedLatency = 0;

    // The offset of a member's player on the virtual device: the route's, less the absorbed local route for a
    // local member.
    double playerSyncOffset(const TNOutputGroupMember& member, bool network) const;
};

// The rules of a description pass, for the visible members in the given order (hidden ones are left out).
TNOutputRouteFilling fillOutputGroupRoute(const std::vector<TNOutputRouteMemberFacts>& members,
    const TNOutputRouteSettings& settings);

// The reported latency written at most, seconds.
inline constexpr double TNOutputGroupMaximumReportedLatency = 2.8;
// How much the reported latency must move before it is written again, seconds.
inline constexpr double TNOutputGroupReportedLatencyThreshold = 0.001;
// How much later a Bluetooth member sounds than its own offset says, seconds.
inline constexpr double TNOutputGroupBluetoothDelay = 0.1;
