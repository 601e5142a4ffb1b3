// ResamplerDotTests: the grouped dot products against one-at-a-time and exact sums.
#include "ResamplerDot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Filters from one tap to well past the widest vector's pair, and the
// lengths the quality levels' sub-filters have.
std::vector<size_t> filterLengths()
{
    std::vector<size_t> lengths;
    for (size_t taps = 1; taps <= 40; ++taps)
        lengths.push_back(taps);
    for (size_t taps : {49u, 53u, 171u, 187u})
        lengths.push_back(taps);
    return lengths;
}

template<typename T>
std::vector<T> ramp(size_t count, double scale)
{
    std::vector<T> values(count);
    for (size_t i = 0; i < count; ++i)
        values[i] = static_cast<T>(std::sin(double(i) * 0.731 + scale) * scale);
    return values;
}

// Every vector width the kernels' builds use, with one series of windows and
// with two series sharing the filter's loads.
template<size_t Bytes, typename T> void checkSeries()
{
    const std::vector<T> window = ramp<T>(2000, 0.9), other = ramp<T>(2000, 0.7);
    for (size_t taps : filterLengths()) {
        const std::vector<T> filter = ramp<T>(taps, 0.3);
        for (size_t count = 1; count <= 9; ++count) {
            SCOPED_TRACE(
                testing::Message() << Bytes << "-byte vectors, " << taps << " taps, " << count << " outputs");
            const ptrdiff_t step = 147, outputStep = 3;
            std::vector<T> grouped(count * outputStep, T(-1)), first(count * outputStep, T(-1)),
                second(count * outputStep, T(-1));
            vles::dotSeries<Bytes>(
                filter.data(), window.data() + 5, step, taps, grouped.data(), outputStep, count);
            const T* const both[] = {window.data() + 5, other.data() + 11};
            T* const bothOutputs[] = {first.data(), second.data()};
            vles::dotSeries<Bytes, 2>(filter.data(), taps, both, step, bothOutputs, outputStep, count);
            for (size_t n = 0; n < count; ++n) {
                const T* samples = window.data() + 5 + n * step;
                // Grouping never changes a result: each is the bits of its dot product alone.
                const T alone = vles::dot<Bytes>(filter.data(), samples, taps);
                ASSERT_EQ(grouped[n * outputStep], alone) << n;
                ASSERT_EQ(first[n * outputStep], alone) << n;
                ASSERT_EQ(second[n * outputStep],
                    vles::dot<Bytes>(filter.data(), other.data() + 11 + n * step, taps))
                    << n;
                // Summing in lanes and fusing multiplies reorders the arithmetic:
                // the result stays within the classic bound of n roundings, n ε Σ|aᵢbᵢ|.
                double exact = 0.0, magnitude = 0.0;
                for (size_t i = 0; i < taps; ++i) {
                    exact += double(filter[i]) * double(samples[i]);
                    magnitude += std::fabs(double(filter[i]) * double(samples[i]));
                }
                const double bound = double(taps) * double(std::numeric_limits<T>::epsilon()) * magnitude;
                ASSERT_LE(std::fabs(double(grouped[n * outputStep]) - exact), bound) << n;
            }
            for (const std::vector<T>* results : {&grouped, &first, &second})
                for (size_t i = 0; i < results->size(); ++i)
                    ASSERT_TRUE(i % outputStep == 0 || (*results)[i] == T(-1))
                        << "wrote between its outputs at " << i;
        }
    }
}

template<typename T> void checkEveryWidth()
{
    checkSeries<16, T>();
    checkSeries<32, T>();
    checkSeries<64, T>();
}

} // namespace

TEST(ResamplerDot, GroupedOutputsEqualSingleOnesWithinTheRoundingBound)
{
    {
        SCOPED_TRACE("float");
        checkEveryWidth<float>();
    }
    {
        SCOPED_TRACE("double");
        checkEveryWidth<double>();
    }
}

// One channel out of interleaved audio, read from a block that ends on the
// run's last sample (so a read past it would leave the allocation).
TEST(ResamplerDot, GatherTakesEveryStrideThSampleAndReadsNoFurther)
{
    for (ptrdiff_t stride : {2, 3}) {
        for (size_t count = 1; count <= 40; ++count) {
            SCOPED_TRACE(testing::Message() << "stride " << stride << ", " << count << " samples");
            std::vector<float> interleaved(static_cast<size_t>(stride) * (count - 1) + 1);
            for (size_t i = 0; i < interleaved.size(); ++i)
                interleaved[i] = float(i);
            std::vector<float> channel(count, -1.0f);
            vles::gather(channel.data(), interleaved.data(), stride, count);
            for (size_t i = 0; i < count; ++i)
                ASSERT_EQ(channel[i], float(static_cast<ptrdiff_t>(i) * stride)) << i;
        }
    }
}
