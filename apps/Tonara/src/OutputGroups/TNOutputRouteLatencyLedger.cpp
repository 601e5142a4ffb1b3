// TNOutputRouteLatencyLedger: the local route's latency, scaled from one measured point.
#include "TNOutputRouteLatencyLedger.h"

#include <cmath>
#include <span>

#include "TNAudioLatencyMode.h"

namespace {

// Computes two latency figures for a local output route. Both take the drafting saving from
// workgroupDraftingLatency() and the fixed latency from the table row that nearest() picks.
// estimatedLatency() moves one measured reference point to the current rate and buffer, while
// terms() builds a list that termsLatency() adds up. Nothing is cached, so each call works from
// the fields as they stand.
struct RateRow {
    double rate;
    double first;
    double second;
};

constexpr RateRow kFixedLatency[] = {
    {44100, 0.040968, 0.016186},
    {48000, 0.038022, 0.015001},
    {88200, 0.028348, 0.011998},
    {96000, 0.026379, 0.011209},
    {176400, 0.021964, 0.009906},
    {192000, 0.020522, 0.009273},
};

constexpr RateRow kDraftingBase[] = {
    {44100, 0.00206, 0},
    {48000, 0.002014, 0},
    {88200, 0.002033, 0},
    {96000, 0.002031, 0},
    {176400, 0.002013, 0},
    {192000, 0.002001, 0},
};

constexpr double kReferenceLatency = 0.0755;
constexpr double kReferenceRate = 44100;
constexpr double kReferenceOffset = -0.017414965986394557; // -768 frames at the reference rate.
constexpr double kCaptureFrames = 128;

RateRow nearest(std::span<const RateRow> rows, double rate)
{
    if (rows.empty())
        return {rate, 0, 0};
    RateRow chosen = rows.front();
    for (const RateRow& row : rows) {
        if (row.rate == rate)
            return row;
        // The strict comparison keeps the earlier row on a tie, so the lower rate wins only while
        // the tables stay in ascending order: 46050 is 1950 away from both 44100 and 48000 and
        // gets the 44100 row.
        if (std::abs(row.rate - rate) < std::abs(chosen.rate - rate))
            chosen = row;
    }
    return chosen;
}

} // namespace

TNOutputRouteLatencyLedger::FixedLatency TNOutputRouteLatencyLedger::fixedLatency(double sampleRate)
{
    RateRow row = nearest(kFixedLatency, sampleRate);
    return {row.first, row.second};
}

double TNOutputRouteLatencyLedger::workgroupDraftingLatency() const
{
    if (localRoute != LocalRoute::virtualDevice || !draftsWorkgroup)
        return 0;
    const double base = nearest(kDraftingBase, sampleRate).first;
    const uint32_t slice = sampleRate <= 48000 ? 128 : sampleRate <= 96000 ? 256 : 512;
    // An empty buffer counts as one frame so that slices is at least 1; with 0 the unsigned slices
    // - 1 below would wrap to a huge number.
    const uint32_t frames = frameCount == 0 ? 1 : frameCount;
    const uint32_t slices = (frames + slice - 1) / slice;
    // The saving is the base plus the time of the last slice: 512 frames at 44100 make four slices
    // of 128, so 0.00206 + (512 - 384) / 44100, about 0.00496 s.
    return base + frameCount / sampleRate - double(slice) * (slices - 1) / sampleRate;
}

double TNOutputRouteLatencyLedger::estimatedLatency() const
{
    if (!includesLocalOutput)
        return 0;
    // The reference point was measured with the engine's smallest buffer, the low latency mode's.
    const double lowLatencyFrames = frameCountForMode(TNAudioLatencyMode::low);
    // At 44100 the offset here cancels the 768 / sampleRate below, so the low latency buffer on
    // the virtual device gives x = 0.0755, the reference latency itself.
    const double reference = lowLatencyFrames / -kReferenceRate * 3 + kReferenceLatency + kReferenceOffset;
    const double scaled = 768 / sampleRate;
    const FixedLatency fixed = fixedLatency(sampleRate);
    const double capture = kCaptureFrames / sampleRate;
    const double buffer = frameCount / sampleRate;
    double x = 3 * buffer + reference + scaled;
    // The virtual device adds nothing here; the direct route adds only its difference from it, at
    // 44100 0.016186 - 0.040968 = -0.024782.
    x += (localRoute == LocalRoute::direct ? fixed.direct : fixed.virtualDevice)
        - fixed.virtualDevice;
    // Taking one buffer off the three in x leaves two, the same count that terms() lists as graph
    // buffers.
    return (capture - buffer) + (x - workgroupDraftingLatency());
}

std::vector<TNOutputRouteLatencyLedger::Term> TNOutputRouteLatencyLedger::terms() const
{
    if (!includesLocalOutput)
        return {};
    const FixedLatency fixed = fixedLatency(sampleRate);
    std::vector<Term> terms{
        {"output-group fixed route", localRoute == LocalRoute::direct ? fixed.direct : fixed.virtualDevice},
        {"output-group graph buffers", frameCount / sampleRate * 2},
        {"output-group capture buffer", kCaptureFrames / sampleRate},
    };
    if (const double drafting = workgroupDraftingLatency(); drafting > 0)
        terms.push_back({"workgroup drafting", -drafting});
    if (viaSystemOutput)
        terms.push_back({"system output effects", systemOutputEffectsLatency});
    return terms;
}

double TNOutputRouteLatencyLedger::termsLatency() const
{
    double sum = 0;
    for (const Term& term : terms())
        sum += term.duration;
    return sum;
}
