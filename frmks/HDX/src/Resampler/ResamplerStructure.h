// ResamplerStructure: the choice of filter stages for a pair of rates.
#pragma once

#include "vlesampler.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vles {

struct QualityParameters {
    double passbandRipple;
    double stopbandRipple;
    double passbandFraction;
    int32_t window;
    int32_t sincTaps;
};

// Quality 0..4; out-of-range qualities clamp to 4.
const QualityParameters& quality_parameters(uint32_t quality);

// A chosen structure: the stages in processing order and the realised ratio.
struct ResamplerStructure {
    std::vector<vlesampler_stage_spec> stages;
    double ratio = 1.0;
};

// The real-time chain table (quality 0): the row for output:input = up:down in
// lowest terms, as stage specifications, or nothing.
std::optional<std::vector<vlesampler_stage_spec>> chainTableRow(int64_t up, int64_t down);

// The drift-correction stage: windowed sinc over 15 zero crossings, ratio 1.
vlesampler_stage_spec driftStage();

// Generates a structure for `quality` between two rates; nothing when none can
// be designed. The drift stage is not included.
std::optional<std::vector<vlesampler_stage_spec>> generateStructure(uint32_t quality, double inputRate, double outputRate);

// Σ stage cost × the rate factors before it: multiply-adds per input sample
// (50 × taps × rate for a sinc stage, which also interpolates its kernel).
double structureCost(const std::vector<vlesampler_stage_spec>& stages);
// Σ taps (3 × taps for a sinc stage).
double structureSize(const std::vector<vlesampler_stage_spec>& stages);

// The whole choice for vlesampler_create: table first (quality 0), then the
// generator, the tolerance approximation and the drift stage. Nothing on failure.
std::optional<ResamplerStructure> chooseStructure(uint32_t flags, bool drift, double inputRate, double outputRate,
    double tolerance);

} // namespace vles
