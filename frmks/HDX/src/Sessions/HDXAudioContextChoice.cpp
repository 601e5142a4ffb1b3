// HDXAudioContextChoice: which kind of IO context drives a session, and the permission prompts that gate it.
#include "HDXAudioContext.h"

#include "HDXAudioDeviceContext.h"
#include "HDXAudioPolicies.h"
#include "HDXAudioTimerContext.h"
#include "HDXDevice.h"
#include "HDXDeviceQueries.h"
#include "HDXDispatchQueue.h"
#include "HDXSessionRunnerLink.h"
#include "ZLDebug.h"

#include "platform/System/OperatingSystemVersion.h"

#include <algorithm>

namespace {

// Appends only UIDs not yet present and keeps the order of first appearance: A, B followed by B, C
// gives A, B, C.
void addOnce(std::vector<std::string>& set, const std::vector<std::string>& uids)
{
    for (const auto& uid : uids) {
        if (std::find(set.begin(), set.end(), uid) == set.end())
            set.push_back(uid);
    }
}

std::string runnerText(const HDXSessionRunnerLink& runner)
{
    return runner.description();
}

// Go lets the choice continue, even after a refusal; Deferred means a request has been made and
// the waiting context must be returned.
enum class Gate { Go, Deferred };

// Logs a refusal and goes on; for an open question asks the user and answers Deferred.
template<typename Request>
Gate gate(const HDXAuthorizationStatus& status, const char* denied, const char* unknown, const HDXSessionRunnerLink& runner,
    Request&& request)
{
    if (status == HDXAuthorizationStatusDenied) {
        ZLLogf(ZLLogLevelError, denied, runnerText(runner));
        // A refusal does not stop the session: it runs on without that audio, and no new request
        // is made.
        return Gate::Go;
    }
    if (status == HDXAuthorizationStatusUnknown) {
        ZLLogf(ZLLogLevelWarning, unknown, runnerText(runner));
        // The request must have filled in the waiting context by the time Deferred is returned,
        // since the caller hands it out at once.
        request();
        return Gate::Deferred;
    }
    return Gate::Go;
}

} // namespace

// Collects the viable nodes with their devices and taps, settles permissions, then picks the kind:
// a timer when nothing is viable, the device itself when one device can serve all nodes at the
// wanted size, and a private aggregate otherwise.
std::shared_ptr<HDXAudioContext> HDXAudioContext::audioContextWithSessionRunner(
    const std::shared_ptr<HDXSessionRunnerLink>& sessionRunner, const Captures& captures, const Nodes& nodes)
{
    std::vector<std::string> deviceUIDs;
    std::vector<std::string> tapUIDs;
    std::vector<HDXDeviceNodePtr> viable;
    bool needsCapture = false;
    bool needsMicrophone = false;
    bool hasTap = false;
    for (const auto& list : nodes) {
        for (const auto& node : list) {
            // Nodes that are not viable neither ask for a permission nor influence the kind; they
            // still reach the context through the full node lists.
            if (!node->isViable())
                continue;
            if (node->isTap()) {
                addOnce(tapUIDs, node->deviceUIDs());
                needsCapture = true;
                hasTap = true;
                // Before this release a tap also needed the microphone's permission.
                if (!platform::system::OperatingSystemVersion::isAtLeast(14, 3))
                    needsMicrophone = true;
            } else {
                if (node->isInput())
                    needsMicrophone = true;
                addOnce(deviceUIDs, node->deviceUIDs());
            }
            viable.push_back(node);
        }
    }

    const auto& policies = HDXAudioPolicies::policies();
    std::shared_ptr<HDXAudioTimerContext> waiting;
    // Makes the timer context that stands in while the question is open. The completion holds weak
    // references only, so an open prompt keeps neither runner, context nor queue alive.
    auto deferred = [&](auto requestAccess) {
        waiting = HDXAudioTimerContext::initWithSessionRunner(sessionRunner, captures, nodes, viable);
        std::weak_ptr<HDXSessionRunnerLink> weakRunner = sessionRunner;
        std::weak_ptr<HDXAudioContext> weakContext = waiting;
        std::weak_ptr<HDXDispatchQueue> weakQueue = sessionRunner->queue();
        requestAccess([weakRunner, weakContext, weakQueue](bool) {
            auto queue = weakQueue.lock();
            if (!queue)
                return;
            // The answer is handled on the runner's queue, whichever thread delivers it. Its value
            // is ignored, because the permission status is read again when the runner next chooses
            // a context. If the runner or the waiting context is gone by then, nothing happens.
            queue->dispatchAsync(HDXDispatchQueue::kControlLane, [weakRunner, weakContext] {
                auto runner = weakRunner.lock();
                auto context = weakContext.lock();
                if (runner && context)
                    runner->audioContextDidStopFromConfigChange(*context);
            });
        });
    };
    // Capture comes first, and an open question returns before the microphone is considered, so
    // one choice never opens both prompts.
    if (needsCapture) {
        const Gate answer = gate(policies->authorizationStatusForAudioCapture(),
            "Capture permission DENIED, audio from captures will be unavailable [%@]\n",
            "Capture permission UNKNOWN, deferring start to ask for it [%@]\n", *sessionRunner, [&] {
                deferred([&](HDXAudioPolicies::Completion completion) { policies->requestAccessForAudioCapture(std::move(completion)); });
            });
        if (answer == Gate::Deferred)
            return waiting;
    }
    if (needsMicrophone) {
        const Gate answer = gate(policies->authorizationStatusForMicrophone(),
            "Microphone permission DENIED, audio from input devices will be unavailable [%@]\n",
            "Microphone permission UNKNOWN, deferring start to ask for it [%@]\n", *sessionRunner, [&] {
                deferred([&](HDXAudioPolicies::Completion completion) { policies->requestAccessForMicrophone(std::move(completion)); });
            });
        if (answer == Gate::Deferred)
            return waiting;
    }

    if (viable.empty() && !hasTap)
        return HDXAudioTimerContext::initWithSessionRunner(sessionRunner, captures, nodes, viable);
    // A node on a system aggregate counts by its sub-devices: when that hides
    // a second device, the session runs through an aggregate of its own.
    const auto firstUID = viable.empty() ? std::nullopt : viable.front()->device()->deviceUID();
    const bool oneDevice = std::all_of(viable.begin(), viable.end(),
        [&](const HDXDeviceNodePtr& node) { return node->device()->deviceUID() == firstUID; });
    // Two nodes on device A pass this test. A node on a system aggregate over A and another on A
    // itself also give a single entry in deviceUIDs, but their own device UIDs differ, so they
    // need an aggregate.
    if (hasTap || deviceUIDs.size() != 1 || !oneDevice)
        return makeAggregateContext(sessionRunner, captures, nodes, viable, deviceUIDs, tapUIDs);
    const uint32_t frameCount = sessionRunner->frameCount();
    // A frame count of 0 asks for no particular size, so the device is used as it is.
    if (frameCount == 0)
        return HDXAudioDeviceContext::initWithSessionRunner(sessionRunner, captures, nodes, viable);
    const auto& device = viable.front()->device();
    // The device is driven directly only if it already runs at the wanted size: with 512 wanted, a
    // device at 512 is used itself, while one at 1024 goes through an aggregate.
    if (device && HDXDeviceQueries::shared()._deviceFrameCount(device->deviceID()) == frameCount)
        return HDXAudioDeviceContext::initWithSessionRunner(sessionRunner, captures, nodes, viable);
    return makeAggregateContext(sessionRunner, captures, nodes, viable, deviceUIDs, tapUIDs);
}
