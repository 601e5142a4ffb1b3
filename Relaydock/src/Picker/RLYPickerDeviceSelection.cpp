// RLYPickerDeviceSelection: ticking and unticking a receiver's row of the picker through Accessibility, and watching
// the output context, the agent's password prompt and its failure alert until the receiver is confirmed or refused.
#include "RLYPickerWindow.h"

#include <algorithm>
#include <exception>
#include <set>

#include "AVOutputContextProtocol.h"
#include "HDXDevice.h"
#include "HDXDeviceCodable.h"
#include "RLYAccessibility.h"
#include "RLYDebugLog.h"
#include "RLYDeviceList.h"
#include "RLYNetworkDevice.h"
#include "RLYPolling.h"
#include "RLYRouteMessages.h"
#include "ZLDebug.h"
#include "platform/Concurrency/Actor.h"
#include "platform/Concurrency/Cancellation.h"
#include "platform/Concurrency/Sleep.h"

using platform::concurrency::Async;
using platform::concurrency::hopTo;
using platform::concurrency::hopToGlobal;
using platform::concurrency::MainActor;
using platform::dispatch::MonotonicClock;

namespace {

// Connects a receiver by pressing its check box in the picker window, then watches the output
// context, the agent's prompt and its alert for the outcome. selectDevice runs the whole
// connection: it gathers the fitting unticked boxes, clears earlier selections and tries box after
// box until one is confirmed or the choices run out. Window state is read on the main actor while
// most Accessibility work runs on the global executor, so the coroutines copy what they need
// before they hop. Failures travel as exceptions, mainly RLYDeviceConnectionError and
// OperationTimeout.
constexpr const char* kCheckBoxRole = "AXCheckBox";
constexpr const char* kSelectOperation = "selectDevice(device:)";

RLYDeviceConnectionError connectionError(RLYDeviceConnectionError::Code code, const HDXDevice& device)
{
    RLYDeviceConnectionError error;
    error.code = code;
    // A device that cannot be encoded leaves error.device unset; the code still reaches the
    // caller.
    if (auto codable = HDXDeviceCodable::fromDevice(device); codable.ok())
        error.device = std::move(codable).value();
    return error;
}

std::string describe(const std::optional<RLYTxtRecord>& record)
{
    // A missing record and an empty one print alike.
    if (!record || record->empty())
        return "[:]";
    std::string text = "[";
    for (const auto& [key, value] : *record) {
        // A size above 1 means that an entry follows the opening bracket, so a comma is due: a=1
        // and b=2 print as ["a": "1", "b": "2"].
        if (text.size() > 1)
            text += ", ";
        text += "\"" + key + "\": \"" + value + "\"";
    }
    return text + "]";
}

bool containsAny(const std::string& text, const std::vector<std::string>& names)
{
    // Names match as case-sensitive substrings, and an empty list of names gives false.
    return std::any_of(names.begin(), names.end(), [&](const std::string& name) { return text.find(name) != std::string::npos; });
}

// The agent's message: the second child of its first child's children, when it is text.
std::optional<std::string> agentMessage(AXUIElementRef& application)
{
    auto agent = runningAirPlayUIAgent();
    if (!agent)
        return std::nullopt;
    // Set as soon as the agent is found, even if no message follows, because getAlertButton
    // searches this same element for its button.
    application = AXUIElementCreateApplication(agent->pid);
    auto top = children(application);
    if (top.empty())
        return std::nullopt;
    auto items = children(top.front());
    // Guards items[1] below.
    if (items.size() < 2)
        return std::nullopt;
    auto value = valueAttribute(items[1], RLYAXValueAttribute);
    if (!value || !value->string())
        return std::nullopt;
    return *value->string();
}

// The device objects of one device: the same object, or the same UID.
bool sameDevice(const std::shared_ptr<HDXDevice>& a, const HDXDevice& b)
{
    if (!a)
        return false;
    if (a.get() == &b)
        return true;
    auto uid = a->deviceUID();
    // Two devices that both lack a UID are not taken for the same one: a missing UID on the left
    // already gives false.
    return uid && uid == b.deviceUID();
}

// An output device that stands for the device: its device object, or the device's MAC.
bool routesTo(const AVOutputContextProtocol& context, const HDXDevice& device)
{
    // Without a MAC only the device object can match.
    const auto mac = rlyMacAddress(device);
    for (const auto& output : context.outputDevices()) {
        if (sameDevice(output->hdxDevice(), device) || (mac && *mac == output->vlMACAddress()))
            return true;
    }
    return false;
}

bool confirms(const AVOutputContextProtocol& context, const HDXDevice& device)
{
    // Looser than routesTo: any associated audio device counts, whichever receiver it belongs to.
    return routesTo(context, device) || context.associatedAudioDeviceID().has_value();
}

// The picker window's element and the unticked boxes of the device's row; none without both.
Async<std::optional<std::pair<AXUIElementRef, std::vector<AXUIElementRef>>>> uncheckedBoxes(std::string title,
    std::shared_ptr<HDXDevice> device)
{
    auto window = co_await pickerWindowElement(title);
    if (!window)
        co_return std::nullopt;
    std::string role = kCheckBoxRole;
    // 0 is the value of an unticked box, 1 that of a ticked one.
    AXValueMatching unticked(0);
    auto boxes = co_await pickerElements(window, device, std::move(role), std::move(unticked));
    if (boxes.empty())
        co_return std::nullopt;
    co_return std::make_pair(window, std::move(boxes));
}

// After the click: the first output device the context did not have before, or its associated audio device.
struct RouteWatch {
    std::shared_ptr<AVOutputContextProtocol> context;
    // Filled before the click; a device already routed then can never count as the one that
    // appeared.
    std::set<std::string> initialIDs;
    // Stays null when the wait ends through the associated audio device or without any new output.
    std::shared_ptr<AVOutputDeviceProtocol> appeared;
};

// Answers true to go on waiting. With initialIDs {A} and outputs A and B, it stores B in
// `appeared` and answers false.
Async<bool> stillWaitingForRoute(std::shared_ptr<RouteWatch> watch)
{
    co_await hopTo(MainActor::shared());
    for (const auto& output : watch->context->outputDevices()) {
        if (!watch->initialIDs.contains(output->ID())) {
            watch->appeared = output;
            co_return false;
        }
    }
    auto associated = watch->context->associatedAudioDeviceID();
    if (!associated)
        co_return true;
    RLYDebugLog(ZLLogLevelDebug, "Associated audio device found " + *associated);
    co_return false;
}

double secondsLeft(platform::dispatch::TimePoint deadline)
{
    // Turns negative once the deadline has passed; the waiting loops rely on that sign.
    return std::chrono::duration<double>(deadline - MonotonicClock::now()).count();
}

// One click on a candidate and what came of it: the device, a refusal to retry, or a device of another identity.
struct Attempt {
    enum class Kind { done, refused, mismatch };
    Kind kind = Kind::done;
    // May be null even for `done`, when an associated audio device confirms the connection but the
    // context lists no outputs.
    std::shared_ptr<AVOutputDeviceProtocol> result;
};

// Presses one box and judges the result in two stages. selectDeviceInWindow waits for the
// connection to be confirmed, then the watch looks for what is new in the context. An associated
// audio device settles the matter at once; otherwise the new output must bear one of the device's
// picker names, and only then is its identity compared. A wrong name throws, while a right name
// with a wrong identity gives `mismatch`, so that the caller can try the next row of that name.
Async<Attempt> attemptCandidate(std::shared_ptr<AVOutputContextProtocol> context, AXUIElementRef window, AXUIElementRef box,
    std::shared_ptr<HDXDevice> device, bool mayRetry)
{
    using Code = RLYDeviceConnectionError::Code;
    co_await hopTo(MainActor::shared());
    auto watch = std::make_shared<RouteWatch>();
    watch->context = context;
    // The snapshot has to precede the press, or the new route would be taken for an old one.
    auto initial = context->outputDevices();
    for (const auto& output : initial)
        watch->initialIDs.insert(output->ID());
    bool refused = false;
    try {
        co_await selectDeviceInWindow(window, box, device, context, initial);
    } catch (const RLYDeviceConnectionError& error) {
        // Only a rejection, and only while a retry is left, becomes `refused`; every other error
        // leaves this coroutine unchanged.
        if (error.code != Code::connectionRejectectedMessage || !mayRetry)
            throw;
        refused = true;
    }
    if (refused)
        co_return Attempt {Attempt::Kind::refused, nullptr};

    auto waiting = [watch] { return stillWaitingForRoute(watch); };
    std::string operation = kSelectOperation;
    co_await awaitWhileCondition(5, 0.1, std::move(operation), std::move(waiting));
    // The wait may resume elsewhere, and the context is read again from here on.
    co_await hopTo(MainActor::shared());
    if (context->associatedAudioDeviceID()) {
        auto devices = context->outputDevices();
        co_return Attempt {Attempt::Kind::done, devices.empty() ? nullptr : devices.front()};
    }
    const auto appeared = watch->appeared;
    const auto names = rlyPickerNames(*device);
    if (!appeared || std::find(names.begin(), names.end(), appeared->name()) == names.end())
        throw connectionError(Code::deviceNotFoundInContext, *device);
    RLYDebugLog(ZLLogLevelDebug, "Connected to device " + appeared->name() + "]\ntxtRecord:" + describe(appeared->txtRecord())
            + "\nairplayProperties:" + appeared->airPlayProperties().description() + "\nid: " + appeared->ID());
    std::shared_ptr<AVOutputDeviceProtocol> matching;
    // Searches all current outputs rather than `appeared` alone, and keeps the first whose
    // identity fits.
    for (const auto& output : context->outputDevices()) {
        if (!matching && identityMatches(*output, *device))
            matching = output;
    }
    co_return Attempt {matching ? Attempt::Kind::done : Attempt::Kind::mismatch, matching};
}

} // namespace

std::optional<platform::system::RunningApplication> runningAirPlayUIAgent()
{
    // The first application with the agent's bundle identifier wins; none is returned while the
    // agent is not running.
    for (auto& application : platform::system::RunningApplications::shared()->applications()) {
        if (application.bundleIdentifier == RLYAirPlayUIAgentBundleIdentifier)
            return application;
    }
    return std::nullopt;
}

bool isPasswordEntryShown(const HDXDevice& device)
{
    AXUIElementRef application;
    auto message = agentMessage(application);
    if (!message)
        return false;
    // The agent words its prompt in two ways, for a password and for a code. "Enter the AirPlay
    // password for Den" counts for a device with the picker name Den, but not for one known only
    // as Attic.
    const bool prompt = message->find("Enter the AirPlay password for") != std::string::npos
        || message->find("Enter the AirPlay code for") != std::string::npos;
    return prompt && containsAny(*message, rlyPickerNames(device));
}

Async<AXUIElementRef> getAlertButton(std::shared_ptr<HDXDevice> device)
{
    co_await hopToGlobal();
    AXUIElementRef application;
    auto message = agentMessage(application);
    // An alert about another receiver is ignored, so its button is not pressed on behalf of this
    // device.
    if (!message || !device || message->find("Could not connect to") == std::string::npos
        || !containsAny(*message, rlyPickerNames(*device)))
        co_return AXUIElementRef();
    // The result is also an empty element when the alert has no OK button, so callers must test it
    // before pressing.
    co_return findElement(application, "OK", 0, RLYElementSet());
}

Async<std::vector<std::string>> pickerRowNames(std::string windowTitle)
{
    auto window = co_await pickerWindowElement(windowTitle);
    co_await hopToGlobal();
    std::vector<std::string> names;
    if (!window)
        co_return names;
    for (auto& row : pickerRows(window)) {
        // The window's own title can turn up among the rows and is no receiver.
        if (row.title != windowTitle)
            names.push_back(std::move(row.title));
    }
    co_return names;
}

Async<std::vector<std::string>> RLYPickerWindow::devicesAvailableInPicker()
{
    // Holds the window through every suspension below, even if its other owners let go meanwhile.
    auto self = std::static_pointer_cast<RLYPickerWindow>(shared_from_this());
    co_await hopTo(MainActor::shared());
    startBrowing();
    // Read on the main actor, before the search for the window moves elsewhere.
    std::string windowTitle = title();
    co_return co_await pickerRowNames(std::move(windowTitle));
}

Async<void> RLYPickerWindow::deselectDevice(std::shared_ptr<HDXDevice> device)
{
    auto self = std::static_pointer_cast<RLYPickerWindow>(shared_from_this());
    co_await hopTo(MainActor::shared());
    auto context = m_context;
    const std::string title = this->title();
    co_await hopToGlobal();
    // A null context, a null device and a device without a match in the context all mean that
    // there is nothing to untick.
    auto matched = context && device ? context->deviceMatchForRLYDevice(*device) : nullptr;
    if (!matched)
        co_return;
    auto window = co_await pickerWindowElement(title);
    if (!window)
        co_return;
    std::string role = kCheckBoxRole;
    AXValueMatching tickedValue(1);
    const auto ticked = co_await pickerElements(window, device, std::move(role), std::move(tickedValue));
    // A press toggles the box, hence the search for ticked ones only; pressing an unticked box
    // would select the receiver.
    for (const auto& box : ticked)
        (void)AXUIElementPerformAction(box, kAXPressAction);
    // The tick is no proof, so the wait goes by the context: it lasts while any output still
    // equals the matched device.
    auto stillRouted = [context, matched] {
        auto devices = context->outputDevices();
        return std::any_of(devices.begin(), devices.end(), [&](const auto& d) { return d->isEqual(*matched); });
    };
    std::string operation = "deselectDevice(device:)";
    co_await awaitWhileCondition(2, 0.1, std::move(operation), std::move(stillRouted));
}

Async<void> RLYPickerWindow::deselectAllDevices()
{
    auto self = std::static_pointer_cast<RLYPickerWindow>(shared_from_this());
    // Each pass starts afresh from the context, because the presses of the pass before take effect
    // later. The loop ends well when the outputs are gone, and also when no window or no boxes can
    // be found.
    for (int pass = 1;; ++pass) {
        co_await hopTo(MainActor::shared());
        auto context = m_context;
        const std::string title = this->title();
        if (!context || context->outputDevices().empty())
            co_return;
        auto window = co_await pickerWindowElement(title);
        if (!window)
            co_return;
        co_await hopToGlobal();
        auto boxes = findElements(window, kCheckBoxRole, false);
        if (boxes.empty())
            co_return;
        for (const auto& box : boxes) {
            // Takes in every check box of the window, whichever device it stands for, and presses
            // only those with the value 1.
            if (AXValueMatching(1).isEqualToOtherValue(valueAttribute(box, RLYAXValueAttribute)))
                (void)AXUIElementPerformAction(box, kAXPressAction);
        }
        // The context may keep devices no box stands for: bounded, with a pause between passes.
        if (pass >= RLYDeselectAllPassLimit)
            throw OperationTimeout("deselectAllDevices()");
        co_await platform::concurrency::sleep(rly_polling::pauseOf(RLYDeselectAllPause));
    }
}

Async<std::shared_ptr<AVOutputDeviceProtocol>> RLYPickerWindow::selectDevice(std::shared_ptr<HDXDevice> device)
{
    auto self = std::static_pointer_cast<RLYPickerWindow>(shared_from_this());
    co_await hopTo(MainActor::shared());
    // While this is set, startBrowing and stopBrowing send nothing to the picker, so other callers
    // cannot disturb its list during a connection.
    m_connectionInProgress = true;
    std::exception_ptr failure;
    std::shared_ptr<AVOutputDeviceProtocol> result;
    try {
        result = co_await selectCandidates(device);
    } catch (...) {
        // Kept for later, since C++ forbids co_await inside a handler and the clean-up below must
        // first hop to the main actor.
        failure = std::current_exception();
    }
    // Reached on success and on failure alike; both may arrive from another executor, and the
    // window's flags belong to the main actor.
    co_await hopTo(MainActor::shared());
    stopBrowing();
    m_connectionInProgress = false;
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

Async<std::shared_ptr<AVOutputDeviceProtocol>> RLYPickerWindow::selectCandidates(std::shared_ptr<HDXDevice> device)
{
    using Code = RLYDeviceConnectionError::Code;
    const std::string title = this->title();
    auto context = m_context;
    // Named, not temporaries of the co_await's expression, which g++ 12 destroys twice.
    auto tryOnce = [title, device] { return uncheckedBoxes(title, device); };
    std::string operation = kSelectOperation;
    // uncheckedBoxes runs again until it yields a window with boxes, as the rows may show up some
    // time after browsing starts.
    auto candidates = co_await awaitResult(5, 0.1, std::move(operation), std::move(tryOnce));
    co_await hopTo(MainActor::shared());
    stopBrowing();
    if (!candidates)
        throw connectionError(Code::deviceWithMatchingFeaturesNotFoundInContext, *device);
    // These elements are gathered once and serve all attempts; `boxes` is never empty here, so
    // index 0 is valid.
    const AXUIElementRef window = candidates->first;
    const std::vector<AXUIElementRef> boxes = candidates->second;

    size_t index = 0;
    // One retry for the whole call, not one per box.
    bool retried = false;
    // Old selections are cleared before the first press and again after each failed attempt, so
    // that the next snapshot of outputs does not hold the wrong device.
    co_await deselectAllDevices();
    for (;;) {
        // With two boxes, a refusal at box 0 tries box 0 again and a mismatch there moves on to
        // box 1. A refusal at box 1 now throws out of attemptCandidate, since the retry is spent,
        // and a mismatch there throws because no box is left.
        auto attempt = co_await attemptCandidate(context, window, boxes[index], device, !retried);
        if (attempt.kind == Attempt::Kind::done)
            co_return attempt.result;
        if (attempt.kind == Attempt::Kind::refused) {
            RLYDebugLog(ZLLogLevelInfo, "Could not connect to " + rlyServiceName(*device) + "; retrying picker selection");
            retried = true;
        } else if (index + 1 < boxes.size()) {
            RLYDebugLog(ZLLogLevelInfo, "Device features do not match, retrying with next device named " + rlyServiceName(*device) + " if available");
            ++index;
        } else {
            throw connectionError(Code::deviceWithMatchingFeaturesNotFoundInContext, *device);
        }
        co_await deselectAllDevices();
    }
}

Async<void> selectDeviceInWindow(AXUIElementRef, AXUIElementRef checkbox, std::shared_ptr<HDXDevice> device,
    std::shared_ptr<AVOutputContextProtocol> context, std::vector<std::shared_ptr<AVOutputDeviceProtocol>>)
{
    co_await hopToGlobal();
    RLYDebugLog(ZLLogLevelInfo, device->description() + " selecting device with txtRecord:" + describe(rlyTxtRecordOf(*device)));
    auto value = valueAttribute(checkbox, RLYAXValueAttribute);
    // Only a box whose value is the number 0 is pressed: on a ticked one the press would untick
    // it. Otherwise this returns without waiting, and attemptCandidate judges by the context
    // alone.
    if (!value || value->integerValue() != 0 || !value->isNumber())
        co_return;
    (void)AXUIElementPerformAction(checkbox, kAXPressAction);
    co_await waitForDeviceConnection(device, context);
}

// Polls until the context confirms the device, an alert refuses it or time runs out. Confirmation
// is checked first in each round, so a connected device is not held up by a look at the agent.
Async<void> waitForDeviceConnection(std::shared_ptr<HDXDevice> device, std::shared_ptr<AVOutputContextProtocol> context)
{
    co_await hopToGlobal();
    const auto cap = rly_polling::deadlineAfter(RLYDeviceConfirmationCap);
    // The cap is fixed once and bounds every later deadline.
    auto deadline = std::min(rly_polling::deadlineAfter(RLYDeviceConfirmationTimeout), cap);
    bool promptSeen = false;
    RLYDebugLog(ZLLogLevelDebug, device->description() + ": Waiting for device connection confirmation");
    while (secondsLeft(deadline) >= 0) {
        if (confirms(*context, *device))
            break;
        bool shown = false;
        while (isPasswordEntryShown(*device)) {
            shown = true;
            RLYDebugLog(ZLLogLevelDebug, device->description() + ": Password entry shown");
            // A prompt that stays up pushes the deadline, never past the cap.
            deadline = std::min(rly_polling::deadlineAfter(RLYPasswordPromptGrace), cap);
            // Without this exit a prompt nobody answers would keep the inner loop going past the
            // cap.
            if (secondsLeft(cap) <= 0)
                break;
            co_await platform::concurrency::sleep(std::chrono::seconds(1));
        }
        if (shown)
            promptSeen = true;
        if (auto button = co_await getAlertButton(device)) {
            RLYDebugLog(ZLLogLevelDebug, device->description() + ": Connection failure alert shown for device");
            (void)AXUIElementPerformAction(button, kAXPressAction);
            throw connectionError(RLYDeviceConnectionError::Code::connectionRejectectedMessage, *device);
        }
        co_await platform::concurrency::sleep(std::chrono::milliseconds(500));
    }
    // Tested before the timeout, so that an unanswered prompt is reported as a missing password.
    // Once a prompt was seen, an associated audio device is not enough; the context must route to
    // this device.
    if (promptSeen && !routesTo(*context, *device))
        throw connectionError(RLYDeviceConnectionError::Code::passwordRequired, *device);
    if (secondsLeft(deadline) < 0)
        throw connectionError(RLYDeviceConnectionError::Code::timeoutWaitingForDevice, *device);
}
