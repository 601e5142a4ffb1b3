// ResamplerDot: the dot products and strided copies the resampler stages run on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace vles {

// Vectors of `Bytes` bytes of T. The kernels' builds work in the widest their
// processors have: 16 bytes for baseline x86-64, 32 with AVX2 and 64 with
// AVX-512 (ResamplerKernels.cpp picks them).
template<typename T, size_t Bytes> struct Lanes {
    static_assert(Bytes >= 2 * sizeof(T) && Bytes % sizeof(T) == 0);
    typedef T Vector __attribute__((vector_size(Bytes)));
    typedef std::conditional_t<sizeof(T) == 4, int32_t, int64_t> Bit;
    typedef Bit Bits __attribute__((vector_size(Bytes)));
    static constexpr size_t kCount = Bytes / sizeof(T);

    // Vectors go in and out by reference: passed by value, one wider than the
    // baseline's registers would change the calling convention.
    [[gnu::always_inline]] static void load(Vector& vector, const T* from) noexcept
    {
        std::memcpy(&vector, from, sizeof(Vector));
    }

    // Every lane's sum as a tree of halves, so that little of it waits on the add before.
    [[gnu::always_inline]] static T sum(const Vector& vector) noexcept
    {
        if constexpr (Bytes == sizeof(T) * 2) {
            return vector[0] + vector[1];
        } else {
            typedef typename Lanes<T, Bytes / 2>::Vector Half;
            Half low, high;
            std::memcpy(&low, &vector, sizeof(Half));
            std::memcpy(&high, reinterpret_cast<const char*>(&vector) + sizeof(Half), sizeof(Half));
            const Half halves = low + high;
            return Lanes<T, Bytes / 2>::sum(halves);
        }
    }

    // The mask that keeps the last `kept` lanes (0 < kept < kCount).
    [[gnu::always_inline]] static void keepLast(Bits& keep, size_t kept) noexcept
    {
        static constexpr auto kIndex = [] {
            std::array<Bit, kCount> index {};
            for (size_t lane = 0; lane < kCount; ++lane)
                index[lane] = Bit(lane);
            return index;
        }();
        Bits index, first = {};
        std::memcpy(&index, kIndex.data(), sizeof(Bits));
        first += Bit(kCount - kept);
        keep = index >= first;
    }
};

// The most dot products a group computes at once: as many as keep two sums
// each in registers beside the filter's two vectors (AVX-512 has 32 of them,
// AVX2 and the baseline 16).
template<size_t Bytes> inline constexpr size_t kDotGroup = Bytes >= 64 ? 8 : 4;

// The most windows of one series a group takes: up to four. One series alone
// keeps to four, which keeps the adders about as busy as eight would: the
// larger groups pay only where two series share the filter.
template<size_t Bytes, size_t Series>
inline constexpr size_t kGroupPerSeries = kDotGroup<Bytes> / Series < 4 ? kDotGroup<Bytes> / Series : 4;

// Lane `lane` of one side of a step of the reduction across windows. `a` and
// `b` each hold `groups` runs of `size` lanes, every run one window's partial
// sums; the step adds each run's low half to its high half, so the result
// holds twice as many runs of half the size: a's runs, then b's.
constexpr size_t reductionLane(size_t lane, size_t lanes, size_t groups, size_t size, bool high) noexcept
{
    const size_t half = size / 2, run = lane / half, offset = lane % half;
    return (run / groups) * lanes + (run % groups) * size + (high ? half : 0) + offset;
}

template<size_t Groups, size_t Size, typename Result, typename Vector, size_t... Lane>
[[gnu::always_inline]] inline void reductionStep(
    Result& result, const Vector& a, const Vector& b, std::index_sequence<Lane...>) noexcept
{
    constexpr size_t kLanes = sizeof(Vector) / sizeof(a[0]);
    result = __builtin_shufflevector(a, b, reductionLane(Lane, kLanes, Groups, Size, false)...)
        + __builtin_shufflevector(a, b, reductionLane(Lane, kLanes, Groups, Size, true)...);
}

// Four windows' runs of `Size` lanes each, halved until each is one lane.
template<size_t Size, typename T, typename Vector>
[[gnu::always_inline]] inline void reduceRuns(T (&results)[4], const Vector& runs) noexcept
{
    if constexpr (Size == 1) {
        for (size_t n = 0; n < 4; ++n)
            results[n] = runs[n];
    } else {
        typename Lanes<T, 2 * Size * sizeof(T)>::Vector halved;
        reductionStep<4, Size>(halved, runs, runs, std::make_index_sequence<2 * Size>());
        reduceRuns<Size / 2>(results, halved);
    }
}

// Each of `Count` vectors' sum of lanes, written to its output. The lanes of
// every sum add as the same tree of halves `Lanes::sum` adds them in, so a
// result never depends on the sums beside it; four at a time, they share the
// shuffles and adds of each step. Real-time safe.
template<size_t Bytes, size_t Count, typename T>
[[gnu::always_inline]] inline void sumEach(
    const typename Lanes<T, Bytes>::Vector* totals, T* const* outputs) noexcept
{
    typedef typename Lanes<T, Bytes>::Vector Vector;
    constexpr size_t kLanes = Lanes<T, Bytes>::kCount;
    if constexpr (Count == 1) {
        *outputs[0] = Lanes<T, Bytes>::sum(totals[0]);
    } else if constexpr (Count > 4) {
        sumEach<Bytes, 4>(totals, outputs);
        sumEach<Bytes, Count - 4>(totals + 4, outputs + 4);
    } else {
        Vector four[4] = {};
        for (size_t n = 0; n < Count; ++n)
            four[n] = totals[n];
        Vector low, high;
        reductionStep<1, kLanes>(low, four[0], four[1], std::make_index_sequence<kLanes>());
        reductionStep<1, kLanes>(high, four[2], four[3], std::make_index_sequence<kLanes>());
        T results[4];
        if constexpr (kLanes == 2) {
            results[0] = low[0], results[1] = low[1], results[2] = high[0], results[3] = high[1];
        } else {
            Vector quarters;
            reductionStep<2, kLanes / 2>(quarters, low, high, std::make_index_sequence<kLanes>());
            reduceRuns<kLanes / 4>(results, quarters);
        }
        for (size_t n = 0; n < Count; ++n)
            *outputs[n] = results[n];
    }
}

// The dot products of one filter of `taps` with `Count` windows, in vectors
// of `Bytes`, each result written to its output. One load of the filter
// serves every window, so the loads per multiply fall from two towards one.
// Each result's arithmetic is the same whatever `Count` is and wherever its
// window lies (two sums a vector wide, the last taps as one masked vector, a
// fixed tree of lane adds), so how dot products are grouped never changes a
// bit of them; a filter shorter than a vector takes 16-byte vectors.
// Real-time safe.
template<size_t Bytes, size_t Count, typename T>
[[gnu::always_inline]] inline void dotMany(
    const T* filter, size_t taps, const T* const* windows, T* const* outputs) noexcept
{
    typedef Lanes<T, Bytes> L;
    typedef typename L::Vector Vector;
    constexpr size_t kLanes = L::kCount;
    if (taps < kLanes) {
        if constexpr (Bytes > 16) {
            dotMany<16, Count>(filter, taps, windows, outputs);
        } else {
#pragma GCC unroll 8
            for (size_t n = 0; n < Count; ++n) {
                T sum = T(0);
                for (size_t i = 0; i < taps; ++i)
                    sum += filter[i] * windows[n][i];
                *outputs[n] = sum;
            }
        }
        return;
    }
    const T* window[Count];
#pragma GCC unroll 8
    for (size_t n = 0; n < Count; ++n)
        window[n] = windows[n];
    // Two sums per window, over alternate vectors' worth of taps: a multiply-add
    // waits for the one before it on the same sum, and a few windows alone
    // would leave half the processor's adders idle.
    Vector sums[Count] = {}, oddSums[Count] = {};
    size_t i = 0;
    for (; i + 2 * kLanes <= taps; i += 2 * kLanes) {
        Vector coefficients, oddCoefficients;
        L::load(coefficients, filter + i);
        L::load(oddCoefficients, filter + i + kLanes);
#pragma GCC unroll 8
        for (size_t n = 0; n < Count; ++n) {
            Vector even, odd;
            L::load(even, window[n] + i);
            L::load(odd, window[n] + i + kLanes);
            sums[n] += coefficients * even;
            oddSums[n] += oddCoefficients * odd;
        }
    }
    if (i + kLanes <= taps) {
        Vector coefficients;
        L::load(coefficients, filter + i);
#pragma GCC unroll 8
        for (size_t n = 0; n < Count; ++n) {
            Vector even;
            L::load(even, window[n] + i);
            sums[n] += coefficients * even;
        }
        i += kLanes;
    }
    // The last taps (fewer than a vector) as one more vector: the one that
    // ends on the last tap, with the filter's lanes already counted cleared
    // to zero. Their samples are ones this window's sum has taken already,
    // so a zero product there changes nothing a finite sum would show.
    if (i < taps) {
        typename L::Bits keep, bits;
        L::keepLast(keep, taps - i);
        const size_t from = taps - kLanes;
        std::memcpy(&bits, filter + from, sizeof(bits));
        const Vector coefficients = reinterpret_cast<Vector>(bits & keep);
#pragma GCC unroll 8
        for (size_t n = 0; n < Count; ++n) {
            Vector samples;
            L::load(samples, window[n] + from);
            oddSums[n] += coefficients * samples;
        }
    }
    Vector totals[Count];
#pragma GCC unroll 8
    for (size_t n = 0; n < Count; ++n)
        totals[n] = sums[n] + oddSums[n];
    sumEach<Bytes, Count>(totals, outputs);
}

// `Per` dot products of each of `Series` series from the `first`th on: see
// dotSeries. The windows' addresses are worked out here, where the compiler
// sees every one, so that they stay in registers.
template<size_t Bytes, size_t Series, size_t Per, typename T>
[[gnu::always_inline]] inline void dotGroup(const T* filter, size_t taps, const T* const* windows,
    ptrdiff_t step, T* const* outputs, ptrdiff_t outputStep, size_t first) noexcept
{
    const T* window[Series * Per];
    T* output[Series * Per];
#pragma GCC unroll 8
    for (size_t series = 0; series < Series; ++series) {
#pragma GCC unroll 8
        for (size_t n = 0; n < Per; ++n) {
            const auto at = static_cast<ptrdiff_t>(first + n);
            window[series * Per + n] = windows[series] + at * step;
            output[series * Per + n] = outputs[series] + at * outputStep;
        }
    }
    dotMany<Bytes, Series * Per>(filter, taps, window, output);
}

// dotGroup for a `Per` known only when the program runs, 1 to the most a group holds.
template<size_t Bytes, size_t Series, size_t Per = 1, typename T>
[[gnu::always_inline]] inline void dotFew(size_t per, const T* filter, size_t taps, const T* const* windows,
    ptrdiff_t step, T* const* outputs, ptrdiff_t outputStep, size_t first) noexcept
{
    if (per == Per)
        dotGroup<Bytes, Series, Per>(filter, taps, windows, step, outputs, outputStep, first);
    else if constexpr (Per < kGroupPerSeries<Bytes, Series>)
        dotFew<Bytes, Series, Per + 1>(per, filter, taps, windows, step, outputs, outputStep, first);
}

// `count` dot products of one filter in each of `Series` series: series s
// has its windows from `windows[s]` on, `step` samples apart, and its
// results from `outputs[s]` on, `outputStep` apart. The series share every
// load of the filter. Real-time safe.
template<size_t Bytes, size_t Series = 1, typename T>
[[gnu::always_inline]] inline void dotSeries(const T* filter, size_t taps, const T* const* windows,
    ptrdiff_t step, T* const* outputs, ptrdiff_t outputStep, size_t count) noexcept
{
    constexpr size_t kPer = kGroupPerSeries<Bytes, Series>;
    static_assert(kPer >= 1);
    size_t done = 0;
    for (; done + kPer <= count; done += kPer)
        dotGroup<Bytes, Series, kPer>(filter, taps, windows, step, outputs, outputStep, done);
    if (done < count)
        dotFew<Bytes, Series>(count - done, filter, taps, windows, step, outputs, outputStep, done);
}

// One series of dot products: windows `step` apart, results `outputStep` apart. Real-time safe.
template<size_t Bytes, typename T>
[[gnu::always_inline]] inline void dotSeries(const T* filter, const T* window, ptrdiff_t step, size_t taps,
    T* output, ptrdiff_t outputStep, size_t count) noexcept
{
    dotSeries<Bytes, 1>(filter, taps, &window, step, &output, outputStep, count);
}

// One dot product. Real-time safe.
template<size_t Bytes, typename T>
[[gnu::always_inline]] inline T dot(const T* a, const T* b, size_t n) noexcept
{
    T result;
    T* output = &result;
    dotMany<Bytes, 1>(a, n, &b, &output);
    return result;
}

// Copies `count` samples `stride` apart into a contiguous run. Real-time safe.
template<typename T>
inline void gather(T* destination, const T* source, ptrdiff_t stride, size_t count) noexcept
{
    if (stride == 1) {
        std::memcpy(destination, source, count * sizeof(T));
        return;
    }
    size_t i = 0;
    if constexpr (std::is_same_v<T, float>) {
        // One channel of interleaved stereo, four samples from each eight;
        // the last eight loaded end on the run's last sample, never past it.
        if (stride == 2) {
            typedef float Pair __attribute__((vector_size(32)));
            typedef float Four __attribute__((vector_size(16)));
            for (; 2 * i + 8 <= 2 * count - 1; i += 4) {
                Pair both;
                std::memcpy(&both, source + 2 * i, sizeof(both));
                const Four one = __builtin_shufflevector(both, both, 0, 2, 4, 6);
                std::memcpy(destination + i, &one, sizeof(one));
            }
        }
    }
    for (; i < count; ++i)
        destination[i] = source[static_cast<ptrdiff_t>(i) * stride];
}

// Copies a contiguous run out to samples `stride` apart. Real-time safe.
template<typename T>
inline void scatter(T* destination, ptrdiff_t stride, const T* source, size_t count) noexcept
{
    if (stride == 1) {
        std::memcpy(destination, source, count * sizeof(T));
        return;
    }
    for (size_t i = 0; i < count; ++i)
        destination[static_cast<ptrdiff_t>(i) * stride] = source[i];
}

// Interleaves two channels: destination[2i] = left[i], destination[2i + 1] =
// right[i]. Real-time safe.
template<typename T>
inline void interleavePair(T* destination, const T* left, const T* right, size_t count) noexcept
{
    typedef typename Lanes<T, 16>::Vector Vector;
    constexpr size_t kLanes = Lanes<T, 16>::kCount;
    size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        Vector a, b;
        Lanes<T, 16>::load(a, left + i);
        Lanes<T, 16>::load(b, right + i);
        Vector low, high;
        if constexpr (kLanes == 4) {
            low = __builtin_shufflevector(a, b, 0, 4, 1, 5);
            high = __builtin_shufflevector(a, b, 2, 6, 3, 7);
        } else {
            low = __builtin_shufflevector(a, b, 0, 2);
            high = __builtin_shufflevector(a, b, 1, 3);
        }
        std::memcpy(destination + 2 * i, &low, sizeof(low));
        std::memcpy(destination + 2 * i + kLanes, &high, sizeof(high));
    }
    for (; i < count; ++i) {
        destination[2 * i] = left[i];
        destination[2 * i + 1] = right[i];
    }
}

} // namespace vles
