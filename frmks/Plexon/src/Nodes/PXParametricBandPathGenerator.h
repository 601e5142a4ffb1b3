// PXParametricBandPathGenerator: the summed response of bands at 1,152 frequencies, its curve and the band dots.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "PXParametricBand.h"

// A move to the first point and straight lines through the rest, in plot points.
struct PXPlotPath {
    struct Point {
        double x;
        double y;
    };
    std::vector<Point> points;
};

struct PXPlotCircle {
    PXPlotPath::Point center;
    double diameter;
};

class PXParametricBandPathGenerator {
public:
    static constexpr size_t kCurvePoints = 1152;
    static constexpr double kCurveRate = 44100;

    // None for no bands; every band counts, enabled or not.
    std::optional<std::vector<float>> magnitudesFromBands(const std::vector<std::shared_ptr<PXParametricBand>>& bands) const;
    // None for fewer than one value.
    std::optional<PXPlotPath> pathForMagnitudes(const std::vector<float>& magnitudes) const;
    PXPlotCircle pointPathForBand(const PXParametricBand& band, bool selected) const;
    // b0, b1, b2, a1, a2 of each band at 44.1 kHz, in band order.
    std::vector<double> coefficientsForBands(const std::vector<std::shared_ptr<PXParametricBand>>& bands) const;

    // The frequency of curve point i.
    static double frequencyOfPoint(size_t i);
};
