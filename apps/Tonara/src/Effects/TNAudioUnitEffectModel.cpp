// The Audio Unit effect: factory presets and their load, the group's preset class, editor choice, recovery,
// older records and bare parameter numbers.
#include "TNAudioUnitEffectModel.h"

#include <charconv>
#include <cstdio>

#include "MWDispatchSyncOnMainQueue.h"
#include "MWVoiceOver.h"
#include "PXAUNodeDescriptor.h"
#include "PXAudioUnitNode.h"
#include "TNPresetSubclasses.h"
#include "VLAUDescriptor+VLAUPresets.h"
#include "WLAudioUnitNode.h"
#include "WLAudioUnitNodeKeys.h"
#include "platform/Concurrency/Actor.h"
#include "platform/Concurrency/Cancellation.h"
#include "platform/Concurrency/Continuation.h"
#include "platform/Concurrency/Sleep.h"

using platform::concurrency::Async;
using platform::foundation::Dictionary;
using platform::foundation::UUID;
using platform::foundation::Value;

namespace {

// Null stands for both a missing key and a value of another type. The pointer reaches into
// `record`, so it is good only while that dictionary lives unchanged.
const Dictionary* dictionaryAt(const Dictionary& record, const char* key)
{
    const Value* value = record.find(key);
    return value ? value->dictionary() : nullptr;
}

// The arguments are taken by value because the coroutine can outlast its caller. The effect is
// locked only after the hop, so it is touched on the main thread, and a write to an effect that
// has gone is dropped.
Async<void> setNodeParameterOnMain(std::weak_ptr<QXModelBase> weak, std::string identifier, double value)
{
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
    if (auto effect = std::static_pointer_cast<TNEffectModel>(weak.lock()))
        (void)effect->node()->setParameterValue(value, identifier);
}

// Polls until the instance has its unit or kParameterWaitSleeps sleeps have passed. It ends the
// same way in both cases, so a caller that needs the unit must look for it afterwards.
Async<void> waitForUnit(std::shared_ptr<VLAUInstance> instance)
{
    if (!instance || instance->audioUnit())
        co_return;
    for (int slept = 0; slept < TNAudioUnitEffectModel::kParameterWaitSleeps; ++slept) {
        try {
            co_await platform::concurrency::sleep(TNAudioUnitEffectModel::kParameterWaitInterval);
        } catch (const platform::concurrency::CancellationError&) {
            // A sleep cut short counts as slept, so a cancelled wait still ends.
        }
        if (instance->audioUnit())
            co_return;
    }
}

// An Async that is done at once, for functions that return one without being coroutines
// themselves.
Async<void> nothing()
{
    co_return;
}

} // namespace

// MARK: - The load state

std::optional<UUID> TNFactoryPresetLoadState::beginLoad(const std::string& key)
{
    // A key that is loaded or on its way needs no second request, which lets callers ask as often
    // as they like.
    if (cachedKey == key || pendingKey == key)
        return std::nullopt;
    // A new key takes over from whatever was pending. If A is loading when B begins, requestID and
    // pendingKey become B's, and A's late answer is turned away by finishLoad().
    cachedKey.reset();
    requestID = UUID::random();
    pendingKey = key;
    return requestID;
}

// True only for the request still in flight; a false result tells the caller that the state, and
// the task that goes with it, belong to another request.
bool TNFactoryPresetLoadState::finishLoad(const std::string& key, const UUID& request,
    const std::optional<TNPresetList>& presets)
{
    if (requestID != request || pendingKey != key)
        return false;
    pendingKey.reset();
    requestID.reset();
    // Without a list the key stays uncached, so the next call asks the unit again. An empty list
    // counts as loaded.
    if (presets)
        cachedKey = key;
    return true;
}

// MARK: - The unit's presets

Async<std::optional<TNPresetList>> VLAUInstance_getFactoryPresets(std::shared_ptr<VLAUInstance> instance)
{
    std::shared_ptr<VLAUDescriptor> unit = instance ? instance->descriptor() : nullptr;
    if (!unit)
        co_return std::nullopt;
    const std::string uid = unit->uid();
    using Continuation = platform::concurrency::CheckedContinuation<std::optional<TNPresetList>>;
    // Turns the callback into something that can be awaited. A checked continuation must be
    // resumed exactly once, so the callback has a single path and resumes even when there are no
    // presets.
    auto ask = [unit, uid](Continuation continuation) {
        VLAUDescriptor_builtInPresetsPreferCached(unit, true, [continuation, uid](std::optional<Value> list) {
            // Presets are models: they are made on the main thread, whichever thread the unit answers on.
            std::optional<TNPresetList> presets;
            // The call blocks until the main thread has run the block, which is what makes
            // capturing the locals by reference valid here.
            MWDispatchSyncOnMainQueue([&] { presets = TNAudioUnitEffectModel::makeFactoryPresetsFrom(list, uid); });
            continuation.resume(std::move(presets));
        });
    };
    auto answer = platform::concurrency::withCheckedContinuation<std::optional<TNPresetList>>(std::move(ask));
    std::optional<TNPresetList> presets = co_await answer;
    co_return presets;
}

// Nothing comes back when the answer is not an array, while an array without usable entries gives
// an empty list. The load state treats the two differently.
std::optional<TNPresetList> TNAudioUnitEffectModel::makeFactoryPresetsFrom(const std::optional<Value>& list,
    const std::string& descriptorUID)
{
    const platform::foundation::Array* entries = list ? list->array() : nullptr;
    if (!entries)
        return std::nullopt;
    TNPresetList presets;
    for (const Value& entry : *entries) {
        // The limit counts presets that were kept; skipped entries do not use it up.
        if (presets.size() == kMaxFactoryPresets)
            break;
        const Dictionary* fields = entry.dictionary();
        const Value* name = fields ? fields->find("name") : nullptr;
        const Dictionary* unitPreset = fields ? dictionaryAt(*fields, "preset") : nullptr;
        // An unusable entry is passed over without failing the rest: one with no string name, no
        // "preset" dictionary, or a name longer than the limit, which is measured in bytes and not
        // characters.
        if (!name || !name->isString() || !unitPreset || name->string()->size() > kMaxFactoryPresetNameBytes)
            continue;
        // The unit's number of the preset; anything but a number is no number.
        const Value* number = unitPreset->find("presetNumber");
        Value presetNumber = number && number->isNumber() ? *number : Value();
        // The settings pair the unit's uid with the preset's name and number, under the keys the
        // audio unit node uses.
        Dictionary settings {
            {WLAudioUnitNodeDescriptorUIDKey, Value(descriptorUID)},
            {WLAudioUnitNodeSettingsKey, Value(Dictionary {{"name", *name}, {"presetNumber", presetNumber}})},
        };
        presets.push_back(TNPreset::make<TNFactoryPreset>(*name->string(), std::move(settings)));
    }
    return presets;
}

// MARK: - Loading factory presets

TNAudioUnitEffectModel::~TNAudioUnitEffectModel()
{
    // The task holds the effect weakly, so it can still be running when the effect goes.
    if (m_factoryPresetsTask)
        m_factoryPresetsTask->cancel();
}

bool TNAudioUnitEffectModel::acceptsNode(const PXNode& node) const
{
    // A node without a descriptor is refused as well, since casting null gives null.
    return dynamic_cast<const PXAUNodeDescriptor*>(node.descriptor().get()) != nullptr;
}

std::shared_ptr<VLAUInstance> TNAudioUnitEffectModel::unitInstance() const
{
    auto unitNode = std::dynamic_pointer_cast<PXAudioUnitNode>(node());
    // Both layers have to be audio unit nodes: the effect's node and the graph node inside it. Any
    // other pairing counts as having no unit, which callers handle as null.
    if (!unitNode || !std::dynamic_pointer_cast<WLAudioUnitNode>(unitNode->graphNode()))
        return nullptr;
    return unitNode->auInstance();
}

std::optional<std::string> TNAudioUnitEffectModel::factoryPresetKey()
{
    std::shared_ptr<VLAUInstance> instance = unitInstance();
    std::shared_ptr<VLAUDescriptor> unit = instance ? instance->descriptor() : nullptr;
    if (!unit)
        return std::nullopt;
    char identity[32];
    // The instance's address is part of the key, so two instances of one unit do not share a load.
    // A 64-bit pointer in hexadecimal fits well within the 32 characters.
    std::snprintf(identity, sizeof identity, "%p", static_cast<const void*>(instance.get()));
    // A change of instance, unit or preset group each gives a new key and with it a new load.
    return std::string(identity) + "|" + unit->uid() + "|" + presetGroup()->uid();
}

void TNAudioUnitEffectModel::loadFactoryPresetsIfNeeded()
{
    std::shared_ptr<VLAUInstance> instance = unitInstance();
    std::shared_ptr<VLAUDescriptor> unit = instance ? instance->descriptor() : nullptr;
    std::optional<std::string> key = factoryPresetKey();
    if (!unit || !key)
        return;
    std::shared_ptr<TNPresetGroup> group = presetGroup();
    // Asked before anything is cancelled or cleared, so a repeated call for the same key leaves
    // the running load and the shown presets alone.
    std::optional<UUID> request = m_loadState.beginLoad(*key);
    if (!request)
        return;
    if (m_factoryPresetsTask)
        m_factoryPresetsTask->cancel();
    // The group may still hold the presets of an earlier key; they are emptied now so that they
    // are not offered while the new ones load. Observers are told only if there was something to
    // clear.
    if (!group->factoryPresets().empty()) {
        group->setFactoryPresets({});
        modelChanged();
    }
    // The effect is passed weakly, so a slow unit does not keep it alive. The instance and group
    // are passed as they are now, for comparison when the answer arrives.
    m_factoryPresetsTask = platform::concurrency::runTask(platform::concurrency::TaskPriority::Medium,
        runFactoryPresetLoad, weak_from_this(), instance, group, unit->uid(), *key, *request);
}

Async<void> TNAudioUnitEffectModel::runFactoryPresetLoad(std::weak_ptr<QXModelBase> weak,
    std::shared_ptr<VLAUInstance> instance, std::shared_ptr<TNPresetGroup> group, std::string unitUID, std::string key,
    UUID request)
{
    std::optional<TNPresetList> presets = co_await VLAUInstance_getFactoryPresets(instance);
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
    // A cancelled load is reported like any other, so that the effect can clear its load state if
    // the request is still the pending one.
    const bool cancelled = platform::concurrency::isCancelled();
    if (auto effect = std::static_pointer_cast<TNAudioUnitEffectModel>(weak.lock()))
        effect->factoryPresetsArrived(cancelled, instance, group, unitUID, key, request, std::move(presets));
}

void TNAudioUnitEffectModel::factoryPresetsArrived(bool cancelled, const std::shared_ptr<VLAUInstance>& instance,
    const std::shared_ptr<TNPresetGroup>& group, const std::string& unitUID, const std::string& key, const UUID& request,
    std::optional<TNPresetList> presets)
{
    std::shared_ptr<VLAUInstance> now = unitInstance();
    std::shared_ptr<VLAUDescriptor> unit = now ? now->descriptor() : nullptr;
    // While the unit was answering, the node, its unit or the preset group may have changed. The
    // list is taken only if all of them are still those the request was made for.
    const bool current = !cancelled && m_loadState.requestID == request && presetGroup() == group && now == instance
        && unit && unit->uid() == unitUID;
    if (!current) {
        // An outdated answer can still be the pending request, for example when the group changed
        // and no new load began. Finishing it without presets frees the key for another try. If a
        // newer request has taken over, finishLoad() returns false and the task member, now the
        // newer one's, is left alone.
        if (m_loadState.finishLoad(key, request, std::nullopt))
            m_factoryPresetsTask.reset();
        return;
    }
    if (!m_loadState.finishLoad(key, request, presets))
        return;
    m_factoryPresetsTask.reset();
    // When the unit gave no list the group stays as it is and no change is announced.
    if (presets) {
        group->setFactoryPresets(std::move(*presets));
        modelChanged();
    }
}

// MARK: - The preset group

void TNAudioUnitEffectModel::setPresetGroup(std::shared_ptr<TNPresetGroup> group)
{
    TNEffectModel::setPresetGroup(group);
    if (!group)
        return;
    // Compared before the type is overwritten on the next line; afterwards the two would be equal
    // and no group would be converted.
    const bool converts = group->presetType() != presetType();
    group->setPresetType(presetType());
    if (converts) {
        // Runs only for a group that had another type, so setting the same group again does not
        // repeat the conversion.
        group->migratePresetClasses();
        group->loadBuiltInPresets(true);
    }
}

// MARK: - Recovery

void TNAudioUnitEffectModel::nodeErrorDismissed()
{
    std::shared_ptr<VLAUInstance> instance = unitInstance();
    std::shared_ptr<VLAUDescriptor> unit = instance ? instance->descriptor() : nullptr;
    // A unit that is enabled and has no load error is left running; only a disabled or failed one
    // is reset and reloaded.
    if (!unit || (unit->enabled() && unit->lastLoadError() == 0))
        return;
    unit->setEnabled(true);
    unit->setLastLoadError(0);
    instance->reload();
}

// MARK: - The editor choice

std::vector<TNContextMenuItem> TNAudioUnitEffectModel::makeContextMenuItems() const
{
    const bool ownEditor = descriptor()->hasCustomUI();
    TNContextMenuItem item;
    // The title names what choosing the item leads to: the custom interface only while the generic
    // one is preferred. A unit without its own editor shows the generic title, disabled.
    item.title = ownEditor && node()->preferGenericUI() ? kUseCustomInterfaceTitle : kUseGenericInterfaceTitle;
    item.enabled = ownEditor && !MWIsVoiceOverActive();
    // The menu can outlive the effect, so its action holds it weakly. The cast is needed because
    // this method is const and the action changes the effect.
    std::weak_ptr<QXModelBase> weak = std::const_pointer_cast<QXModelBase>(shared_from_this());
    item.action = [weak] {
        if (auto effect = std::static_pointer_cast<TNAudioUnitEffectModel>(weak.lock()))
            effect->toggleAudioUnitInterface();
    };
    return {std::move(item)};
}

void TNAudioUnitEffectModel::toggleAudioUnitInterface()
{
    // The menu item's conditions are tested again, since VoiceOver may have been turned on after
    // the menu was built.
    if (!descriptor()->hasCustomUI() || MWIsVoiceOverActive())
        return;
    node()->setPreferGenericUI(!node()->preferGenericUI());
    commitModel();
}

// MARK: - Records

Dictionary TNAudioUnitEffectModel::upgradedRecord(const Dictionary& record, const std::string& effectUUID)
{
    // Older records are known by their "nodeSettings" dictionary; a record without one passes
    // through unchanged.
    const Dictionary* older = dictionaryAt(record, "nodeSettings");
    if (!older)
        return record;
    Dictionary settings = *older;
    const Value* kindUID = record.find("nodeDescriptor");
    // Settings without a "graphNode" are in the flat layout. They are fed to a newly made node of
    // the recorded kind, whose archive then gives the current layout. If the kind is unknown or
    // the node cannot be made, the settings go on as they were.
    if (kindUID && kindUID->isString() && !settings.contains("graphNode")) {
        auto kind = PXNodeDescriptor::descriptorFromUID(*kindUID->string());
        auto made = kind ? std::optional(kind->createNode()) : std::nullopt;
        if (made && made->ok()) {
            // The unit's settings are moved to the key the node reads. When there are none, a
            // value already under that key is removed so that the node does not pick it up.
            if (const Value* unitSettings = settings.find("audioUnitSettings"))
                settings.set(Value(WLAudioUnitNodeSettingsKey), *unitSettings);
            else
                settings.remove(Value(WLAudioUnitNodeSettingsKey));
            (**made)->vlUpdateFromPlist(Value(settings));
            Value archive = (**made)->archive();
            settings = archive.dictionary() ? *archive.dictionary() : Dictionary();
        }
    }
    const Dictionary* graph = dictionaryAt(settings, "graphNode");
    Dictionary graphNode = graph ? *graph : Dictionary();
    // The stored audio unit UUID is replaced by the effect's own, but only where the key exists;
    // it is not added to a graph node that lacks it.
    if (graphNode.contains(WLAudioUnitNodeAudioUnitUUIDKey)) {
        graphNode.set(Value(WLAudioUnitNodeAudioUnitUUIDKey), Value(effectUUID));
        settings.set(Value("graphNode"), Value(std::move(graphNode)));
    }
    Dictionary upgraded = record;
    // The result replaces any "nodeArchive" in the copy. "nodeSettings" stays beside it, and the
    // caller's record is not modified.
    upgraded.set(Value("nodeArchive"), Value(std::move(settings)));
    return upgraded;
}

platform::Result<void> TNAudioUnitEffectModel::decode(const Dictionary& record, const LoadContexts& contexts)
{
    return TNEffectModel::decode(upgradedRecord(record, uuid()), contexts);
}

// MARK: - Parameters

bool TNAudioUnitEffectModel::isBareParameterIdentifier(std::string_view identifier)
{
    // Accepts a whole number with an optional sign: "12", "-3" and "+7" pass, while "", "+", "1a"
    // and a name that already has the prefix do not.
    if (identifier.empty() || identifier.starts_with(kParameterKeyPrefix))
        return false;
    std::string_view digits = identifier;
    if (digits.front() == '+' || digits.front() == '-')
        digits.remove_prefix(1);
    if (digits.empty())
        return false;
    // The digits are checked one by one because from_chars alone would let "+-5" through: once the
    // plus is removed it reads -5.
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
    }
    // Within the 64-bit signed range; from_chars takes a minus sign but no plus.
    std::string_view number = identifier.front() == '+' ? identifier.substr(1) : identifier;
    int64_t value = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // A number too large for 64 bits, such as 9223372036854775808, sets an error and is not taken
    // as a parameter number.
    return error == std::errc() && end == number.data() + number.size();
}

std::string TNAudioUnitEffectModel::nodeParameterIdentifier(const std::string& identifier)
{
    return isBareParameterIdentifier(identifier) ? kParameterKeyPrefix + identifier : identifier;
}

std::optional<EffectParameterEntity> TNAudioUnitEffectModel::parameter(const std::string& identifier) const
{
    // The name as given wins; the prefixed form is tried only for a bare number the base class
    // does not know.
    if (auto found = TNEffectModel::parameter(identifier))
        return found;
    if (!isBareParameterIdentifier(identifier))
        return std::nullopt;
    auto found = TNEffectModel::parameter(kParameterKeyPrefix + identifier);
    // The caller gets back the identifier it asked with, not the prefixed one, so the entity
    // matches its request. setParameter() adds the prefix again when it writes.
    if (found)
        found->id.parameter = identifier;
    return found;
}

Async<void> TNAudioUnitEffectModel::setParameter(EffectParameterEntity entity, double value)
{
    return setNodeParameterOnMain(weak_from_this(), nodeParameterIdentifier(entity.id.parameter), value);
}

Async<void> TNAudioUnitEffectModel::waitForParameters()
{
    std::shared_ptr<VLAUInstance> instance = unitInstance();
    // Without a unit instance there is nothing to wait for, so the wait ends at once.
    if (!instance)
        return nothing();
    return waitForUnit(std::move(instance));
}
