// TNOutputRouteLatencyLedger: how late an output group's local route sounds, from its rate, buffer and route.
#pragma once

// A stand-in until the output groups themselves exist: only the estimate that
// graph control adds to the delay of a group's network members, and the two
// figures it is made of. Plain values; any thread.

#include <cstdint>

#include "TNOutputGroup.h"

struct TNOutputRouteLatencyLedger {
    // The fixed latency of the local route at one rate, for each way of reaching the local members.
    struct FixedLatency {
        double virtualDevice = 0;
        double direct = 0;
    };

    double sampleRate = 44100; // Callers keep it at 1 or more.
    uint32_t frameCount = 0;
    bool includesLocalOutput = false;
    TNOutputGroupLocalRoute localRoute = TNOutputGroupLocalRoute::virtualDevice;
    bool viaSystemOutput = false;
    double systemOutputEffectsLatency = 0;
    bool draftsWorkgroup = false;

    // The measured rows nearest the rate (the first of two equally near ones).
    static FixedLatency fixedLatency(double sampleRate);
    // What drafting the workgroup saves: none unless the route is the virtual device and drafts.
    double workgroupDraftingLatency() const;
    // Seconds; 0 when no local output is in use. Neither the system output nor its effects enter it.
    double estimatedLatency() const;
};
