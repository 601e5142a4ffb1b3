// UnitFaults: the hang gate and the crash switch of the misbehaving built-in units.
#include "platform/AudioToolbox/UnitFaults.h"

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <string>

namespace platform::audiotoolbox {

namespace {

struct Faults {
    std::mutex mutex;
    std::condition_variable released;
    bool loaded = false;                  // Guarded by mutex.
    std::optional<UnitStep> hangStep;     // Guarded by mutex.
    // Counts releases instead of holding a flag, so that nothing needs resetting between one
    // release and the next hang.
    uint64_t releases = 0;                // Guarded by mutex.
    int hanging = 0;                      // Guarded by mutex.
    std::optional<UnitStep> crashStep;    // Guarded by mutex.
    uint32_t rendersBefore = 0;           // Guarded by mutex.
    // Whether anything is armed at all, read first without the lock, so the
    // units' render paths touch no lock unless a test armed them.
    std::atomic<bool> armed {false};
};

Faults& faults()
{
    // Allocated and never destroyed, so a thread still waiting in hangIfArmed during process exit
    // does not lose its mutex and condition variable.
    static auto& state = *new Faults;
    static std::once_flag once;
    // The environment is read once, on first use. Setters also come through here before storing,
    // so their values replace the environment's and are not overwritten later.
    std::call_once(once, [] {
        std::lock_guard lock(state.mutex);
        state.loaded = true;
        if (const char* hang = std::getenv("TONARA_AU_HANG_STEP"))
            state.hangStep = unitStepNamed(hang);
        if (const char* crash = std::getenv("TONARA_AU_CRASH_STEP"))
            state.crashStep = unitStepNamed(crash);
        if (const char* after = std::getenv("TONARA_AU_CRASH_AFTER"))
            state.rendersBefore = uint32_t(std::strtoul(after, nullptr, 10));
        state.armed = state.hangStep || state.crashStep;
    });
    return state;
}

} // namespace

std::optional<UnitStep> unitStepNamed(std::string_view name)
{
    static constexpr std::pair<std::string_view, UnitStep> kSteps[] = {
        {"InstanceNew", UnitStep::InstanceNew}, {"Initialize", UnitStep::Initialize}, {"Render", UnitStep::Render},
        {"ClassInfo", UnitStep::ClassInfo}, {"Reset", UnitStep::Reset}, {"Latency", UnitStep::Latency},
        {"Parameter", UnitStep::Parameter}, {"EditorOpen", UnitStep::EditorOpen},
    };
    for (auto [text, step] : kSteps) {
        if (text == name)
            return step;
    }
    // An unknown name gives nothing, so a misspelt step in the environment arms nothing. Matching
    // is exact, including case.
    return std::nullopt;
}

void UnitFaults::setHangStep(std::optional<UnitStep> step)
{
    auto& state = faults();
    std::lock_guard lock(state.mutex);
    state.hangStep = step;
    // Recomputed from both steps, so clearing the hang does not disarm a crash that is still set.
    state.armed = state.hangStep || state.crashStep;
}

void UnitFaults::releaseHangs()
{
    auto& state = faults();
    std::lock_guard lock(state.mutex);
    // Frees the calls waiting now but leaves the hang step set: the next call to reach that step
    // hangs until another release.
    ++state.releases;
    state.released.notify_all();
}

int UnitFaults::hangingCalls()
{
    auto& state = faults();
    std::lock_guard lock(state.mutex);
    return state.hanging;
}

void UnitFaults::setCrashStep(std::optional<UnitStep> step, uint32_t rendersBefore)
{
    auto& state = faults();
    std::lock_guard lock(state.mutex);
    state.crashStep = step;
    state.rendersBefore = rendersBefore;
    state.armed = state.hangStep || state.crashStep;
}

void UnitFaults::hangIfArmed(UnitStep step)
{
    auto& state = faults();
    // Relaxed order is enough because the flag only decides whether to take the lock; the step
    // itself is read under the mutex.
    if (!state.armed.load(std::memory_order_relaxed))
        return;
    std::unique_lock lock(state.mutex);
    if (state.hangStep != step)
        return;
    // Waiting for the count to differ from this snapshot ignores spurious wakeups and releases
    // made before the call. If it reads 2, only the release that makes it 3 ends the wait.
    uint64_t generation = state.releases;
    ++state.hanging;
    state.released.wait(lock, [&] { return state.releases != generation; });
    --state.hanging;
}

void UnitFaults::crashIfArmed(UnitStep step, uint32_t rendersSoFar)
{
    auto& state = faults();
    if (!state.armed.load(std::memory_order_relaxed))
        return;
    bool crash;
    {
        std::lock_guard lock(state.mutex);
        // The render count matters for Render alone; other steps crash on first reach. With
        // rendersBefore at 3, calls with 0, 1 and 2 renders so far pass and the one with 3
        // crashes.
        crash = state.crashStep == step && (step != UnitStep::Render || rendersSoFar >= state.rendersBefore);
    }
    if (crash) {
        // Restoring the default action first makes the signal end the process, even where a
        // handler for SIGSEGV was installed.
        std::signal(SIGSEGV, SIG_DFL);
        std::raise(SIGSEGV);
    }
}

} // namespace platform::audiotoolbox
