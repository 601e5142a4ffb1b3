// The effect chain of a source: reading, the one setter, deferred effects, selection, nudges and moves.
#include "TNModelSource.h"

#include <algorithm>

#include "MWDebugCenter.h"
#include "MWErrorWindow.h"
#include "ModelNudge.h"
#include "ModelTreeHelpers.h"
#include "QXListReorder.h"
#include "SourceList.h"
#include "QXSelection.h"
#include "SourceRowGates.h"
#include "StorableModelError.h"
#include "StorableModelSync.h"
#include "platform/Dispatch/Thread.h"

using platform::foundation::Value;

namespace {

bool onMain()
{
    return platform::dispatch::isMainThread();
}

// Null for an effect without a parent, and for one whose parent is not a source.
std::shared_ptr<TNModelSource> sourceOf(const std::shared_ptr<TNEffectModel>& effect)
{
    return std::dynamic_pointer_cast<TNModelSource>(effect->superModel());
}

// The set compares objects, not uids, and owns nothing: the pointers hold only while something
// else keeps the effects alive.
std::unordered_set<const TNEffectModel*> identitySet(const TNEffectList& effects)
{
    std::unordered_set<const TNEffectModel*> set;
    for (const auto& effect : effects)
        set.insert(effect.get());
    return set;
}

TNEffectList without(TNEffectList list, const std::unordered_set<const TNEffectModel*>& removed)
{
    std::erase_if(list, [&](const auto& effect) { return removed.contains(effect.get()); });
    return list;
}

TNEffectList insertedAsBlock(TNEffectList list, const TNEffectList& block, long index)
{
    // An index outside the list lands at the nearest end: in a list of 3, -1 becomes 0 and 9
    // becomes 3.
    long at = std::clamp(index, 0L, static_cast<long>(list.size()));
    list.insert(list.begin() + at, block.begin(), block.end());
    return list;
}

} // namespace

// Reads the chain without loading deferred effects. On the main thread it walks the submodels;
// elsewhere it returns the snapshot last published by setEffectsKeepingDeferred(), because the
// submodels are not guarded by the lock.
TNEffectList TNModelSource::currentEffects() const
{
    if (!onMain()) {
        std::lock_guard lock(m_effectsSnapshotLock);
        return m_effectsSnapshot;
    }
    TNEffectList chain;
    for (const auto& model : subModels()) {
        if (auto effect = std::dynamic_pointer_cast<TNEffectModel>(model))
            chain.push_back(std::move(effect));
    }
    return chain;
}

// On the main thread the deferred records are decoded first, so this can change the source. Use
// currentEffects() where a mere read is wanted.
TNEffectList TNModelSource::effects()
{
    if (onMain())
        loadDeferredEffects();
    return currentEffects();
}

void TNModelSource::setEffects(TNEffectList effects)
{
    // Deferred records not yet loaded are discarded, as the new chain replaces them. A caller that
    // builds on the present chain must load them first, as effects() and nudgeEffects() do.
    m_deferredEffects.reset();
    setEffectsKeepingDeferred(std::move(effects));
}

// Makes the submodels match the requested chain: takes effects away from other sources, removes
// those no longer wanted, inserts the missing ones, sorts, and then publishes the snapshot.
void TNModelSource::setEffectsKeepingDeferred(TNEffectList requested)
{
    TNEffectList chain;
    std::unordered_set<const TNEffectModel*> seen;
    for (auto& effect : requested) {
        // Nulls are skipped and a repeated effect keeps its first place: A, B, A becomes A, B.
        if (effect && seen.insert(effect.get()).second)
            chain.push_back(std::move(effect));
    }
    if (onMain())
        loadDeferredEffects();
    TNEffectList old = currentEffects();

    for (const auto& effect : chain) {
        std::shared_ptr<TNModelSource> other = sourceOf(effect);
        if (!other || other.get() == this)
            continue;
        // The other source must have its deferred effects loaded before setEffects() is called on
        // it below, or that call would discard them.
        if (onMain())
            other->loadDeferredEffects();
        TNEffectList rest = other->currentEffects();
        std::erase(rest, effect);
        // The effect leaves its former source through that source's own setter, so its snapshot
        // and badge are brought up to date too. After that the effect can be inserted here.
        other->setEffects(std::move(rest));
    }
    for (const auto& effect : old) {
        if (seen.contains(effect.get()))
            continue;
        if (TNQXMainModelExists())
            effect->closeEditor();
        removeSubModel(effect);
    }
    // The index is capped by the number of submodels, so that an insertion never points past the
    // end. The final order does not rest on these positions; the sort below settles it.
    for (size_t j = 0; j < chain.size(); ++j) {
        if (chain[j]->superModel().get() != static_cast<QXModelBase*>(this))
            insertSubModel(chain[j], std::min(j, countOfSubModels()));
    }
    sortSubModels(*this, std::vector<std::shared_ptr<QXModelBase>>(chain.begin(), chain.end()));

    TNEffectList result = currentEffects();
    for (const auto& effect : result)
        effect->adoptNodeIdentity();
    {
        // Swapping keeps the lock short: the former list leaves in the local variable and is
        // released at the end of the method, after the lock is gone.
        std::lock_guard lock(m_effectsSnapshotLock);
        m_effectsSnapshot.swap(result);
    }
    // The badge is computed from the chain, so it has to follow the changes above and precede the
    // commit.
    refreshFXBadge();
    commitModel();
}

bool TNModelSource::shouldDeferEffects(const std::vector<Value>&, const platform::foundation::Dictionary&,
    const LoadContexts&) const
{
    return false;
}

void TNModelSource::loadDeferredEffects()
{
    if (!m_deferredEffects)
        return;
    // The records are taken out and the member cleared before any work, because
    // setEffectsKeepingDeferred() calls back into this method and must find nothing left to load.
    DeferredEffects deferred = std::move(*m_deferredEffects);
    m_deferredEffects.reset();
    TNEffectModel::registerStorableClasses();
    // The sync works on a copy of the chain; the source changes only when the finished list is
    // handed to the setter below.
    TNEffectList copy = currentEffects();
    SyncReport report = syncModels(copy, deferred.plists, deferred.contexts);
    if (!report.failures.empty()) {
        // The records that would not load stay with the source, so the next store writes
        // them back instead of the models file losing them; the user is told once.
        for (const SyncFailure& failure : report.failures) {
            // A failure that concerns an existing model is reported, but its record is not set
            // aside.
            if (!failure.existingModel)
                m_unloadableEffectRecords.push_back(failure.record);
        }
        std::string message = name() + ": deferred effects failed to load: " + report.failures.front().error.message;
        MWLogDebuggerMessage("Tonara", message);
        MWErrorWindow::shared()->registerError(makeTextError(message));
    }
    m_deferredEffects.reset();
    setEffectsKeepingDeferred(std::move(copy));
    // Done after the setter, so the baseline is refreshed with the loaded effects in place.
    if (m_undoBridge)
        m_undoBridge->refreshBaselineWithKey("effects");
}

// Looks for the uid in the raw records first, so a source that does not hold the effect stays
// undecoded. A match loads the whole deferred chain, not the one effect.
std::shared_ptr<TNEffectModel> TNModelSource::loadDeferredEffectWithUuid(const std::string& uid)
{
    if (!onMain() || !m_deferredEffects)
        return nullptr;
    bool listed = std::any_of(m_deferredEffects->plists.begin(), m_deferredEffects->plists.end(), [&](const Value& plist) {
        const platform::foundation::Dictionary* record = plist.dictionary();
        const Value* uuid = record ? record->find("uuid") : nullptr;
        return uuid && uuid->isString() && *uuid->string() == uid;
    });
    if (!listed)
        return nullptr;
    loadDeferredEffects();
    // A record that is listed can still fail to decode, so the effect is searched for in the
    // loaded chain and may be missing.
    for (const auto& effect : currentEffects()) {
        if (effect->uid() == uid)
            return effect;
    }
    return nullptr;
}

TNEffectList TNModelSource::visibleEffects()
{
    // The checks come before effects(), so a source whose effects are not showing does not load
    // its deferred records for this.
    if (!contentExpandedVisible(*this) || !expansionEffectsVisible(*this))
        return {};
    return effects();
}

TNEffectList TNModelSource::selectedEffects()
{
    if (!contentExpandedVisible(*this) || !expansionEffectsVisible(*this))
        return {};
    TNEffectList chain = effects();
    std::shared_ptr<QXSelection> tree = selection();
    if (!tree)
        return {};
    // The answer follows the order of the chain, not the order in which the effects were selected.
    TNEffectList selected;
    for (const auto& effect : chain) {
        if (tree->isSelectedUID(effect->uid()))
            selected.push_back(effect);
    }
    return selected;
}

bool TNModelSource::hasSelectedEffects()
{
    if (!contentExpandedVisible(*this) || !expansionEffectsVisible(*this))
        return false;
    TNEffectList chain = effects();
    std::shared_ptr<QXSelection> tree = selection();
    // An empty selection ends here, before the uids are looked up one by one.
    if (chain.empty() || !tree || tree->selectedUIDs().empty())
        return false;
    return std::any_of(chain.begin(), chain.end(), [&](const auto& effect) { return tree->isSelectedUID(effect->uid()); });
}

// The property works as a trigger: setting it to true deletes the selected effects, setting it to
// false does nothing more.
void TNModelSource::setDeleteSelectedEffect(bool value)
{
    m_deleteSelectedEffect.set(value, *this);
    if (!m_deleteSelectedEffect.get())
        return;
    // The flag goes back to false before the deletion, so it is also reset when nothing is
    // selected, and the next true acts again.
    m_deleteSelectedEffect.set(false, *this);
    TNEffectList selected = selectedEffects();
    if (selected.empty())
        return;
    selected.front()->removeFromParentWithBatch(selected, true);
}

bool TNModelSource::nudgeEffects(const TNEffectList& nudged, bool up)
{
    // setEffects() below discards deferred records, so they have to be part of the chain before it
    // is reordered.
    if (onMain())
        loadDeferredEffects();
    TNEffectList old = currentEffects();
    std::set<std::shared_ptr<TNEffectModel>> moved(nudged.begin(), nudged.end());
    TNEffectList reordered = reorderedForNudge(old, moved, up);
    // An unchanged order returns false without reaching the setter, so nothing is committed.
    if (reordered == old)
        return false;
    setEffects(std::move(reordered));
    return true;
}

// Moves the live effects, not copies. It gathers them in chain order, drops those this source does
// not accept, takes the rest from their sources and inserts them as one block. The answer lists
// those that ended up here.
TNEffectList TNModelSource::moveDroppedEffects(const TNEffectList& dropped, long index)
{
    std::unordered_set<const TNEffectModel*> requested = identitySet(dropped);

    std::vector<std::shared_ptr<TNModelSource>> parents;
    for (const auto& effect : dropped) {
        std::shared_ptr<TNModelSource> parent = sourceOf(effect);
        if (parent && std::find(parents.begin(), parents.end(), parent) == parents.end())
            parents.push_back(std::move(parent));
    }
    if (!parents.empty()) {
        // The parents are put in the order of the source list, so the block does not depend on the
        // order of the drop. Parents that are not in the list follow in the order they were met.
        if (auto list = std::dynamic_pointer_cast<SourceList>(parents.front()->superModel())) {
            std::vector<std::shared_ptr<TNModelSource>> ordered;
            for (const auto& listed : list->sources()) {
                if (std::find(parents.begin(), parents.end(), listed) != parents.end())
                    ordered.push_back(listed);
            }
            for (const auto& parent : parents) {
                if (std::find(ordered.begin(), ordered.end(), parent) == ordered.end())
                    ordered.push_back(parent);
            }
            parents = std::move(ordered);
        }
    }

    // Within each parent the effects follow its chain: dropping C, A from a chain A, B, C gives A,
    // C. Reading through effects() also loads each parent's deferred records, which the later
    // setEffects() calls would discard.
    TNEffectList candidates;
    std::unordered_set<const TNEffectModel*> inChains;
    for (const auto& parent : parents) {
        for (const auto& effect : parent->effects()) {
            if (requested.contains(effect.get()) && inChains.insert(effect.get()).second)
                candidates.push_back(effect);
        }
    }
    // Effects not found in a parent's chain come last, in the order of the drop.
    for (const auto& effect : dropped) {
        if (!inChains.contains(effect.get()))
            candidates.push_back(effect);
    }
    // A refused effect stays in its source, because from here on only the kept ones are taken out.
    TNEffectList kept = acceptedEffects(candidates);
    if (kept.empty())
        return {};
    std::unordered_set<const TNEffectModel*> keptSet = identitySet(kept);

    std::shared_ptr<QXSelection> tree = selection();
    // The selection is saved before any chain changes, so it can be put back afterwards.
    std::vector<std::string> savedSelection = tree ? tree->selectedUIDs() : std::vector<std::string>{};

    std::vector<std::shared_ptr<TNModelSource>> givers;
    // Only parents that really lose an effect are givers; one whose effects were all refused is
    // left untouched.
    for (const auto& parent : parents) {
        TNEffectList chain = parent->currentEffects();
        if (std::any_of(chain.begin(), chain.end(), [&](const auto& effect) { return keptSet.contains(effect.get()); }))
            givers.push_back(parent);
    }

    // With this source as the only giver, the move is a reordering done in one setter call, and
    // the effects are not taken out in between.
    if (givers.size() == 1 && givers.front().get() == this) {
        TNEffectList chain = reorderedMovingObjects(currentEffects(), kept, index);
        chain = transformDrop(chain);
        setEffects(std::move(chain));
    } else {
        // The givers let go first. The effects then have no parent when transformDrop() runs, so
        // it treats them as newcomers, and effects() below no longer contains them.
        for (const auto& giver : givers)
            giver->setEffects(without(giver->currentEffects(), keptSet));
        TNEffectList chain = insertedAsBlock(effects(), kept, index);
        chain = transformDrop(chain);
        setEffects(std::move(chain));
        if (tree) {
            tree->setSelectedUIDs(savedSelection);
            for (const auto& effect : kept) {
                // An effect that transformDrop() left out has no source now, so its uid must not
                // stay in the restored selection.
                if (!sourceOf(effect))
                    tree->removeUID(effect->uid());
            }
        }
    }
    if (tree && givers.size() == 1 && givers.front().get() == this)
        tree->setSelectedUIDs(savedSelection);

    // Not every kept effect need be here: where a class allows one, a drop of two ends with one of
    // them in the answer.
    TNEffectList answer;
    for (const auto& effect : kept) {
        if (effect->superModel().get() == static_cast<QXModelBase*>(this))
            answer.push_back(effect);
    }
    return answer;
}

void TNModelSource::qxMoveForDrop(const std::vector<std::shared_ptr<QXModelBase>>& items,
    const std::shared_ptr<QXModelBase>& from, long index, const std::optional<std::string>&)
{
    // A move from anything but a source is ignored.
    if (!std::dynamic_pointer_cast<TNModelSource>(from))
        return;
    TNEffectList moved;
    for (const auto& item : items) {
        if (auto effect = std::dynamic_pointer_cast<TNEffectModel>(item))
            moved.push_back(std::move(effect));
    }
    moveDroppedEffects(moved, index);
}

void TNModelSource::qxInsertForDrop(const std::vector<std::shared_ptr<QXModelBase>>& items, long index,
    const std::optional<std::string>&)
{
    TNEffectList dropped;
    for (const auto& item : items) {
        if (auto effect = std::dynamic_pointer_cast<TNEffectModel>(item))
            dropped.push_back(std::move(effect));
    }
    // The validated list holds copies, or the live effects if the drop is already in this chain.
    // Without a value nothing was accepted and the chain stays as it is.
    std::optional<TNEffectList> validated = validateDroppedItems(dropped);
    if (!validated)
        return;
    // The chain is read through effects() so that deferred records are in it before setEffects()
    // discards them.
    TNEffectList chain = insertedAsBlock(effects(), *validated, index);
    setEffects(transformDrop(chain));
}

void TNModelSource::refreshFXBadge()
{
    bool badge = false;
    for (const auto& effect : currentEffects()) {
        if (effect->processing()) {
            badge = true;
            break;
        }
    }
    m_showFXBadge = badge;
}

void TNModelSource::pullVolumeWithin(std::optional<double> ceiling)
{
    std::shared_ptr<VolumeController> controller = volumeController();
    if (!controller)
        return;
    const double most = ceiling.value_or(controller->rangeMax());
    if (controller->volume() > most)
        controller->setVolume(most);
}

// Passes a change of the source on to its effects only when the row selection or the bypass
// differs from what they last showed. Changes reported for other models are ignored, which
// includes those of the effects themselves.
void TNModelSource::modelDidChange(QXModelBase& model)
{
    if (&model != static_cast<QXModelBase*>(this))
        return;
    bool rowSelected = rowDrawsSelected();
    bool bypassed = disableEffects();
    if (rowSelected == effectsShowRowSelected && bypassed == effectsShowBypassed)
        return;
    // The new state is stored before the effects are told, so a further change of the source
    // during the loop finds nothing different and does not start it again.
    effectsShowRowSelected = rowSelected;
    effectsShowBypassed = bypassed;
    for (const auto& effect : currentEffects())
        effect->modelChanged();
}
