// FarunitClient+Registration: a unit registered with its host: supervised attempts, paced retries and one answer.
#include "FarunitClient.h"

#include "VLAUDebugLog.h"
#include "VLAUDescriptor.h"
#include "VLAUWindowQueueHelpers.h"
#include "VLAUWireTypes.h"
#include "VLAUXPCProtocols.h"

#include "platform/Dispatch/Seconds.h"
#include "platform/Dispatch/Semaphore.h"
#include "platform/Foundation/UUID.h"

#include <algorithm>
#include <cmath>

using platform::dispatch::durationFromSeconds;
using platform::foundation::Value;

namespace {

constexpr int kAttempts = 4;
constexpr auto kPacing = std::chrono::milliseconds(500);


// The delay before the attempt after attempt `index`: 0.25 s doubling, at most 2 s.
platform::dispatch::Duration retryDelay(int index)
{
    return durationFromSeconds(std::min(0.25 * std::pow(2.0, index), 2.0));
}

// Exactly one of an attempt's reply, timer and lost connection goes on.
struct AttemptToken {
    std::mutex lock;
    bool finished = false;
    bool claim()
    {
        std::lock_guard guard(lock);
        const bool was = finished;
        finished = true;
        return !was;
    }
};

} // namespace

class FarunitClient::RegistrationFlow {
public:
    std::shared_ptr<VLAURegistration> registration;
    double rate = 0;
    uint32_t channels = 0;
    Value settings;
    std::optional<std::string> preferredLabel;
    bool wait = false;
    bool notifyOnInvalidation = false;
    VLAUHostArchitecture architecture = VLAUHostArchitecture::currentProcess;
    HostServiceKey key;
    RegistrationCompletion completion;
    std::mutex completionLock;
    bool didComplete = false; // Guarded by completionLock.

    bool completed()
    {
        std::lock_guard guard(completionLock);
        return didComplete;
    }
};

void FarunitClient::registerWithRegistration(const std::shared_ptr<VLAURegistration>& registration, double rate,
    uint32_t channels, const Value& settings, bool wait, bool validate, bool notifyOnInvalidation,
    RegistrationCompletion completion)
{
    registerWithRegistration(registration, rate, channels, settings, std::nullopt, wait, validate, notifyOnInvalidation,
        std::move(completion));
}

void FarunitClient::registerWithRegistration(const std::shared_ptr<VLAURegistration>& registration, double rate,
    uint32_t channels, const Value& settings, const std::optional<std::string>& preferredLabel, bool wait, bool validate,
    bool notifyOnInvalidation, RegistrationCompletion completion)
{
    const auto& descriptor = registration->descriptor();
    if (validate)
        VLAUDebugLog(registration->description() + " validating...");
    auto flow = std::make_shared<RegistrationFlow>();
    flow->registration = registration;
    flow->rate = rate;
    flow->channels = channels;
    flow->settings = settings;
    flow->preferredLabel = preferredLabel;
    flow->wait = wait;
    flow->notifyOnInvalidation = notifyOnInvalidation;
    flow->architecture = VLAUHostArchitectureSupportedOnCurrentArchitecture(descriptor->isSupportedOnCurrentArchitecture());
    std::optional<HostServiceKey> fromLabel = preferredLabel ? hostServiceKeyFromLabel(*preferredLabel) : std::nullopt;
    flow->key = fromLabel ? *fromLabel : hostServiceKey(flow->architecture, descriptor, VLAUHostGroupingModeUID, true);
    if (descriptor->lastLoadError() != 0) {
        completion(nullptr, -10849);
        return;
    }

    std::weak_ptr<FarunitClient> weak = weak_from_this();
    if (!wait) {
        flow->completion = std::move(completion);
        m_registrationQueue->async([weak, flow] {
            if (auto self = weak.lock())
                self->startRegistrationFlow(flow);
        });
        return;
    }
    // A wait on the registration queue itself would block what it waits for: it fails as a wait that ran out.
    if (m_registrationQueue->isCurrent()) {
        VLAUDebugLog(registration->description() + " waiting registration refused on the registration queue");
        completion(nullptr, 6008);
        return;
    }
    struct Cells {
        std::mutex lock;
        std::shared_ptr<VLAUInitialState> state; // Guarded by lock.
        int32_t status = 6008;                   // Guarded by lock.
        platform::dispatch::Semaphore done;
    };
    auto cells = std::make_shared<Cells>();
    flow->completion = [cells](std::shared_ptr<VLAUInitialState> state, int32_t status) {
        {
            std::lock_guard guard(cells->lock);
            cells->state = std::move(state);
            cells->status = status;
        }
        cells->done.signal();
    };
    m_registrationQueue->sync([weak, flow] {
        if (auto self = weak.lock())
            self->startRegistrationFlow(flow);
    });
    if (!cells->done.wait(durationFromSeconds(4 * VLAUDescriptor::instantiationTimeout()))) {
        completion(nullptr, 6008);
        return;
    }
    std::shared_ptr<VLAUInitialState> state;
    int32_t status = 0;
    {
        std::lock_guard guard(cells->lock);
        state = cells->state;
        status = cells->status;
    }
    completion(std::move(state), status);
}

void FarunitClient::startRegistrationFlow(const std::shared_ptr<RegistrationFlow>& flow)
{
    attemptRegistration(flow, 0);
}

void FarunitClient::finishRegistration(const std::shared_ptr<RegistrationFlow>& flow,
    std::shared_ptr<VLAUInitialState> state, int32_t status)
{
    {
        std::lock_guard guard(flow->completionLock);
        if (flow->didComplete)
            return;
        flow->didComplete = true;
    }
    if (status != 0)
        flow->registration->descriptor()->setLastLoadError(status);
    flow->completion(std::move(state), status);
}

void FarunitClient::attemptRegistration(const std::shared_ptr<RegistrationFlow>& flow, int index)
{
    if (index == 0) {
        performRegistrationAttempt(flow, 0);
        return;
    }
    const auto now = platform::dispatch::MonotonicClock::now();
    auto next = m_nextRegistrationAttemptDates.find(flow->key);
    const auto due = next == m_nextRegistrationAttemptDates.end() ? now : next->second;
    const auto start = std::max(due, now);
    m_nextRegistrationAttemptDates[flow->key] = start + kPacing;
    std::weak_ptr<FarunitClient> weak = weak_from_this();
    m_registrationQueue->after(start, [weak, flow, index] {
        if (auto self = weak.lock())
            self->performRegistrationAttempt(flow, index);
    });
}

void FarunitClient::scheduleAttempt(const std::shared_ptr<RegistrationFlow>& flow, int index)
{
    std::weak_ptr<FarunitClient> weak = weak_from_this();
    m_registrationQueue->after(retryDelay(index - 1), [weak, flow, index] {
        if (auto self = weak.lock())
            self->attemptRegistration(flow, index);
    });
}

std::optional<FarunitClient::Proxy> FarunitClient::registrationHostProxy(VLAUHostArchitecture architecture,
    const std::shared_ptr<VLAUDescriptor>& descriptor, const std::optional<std::string>& preferredLabel, bool wait)
{
    if (preferredLabel) {
        if (auto key = hostServiceKeyFromLabel(*preferredLabel)) {
            if (auto proxy = hostAsyncProxy(*preferredLabel, *key))
                return proxy;
            invalidateConnection(*key, nullptr);
        }
    }
    return existingHostProxy(descriptor, architecture, preferredLabel, true, wait, VLAUHostGroupingModeUID, true);
}

void FarunitClient::performRegistrationAttempt(const std::shared_ptr<RegistrationFlow>& flow, int index)
{
    if (flow->completed())
        return;
    VLAUDebugLog(flow->registration->descriptor()->description() + " " + flow->registration->uuid() + " register attempt "
        + std::to_string(index + 1) + "/" + std::to_string(kAttempts));
    auto proxy = registrationHostProxy(flow->architecture, flow->registration->descriptor(), flow->preferredLabel, flow->wait);
    if (!proxy) {
        invalidateConnection(flow->key, nullptr);
        if (index + 1 >= kAttempts)
            finishRegistration(flow, nullptr, 6005);
        else
            scheduleAttempt(flow, index + 1);
        return;
    }
    auto token = std::make_shared<AttemptToken>();
    const std::string uuid = platform::foundation::UUID::random().uuidString();
    std::weak_ptr<FarunitClient> weak = weak_from_this();
    auto retryOrFinish = [weak, flow, index](int32_t lostStatus) {
        auto self = weak.lock();
        if (!self)
            return;
        if (index + 1 >= kAttempts)
            self->finishRegistration(flow, nullptr, lostStatus);
        else
            self->scheduleAttempt(flow, index + 1);
    };
    addRegistrationRetryHandler(flow->key, uuid, [weak, flow, token, uuid, retryOrFinish] {
        if (!token->claim())
            return;
        auto self = weak.lock();
        if (!self)
            return;
        self->removeRegistrationRetryHandler(flow->key, uuid);
        if (flow->notifyOnInvalidation)
            self->finishRegistration(flow, nullptr, 6005);
        else
            retryOrFinish(6008);
    });
    proxy->call("registerWithRegistration:rate:channels:settings:completion:",
        {VLAUCodedObject(flow->registration->encodeWithCoder()), Value(flow->rate), Value(int64_t(flow->channels)),
            flow->settings},
        [weak, flow, token, uuid](platform::xpc::Arguments reply) {
            auto archive = VLAUArchiveOf(reply.at(0));
            std::shared_ptr<VLAUInitialState> state = archive ? VLAUInitialState::initWithCoder(*archive) : nullptr;
            const auto status = int32_t(platform::xpc::valueAt(reply, 1).integerValue().value_or(6008));
            auto self = weak.lock();
            if (!self)
                return;
            if (status == 6000)
                self->finishRegistration(flow, state, 6000);
            if (!token->claim())
                return;
            self->m_registrationQueue->async([weak, flow, uuid, state, status] {
                auto self = weak.lock();
                if (!self)
                    return;
                self->removeRegistrationRetryHandler(flow->key, uuid);
                if (status != 6000)
                    self->finishRegistration(flow, state, status);
            });
        });
    m_registrationQueue->after(durationFromSeconds(VLAUDescriptor::instantiationTimeout()), [weak, flow, token, uuid, retryOrFinish] {
        if (!token->claim())
            return;
        if (auto self = weak.lock())
            self->removeRegistrationRetryHandler(flow->key, uuid);
        retryOrFinish(6008);
    });
}

void FarunitClient::removeRegistrationRetryHandler(const HostServiceKey& key, const std::string& uuid)
{
    std::lock_guard lock(m_lock);
    auto entry = m_inFlightRegistrationRetryHandlers.find(key);
    if (entry == m_inFlightRegistrationRetryHandlers.end())
        return;
    std::erase_if(entry->second, [&](const auto& pending) { return pending.first == uuid; });
}
