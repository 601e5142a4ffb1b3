// TNOutputRouteLatencyLedger: how late an output group's local route sounds, from its rate, buffer and route.
#pragma once

// Two figures of one description: estimatedLatency() scales the point the
// local route was measured at, which graph control adds to the delay of a
// group's network members; terms() itemises the route's fixed parts, whose
// sum the group's virtual device reports. Neither counts anything when no
// local output is in use. Plain values; the tables are constants. Any thread.

#include <cstdint>
#include <string>
#include <vector>

#include "TNOutputGroupRoute.h"

struct TNOutputRouteLatencyLedger {
    using LocalRoute = TNOutputGroupLocalRoute;

    // The fixed latency of the local route at one rate, for each way of reaching the local members.
    struct FixedLatency {
        double virtualDevice = 0;
        double direct = 0;
    };
    // One named part of the route's latency, seconds.
    struct Term {
        std::string name;
        double duration = 0;
        bool operator==(const Term&) const = default;
    };

    double sampleRate = 44100; // Callers keep it at 1 or more.
    uint32_t frameCount = 0;
    bool includesLocalOutput = false;
    LocalRoute localRoute = LocalRoute::virtualDevice;
    bool viaSystemOutput = false;
    double systemOutputEffectsLatency = 0;
    bool draftsWorkgroup = false;

    // The measured row of the rate, else of the nearest listed rate (the lower of two equally near ones).
    static FixedLatency fixedLatency(double sampleRate);
    // What drafting the workgroup saves: none unless the route is the virtual device and drafts.
    double workgroupDraftingLatency() const;
    // Seconds; 0 when no local output is in use. Neither the system output nor its effects enter it.
    double estimatedLatency() const;
    // The fixed route, the graph buffers, the capture buffer, then, when they count, the drafting saved (negative)
    // and the system output's effects; none when no local output is in use.
    std::vector<Term> terms() const;
    // The sum of terms().
    double termsLatency() const;
};
