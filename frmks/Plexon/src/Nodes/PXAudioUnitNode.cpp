/*
 * Keeps an Audio Unit instance and the graph node that stores its settings in step, and offers the
 * unit's parameters under text keys. auInstance makes the instance on first use and hooks up three
 * observers, which all run _updateGraphNode to copy the instance's state into the graph node and
 * commit the model. In the other direction PXNode restores a preset or plist into the graph node
 * first, and _updateAU then pushes the settings to the instance. Key paths that name no parameter
 * fall to PXNode.
 */
#include "PXAudioUnitNode.h"

#include <charconv>
#include <cstring>

#include "VLAUHelpers.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Strings.h"
#include "platform/Foundation/UUID.h"

using platform::foundation::Dictionary;
using Value = platform::foundation::Value;

namespace {

constexpr std::string_view kParameterKeyPrefix = "__paramID__";

// A UTF-8 text of the 52-byte C name up to its first zero byte; none without one.
std::optional<std::string> cName(const AudioUnitParameterInfo& info)
{
    // The search stops at the end of the array, so a name that fills every byte is not read past
    // its end.
    const void* end = std::memchr(info.name, 0, sizeof info.name);
    if (end == nullptr)
        return std::nullopt;
    std::string text(info.name, static_cast<const char*>(end));
    if (!platform::foundation::isValidUTF8(text))
        return std::nullopt;
    return text;
}

std::string parameterName(const AudioUnitParameterInfo& info)
{
    // With the flag set the C name is not consulted at all: a missing CF string gives "parameter".
    if (info.flags & kAudioUnitParameterFlag_HasCFNameString)
        return info.cfNameString && info.cfNameString->string() ? *info.cfNameString->string() : std::string("parameter");
    return cName(info).value_or("parameter");
}

} // namespace

std::string AudioUnitKeyForParameterID(AudioUnitParameterID identifier)
{
    // The cast keeps the bits, so identifier 4294967295 becomes "__paramID__-1" and
    // AudioUnitParameterIDFromKey turns -1 back into 4294967295.
    return std::string(kParameterKeyPrefix) + std::to_string(static_cast<int32_t>(identifier));
}

std::optional<AudioUnitParameterID> AudioUnitParameterIDFromKey(const std::string& key)
{
    if (!key.starts_with(kParameterKeyPrefix))
        return std::nullopt;
    const char* first = key.data() + kParameterKeyPrefix.size();
    const char* last = key.data() + key.size();
    // from_chars takes a minus sign but no plus, so one leading plus is skipped by hand.
    if (first != last && *first == '+')
        ++first;
    int32_t identifier = 0;
    auto [end, error] = std::from_chars(first, last, identifier);
    // Text after the number ("12x"), no number at all, and a number beyond 32 signed bits
    // (2147483648) are all refused.
    if (error != std::errc() || end != last || first == last)
        return std::nullopt;
    return static_cast<AudioUnitParameterID>(identifier);
}

std::string PXAudioUnitParameterUnitText(const AudioUnitParameterInfo& info)
{
    switch (info.unit) {
    case 3:
    case 16:
        return "%";
    case 4:
        return "Seconds";
    case 5:
        return "Samples";
    case 6:
    case 15:
        return "Degrees";
    case 7:
        return "Rate";
    case 8:
        return "Hertz";
    case 9:
    case 20:
        return "Cents";
    case 10:
        return "Semi Tones";
    case 11:
        return "MIDI Note #";
    case 12:
    case 27:
        return "MIDI Ctrl #";
    case 13:
        return "dB";
    case 14:
    case 17:
        return "Gain";
    case 18:
        return "L/R";
    case 19:
        return "Meters";
    case 21:
        return "Octaves";
    case 22:
        return "BPM";
    case 23:
        return "Beats";
    case 24:
        return "ms";
    case 26:
        // A parameter that brings no unit name gets the same empty text as a unit not listed here.
        return info.unitName && info.unitName->string() ? *info.unitName->string() : std::string();
    default:
        return {};
    }
}

PXAudioUnitNode::PXAudioUnitNode(std::shared_ptr<PXNodeDescriptor> descriptor, std::shared_ptr<WLNode> graphNode)
    : PXNode(std::move(descriptor), std::move(graphNode))
{
    // The maker let only an Audio Unit descriptor and graph node through.
    m_unit = std::static_pointer_cast<PXAUNodeDescriptor>(this->descriptor())->auDescriptor();
    auNode()->setAUDescriptorUID(m_unit->uid());
    // A graph node that already has a UUID keeps it: auInstance hands it to the instance and
    // derives the visualizer's port name from it.
    if (auNode()->audioUnitUUID().empty())
        auNode()->setAudioUnitUUID(platform::foundation::UUID::random().uuidString());
}

PXAudioUnitNode::~PXAudioUnitNode()
{
    // The instance is shared and may outlive this node, so its observers are taken off here.
    // Without an instance no observer was ever added.
    if (m_instance) {
        if (m_parameterObserver)
            m_instance->removeParameterChangeObserver(m_parameterObserver);
        if (m_parameterListObserver)
            m_instance->removeParameterListChangeObserver(m_parameterListObserver);
    }
    if (m_changeObserver)
        platform::observation::NotificationCenter::defaultCenter().removeObserver(m_changeObserver);
}

const std::shared_ptr<VLAUInstance>& PXAudioUnitNode::auInstance()
{
    if (m_instance)
        return m_instance;
    auto graph = auNode();
    // False only when farunit hosting is enabled and the unit is not version 3.
    const bool inProcess = !VLAUDescriptor::enableFarunitHosting() || m_unit->isV3();
    const std::string uuid = graph->audioUnitUUID();
    m_instance = VLAUInstance::initWithDescriptor(m_unit, uuid.empty() ? std::nullopt : std::optional<std::string>(uuid), inProcess);
    // A version-3 unit's editor draws what its tap receives; other units have no tap.
    m_instance->setVisualizerRecievePortName(
        m_unit->isV3() ? std::optional<std::string>(VLAUVisualizerTapPortName(uuid)) : std::nullopt);
    if (auto config = m_instance->config(); config && !graph->hostServiceLabel().empty())
        config->setHostServiceLabel(graph->hostServiceLabel());
    // A node that follows the graph's channel count loads the unit for stereo.
    m_instance->instantiateAudioUnitWithSettings(graph->auSettings(), 44100.0, graph->unitChannelCount(), false, nullptr);

    // The callbacks hold the node weakly. A strong pointer would keep the node alive, and the
    // destructor that removes the observers would never run.
    std::weak_ptr<QXModelBase> weakSelf = shared_from_this();
    const auto update = [weakSelf](const platform::observation::Notification&) {
        if (auto self = std::static_pointer_cast<PXAudioUnitNode>(weakSelf.lock()))
            self->_updateGraphNode();
    };
    // The observers are added after the settings are loaded, so reports sent during the load do
    // not write a half-loaded state back to the graph node.
    m_changeObserver = platform::observation::NotificationCenter::defaultCenter().addObserver(
        VLAUInstanceDidChangeNotification, m_instance.get(), nullptr, update);
    m_parameterObserver = m_instance->addParameterChangeObserver(update);
    m_parameterListObserver = m_instance->addParameterListChangeObserver(update);
    // The graph node follows every edit, so the instance reports them all.
    m_instance->setParameterChangeObservationsActive(true);
    m_instance->setParameterListChangeObservationsActive(true);
    return m_instance;
}

std::vector<PXNodeParameter> PXAudioUnitNode::parameters() const
{
    // Asking for parameters makes the instance, as any first use does.
    auto& instance = const_cast<PXAudioUnitNode*>(this)->auInstance();
    if (!instance->audioUnit())
        return {};
    auto parameters = PXNodeParameter::defaultParameters(*this);
    instance->forEachParameter([&](AudioUnit, AudioUnitParameterID identifier, const AudioUnitParameterInfo& info) {
        parameters.emplace_back(AudioUnitKeyForParameterID(identifier), parameterName(info), instance->valueForParameter(identifier),
            info.minValue, info.maxValue, PXAudioUnitParameterUnitText(info));
    });
    return parameters;
}

bool PXAudioUnitNode::setParameterValue(double value, const std::string& identifier)
{
    const auto parameter = AudioUnitParameterIDFromKey(identifier);
    if (!parameter)
        return false;
    auto& instance = auInstance();
    if (!instance->audioUnit())
        return false;
    // The value is narrowed to float and passed on without a check against the parameter's minimum
    // and maximum.
    instance->setValue(static_cast<float>(value), *parameter);
    return true;
}

std::optional<Value> PXAudioUnitNode::ownValueForKeyPath(const std::string& keyPath) const
{
    if (auto parameter = AudioUnitParameterIDFromKey(keyPath)) {
        // Even reading a parameter key makes and loads the instance.
        auto& instance = const_cast<PXAudioUnitNode*>(this)->auInstance();
        if (!instance->audioUnit())
            return std::nullopt;
        return Value(instance->valueForParameter(*parameter));
    }
    return PXNode::ownValueForKeyPath(keyPath);
}

bool PXAudioUnitNode::setOwnValueForKeyPath(const Value& value, const std::string& keyPath)
{
    if (AudioUnitParameterIDFromKey(keyPath)) {
        // A parameter key with a value that is no number is refused here and does not fall through
        // to PXNode.
        auto number = value.isNumber() ? value.floatValue() : std::nullopt;
        return number && setParameterValue(*number, keyPath);
    }
    return PXNode::setOwnValueForKeyPath(value, keyPath);
}

std::shared_ptr<PXPreset> PXAudioUnitNode::preset() const
{
    auto preset = PXNode::preset();
    // PXNode's preset wraps the settings under this key. They are unwrapped here, and
    // updateFromPreset wraps them again; a preset without the key is returned as it is.
    if (const Value* settings = preset->values().find(WLAudioUnitNodeSettingsKey))
        return std::make_shared<PXPreset>(preset->name(), *settings);
    return preset;
}

platform::Result<void> PXAudioUnitNode::updateFromPreset(const PXPreset& preset)
{
    Value values = preset.values();
    // Bare settings {a: 1} become {WLAudioUnitNodeSettingsKey: {a: 1}}, the form PXNode restores
    // from; values that already hold the key pass unchanged.
    if (!values.find(WLAudioUnitNodeSettingsKey))
        values = Dictionary{{WLAudioUnitNodeSettingsKey, values}};
    if (auto applied = PXNode::updateFromPreset(PXPreset(preset.name(), values)); !applied)
        return applied;
    // Reached only after the graph node took the preset, because _updateAU reads the settings from
    // there. On failure the instance keeps what it has.
    _updateAU();
    return {};
}

platform::Result<void> PXAudioUnitNode::updateFromPlist(const Value& plist)
{
    if (auto restored = PXNode::updateFromPlist(plist); !restored)
        return restored;
    _updateAU();
    return {};
}

void PXAudioUnitNode::_updateAU()
{
    // Without an instance there is nothing to push: auInstance loads the graph node's settings
    // when it makes one.
    if (m_instance)
        m_instance->setAudioUnitSettings(auNode()->auSettings());
}

void PXAudioUnitNode::_updateGraphNode()
{
    if (!m_instance)
        return;
    auto graph = auNode();
    // Each part is copied only if the instance has it, so a missing one leaves the graph node's
    // value in place.
    if (auto settings = m_instance->audioUnitSettings())
        graph->setAUSettings(*settings);
    if (auto unit = m_instance->descriptor())
        graph->setAUDescriptorUID(unit->uid());
    if (auto label = m_instance->hostServiceLabel())
        graph->setHostServiceLabel(*label);
    modelChanged();
    commitModel();
}
