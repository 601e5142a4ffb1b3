/*
 * Builds the effects of a source's chain from their descriptors, writes and reads their records,
 * and removes them in batches. The descriptor's uid decides both the class of a new effect and its
 * displayed name. Changes to the enabled flag, the error or the processing state go through one
 * notifier, which refreshes the owning source's badge and then reports the model as changed.
 * Decoding sets the fields directly, without that notifier.
 */
#include "TNEffectModel.h"

#include <mutex>

#include "AXAnnounce.h"
#include "ModelUndoManager.h"
#include "StorableClassRegistry.h"
#include "StorableModelError.h"
#include "TNModelSource.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

void TNEffectGraphNode::updateFromConfig(const Dictionary& newConfig)
{
    // Replaces the whole configuration and merges nothing. The node's uid changes only if the new
    // one holds a string "uid"; otherwise the old uid stays.
    config = newConfig;
    if (const Value* newUID = config.find("uid"); newUID && newUID->isString())
        uid = *newUID->string();
}

void TNEffectModel::registerStorableClasses()
{
    // makeEffect() comes through here for every effect, so the guard keeps the classes from being
    // added again.
    static std::once_flag once;
    std::call_once(once, [] {
        StorableClassRegistry::shared().add({kStorableClassName, "", [] { return std::make_shared<TNEffectModel>(); },
            [] { return int64_t(1); }});
        StorableClassRegistry::shared().add({TNAudioUnitEffectModel::kStorableClassName, kStorableClassName,
            [] { return std::make_shared<TNAudioUnitEffectModel>(); }, nullptr});
        StorableClassRegistry::shared().add({TNVolumeOverdriveEffectModel::kStorableClassName, kStorableClassName,
            [] { return std::make_shared<TNVolumeOverdriveEffectModel>(); }, nullptr});
    });
}

TNEffectModel::TNEffectModel(PXNodeDescriptor descriptor)
{
    m_node.descriptor = std::move(descriptor);
}

std::shared_ptr<TNEffectModel> TNEffectModel::makeEffect(const PXNodeDescriptor& descriptor)
{
    registerStorableClasses();
    // Volume gets its own class because only that one can report smartOverdrive().
    if (descriptor.uid == kVolumeNodeUID)
        return std::make_shared<TNVolumeOverdriveEffectModel>(descriptor);
    static const char* const builtIns[] = {kBalanceNodeUID, kPanNodeUID, kHeadphoneEQNodeUID, kVolumeNodeUID,
        kEqualizer10NodeUID};
    for (const char* uid : builtIns) {
        if (descriptor.uid == uid)
            return std::make_shared<TNEffectModel>(descriptor);
    }
    // A uid that is not built in is taken for an Audio Unit; nothing here checks that such a unit
    // exists.
    return std::make_shared<TNAudioUnitEffectModel>(descriptor);
}

std::string TNEffectModel::name() const
{
    static const std::pair<const char*, const char*> builtInNames[] = {{kBalanceNodeUID, "Balance"}, {kPanNodeUID, "Pan"},
        {kHeadphoneEQNodeUID, "Headphone EQ"}, {kVolumeNodeUID, "Volume"}, {kEqualizer10NodeUID, "Equalizer"}};
    for (const auto& [uid, name] : builtInNames) {
        if (m_node.descriptor.uid == uid)
            return name;
    }
    // Other kinds show what follows the last dot: "a.b.Reverb" gives "Reverb", and a uid without a
    // dot is shown whole.
    size_t dot = m_node.descriptor.uid.rfind('.');
    return dot == std::string::npos ? m_node.descriptor.uid : m_node.descriptor.uid.substr(dot + 1);
}

std::optional<std::string> TNEffectModel::undoStepName(const Dictionary& from, const Dictionary& to)
{
    const Value* name = to.find("name");
    std::string shown = name && name->isString() ? *name->string() : std::string("Effect");
    const Value* wasEnabled = from.find("enabled");
    const Value* enabled = to.find("enabled");
    // A switch of the flag names the step even if the configuration changed with it. Off to on
    // gives "Enable Pan"; a change of configuration alone gives "Change Pan". An older record
    // without the flag counts as switched.
    if (enabled && enabled->boolValue() && (!wasEnabled || wasEnabled->boolValue() != enabled->boolValue()))
        return (*enabled->boolValue() ? "Enable " : "Disable ") + shown;
    return "Change " + shown;
}

void TNEffectModel::encode(Dictionary& record, const StorageContexts& contexts) const
{
    record.set("name", Value(name()));
    record.set("descriptor", Value(m_node.descriptor.uid));
    record.set("nodeArchive", Value(Dictionary{{"descriptorUID", Value(m_node.descriptor.uid)}}));
    record.set("enabled", Value(m_enabled));
    record.set("config", Value(m_node.graphNode.config));
    // Left out of undo records, so opening or closing an editor does not by itself make two of
    // them differ.
    if (!contexts.contains(StorageContext::Kind::dragndrop) && !contexts.contains(StorageContext::Kind::undo))
        record.set("popoverState", Value(popoverState));
}

platform::Result<void> TNEffectModel::decode(const Dictionary& record, const LoadContexts&)
{
    // Everything is checked before anything changes, so a refused record leaves the effect as it was.
    const Value* descriptor = record.find("descriptor");
    const Value* enabled = record.find("enabled");
    const Value* config = record.find("config");
    const Value* popover = record.find("popoverState");
    if (descriptor && !descriptor->isString())
        return makeTextError("Bad effect descriptor");
    if (enabled && !enabled->boolValue())
        return makeTextError("Bad effect state");
    if ((config && !config->dictionary()) || (popover && !popover->dictionary()))
        return makeTextError("Bad effect configuration");
    // From here on nothing can fail. A key missing from the record leaves its field as it is.
    if (descriptor)
        m_node.descriptor.uid = *descriptor->string();
    if (enabled)
        m_enabled = *enabled->boolValue();
    // Set directly and not through updateFromConfig(), so a "uid" inside the configuration does
    // not change the graph node's uid.
    if (config)
        m_node.graphNode.config = *config->dictionary();
    if (popover)
        popoverState = *popover->dictionary();
    return {};
}

void TNEffectModel::tellSource()
{
    // An effect outside a source has no badge to refresh and only reports its own change.
    if (auto source = std::dynamic_pointer_cast<TNModelSource>(superModel()))
        source->refreshFXBadge();
    modelChanged();
}

void TNEffectModel::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    tellSource();
}

void TNEffectModel::setNodeError(std::optional<platform::Error> error)
{
    // Not compared with the old error, so each call notifies, also one that clears an error
    // already empty.
    m_nodeError = std::move(error);
    tellSource();
}

void TNEffectModel::setProcessing(bool processing)
{
    if (m_node.isProcessing == processing)
        return;
    m_node.isProcessing = processing;
    tellSource();
}

Dictionary TNEffectModel::reKeyedConfig() const
{
    // Works on a copy, so the stored configuration keeps its own "uid". An effect with uid "A1"
    // yields "WLNode:A1".
    Dictionary config = m_node.graphNode.config;
    config.set("uid", Value(std::string(kGraphNodePrefix) + uid()));
    return config;
}

// Acts on `batch` alone; the effect it is called on is removed only if listed there.
void TNEffectModel::removeFromParentWithBatch(const std::vector<std::shared_ptr<TNEffectModel>>& batch, bool announce)
{
    std::vector<std::string> names;
    for (const auto& effect : batch) {
        auto source = std::dynamic_pointer_cast<TNModelSource>(effect->superModel());
        // Effects without a source are skipped and not counted, so a batch of three with one loose
        // effect is announced as two.
        if (!source)
            continue;
        // Read anew for each effect, since the previous turn may have changed the same chain.
        // Removing A and B from A, B, C first stores B, C and then C; a chain read once would
        // bring A back.
        TNEffectList chain = source->currentEffects();
        std::erase(chain, effect);
        source->setEffectsKeepingDeferred(chain);
        names.push_back(effect->m_node.descriptor.uid);
    }
    if (names.empty())
        return;
    // Reached only if something was removed, so an empty batch does not rename the undo step.
    sharedModelUndoManager().setActionName(names.size() == 1 ? "Remove Effect" : "Remove Effects");
    if (announce)
        AXAnnounce(names.size() == 1 ? "Removed effect" : "Removed " + std::to_string(names.size()) + " effects");
}

std::optional<double> TNVolumeOverdriveEffectModel::smartOverdrive() const
{
    const Value* value = node().graphNode.config.find("smartOverdrive");
    // A boolean is refused explicitly, so a stored true is not taken for an overdrive of 1.
    if (!value || !value->isNumber() || value->isBoolean())
        return std::nullopt;
    return value->doubleValue();
}
