// VLAUWireTypes: the keyed forms of registration, initial state, window state, sizing policy and editor window.
#include "VLAUWireTypes.h"

#include "NSBundle+VLAU.h"
#include "VLAUDescriptor.h"
#include "VLAUHelpers.h"
#include "VLAUInstanceConfig.h"

#include "platform/Foundation/Array.h"
#include "platform/Foundation/Data.h"
#include "platform/Foundation/Format.h"
#include "platform/Foundation/JSON.h"

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>

using platform::audiotoolbox::AUAudioUnitPreset;
using platform::audiotoolbox::AUParameter;
using platform::audiotoolbox::AUParameterGroup;
using platform::audiotoolbox::AUParameterTree;
using platform::foundation::Array;
using platform::foundation::Data;
using platform::foundation::Dictionary;
using platform::foundation::JSON;
using platform::foundation::Value;

namespace {

// Gives the classes that cross between the application and the unit host their two halves:
// encodeWithCoder writes fields through the keyed encoder, and initWithCoder checks them and
// builds the object. Each half must use the same key strings as the other. Decoding answers null
// when a field the object cannot do without is missing or malformed, and falls back to a default
// for the rest. Parameter values and group names cross as JSON text inside data fields, while the
// parameter tree and presets are nested dictionaries with readers of their own. A registration
// guards its uuid and cached native flag with a mutex.
std::string portNameFor(const std::string& uid)
{
    // With bundle identifier "com.example.app" and uid "42" this gives
    // "com.example.app.farunit.42"; without an identifier it gives ".farunit.42".
    return VLAUMainBundleIdentifier().value_or("") + ".farunit." + uid;
}

// Adds the class name to the descriptor's own fields, because decodeArchive in initWithCoder takes
// the nested object only when "$class" matches. A descriptor that does not encode to a dictionary
// yields one holding the class name alone.
Value descriptorArchive(const VLAUDescriptor& descriptor)
{
    Value fields = descriptor.encodeWithCoder();
    Dictionary archive = fields.dictionary() ? *fields.dictionary() : Dictionary();
    archive.set(Value("$class"), Value("VLAUDescriptor"));
    return Value(std::move(archive));
}

} // namespace

// Members are initialised in the order the class declares them, not the order of this list, so
// m_remotePortName has to be declared before m_uuid: portNameFor reads `uid`, which m_uuid then
// moves from.
VLAURegistration::VLAURegistration(std::shared_ptr<VLAUDescriptor> descriptor, std::string uid, bool liveParameters)
    : m_descriptor(std::move(descriptor)), m_remotePortName(portNameFor(uid)), m_liveParameters(liveParameters),
      m_uuid(std::move(uid))
{
}

VLAURegistration::VLAURegistration(const VLAUInstanceConfig& config)
    : VLAURegistration(config.descriptor(), config.uid(), config.liveParameters())
{
}

// The Decoded tag selects this constructor, which keeps the port name as it was sent. Deriving it
// again would use the bundle identifier of the decoding process, which may differ from the
// sender's.
VLAURegistration::VLAURegistration(Decoded, std::shared_ptr<VLAUDescriptor> descriptor, std::string uuid,
    std::string remotePortName, bool liveParameters)
    : m_descriptor(std::move(descriptor)), m_remotePortName(std::move(remotePortName)),
      m_liveParameters(liveParameters), m_uuid(std::move(uuid))
{
}

bool VLAURegistration::isNative() const
{
    std::lock_guard lock(m_mutex);
    // The descriptor is asked on first use only and the answer is kept. A value given to
    // setIsNative earlier wins, and without a descriptor the answer is false.
    if (!m_isNative)
        m_isNative = m_descriptor && m_descriptor->isSupportedOnCurrentArchitecture();
    return *m_isNative;
}

void VLAURegistration::setIsNative(bool native)
{
    std::lock_guard lock(m_mutex);
    m_isNative = native;
}

// Returns a copy made under the lock, so the caller holds no reference into a string that setUuid
// may replace.
std::string VLAURegistration::uuid() const
{
    std::lock_guard lock(m_mutex);
    return m_uuid;
}

void VLAURegistration::setUuid(std::string uuid)
{
    std::lock_guard lock(m_mutex);
    m_uuid = std::move(uuid);
}

std::string VLAURegistration::visualizerTapPortName() const
{
    return VLAUVisualizerTapPortName(uuid());
}

// Follows the current uuid, so changing it while the registration sits in a hashed container would
// leave it in the wrong bucket.
size_t VLAURegistration::hash() const
{
    return std::hash<std::string>()(uuid());
}

std::string VLAURegistration::description() const
{
    return platform::foundation::format("<VLAURegistration: %p><", static_cast<const void*>(this)) + uuid() + "> "
        + (m_descriptor ? m_descriptor->name() + " " + m_descriptor->uid() : std::string("(null) (null)"))
        + " liveParameters=" + (m_liveParameters ? "true" : "false");
}

VLAUKeyedArchive VLAURegistration::encodeWithCoder() const
{
    VLAUKeyedEncoder coder(kClassName);
    // An absent descriptor leaves the field out, and initWithCoder refuses such an archive.
    if (m_descriptor)
        coder.encodeObject("descriptor", descriptorArchive(*m_descriptor));
    coder.encodeObject("uuid", Value(uuid()));
    coder.encodeObject("remotePortName", Value(m_remotePortName));
    coder.encodeBool("liveParameters", m_liveParameters);
    return std::move(coder).finish();
}

std::shared_ptr<VLAURegistration> VLAURegistration::initWithCoder(const VLAUKeyedArchive& archive)
{
    auto coder = VLAUKeyedDecoder::forClass(archive, kClassName);
    if (!coder)
        return nullptr;
    // The host creates a unit and registers a port for what it reads here, so
    // a registration without either is refused rather than taken half-made.
    auto descriptorField = coder->decodeArchive("descriptor", "VLAUDescriptor");
    const Value* uuid = coder->decodeObjectOfClasses("uuid", {"NSString"});
    // Naming NSString alone means a non-null result is a string, so string() can be dereferenced
    // without a further check.
    if (!descriptorField || !uuid || uuid->string()->empty())
        return nullptr;
    auto descriptor = VLAUDescriptor::initWithCoder(descriptorField->root);
    if (!descriptor)
        return nullptr;
    // Unlike the uuid, the port name may be missing; it then reads as empty.
    const Value* portName = coder->decodeObjectOfClasses("remotePortName", {"NSString"});
    return std::shared_ptr<VLAURegistration>(new VLAURegistration(Decoded {}, std::move(descriptor), *uuid->string(),
        portName ? *portName->string() : std::string(), coder->decodeBool("liveParameters")));
}

// The value maps.

namespace {

// Writes a flat array of alternating addresses and values, because keys of a JSON object can only
// be strings: {1: 0.5, 7: 2} becomes [1, 0.5, 7, 2].
template<typename Map, typename Write> std::string mapJSON(const Map& map, Write write)
{
    Array items;
    for (const auto& [key, value] : map) {
        items.append(Value(key));
        items.append(write(value));
    }
    auto text = JSON::write(Value(std::move(items)));
    // The maps hold finite numbers and strings only, which always write.
    if (!text)
        std::abort();
    return *text;
}

// All or nothing: one bad address or value empties the whole result instead of leaving a partly
// filled map. The caller cannot tell this from a map that was sent empty.
template<typename Map, typename Read> Map mapFromJSON(std::string_view text, Read read)
{
    auto value = JSON::read(text);
    const Array* items = value ? value->array() : nullptr;
    // Addresses and values come in pairs, so an odd count means the text is not one of these maps.
    if (!items || items->size() % 2 != 0)
        return {};
    Map map;
    for (size_t index = 0; index < items->size(); index += 2) {
        const Value& key = (*items)[index];
        // A floating-point address is refused rather than truncated, and so is one that does not
        // fit 32 bits: 4294967295 passes, 4294967296 does not.
        auto address = key.isNumber() && !key.number()->isFloatingPoint() ? key.integerValue() : std::nullopt;
        if (!address || *address < 0 || *address > int64_t(std::numeric_limits<uint32_t>::max()))
            return {};
        auto item = read((*items)[index + 1]);
        if (!item)
            return {};
        // If an address appears twice, the later value wins.
        map[uint32_t(*address)] = std::move(*item);
    }
    return map;
}

// JSON has no form for NaN or infinity, and mapJSON aborts when writing fails, so the initial
// state's constructor passes both value maps through here; such values become 0.
VLAUParameterValues finiteValues(const VLAUParameterValues& values)
{
    VLAUParameterValues finite;
    for (const auto& [address, value] : values)
        finite[address] = std::isfinite(value) ? value : 0.0f;
    return finite;
}

} // namespace

// The values must already be finite, as VLAUInitialState keeps them. Widening a float to double is
// exact, so nothing is lost before the text is written.
std::string VLAUParameterValuesJSON(const VLAUParameterValues& values)
{
    return mapJSON(values, [](float value) { return Value(double(value)); });
}

std::string VLAUParameterGroupNamesJSON(const VLAUParameterGroupNames& names)
{
    return mapJSON(names, [](const std::string& name) { return Value(name); });
}

VLAUParameterValues VLAUParameterValuesFromJSON(std::string_view text)
{
    return mapFromJSON<VLAUParameterValues>(text, [](const Value& value) -> std::optional<float> {
        // Anything but a number, null included, makes mapFromJSON drop the whole map.
        if (!value.isNumber())
            return std::nullopt;
        return value.floatValue();
    });
}

VLAUParameterGroupNames VLAUParameterGroupNamesFromJSON(std::string_view text)
{
    return mapFromJSON<VLAUParameterGroupNames>(text, [](const Value& value) -> std::optional<std::string> {
        if (!value.string())
            return std::nullopt;
        return *value.string();
    });
}

// The parameter tree and presets.

namespace {

// The limit for one tree, counting ungrouped and grouped parameters together.
constexpr size_t kMaximumParameters = 65536;

// Writes each key that parameterFromArchive demands, including the two arrays when they are empty.
// A current value that is not finite is sent as 0, since the reader refuses such a number and with
// it the whole tree.
Value parameterArchive(const AUParameter& parameter)
{
    Array strings;
    for (const auto& text : parameter.valueStrings())
        strings.append(Value(text));
    Array dependents;
    for (auto address : parameter.dependentParameters())
        dependents.append(Value(uint64_t(address)));
    return Value(Dictionary {
        {"identifier", Value(parameter.identifier())},
        {"displayName", Value(parameter.displayName())},
        {"address", Value(uint64_t(parameter.address()))},
        {"minValue", Value(double(parameter.minValue()))},
        {"maxValue", Value(double(parameter.maxValue()))},
        {"unit", Value(uint64_t(parameter.unit()))},
        {"unitName", Value(parameter.unitName())},
        {"flags", Value(uint64_t(parameter.flags()))},
        {"valueStrings", Value(std::move(strings))},
        {"dependentParameters", Value(std::move(dependents))},
        {"value", Value(double(std::isfinite(parameter.value()) ? parameter.value() : 0.0f))},
    });
}

std::optional<std::string> stringField(const Value& archive, const char* key)
{
    const Value* value = archive.find(key);
    if (!value || !value->string())
        return std::nullopt;
    return *value->string();
}

std::optional<uint64_t> unsignedField(const Value& archive, const char* key, uint64_t maximum)
{
    const Value* value = archive.find(key);
    // Whole numbers only: a floating-point value is refused rather than rounded.
    auto number = value && value->isNumber() && !value->number()->isFloatingPoint() ? value->integerValue() : std::nullopt;
    if (!number || *number < 0 || uint64_t(*number) > maximum)
        return std::nullopt;
    return uint64_t(*number);
}

std::optional<float> finiteField(const Value& archive, const char* key)
{
    const Value* value = archive.find(key);
    auto number = value && value->isNumber() ? value->doubleValue() : std::nullopt;
    // Tested after narrowing to float, because a number such as 1e300 is finite as a double but
    // does not fit a float.
    if (!number || !std::isfinite(float(*number)))
        return std::nullopt;
    return float(*number);
}

std::shared_ptr<AUParameter> parameterFromArchive(const Value& archive)
{
    auto identifier = stringField(archive, "identifier");
    auto name = stringField(archive, "displayName");
    // The limit is the largest signed 64-bit number, 2^63 - 1.
    auto address = unsignedField(archive, "address", std::numeric_limits<uint64_t>::max() >> 1);
    auto minimum = finiteField(archive, "minValue");
    auto maximum = finiteField(archive, "maxValue");
    auto unit = unsignedField(archive, "unit", std::numeric_limits<uint32_t>::max());
    auto unitName = stringField(archive, "unitName");
    auto flags = unsignedField(archive, "flags", std::numeric_limits<uint32_t>::max());
    auto value = finiteField(archive, "value");
    const Value* strings = archive.find("valueStrings");
    const Value* dependents = archive.find("dependentParameters");
    // No field has a default here: one that is missing or of the wrong kind refuses the parameter,
    // and VLAUParameterTreeFromArchive then refuses the tree.
    if (!identifier || !name || !address || !minimum || !maximum || !unit || !unitName || !flags || !value
        || !strings || !strings->array() || !dependents || !dependents->array())
        return nullptr;
    std::vector<std::string> valueStrings;
    for (const Value& text : *strings->array()) {
        if (!text.string())
            return nullptr;
        valueStrings.push_back(*text.string());
    }
    std::vector<uint64_t> dependentAddresses;
    for (const Value& item : *dependents->array()) {
        // Dependent addresses follow the same rule as the parameter's own: whole and not negative.
        // One bad entry refuses the parameter.
        auto number = item.isNumber() && !item.number()->isFloatingPoint() ? item.integerValue() : std::nullopt;
        if (!number || *number < 0)
            return nullptr;
        dependentAddresses.push_back(uint64_t(*number));
    }
    auto parameter = AUParameterTree::createParameter(*identifier, *name, *address, *minimum, *maximum,
        AudioUnitParameterUnit(*unit), *unitName,
        AudioUnitParameterOptions(*flags), std::move(valueStrings),
        std::move(dependentAddresses));
    // The current value is not among the arguments of createParameter, so it is set once the
    // parameter exists.
    parameter->setValueQuietly(*value);
    return parameter;
}

} // namespace

// Walks the parameters in tree order and collects runs that share a group. For a without a group,
// b and c in G, and d in H, it writes a as ungrouped, then G with b and c, then H with d. A
// group's parameters are expected to be adjacent, because each new run starts another entry, and a
// group without parameters is not written.
Value VLAUParameterTreeArchive(const AUParameterTree& tree)
{
    Array ungrouped;
    Array groups;
    const AUParameterGroup* current = nullptr;
    Array currentParameters;
    // Ends the current run, if there is one, and starts an empty list; the reset is needed because
    // the old list has been moved from.
    auto closeGroup = [&] {
        if (current)
            groups.append(Value(Dictionary {{"identifier", Value(current->identifier)},
                {"displayName", Value(current->name)}, {"parameters", Value(std::move(currentParameters))}}));
        currentParameters = Array();
    };
    for (const auto& parameter : tree.allParameters()) {
        const AUParameterGroup* group = tree.groupOf(parameter->address());
        if (!group) {
            ungrouped.append(parameterArchive(*parameter));
            // An ungrouped parameter does not end the run, so the same group can continue after
            // it.
            continue;
        }
        // Groups are told apart by address, not by identifier.
        if (group != current) {
            closeGroup();
            current = group;
        }
        currentParameters.append(parameterArchive(*parameter));
    }
    // The last run has no following group to close it.
    closeGroup();
    return Value(Dictionary {{"$class", Value("AUParameterTree")}, {"parameters", Value(std::move(ungrouped))},
        {"groups", Value(std::move(groups))}});
}

std::shared_ptr<AUParameterTree> VLAUParameterTreeFromArchive(const Value& archive)
{
    const Value* name = archive.find("$class");
    const Value* parameters = archive.find("parameters");
    const Value* groups = archive.find("groups");
    if (!name || !name->string() || *name->string() != "AUParameterTree" || !parameters || !parameters->array()
        || !groups || !groups->array())
        return nullptr;
    // Shared by every call of readList, so the limit holds for the tree as a whole and not for
    // each group.
    size_t count = 0;
    auto readList = [&](const Array& list, std::vector<std::shared_ptr<AUParameter>>& out) {
        for (const Value& item : list) {
            // Counted before the item is decoded, so an oversized list stops at the limit without
            // building more parameters.
            if (++count > kMaximumParameters)
                return false;
            auto parameter = parameterFromArchive(item);
            if (!parameter)
                return false;
            out.push_back(std::move(parameter));
        }
        return true;
    };
    std::vector<std::shared_ptr<AUParameter>> children;
    if (!readList(*parameters->array(), children))
        return nullptr;
    std::vector<AUParameterGroup> treeGroups;
    for (const Value& group : *groups->array()) {
        auto identifier = stringField(group, "identifier");
        auto groupName = stringField(group, "displayName");
        const Value* members = group.find("parameters");
        AUParameterGroup made {identifier.value_or(""), groupName.value_or(""), {}};
        // readList stands last so that it runs only once `members` is known to be an array. It
        // fills the new group directly, and a failure discards the group together with the tree.
        if (!identifier || !groupName || !members || !members->array() || !readList(*members->array(), made.parameters))
            return nullptr;
        treeGroups.push_back(std::move(made));
    }
    return AUParameterTree::createTree(std::move(children), std::move(treeGroups));
}

// Carries its own "$class" because presets are stored as items of an array, not as nested
// archives, and VLAUPresetFromArchive checks the name itself.
Value VLAUPresetArchive(const AUAudioUnitPreset& preset)
{
    return Value(Dictionary {{"$class", Value("AUAudioUnitPreset")}, {"number", Value(preset.number)},
        {"name", Value(preset.name)}});
}

std::optional<AUAudioUnitPreset> VLAUPresetFromArchive(const Value& archive)
{
    const Value* name = archive.find("$class");
    const Value* number = archive.find("number");
    auto presetName = stringField(archive, "name");
    // Negative numbers pass, as AudioToolbox gives user presets numbers below zero; a
    // floating-point number does not.
    auto presetNumber = number && number->isNumber() && !number->number()->isFloatingPoint() ? number->integerValue() : std::nullopt;
    if (!name || !name->string() || *name->string() != "AUAudioUnitPreset" || !presetNumber || !presetName)
        return std::nullopt;
    return AUAudioUnitPreset {*presetNumber, *presetName};
}

// The initial state.

VLAUInitialState::VLAUInitialState(platform::xpc::Endpoint endpoint, double latency,
    std::shared_ptr<AUParameterTree> parameterTree, std::string remotePort,
    const VLAUParameterValues& defaultParameterValues, const VLAUParameterValues& initialParameterValues,
    VLAUParameterGroupNames parameterGroupNames, Dictionary settings, std::vector<AUAudioUnitPreset> factoryPresets)
    : endpoint(std::move(endpoint)), latency(latency), parameterTree(std::move(parameterTree)),
      remotePortName(std::move(remotePort)), settings(std::move(settings)), factoryPresets(std::move(factoryPresets)),
      m_defaultParameterValues(finiteValues(defaultParameterValues)),
      m_initialParameterValues(finiteValues(initialParameterValues)),
      m_parameterGroupNames(std::move(parameterGroupNames))
{
}

namespace {

Value jsonData(const std::string& text)
{
    return Value(Data(std::vector<uint8_t>(text.begin(), text.end())));
}

// A missing or non-data field gives an empty text, from which the map readers make an empty map,
// so absent maps do not refuse the state.
std::string_view dataText(const Value* value)
{
    if (!value || !value->data())
        return {};
    const auto bytes = value->data()->bytes();
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

} // namespace

VLAUKeyedArchive VLAUInitialState::encodeWithCoder() const
{
    VLAUKeyedEncoder coder(kClassName);
    coder.encodeObject("remotePort", Value(remotePortName));
    coder.encodeEndpoint("endpoint", endpoint);
    coder.encodeDouble("latency", latency);
    // The field is left out when there is no tree, but initWithCoder requires one, so a state
    // without a tree can be encoded and not decoded.
    if (parameterTree)
        coder.encodeObject("parameterTree", VLAUParameterTreeArchive(*parameterTree));
    coder.encodeObject("defaultParameterValues", jsonData(VLAUParameterValuesJSON(m_defaultParameterValues)));
    coder.encodeObject("initialParameterValues", jsonData(VLAUParameterValuesJSON(m_initialParameterValues)));
    coder.encodeObject("parameterGroupNames", jsonData(VLAUParameterGroupNamesJSON(m_parameterGroupNames)));
    coder.encodeObject("settings", Value(settings));
    Array presets;
    for (const auto& preset : factoryPresets)
        presets.append(VLAUPresetArchive(preset));
    coder.encodeObject("factoryPresets", Value(std::move(presets)));
    coder.encodeBool("joinsRenderWorkgroup", joinsRenderWorkgroup);
    coder.encodeBool("answersLatency", answersLatency);
    coder.encodeBool("rendersOverSharedMemory", rendersOverSharedMemory);
    // Left out when unset, so that the decoded state also has none instead of an empty dictionary.
    if (configurationInfo)
        coder.encodeObject("configurationInfo", Value(*configurationInfo));
    return std::move(coder).finish();
}

std::shared_ptr<VLAUInitialState> VLAUInitialState::initWithCoder(const VLAUKeyedArchive& archive)
{
    auto coder = VLAUKeyedDecoder::forClass(archive, kClassName);
    if (!coder)
        return nullptr;
    const Value* remotePort = coder->decodeObjectOfClasses("remotePort", {"NSString"});
    auto endpoint = coder->decodeEndpoint("endpoint");
    // Read straight from the root instead of by a list of classes, because the tree has a reader
    // that checks its fields one by one. The presets below are taken the same way.
    const Value* treeField = archive.root.find("parameterTree");
    auto tree = treeField ? VLAUParameterTreeFromArchive(*treeField) : nullptr;
    const Value* presetsField = archive.root.find("factoryPresets");
    // The state is refused without a port name, an endpoint, a readable tree and a list of
    // presets. The list may be empty, but one malformed preset refuses the state as well.
    if (!remotePort || !endpoint || !tree || !presetsField || !presetsField->array())
        return nullptr;
    std::vector<AUAudioUnitPreset> presets;
    for (const Value& item : *presetsField->array()) {
        auto preset = VLAUPresetFromArchive(item);
        if (!preset)
            return nullptr;
        presets.push_back(std::move(*preset));
    }
    // The classes apply to everything inside, keys included. A single URL anywhere in the settings
    // makes the whole field read as missing, and the state then gets an empty dictionary.
    const Value* settings
        = coder->decodeObjectOfClasses("settings", {"NSDictionary", "NSArray", "NSNumber", "NSData", "NSString", "NSDate"});
    // Goes through the public constructor, so the received value maps are made finite again. A
    // missing latency reads as 0.
    auto state = std::make_shared<VLAUInitialState>(*endpoint, coder->decodeDouble("latency"), std::move(tree),
        *remotePort->string(),
        VLAUParameterValuesFromJSON(dataText(coder->decodeObjectOfClasses("defaultParameterValues", {"NSData"}))),
        VLAUParameterValuesFromJSON(dataText(coder->decodeObjectOfClasses("initialParameterValues", {"NSData"}))),
        VLAUParameterGroupNamesFromJSON(dataText(coder->decodeObjectOfClasses("parameterGroupNames", {"NSData"}))),
        settings && settings->dictionary() ? *settings->dictionary() : Dictionary(), std::move(presets));
    // These three read as false when the archive lacks them, so a sender that does not write them
    // leaves the features off.
    state->joinsRenderWorkgroup = coder->decodeBool("joinsRenderWorkgroup");
    state->answersLatency = coder->decodeBool("answersLatency");
    state->rendersOverSharedMemory = coder->decodeBool("rendersOverSharedMemory");
    // Unlike the settings, this allows URLs but not dates. A field that does not fit leaves
    // configurationInfo unset.
    const Value* info = coder->decodeObjectOfClasses(
        "configurationInfo", {"NSDictionary", "NSArray", "NSNumber", "NSString", "NSData", "NSURL"});
    if (info && info->dictionary())
        state->configurationInfo = *info->dictionary();
    return state;
}

// The editor's window.

VLAUKeyedArchive VLAUClientWindowState::encodeWithCoder() const
{
    VLAUKeyedEncoder coder(kClassName);
    coder.encodeRect("frame", frame);
    coder.encodeBool("isLocked", isLocked);
    return std::move(coder).finish();
}

std::shared_ptr<VLAUClientWindowState> VLAUClientWindowState::initWithCoder(const VLAUKeyedArchive& archive)
{
    auto coder = VLAUKeyedDecoder::forClass(archive, kClassName);
    if (!coder)
        return nullptr;
    // A missing or unreadable frame becomes the zero rectangle and a missing lock flag reads as
    // false; only a wrong class name refuses the state.
    return std::make_shared<VLAUClientWindowState>(coder->decodeRect("frame").value_or(CGRect {}), coder->decodeBool("isLocked"));
}

CGSize VLAUViewSizingPolicy::unlimitedSize()
{
    // The largest finite double stands for no limit because decodeSize refuses infinity. At
    // seventeen digits it is written as 1.7976931348623157e+308 and reads back exactly.
    return CGSize {DBL_MAX, DBL_MAX};
}

// Used when a window's state arrives without a readable policy: no resizing by any route, with
// sizes from zero upwards.
VLAUViewSizingPolicy VLAUViewSizingPolicy::fallback()
{
    return VLAUViewSizingPolicy(false, false, CGSize {}, unlimitedSize(), false);
}

VLAUViewSizingPolicy::VLAUViewSizingPolicy(bool canResizeHorizontally, bool canResizeVertically, CGSize minimumSize,
    CGSize maximumSize, bool resizesFromCorner)
    : canResizeHorizontally(canResizeHorizontally), canResizeVertically(canResizeVertically), minimumSize(minimumSize),
      maximumSize(maximumSize), resizesFromCorner(resizesFromCorner)
{
}

VLAUKeyedArchive VLAUViewSizingPolicy::encodeWithCoder() const
{
    VLAUKeyedEncoder coder(kClassName);
    coder.encodeBool("canResizeHorizontally", canResizeHorizontally);
    coder.encodeBool("canResizeVertically", canResizeVertically);
    coder.encodeSize("minimumSize", minimumSize);
    coder.encodeSize("maximumSize", maximumSize);
    coder.encodeBool("resizesFromCorner", resizesFromCorner);
    return std::move(coder).finish();
}

std::shared_ptr<VLAUViewSizingPolicy> VLAUViewSizingPolicy::initWithCoder(const VLAUKeyedArchive& archive)
{
    auto coder = VLAUKeyedDecoder::forClass(archive, kClassName);
    if (!coder)
        return nullptr;
    bool horizontally = coder->decodeBool("canResizeHorizontally");
    bool vertically = coder->decodeBool("canResizeVertically");
    // An archive without this key gets a derived value: true when neither axis can be resized,
    // false as soon as one can. A key that is present counts even when it holds false.
    bool fromCorner = coder->containsValueForKey("resizesFromCorner") ? coder->decodeBool("resizesFromCorner")
                                                                      : !horizontally && !vertically;
    // A missing minimum becomes zero and a missing maximum becomes unlimited, so an absent size
    // sets no constraint.
    return std::make_shared<VLAUViewSizingPolicy>(horizontally, vertically,
        coder->decodeSize("minimumSize").value_or(CGSize {}), coder->decodeSize("maximumSize").value_or(unlimitedSize()),
        fromCorner);
}

VLAUKeyedArchive VLAUServiceWindowInitialState::encodeWithCoder() const
{
    VLAUKeyedEncoder coder(kClassName);
    // The two endpoints take positions 0 and 1 in the archive's list. The sizing policy adds none
    // of its own.
    coder.encodeEndpoint("endpoint", endpoint);
    coder.encodeEndpoint("remoteViewEndpoint", remoteViewEndpoint);
    coder.encodeRect("frame", frame);
    coder.encodeArchive("sizingPolicy", sizingPolicy.encodeWithCoder());
    return std::move(coder).finish();
}

std::shared_ptr<VLAUServiceWindowInitialState> VLAUServiceWindowInitialState::initWithCoder(const VLAUKeyedArchive& archive)
{
    auto coder = VLAUKeyedDecoder::forClass(archive, kClassName);
    if (!coder)
        return nullptr;
    auto endpoint = coder->decodeEndpoint("endpoint");
    auto remoteViewEndpoint = coder->decodeEndpoint("remoteViewEndpoint");
    // Both connections are required, whereas the frame and the sizing policy have fallbacks.
    if (!endpoint || !remoteViewEndpoint)
        return nullptr;
    auto policyArchive = coder->decodeArchive("sizingPolicy", VLAUViewSizingPolicy::kClassName);
    // A policy that is missing or of another class does not refuse the window; fallback() takes
    // its place.
    auto policy = policyArchive ? VLAUViewSizingPolicy::initWithCoder(*policyArchive) : nullptr;
    return std::make_shared<VLAUServiceWindowInitialState>(coder->decodeRect("frame").value_or(CGRect {}), *endpoint,
        *remoteViewEndpoint, policy ? *policy : VLAUViewSizingPolicy::fallback());
}
