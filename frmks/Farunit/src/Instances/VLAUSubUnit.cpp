// VLAUSubUnit: one Audio Unit of an instance, made, configured, rendered and observed.
#include "VLAUSubUnit.h"

#include "VLAUDebugLogger.h"
#include "VLAUHelpers.h"
#include "VLAUWeakProxy.h"

#include "platform/AudioToolbox/AUEventListener.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/Format.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using platform::audiotoolbox::AUAudioUnitPreset;
using platform::coreaudio::adoptObjectReference;
using platform::coreaudio::ObjectReference;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::format;
using platform::foundation::Value;

namespace {

// Set-up failures that only say the unit has no such property or scope.
bool isIgnorableSetupStatus(OSStatus status)
{
    return status == kAudioUnitErr_InvalidProperty || status == kAudioUnitErr_InvalidElement
        || status == kAudioUnitErr_InvalidScope || status == kAudioUnitErr_PropertyNotWritable;
}

void logMessage(const std::string& message)
{
    VLAUDebugLogger::sharedLogger()->logMessage(message);
}

// A unit meant for a unit host is made here when no host is installed; as no host's scan told its configuration
// (its channel limits among it), the component does, or the unit is set up for no channels and fails.
void adoptConfigurationOfComponentMadeHere(VLAUDescriptor& descriptor, AudioComponent component)
{
    // Information already on the descriptor wins, so the component is asked once at most per
    // descriptor that has it. If the component cannot answer, the descriptor stays as it was and
    // loading goes on.
    if (descriptor.configurationInfo())
        return;
    ObjectReference reference = nullptr;
    if (AudioComponentCopyConfigurationInfo(component, &reference) != noErr)
        return;
    if (std::optional<Value> info = adoptObjectReference(&reference))
        descriptor.adoptConfigurationInfo(*info);
}

// In a Core Audio layout tag the upper 16 bits name the layout and the lower 16 bits hold its
// channel count, so (121u << 16) | 6 is a six-channel layout. The discrete tag carries no count of
// its own; layoutTag() adds it, giving (147u << 16) | 10 for ten channels.
constexpr AudioChannelLayoutTag kLayoutMono = (100u << 16) | 1;
constexpr AudioChannelLayoutTag kLayoutStereo = (101u << 16) | 2;
constexpr AudioChannelLayoutTag kLayoutQuadraphonic = (108u << 16) | 4;
constexpr AudioChannelLayoutTag kLayoutMPEG_5_1_A = (121u << 16) | 6;
constexpr AudioChannelLayoutTag kLayoutMPEG_7_1_C = (128u << 16) | 8;
constexpr AudioChannelLayoutTag kLayoutDiscreteInOrder = 147u << 16;

AudioChannelLayoutTag layoutTag(uint32_t channels)
{
    switch (channels) {
    case 1: return kLayoutMono;
    case 2: return kLayoutStereo;
    case 4: return kLayoutQuadraphonic;
    case 6: return kLayoutMPEG_5_1_A;
    case 8: return kLayoutMPEG_7_1_C;
    case 0: case 3: case 5: case 7: return (100u << 16) | channels;
    default: return kLayoutDiscreteInOrder | channels;
    }
}

// The buffer list of one render lives on the stack; sub-units hold few channels.
constexpr uint32_t kMaxRenderChannels = 64;

// The uid of the one unit treated apart: the constructor turns it into m_reconfigureOnMain, which
// moves reconfiguring and disposal to the main thread, and reset() leaves that unit's own state
// alone.
constexpr const char* kPlayerUid = "augn.appl.afpl";

struct MainBundleInfoLookup {
    std::mutex mutex;
    std::function<std::pair<std::string, std::string>()> lookup;  // Guarded by mutex.
};
MainBundleInfoLookup& mainBundleInfo()
{
    // Allocated once and deliberately not freed, so the slot is still usable by code that runs
    // while static objects are being destroyed at exit. The other two slots follow the same
    // pattern.
    static auto& lookup = *new MainBundleInfoLookup;
    return lookup;
}

struct WrapperInstantiatorSlot {
    std::mutex mutex;
    VLAUSubUnit::WrapperInstantiator instantiator;  // Guarded by mutex.
};
WrapperInstantiatorSlot& wrapperSlot()
{
    static auto& slot = *new WrapperInstantiatorSlot;
    return slot;
}

// Reads the digits at the start and stops at the first other character: "12b3" gives 12. Text that
// is empty or starts with something else gives 0; the digit test also keeps out the leading blanks
// and signs that strtoul would accept.
uint32_t leadingNumber(const std::string& text)
{
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])))
        return 0;
    return uint32_t(std::strtoul(text.c_str(), nullptr, 10));
}

// Empty pieces are kept and the result has at least one element, even for empty text: "1..2" gives
// "1", "" and "2". VLAUHostIdentityFromBundle relies on this when it calls back() without a check.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

} // namespace

VLAUHostIdentity VLAUHostIdentityFromBundle(const std::string& bundleName, const std::string& shortVersion)
{
    VLAUHostIdentity identity;
    identity.hostName = bundleName;
    std::vector<std::string> components = split(shortVersion, '.');
    uint32_t numbers[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < 4 && i < components.size(); ++i)
        numbers[i] = leadingNumber(components[i]);
    // Stage 3 is the value for a version without a stage letter. "2.1.3" thus gives majorRev 2,
    // minorAndBugRev 0x13, nonRelRev 0 and stage 3.
    identity.stage = 3;
    const std::string& last = components.back();
    const char letters[] = {'d', 'a', 'b'};
    // A d, a or b in the last component splits it into the bug number before the letter and the
    // build number after it. For "2.1.3b4" the last component "3b4" splits at b, so numbers[2] is
    // 3, numbers[3] is 4 and the stage is 2. The letters are tried in that order and the first
    // match ends the search.
    for (uint8_t stage = 0; stage < 3; ++stage) {
        std::vector<std::string> pieces = split(last, letters[stage]);
        if (pieces.size() < 2)
            continue;
        numbers[2] = leadingNumber(pieces[pieces.size() - 2]);
        numbers[3] = leadingNumber(pieces.back());
        identity.stage = stage;
        break;
    }
    identity.majorRev = uint8_t(numbers[0]);
    // Minor and bug number share one byte, four bits each: 1 and 3 become 0x13. The mask keeps a
    // large bug number from spilling into the minor half.
    identity.minorAndBugRev = uint8_t((numbers[1] << 4) | (numbers[2] & 0x0F));
    identity.nonRelRev = uint8_t(numbers[3]);
    return identity;
}

// The identity is built on the first call and kept for the life of the process, so a lookup set
// after that has no effect here. The lookup runs with the slot's mutex held and therefore must not
// call setMainBundleInfoLookup itself. With no lookup installed the name is empty and the version
// numbers are 0.
const VLAUHostIdentity& VLAUSubUnit::hostID()
{
    static const VLAUHostIdentity& identity = *[] {
        std::pair<std::string, std::string> info;
        {
            std::lock_guard lock(mainBundleInfo().mutex);
            if (mainBundleInfo().lookup)
                info = mainBundleInfo().lookup();
        }
        return new VLAUHostIdentity(VLAUHostIdentityFromBundle(info.first, info.second));
    }();
    return identity;
}

void VLAUSubUnit::setMainBundleInfoLookup(std::function<std::pair<std::string, std::string>()> lookup)
{
    std::lock_guard lock(mainBundleInfo().mutex);
    mainBundleInfo().lookup = std::move(lookup);
}

void VLAUSubUnit::setWrapperUnitInstantiator(WrapperInstantiator instantiator)
{
    std::lock_guard lock(wrapperSlot().mutex);
    wrapperSlot().instantiator = std::move(instantiator);
}

namespace {

struct ViewSourceSlot {
    std::mutex mutex;
    VLAUSubUnit::ViewSource source; // Guarded by mutex.
};

ViewSourceSlot& viewSourceSlot()
{
    static ViewSourceSlot& slot = *new ViewSourceSlot();
    return slot;
}

} // namespace

void VLAUSubUnit::setViewSource(ViewSource source)
{
    std::lock_guard lock(viewSourceSlot().mutex);
    viewSourceSlot().source = std::move(source);
}

void VLAUSubUnit::getViewWithBlock(ViewCompletion completion, const VLAUEdgeInsets& insets, bool visualizer)
{
    platform::check(bool(completion), "completion != nil");
    // The source is copied out under the mutex and called after it is released, so a source may
    // take its time or even install another one without blocking on the slot. With no source
    // installed the completion is answered at once, on the calling thread, with two nulls.
    ViewSource source;
    {
        std::lock_guard lock(viewSourceSlot().mutex);
        source = viewSourceSlot().source;
    }
    if (!source) {
        completion(nullptr, nullptr);
        return;
    }
    source(*this, std::move(completion), insets, visualizer);
}

std::shared_ptr<VLAUSubUnit> VLAUSubUnit::initWithConfig(std::shared_ptr<VLAUInstanceConfig> config, bool wrapped)
{
    auto subUnit = std::make_shared<VLAUSubUnit>(PassKey(), std::move(config), wrapped);
    // The observer is added here and not in the constructor because a weak pointer exists only
    // once a shared pointer owns the object. The block must hold it weakly: the sub-unit owns the
    // observer, and a strong capture would keep the sub-unit alive for good.
    std::weak_ptr<VLAUSubUnit> weak = subUnit;
    subUnit->m_terminationObserver = platform::observation::NotificationCenter::defaultCenter().addObserver(
        "NSApplicationWillTerminateNotification", nullptr, nullptr, [weak](const platform::observation::Notification&) {
            auto self = weak.lock();
            if (!self)
                return;
            (void)self->settings();
            // A sub-unit that holds a proxy keeps it here; what is torn down at termination is a
            // unit made directly by this class.
            if (!self->m_wrapperUnit)
                self->destroyUnit();
        });
    return subUnit;
}

VLAUSubUnit::VLAUSubUnit(PassKey, std::shared_ptr<VLAUInstanceConfig> config, bool wrapped)
    : m_config(std::move(config))
    , m_wrapped(wrapped)
    , m_reconfigureOnMain(m_config && m_config->descriptor() && m_config->descriptor()->uid() == kPlayerUid)
{
    platform::check(m_config && m_config->descriptor(), "config.descriptor != nil");
    setRegisteringClass("VLAUSubUnit");
    registerKey("settings", [this] { return platform::observation::AnyValue(settings()); }, nullptr, false);
    registerKey("processingLatency", [this] { return platform::observation::AnyValue(processingLatency()); }, nullptr, false);
    // The value is constant. Observers are meant to react to the notification that
    // updateListeners() posts for this key, not to what they read.
    registerKey("parameterTreeUpdated", [] { return platform::observation::AnyValue(false); }, nullptr, false);
}

VLAUSubUnit::~VLAUSubUnit()
{
    // By now weak pointers to this object have expired, so neither a pending load nor a listener
    // block can lock it. destroyUnit() may still be called because it uses no weak pointer, and
    // its disposal block captures values rather than this.
    m_terminationObserver.reset();
    destroyUnit();
}

std::string VLAUSubUnit::unitName() const
{
    return descriptor()->name();
}

// Starts a load and returns 0 once it is under way, or an error if it cannot start; the completion
// hears such an error too. Failures that come later reach only the completion, so a return of 0
// does not mean the unit is ready. The wait flag matters only to the wrapper instantiator, which
// receives it.
int32_t VLAUSubUnit::initializeWithRate(double rate, int32_t channels, std::optional<Value> settings, bool wait,
    Completion completion)
{
    // With a unit already in place, the rate, channels and settings given here are ignored;
    // setRate(), setChannels() and setSettings() change a loaded unit.
    if (AudioUnit unit = audioUnit()) {
        if (completion)
            completion(unit, 0);
        return 0;
    }
    {
        std::lock_guard lock(m_settingsLock);
        // finishInitWithUnit() reads this flag, not m_settings, to choose between restoring
        // settings and applying a waiting preset, since m_settings may hold a value from earlier
        // use.
        m_hadSettings = settings.has_value();
        if (settings)
            m_settings = *settings;
    }
    {
        std::lock_guard lock(m_stateLock);
        // A negative count is stored as 0, which finishInitWithUnit() later replaces by 2.
        m_channels = uint32_t(std::max(channels, 0));
        m_rate = rate;
    }

    // The set-up's outcome is the load's: a unit that cannot be set up is
    // torn down and its failure reported, rather than handed over
    // uninitialised as if it had loaded.
    std::weak_ptr<VLAUSubUnit> weak = weak_from_this();
    // Ends the direct and the proxy path alike. It holds the sub-unit weakly: if that is gone when
    // the unit arrives, the unit has no owner left, so it is disposed of here and the completion
    // gets a null unit with error 0. If set-up fails, destroyUnit() can dispose of the unit
    // because finishInitWithUnit() stored it first.
    auto finish = [weak, completion](AudioUnit unit, int32_t error) {
        auto self = weak.lock();
        if (error == 0 && unit && self) {
            int32_t status = self->finishInitWithUnit(unit);
            if (status == 0) {
                if (completion)
                    completion(unit, 0);
                return;
            }
            self->destroyUnit();
            error = status;
        } else if (error == 0 && unit) {
            (void)AudioComponentInstanceDispose(unit);
        }
        if (completion)
            completion(nullptr, error);
    };

    // Captures by reference, which holds because it is called only while this function is still
    // running, unlike finish, which outlives it and so captures copies.
    auto fail = [&](int32_t status) {
        if (completion)
            completion(nullptr, status);
        return status;
    };
    if (!VLAUDescriptor::pluginLoadingEnabled())
        return fail(6004);

    // When no instantiator is installed, a wrapped sub-unit falls through to the direct path below
    // and gets no proxy, so m_wrapperUnit stays null and later code treats the unit as a local
    // one.
    if (m_wrapped && !m_config->inProcess()) {
        VLAUForceLinkModuleClasses();
        WrapperInstantiator instantiator;
        {
            std::lock_guard lock(wrapperSlot().mutex);
            instantiator = wrapperSlot().instantiator;
        }
        if (instantiator) {
            // With `wait` the proxy may complete, here or on the thread its registration answers on, before the
            // instantiator returns it; the set-up must see the sub-unit as a proxy's, so a completion that comes
            // first waits until the proxy is kept.
            struct Handoff {
                std::mutex lock;
                bool kept = false;                                   // Guarded by lock, as early.
                std::optional<std::pair<AudioUnit, int32_t>> early;
            };
            auto handoff = std::make_shared<Handoff>();
            WrapperHandlers handlers {
                [weak] {
                    auto self = weak.lock();
                    if (auto handler = self ? self->loadedHandler() : nullptr)
                        handler();
                },
                [weak] {
                    auto self = weak.lock();
                    if (auto handler = self ? self->interruptionHandler() : nullptr)
                        handler();
                },
            };
            auto proxy = instantiator(m_config, rate, channels, settings, wait, std::move(handlers),
                [handoff, finish](AudioUnit unit, int32_t error) {
                    {
                        std::lock_guard lock(handoff->lock);
                        if (!handoff->kept) {
                            handoff->early.emplace(unit, error);
                            return;
                        }
                    }
                    finish(unit, error);
                });
            std::optional<std::pair<AudioUnit, int32_t>> early;
            {
                std::lock_guard lock(m_stateLock);
                m_wrapperUnit = std::move(proxy);
            }
            {
                std::lock_guard lock(handoff->lock);
                // This comes after m_wrapperUnit is stored. In the opposite order a completion on
                // another thread could pass straight on to finish, and updateChannels() and
                // setupAudioUnit() would run as if the unit had no proxy.
                handoff->kept = true;
                early = std::exchange(handoff->early, std::nullopt);
            }
            // Runs after the handoff lock is released, because finish performs the whole set-up
            // and calls the caller's completion. Taking the early result with exchange means it is
            // delivered once.
            if (early)
                finish(early->first, early->second);
            return 0;
        }
    }

    const auto& descriptor = this->descriptor();
    AudioComponent component = descriptor->component();
    if (!component)
        return fail(6000);
    // A disabled descriptor reports the error it recorded earlier. If it recorded none, 6004
    // stands in, so that the caller does not take a refused load for success.
    if (!descriptor->enabled()) {
        int32_t status = descriptor->lastLoadError();
        return fail(status ? status : 6004);
    }
    if (m_wrapped && !m_config->inProcess())
        adoptConfigurationOfComponentMadeHere(*descriptor, component);
    bool versionTwoInProcess = m_config->inProcess() && !descriptor->isV3();
    // Nothing has been created when this function returns 0; the creation is queued. The block
    // captures the component and finish but not this, so the sub-unit may go away before it runs.
    VLAUAsyncOnMainQueue([component, versionTwoInProcess, finish] {
        if (versionTwoInProcess) {
            AudioComponentInstance unit = nullptr;
            OSStatus status = AudioComponentInstanceNew(component, &unit);
            finish(unit, status);
        } else {
            // The unit comes on a thread of the component's; the sub-unit's
            // set-up (its state, its listeners) is the main thread's, where a
            // tear-down may run meanwhile.
            AudioComponentInstantiate(component, 1, [finish](AudioComponentInstance unit, OSStatus status) {
                VLAUAsyncOnMainQueue([finish, unit, status] { finish(unit, status); });
            });
        }
    });
    return 0;
}

// Turns a fresh unit into a working one: host identity, channels, formats and callbacks, then
// saved state, and listeners last. The state lock is held throughout and taken again by
// initialize(), so it has to be recursive. A status other than noErr leaves the clean-up to the
// caller.
int32_t VLAUSubUnit::finishInitWithUnit(AudioUnit unit)
{
    std::lock_guard lock(m_stateLock);
    // Stored before set-up because the steps below fetch the unit through audioUnit(). The render
    // path also tests initialized(), so it does not use the unit until initialize() has succeeded.
    m_audioUnit = unit;

    AUHostVersionIdentifier probe;
    UInt32 size = sizeof probe;
    OSStatus read = AudioUnitGetProperty(unit, kAudioUnitProperty_AUHostIdentifier, kAudioUnitScope_Global, 0, &probe, &size);
    // The read hands over a reference to the name, and adopting it releases that reference. The
    // value itself is not needed; the read only tells whether the unit knows the property. An
    // error other than kAudioUnitErr_InvalidProperty still leads to an attempt to set it.
    if (read == noErr)
        (void)adoptObjectReference(&probe.hostName);
    if (read != kAudioUnitErr_InvalidProperty) {
        // Static and not freed because the unit receives a pointer to this name, so the name has
        // to remain valid for as long as a unit may look at it.
        static const Value& hostName = *new Value(hostID().hostName);
        AUHostVersionIdentifier identity;
        identity.hostName = const_cast<Value*>(&hostName);
        identity.hostVersion = hostID().packedVersion();
        (void)AudioUnitSetProperty(unit, kAudioUnitProperty_AUHostIdentifier, kAudioUnitScope_Global, 0, &identity,
            sizeof identity);
    }

    m_acceptsInput = false;
    m_initialized = 0;
    if (m_rate.load() == 0)
        m_rate = 44100;
    if (m_channels.load() == 0)
        m_channels = 2;
    updateChannels();

    OSStatus setup = setupAudioUnit();
    if (setup != noErr)
        return setup;

    // Choose under the settings lock, apply after it: setSettings() takes the same lock and would
    // block on it. Given settings win over a waiting preset. The preset is moved out of
    // m_loadPreset, so a later load does not apply it again.
    std::optional<Value> settings;
    std::optional<AUAudioUnitPreset> preset;
    {
        std::lock_guard settingsLock(m_settingsLock);
        if (m_hadSettings)
            settings = m_settings;
        else
            preset = std::exchange(m_loadPreset, std::nullopt);
    }
    if (settings)
        setSettings(*settings, false);
    else if (preset)
        setSelectedPreset(*preset);

    // Listeners need the unit, so requests made through the setPosts methods before the load take
    // effect here. Coming after the restore, newly made listeners do not report the restored state
    // as a change by the user.
    updateListeners();
    updateProcessingLatency();
    return 0;
}

// Derives what the unit is given from what the caller asked for. With 2 channels and a unit that
// takes 1 in and 2 out, m_ch_in is 1 and m_ch_out is 2, and processSamples() folds the extra input
// channel down. A proxy gets the requested count on both sides.
void VLAUSubUnit::updateChannels()
{
    uint32_t channels = m_channels;
    if (m_wrapperUnit) {
        m_ch_in = channels;
        m_ch_out = channels;
        return;
    }
    m_ch_in = std::min(channels, descriptor()->maxInputChannels());
    m_ch_out = std::min(channels, descriptor()->maxOutputChannels());
}

// Formats, the slice size and the callbacks are set before initialize(), since an Audio Unit fixes
// its formats and allocates its buffers on AudioUnitInitialize. Errors that merely say a property
// is not there are skipped; others end the set-up.
OSStatus VLAUSubUnit::setupAudioUnit()
{
    AudioUnit unit = audioUnit();
    if (OSStatus status = setAudioUnitASBD(); status != noErr)
        return status;
    // The same 4096 as in prepareDryBuffers(); change both together, or a slice the unit accepts
    // could exceed the dry buffers and processSamples() would return without rendering it.
    UInt32 maximumFrames = 4096;
    OSStatus status = AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0,
        &maximumFrames, sizeof maximumFrames);
    if (status != noErr && !isIgnorableSetupStatus(status))
        return status;

    AudioComponentDescription description;
    if (OSStatus described = AudioComponentGetDescription(AudioComponentInstanceGetComponent(unit), &description);
        described != noErr)
        return described;
    // Instruments and generators produce sound rather than process it, so they get no input
    // callback. Their incoming audio is saved in the dry buffers and added to their output. A
    // proxy is exempt: it gets the callback whatever its type.
    bool noInput = description.componentType == kAudioUnitType_MusicDevice
        || description.componentType == kAudioUnitType_Generator;
    m_acceptsInput = !noInput && m_ch_in > 0;
    if (noInput && !m_wrapperUnit)
        prepareDryBuffers();

    if (m_acceptsInput || m_wrapperUnit) {
        // The unit keeps this raw pointer and passes it back on its pulls, as it does with
        // hostUserData below, so the unit must not render once the sub-unit is gone.
        AURenderCallbackStruct callback {&VLAUSubUnit::inputCallback, this};
        status = AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &callback,
            sizeof callback);
        if (status != noErr && !isIgnorableSetupStatus(status))
            return status;
    }

    HostCallbackInfo callbacks;
    callbacks.hostUserData = this;
    callbacks.beatAndTempoProc = &VLAUSubUnit::beatAndTempo;
    callbacks.musicalTimeLocationProc = &VLAUSubUnit::musicalTimeLocation;
    callbacks.transportStateProc = &VLAUSubUnit::transportState;
    callbacks.transportStateProc2 = reinterpret_cast<void*>(&VLAUSubUnit::transportState2);
    status = AudioUnitSetProperty(unit, kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0, &callbacks,
        sizeof callbacks);
    if (status != noErr && !isIgnorableSetupStatus(status))
        return status;

    initialize();
    // initialize() returns no status, so the outcome is read from the flag. The unit's own error
    // code is not passed on; the caller sees kAudioUnitErr_FailedInitialization.
    return initialized() ? noErr : kAudioUnitErr_FailedInitialization;
}

// The passing audio of an instrument, for the dry add; made when the unit is
// set up or reconfigured, so that render allocates nothing.
void VLAUSubUnit::prepareDryBuffers()
{
    uint32_t channels = m_channels;
    if (m_dryFrames == 4096 && m_dryChannels.size() == channels)
        return;
    m_dryFrames = 4096;
    // One block holds the channels end to end: 2 channels take 8192 floats and channel 1 starts at
    // index 4096. assign() may move the block, so the channel pointers have to be recomputed after
    // it, as the loop below does.
    m_dryStorage.assign(size_t(channels) * m_dryFrames, 0.0f);
    m_dryChannels.resize(channels);
    for (uint32_t c = 0; c < channels; ++c)
        m_dryChannels[c] = m_dryStorage.data() + size_t(c) * m_dryFrames;
}

OSStatus VLAUSubUnit::setAudioUnitASBD()
{
    AudioUnit unit = audioUnit();
    platform::check(unit != nullptr, "_audioUnit != nil");
    const double rate = m_rate;
    // A refused sample rate is logged and does not end the set-up; the stream format set next
    // carries the rate as well, and its failure does count.
    for (AudioUnitScope scope : {kAudioUnitScope_Global, kAudioUnitScope_Input, kAudioUnitScope_Output}) {
        Float64 value = rate;
        if (OSStatus status = AudioUnitSetProperty(unit, kAudioUnitProperty_SampleRate, scope, 0, &value, sizeof value);
            status != noErr)
            logMessage(format("AudioUnitSetProperty kAudioUnitProperty_SampleRate %0.6f for scope %i returned error %ld",
                rate, int(scope), long(status)));
    }
    // Both arrays are indexed by the scope constant itself: Core Audio defines global as 0, input
    // as 1 and output as 2. Keep the entries in that order.
    const uint32_t channelsFor[] = {m_ch_out, m_ch_in, m_ch_out};
    const char* scopeNames[] = {"kAudioUnitScope_Global", "kAudioUnitScope_Input", "kAudioUnitScope_Output"};
    for (AudioUnitScope scope : {kAudioUnitScope_Global, kAudioUnitScope_Input, kAudioUnitScope_Output}) {
        AudioStreamBasicDescription format = floatNonInterleavedFormat(rate, channelsFor[scope]);
        OSStatus status = AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, scope, 0, &format, sizeof format);
        if (status != noErr && !isIgnorableSetupStatus(status)) {
            logMessage(platform::foundation::format("AudioUnitSetProperty for AudioUnit %@  %s %s returned error %d",
                unitName(), "kAudioUnitProperty_StreamFormat", scopeNames[scope], int(status)));
            return status;
        }
    }
    const char* layoutScopeNames[] = {"", "input", "output"};
    for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output}) {
        uint32_t channels = channelsFor[scope];
        // A channel layout is a header followed by a variable number of descriptions, so it is
        // built in a zeroed byte buffer of the exact size. An error here is logged at worst, and
        // the unit is used without the layout.
        std::vector<uint8_t> bytes(kAudioChannelLayoutHeaderSize + sizeof(AudioChannelDescription) * channels, 0);
        auto* layout = reinterpret_cast<AudioChannelLayout*>(bytes.data());
        layout->mChannelLayoutTag = layoutTag(channels);
        layout->mNumberChannelDescriptions = channels;
        OSStatus status = AudioUnitSetProperty(unit, kAudioUnitProperty_AudioChannelLayout, scope, 0, bytes.data(),
            UInt32(bytes.size()));
        if (status != noErr && !isIgnorableSetupStatus(status))
            logMessage(platform::foundation::format("AudioUnitSetProperty for AudioUnit %@  %s %s returned error %d",
                unitName(), "kAudioUnitProperty_AudioChannelLayout", layoutScopeNames[scope], int(status)));
    }
    return noErr;
}

// Does nothing on a unit that is already initialised. Success shows in the flag alone, which is
// set after AudioUnitInitialize has returned, so rendering cannot start halfway through.
void VLAUSubUnit::initialize()
{
    std::lock_guard lock(m_stateLock);
    if (initialized())
        return;
    AudioUnit unit = audioUnit();
    if (!unit || AudioUnitInitialize(unit) != noErr) {
        logMessage(format("AudioUnitInitialize failed for AudioUnit %@", unitName()));
        m_initialized = 0;
        return;
    }
    m_initialized = 1;
}

void VLAUSubUnit::uninitialize()
{
    std::lock_guard lock(m_stateLock);
    if (!initialized())
        return;
    (void)AudioUnitUninitialize(audioUnit());
    m_initialized = 0;
}

// May be called repeatedly: the unit is taken out by exchange, so a second call finds null and
// returns. The listeners go first because they are registered on the unit that is about to be
// disposed of. The handlers are dropped as well and must be set again before another load.
void VLAUSubUnit::destroyUnit()
{
    m_parameterListeners.clear();
    setLoadedHandler(nullptr);
    setInterruptionHandler(nullptr);
    m_parameterListChanged.reset();
    // Taken under the state lock that an instantiation finishing on another
    // thread reads it under; released after the lock.
    std::shared_ptr<platform::audiotoolbox::AUAudioUnit> wrapper;
    std::lock_guard lock(m_stateLock);
    wrapper = std::exchange(m_wrapperUnit, nullptr);
    AudioUnit unit = m_audioUnit.exchange(nullptr);
    bool wasInitialized = m_initialized.exchange(0) != 0;
    if (!unit)
        return;
    // Copies the unit and the flag and does not touch the sub-unit, because on the main queue it
    // may run after the sub-unit has been destroyed.
    auto dispose = [unit, wasInitialized] {
        if (wasInitialized) {
            if (OSStatus status = AudioUnitUninitialize(unit); status != noErr)
                logMessage(format("AudioUnitUninitialize returned error %ld", long(status)));
        }
        (void)AudioComponentInstanceDispose(unit);
    };
    if (m_reconfigureOnMain && !platform::dispatch::isMainThread())
        platform::dispatch::Queue::main()->async(dispose);
    else
        dispose();
}

bool VLAUSubUnit::valid() const
{
    // A proxy counts from the moment it is kept, before its unit has arrived; without a proxy
    // there must be a unit. Either way, disabling the descriptor makes the sub-unit invalid.
    return (m_wrapperUnit || audioUnit()) && descriptor()->enabled();
}

bool VLAUSubUnit::isRemotelyHosted() const
{
    return m_wrapperUnit || !descriptor()->isSupportedOnCurrentArchitecture() || descriptor()->isV3();
}

void VLAUSubUnit::reload()
{
    // Only a proxy has a remote unit to restart.
}

// Applies a new rate or channel count to a running unit by uninitialising it, setting the formats
// and initialising it again. Before the unit is initialised it does nothing: the stored values
// wait for finishInitWithUnit(). If the formats are refused, the unit stays uninitialised and
// processSamples() leaves the audio as it came.
void VLAUSubUnit::reconfigure()
{
    auto work = [this] {
        std::lock_guard lock(m_stateLock);
        if (!initialized())
            return;
        uninitialize();
        updateChannels();
        // Resized while the unit is uninitialised, when processSamples() turns back at its
        // initialized() test, so the buffers fit the new channel count before rendering resumes.
        if (!m_acceptsInput && !m_wrapperUnit)
            prepareDryBuffers();
        if (setAudioUnitASBD() == noErr)
            initialize();
        updateProcessingLatency();
    };
    if (m_reconfigureOnMain && !m_wrapped)
        VLAUSyncOnMainQueue(work);
    else
        work();
}

void VLAUSubUnit::setRate(double rate)
{
    std::lock_guard lock(m_stateLock);
    // Setting the same rate again is skipped, which spares the unit an uninitialise and initialise
    // cycle and the break in the audio that comes with it. setChannels() does likewise.
    if (m_rate.load() == rate)
        return;
    m_rate = rate;
    reconfigure();
}

double VLAUSubUnit::rate() const
{
    return m_rate;
}

void VLAUSubUnit::setChannels(uint32_t channels)
{
    std::lock_guard lock(m_stateLock);
    if (m_channels.load() == channels)
        return;
    m_channels = channels;
    reconfigure();
}

uint32_t VLAUSubUnit::channels() const
{
    return m_channels;
}

double VLAUSubUnit::processingLatency() const
{
    // The stored latency outlives the unit, so without one this answers 0 rather than the last
    // unit's figure.
    return audioUnit() ? m_processingLatency.load() : 0.0;
}

void VLAUSubUnit::updateProcessingLatency()
{
    AudioUnit unit = audioUnit();
    if (!unit)
        return;
    Float64 latency = 0;
    UInt32 size = sizeof latency;
    if (AudioUnitGetProperty(unit, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, &latency, &size) != noErr)
        return;
    if (latency == m_processingLatency.load())
        return;
    // Key-value observing needs the will call before the value changes and the did call after it.
    // An unchanged latency or a failed read returns earlier, so observers are told about real
    // changes only.
    willChangeValueForKey("processingLatency");
    m_processingLatency = latency;
    didChangeValueForKey("processingLatency");
}

// Renders in place: channelData is the input and receives the output. Runs on the render path, so
// it takes no lock and allocates nothing. If there is no initialised unit, or channels differs
// from m_ch_out, it returns with the audio untouched; a unit capped at 2 outputs is therefore
// skipped when called with 6 channels.
void VLAUSubUnit::processSamples(float* const* channelData, uint32_t channels, int32_t frames, double) noexcept
{
    AudioUnit unit = audioUnit();
    const uint32_t ch_in = m_ch_in.load(std::memory_order_relaxed);
    const uint32_t ch_out = m_ch_out.load(std::memory_order_relaxed);
    if (!unit || !initialized() || channels != ch_out || frames <= 0 || ch_out > kMaxRenderChannels)
        return;
    const bool acceptsInput = m_acceptsInput.load(std::memory_order_relaxed);
    const bool dry = !acceptsInput && !m_wrapperUnit;
    if (dry) {
        if (uint32_t(frames) > m_dryFrames || channels > m_dryChannels.size())
            return;
        // The unit writes over channelData, so the passing audio is saved first. This also
        // precedes the fold below, so the dry copy has the channels as they came.
        for (uint32_t c = 0; c < channels; ++c)
            std::memcpy(m_dryChannels[c], channelData[c], size_t(frames) * sizeof(float));
    }
    // The unit takes fewer inputs than there are channels, so the surplus is mixed into channel 0
    // at half weight. With stereo into a mono input, samples 1.0 and 0.5 become 0.75 in channel 0.
    // An input count of 0 is left out, as there is nothing to feed.
    if (ch_in > 0 && ch_in < channels) {
        for (uint32_t i = ch_in; i < channels; ++i)
            for (int32_t f = 0; f < frames; ++f)
                channelData[0][f] = 0.5f * channelData[0][f] + 0.5f * channelData[i][f];
    }

    alignas(AudioBufferList) uint8_t listBytes[kAudioBufferListHeaderSize + sizeof(AudioBuffer) * kMaxRenderChannels];
    auto* list = reinterpret_cast<AudioBufferList*>(listBytes);
    list->mNumberBuffers = ch_out;
    // One buffer per channel, as the format is non-interleaved: 512 frames make 2048 bytes. The
    // data pointers are the caller's own, which is what makes the render in place.
    for (uint32_t c = 0; c < ch_out; ++c)
        list->mBuffers[c] = {1, UInt32(frames) * UInt32(sizeof(float)), channelData[c]};
    AudioTimeStamp stamp;
    stamp.mSampleTime = m_absoluteSampleTime;
    stamp.mFlags = kAudioTimeStampSampleTimeValid;

    // The baton lends the caller's buffers to inputCallback() for the duration of AudioUnitRender
    // and is cleared right after it. A pull outside a render call then finds null bufs and gets an
    // error instead of reading stale pointers.
    if (acceptsInput || m_wrapperUnit)
        m_baton = {ch_in, 0, uint32_t(frames), 0, channelData, channels};
    AudioUnitRenderActionFlags flags = 0;
    OSStatus status = AudioUnitRender(unit, &flags, &stamp, 0, UInt32(frames), list);
    m_baton = {};
    // The clock moves on even when the render failed, so the host time told to the unit keeps step
    // with the audio played.
    m_absoluteSampleTime += frames;
    m_hostTransportStateChanged = false;

    if (dry) {
        for (uint32_t c = 0; c < channels; ++c) {
            // A failed render may have left partial output in channelData, so the saved audio
            // replaces it; after a good render the saved audio is added to the unit's sound.
            if (status != noErr)
                std::memcpy(channelData[c], m_dryChannels[c], size_t(frames) * sizeof(float));
            else
                for (int32_t f = 0; f < frames; ++f)
                    channelData[c][f] += m_dryChannels[c][f];
        }
    }
}

// Called by the unit during AudioUnitRender when it wants input. It copies from the buffers in the
// baton, and an error is returned when there is no render under way or the buffer count differs
// from the input count set up.
OSStatus VLAUSubUnit::inputCallback(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
    UInt32 frames, AudioBufferList* ioData)
{
    auto* self = static_cast<VLAUSubUnit*>(refCon);
    RenderCallbackBaton& baton = self->m_baton;
    if (!ioData || !baton.bufs || ioData->mNumberBuffers != baton.nch)
        return kAudioUnitErr_InvalidParameter;
    // Limits the copy to the frames this render still has: after a pull of 512 out of 512, a
    // further pull gets n = 0. As the cursor advances by n, it cannot pass nframes, and the
    // unsigned subtraction cannot wrap.
    const uint32_t n = std::min(frames, baton.nframes - baton.frame_cursor);
    for (uint32_t k = 0; k < ioData->mNumberBuffers; ++k) {
        auto* destination = static_cast<float*>(ioData->mBuffers[k].mData);
        if (!destination || ioData->mBuffers[k].mDataByteSize < n * sizeof(float))
            return kAudioUnitErr_InvalidParameter;
        // A later pull moves on to channels after the first pull's; those the
        // render call does not have are silence, never memory past its array.
        const uint32_t channel = baton.ch_step + k;
        if (channel < baton.bufCount)
            std::memcpy(destination, baton.bufs[channel] + baton.frame_cursor, n * sizeof(float));
        else
            std::memset(destination, 0, n * sizeof(float));
    }
    baton.frame_cursor += n;
    baton.ch_step += ioData->mNumberBuffers;
    return noErr;
}

double VLAUSubUnit::callbackRate() const
{
    double rate = m_rate.load(std::memory_order_relaxed);
    // The callbacks divide by the rate, so a rate not set yet is answered with 44100 and not 0.
    return rate > 0 ? rate : 44100.0;
}

OSStatus VLAUSubUnit::beatAndTempo(void* user, Float64* beat, Float64* tempo)
{
    auto* self = static_cast<VLAUSubUnit*>(user);
    if (tempo)
        *tempo = 120;
    // A tempo of 120 is 2 beats per second, hence the factor: sample 66150 at 44100 Hz is 1.5
    // seconds, which is beat 3. Tempo and factor have to be changed together, here and in
    // musicalTimeLocation().
    if (beat)
        *beat = self->m_absoluteSampleTime / self->callbackRate() * 2;
    return noErr;
}

OSStatus VLAUSubUnit::musicalTimeLocation(void* user, UInt32* deltaToNextBeat, Float32* numerator, UInt32* denominator,
    Float64* downBeat)
{
    auto* self = static_cast<VLAUSubUnit*>(user);
    double rate = self->callbackRate();
    double beats = self->m_absoluteSampleTime / rate * 2;
    if (numerator)
        *numerator = 4.0f;
    if (denominator)
        *denominator = 4;
    // Bars have 4 beats, so the downbeat is the beat rounded down to a multiple of 4. At sample
    // 121275 and 44100 Hz the beat is 5.5: the downbeat is 4, and the next beat is half of 22050
    // away, 11025 samples. Exactly on a beat the distance is a full beat, not 0.
    if (downBeat)
        *downBeat = std::floor(beats * 0.25) * 4;
    if (deltaToNextBeat)
        *deltaToNextBeat = UInt32((rate / 2) * (std::floor(beats) + 1 - beats));
    return noErr;
}

OSStatus VLAUSubUnit::transportState(void* user, Boolean* playing, Boolean* changed, Float64* sample, Boolean* cycling,
    Float64* cycleStart, Float64* cycleEnd)
{
    auto* self = static_cast<VLAUSubUnit*>(user);
    if (playing)
        *playing = true;
    // True from reset() until the end of the next render, where processSamples() clears it, so the
    // unit sees the jump in sample time flagged during that one render.
    if (changed)
        *changed = self->m_hostTransportStateChanged;
    if (sample)
        *sample = self->m_absoluteSampleTime;
    if (cycling)
        *cycling = false;
    if (cycleStart)
        *cycleStart = 0;
    if (cycleEnd)
        *cycleEnd = 0;
    return noErr;
}

OSStatus VLAUSubUnit::transportState2(void* user, Boolean* playing, Boolean* recording, Boolean* changed,
    Float64* sample, Boolean* cycling, Float64* cycleStart, Float64* cycleEnd)
{
    // Recording is the one answer this variant adds; the rest comes from transportState(), so both
    // callbacks give the unit the same picture.
    if (recording)
        *recording = false;
    return transportState(user, playing, changed, sample, cycling, cycleStart, cycleEnd);
}

void VLAUSubUnit::setRenderWorkgroup(std::shared_ptr<platform::system::WorkGroup> workgroup)
{
    std::lock_guard lock(m_monitor);
    m_renderWorkgroup = std::move(workgroup);
}

std::shared_ptr<platform::system::WorkGroup> VLAUSubUnit::renderWorkgroup() const
{
    std::lock_guard lock(m_monitor);
    return m_renderWorkgroup;
}

void VLAUSubUnit::reset()
{
    // Restarts the host clock that the transport callbacks report. The unit's own state, such as
    // tails, is reset too, except for the player unit, which is left as it is.
    m_absoluteSampleTime = 0;
    m_hostTransportStateChanged = true;
    AudioUnit unit = audioUnit();
    if (unit && descriptor()->uid() != kPlayerUid)
        (void)AudioUnitReset(unit, kAudioUnitScope_Global, 0);
}

void VLAUSubUnit::announceAnyParameterChange()
{
    // The wildcard parameter stands for the whole set, used when a preset or settings may have
    // changed many values at once. A null listener argument means that no listener is left out as
    // the sender.
    AudioUnitParameter parameter {audioUnit(), kAUParameterListener_AnyParameter, kAudioUnitScope_Global, 0};
    (void)AUParameterListenerNotify(nullptr, this, &parameter);
}

void VLAUSubUnit::sendSettingsChanged()
{
    // Nothing is assigned between the two calls: the change has already happened inside the unit,
    // and an observer that asks for the value gets it through settings(), which reads the unit
    // again.
    willChangeValueForKey("settings");
    didChangeValueForKey("settings");
}

// Returns the unit's current state if it can be read and otherwise the last one known, so a caller
// gets an answer before loading, after tear-down or on an error. The lock is not held while the
// unit is asked, so a slow unit does not block others who need m_settings.
Value VLAUSubUnit::settings()
{
    AudioUnit unit = audioUnit();
    if (unit && initialized()) {
        ObjectReference reference = nullptr;
        UInt32 size = sizeof reference;
        OSStatus status = AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &reference, &size);
        std::optional<Value> read = status == noErr ? adoptObjectReference(&reference) : std::nullopt;
        if (status != noErr || size != sizeof reference)
            logMessage(format("AudioUnitGetProperty returned error %ld", long(status)));
        else if (read) {
            std::lock_guard lock(m_settingsLock);
            m_settings = *read;
        }
    }
    std::lock_guard lock(m_settingsLock);
    return m_settings;
}

void VLAUSubUnit::setSettings(const Value& settings, bool notify)
{
    platform::check(!settings.isNull(), "settings != nil");
    {
        std::lock_guard lock(m_settingsLock);
        // Stored before the unit is involved, and it stays stored if the unit refuses it. A value
        // that is not a dictionary, or an empty one, goes no further than this.
        m_settings = settings;
    }
    AudioUnit unit = audioUnit();
    if (!unit || !settings.dictionary() || settings.dictionary()->empty())
        return;
    ObjectReference reference = const_cast<Value*>(&settings);
    OSStatus status = AudioUnitSetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &reference,
        sizeof reference);
    if (status != noErr) {
        logMessage(format("AudioUnitSetProperty kAudioUnitProperty_ClassInfo %@ returned error %ld", settings, long(status)));
        return;
    }
    // Restoring state does not tell parameter listeners by itself, so they are told here.
    // finishInitWithUnit() passes false because it is loading, not changing, the state.
    if (notify && !m_wrapperUnit)
        announceAnyParameterChange();
}

std::vector<AudioUnitParameterID> VLAUSubUnit::parameterIDs()
{
    AudioUnit unit = audioUnit();
    if (!unit)
        return {};
    UInt32 size = 0;
    if (AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, &size, nullptr) != noErr)
        return {};
    // The size is asked first and the list fetched second, 4 bytes per ID, so 12 bytes make 3 IDs.
    // The second call reports the size it really filled, and the resize drops entries that were
    // not written.
    std::vector<AudioUnitParameterID> ids(size / sizeof(AudioUnitParameterID));
    if (ids.empty())
        return ids;
    if (AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, ids.data(), &size) != noErr)
        return {};
    ids.resize(size / sizeof(AudioUnitParameterID));
    return ids;
}

// Visits the parameters in the unit's order and skips those whose information cannot be read. The
// ID goes in the element argument, where this property expects it.
void VLAUSubUnit::forEachParameter(const ParameterBlock& block)
{
    AudioUnit unit = audioUnit();
    if (!unit || !block)
        return;
    for (AudioUnitParameterID id : parameterIDs()) {
        AudioUnitParameterInfo info;
        UInt32 size = sizeof info;
        if (AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, id, &info, &size) != noErr)
            continue;
        block(unit, id, info);
        // With this flag the caller owns the strings and must release them, which adopting does.
        // It happens after the block has run, so a block that wants to keep a name has to copy it.
        if (info.flags & kAudioUnitParameterFlag_CFNameRelease) {
            (void)adoptObjectReference(&info.unitName);
            (void)adoptObjectReference(&info.cfNameString);
        }
    }
}

std::optional<std::vector<std::string>> VLAUSubUnit::valueStringsForParameter(AudioUnitParameterID id)
{
    AudioUnit unit = audioUnit();
    if (!unit)
        return std::nullopt;
    ObjectReference reference = nullptr;
    UInt32 size = sizeof reference;
    if (AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterValueStrings, kAudioUnitScope_Global, id, &reference, &size)
        != noErr)
        return std::nullopt;
    std::optional<Value> list = adoptObjectReference(&reference);
    if (!list || !list->array())
        return std::nullopt;
    std::vector<std::string> strings;
    // An entry that is not a string becomes an empty one instead of being left out, because the
    // position in the list corresponds to a parameter value; skipping it would shift the names
    // after it.
    for (size_t i = 0; i < list->count(); ++i)
        strings.push_back(list->at(i)->string() ? *list->at(i)->string() : std::string());
    return strings;
}

std::map<AudioUnitParameterID, std::string> VLAUSubUnit::parameterGroupNames()
{
    std::map<AudioUnitParameterID, std::string> names;
    std::map<UInt32, std::string> clumps;
    forEachParameter([&](AudioUnit unit, AudioUnitParameterID id, const AudioUnitParameterInfo& info) {
        if (!(info.flags & kAudioUnitParameterFlag_HasClump))
            return;
        auto found = clumps.find(info.clumpID);
        if (found == clumps.end()) {
            AudioUnitParameterNameInfo request;
            request.inID = info.clumpID;
            // A length of -1 asks for the full name rather than a shortened one.
            request.inDesiredLength = -1;
            UInt32 size = sizeof request;
            std::string name = format("Group %u", unsigned(info.clumpID));
            if (AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterClumpName, kAudioUnitScope_Global, 0, &request, &size)
                == noErr) {
                if (auto text = adoptObjectReference(&request.outName); text && text->string())
                    name = *text->string();
            }
            found = clumps.emplace(info.clumpID, name).first;
        }
        names[id] = found->second;
    });
    return names;
}

// Returns 0 when there is no unit or the read fails, which a caller cannot tell from a parameter
// whose value is 0.
float VLAUSubUnit::valueForParameter(AudioUnitParameterID id)
{
    AudioUnit unit = audioUnit();
    AudioUnitParameterValue value = 0;
    if (!unit || AudioUnitGetParameter(unit, id, kAudioUnitScope_Global, 0, &value) != noErr)
        return 0;
    return value;
}

void VLAUSubUnit::setValue(float value, AudioUnitParameterID id)
{
    AudioUnit unit = audioUnit();
    if (!unit)
        return;
    (void)AudioUnitSetParameter(unit, id, kAudioUnitScope_Global, 0, value, 0);
    // AudioUnitSetParameter changes the value without telling parameter listeners; this call does
    // that, so interfaces showing the parameter can follow.
    AudioUnitParameter parameter {unit, id, kAudioUnitScope_Global, 0};
    (void)AUParameterListenerNotify(nullptr, this, &parameter);
}

void VLAUSubUnit::setSelectedPreset(const AUAudioUnitPreset& preset)
{
    AudioUnit unit = audioUnit();
    if (!unit) {
        std::lock_guard lock(m_settingsLock);
        // Without a unit the choice is kept for finishInitWithUnit(), which applies it when the
        // load brought no settings. A second call before the load replaces the first.
        m_loadPreset = preset;
        return;
    }
    // The record holds a pointer to this local, so it must stay in scope until
    // AudioUnitSetProperty has returned.
    Value name(preset.name);
    AUPreset record;
    record.presetNumber = SInt32(preset.number);
    record.presetName = &name;
    OSStatus status = AudioUnitSetProperty(unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &record,
        sizeof record);
    if (status != noErr) {
        logMessage(format("AudioUnitSetProperty kAudioUnitProperty_PresentPreset %@ returned error %ld",
            format("<AUAudioUnitPreset %@ %lld>", preset.name, (long long)preset.number), long(status)));
        return;
    }
    if (!m_wrapperUnit)
        announceAnyParameterChange();
}

std::optional<AUAudioUnitPreset> VLAUSubUnit::selectedPreset()
{
    AudioUnit unit = audioUnit();
    if (!unit)
        return std::nullopt;
    AUPreset record;
    UInt32 size = sizeof record;
    if (AudioUnitGetProperty(unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &record, &size) != noErr)
        return std::nullopt;
    // The unit hands over a reference to the name, and adopting it takes care of the release. A
    // missing name gives an empty string and keeps the preset number.
    std::optional<Value> name = adoptObjectReference(&record.presetName);
    return AUAudioUnitPreset {record.presetNumber, name && name->string() ? *name->string() : std::string()};
}

std::vector<AUAudioUnitPreset> VLAUSubUnit::factoryPresets()
{
    AudioUnit unit = audioUnit();
    if (!unit)
        return {};
    ObjectReference reference = nullptr;
    UInt32 size = sizeof reference;
    if (AudioUnitGetProperty(unit, kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, 0, &reference, &size) != noErr)
        return {};
    std::optional<Value> list = adoptObjectReference(&reference);
    std::vector<AUAudioUnitPreset> presets;
    if (!list || !list->array())
        return presets;
    for (size_t i = 0; i < list->count(); ++i) {
        const Value* entry = list->at(i);
        const Value* number = entry->find("presetNumber");
        const Value* name = entry->find("presetName");
        // An entry without a number or name still makes a preset, with 0 or an empty name, so the
        // result has as many entries as the unit's list.
        presets.push_back({number && number->integerValue() ? *number->integerValue() : 0,
            name && name->string() ? *name->string() : std::string()});
    }
    return presets;
}

void VLAUSubUnit::setPostsParameterChanges(bool posts)
{
    // The wish is stored even when there is no unit; updateListeners() acts on it now if it can
    // and is called again at the end of a load.
    m_postsParameterChanges = posts;
    updateListeners();
}

void VLAUSubUnit::setPostsParameterListChanges(bool posts)
{
    m_postsParameterListChanges = posts;
    updateListeners();
}

// Brings the listeners in line with the two flags and the unit. Calling it again with nothing
// changed does nothing, since existing listeners are kept. The blocks hold the sub-unit weakly
// because it owns the listeners, and a strong capture would form a cycle.
void VLAUSubUnit::updateListeners()
{
    AudioUnit unit = audioUnit();
    std::weak_ptr<VLAUSubUnit> weak = weak_from_this();
    if (m_postsParameterChanges && unit) {
        if (m_parameterListeners.empty()) {
            auto changed = [weak](VLAUEventListener&, const AudioUnitEvent&, float) {
                if (auto self = weak.lock())
                    self->sendSettingsChanged();
            };
            // The parameters watched are those the unit has at this moment. The second listener
            // covers whole-state and preset changes, which need not arrive as changes to single
            // parameters; both lead to the same settings notification.
            m_parameterListeners.push_back(VLAUEventListener::initWithAudioUnitParameters(unit, parameterIDs(), changed));
            m_parameterListeners.push_back(VLAUEventListener::initWithAudioUnitProperties(unit,
                {kAudioUnitProperty_ClassInfo, kAudioUnitProperty_PresentPreset}, changed));
        }
    } else {
        m_parameterListeners.clear();
    }
    if (m_postsParameterListChanges && unit) {
        if (!m_parameterListChanged)
            m_parameterListChanged = VLAUEventListener::initWithAudioUnitProperties(unit,
                {kAudioUnitProperty_ParameterList}, [weak](VLAUEventListener&, const AudioUnitEvent&, float) {
                    // Observers are told on the main queue 10 milliseconds after the event, not
                    // inside the unit's own notification. The sub-unit may be gone by then, so the
                    // inner block locks the weak pointer again.
                    platform::dispatch::Queue::main()->after(std::chrono::milliseconds(10), [weak] {
                        if (auto self = weak.lock()) {
                            self->willChangeValueForKey("parameterTreeUpdated");
                            self->didChangeValueForKey("parameterTreeUpdated");
                        }
                    });
                });
    } else {
        m_parameterListChanged.reset();
    }
}

// Returns a copy made under the lock. The proxy's blocks call that copy after the lock is
// released, so a handler may replace or clear itself without deadlock.
VLAUSubUnit::Handler VLAUSubUnit::loadedHandler() const
{
    std::lock_guard lock(m_monitor);
    return m_loadedHandler;
}

void VLAUSubUnit::setLoadedHandler(Handler handler)
{
    std::lock_guard lock(m_monitor);
    m_loadedHandler = std::move(handler);
}

VLAUSubUnit::Handler VLAUSubUnit::interruptionHandler() const
{
    std::lock_guard lock(m_monitor);
    return m_interruptionHandler;
}

void VLAUSubUnit::setInterruptionHandler(Handler handler)
{
    std::lock_guard lock(m_monitor);
    m_interruptionHandler = std::move(handler);
}
