/*
 * Plays a picker and a mirror device from a script, so the route service can run without a person
 * choosing a receiver. A text is parsed into an outcome, and the scripted window acts it out each
 * time a device is asked for: it returns a device or null, throws, or waits. The window and the
 * stub device otherwise only record the calls made to them. Each object guards its records with
 * its own mutex, so calls and reads may come from different threads.
 */
#include "RLYRouteServiceSeams.h"

#include <charconv>

#include "AVOutputContextProtocol.h"
#include "RLYOverrideKeys.h"
#include "RLYRouteMessages.h"
#include "platform/Concurrency/Sleep.h"

using platform::concurrency::Async;

// Matching is exact, so "Hold" or "none " with a trailing space ends in the error.
platform::Result<RLYPickerOutcome> RLYPickerOutcome::parse(std::string_view text)
{
    if (text == "hold")
        return RLYPickerOutcome {Kind::hold, 0};
    if (text == "none")
        return RLYPickerOutcome {Kind::selectNone, 0};
    if (text == "routed")
        return RLYPickerOutcome {Kind::selectRouted, 0};
    if (text == "timeout")
        return RLYPickerOutcome {Kind::timeout, 0};
    constexpr std::string_view prefix = "error:";
    if (text.starts_with(prefix)) {
        const std::string_view digits = text.substr(prefix.size());
        int32_t code = 0;
        // "error:7" gives code 7. "error:" has no digits and a number too big for int32_t sets
        // failure, while "error:19" and "error:-3" parse but fall outside 1 to 18.
        const auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), code);
        // One spelling per code: no leading zero, no sign, nothing after the digits.
        if (failure == std::errc() && end == digits.data() + digits.size() && !digits.starts_with('0') && code >= 1 && code <= 18)
            return RLYPickerOutcome {Kind::connectionError, code};
    }
    return platform::Error {"RLYPickerOutcome", 1, "not a picker outcome: " + std::string(text.substr(0, 64))};
}

// Uses only its by-value parameters, which the coroutine frame keeps alive across a long wait.
Async<std::shared_ptr<AVOutputDeviceProtocol>> RLYScriptedPickerWindow::select(RLYPickerOutcome outcome,
    std::shared_ptr<AVOutputContextProtocol> context)
{
    switch (outcome.kind) {
    case RLYPickerOutcome::Kind::selectNone:
        co_return nullptr;
    case RLYPickerOutcome::Kind::selectRouted:
        co_return context ? context->routedOutputDevice() : nullptr;
    case RLYPickerOutcome::Kind::connectionError: {
        RLYDeviceConnectionError error;
        // The cast checks nothing; parse lets only 1 to 18 through.
        error.code = static_cast<RLYDeviceConnectionError::Code>(outcome.errorCode);
        throw error;
    }
    case RLYPickerOutcome::Kind::timeout:
        throw OperationTimeout("connectToTargetDevice(window:)");
    case RLYPickerOutcome::Kind::hold:
        break;
    }
    // A picker that never shows the receiver: the caller waits until the process ends or it is cancelled.
    for (;;)
        co_await platform::concurrency::sleep(std::chrono::hours(24));
}

// Not a coroutine itself, so the call is counted at once, even if the result is never awaited. The
// device asked for is ignored.
Async<std::shared_ptr<AVOutputDeviceProtocol>> RLYScriptedPickerWindow::selectDevice(std::shared_ptr<HDXDevice>)
{
    {
        std::lock_guard lock(m_mutex);
        ++m_calls.selects;
    }
    return select(m_outcome, m_context);
}

// Only counts: a select that is holding keeps waiting, here as after close().
void RLYScriptedPickerWindow::stopBrowing()
{
    std::lock_guard lock(m_mutex);
    ++m_calls.stopBrowsings;
}

void RLYScriptedPickerWindow::close()
{
    std::lock_guard lock(m_mutex);
    ++m_calls.closes;
}

RLYScriptedPickerWindow::Calls RLYScriptedPickerWindow::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

bool RLYStubMirrorDevice::running() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

void RLYStubMirrorDevice::setRunning(bool running)
{
    std::lock_guard lock(m_mutex);
    m_running = running;
}

void RLYStubMirrorDevice::outputDeviceChanged()
{
    std::lock_guard lock(m_mutex);
    ++m_outputDeviceChanges;
}

void RLYStubMirrorDevice::tearDown(std::string reason)
{
    std::lock_guard lock(m_mutex);
    m_running = false;
    m_reasons.push_back(std::move(reason));
}

// Follows from the recorded reasons, so it stays true after the first tearDown, even if
// setRunning(true) comes later.
bool RLYStubMirrorDevice::isTearingDown() const
{
    std::lock_guard lock(m_mutex);
    return !m_reasons.empty();
}

int RLYStubMirrorDevice::outputDeviceChanges() const
{
    std::lock_guard lock(m_mutex);
    return m_outputDeviceChanges;
}

void RLYStubMirrorDevice::handleGrandmasterChange()
{
    std::lock_guard lock(m_mutex);
    ++m_grandmasterChanges;
}

int RLYStubMirrorDevice::grandmasterChanges() const
{
    std::lock_guard lock(m_mutex);
    return m_grandmasterChanges;
}

std::vector<std::string> RLYStubMirrorDevice::tearDownReasons() const
{
    std::lock_guard lock(m_mutex);
    return m_reasons;
}
