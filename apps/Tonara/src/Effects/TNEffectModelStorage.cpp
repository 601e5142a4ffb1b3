// The effect's record, its graph node's identity, undo step names and the copy for a list drop.
#include "TNEffectModel.h"

#include "ApproximatelyEquatable.h"
#include "WLAudioUnitNode.h"
#include "WLNodeKeys.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// The pointer leads into the record, so it must not be used once that record changes. A missing
// key gives null, which the callers read as "nothing stored".
const Dictionary* dictionaryAt(const Dictionary& record, const char* key)
{
    const Value* value = record.find(key);
    return value ? value->dictionary() : nullptr;
}

const std::string* textAt(const Dictionary& record, const char* key)
{
    const Value* value = record.find(key);
    return value && value->isString() ? value->string() : nullptr;
}

std::optional<bool> boolAt(const Dictionary& record, const char* key)
{
    const Value* value = record.find(key);
    return value ? value->boolValue() : std::nullopt;
}

} // namespace

void TNEffectModel::encode(Dictionary& record, const StorageContexts& contexts) const
{
    record.set(Value("name"), Value(name()));
    record.set(Value("enabled"), Value(enabled()));
    // A record for the defaults carries m_nodeDefaults, not the node's present settings, so what
    // the user has changed in the node stays out of it.
    record.set(Value("nodeArchive"),
        Value(contexts.contains(StorageContext::Kind::defaults) ? m_nodeDefaults : nodeArchiveDictionary()));
    // Drag and undo records end here. An undo step therefore does not store the popover's state,
    // and decode leaves that state alone when the key is missing.
    if (contexts.contains(StorageContext::Kind::dragndrop) || contexts.contains(StorageContext::Kind::undo))
        return;
    record.set(Value("popoverState"), Value(popoverStateRecord(contexts)));
}

platform::Result<void> TNEffectModel::decode(const Dictionary& stored, const LoadContexts& contexts)
{
    // Works on a copy, because keys are dropped and rewritten below while the caller's record is
    // const.
    Dictionary record = stored;
    // With these keys gone the later steps find no settings to apply, yet the name and the enabled
    // flag are still read.
    if (keepsItsSettings(contexts)) {
        // The older form of the node's settings is left alone as the archive is.
        for (const char* key : {"nodeArchive", "nodeSettings", "popoverState"})
            record.remove(Value(key));
    }
    // The archive gets this effect's identity before the comparison below; otherwise one saved
    // under another effect's uid would differ by its identity alone.
    if (const Dictionary* archive = dictionaryAt(record, "nodeArchive"))
        record.set(Value("nodeArchive"), Value(nodeArchive(*archive, uid())));

    // A change of kind comes before the archive, so the steps below work on a node of the stored
    // kind. An unknown kind or a failed creation leaves the node as it is.
    if (const std::string* kindUID = textAt(record, "nodeDescriptor")) {
        auto kind = TNEffectDescriptor(*kindUID);
        if (kind && !kind->isEqual(*descriptor())) {
            if (auto made = kind->createNode(); made.ok())
                setNode(*made);
        }
    }

    // Becomes true once an archive has been put into the node; the older "nodeSettings" are read
    // only while it is false.
    bool applied = false;
    if (const Dictionary* archive = dictionaryAt(record, "nodeArchive")) {
        if (approximatelyEqual(*archive, nodeArchiveDictionary())) {
            // The node holds these settings already.
        } else if (auto made = PXNode::initWithArchive(Value(*archive)); made.ok()) {
            // Undo and redo within one kind update the existing node in place, and the node just
            // made serves only to check the kind. In other cases it replaces the old one, if
            // setNode takes it.
            if (contexts.contains(LoadContext::Kind::undoRedo) && (*made)->descriptor()->isEqual(*descriptor())) {
                m_node->vlUpdateFromPlist(Value(*archive));
                applied = true;
            } else {
                applied = setNode(*made);
            }
        }
    }
    if (!applied) {
        if (const Dictionary* settings = dictionaryAt(record, "nodeSettings")) {
            Value taken(*settings);
            // Settings without "graphNode" go into the node first and are read back as its
            // archive, so the last update gets the archive form.
            if (!settings->contains("graphNode")) {
                m_node->vlUpdateFromPlist(taken);
                taken = m_node->archive();
            }
            m_node->vlUpdateFromPlist(taken);
        }
    }

    // A missing or unreadable flag keeps the present state, as a missing name keeps the present
    // name.
    setEnabled(boolAt(record, "enabled").value_or(enabled()));
    const std::string* storedName = textAt(record, "name");
    setName(storedName ? *storedName : name());
    if (const Dictionary* popover = dictionaryAt(record, "popoverState"))
        applyPopoverState(*popover);
    // Comes last, so that it reports the archive after the updates above.
    settingsDidChange(m_node->archive());
    return {};
}

void TNEffectModel::copyIgnoredSettings(const IgnoredSettings& ignored, Dictionary& record, const Dictionary& loadPlist) const
{
    if (!ignored.contains(IgnoredConfigSettings::effectSettings))
        return;
    // The record ends with exactly what loadPlist holds for these keys. If loadPlist has a
    // "nodeArchive" but no "popoverState", the first is copied over and the second is removed from
    // the record.
    for (const char* key : {"nodeArchive", "popoverState"}) {
        if (const Value* kept = loadPlist.find(key))
            record.set(Value(key), *kept);
        else
            record.remove(Value(key));
    }
}

std::optional<std::string> TNEffectModel::undoStepName(const Dictionary& from, const Dictionary& to)
{
    // The newer name wins, so a renaming step shows the name it leads to.
    const std::string* name = textAt(to, "name");
    if (!name)
        name = textAt(from, "name");
    if (!name)
        return std::nullopt;
    std::optional<bool> was = boolAt(from, "enabled");
    std::optional<bool> now = boolAt(to, "enabled");
    // Needs the flag on both sides: for "Echo", true to false gives "Turn Off Echo". If either
    // side lacks the flag or both agree, the step is "Change Echo".
    if (was && now && *was != *now)
        return std::string("Turn ") + (*now ? "On" : "Off") + " " + *name;
    return "Change " + *name;
}

std::shared_ptr<TNEffectModel> TNEffectModel::effectCopyForDrop() const
{
    registerStorableClasses();
    // The copy goes through a drag record, so it carries the name, enabled flag and node archive
    // but no popover state. A record that cannot be made into an effect gives null.
    auto copy = StorableModel::make<TNEffectModel>(Value(plist({StorageContext::dragndrop()})), {});
    return copy ? *copy : nullptr;
}

Dictionary TNEffectModel::graphNodeConfig(Dictionary config, const std::string& effectUID)
{
    config.set(Value(WLNodeUIDKey), Value(kGraphNodePrefix + effectUID));
    config.remove(Value(WLNodeWantsToProcessSilenceKey));
    // Replaced only where present, so that nodes of other kinds do not gain an audio unit key.
    if (config.contains(WLAudioUnitNodeAudioUnitUUIDKey))
        config.set(Value(WLAudioUnitNodeAudioUnitUUIDKey), Value(effectUID));
    return config;
}

Dictionary TNEffectModel::nodeArchive(Dictionary archive, const std::string& effectUID)
{
    if (const Dictionary* graph = dictionaryAt(archive, "graphNode"))
        archive.set(Value("graphNode"), Value(graphNodeConfig(*graph, effectUID)));
    return archive;
}

void TNEffectModel::adoptNodeIdentity()
{
    const auto& graph = m_node->graphNode();
    // A node that already bears this effect's identity is left untouched, so repeated calls do
    // nothing.
    if (graph->uid() == kGraphNodePrefix + uid())
        return;
    Value config = graph->config();
    if (const Dictionary* fields = config.dictionary()) {
        Dictionary adopted = graphNodeConfig(*fields, uid());
        // The graph node takes its identity apart from its settings.
        (void)graph->setUID(kGraphNodePrefix + uid());
        // setUID has dealt with the identity, so the update carries neither the uid nor the
        // signature, only the remaining fields.
        adopted.remove(Value(WLNodeUIDKey));
        adopted.remove(Value(WLNodeSignatureKey));
        (void)graph->updateFromConfig(Value(std::move(adopted)));
    }
}
