// BenchmarkRatios: each benchmark's standing against its reference, printed in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <utility>

// On a machine shared with builds, absolute times wander from run to run;
// the ratio to a reference timed moments before in the same process holds
// far better. Every program under bench/ registers its references first and
// names, for every benchmark, the one it answers to.
namespace tonara::bench {

// A memcpy reference's source and target, cache-line aligned in one block.
// Two vectors each as large as a page or more come from the allocator's own
// mappings, both 16 bytes past a page boundary: every load then shares its
// low twelve address bits with a store just made, and the processor stalls
// on the false dependence (4 KiB aliasing), making memcpy many times slower
// than the code it is compared with. Here the target starts 1 KiB further
// into its page than the source does.
class CopyBuffers {
public:
    explicit CopyBuffers(size_t floats, float value = 0.5f)
        : m_floats(floats)
        , m_stride(((floats * sizeof(float) + kPage - 1) / kPage) * kPage + kTargetOffset)
        , m_block(static_cast<float*>(std::aligned_alloc(kPage, m_stride + floats * sizeof(float) + kPage)))
    {
        if (!m_block)
            throw std::bad_alloc();
        std::fill_n(source(), floats, value);
        std::fill_n(target(), floats, 0.0f);
    }
    ~CopyBuffers() { std::free(m_block); }
    CopyBuffers(const CopyBuffers&) = delete;
    CopyBuffers& operator=(const CopyBuffers&) = delete;

    float* source() { return m_block; }
    float* target() { return reinterpret_cast<float*>(reinterpret_cast<char*>(m_block) + m_stride); }
    size_t bytes() const { return m_floats * sizeof(float); }

private:
    static constexpr size_t kPage = 4096;
    static constexpr size_t kTargetOffset = 1024;
    const size_t m_floats;
    const size_t m_stride;
    float* const m_block;
};

struct Reference {
    std::string name;  // the reference benchmark's run name ("BM_memcpy/1024"), empty for none
    std::string label; // names the counter: "vs_<label>"
};

// What a run (its name with arguments, no aggregate suffix) is measured against.
using ReferenceOf = std::function<Reference(const std::string& runName)>;

// Which time the ratio compares: CPU time for work on one thread, which
// preemption by other jobs leaves alone; real time for round trips that wait
// on another thread or process.
enum class RatioClock { Cpu, Real };

// Adds to every run that has a reference the counter vs_<label>: the
// reference's time divided by the run's, so 1 is as fast as the reference,
// 0.5 half as fast, 2 twice as fast. Single runs pair with the reference's
// run of the same repetition, mean and median with its mean and median. Then
// hands the runs to the display reporter --benchmark_format asks for; Google
// Benchmark's own counters stay as they are.
class RatioReporter final : public benchmark::BenchmarkReporter {
public:
    RatioReporter(ReferenceOf referenceOf, RatioClock clock)
        : m_referenceOf(std::move(referenceOf))
        , m_clock(clock)
        , m_display(benchmark::CreateDefaultDisplayReporter())
    {
    }

    bool ReportContext(const Context& context) override { return m_display->ReportContext(context); }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        std::vector<Run> annotated = runs;
        for (Run& run : annotated) {
            if (run.error_occurred || !isComparable(run))
                continue;
            const double seconds = secondsOf(run);
            m_seconds[key(run.run_name.str(), run)] = seconds;
            const Reference reference = m_referenceOf(run.run_name.str());
            if (reference.name.empty() || seconds <= 0.0)
                continue;
            auto found = m_seconds.find(key(reference.name, run));
            if (found != m_seconds.end())
                run.counters["vs_" + reference.label] = benchmark::Counter(found->second / seconds);
        }
        m_display->ReportRuns(annotated);
    }

    void Finalize() override { m_display->Finalize(); }

private:
    static bool isComparable(const Run& run)
    {
        return run.run_type == Run::RT_Iteration || run.aggregate_name == "mean" || run.aggregate_name == "median";
    }

    static std::string key(const std::string& name, const Run& run)
    {
        const std::string which = run.run_type == Run::RT_Iteration ? std::to_string(run.repetition_index)
                                                                     : run.aggregate_name;
        return name + "|" + which;
    }

    double secondsOf(const Run& run) const
    {
        const double time = m_clock == RatioClock::Cpu ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
        return time / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }

    ReferenceOf m_referenceOf;
    RatioClock m_clock;
    std::unique_ptr<benchmark::BenchmarkReporter> m_display;
    std::map<std::string, double> m_seconds;
};

// Measures every run against BM_memcpy with the same arguments
// ("BM_scale/1024" against "BM_memcpy/1024"): the speed of moving the bytes
// the run touches. A run without arguments has no such reference.
inline ReferenceOf memcpyOfTheSameSize()
{
    return [](const std::string& run) -> Reference {
        const std::string reference = "BM_memcpy";
        const size_t arguments = run.find('/');
        if (run.starts_with(reference) || arguments == std::string::npos)
            return {};
        return {reference + run.substr(arguments), "memcpy"};
    };
}

// The main() of a benchmark program: Google Benchmark's flags, every
// registered benchmark in registration order, and the ratios beside them.
inline int runWithRatios(int argc, char** argv, ReferenceOf referenceOf, RatioClock clock)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter(std::move(referenceOf), clock);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace tonara::bench
