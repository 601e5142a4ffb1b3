// UnitInstance: the property table shared by every kind of unit, the render path and the state dictionary.
#include "platform/AudioToolbox/UnitInstance.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace platform::audiotoolbox {

namespace {

using coreaudio::makeObjectReference;
using foundation::Array;
using foundation::Dictionary;
using foundation::Value;

// The four-character code that setProperty compares with mFormatID; a stream format with another
// ID is refused whatever its other fields say.
constexpr UInt32 kAudioFormatLinearPCM = kFourCC("lpcm");
// Upper bound for channel counts from both sources: initialCount clamps the record's counts to it,
// and setProperty refuses a stream format above it.
constexpr UInt32 kMaximumChannels = 64;

// checkScope asks this first. For these properties a scope other than global is an error, and the
// element must be 0 unless isElementParameter says that it carries a parameter ID. A property left
// out here and also missing from the switch in checkScope counts as unknown and goes to
// extraProperty when read.
bool isGlobalOnly(AudioUnitPropertyID id)
{
    switch (id) {
    case kAudioUnitProperty_ClassInfo:
    case kAudioUnitProperty_ParameterList:
    case kAudioUnitProperty_ParameterInfo:
    case kAudioUnitProperty_Latency:
    case kAudioUnitProperty_MaximumFramesPerSlice:
    case kAudioUnitProperty_ParameterValueStrings:
    case kAudioUnitProperty_FactoryPresets:
    case kAudioUnitProperty_HostCallbacks:
    case kAudioUnitProperty_CocoaUI:
    case kAudioUnitProperty_ParameterClumpName:
    case kAudioUnitProperty_PresentPreset:
    case kAudioUnitProperty_AUHostIdentifier:
        return true;
    default:
        return false;
    }
}

// Properties whose element is a parameter's ID rather than a bus.
bool isElementParameter(AudioUnitPropertyID id)
{
    return id == kAudioUnitProperty_ParameterInfo || id == kAudioUnitProperty_ParameterValueStrings;
}

// Shared reply for fixed-size values. A null outData is a size query: only *ioSize is written and
// the call succeeds. Otherwise the buffer must hold the whole value; a larger one is fine, and
// *ioSize shrinks to what was written. For a Float64, a 16-byte buffer comes back with 8, while a
// 4-byte buffer gets kAudio_ParamError and stays untouched.
template<typename T>
OSStatus answer(const T& value, void* outData, UInt32* ioSize)
{
    if (!ioSize)
        return kAudio_ParamError;
    if (!outData) {
        *ioSize = sizeof(T);
        return noErr;
    }
    if (*ioSize < sizeof(T))
        return kAudio_ParamError;
    // Copied as bytes, so the caller's buffer needs no particular alignment.
    std::memcpy(outData, &value, sizeof(T));
    *ioSize = sizeof(T);
    return noErr;
}

// Counterpart of answer for incoming values, but stricter: the size must match exactly, so larger
// data is refused too. On failure *out keeps what it held.
template<typename T>
bool read(const void* data, UInt32 size, T* out)
{
    if (!data || size != sizeof(T))
        return false;
    std::memcpy(out, data, sizeof(T));
    return true;
}

// Whether the counts fit one of the configurations: a negative count is a
// wildcard, and (-1, -1) asks for as many outputs as inputs.
bool fitsConfiguration(const std::optional<Value>& info, UInt32 inputs, UInt32 outputs)
{
    // A record without configuration info, or with a missing or empty list, sets no limit, so each
    // pair of counts passes.
    if (!info)
        return true;
    const Value* list = info->find("ChannelConfigurations");
    if (!list || !list->array() || list->array()->empty())
        return true;
    for (const Value& configuration : *list->array()) {
        const Value* in = configuration.at(0);
        const Value* out = configuration.at(1);
        // An entry without two counts is skipped and allows nothing. A list holding only such
        // entries therefore refuses all pairs, unlike an empty list.
        if (!in || !out)
            continue;
        int64_t i = in->integerValue().value_or(0);
        int64_t o = out->integerValue().value_or(0);
        // This pair must be handled before the general test below, which would take both -1 values
        // as independent wildcards. With (-1, -1), 2 in and 2 out fits but 1 in and 2 out doesn't.
        if (i == -1 && o == -1) {
            if (inputs == outputs)
                return true;
            // Moves on to the next entry, since a later one may still allow unequal counts.
            continue;
        }
        // Each side matches alone: (-1, 2) takes 1 in and 2 out as well as 6 in and 2 out, but not
        // 2 in and 1 out.
        if ((i < 0 || i == int64_t(inputs)) && (o < 0 || o == int64_t(outputs)))
            return true;
    }
    return false;
}

// Byte size of a layout with one description per channel. It is built from the header size because
// the description array varies in length; zero channels gives the header alone.
constexpr size_t channelLayoutSize(UInt32 channels)
{
    return kAudioChannelLayoutHeaderSize + sizeof(AudioChannelDescription) * channels;
}

// Takes the first entry of the list under `key` as the starting channel count. The fallback serves
// when the info, the list or its first entry is missing, or when that entry has no integer value.
UInt32 initialCount(const std::optional<Value>& info, const char* key, UInt32 fallback)
{
    if (!info)
        return fallback;
    const Value* list = info->find(key);
    const Value* first = list ? list->at(0) : nullptr;
    if (!first)
        return fallback;
    // Clamped while still signed 64-bit: a wildcard of -1 becomes 0 instead of wrapping to
    // 4294967295, and 100 becomes 64.
    return UInt32(std::clamp<int64_t>(first->integerValue().value_or(fallback), 0, kMaximumChannels));
}

} // namespace

// Starts from the record's parameters, presets and initial channel counts, with two channels a
// side where the record gives none. The counts are only a starting point: initialize is what tests
// them against the allowed configurations.
UnitInstance::UnitInstance(const ComponentRecord& record)
    : m_record(record), m_parameters(record.parameters), m_presets(record.presets)
{
    m_inputChannels = initialCount(record.configurationInfo, "InitialInputs", 2);
    m_outputChannels = initialCount(record.configurationInfo, "InitialOutputs", 2);
    resetValues();
}

// Allocates a fresh value array with one slot per entry of m_parameters, so the list must be in
// place first. The old array is freed here, which means no parameter call or render may still be
// reading it.
void UnitInstance::resetValues()
{
    m_values = std::make_unique<std::atomic<float>[]>(m_parameters.size());
    for (size_t i = 0; i < m_parameters.size(); ++i)
        m_values[i].store(m_parameters[i].defaultValue, std::memory_order_relaxed);
}

// Takes no lock and stops neither rendering nor parameter calls, so it may run only while no other
// thread uses the unit. replaceParameters is the way to swap the list on a live unit.
void UnitInstance::setDescriptions(std::vector<ParameterDescription> parameters, std::vector<FactoryPreset> presets)
{
    m_parameters = std::move(parameters);
    m_presets = std::move(presets);
    resetValues();
}

UnitInstance::~UnitInstance() = default;

// Guards a getParameter or setParameter call, which reads m_parameters and m_values without
// m_lock. It counts the call in and tells whether it was admitted; replaceParameters turns new
// calls away and waits for the count to fall to zero before it touches either member.
class UnitInstance::ParameterCall {
public:
    explicit ParameterCall(const UnitInstance& instance) noexcept : m_instance(instance)
    {
        // Counting in comes before reading the flag, while replaceParameters sets the flag before
        // reading the count. With sequentially consistent order on all four operations, at least
        // one side sees the other: either the call is refused or the replacement waits for it.
        // Weaker ordering or swapped steps would let both go ahead.
        m_instance.m_inParameterCall.fetch_add(1, std::memory_order_seq_cst);
        m_admitted = !m_instance.m_replacingParameters.load(std::memory_order_seq_cst);
    }
    // Refused calls are counted out here too, since the constructor counts them in before it knows
    // the answer. The release order makes the call's reads finish before a replacement that sees
    // the lower count.
    ~ParameterCall() { m_instance.m_inParameterCall.fetch_sub(1, std::memory_order_release); }
    // A copy would count out a second time without having counted in.
    ParameterCall(const ParameterCall&) = delete;
    ParameterCall& operator=(const ParameterCall&) = delete;
    explicit operator bool() const noexcept { return m_admitted; }

private:
    const UnitInstance& m_instance;
    bool m_admitted = false;
};

// Swaps the parameter list on a live unit: rendering pauses, new parameter calls are refused,
// running ones drain, and only then do the list and its values change. It must not be called from
// inside a render or a parameter call, because it would wait for its own caller to leave. All
// values return to the new defaults, including those of parameters that keep their ID.
void UnitInstance::replaceParameters(std::vector<ParameterDescription> parameters,
    const std::function<void()>& whileStopped)
{
    std::lock_guard lock(m_lock);
    const State state = pauseRendering();
    m_replacingParameters.store(true, std::memory_order_seq_cst);
    while (m_inParameterCall.load(std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
    m_parameters = std::move(parameters);
    resetValues();
    // Runs while rendering and parameter calls are both shut out and m_lock is held, with the new
    // list and default values already in place. It may therefore change data that those paths read
    // without a lock.
    if (whileStopped)
        whileStopped();
    // Parameter calls are admitted again before rendering resumes, so the first new cycle doesn't
    // overlap a period in which they are refused.
    m_replacingParameters.store(false, std::memory_order_release);
    resumeRendering(state);
}

// Linear search from ID to position; with duplicate IDs the first one wins. The index is good only
// as long as the list stays put, so callers hold m_lock or an admitted ParameterCall.
std::optional<size_t> UnitInstance::parameterIndex(AudioUnitParameterID id) const noexcept
{
    const auto& list = m_parameters;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].identifier == id)
            return i;
    }
    return std::nullopt;
}

// Common gate for the property calls. kAudioUnitErr_InvalidProperty has a special meaning to the
// callers: the two getters then try extraProperty, while setProperty simply returns it. Scope and
// element errors are final in all three.
OSStatus UnitInstance::checkScope(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element) const
{
    if (isGlobalOnly(id)) {
        if (scope != kAudioUnitScope_Global)
            return kAudioUnitErr_InvalidScope;
        if (!isElementParameter(id) && element != 0)
            return kAudioUnitErr_InvalidElement;
        return noErr;
    }
    switch (id) {
    case kAudioUnitProperty_SampleRate:
    case kAudioUnitProperty_StreamFormat:
    case kAudioUnitProperty_ElementCount:
        // Global, input and output are scopes 0, 1 and 2, so this one comparison refuses the
        // scopes beyond them.
        if (scope > kAudioUnitScope_Output)
            return kAudioUnitErr_InvalidScope;
        break;
    case kAudioUnitProperty_AudioChannelLayout:
    case kAudioUnitProperty_SetRenderCallback:
        if (scope != kAudioUnitScope_Input && scope != kAudioUnitScope_Output)
            return kAudioUnitErr_InvalidScope;
        // The test above lets both input and output through for the channel layout; the render
        // callback is narrowed to input here.
        if (id == kAudioUnitProperty_SetRenderCallback && scope != kAudioUnitScope_Input)
            return kAudioUnitErr_InvalidScope;
        break;
    default:
        return kAudioUnitErr_InvalidProperty;
    }
    // There is a single bus per scope, so only element 0 exists. ElementCount is exempt because it
    // asks about the scope as a whole.
    if (id != kAudioUnitProperty_ElementCount && element != 0)
        return kAudioUnitErr_InvalidElement;
    // A unit without input has no input bus to describe. The element count can still be asked for,
    // and getProperty answers 0; the sample rate stays available because one rate serves the whole
    // unit.
    if (scope == kAudioUnitScope_Input && !hasInput() && id != kAudioUnitProperty_ElementCount
        && id != kAudioUnitProperty_SampleRate)
        return kAudioUnitErr_InvalidElement;
    return noErr;
}

// Reports size and writability without building a value. Sizes must agree with what getProperty
// writes, since hosts allocate from them.
OSStatus UnitInstance::getPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
    UInt32* outSize, Boolean* outWritable)
{
    std::lock_guard lock(m_lock);
    refreshParameters();
    UInt32 size = 0;
    bool writable = false;
    if (OSStatus status = checkScope(id, scope, element); status != noErr) {
        if (status != kAudioUnitErr_InvalidProperty)
            return status;
        // A null buffer makes this a size query to the extra properties. If they don't know the ID
        // either, the status from checkScope is returned; if they do, the property is reported as
        // read-only.
        if (extraProperty(id, scope, element, nullptr, &size) != noErr)
            return status;
    } else {
        switch (id) {
        case kAudioUnitProperty_ClassInfo: size = 8; writable = true; break;
        case kAudioUnitProperty_SampleRate: size = 8; writable = true; break;
        // Four bytes per ID, so 3 parameters need 12 bytes and a unit without parameters reports
        // 0.
        case kAudioUnitProperty_ParameterList: size = UInt32(4 * m_parameters.size()); break;
        case kAudioUnitProperty_ParameterInfo:
            if (!parameterIndex(element))
                return kAudioUnitErr_InvalidParameter;
            size = sizeof(AudioUnitParameterInfo);
            break;
        case kAudioUnitProperty_StreamFormat: size = sizeof(AudioStreamBasicDescription); writable = true; break;
        case kAudioUnitProperty_ElementCount: size = 4; break;
        case kAudioUnitProperty_Latency: size = 8; break;
        case kAudioUnitProperty_MaximumFramesPerSlice: size = 4; writable = true; break;
        case kAudioUnitProperty_ParameterValueStrings: {
            auto index = parameterIndex(element);
            if (!index)
                return kAudioUnitErr_InvalidParameter;
            // A parameter without value strings gives the same error here as in getProperty, so
            // both calls agree that it has no such list.
            if (m_parameters[*index].valueStrings.empty())
                return kAudioUnitErr_InvalidProperty;
            size = 8;
            break;
        }
        case kAudioUnitProperty_AudioChannelLayout: {
            UInt32 channels = scope == kAudioUnitScope_Input ? m_inputChannels : m_outputChannels;
            size = UInt32(channelLayoutSize(channels));
            writable = true;
            break;
        }
        case kAudioUnitProperty_SetRenderCallback: size = sizeof(AURenderCallbackStruct); writable = true; break;
        case kAudioUnitProperty_FactoryPresets: size = 8; break;
        case kAudioUnitProperty_HostCallbacks: size = sizeof(HostCallbackInfo); writable = true; break;
        case kAudioUnitProperty_ParameterClumpName: size = sizeof(AudioUnitParameterNameInfo); break;
        case kAudioUnitProperty_PresentPreset: size = sizeof(AUPreset); writable = true; break;
        case kAudioUnitProperty_AUHostIdentifier: size = sizeof(AUHostVersionIdentifier); writable = true; break;
        // checkScope knows this property only to hold it to the global scope; whether there is a
        // view, and how large its description is, comes from extraProperty.
        case kAudioUnitProperty_CocoaUI:
            if (extraProperty(id, scope, element, nullptr, &size) != noErr)
                return kAudioUnitErr_InvalidProperty;
            break;
        default:
            return kAudioUnitErr_InvalidProperty;
        }
    }
    if (outSize)
        *outSize = size;
    if (outWritable)
        *outWritable = writable;
    return noErr;
}

// Answers under m_lock, mostly through answer(), so a null outData is a size query for each
// property handled that way. IDs that checkScope doesn't know go on to extraProperty.
OSStatus UnitInstance::getProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
    void* outData, UInt32* ioSize)
{
    if (!ioSize)
        return kAudio_ParamError;
    std::lock_guard lock(m_lock);
    refreshParameters();
    if (OSStatus status = checkScope(id, scope, element); status != noErr) {
        if (status == kAudioUnitErr_InvalidProperty)
            return extraProperty(id, scope, element, outData, ioSize);
        return status;
    }
    switch (id) {
    case kAudioUnitProperty_ClassInfo:
        // The size is settled before the state is built, here and in the other cases that return
        // objects. A query or a short buffer thus never causes a reference to be made that can't
        // be handed over.
        if (!outData || *ioSize < 8)
            return answer(coreaudio::ObjectReference(nullptr), outData, ioSize);
        return answer(makeObjectReference(classInfo()), outData, ioSize);
    case kAudioUnitProperty_SampleRate:
        return answer(Float64(m_sampleRate), outData, ioSize);
    case kAudioUnitProperty_ParameterList: {
        UInt32 needed = UInt32(4 * m_parameters.size());
        // Written out by hand because the length varies: all IDs or none. With 3 parameters, an
        // 8-byte buffer is refused rather than filled with the first two.
        if (outData) {
            if (*ioSize < needed)
                return kAudio_ParamError;
            auto* ids = static_cast<AudioUnitParameterID*>(outData);
            for (size_t i = 0; i < m_parameters.size(); ++i)
                ids[i] = m_parameters[i].identifier;
        }
        *ioSize = needed;
        return noErr;
    }
    case kAudioUnitProperty_ParameterInfo: {
        auto index = parameterIndex(element);
        if (!index)
            return kAudioUnitErr_InvalidParameter;
        if (!outData)
            return answer(AudioUnitParameterInfo {}, outData, ioSize);
        if (*ioSize < sizeof(AudioUnitParameterInfo))
            return kAudio_ParamError;
        const ParameterDescription& p = m_parameters[*index];
        AudioUnitParameterInfo info;
        // The fixed name is cut to its 52 bytes and, when that long, left unterminated, as units do.
        std::memcpy(info.name, p.name.data(), std::min(p.name.size(), sizeof info.name));
        info.clumpID = p.clumpID;
        info.unit = p.unit;
        info.minValue = p.minimum;
        info.maxValue = p.maximum;
        info.defaultValue = p.defaultValue;
        info.flags = p.flags;
        // With withholdsNameString set, the flags still announce a name string, but no reference
        // is made and no release flag is added for it.
        if ((p.flags & kAudioUnitParameterFlag_HasCFNameString) && !p.withholdsNameString) {
            info.cfNameString = makeObjectReference(Value(p.name));
            info.flags |= kAudioUnitParameterFlag_CFNameRelease;
        }
        // The release flag covers the unit name too, so it is set here even when the parameter has
        // no name string.
        if (p.unit == kAudioUnitParameterUnit_CustomUnit) {
            info.unitName = makeObjectReference(Value(p.unitName));
            info.flags |= kAudioUnitParameterFlag_CFNameRelease;
        }
        return answer(info, outData, ioSize);
    }
    case kAudioUnitProperty_StreamFormat: {
        // The global scope gets the output side's count, matching setProperty, which also treats
        // everything but input as output.
        UInt32 channels = scope == kAudioUnitScope_Input ? m_inputChannels : m_outputChannels;
        AudioStreamBasicDescription format = floatNonInterleavedFormat(m_sampleRate, channels);
        return answer(format, outData, ioSize);
    }
    case kAudioUnitProperty_ElementCount: {
        UInt32 count = scope == kAudioUnitScope_Input ? (hasInput() ? 1 : 0) : 1;
        return answer(count, outData, ioSize);
    }
    case kAudioUnitProperty_Latency:
        return answer(Float64(latencySeconds()), outData, ioSize);
    case kAudioUnitProperty_MaximumFramesPerSlice:
        return answer(UInt32(m_maximumFrames), outData, ioSize);
    case kAudioUnitProperty_ParameterValueStrings: {
        auto index = parameterIndex(element);
        if (!index)
            return kAudioUnitErr_InvalidParameter;
        const auto& strings = m_parameters[*index].valueStrings;
        if (strings.empty())
            return kAudioUnitErr_InvalidProperty;
        if (!outData || *ioSize < 8)
            return answer(coreaudio::ObjectReference(nullptr), outData, ioSize);
        Array list;
        for (const auto& text : strings)
            list.append(Value(text));
        return answer(makeObjectReference(Value(list)), outData, ioSize);
    }
    case kAudioUnitProperty_AudioChannelLayout:
        return kAudioUnitErr_InvalidProperty;
    case kAudioUnitProperty_FactoryPresets: {
        if (!outData || *ioSize < 8)
            return answer(coreaudio::ObjectReference(nullptr), outData, ioSize);
        Array list;
        for (const auto& preset : m_presets)
            list.append(Value(Dictionary {{"presetNumber", preset.number}, {"presetName", preset.name}}));
        return answer(makeObjectReference(Value(list)), outData, ioSize);
    }
    case kAudioUnitProperty_HostCallbacks:
        return answer(m_hostCallbacks, outData, ioSize);
    case kAudioUnitProperty_ParameterClumpName: {
        if (!outData || *ioSize < sizeof(AudioUnitParameterNameInfo))
            return answer(AudioUnitParameterNameInfo {}, outData, ioSize);
        // This property carries a question in its buffer: the caller fills in inID, and the same
        // struct goes back with outName added. It must therefore be read before anything is
        // written.
        AudioUnitParameterNameInfo request;
        std::memcpy(&request, outData, sizeof request);
        // Several parameters can share a clump, and not all need to name it. The first with this
        // clump ID and a non-empty name supplies the answer.
        auto found = std::find_if(m_parameters.begin(), m_parameters.end(),
            [&](const ParameterDescription& p) { return p.clumpID == request.inID && !p.clumpName.empty(); });
        if (found == m_parameters.end())
            return kAudioUnitErr_InvalidPropertyValue;
        request.outName = makeObjectReference(Value(found->clumpName));
        return answer(request, outData, ioSize);
    }
    case kAudioUnitProperty_PresentPreset: {
        if (!outData || *ioSize < sizeof(AUPreset))
            return answer(AUPreset {}, outData, ioSize);
        AUPreset preset;
        preset.presetNumber = m_presentPreset;
        preset.presetName = makeObjectReference(Value(m_presentPresetName));
        return answer(preset, outData, ioSize);
    }
    case kAudioUnitProperty_SetRenderCallback:
        return answer(m_renderCallback, outData, ioSize);
    case kAudioUnitProperty_AUHostIdentifier:
        return kAudioUnitErr_InvalidProperty;
    default:
        return extraProperty(id, scope, element, outData, ioSize);
    }
}

// Validates and applies one property under m_lock, collecting in `changed` what listeners should
// hear about. A failing case returns early, so nothing is announced for it.
OSStatus UnitInstance::setProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
    const void* data, UInt32 size)
{
    // Filled under the lock and announced after the inner block ends, so a listener that calls
    // back into the unit doesn't run inside this m_lock scope.
    std::vector<AudioUnitPropertyID> changed;
    {
        std::lock_guard lock(m_lock);
        refreshParameters();
        if (OSStatus status = checkScope(id, scope, element); status != noErr)
            return status;
        // Rate, channel counts and slice size can't change while initialised, because initialize
        // sized the buffers from them. Setting the current value again still succeeds, but leaves
        // `changed` empty and so notifies no one.
        bool initialised = m_state.load() != State::Uninitialized;
        switch (id) {
        case kAudioUnitProperty_ClassInfo: {
            const Value* info = size == 8 ? coreaudio::borrowObjectReference(data) : nullptr;
            if (!info)
                return kAudioUnitErr_InvalidPropertyValue;
            if (OSStatus status = setClassInfo(*info); status != noErr)
                return status;
            changed = {kAudioUnitProperty_ClassInfo, kAudioUnitProperty_PresentPreset};
            break;
        }
        case kAudioUnitProperty_SampleRate: {
            Float64 rate = 0;
            // Written as a negated range so that NaN fails as well: both comparisons are false for
            // it, while `rate <= 0 || rate > 768000` would let it through.
            if (!read(data, size, &rate) || !(rate > 0 && rate <= 768000))
                return kAudioUnitErr_InvalidPropertyValue;
            if (initialised) {
                if (rate != m_sampleRate)
                    return kAudioUnitErr_CannotDoInCurrentContext;
                break;
            }
            m_sampleRate = rate;
            changed = {id};
            break;
        }
        case kAudioUnitProperty_StreamFormat: {
            AudioStreamBasicDescription format;
            if (!read(data, size, &format))
                return kAudioUnitErr_InvalidPropertyValue;
            if (format.mFormatID != kAudioFormatLinearPCM || format.mFormatFlags != kAudioFormatLinearPCMFloatNonInterleavedFlags
                || format.mBitsPerChannel != 32 || !(format.mSampleRate > 0 && format.mSampleRate <= 768000)
                || format.mChannelsPerFrame > kMaximumChannels)
                return kAudioUnitErr_FormatNotSupported;
            // Works out the pair as it would be after the change, with the other side kept as it
            // is. The counts can then be compared as a whole before anything is stored.
            UInt32 inputs = scope == kAudioUnitScope_Input ? format.mChannelsPerFrame : m_inputChannels;
            UInt32 outputs = scope == kAudioUnitScope_Input ? m_outputChannels : format.mChannelsPerFrame;
            bool rateChanges = format.mSampleRate != m_sampleRate;
            bool channelsChange = inputs != m_inputChannels || outputs != m_outputChannels;
            if (initialised) {
                if (rateChanges || channelsChange)
                    return kAudioUnitErr_CannotDoInCurrentContext;
                break;
            }
            // A pair no configuration allows waits for the other side to be set, as on the platform.
            m_inputChannels = inputs;
            m_outputChannels = outputs;
            m_sampleRate = format.mSampleRate;
            changed = {id};
            break;
        }
        case kAudioUnitProperty_MaximumFramesPerSlice: {
            UInt32 frames = 0;
            if (!read(data, size, &frames) || frames == 0 || frames > (1u << 20))
                return kAudioUnitErr_InvalidPropertyValue;
            if (initialised) {
                if (frames != m_maximumFrames)
                    return kAudioUnitErr_CannotDoInCurrentContext;
                break;
            }
            m_maximumFrames = frames;
            changed = {id};
            break;
        }
        case kAudioUnitProperty_AudioChannelLayout: {
            UInt32 channels = scope == kAudioUnitScope_Input ? m_inputChannels : m_outputChannels;
            if (!data || size < kAudioChannelLayoutHeaderSize)
                return kAudioUnitErr_InvalidPropertyValue;
            AudioChannelLayout header;
            std::memcpy(static_cast<void*>(&header), data, kAudioChannelLayoutHeaderSize);
            // A zero tag means that the descriptions themselves list the channels; otherwise the
            // low 16 bits of the tag hold the count. The stereo tag (101 << 16) | 2 gives 2 and so
            // fits a two-channel scope.
            UInt32 described = header.mChannelLayoutTag == 0 ? header.mNumberChannelDescriptions
                                                              : (header.mChannelLayoutTag & 0xFFFF);
            // The size must cover every description the header announces, even when the count came
            // from the tag.
            if (size < channelLayoutSize(header.mNumberChannelDescriptions) || described != channels)
                return kAudioUnitErr_InvalidPropertyValue;
            break;
        }
        case kAudioUnitProperty_SetRenderCallback:
        case kAudioUnitProperty_HostCallbacks: {
            // Render reads these without a lock, so a change waits for it to leave.
            bool callback = id == kAudioUnitProperty_SetRenderCallback;
            AURenderCallbackStruct renderCallback;
            HostCallbackInfo hostCallbacks;
            // The data is read before the pause, so a malformed request doesn't interrupt
            // rendering.
            if (callback ? !read(data, size, &renderCallback) : !read(data, size, &hostCallbacks))
                return kAudioUnitErr_InvalidPropertyValue;
            State before = pauseRendering();
            if (callback)
                m_renderCallback = renderCallback;
            else
                m_hostCallbacks = hostCallbacks;
            resumeRendering(before);
            break;
        }
        case kAudioUnitProperty_PresentPreset: {
            AUPreset preset;
            if (!read(data, size, &preset))
                return kAudioUnitErr_InvalidPropertyValue;
            const Value* name = preset.presetName;
            // Zero and up are factory presets, which must be in m_presets. A negative number marks
            // a user preset: only its name and number are recorded, and no parameter value
            // changes.
            if (preset.presetNumber >= 0) {
                auto found = std::find_if(m_presets.begin(), m_presets.end(),
                    [&](const FactoryPreset& p) { return p.number == preset.presetNumber; });
                if (found == m_presets.end())
                    return kAudioUnitErr_InvalidPropertyValue;
                State before = pauseRendering();
                bool selected = selectPreset(preset.presetNumber);
                // Rendering resumes before the result is looked at; returning first would leave
                // the unit paused. The name and number are updated only after success.
                resumeRendering(before);
                if (!selected)
                    return kAudioUnitErr_InvalidPropertyValue;
                m_presentPresetName = found->name;
            } else {
                m_presentPresetName = name && name->string() ? *name->string() : "Untitled";
            }
            m_presentPreset = preset.presetNumber;
            changed = {id};
            break;
        }
        case kAudioUnitProperty_AUHostIdentifier: {
            AUHostVersionIdentifier identifier;
            if (!read(data, size, &identifier))
                return kAudioUnitErr_InvalidPropertyValue;
            const Value* name = identifier.hostName;
            // A missing or non-string name clears the stored one instead of keeping the previous
            // host's.
            m_hostName = name && name->string() ? std::optional<std::string>(*name->string()) : std::nullopt;
            break;
        }
        default:
            return kAudioUnitErr_PropertyNotWritable;
        }
    }
    for (AudioUnitPropertyID property : changed)
        propertyChanged(property, kAudioUnitScope_Global, 0);
    return noErr;
}

// Duplicates are kept: a listener added twice with the same three values is called twice per
// change.
OSStatus UnitInstance::addPropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* refCon)
{
    if (!proc)
        return kAudio_ParamError;
    std::lock_guard lock(m_listenerLock);
    m_listeners.push_back({id, proc, refCon});
    return noErr;
}

// Removes every entry that matches in all three values, so one call undoes repeated additions.
// Finding none also counts as success.
OSStatus UnitInstance::removePropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* refCon)
{
    std::lock_guard lock(m_listenerLock);
    std::erase_if(m_listeners, [&](const Listener& l) { return l.id == id && l.proc == proc && l.refCon == refCon; });
    return noErr;
}

// Copies the matching listeners under m_listenerLock and calls them after letting go of it, so a
// listener may add or remove listeners from inside its call. Such changes take effect from the
// next notification.
void UnitInstance::propertyChanged(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element)
{
    std::vector<Listener> listeners;
    {
        std::lock_guard lock(m_listenerLock);
        for (const auto& listener : m_listeners) {
            if (listener.id == id)
                listeners.push_back(listener);
        }
    }
    for (const auto& listener : listeners)
        listener.proc(listener.refCon, this, id, scope, element);
}

// Checks the channel counts, sizes the buffers, lets the unit prepare and only then opens
// rendering. Calling it on an initialised unit does nothing and succeeds.
OSStatus UnitInstance::initialize()
{
    std::lock_guard lock(m_lock);
    if (m_state.load() != State::Uninitialized)
        return noErr;
    // A unit without input is tested with 0 inputs whatever m_inputChannels holds. Its count may
    // still be the default 2, which would fail a configuration such as (0, 2).
    if (!fitsConfiguration(m_record.configurationInfo, hasInput() ? m_inputChannels : 0, m_outputChannels))
        return kAudioUnitErr_FormatNotSupported;
    // One block with the channels laid end to end. With 2 channels and 512 frames it holds 1024
    // floats, and channel 1 starts at index 512. Everything is allocated here so that render
    // doesn't have to.
    m_inputStorage.assign(size_t(m_inputChannels) * m_maximumFrames, 0.0f);
    m_inputPointers.assign(m_inputChannels, nullptr);
    for (UInt32 c = 0; c < m_inputChannels; ++c)
        m_inputPointers[c] = m_inputStorage.data() + size_t(c) * m_maximumFrames;
    m_outputPointers.assign(m_outputChannels, nullptr);
    // Raw bytes for a variable-length AudioBufferList, with room for at least one buffer even when
    // there are no input channels.
    m_pullList.assign(kAudioBufferListHeaderSize + sizeof(AudioBuffer) * std::max<UInt32>(m_inputChannels, 1), 0);
    if (OSStatus status = prepare(); status != noErr) {
        m_inputStorage.clear();
        return status;
    }
    // Stored last and with release order: a render that reads Initialized also sees the buffers
    // and pointers set up above.
    m_state.store(State::Initialized, std::memory_order_release);
    return noErr;
}

OSStatus UnitInstance::uninitialize()
{
    std::lock_guard lock(m_lock);
    if (m_state.load() == State::Uninitialized)
        return noErr;
    // Waits for a running cycle to leave before unprepare takes down what it uses. The returned
    // state isn't needed, as the unit ends up uninitialised.
    pauseRendering();
    unprepare();
    m_state.store(State::Uninitialized, std::memory_order_release);
    return noErr;
}

// Clears the unit's running state with rendering held off, then puts back the state found. This
// works on an uninitialised unit too, which stays uninitialised.
OSStatus UnitInstance::reset(AudioUnitScope scope, AudioUnitElement element)
{
    if (scope != kAudioUnitScope_Global)
        return kAudioUnitErr_InvalidScope;
    if (element != 0)
        return kAudioUnitErr_InvalidElement;
    std::lock_guard lock(m_lock);
    State before = pauseRendering();
    resetState();
    resumeRendering(before);
    return noErr;
}

// Turns new renders away, waits for the running ones to leave and returns the state to pass to
// resumeRendering. The callers here hold m_lock, which keeps two pauses from overlapping. It must
// not be called from within a render, whose own count would never reach zero.
UnitInstance::State UnitInstance::pauseRendering()
{
    State before = m_state.exchange(State::Paused, std::memory_order_acq_rel);
    // Paused is never handed back, since resuming to it would leave the unit refusing to render
    // for good.
    if (before == State::Paused)
        before = State::Initialized;
    // A render that saw the old state finishes its cycle first.
    while (m_inRender.load(std::memory_order_acquire) != 0)
        std::this_thread::yield();
    return before;
}

// The release store pairs with the acquire load in render, so a cycle that sees the restored state
// also sees what was changed during the pause.
void UnitInstance::resumeRendering(State state)
{
    m_state.store(state, std::memory_order_release);
}

// Runs one cycle without taking m_lock: checks the request, pulls input through the host's
// callback if the unit has an input, then calls process. Until process is reached, an error
// returns without any output having been written here.
OSStatus UnitInstance::render(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp, UInt32 bus,
    UInt32 frames, AudioBufferList* ioData) noexcept
{
    // Counted in before the state is read, because pauseRendering waits on this count. Reading the
    // state first would leave a gap in which a pause finds nobody rendering.
    m_inRender.fetch_add(1, std::memory_order_acq_rel);
    // Counts out in its destructor, so each of the early returns below is covered.
    struct Leave {
        std::atomic<int>& counter;
        ~Leave() { counter.fetch_sub(1, std::memory_order_acq_rel); }
    } leave {m_inRender};
    State state = m_state.load(std::memory_order_acquire);
    if (state == State::Uninitialized)
        return kAudioUnitErr_Uninitialized;
    if (state == State::Paused)
        return kAudioUnitErr_CannotDoInCurrentContext;
    if (bus != 0)
        return kAudioUnitErr_InvalidElement;
    // The input storage holds m_maximumFrames per channel; a longer cycle would run into the next
    // channel or past the end.
    if (frames > m_maximumFrames)
        return kAudioUnitErr_TooManyFramesToProcess;
    // Output is non-interleaved, one buffer per channel, so the number of buffers must equal the
    // channel count.
    if (!ioData || !timeStamp || ioData->mNumberBuffers != m_outputChannels)
        return kAudio_ParamError;
    for (UInt32 c = 0; c < m_outputChannels; ++c) {
        const AudioBuffer& buffer = ioData->mBuffers[c];
        // A larger buffer is accepted. For 512 frames each one needs at least 2048 bytes.
        if (!buffer.mData || buffer.mDataByteSize < frames * sizeof(float))
            return kAudio_ParamError;
        m_outputPointers[c] = static_cast<float*>(buffer.mData);
    }
    const float* const* input = nullptr;
    if (hasInput()) {
        if (!m_renderCallback.inputProc)
            return kAudioUnitErr_NoConnection;
        auto* list = reinterpret_cast<AudioBufferList*>(m_pullList.data());
        // A unit may ask for its input in several pulls. Zero is raised to one, and a cycle of at
        // most one frame is never split.
        const UInt32 pulls = frames > 1 ? std::max<UInt32>(inputPulls(), 1) : 1;
        UInt32 start = 0;
        for (UInt32 pull = 0; pull < pulls; ++pull) {
            // The last pull takes what the division leaves over: 512 frames in 3 pulls come as
            // 170, 170 and 172.
            const UInt32 slice = pull + 1 == pulls ? frames - start : frames / pulls;
            // The list is filled in anew for each pull, because the callback may have changed its
            // counts, sizes or pointers.
            list->mNumberBuffers = m_inputChannels;
            for (UInt32 c = 0; c < m_inputChannels; ++c) {
                list->mBuffers[c].mNumberChannels = 1;
                list->mBuffers[c].mDataByteSize = slice * sizeof(float);
                list->mBuffers[c].mData = m_inputStorage.data() + size_t(c) * m_maximumFrames + start;
            }
            AudioUnitRenderActionFlags pullFlags = 0;
            OSStatus pulled = m_renderCallback.inputProc(m_renderCallback.inputProcRefCon, &pullFlags, timeStamp, 0, slice, list);
            if (pulled != noErr)
                return pulled;
            // The callback may hand its own buffers; they must still be ours to read.
            if (list->mNumberBuffers != m_inputChannels)
                return kAudio_ParamError;
            for (UInt32 c = 0; c < m_inputChannels; ++c) {
                if (!list->mBuffers[c].mData || list->mBuffers[c].mDataByteSize < slice * sizeof(float))
                    return kAudio_ParamError;
                // With a single pull the callback's buffers are used in place, without a copy.
                // With several, process still needs one continuous run per channel, so each slice
                // is gathered in our storage at `start`, unless the callback wrote it there
                // already.
                if (pulls == 1)
                    m_inputPointers[c] = static_cast<float*>(list->mBuffers[c].mData);
                else if (list->mBuffers[c].mData != m_inputStorage.data() + size_t(c) * m_maximumFrames + start)
                    std::memcpy(m_inputStorage.data() + size_t(c) * m_maximumFrames + start, list->mBuffers[c].mData,
                        slice * sizeof(float));
            }
            start += slice;
        }
        input = m_inputPointers.data();
    }
    OSStatus status = process(input, m_outputPointers.data(), frames, *timeStamp);
    // Our own input buffers again for the next cycle.
    for (UInt32 c = 0; c < m_inputChannels; ++c)
        m_inputPointers[c] = m_inputStorage.data() + size_t(c) * m_maximumFrames;
    (void)flags;
    return status;
}

// Doesn't take m_lock, so it doesn't wait for property calls; the ParameterCall keeps the list in
// place instead. While the list is being replaced it fails with
// kAudioUnitErr_CannotDoInCurrentContext rather than waiting.
OSStatus UnitInstance::getParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
    AudioUnitParameterValue* outValue) const noexcept
{
    if (scope != kAudioUnitScope_Global)
        return kAudioUnitErr_InvalidScope;
    if (element != 0)
        return kAudioUnitErr_InvalidElement;
    ParameterCall call(*this);
    if (!call)
        return kAudioUnitErr_CannotDoInCurrentContext;
    auto index = parameterIndex(id);
    if (!index)
        return kAudioUnitErr_InvalidParameter;
    if (!outValue)
        return kAudio_ParamError;
    *outValue = parameterValue(*index);
    return noErr;
}

OSStatus UnitInstance::setParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
    AudioUnitParameterValue value) noexcept
{
    if (scope != kAudioUnitScope_Global)
        return kAudioUnitErr_InvalidScope;
    if (element != 0)
        return kAudioUnitErr_InvalidElement;
    ParameterCall call(*this);
    if (!call)
        return kAudioUnitErr_CannotDoInCurrentContext;
    auto index = parameterIndex(id);
    if (!index)
        return kAudioUnitErr_InvalidParameter;
    // Only this path honours the writable flag; setClassInfo stores through setParameterValue
    // directly and so restores read-only parameters as well.
    if (!(m_parameters[*index].flags & kAudioUnitParameterFlag_IsWritable))
        return kAudioUnitErr_PropertyNotWritable;
    // Stored as given, bit for bit: a unit's own ranges may be hostile.
    setParameterValue(*index, value);
    return noErr;
}

// Accepts the preset and leaves the parameter values alone. setProperty has already found the
// number in m_presets and calls this with rendering paused; a false result would make it refuse
// the preset and keep the old name and number.
bool UnitInstance::selectPreset(SInt32 number)
{
    (void)number;
    return true;
}

// Builds the state dictionary: identity codes, version, preset name and the parameter values.
// Values are keyed by decimal ID, so ID 7 is stored under "7", which keeps a saved state valid
// when the parameters change order.
foundation::Value UnitInstance::classInfo() const
{
    Dictionary parameters;
    for (size_t i = 0; i < m_parameters.size(); ++i)
        parameters.set(Value(std::to_string(m_parameters[i].identifier)), Value(parameterValue(i)));
    Dictionary info {
        {"type", m_record.description.componentType},
        {"subtype", m_record.description.componentSubType},
        {"manufacturer", m_record.description.componentManufacturer},
        {"version", m_record.version},
        {"name", m_presentPresetName},
        {"parameters", Value(parameters)},
    };
    // The unit's own entries sit at the top level beside the common keys, and restoreState is
    // given that same whole dictionary to find them in.
    for (const auto& entry : saveState())
        info.set(entry.key, entry.value);
    return Value(info);
}

// Applies a dictionary of the shape classInfo builds. setProperty calls it with m_lock held, which
// this function relies on and doesn't take itself.
OSStatus UnitInstance::setClassInfo(const foundation::Value& info)
{
    const Dictionary* dictionary = info.dictionary();
    if (!dictionary)
        return kAudioUnitErr_InvalidPropertyValue;
    // A missing key gives an empty optional, which compares unequal to any code, so a state
    // without one of the three codes is refused just like one from another unit. The version isn't
    // compared.
    auto code = [&](const char* key) { return info.find(key) ? info.find(key)->integerValue() : std::nullopt; };
    if (code("type") != int64_t(m_record.description.componentType)
        || code("subtype") != int64_t(m_record.description.componentSubType)
        || code("manufacturer") != int64_t(m_record.description.componentManufacturer))
        return kAudioUnitErr_InvalidPropertyValue;
    State before = pauseRendering();
    // The unit's own state goes first. If it is refused, the parameters, preset name and preset
    // number are left as they were.
    bool restored = restoreState(*dictionary);
    if (restored) {
        if (const Value* parameters = info.find("parameters"); parameters && parameters->dictionary()) {
            for (size_t i = 0; i < m_parameters.size(); ++i) {
                // Driven by the unit's own list: IDs it doesn't have are ignored, and parameters
                // that are missing from the state or aren't numbers keep their current value.
                const Value* value = parameters->find(std::string_view(std::to_string(m_parameters[i].identifier)));
                if (value && value->isNumber())
                    setParameterValue(i, *value->floatValue());
            }
        }
        if (const Value* name = info.find("name"); name && name->string())
            m_presentPresetName = *name->string();
        // Restored values needn't match any factory preset, so the number becomes that of a user
        // preset.
        m_presentPreset = -1;
    }
    // Reached whether or not the restore succeeded, so a refused state doesn't leave rendering
    // paused.
    resumeRendering(before);
    return restored ? noErr : kAudioUnitErr_InvalidPropertyValue;
}

} // namespace platform::audiotoolbox
