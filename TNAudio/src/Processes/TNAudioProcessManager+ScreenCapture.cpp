// TNAudioProcessManager: the capture-assertion scan, the screen-capture decision and the assertion poll.
#include "TNAudioProcessManager.h"

#include "MWDebugCenter.h"
#include "TNAudioCaptureAssertions.h"
#include "TNAudioDebugLog.h"
#include "TNAudioScreenSharingPolicy.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/System/PowerAssertions.h"

using platform::dispatch::MonotonicClock;
using platform::dispatch::RunLoop;
using platform::dispatch::RunLoopTimer;

namespace {

constexpr auto kPollInterval = std::chrono::seconds(2);

} // namespace

// Returns an empty set when the assertion query fails or its answer cannot be read, which
// scanForScreenCapture() then takes as no capture. One assertion can add two processes, by its tap
// pid and by its named holder, and the set keeps a process found both ways once.
std::set<std::shared_ptr<HDXProcess>> TNAudioProcessManager::processesWithCaptureAssertions() const
{
    std::set<std::shared_ptr<HDXProcess>> found;
    auto answer = platform::iokit::PowerAssertions::copyAssertionsByProcess();
    if (answer.status != platform::iokit::kIOReturnSuccess || !answer.assertionsByProcess)
        return found;
    auto assertions = TNAudioCaptureAssertionsFromAnswer(*answer.assertionsByProcess);
    if (!assertions)
        return found;
    const auto& processes = m_processManager;
    for (const auto& assertion : *assertions) {
        // Exempt processes are dropped on this path, whatever the assertion is called.
        if (assertion.tapPID) {
            if (auto process = processes->processWithPID(*assertion.tapPID); process && !process->isExempt())
                found.insert(process);
        }
        // A listed client's own assertion counts even for an exempt process.
        if (assertion.namedHolderPID) {
            auto process = processes->processWithPID(*assertion.namedHolderPID);
            // The holder must have a policy and the assertion must carry exactly that policy's
            // name, so other assertions of a listed client do not count.
            const auto* policy = process ? TNAudioScreenSharingPolicy::shared().policy(process->bundleID()) : nullptr;
            if (policy && policy->assertName == assertion.name)
                found.insert(process);
        }
    }
    return found;
}

// A process without a policy is logged but leaves the result false. The loop does not stop at the
// first hit, so the log still names the others.
bool TNAudioProcessManager::scanForScreenCapture() const
{
    bool hasScreenCapture = false;
    for (const auto& process : processesWithCaptureAssertions()) {
        if (TNAudioScreenSharingPolicy::shared().policy(process->bundleID())) {
            hasScreenCapture = true;
        } else if (TNAudioDebugLogIsActive()) {
            // Written at once, outside the debug log's coalescing.
            MWLogDebuggerMessage(TNAudioDebuggerName, "TNAudioProcessManager: other screen capture software detected " + process->name());
        }
    }
    return hasScreenCapture;
}

// One running process of one policy that asks for polling is enough. A policy whose application is
// absent costs no timer.
bool TNAudioProcessManager::shouldPollAssertions() const
{
    const auto& processes = m_processManager;
    for (const auto& [bundleID, policy] : TNAudioScreenSharingPolicy::shared().policies()) {
        if (policy.shouldPoll && !processes->processesWithBundleID(&bundleID).empty())
            return true;
    }
    return false;
}

// applyUpdate() calls this at the end of a pass, and a tick of the timer asks for another pass. A
// repeated true must therefore leave the running timer alone, or frequent passes would keep
// pushing the next tick two seconds away.
void TNAudioProcessManager::setPollingAssertions(bool poll)
{
    if (!poll) {
        if (m_pollAssertionsTimer)
            m_pollAssertionsTimer->invalidate();
        m_pollAssertionsTimer = nullptr;
        return;
    }
    if (m_pollAssertionsTimer)
        return;
    // Held weakly, so a running poll does not keep a manager alive that was
    // let go of; the shared one lives for the program anyway.
    m_pollAssertionsTimer = RunLoopTimer::create(MonotonicClock::now() + kPollInterval, kPollInterval,
        [weak = weak_from_this()](RunLoopTimer&) {
            TNAudioDebugLog([] { return std::string("Polling for SCK use..."); });
            // The tick does no scanning itself. It asks for a pass without a rebuild, and that
            // pass scans and decides anew whether polling goes on.
            if (auto self = weak.lock())
                self->scheduleUpdate(false, 0);
        });
    RunLoop::main().addTimer(m_pollAssertionsTimer, RunLoop::kCommonModes);
}

void TNAudioProcessManager::setHasActiveScreenCapture(bool hasCapture)
{
    // A pass reports its finding even when nothing changed, so equal values stop here and
    // subscribers hear changes alone.
    if (hasCapture == m_hasActiveScreenCapture.get())
        return;
    TNAudioDebugLog([hasCapture] { return std::string("TNAudioProcessManager: hasActiveScreenCapture=") + (hasCapture ? "true" : "false"); });
    m_hasActiveScreenCapture.set(hasCapture);
}
