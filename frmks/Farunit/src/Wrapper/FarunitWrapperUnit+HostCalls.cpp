// FarunitWrapperUnit: synchronous calls to the host with their deadlines, and what a hung or exited host starts.
#include "FarunitWrapperUnit.h"

#include "VLAUDebugLog.h"
#include "VLAUHostExitTracker.h"
#include "VLAUWireTypes.h"
#include "VLAUXPCProtocols.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Seconds.h"
#include "platform/Dispatch/Semaphore.h"
#include "platform/Foundation/Format.h"
#include "platform/Foundation/SystemLog.h"

#include <chrono>
#include <variant>

using platform::audiotoolbox::AUAudioUnitPreset;
using platform::dispatch::MonotonicClock;
using platform::dispatch::Queue;
using platform::dispatch::durationFromSeconds;
using platform::foundation::Value;
using platform::xpc::Arguments;
using namespace std::chrono_literals;

namespace {

// Turns asynchronous calls to the host into blocking ones with a deadline, and schedules a
// reconnect when the host hangs or exits. Each public call supplies a selector, a deadline in
// seconds and a decoder to callHost, which sends the message and waits. An empty result can mean
// no valid connection, a failed call or a missed deadline. Only the missed deadline goes on to
// hostMissedDeadline, which drops the connection under m_lock before the delayed reconnect.
constexpr double kSetRateDeadline = 5;
constexpr double kResetDeadline = 3;
constexpr double kGetDeadline = 2;
constexpr auto kReconnectDelay = 300ms;

// One awaited answer: the first one that arrives wins; the waiter is woken by it or by the call's failure.
template<typename Answer>
struct Reply {
    // Starts at 0, so the waiter blocks until an answer or an error signals; a signal that comes
    // before the wait is kept.
    platform::dispatch::Semaphore done {0};
    std::mutex lock;
    std::optional<Answer> value;  // Guarded by lock.
};

} // namespace

// Blocks the calling thread for up to `seconds`. The decoder runs in the reply handler, not on the
// waiting thread, so it should depend on nothing but the answer.
template<typename Answer>
std::optional<Answer> FarunitWrapperUnit::callHost(const char* operation, double seconds, const std::string& selector,
    Arguments arguments, std::function<std::optional<Answer>(const Arguments&)> decode)
{
    std::shared_ptr<platform::xpc::Connection> connection;
    {
        // The lock covers only the copy of the pointer and is not held while waiting. The copy
        // also lets hostMissedDeadline tell which connection this call used.
        std::lock_guard lock(m_lock);
        if (m_valid)
            connection = m_connection;
    }
    if (!connection)
        return std::nullopt;
    // Both handlers share ownership, since after a timeout they may still run when this function
    // has returned.
    auto reply = std::make_shared<Reply<Answer>>();
    std::weak_ptr<FarunitWrapperUnit> weak = std::static_pointer_cast<FarunitWrapperUnit>(shared_from_this());
    const std::string name = operation;
    auto proxy = connection->remoteObjectProxyWithErrorHandler([weak, reply, name](const platform::foundation::ErrorValue& error) {
        if (auto self = weak.lock()) {
            VLAUDebugLog(self->description() + " " + (self->m_descriptor ? self->m_descriptor->description() : "(null)")
                + " " + name + " failed: " + error.description());
        }
        // Signals without storing a value, so a failed call returns empty at once instead of
        // waiting out the deadline, and the host is not treated as hung.
        reply->done.signal();
    });
    const auto deadline = MonotonicClock::now()
        + durationFromSeconds(seconds);
    proxy.call(selector, std::move(arguments), [reply, decode](Arguments answer) {
        {
            std::lock_guard lock(reply->lock);
            if (!reply->value)
                reply->value = decode(answer);
        }
        reply->done.signal();
    });
    if (!reply->done.wait(deadline)) {
        hostMissedDeadline(operation, connection, seconds);
        return std::nullopt;
    }
    // An error can wake the waiter while an answer is still being stored, so the read needs the
    // lock too.
    std::lock_guard lock(reply->lock);
    return reply->value;
}

bool FarunitWrapperUnit::setRateOnHost(double rate, uint32_t channels)
{
    // The reply carries no data, so std::monostate only marks that one arrived: true means the
    // host answered within 5 s.
    return callHost<std::monostate>("setRate", kSetRateDeadline, "setRateWithRate:channels:completion:",
        {Value(rate), Value(int64_t(channels))}, [](const Arguments&) { return std::optional<std::monostate>(std::monostate {}); })
        .has_value();
}

bool FarunitWrapperUnit::resetOnHost()
{
    return callHost<std::monostate>("reset", kResetDeadline, "resetWithCompletion:", {},
        [](const Arguments&) { return std::optional<std::monostate>(std::monostate {}); })
        .has_value();
}

std::optional<double> FarunitWrapperUnit::latencyFromHost()
{
    return callHost<double>("getLatency", kGetDeadline, "getLatencyWithCompletion:", {},
        [](const Arguments& answer) { return platform::xpc::valueAt(answer, 0).doubleValue(); });
}

// The outer optional is empty when no answer came. An answer without a preset, or with one that
// does not decode, gives a filled outer optional holding an empty inner one.
std::optional<std::optional<AUAudioUnitPreset>> FarunitWrapperUnit::presetFromHost()
{
    return callHost<std::optional<AUAudioUnitPreset>>("getPreset", kGetDeadline, "getPresetWithPreset:", {},
        [](const Arguments& answer) {
            auto archive = answer.empty() ? std::nullopt : VLAUArchiveOf(answer[0]);
            return std::optional<std::optional<AUAudioUnitPreset>>(archive ? VLAUPresetFromArchive(archive->root) : std::nullopt);
        });
}

std::optional<float> FarunitWrapperUnit::valueFromHost(uint32_t address)
{
    // Widened to int64_t so that addresses above 2147483647, such as 4000000000, stay positive.
    return callHost<float>("getValueForParameter", kGetDeadline, "getValueForParameterWithParam:completion:",
        {Value(int64_t(address))}, [](const Arguments& answer) { return platform::xpc::valueAt(answer, 0).floatValue(); });
}

void FarunitWrapperUnit::hostMissedDeadline(const std::string& operation,
    const std::shared_ptr<platform::xpc::Connection>& connection, double seconds)
{
    const int32_t pid = connection ? connection->processIdentifier() : 0;
    {
        std::lock_guard lock(m_lock);
        // A late timeout from a connection that has since been replaced must not tear down its
        // successor, so it ends here with no log line and no reconnect.
        if (!connection || m_connection != connection || !m_valid)
            return;
        // Called with m_lock still held, so m_connection cannot be swapped between the check and
        // the teardown.
        invalidateConnection();
    }
    platform::foundation::systemLog(platform::foundation::format(
        "Farunit: %@ host pid %d missed the %.1fs deadline for %@; treating it as hung",
        m_descriptor ? m_descriptor->description() : std::string("(null)"), pid, seconds, operation));
    std::weak_ptr<FarunitWrapperUnit> weak = std::static_pointer_cast<FarunitWrapperUnit>(shared_from_this());
    // The timed-out call is not retried: its caller gets an empty result, and the reconnect
    // follows 300 ms later on the main queue if the unit still exists.
    Queue::main()->after(kReconnectDelay, [weak] {
        if (auto self = weak.lock())
            self->reconnect(true);
    });
}

// An exit is recorded only when it was unexpected and the unit has a descriptor, but the reconnect
// is scheduled in either case.
void FarunitWrapperUnit::hostExited(bool unexpectedly)
{
    if (unexpectedly && m_descriptor)
        (void)VLAUHostExitTracker::shared().recordExit(*m_descriptor);
    std::weak_ptr<FarunitWrapperUnit> weak = std::static_pointer_cast<FarunitWrapperUnit>(shared_from_this());
    Queue::main()->after(kReconnectDelay, [weak] {
        if (auto self = weak.lock())
            self->reconnect(true);
    });
}
