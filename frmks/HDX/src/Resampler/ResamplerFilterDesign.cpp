// ResamplerFilterDesign: Kaiser sizing, windowed-sinc prototypes, windows and polyphase splits.
#include "ResamplerFilterDesign.h"

#include <cmath>
#include <mutex>
#include <numbers>

namespace vles {

// Sizes, designs and splits FIR low-pass filters. Edges and ripples become a length, a β and a
// cutoff; the design samples a sinc from such values, and one of the window functions then shapes
// and scales it in place; the split deals a finished prototype's taps into a bank of phases. These
// steps share no state. Only the long fixed prototypes are kept, in static tables each built under
// its own once flag.
int32_t kaiser_estimate(double fp, double fs, double dp, double ds, double* beta, double* cutoff)
{
    const double attenuation = std::max(std::fabs(20.0 * std::log10(dp)), std::fabs(20.0 * std::log10(ds)));
    if (fs == fp || !std::isfinite(attenuation))
        return -1;
    // 7.1785392134526775 is 2.285·π: the Kaiser length formula over edges in Nyquist units.
    const double estimate = std::ceil((attenuation - 7.95) / (7.1785392134526775 * std::fabs(fs - fp)));
    // Negated so that a NaN estimate, which fails every comparison, is refused too.
    if (!(estimate <= 2147483646.0))
        return -1;
    const auto n = static_cast<int64_t>(estimate);
    if (beta)
        *beta = 0.1102 * (attenuation - 8.7);
    if (cutoff)
        *cutoff = (fp + fs) / 2.0;
    // Setting the lowest bit and adding one gives an even length above the estimate: edges 0.4 and
    // 0.5 with ripples 0.01 and 0.001 need 60 dB, which estimates 73 taps and returns 74.
    return static_cast<int32_t>((n | 1) + 1);
}

double besselI0(double x)
{
    double sum = 1.0;
    double term = 1.0;
    const double quarter = x * x;
    for (int k = 1; k < 1000; ++k) {
        // Each term is the one before times x² / 4k², so no factorial is formed that could
        // overflow.
        term *= quarter / (4.0 * k * k);
        sum += term;
        if (term <= sum * 1e-11)
            break;
    }
    return sum;
}

void apply_kaiser_window_with_gain(std::span<double> filter, double beta, double gain)
{
    const size_t n = filter.size();
    if (n == 0)
        return;
    if (n == 1) {
        filter[0] *= gain;
        return;
    }
    const double e = (static_cast<double>(n) - 1.0) / 2.0;
    const double scale = gain / besselI0(beta);
    // Each weight serves both ends of the symmetric window. With 5 taps, i runs from 0 to 2, and
    // tap 2 is its own mirror, so the check below keeps it from being weighted twice.
    for (size_t i = 0; i < (n + 1) / 2; ++i) {
        const double u = (static_cast<double>(i) - e) / e;
        const double w = scale * besselI0(beta * std::sqrt(std::fabs(1.0 - u * u)));
        filter[i] *= w;
        if (n - 1 - i != i)
            filter[n - 1 - i] *= w;
    }
}

void apply_blackman_window_with_gain(std::span<double> filter, double gain)
{
    const size_t n = filter.size();
    if (n < 2) {
        for (double& v : filter)
            v *= gain;
        return;
    }
    const double span = static_cast<double>(n - 1);
    for (size_t i = 0; i < n; ++i) {
        const double x = 2.0 * std::numbers::pi * static_cast<double>(i) / span;
        filter[i] *= gain * (0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2.0 * x));
    }
    // The formula gives 0.42 - 0.5 + 0.08 = 0 at both ends, but rounding can leave a residue, so
    // the zeros are written exactly.
    filter[0] = 0.0;
    filter[n - 1] = 0.0;
}

void apply_hamming_window_with_gain(std::span<double> filter, double gain)
{
    const size_t n = filter.size();
    if (n < 2) {
        for (double& v : filter)
            v *= gain;
        return;
    }
    const double span = static_cast<double>(n - 1);
    for (size_t i = 0; i < n; ++i)
        filter[i] *= gain * (0.5425 - 0.4575 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / span));
}

std::vector<double> create_lp_filter(int32_t n, int32_t window, int32_t phase, int32_t* delay, double gain,
    double c, double spacing, double beta)
{
    if (phase != 0 || n <= 0 || spacing <= 0.0)
        return {};
    std::vector<double> filter(static_cast<size_t>(n), 0.0);
    const int32_t half = n / 2;
    const int32_t odd = n % 2;
    // An odd length has a tap on the centre, so the others start a whole step from it; an even
    // length has its centre between two taps, each half a step away.
    const double offset = odd ? std::numbers::pi : std::numbers::pi / 2.0;
    for (int32_t i = 0; i < half; ++i) {
        const double g = (i * std::numbers::pi + offset) / spacing;
        const double h = std::sin(c * g) / g;
        filter[static_cast<size_t>(half + odd + i)] = h;
        filter[static_cast<size_t>(half - 1 - i)] = h;
    }
    // sin(c·g) / g tends to c as g goes to 0, where the loop's formula would be 0 / 0.
    if (odd)
        filter[static_cast<size_t>(half)] = c;
    switch (window) {
    case WindowHamming:
        apply_hamming_window_with_gain(filter, gain);
        break;
    case WindowBlackman:
        apply_blackman_window_with_gain(filter, gain);
        break;
    case WindowKaiser:
        apply_kaiser_window_with_gain(filter, beta, gain);
        break;
    default:
        return {};
    }
    if (delay)
        *delay = n / 2;
    return filter;
}

template<typename T>
std::vector<T> make_polyphase_filter(std::span<const double> prototype, int32_t phaseLength, int32_t phases,
    int32_t step, int32_t leadingZeros)
{
    if (phaseLength <= 0 || phases <= 0 || leadingZeros < 0)
        return {};
    const auto p = static_cast<size_t>(phaseLength);
    std::vector<T> bank(p * static_cast<size_t>(phases), T(0));
    const auto length = static_cast<int64_t>(prototype.size()) + leadingZeros;
    for (int32_t j = 0; j < phases; ++j) {
        T* phase = bank.data() + static_cast<size_t>(j) * p;
        size_t slot = 0;
        // Slots the prototype can't fill stay zero, and taps beyond phaseLength are dropped. With
        // 7 taps, 3 phases of 3 and step -1, phase 1 holds 0, tap 4, tap 1.
        for (int64_t k = j; k < length && slot < p; k += phases, ++slot) {
            const T value = k < leadingZeros ? T(0) : static_cast<T>(prototype[static_cast<size_t>(k - leadingZeros)]);
            phase[step < 0 ? p - 1 - slot : slot] = value;
        }
    }
    return bank;
}

template std::vector<float> make_polyphase_filter<float>(std::span<const double>, int32_t, int32_t, int32_t, int32_t);
template std::vector<double> make_polyphase_filter<double>(std::span<const double>, int32_t, int32_t, int32_t, int32_t);

namespace {

// The long quality-0 prototypes. Their tables are the ordinary design (Kaiser,
// β = 5.65326, unit gain) rounded to float; made on first use so that the design
// runs at most once per process however many resamplers are built.
struct PrecomputedRow {
    int32_t length;
    double cutoff;
};

constexpr PrecomputedRow precomputed_filters[] = {
    {7109, 0.006292515},
    {7737, 0.00578125},
    {15471, 0.002890625},
    {21321, 0.002097505},
    {30939, 0.001445315},
};
constexpr size_t kPrecomputedCount = std::size(precomputed_filters);

std::vector<float> designPrecomputed(const PrecomputedRow& row)
{
    const std::vector<double> design =
        create_lp_filter(row.length, WindowKaiser, 0, nullptr, 1.0, row.cutoff, 1.0, 5.65326);
    return std::vector<float>(design.begin(), design.end());
}

} // namespace

const std::vector<float>* precomputed_filter(int32_t taps, double cutoff)
{
    // Both arrays run parallel to the rows. A second thread asking for the same table waits until
    // it is built, and a design that throws leaves its flag unset, so the next call tries again.
    static std::once_flag flags[kPrecomputedCount];
    static std::vector<float> tables[kPrecomputedCount];
    for (size_t i = 0; i < kPrecomputedCount; ++i) {
        const PrecomputedRow& row = precomputed_filters[i];
        if (row.length != taps || std::fabs(cutoff - row.cutoff) > 1e-7 * row.cutoff)
            continue;
        std::call_once(flags[i], [&] { tables[i] = designPrecomputed(row); });
        return &tables[i];
    }
    return nullptr;
}

} // namespace vles
