/*
 * Computes the equaliser's response from the bands' filter coefficients and turns it into plot
 * geometry. Coefficients are laid out five per band, evaluated at logarithmically spaced
 * frequencies and summed in decibels, which matches filters connected in series. The resulting
 * magnitudes then become a path, and a band's own settings give its dot. Nothing is stored between
 * calls, so a temporary generator is enough.
 */
#include "PXParametricBandPathGenerator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

double PXParametricBandPathGenerator::frequencyOfPoint(size_t i)
{
    // Point 0 is 20 Hz and point 576 about 632 Hz; the last, 1151, is about 19.88 kHz, just short
    // of 20 kHz.
    return std::exp2(float(i) / float(kCurvePoints) * 9.965784f + 4.321928f);
}

std::vector<double> PXParametricBandPathGenerator::coefficientsForBands(const std::vector<std::shared_ptr<PXParametricBand>>& bands) const
{
    std::vector<double> coefficients;
    for (const auto& band : bands) {
        if (band && band->graphBand()) {
            const auto c = band->graphBand()->coefficientsForRate(kCurveRate);
            coefficients.insert(coefficients.end(), c.begin(), c.end());
        } else {
            // Five zeros keep the later b * 5 indexing in step; their zero numerator then skips
            // the band.
            coefficients.insert(coefficients.end(), 5, 0.0);
        }
    }
    return coefficients;
}

std::optional<std::vector<float>> PXParametricBandPathGenerator::magnitudesFromBands(
    const std::vector<std::shared_ptr<PXParametricBand>>& bands) const
{
    if (bands.empty())
        return std::nullopt;
    const auto coefficients = coefficientsForBands(bands);
    std::vector<float> magnitudes(kCurvePoints, 0.0f);
    for (size_t b = 0; b < bands.size(); ++b) {
        const double* c = &coefficients[b * 5];
        for (size_t i = 0; i < kCurvePoints; ++i) {
            const double v = static_cast<float>(frequencyOfPoint(i) / kCurveRate);
            const double w = 2 * std::numbers::pi * v;
            // The squared magnitude of the biquad on the unit circle, written with cosines to
            // avoid complex numbers. The leading 1 in the denominator is the normalised a0.
            const double numerator = c[0] * c[0] + c[1] * c[1] + c[2] * c[2] + 2 * (c[0] * c[1] + c[1] * c[2]) * std::cos(w)
                + 2 * c[0] * c[2] * std::cos(2 * w);
            const double denominator = 1 + c[3] * c[3] + c[4] * c[4] + 2 * (c[3] + c[3] * c[4]) * std::cos(w) + 2 * c[4] * std::cos(2 * w);
            // A band without coefficients has no response of its own to add.
            if (numerator > 0 && denominator > 0)
                magnitudes[i] += static_cast<float>(20 * std::log10(std::sqrt(numerator / denominator)));
        }
    }
    return magnitudes;
}

std::optional<PXPlotPath> PXParametricBandPathGenerator::pathForMagnitudes(const std::vector<float>& magnitudes) const
{
    if (magnitudes.empty())
        return std::nullopt;
    const double middle = kPlotHeight + kPlotExtraHeight;
    const size_t n = magnitudes.size();
    PXPlotPath path;
    path.points.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // 6 dB becomes -62.5 + 145 = 82.5. The limit includes the margins, so the curve flattens
        // at about ±13.9 dB rather than at ±12.
        const double y = std::min(middle, std::max(-middle, -double(magnitudes[i]) * kPlotHeight / kMaxDB)) + middle;
        path.points.push_back({double(i) * kPlotWidth / double(n), y});
    }
    return path;
}

PXPlotCircle PXParametricBandPathGenerator::pointPathForBand(const PXParametricBand& band, bool selected) const
{
    const double middle = kPlotHeight + kPlotExtraHeight;
    return PXPlotCircle{{band.logFrequency() * kPlotWidth, middle - band.gain() * (kPlotHeight / kMaxDB)}, selected ? 19.0 : 16.0};
}
