// TNOutputGroupRoute: the members graph control plays to, and the rules of a description pass that fill them.
#include "TNOutputGroupRoute.h"

#include <algorithm>
#include <cmath>

#include "HDXDevice.h"
#include "RLYDeviceList.h"
#include "RLYNetworkDevice.h"
#include "TNOutputRouteLatencyLedger.h"

namespace {

using Facts = TNOutputRouteMemberFacts;

// Seconds by which a member sounds late for alignment. A Bluetooth member with a sync offset of
// 0.05 gives 0.05 + 0.1 = 0.15; the same member on a wire gives 0.05.
double alignmentOffset(const Facts& member)
{
    return member.syncOffset + (member.bluetooth ? TNOutputGroupBluetoothDelay : 0);
}

// The greatest latency among `members` that `include` takes, or 0.
template<typename Include>
double highestLatency(const std::vector<const Facts*>& members, Include include)
{
    // Null until a member is taken, so the first one counts whatever its latency, and 0 comes back
    // only when none was taken.
    const Facts* highest = nullptr;
    for (const Facts* member : members) {
        if (include(*member) && (!highest || member->latency > highest->latency))
            highest = member;
    }
    return highest ? highest->latency : 0;
}

} // namespace

const TNOutputGroupRoute& TNOutputGroupRoute::empty()
{
    static const TNOutputGroupRoute route;
    return route;
}

bool TNOutputGroupRoute::hasReachableLocalMember() const
{
    return std::any_of(members.begin(), members.end(), [](const Member& member) {
        return member.device && !isRLYDevice(*member.device) && RLYIsReachable(*member.device);
    });
}

std::vector<TNOutputGroupMember> TNOutputGroupRoute::networkMembers() const
{
    std::vector<Member> network;
    for (const Member& member : members) {
        if (member.device && isRLYDevice(*member.device))
            network.push_back(member);
    }
    return network;
}

double TNOutputRouteFilling::playerSyncOffset(const TNOutputGroupMember& member, bool network) const
{
    // Network players keep the route's offset, since only the local route is absorbed. The local
    // result isn't clamped: 0.30 with an estimate of 0.05 gives 0.25, and 0.02 gives -0.03.
    if (network || !route.absorbsLocalRoute)
        return member.syncOffset;
    return member.syncOffset - estimatedLatency;
}

TNOutputRouteFilling fillOutputGroupRoute(const std::vector<TNOutputRouteMemberFacts>& members,
    const TNOutputRouteSettings& settings)
{
    // Pointers into `members`, valid only during this call, which spare copying the facts for each
    // list.
    std::vector<const Facts*> visible;
    for (const Facts& member : members) {
        if (!member.hiddenFromUI)
            visible.push_back(&member);
    }
    // A network member counts here even when it can't be reached, so its latency still shapes the
    // totals below. A local one must be reachable.
    std::vector<const Facts*> usable;
    std::copy_if(visible.begin(), visible.end(), std::back_inserter(usable),
        [](const Facts* member) { return member->network || member->reachable; });

    const bool includesLocalOutput
        = std::any_of(usable.begin(), usable.end(), [](const Facts* member) { return !member->network; });
    const bool hasNetworkMember
        = std::any_of(usable.begin(), usable.end(), [](const Facts* member) { return member->network; });
    const double maxLatency = highestLatency(usable, [](const Facts&) { return true; });
    const double maxLocalLatency = highestLatency(usable, [](const Facts& member) { return !member.network; });

    // Optional rather than starting at 0, so that offsets which are all negative give a negative
    // target: -0.2 and -0.1 give -0.1. Only reachable members set it.
    std::optional<double> alignTarget;
    for (const Facts* member : visible) {
        if (member->reachable)
            alignTarget = std::max(alignTarget.value_or(alignmentOffset(*member)), alignmentOffset(*member));
    }

    TNOutputRouteFilling filling;
    TNOutputGroupRoute& route = filling.route;
    const bool capturing = settings.tapCaptureAvailable && !settings.groupIgnored;
    route.localRoute = settings.directFanout && capturing ? TNOutputGroupLocalRoute::direct
                                                          : TNOutputGroupLocalRoute::virtualDevice;
    // Must follow the choice of localRoute: the direct route never drafts the workgroup, whatever
    // the setting.
    route.draftsWorkgroup
        = capturing && route.localRoute != TNOutputGroupLocalRoute::direct && settings.workgroupsEnabled;

    TNOutputRouteLatencyLedger local;
    // The local total is worked out at a rate held within 44100 to 192000, so a rate of 0 counts
    // as 44100.
    local.sampleRate = std::max(std::clamp(settings.sampleRate, 44100.0, 192000.0), 1.0);
    local.frameCount = settings.frames;
    local.includesLocalOutput = includesLocalOutput;
    local.localRoute = route.localRoute;
    local.viaSystemOutput = settings.viaSystemOutput;
    local.systemOutputEffectsLatency = settings.systemOutputEffectsLatency;
    local.draftsWorkgroup = route.draftsWorkgroup;
    const double localTotal = local.termsLatency();

    // The estimate shares the local ledger's route and workgroup terms, but takes the device's
    // rate unclamped above, the buffer at that rate, and nothing for the system output.
    TNOutputRouteLatencyLedger estimate = local;
    estimate.sampleRate = std::max(settings.sampleRate, 1.0);
    estimate.frameCount = settings.framesForRate;
    estimate.viaSystemOutput = false;
    estimate.systemOutputEffectsLatency = 0;
    filling.estimatedLatency = estimate.estimatedLatency();

    // The local route is absorbed when it fits in the lead that local members have over the
    // slowest one. With latencies of 0.20 overall and 0.05 locally the gap is 0.15, so an estimate
    // of 0.06 fits; 0.16 doesn't.
    route.absorbsLocalRoute = includesLocalOutput && hasNetworkMember && filling.estimatedLatency > 0
        && filling.estimatedLatency <= maxLatency - maxLocalLatency;

    const double target = alignTarget.value_or(0);
    // Each member waits for the latest one. Offsets of 0 and a Bluetooth 0.1 give a target of 0.1,
    // so the first is delayed by 0.1 and the second by 0. An unreachable member beyond the target
    // is held at 0.
    for (const Facts* member : visible)
        route.members.push_back({member->device, member->volume, std::max(0.0, target - alignmentOffset(*member))});

    // With a target of 0.1, a latency of 0.2 and a local total of 0.03 this is 0.33, or 0.30 when
    // the local route is absorbed.
    filling.reportedLatency = std::max(0.0,
        std::min(TNOutputGroupMaximumReportedLatency, target + maxLatency + (route.absorbsLocalRoute ? 0 : localTotal)));
    filling.writesReportedLatency
        = std::abs(filling.reportedLatency - settings.reportedLatency) > TNOutputGroupReportedLatencyThreshold;
    // Stays at or above 0 even after the subtraction, because absorbing requires the estimate to
    // fit in this same gap: 0.15 - 0.06 leaves 0.09.
    route.localLatencyAlignment
        = std::max(0.0, maxLatency - maxLocalLatency) - (route.absorbsLocalRoute ? filling.estimatedLatency : 0);
    return filling;
}
