// AUAudioUnit: what the base of version-3 units keeps, and the registration of a subclass.
#include "platform/AudioToolbox/AUAudioUnit.h"

#include "platform/AudioToolbox/ComponentRegistry.h"
#include "platform/AudioToolbox/V3BridgeUnit.h"

namespace platform::audiotoolbox {

using foundation::Dictionary;
using foundation::Value;

namespace {

// Holds the state that a version-3 unit shares with its subclasses and publishes the subclass as a
// component. Saved state is a dictionary of the unit's three codes, a preset name and parameter
// values keyed by address; fullState() writes it and setFullState() reads it back through the same
// tree. Rendering is only prepared here, by checking the buses' rates and setting a flag. Setters
// for the tree, the latency and the full state bracket their change between a will and a did
// announcement.
Error formatError(std::string message)
{
    return Error {"AUAudioUnit", int64_t(kAudioUnitErr_FormatNotSupported), std::move(message)};
}

} // namespace

AudioStreamBasicDescription standardFormat(double sampleRate, UInt32 channels)
{
    return floatNonInterleavedFormat(sampleRate, channels);
}

// Both checks come before the store, so a refused format leaves the bus as it was. With the
// default maximum of 64, 64 channels pass and 65 fail.
Result<void> AUAudioUnitBus::setFormat(const AudioStreamBasicDescription& format)
{
    if (format.mChannelsPerFrame > m_maximumChannelCount)
        return formatError("more channels than the bus takes");
    // Written as a negated comparison so that a NaN sample rate is refused along with zero and
    // negative ones.
    if (format.mFormatID != kFourCC("lpcm") || format.mBitsPerChannel != 32 || !(format.mSampleRate > 0))
        return formatError("not a 32-bit float format");
    m_format = format;
    return {};
}

AUAudioUnit::AUAudioUnit(const AudioComponentDescription& description) : m_description(description)
{
    setRegisteringClass("AUAudioUnit");
    registerKey("parameterTree", [this] { return observation::AnyValue(m_parameterTree); }, nullptr, false);
    // Calls the virtual fullState() when the key is read, so a subclass's override supplies the
    // value.
    registerKey("fullState", [this] { return observation::AnyValue(fullState()); }, nullptr, false);
    registerKey("latency", [this] { return observation::AnyValue(m_latency); }, nullptr, false);
}

AUAudioUnit::~AUAudioUnit() = default;

// The first bus sets the rate and later ones, inputs before outputs, must equal it exactly: 44100,
// 44100, 48000 fails at the third. A unit without buses succeeds. On failure the allocated flag
// keeps its earlier value.
Result<void> AUAudioUnit::allocateRenderResources()
{
    std::optional<double> rate;
    for (const auto* list : {&inputBusses(), &outputBusses()}) {
        for (const auto& bus : *list) {
            if (rate && *rate != bus->format().mSampleRate)
                return formatError("the buses' rates differ");
            rate = bus->format().mSampleRate;
        }
    }
    m_allocated = true;
    return {};
}

void AUAudioUnit::deallocateRenderResources()
{
    m_allocated = false;
}

Value AUAudioUnit::fullState() const
{
    Dictionary parameters;
    if (m_parameterTree) {
        // Values are keyed by the address in decimal, so address 7 is stored under "7";
        // setFullState() must build its keys the same way.
        for (const auto& parameter : m_parameterTree->allParameters())
            parameters.set(Value(std::to_string(parameter->address())), Value(parameter->value()));
    }
    return Value(Dictionary {
        {"type", m_description.componentType},
        {"subtype", m_description.componentSubType},
        {"manufacturer", m_description.componentManufacturer},
        {"name", m_currentPreset ? m_currentPreset->name : std::string("Untitled")},
        {"data", Value(parameters)},
    });
}

bool AUAudioUnit::setFullState(const Value& state)
{
    // A missing or non-integer code becomes nullopt, which equals no code, so incomplete state is
    // refused before observers hear anything.
    auto code = [&](const char* key) { return state.find(key) ? state.find(key)->integerValue() : std::nullopt; };
    if (code("type") != int64_t(m_description.componentType) || code("subtype") != int64_t(m_description.componentSubType)
        || code("manufacturer") != int64_t(m_description.componentManufacturer))
        return false;
    willChangeValueForKey("fullState");
    if (const Value* data = state.find("data"); data && data->dictionary() && m_parameterTree) {
        for (const auto& parameter : m_parameterTree->allParameters()) {
            // Parameters absent from the data, or stored as something other than a number, keep
            // their present values.
            const Value* value = data->find(std::string_view(std::to_string(parameter->address())));
            if (value && value->isNumber())
                parameter->setValue(*value->floatValue());
        }
    }
    if (const Value* name = state.find("name"); name && name->string())
        m_currentPreset = AUAudioUnitPreset {-1, *name->string()};
    didChangeValueForKey("fullState");
    return true;
}

void AUAudioUnit::setCurrentPreset(std::optional<AUAudioUnitPreset> preset)
{
    // Runs before the store, so a subclass that asks for currentPreset() in selectFactoryPreset()
    // still sees the old one. An empty preset or a negative number changes no parameters here.
    if (preset && preset->number >= 0)
        selectFactoryPreset(preset->number);
    m_currentPreset = std::move(preset);
}

void AUAudioUnit::setParameterTree(std::shared_ptr<AUParameterTree> tree)
{
    willChangeValueForKey("parameterTree");
    m_parameterTree = std::move(tree);
    didChangeValueForKey("parameterTree");
}

void AUAudioUnit::setLatency(double seconds)
{
    willChangeValueForKey("latency");
    m_latency = seconds;
    didChangeValueForKey("latency");
}

AudioComponent AUAudioUnit::registerSubclass(Factory factory, const AudioComponentDescription& description,
    std::string name, UInt32 version)
{
    auto registry = ComponentRegistry::current();
    AudioComponentDescription exact = description;
    exact.componentFlagsMask = 0;
    // The three codes alone decide whether a description is taken; two that differ just in their
    // flags still clash.
    for (AudioComponent c : registry->components()) {
        const auto& d = c->description;
        if (d.componentType == exact.componentType && d.componentSubType == exact.componentSubType
            && d.componentManufacturer == exact.componentManufacturer)
            return nullptr;
    }
    ComponentRecord record;
    record.description = exact;
    record.name = std::move(name);
    record.version = version;
    record.factory = makeV3BridgeFactory(std::move(factory));
    return registry->registerComponent(std::move(record));
}

} // namespace platform::audiotoolbox
