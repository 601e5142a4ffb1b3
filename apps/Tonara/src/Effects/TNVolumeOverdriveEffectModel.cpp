/*
 * Models a volume boost whose factor is kept in the effect's graph node rather than in a member
 * here. Selections, parameter changes and stored records all reach the node through
 * setNodeOverdrive, which skips equal values and commits the others. updateSourceModel then
 * schedules the follow-up on the source, whose volume may have to come down when the boost does.
 * Removal does that work at once, because the effect is about to lose its link to the source.
 */
#include "TNVolumeOverdriveEffectModel.h"

#include <cmath>

#include "PXVolumeNode.h"
#include "QXModelBatch.h"
#include "platform/Concurrency/Actor.h"
#include "platform/Dispatch/Queue.h"

using platform::concurrency::Async;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// A missing value, a non-number and a boolean all read as 1, the gain that changes nothing.
// Booleans are tested apart so that a stored true or false is not taken for a factor.
float floatAt(const PXNode& node, const char* key)
{
    std::optional<Value> value = node.valueAtKeyPath(key);
    if (!value || !value->isNumber() || value->isBoolean())
        return 1;
    return static_cast<float>(value->doubleValue().value_or(1));
}

// The arguments are taken by value because the coroutine may suspend at the hop, when references
// to the caller's objects could dangle. The weak pointer lets the effect go away meanwhile, and
// then nothing happens. The static cast relies on setParameter passing its own object.
Async<void> setOverdriveOnMain(std::weak_ptr<QXModelBase> weak, std::string identifier, double value)
{
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
    auto boost = std::static_pointer_cast<TNVolumeOverdriveEffectModel>(weak.lock());
    if (!boost)
        co_return;
    if (identifier == TNVolumeOverdriveEffectModel::kOverdriveParameter) {
        // Values are brought to a whole level first, so 2.7 sets 2 and 9 sets 4. Other parameters
        // go to the node as given.
        boost->setNodeOverdrive(static_cast<float>(TNVolumeOverdriveEffectModel::boostLevel(value)));
        boost->updateSourceModel();
    } else {
        (void)boost->node()->setParameterValue(value, identifier);
    }
}

} // namespace

TNVolumeOverdriveEffectModel::TNVolumeOverdriveEffectModel()
{
    qxEffectRowMarkup = TNEffectRowMarkupMakers::closure(&TNEffectRowMarkupMakers::volumeOverdrive);
    // The plain effect's volume node is this class's own.
    setName(TNEffectDisplayName(*descriptor()));
    setNode(node());
    using platform::observation::AnyValue;
    setRegisteringClass("TNVolumeOverdriveEffectModel");
    registerKey("overdriveSelection", [this] { return AnyValue(overdriveSelection()); });
    registerKey("overdrive1x", [this] { return AnyValue(overdrive1x()); });
    registerKey("overdrive2x", [this] { return AnyValue(overdrive2x()); });
    registerKey("overdrive3x", [this] { return AnyValue(overdrive3x()); });
    registerKey("overdrive4x", [this] { return AnyValue(overdrive4x()); });
}

bool TNVolumeOverdriveEffectModel::acceptsNode(const PXNode& node) const
{
    return dynamic_cast<const PXVolumeNode*>(&node) != nullptr;
}

float TNVolumeOverdriveEffectModel::totalGain() const
{
    return floatAt(*node(), "totalGain");
}

float TNVolumeOverdriveEffectModel::nodeOverdrive() const
{
    return floatAt(*node(), kOverdriveParameter);
}

void TNVolumeOverdriveEffectModel::setNodeOverdrive(float overdrive)
{
    // Reads the raw value instead of nodeOverdrive(), which would give 1 for a missing one.
    // Setting 1 on a node without the value therefore still writes and commits it.
    std::optional<Value> current = node()->valueAtKeyPath(kOverdriveParameter);
    const bool numbers = current && current->isNumber() && !std::isnan(overdrive);
    if (numbers && static_cast<float>(current->doubleValue().value_or(1)) == overdrive)
        return;
    (void)node()->setValueAtKeyPath(Value(overdrive), kOverdriveParameter);
    commitModel();
}

// NaN has to be caught at the start, since it fails every comparison and would otherwise end as 4.
// Examples: 0.5 and 1.9 give 1, 3.99 gives 3, and infinity gives 4.
int TNVolumeOverdriveEffectModel::boostLevel(double factor)
{
    const double level = std::floor(factor);
    if (std::isnan(level) || level <= 1)
        return 1;
    if (level <= 2)
        return 2;
    if (level <= 3)
        return 3;
    return 4;
}

std::string TNVolumeOverdriveEffectModel::overdriveSelection() const
{
    return std::to_string(boostLevel(nodeOverdrive())) + "x";
}

void TNVolumeOverdriveEffectModel::selectOverdrive(const std::string& level)
{
    float factor = 1;
    if (level == "2x")
        factor = 2;
    else if (level == "3x")
        factor = 3;
    else if (level == "4x")
        factor = 4;
    // An unchanged level commits nothing, yet the source update below is still scheduled.
    setNodeOverdrive(factor);
    updateSourceModel();
}

void TNVolumeOverdriveEffectModel::setEnabled(bool enabled)
{
    // The base class stores the flag first, so the scheduled update works with the new state.
    TNEffectModel::setEnabled(enabled);
    updateSourceModel();
}

void TNVolumeOverdriveEffectModel::didAddToParent()
{
    setupObservers();
    updateSourceModel();
}

// Does nothing while the effect has no source. The work is put off, so both models are held weakly
// and looked up again when it runs.
void TNVolumeOverdriveEffectModel::updateSourceModel()
{
    if (!sourceModel())
        return;
    std::weak_ptr<QXModelBase> weak = weak_from_this();
    std::weak_ptr<QXModelBase> weakSource = superModel();
    // The volume is pulled on the source known at scheduling time, while the change notice goes to
    // the parent the effect has when this runs. If the effect was removed in between, only the
    // pull takes place.
    auto action = [weak, weakSource] {
        auto source = weakSource.lock();
        if (auto* host = dynamic_cast<TNEffectHost*>(source.get()))
            host->pullVolumeWithin(std::nullopt);
        auto effect = weak.lock();
        auto now = effect ? effect->superModel() : nullptr;
        if (now && dynamic_cast<TNEffectHost*>(now.get()))
            now->modelChanged();
    };
    // The action is handed over as a copyable value and not moved, so it is still whole for the
    // main queue when no flush accepts it.
    if (!deferModelChangeAction(action))
        platform::dispatch::Queue::main()->async(std::move(action));
}

void TNVolumeOverdriveEffectModel::removeFromParent()
{
    // The source must be fetched before the base class detaches the effect. It is told of the
    // change only afterwards, when the effect is gone from it.
    std::shared_ptr<QXModelBase> source = sourceModel() ? superModel() : nullptr;
    // The source's range follows the boost it carries, so once this one is gone it is 1 by itself;
    // only the volume is brought within it now.
    if (auto* host = dynamic_cast<TNEffectHost*>(source.get()))
        host->pullVolumeWithin(1.0);
    TNEffectModel::removeFromParent();
    if (source)
        source->modelChanged();
}

std::string TNVolumeOverdriveEffectModel::axValueDescription() const
{
    return overdriveSelection() + " Boost selected";
}

void TNVolumeOverdriveEffectModel::encode(Dictionary& record, const StorageContexts& contexts) const
{
    TNEffectModel::encode(record, contexts);
    // Despite the key, this stores the boost factor from nodeOverdrive() and not the result of
    // totalGain(); decode reads it back as the factor.
    record.set(Value("totalGain"), Value(nodeOverdrive()));
}

platform::Result<void> TNVolumeOverdriveEffectModel::decode(const Dictionary& stored, const LoadContexts& contexts)
{
    platform::Result<void> base = TNEffectModel::decode(stored, contexts);
    if (!base || keepsItsSettings(contexts))
        return base;
    Dictionary record = stored;
    // Outside undo and redo, a record without "nodeSettings" counts as an older one, whose
    // "totalGain" is not used. With "overdrive" 2 and "totalGain" 3 the boost becomes 2; without
    // "overdrive" the block below is skipped.
    if (!contexts.contains(LoadContext::Kind::undoRedo) && !record.contains("nodeSettings")) {
        if (const Value* older = record.find("overdrive"))
            record.set(Value("totalGain"), *older);
        else
            record.remove(Value("totalGain"));
    }
    const Value* total = record.find("totalGain");
    // Factor and gain are both reset to 1 before the stored factor is applied, so an earlier gain
    // does not multiply it. The factor is not rounded here: 2.5 stays 2.5, though it shows as
    // "2x".
    if (total && total->isNumber() && !total->isBoolean()) {
        (void)node()->setValueAtKeyPath(Value(int64_t(1)), kOverdriveParameter);
        (void)node()->setValueAtKeyPath(Value(int64_t(1)), "gain");
        setNodeOverdrive(static_cast<float>(total->doubleValue().value_or(1)));
    }
    return {};
}

std::vector<EffectParameterEntity> TNVolumeOverdriveEffectModel::parameterEntities() const
{
    // Only the first of the base class's parameters is kept, and the boost follows it with a range
    // of 1 to 4.
    std::vector<EffectParameterEntity> entities;
    std::vector<EffectParameterEntity> base = TNEffectModel::parameterEntities();
    if (!base.empty())
        entities.push_back(base.front());
    entities.push_back(EffectParameterEntity{{1, uid(), kOverdriveParameter}, "Overdrive", nodeOverdrive(), 1, 4, ""});
    return entities;
}

Async<void> TNVolumeOverdriveEffectModel::setParameter(EffectParameterEntity entity, double value)
{
    return setOverdriveOnMain(weak_from_this(), entity.id.parameter, value);
}
