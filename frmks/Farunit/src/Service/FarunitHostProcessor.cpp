/*
 * Runs one hosted audio unit for its clients, from instantiation through XPC connections to
 * teardown. create() builds the object and start() opens the audio port and the listener, then
 * asks for the unit; instantiationFinished() gathers the initial state and answers the completion,
 * which is called at most once. Clients then connect to the listener's endpoint, and their calls
 * arrive through the table from exportedMethods(). If no client connects in time, the owner is
 * asked to deregister the unit. Separate locks guard the completion, the connections and the
 * cached state, while presets, settings and observers are handled on the main queue.
 */
#include "FarunitHostProcessor.h"

#include "VLAUAudioMessages.h"
#include "VLAUDebugLog.h"
#include "VLAUDescriptor+VLAUPresets.h"
#include "VLAUDescriptor.h"
#include "VLAUInstanceAudioPorts.h"
#include "VLAUInstanceConfig.h"
#include "VLAUWindowQueueHelpers.h"
#include "VLAUXPCProtocols.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Seconds.h"
#include "platform/Foundation/Format.h"

#include <cstdio>

using platform::dispatch::MonotonicClock;
using platform::dispatch::Queue;
using platform::dispatch::WorkItem;
using platform::dispatch::durationFromSeconds;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::xpc::Connection;

namespace {

// Runs the work directly when already on the main queue and otherwise waits for it there, which is
// why callers may capture locals by reference and use the result. Call it without holding a lock
// that work on the main queue may need.
template<typename F>
auto onMain(F&& work)
{
    return VLAUSyncUnlessOnCurrentQueue(*Queue::main(), std::forward<F>(work));
}

std::string decimal(double value)
{
    // Whole numbers keep one decimal place, as "8.0".
    char text[64];
    if (value == static_cast<double>(static_cast<int64_t>(value)))
        std::snprintf(text, sizeof text, "%.1f", value);
    else
        std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string pointerText(const void* pointer)
{
    char text[32];
    std::snprintf(text, sizeof text, "%p", pointer);
    return text;
}

} // namespace

// Construction and start are separate because weak_from_this() gives nothing until make_shared has
// finished, and start() depends on it.
std::shared_ptr<FarunitHostProcessor> FarunitHostProcessor::create(std::shared_ptr<VLAURegistration> registration,
    double rate, uint32_t channels, std::optional<Value> settings, Completion completion,
    std::weak_ptr<FarunitHostProcessorOwner> owner)
{
    VLAUDebugLog("FarunitHostProcessor init " + registration->description());
    auto processor = std::make_shared<FarunitHostProcessor>(PassKey(), std::move(registration), std::move(owner));
    // Must be set before start(), which can answer from within the call when the port fails; the
    // completion may therefore run before create() returns.
    processor->m_completion = std::move(completion);
    processor->start(rate, channels, std::move(settings));
    return processor;
}

FarunitHostProcessor::FarunitHostProcessor(PassKey, std::shared_ptr<VLAURegistration> registration,
    std::weak_ptr<FarunitHostProcessorOwner> owner)
    : m_registration(std::move(registration))
    , m_owner(std::move(owner))
    , m_listener(platform::xpc::Listener::anonymous())
{
    auto config = VLAUInstanceConfig::initWithDescriptor(m_registration->descriptor(), m_registration->uuid(), true,
        m_registration->liveParameters());
    m_instance = VLAUInstance::initWithConfig(config);
    VLAUDebugLog(description() + " init " + m_registration->description());
}

FarunitHostProcessor::~FarunitHostProcessor()
{
    VLAUDebugLog(description() + "-deinit " + m_registration->descriptor()->description());
    // Does nothing if the processor was already invalidated. No shared pointer can be made from
    // this object any more, so invalidate() must not call shared_from_this().
    invalidate();
}

std::string FarunitHostProcessor::description() const
{
    return "<FarunitHostProcessor " + pointerText(this) + ">";
}

void FarunitHostProcessor::start(double rate, uint32_t channels, std::optional<Value> settings)
{
    // Without the port there is no way to receive audio, so the failure is answered at once and
    // neither the listener nor the unit is started.
    if (!m_instance->audioPorts()->enableAudioProcessingReceivePortWithName(m_registration->remotePortName())) {
        VLAUDebugLog(description() + "-init(reg:rate:channels:settings:completion:) CFMessagePort setup failed");
        report(nullptr, kFarunitHostStatusReceivePortFailed);
        return;
    }
    std::weak_ptr<FarunitHostProcessor> weak = weak_from_this();
    // Set before resume(), so that the first connection already finds a delegate. The weak capture
    // avoids a cycle, since the processor owns the listener.
    m_listener->setDelegate([weak](const std::shared_ptr<Connection>& connection) {
        auto self = weak.lock();
        return self ? self->acceptConnection(connection) : false;
    });
    m_listener->resume();

    // Settings that are not a dictionary are dropped, and the unit is instantiated as if none had
    // been given.
    std::optional<Value> dictionary;
    if (settings && settings->isDictionary())
        dictionary = settings;
    // Has to come before the pipeline is built, which picks its settle time from this value.
    m_rateLimitedAtCreation = rateLimitedUI();
    // The pipeline exists before the unit can report anything through it.
    onMain([this] { buildSettingsPipeline(); });
    m_instance->instantiateAudioUnitWithSettings(dictionary, rate, channels, false,
        [weak](AudioUnit unit, int32_t status) {
            if (auto self = weak.lock())
                self->instantiationFinished(unit, status);
        });
}

// Moves the completion out under the lock and calls it after the lock is released. Whichever
// caller comes first gives the answer; later ones find nothing to call.
void FarunitHostProcessor::report(std::shared_ptr<VLAUInitialState> state, int32_t status)
{
    Completion completion;
    {
        std::lock_guard lock(m_completionLock);
        completion = std::move(m_completion);
        // A moved-from function is left in an unspecified state, so it is cleared explicitly.
        m_completion = nullptr;
    }
    if (completion)
        completion(std::move(state), status);
}

void FarunitHostProcessor::instantiationFinished(AudioUnit unit, int32_t status)
{
    // A zero status without a unit is a failure too, and is answered with
    // kFarunitHostStatusAbandoned because zero would read as success.
    if (status != 0 || !unit) {
        // Taken first, so that the teardown does not answer in its place with a status of its own.
        Completion completion;
        {
            std::lock_guard lock(m_completionLock);
            completion = std::move(m_completion);
            m_completion = nullptr;
        }
        invalidate();
        if (completion)
            completion(nullptr, status != 0 ? status : kFarunitHostStatusAbandoned);
        return;
    }
    // Invalidated while the unit was being made: invalidate() gives the answer, so there is
    // nothing to report here.
    if (!isValid())
        return;
    const std::vector<AudioUnitParameterID> ids = m_instance->parameterIDs();
    {
        std::lock_guard lock(m_stateLock);
        // Stored before defaultParameterValues() and parameterTree() are called, so both look up
        // with this same list of IDs.
        m_parameterTreeHash = ParameterTreeHash {ids, m_registration->descriptor()};
    }
    // parameterListChanged() compares against this list, so it is filled before the observer is
    // added below.
    onMain([&] { m_parameterIDs = ids; });
    VLAUParameterValues defaults = defaultParameterValues();
    // Starts as a copy of the defaults and is then overwritten with the unit's current value for
    // each ID. A parameter with default 0.5 that now stands at 0.8 is 0.5 in defaults and 0.8 in
    // initial.
    VLAUParameterValues initial = defaults;
    for (AudioUnitParameterID id : ids)
        initial[id] = m_instance->valueForParameter(id);

    Dictionary settings;
    if (auto current = m_instance->audioUnitSettings(); current && current->dictionary())
        settings = *current->dictionary();
    // Holds all a client needs to set itself up, including the endpoint through which it connects.
    auto state = std::make_shared<VLAUInitialState>(m_listener->endpoint(), m_instance->processingLatency(),
        parameterTree(), m_registration->remotePortName(), defaults, initial, parameterGroupNames(), settings,
        m_instance->factoryPresets());
    if (auto info = m_registration->descriptor()->configurationInfo(); info && info->dictionary())
        state->configurationInfo = *info->dictionary();
    {
        std::lock_guard lock(m_stateLock);
        m_initialState = state;
    }
    // Started before the answer goes out, so the time the caller takes to pass the endpoint on
    // counts towards the limit.
    startStartupTimeout();

    std::weak_ptr<FarunitHostProcessor> weak = weak_from_this();
    onMain([&] {
        m_instance->setParameterListChangeObservationsActive(true);
        m_parameterListChangeObserver = m_instance->addParameterListChangeObserver(
            [weak](const platform::observation::Notification&) {
                if (auto self = weak.lock())
                    self->parameterListChanged();
            });
    });
    // Comes last: by the time a client can learn the endpoint, the state is stored, the timeout is
    // armed and the observer is in place.
    report(state, 0);
}

// Null until the unit has been instantiated successfully.
std::shared_ptr<VLAUInitialState> FarunitHostProcessor::initialState() const
{
    std::lock_guard lock(m_stateLock);
    return m_initialState;
}

// Returns a copy, so callers can message the connections without holding the lock while others
// come and go.
std::vector<std::shared_ptr<Connection>> FarunitHostProcessor::connections() const
{
    std::lock_guard lock(m_connectionsLock);
    return m_connections;
}

// Stays true after the last client has left; it tells whether one ever connected, not whether one
// is connected now.
bool FarunitHostProcessor::hadClient() const
{
    std::lock_guard lock(m_connectionsLock);
    return m_didReceiveClientConnection;
}

// Without live parameters the interface is always rate limited. Otherwise the descriptor's policy
// decides, and a missing or non-boolean entry means no limit.
bool FarunitHostProcessor::rateLimitedUI() const
{
    if (!m_instance->liveParameters())
        return true;
    auto policy = VLAUDescriptor_policy(*m_registration->descriptor());
    const Value* value = policy ? policy->find("rateLimitedUI") : nullptr;
    return value && value->isBoolean() ? *value->boolean() : false;
}

double FarunitHostProcessor::startupConnectionTimeout() const
{
    auto policy = VLAUDescriptor_policy(*m_registration->descriptor());
    const Value* value = policy ? policy->find("startupConnectionTimeout") : nullptr;
    const auto* number = value ? value->number() : nullptr;
    // Only a floating-point number above zero is used: 2.5 gives 2.5 seconds, while a missing
    // entry, an integer or -1.0 gives the default of 8.
    if (number && number->isFloatingPoint()) {
        const double seconds = number->doubleValue();
        if (seconds > 0)
            return seconds;
    }
    return 8.0;
}

void FarunitHostProcessor::startStartupTimeout()
{
    const double seconds = startupConnectionTimeout();
    std::weak_ptr<FarunitHostProcessor> weak = weak_from_this();
    // The weak capture lets the processor go away while the timer is still pending; the work then
    // does nothing.
    auto work = WorkItem::create([weak] {
        if (auto self = weak.lock())
            self->startupTimeoutFired();
    });
    {
        // Stored before it is scheduled, so that a connection accepted from now on can cancel it.
        std::lock_guard lock(m_connectionsLock);
        m_noClientConnectionWork = work;
    }
    Queue::main()->after(durationFromSeconds(seconds),
        work);
}

void FarunitHostProcessor::startupTimeoutFired()
{
    if (!isValid())
        return;
    {
        std::lock_guard lock(m_connectionsLock);
        // Cancelling may come too late for work that has already begun, so the state is checked
        // again under the lock. A client that connected and left also counts, through the flag.
        if (m_didReceiveClientConnection || !m_connections.empty())
            return;
    }
    VLAUDebugLog(description() + " no client connection after " + decimal(startupConnectionTimeout())
        + "s, deregistering " + m_registration->description());
    // The lock has been released by now, so a deregistration that leads back into invalidate() can
    // take it again.
    if (auto service = owner())
        service->deregister(m_registration);
}

bool FarunitHostProcessor::acceptConnection(const std::shared_ptr<Connection>& connection)
{
    VLAUDebugLog(m_registration->description() + " resuming connection to "
        + std::to_string(connection->processIdentifier()));
    connection->setRemoteObjectInterface(FarunitWrapperUnitXPCInterface());
    connection->setExportedInterface(FarunitHostProcessorXPCInterface());
    connection->setExportedObject(exportedMethods());
    std::shared_ptr<WorkItem> pending;
    {
        // The flag, the list and the pending work change in one step, so the timeout sees either
        // no client at all or a fully recorded one.
        std::lock_guard lock(m_connectionsLock);
        m_didReceiveClientConnection = true;
        m_connections.push_back(connection);
        pending = std::move(m_noClientConnectionWork);
        m_noClientConnectionWork = nullptr;
    }
    if (pending)
        pending->cancel();
    std::weak_ptr<FarunitHostProcessor> weak = weak_from_this();
    // The connection keeps its own handler, so a strong reference to it in there would be a cycle.
    std::weak_ptr<Connection> weakConnection = connection;
    connection->setInvalidationHandler([weak, weakConnection] {
        auto self = weak.lock();
        auto connection = weakConnection.lock();
        if (self && connection)
            self->connectionInvalidated(connection);
    });
    connection->setInterruptionHandler([weak] {
        if (auto self = weak.lock())
            VLAUDebugLog(self->m_registration->description() + " connection interruped");
    });
    // Messages can arrive from here on, so the interfaces, the exported object and the handlers
    // have to be set first.
    connection->resume();
    return true;
}

// Handles a connection that ended by itself; those closed by invalidate() have had their handlers
// removed and do not come here.
void FarunitHostProcessor::connectionInvalidated(const std::shared_ptr<Connection>& connection)
{
    connection->setInvalidationHandler({});
    connection->setInterruptionHandler({});
    size_t remaining = 0;
    {
        // The count is taken under the same lock as the removal, so the log line matches the list
        // as this removal left it.
        std::lock_guard lock(m_connectionsLock);
        std::erase(m_connections, connection);
        remaining = m_connections.size();
    }
    // Told only after the connection has left the list and the lock is free, so an owner that asks
    // for connections() gets the new state and does not deadlock.
    if (auto service = owner())
        service->connectionStateChanged();
    VLAUDebugLog(m_registration->description() + " connection invalidated, remaining=" + std::to_string(remaining));
}

std::vector<Connection::Proxy> FarunitHostProcessor::clientProxies() const
{
    // Every accepted connection was given the wrapper unit's protocol as its remote interface.
    std::vector<Connection::Proxy> proxies;
    // Works on a copy of the list, so a connection that ends meanwhile does not disturb the loop.
    for (const auto& connection : connections())
        proxies.push_back(connection->remoteObjectProxy());
    return proxies;
}

void FarunitHostProcessor::invalidate()
{
    bool expected = true;
    // The exchange lets exactly one caller through, so an explicit call followed by the
    // destructor, or calls from two threads, tear down once.
    if (!m_isValid.compare_exchange_strong(expected, false, std::memory_order_acq_rel))
        return;
    VLAUDebugLog(description() + "-invalidate() " + m_registration->descriptor()->description());
    std::shared_ptr<WorkItem> pending;
    std::vector<std::shared_ptr<Connection>> connections;
    {
        std::lock_guard lock(m_connectionsLock);
        pending = std::move(m_noClientConnectionWork);
        m_noClientConnectionWork = nullptr;
        // Empties the shared list under the lock and leaves the closing to be done outside it.
        connections.swap(m_connections);
    }
    if (pending)
        pending->cancel();
    for (const auto& connection : connections) {
        // Cleared before the connection is invalidated, so that a deliberate shutdown is not
        // reported to the owner as a lost client.
        connection->setInvalidationHandler({});
        connection->setInterruptionHandler({});
        connection->invalidate();
    }
    m_listener->invalidate();
    // Waits for the main queue, so capturing this is sound even when called from the destructor.
    onMain([this] {
        // Ended before the unit is destroyed, so that the pipeline delivers no further signals for
        // it.
        m_cancellable.clear();
        if (auto service = owner())
            service->closeServiceWindow(m_registration);
        // Null when instantiation failed or never finished, since the observer is added only after
        // success.
        if (m_parameterListChangeObserver) {
            m_instance->removeParameterListChangeObserver(m_parameterListChangeObserver);
            m_parameterListChangeObserver = nullptr;
        }
        m_instance->destroyAudioUnit();
    });
    // The instance drops a pending instantiation without calling it: the client still gets its answer.
    report(nullptr, kFarunitHostStatusAbandoned);
}

// Builds the table from selector to handler that each connection exports. Bodies that touch
// presets, settings or parameter values go through onMain.
std::map<std::string, platform::xpc::MethodHandler> FarunitHostProcessor::exportedMethods()
{
    using platform::xpc::Arguments;
    using platform::xpc::ReplyHandler;
    using platform::xpc::valueAt;
    // The table is held by the connections, which the processor owns, so the handlers refer back
    // to it weakly.
    std::weak_ptr<FarunitHostProcessor> weak = weak_from_this();
    auto with = [weak](auto body) {
        return [weak, body](Arguments arguments, ReplyHandler reply) {
            // Runs the body only while the processor exists and is valid; the locked pointer keeps
            // it alive until the body returns.
            if (auto self = weak.lock(); self && self->isValid())
                body(*self, arguments, reply);
        };
    };
    return {
        {"setSettingsWithSettings:", with([](FarunitHostProcessor& self, const Arguments& arguments, const ReplyHandler&) {
            const Value settings = valueAt(arguments, 0);
            onMain([&] { self.setSettings(settings); });
        })},
        {"setPresetWithPreset:settings:", with([](FarunitHostProcessor& self, const Arguments& arguments,
                                                   const ReplyHandler& reply) {
            // An empty argument list is read as an empty argument, and a preset that cannot be
            // decoded selects nothing.
            auto archive = VLAUArchiveOf(arguments.empty() ? platform::xpc::Argument() : arguments[0]);
            auto preset = archive ? VLAUPresetFromArchive(archive->root) : std::nullopt;
            std::optional<Dictionary> settings;
            if (preset)
                settings = onMain([&] { return self.setPreset(*preset); });
            // A selection that leaves no settings is still answered, with nothing, so the caller never waits on it.
            reply({settings ? Value(*settings) : Value()});
        })},
        {"getPresetWithPreset:", with([](FarunitHostProcessor& self, const Arguments&, const ReplyHandler& reply) {
            auto preset = self.getPreset();
            reply({preset ? platform::xpc::Argument(VLAUCodedObject(VLAUKeyedArchive {VLAUPresetArchive(*preset), {}}))
                          : platform::xpc::Argument(Value())});
        })},
        {"setRateWithRate:channels:completion:", with([](FarunitHostProcessor& self, const Arguments& arguments,
                                                          const ReplyHandler& reply) {
            // A missing or unreadable argument becomes 0 here.
            const double rate = valueAt(arguments, 0).doubleValue().value_or(0);
            const int64_t channels = valueAt(arguments, 1).integerValue().value_or(0);
            // A count past what a hosted unit takes leaves the unit as it is, as a count without a split does.
            if (channels >= 0 && channels <= kVLAUMaximumHostedChannels)
                self.m_instance->setRateIfNecessary(rate, uint32_t(channels));
            else
                VLAUDebugLog(platform::foundation::format("Rate change refused: %lld channels, more than the %u a hosted unit takes",
                    static_cast<long long>(channels), kVLAUMaximumHostedChannels));
            // Sent whether or not the change was accepted; a refusal shows only in the log.
            reply({});
        })},
        {"getLatencyWithCompletion:", with([](FarunitHostProcessor& self, const Arguments&, const ReplyHandler& reply) {
            reply({Value(self.m_instance->processingLatency())});
        })},
        {"resetWithCompletion:", with([](FarunitHostProcessor& self, const Arguments&, const ReplyHandler& reply) {
            self.m_instance->reset();
            reply({});
        })},
        {"setValueWithValue:for:", with([](FarunitHostProcessor& self, const Arguments& arguments, const ReplyHandler&) {
            const float value = valueAt(arguments, 0).floatValue().value_or(0);
            const auto id = static_cast<AudioUnitParameterID>(valueAt(arguments, 1).integerValue().value_or(0));
            // No reply is sent for this call; the client hears of the change through the settings
            // report.
            onMain([&] { self.setValue(value, id); });
        })},
        {"getValueForParameterWithParam:completion:", with([](FarunitHostProcessor& self, const Arguments& arguments,
                                                               const ReplyHandler& reply) {
            const auto id = static_cast<AudioUnitParameterID>(valueAt(arguments, 0).integerValue().value_or(0));
            // Waits for the main queue, so the value read includes changes that setValue had
            // already made there.
            const float value = onMain([&] { return self.valueForParameter(id); });
            reply({Value(value)});
        })},
        {"activate", [](Arguments, ReplyHandler) { }},
    };
}
