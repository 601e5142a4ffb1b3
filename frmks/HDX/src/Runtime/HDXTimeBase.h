// HDXTimeBase: host absolute time, its conversions, and timing of a block of work.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Class methods only; every one may be called from any thread, and the
// conversions (no allocation, no lock) from real-time threads.
class HDXTimeBase {
public:
    HDXTimeBase() = delete;

    static double absoluteFrequency() noexcept;
    static uint64_t absoluteTime() noexcept;
    static uint64_t nanoseconds() noexcept;
    static uint64_t absoluteToNanoseconds(uint64_t absolute) noexcept;
    static uint64_t nanosecondsToAbsolute(uint64_t nanoseconds) noexcept;
    // Signed intervals convert by magnitude, so −x gives exactly the negation
    // of x's result. Results beyond the signed range saturate.
    static int64_t absoluteToNanosecondInterval(int64_t interval) noexcept;
    static int64_t nanosecondToAbsoluteInterval(int64_t interval) noexcept;

    // Runs `block` on the calling thread, then calls `after` with the block's
    // elapsed time in seconds.
    static void execute(const std::function<void()>& block, const std::function<void(double)>& after);
    // The same inside a signpost interval "Execution" named by `name`.
    static void withSignpost(const std::string& name, const std::function<void()>& block,
        const std::function<void(double)>& after);
    static void withSignpost(const std::string& name, const std::function<void()>& block);

    // The performance log the signposts go to. Linux has no system log that
    // takes signposts, so nothing consumes them unless a sink is installed
    // (tools and tests do). The subsystem is the program's name.
    struct SignpostLog {
        std::string subsystem;
        std::string category;
    };
    enum class SignpostMark { Begin, End };
    using SignpostSink = std::function<void(SignpostMark mark, uint64_t identifier, const std::string& name,
        const std::string& message)>;
    static const SignpostLog* performanceLog();
    // Installs or removes (null) the sink; signposts are enabled while one is installed.
    static void setSignpostSink(SignpostSink sink);
};
