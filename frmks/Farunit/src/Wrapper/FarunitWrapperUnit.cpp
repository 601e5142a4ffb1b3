// FarunitWrapperUnit: the proxy component, instantiation, connection life, mirrored state, parameters and presets.
#include "FarunitWrapperUnit.h"

#include "FarunitClientViewController.h"

#include "FarunitClient.h"
#include "VLAUComponentUID.h"
#include "VLAUDebugLog.h"
#include "VLAUMessagePort.h"
#include "VLAUSubUnit.h"
#include "VLAUWeakProxy.h"
#include "VLAUXPCProtocols.h"

#include "platform/AudioToolbox/AudioUnit.h"
#include "platform/AudioToolbox/V3BridgeUnit.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/Format.h"
#include "platform/Mach/Mach.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

using platform::audiotoolbox::AUAudioUnitBus;
using platform::audiotoolbox::AUAudioUnitPreset;
using platform::audiotoolbox::AUParameter;
using platform::audiotoolbox::AUParameterTree;
using platform::dispatch::Queue;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::xpc::Arguments;
using platform::xpc::Connection;
using platform::xpc::ReplyHandler;
using namespace std::chrono_literals;

namespace {

struct ProcessWide {
    std::mutex registrationMutex;
    bool registered = false;                            // Guarded by registrationMutex.
    std::shared_ptr<VLAUDescriptor> descriptor;         // Guarded by registrationMutex.
    std::shared_ptr<FarunitClient> defaultManager;      // Guarded by registrationMutex.
    // The instantiation lock: the pending descriptor and the unit the initialiser made pass between the
    // instantiation and the initialiser the platform runs on the same thread in between.
    std::mutex instantiationMutex;
    std::shared_ptr<VLAUDescriptor> pendingDescriptor;  // Guarded by instantiationMutex.
    std::weak_ptr<FarunitWrapperUnit> instantiatingUnit; // Guarded by instantiationMutex.
};

ProcessWide& processWide()
{
    static ProcessWide& shared = *new ProcessWide();
    return shared;
}

AudioComponentDescription proxyDescription()
{
    AudioComponentDescription description;
    description.componentType = kAudioUnitType_Effect;
    description.componentSubType = VLAUOSTypeFromFourCharString("VLcU");
    description.componentManufacturer = VLAUOSTypeFromFourCharString("vlCU");
    return description;
}

// The XPC face of a unit: the host's calls arrive on the main thread through a proxy that does not keep the unit.
std::map<std::string, platform::xpc::MethodHandler> exportedMethods(
    const std::shared_ptr<VLAUWeakProxy<FarunitWrapperUnit>>& proxy)
{
    std::map<std::string, platform::xpc::MethodHandler> methods;
    for (const char* selector : {"settingsDidChangeWithPlist:", "parameterTreeUpdatedWithTree:groupNames:",
             "parameterTreeUpdatedWithTree:"}) {
        methods[selector] = [proxy, name = std::string(selector)](Arguments arguments, ReplyHandler) {
            auto call = FarunitWrapperDecodeHostCall(name, arguments);
            if (!call)
                return;
            proxy->forward(name, [&](FarunitWrapperUnit& unit) {
                if (call->tree)
                    unit.parameterTreeUpdatedWithTree(call->tree, call->groupNames);
                else
                    unit.settingsDidChangeWithPlist(call->settings);
            });
        };
    }
    return methods;
}

} // namespace

std::optional<FarunitWrapperHostCall> FarunitWrapperDecodeHostCall(const std::string& selector, const Arguments& arguments)
{
    FarunitWrapperHostCall call {selector, Value(), nullptr, std::nullopt};
    if (selector == "settingsDidChangeWithPlist:") {
        call.settings = platform::xpc::valueAt(arguments, 0);
        return call;
    }
    if (selector != "parameterTreeUpdatedWithTree:groupNames:" && selector != "parameterTreeUpdatedWithTree:")
        return std::nullopt;
    auto archive = arguments.empty() ? std::nullopt : VLAUArchiveOf(arguments[0]);
    call.tree = archive ? VLAUParameterTreeFromArchive(archive->root) : nullptr;
    if (!call.tree)
        return std::nullopt;
    if (selector == "parameterTreeUpdatedWithTree:")
        return call;
    std::map<uint32_t, std::string> names;
    if (const Dictionary* dictionary = platform::xpc::valueAt(arguments, 1).dictionary()) {
        for (const auto& entry : *dictionary) {
            std::optional<int64_t> address;
            if (entry.key.isNumber()) {
                address = entry.key.integerValue();
            } else if (entry.key.string()) {
                // A key that crossed as text: only its whole decimal form counts.
                const std::string& text = *entry.key.string();
                char* end = nullptr;
                errno = 0;
                const long long parsed = std::strtoll(text.c_str(), &end, 10);
                if (!text.empty() && errno == 0 && end == text.c_str() + text.size())
                    address = parsed;
            }
            if (address && *address >= 0 && *address <= int64_t(UINT32_MAX) && entry.value.string())
                names[uint32_t(*address)] = *entry.value.string();
        }
    }
    call.groupNames = std::move(names);
    return call;
}

void FarunitWrapperUnit::install()
{
    VLAUSubUnit::setWrapperUnitInstantiator([](const std::shared_ptr<VLAUInstanceConfig>& config, double rate,
                                                int32_t channels, const std::optional<Value>& settings, bool wait,
                                                VLAUSubUnit::WrapperHandlers handlers,
                                                VLAUSubUnit::Completion completion) -> std::shared_ptr<AUAudioUnit> {
        auto proxy = instantiateWithConfig(config, rate, uint32_t(std::max(channels, 0)), settings, wait, std::move(completion));
        // The sub-unit, and through it the instance's owners, hears of a host that went and of the unit loaded again.
        if (proxy) {
            proxy->setLoadedHandler(std::move(handlers.loaded));
            proxy->setInterruptionHandler(std::move(handlers.interruption));
        }
        return proxy;
    });
}

void FarunitWrapperUnit::setDefaultManager(std::shared_ptr<FarunitClient> manager)
{
    std::lock_guard lock(processWide().registrationMutex);
    processWide().defaultManager = std::move(manager);
}

void FarunitWrapperUnit::registerComponentIfNeeded()
{
    auto& shared = processWide();
    std::lock_guard lock(shared.registrationMutex);
    if (shared.registered)
        return;
    shared.registered = true;
    const AudioComponentDescription description = proxyDescription();
    (void)AUAudioUnit::registerSubclass(&FarunitWrapperUnit::makeForComponent, description, kComponentName,
        kComponentVersion);
    if (AudioComponent component = AudioComponentFindNext(nullptr, &description))
        shared.descriptor = VLAUDescriptor::initWithComponent(component);
}

std::shared_ptr<VLAUDescriptor> FarunitWrapperUnit::audioUnitDescriptor()
{
    registerComponentIfNeeded();
    std::lock_guard lock(processWide().registrationMutex);
    return processWide().descriptor;
}

void FarunitWrapperUnit::setAudioUnitDescriptor(std::shared_ptr<VLAUDescriptor> descriptor)
{
    registerComponentIfNeeded();
    std::lock_guard lock(processWide().registrationMutex);
    processWide().descriptor = std::move(descriptor);
}

std::shared_ptr<FarunitWrapperUnit> FarunitWrapperUnit::makeForComponent(const AudioComponentDescription& description)
{
    // Runs inside AudioComponentInstanceNew, on the instantiating thread, which holds the instantiation lock.
    auto unit = std::make_shared<FarunitWrapperUnit>(PassKey(), description);
    watchRenderFollowUps(unit);
    processWide().instantiatingUnit = unit;
    return unit;
}

FarunitWrapperUnit::FarunitWrapperUnit(PassKey, const AudioComponentDescription& description)
    : AUAudioUnit(description)
{
    std::lock_guard lock(processWide().registrationMutex);
    m_manager = processWide().defaultManager;
    setMaximumFramesToRender(4096);
    m_descriptor = processWide().pendingDescriptor;
    m_renderBuffer = std::make_shared<VLAUScratchBuffer>(16384, 2, 44100, false);
    setUpBusses();
}

void FarunitWrapperUnit::setUpBusses()
{
    const AudioStreamBasicDescription format = platform::audiotoolbox::standardFormat(44100, 2);
    auto input = std::make_shared<AUAudioUnitBus>(format);
    auto output = std::make_shared<AUAudioUnitBus>(format);
    platform::check(input && output, "bus");
    input->setMaximumChannelCount(16);
    output->setMaximumChannelCount(16);
    m_inputBusses = {input};
    m_outputBusses = {output};
}

FarunitWrapperUnit::~FarunitWrapperUnit()
{
    VLAUDebugLog(description() + " - deinit ");
    invalidate();
    if (m_workgroupPort != 0)
        (void)platform::mach::deallocate(m_workgroupPort);
}

std::shared_ptr<FarunitWrapperUnit> FarunitWrapperUnit::instantiateWithDescriptor(std::shared_ptr<VLAUDescriptor> descriptor,
    std::optional<std::string> hostServiceLabel, std::optional<std::string> uid, double rate, uint32_t channels,
    std::optional<Value> settings, bool wait, bool liveParameters, Completion completion)
{
    auto config = VLAUInstanceConfig::initWithDescriptor(std::move(descriptor), std::move(uid), false, liveParameters);
    config->setHostServiceLabel(std::move(hostServiceLabel));
    return instantiateWithConfig(config, rate, channels, std::move(settings), wait, std::move(completion));
}

std::shared_ptr<FarunitWrapperUnit> FarunitWrapperUnit::instantiateWithConfig(const std::shared_ptr<VLAUInstanceConfig>& config,
    double rate, uint32_t channels, std::optional<Value> settings, bool wait, Completion completion)
{
    auto& shared = processWide();
    std::shared_ptr<FarunitWrapperUnit> unit;
    AudioComponentInstance instance = nullptr;
    {
        std::unique_lock lock(shared.instantiationMutex);
        shared.pendingDescriptor = config->descriptor();
        registerComponentIfNeeded();
        const AudioComponentDescription description = proxyDescription();
        AudioComponent component = AudioComponentFindNext(nullptr, &description);
        OSStatus status = component ? AudioComponentInstanceNew(component, &instance) : kAudioComponentErr_BadComponent;
        unit = shared.instantiatingUnit.lock();
        shared.pendingDescriptor = nullptr;
        shared.instantiatingUnit.reset();
        if (!unit || !instance) {
            if (instance)
                (void)AudioComponentInstanceDispose(instance);
            if (completion)
                completion(nullptr, status != noErr ? status : kAudioUnitErr_FailedInitialization);
            return nullptr;
        }
        std::lock_guard unitLock(unit->m_lock);
        unit->m_audioUnit = instance;
    }

    {
        std::lock_guard lock(unit->m_lock);
        unit->m_registration = std::make_shared<VLAURegistration>(*config);
        if (!unit->m_manager)
            unit->m_manager = FarunitClient::shared();
        unit->m_hostServiceLabel = config->hostServiceLabel();
    }
    unit->m_rate = rate > 0 ? rate : 44100;
    unit->m_channels = channels > 0 ? channels : 2;
    const auto& descriptor = config->descriptor();
    if (descriptor->validOnDisk() && descriptor->lastLoadError() != 0) {
        const int32_t error = descriptor->lastLoadError();
        unit->invalidate();
        if (completion)
            completion(nullptr, error);
        return unit;
    }

    std::weak_ptr<FarunitWrapperUnit> weak = unit;
    auto registered = [weak, instance, completion](std::shared_ptr<VLAUInitialState> state, int32_t status) {
        auto self = weak.lock();
        if (!self) {
            if (completion)
                completion(nullptr, status != 0 ? status : 6001);
            return;
        }
        if (state && status == 0) {
            {
                std::lock_guard lock(self->m_stateLock);
                self->m_lastSettings = Value(state->settings);
            }
            self->connect(state);
            if (completion)
                completion(instance, 0);
            return;
        }
        const int32_t error = status != 0 ? status : 6008;
        self->m_descriptor->setLastLoadError(error);
        self->invalidate();
        if (completion)
            completion(nullptr, error);
    };
    unit->manager()->registerWithRegistration(unit->registration(), unit->m_rate.load(), unit->m_channels.load(),
        settings ? *settings : Value(Dictionary {}), unit->m_hostServiceLabel, wait, descriptor->lastLoadError() != 0,
        false, registered);
    return unit;
}

std::shared_ptr<FarunitClient> FarunitWrapperUnit::manager() const
{
    std::lock_guard lock(m_lock);
    return m_manager ? m_manager : FarunitClient::shared();
}

void FarunitWrapperUnit::startRegistration(bool wait, bool validate, bool notifyOnInvalidation,
    std::function<void(std::shared_ptr<VLAUInitialState>, int32_t)> completion)
{
    std::shared_ptr<VLAURegistration> registration;
    std::optional<std::string> label;
    {
        std::lock_guard lock(m_lock);
        registration = m_registration;
        label = m_hostServiceLabel;
    }
    if (!registration) {
        completion(nullptr, 6001);
        return;
    }
    manager()->registerWithRegistration(registration, m_rate.load(), m_channels.load(), settingsOrEmpty(), label, wait,
        validate, notifyOnInvalidation, std::move(completion));
}

Value FarunitWrapperUnit::settingsOrEmpty() const
{
    Value state = fullState();
    return state.isDictionary() ? state : Value(Dictionary {});
}

// Connection life.

void FarunitWrapperUnit::connect(const std::shared_ptr<VLAUInitialState>& state)
{
    if (!state)
        return;
    std::lock_guard lock(m_lock);
    if (m_tornDown || m_connection || m_remotePort)
        return;
    if (state->configurationInfo)
        m_descriptor->adoptConfigurationInfo(Value(*state->configurationInfo));
    {
        std::lock_guard stateLock(m_stateLock);
        m_initialState = state;
        m_setValues = state->initialParameterValues();
    }

    auto connection = Connection::withListenerEndpoint(state->endpoint);
    connection->setExportedInterface(FarunitWrapperUnitXPCInterface());
    auto self = std::static_pointer_cast<FarunitWrapperUnit>(shared_from_this());
    connection->setExportedObject(exportedMethods(VLAUWeakProxy<FarunitWrapperUnit>::proxyWithTarget(self, true)));
    connection->setRemoteObjectInterface(FarunitHostProcessorXPCInterface());
    std::weak_ptr<FarunitWrapperUnit> weak = self;
    connection->setInterruptionHandler([weak] {
        if (auto unit = weak.lock()) {
            auto registration = unit->registration();
            VLAUDebugLog(unit->description() + " " + (registration ? registration->description() : std::string("(null)"))
                + " interruptionHandler called");
            unit->hostExited(true);
        }
    });
    connection->setInvalidationHandler([weak] {
        if (auto unit = weak.lock()) {
            auto registration = unit->registration();
            VLAUDebugLog(unit->description() + " " + (registration ? registration->description() : std::string("(null)"))
                + " invalidationHandler called");
            unit->hostExited(false);
        }
    });
    {
        std::lock_guard stateLock(m_stateLock);
        m_parameterGroupNames.clear();
    }
    adoptParameterGroupNames(state->parameterGroupNames());
    adoptParameterTree(state->parameterTree);
    connection->resume();
    m_connection = connection;

    m_remotePort = std::shared_ptr<VLAUMessagePortSend>(VLAUMessagePortSend::initWithPortName(state->remotePortName));
    // Its sends run on the render thread: their failures' work is the helper's.
    if (m_remotePort)
        m_remotePort->setDefersFailureWork(true);
    // A new channel: the workgroup port goes out again on it, and a run of failures starts afresh.
    ++m_linkGeneration;
    if (m_remotePort && state->rendersOverSharedMemory)
        (void)m_remotePort->enableSharedRendering();
    {
        std::lock_guard stateLock(m_stateLock);
        m_remoteLatency.reset();
    }
    m_valid = true;
    publishRenderLinkLocked();

    if (setRateOnHost(m_rate.load(), m_channels.load())) {
        refreshRemoteLatency();
        m_descriptor->setLastLoadError(0);
        if (m_loadedHandler)
            m_loadedHandler();
    }
}

void FarunitWrapperUnit::invalidateConnection()
{
    std::lock_guard lock(m_lock);
    if (!m_valid)
        return;
    VLAUDebugLog(description() + " invalidating");
    m_valid = false;
    if (auto connection = std::exchange(m_connection, nullptr)) {
        connection->setInvalidationHandler(nullptr);
        connection->setInterruptionHandler(nullptr);
        connection->setExportedObject({});
        connection->invalidate();
    }
    auto port = std::exchange(m_remotePort, nullptr);
    // Once the render thread has left the link that held the port, nothing but this can reach it.
    publishRenderLinkLocked();
    if (port)
        port->invalidate();
}

void FarunitWrapperUnit::invalidate()
{
    std::lock_guard lock(m_lock);
    m_tornDown = true;
    invalidateConnection();
    m_interruptionHandler = nullptr;
    m_audioUnit = nullptr;
}

void FarunitWrapperUnit::reconnect(bool notifyInterruption)
{
    Handler interruption;
    {
        std::lock_guard lock(m_lock);
        // An exit seen just before the owner let the unit go still schedules this; the unit must not register again,
        // nor write a failure of its own into the descriptor that live units of its kind share.
        if (m_isReloading || m_tornDown)
            return;
        m_isReloading = true;
        invalidateConnection();
        interruption = m_interruptionHandler;
    }
    if (notifyInterruption && interruption)
        interruption();
    if (m_descriptor->validOnDisk() && m_descriptor->lastLoadError() != 0) {
        std::lock_guard lock(m_lock);
        m_isReloading = false;
        return;
    }
    std::weak_ptr<FarunitWrapperUnit> weak = std::static_pointer_cast<FarunitWrapperUnit>(shared_from_this());
    startRegistration(false, true, notifyInterruption, [weak](std::shared_ptr<VLAUInitialState> state, int32_t status) {
        auto self = weak.lock();
        if (!self)
            return;
        if (!state || status != 0)
            self->m_descriptor->setLastLoadError(status != 0 ? status : 6008);
        else
            self->connect(state);
        std::lock_guard lock(self->m_lock);
        self->m_isReloading = false;
    });
}

void FarunitWrapperUnit::reload()
{
    auto registration = this->registration();
    VLAUDebugLog((registration ? registration->description() : std::string("(null)")) + " reloading");
    reconnect(false);
}

void FarunitWrapperUnit::reset()
{
    AUAudioUnit::reset();
    (void)resetOnHost();
}

bool FarunitWrapperUnit::isValid() const
{
    std::lock_guard lock(m_lock);
    return m_valid;
}

bool FarunitWrapperUnit::isReloading() const
{
    std::lock_guard lock(m_lock);
    return m_isReloading;
}

AudioComponentInstance FarunitWrapperUnit::audioUnit() const
{
    std::lock_guard lock(m_lock);
    return m_audioUnit;
}

std::shared_ptr<VLAURegistration> FarunitWrapperUnit::registration() const
{
    std::lock_guard lock(m_lock);
    return m_registration;
}

std::shared_ptr<Connection> FarunitWrapperUnit::connection() const
{
    std::lock_guard lock(m_lock);
    return m_connection;
}

std::shared_ptr<VLAUInitialState> FarunitWrapperUnit::initialState() const
{
    std::lock_guard lock(m_stateLock);
    return m_initialState;
}

std::string FarunitWrapperUnit::description() const
{
    return platform::foundation::format("<FarunitWrapperUnit: %p>", static_cast<const void*>(this));
}

FarunitWrapperUnit::Handler FarunitWrapperUnit::loadedHandler() const
{
    std::lock_guard lock(m_lock);
    return m_loadedHandler;
}

void FarunitWrapperUnit::setLoadedHandler(Handler handler)
{
    std::lock_guard lock(m_lock);
    m_loadedHandler = std::move(handler);
}

FarunitWrapperUnit::Handler FarunitWrapperUnit::interruptionHandler() const
{
    std::lock_guard lock(m_lock);
    return m_interruptionHandler;
}

void FarunitWrapperUnit::setInterruptionHandler(Handler handler)
{
    std::lock_guard lock(m_lock);
    m_interruptionHandler = std::move(handler);
}

void FarunitWrapperUnit::setRenderWorkgroupPort(platform::mach::PortName port)
{
    std::lock_guard lock(m_lock);
    const platform::mach::PortName old = std::exchange(m_workgroupPort, port);
    ++m_workgroupGeneration;
    // The old right goes only once no render call can still be sending it.
    publishRenderLinkLocked();
    if (old != 0)
        (void)platform::mach::deallocate(old);
}

FarunitWrapperEdgeInsets FarunitWrapperUnit::viewInsets() const
{
    std::lock_guard lock(m_stateLock);
    return m_viewInsets;
}

void FarunitWrapperUnit::setViewInsets(FarunitWrapperEdgeInsets insets)
{
    std::lock_guard lock(m_stateLock);
    m_viewInsets = insets;
}

// Parameters.

void FarunitWrapperUnit::adoptParameterTree(std::shared_ptr<AUParameterTree> tree)
{
    if (!tree)
        return;
    std::weak_ptr<FarunitWrapperUnit> weak = std::static_pointer_cast<FarunitWrapperUnit>(shared_from_this());
    tree->implementorValueObserver = [weak](AUParameter& parameter, float value) {
        if (auto self = weak.lock())
            self->setValue(value, uint32_t(parameter.address()));
    };
    tree->implementorValueProvider = [weak](const AUParameter& parameter) {
        auto self = weak.lock();
        return self ? self->getValueForParameter(uint32_t(parameter.address())) : 0.0f;
    };
    if (tree->respondsToSelector("set_autoCreatedForV2AU:"))
        tree->set_autoCreatedForV2AU(true);
    {
        // The cache has a lock of its own, so it is emptied here rather than on the main thread: connect holds the
        // unit's lock while it adopts the tree, and the main thread may be waiting for that lock.
        std::lock_guard lock(m_stateLock);
        if (AUAudioUnit::parameterTree())
            m_setValues.clear();
        m_remoteParameterTree = tree;
    }
    // The base announces the change to observers of "parameterTree".
    AUAudioUnit::setParameterTree(tree);
}

void FarunitWrapperUnit::adoptParameterGroupNames(const std::map<uint32_t, std::string>& names)
{
    std::lock_guard lock(m_stateLock);
    m_parameterGroupNames = names;
}

std::shared_ptr<AUParameterTree> FarunitWrapperUnit::parameterTree() const
{
    std::lock_guard lock(m_stateLock);
    return m_remoteParameterTree;
}

std::map<uint32_t, std::string> FarunitWrapperUnit::parameterGroupNames() const
{
    std::lock_guard lock(m_stateLock);
    return m_parameterGroupNames;
}

void FarunitWrapperUnit::setParameterGroupNames(std::map<uint32_t, std::string> names)
{
    adoptParameterGroupNames(names);
}

float FarunitWrapperUnit::getValueForParameter(uint32_t address)
{
    {
        std::lock_guard lock(m_stateLock);
        if (auto found = m_setValues.find(address); found != m_setValues.end())
            return found->second;
    }
    std::optional<float> value = valueFromHost(address);
    if (!value)
        return 0;
    std::lock_guard lock(m_stateLock);
    m_setValues[address] = *value;
    return *value;
}

float FarunitWrapperUnit::getDefaultValueForParameter(uint32_t address) const
{
    std::lock_guard lock(m_stateLock);
    if (!m_initialState)
        return 0;
    const auto& defaults = m_initialState->defaultParameterValues();
    auto found = defaults.find(address);
    return found == defaults.end() ? 0.0f : found->second;
}

void FarunitWrapperUnit::setValue(float value, uint32_t address)
{
    {
        std::lock_guard lock(m_stateLock);
        if (m_remoteParameterTree) {
            if (auto parameter = m_remoteParameterTree->parameterWithAddress(address);
                parameter && parameter->maxValue() > parameter->minValue())
                value = std::clamp(value, parameter->minValue(), parameter->maxValue());
        }
        if (auto found = m_setValues.find(address); found != m_setValues.end() && std::fabs(found->second - value) <= 1e-5f)
            return;
        m_setValues[address] = value;
    }
    if (auto connection = this->connection())
        connection->remoteObjectProxy().call("setValueWithValue:for:", {Value(double(value)), Value(int64_t(address))});
}

std::map<uint32_t, float> FarunitWrapperUnit::cachedValues() const
{
    std::lock_guard lock(m_stateLock);
    return m_setValues;
}

void FarunitWrapperUnit::parameterTreeUpdatedWithTree(std::shared_ptr<AUParameterTree> tree,
    std::optional<std::map<uint32_t, std::string>> groupNames)
{
    if (groupNames)
        adoptParameterGroupNames(*groupNames);
    adoptParameterTree(std::move(tree));
    Value settings;
    {
        std::lock_guard lock(m_stateLock);
        settings = m_lastSettings;
    }
    settingsDidChangeWithPlist(settings);
}

// State and presets.

void FarunitWrapperUnit::settingsDidChangeWithPlist(const Value& plist)
{
    willChangeValueForKey("fullState");
    {
        std::lock_guard lock(m_stateLock);
        m_setValues.clear();
        m_selectedPreset.reset();
        m_lastSettings = plist;
    }
    didChangeValueForKey("fullState");
}

Value FarunitWrapperUnit::fullState() const
{
    std::lock_guard lock(m_stateLock);
    const Dictionary* dictionary = m_lastSettings.dictionary();
    if (!dictionary)
        return Value();
    for (const auto& entry : *dictionary) {
        if (!entry.key.string())
            return Value();
    }
    return m_lastSettings;
}

bool FarunitWrapperUnit::setFullState(const Value& state)
{
    if (state.isNull())
        return false;
    setAudioUnitSettings(state);
    return true;
}

void FarunitWrapperUnit::setAudioUnitSettings(const Value& settings)
{
    {
        std::lock_guard lock(m_stateLock);
        m_setValues.clear();
        m_lastSettings = settings;
    }
    if (auto connection = this->connection())
        connection->remoteObjectProxy().call("setSettingsWithSettings:", {settings});
}

std::optional<AUAudioUnitPreset> FarunitWrapperUnit::currentPreset()
{
    {
        std::lock_guard lock(m_stateLock);
        if (m_selectedPreset)
            return m_selectedPreset;
    }
    auto answer = presetFromHost();
    return answer ? *answer : std::nullopt;
}

void FarunitWrapperUnit::setCurrentPreset(std::optional<AUAudioUnitPreset> preset)
{
    {
        std::lock_guard lock(m_stateLock);
        m_selectedPreset = preset;
        if (!preset)
            return;
        m_setValues.clear();
    }
    auto connection = this->connection();
    if (!connection)
        return;
    auto self = std::static_pointer_cast<FarunitWrapperUnit>(shared_from_this());
    connection->remoteObjectProxy().call("setPresetWithPreset:settings:",
        {VLAUCodedObject(VLAUKeyedArchive {VLAUPresetArchive(*preset), {}})}, [self](Arguments arguments) {
            const Value settings = platform::xpc::valueAt(arguments, 0);
            if (settings.isDictionary())
                self->settingsDidChangeWithPlist(settings);
        });
}

std::vector<AUAudioUnitPreset> FarunitWrapperUnit::factoryPresets() const
{
    std::lock_guard lock(m_stateLock);
    return m_initialState ? m_initialState->factoryPresets : std::vector<AUAudioUnitPreset> {};
}

double FarunitWrapperUnit::latency() const
{
    std::lock_guard lock(m_stateLock);
    if (m_remoteLatency)
        return *m_remoteLatency;
    return m_initialState ? m_initialState->latency : 0.0;
}

std::optional<double> FarunitWrapperUnit::remoteLatency() const
{
    std::lock_guard lock(m_stateLock);
    return m_remoteLatency;
}

void FarunitWrapperUnit::refreshRemoteLatency()
{
    auto state = initialState();
    if (!state || !state->answersLatency)
        return;
    std::optional<double> answer = latencyFromHost();
    if (!answer || *answer == latency())
        return;
    {
        std::lock_guard lock(m_stateLock);
        m_remoteLatency = *answer;
    }
    // The base announces it to observers of "latency", and its version-2 face reads it there.
    setLatency(*answer);
}

// The editor.

void FarunitWrapperUnit::requestViewController(ViewControllerCompletion completion)
{
    requestEditorViewController([completion](std::shared_ptr<platform::appkit::ViewController> controller) {
        completion(std::move(controller));
    });
}

void FarunitWrapperUnit::requestEditorViewController(EditorControllerCompletion completion)
{
    std::weak_ptr<FarunitWrapperUnit> weak = std::static_pointer_cast<FarunitWrapperUnit>(shared_from_this());
    auto answerNothing = [completion] { Queue::main()->async([completion] { completion(nullptr); }); };
    startRegistration(false, false, true, [weak, answerNothing, completion](std::shared_ptr<VLAUInitialState> state, int32_t) {
        auto self = weak.lock();
        if (!state || !self) {
            answerNothing();
            return;
        }
        self->connect(state);
        auto registration = self->registration();
        auto manager = self->manager();
        if (!registration || !manager) {
            answerNothing();
            return;
        }
        const FarunitWrapperEdgeInsets insets = self->viewInsets();
        std::optional<std::string> label;
        {
            std::lock_guard lock(self->m_lock);
            label = self->m_hostServiceLabel;
        }
        manager->getViewController(registration, VLAUEdgeInsets {insets.top, insets.left, insets.bottom, insets.right},
            label, [completion](std::shared_ptr<FarunitClientViewController> controller) { completion(controller); });
    });
}
