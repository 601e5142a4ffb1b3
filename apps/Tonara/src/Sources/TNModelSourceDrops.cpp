// Hot keys of a source, and the checks and copies applied to effects dropped on it.
#include "TNModelSource.h"

#include <algorithm>

#include "SourceList.h"
#include "platform/Dispatch/Thread.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// What the lists' drop session says of a drag of rows inside the application.
bool localDragRuns()
{
    // Without a drag session the answer is no.
    const QXLocalListDrag* drag = QXLocalListDrag::current();
    return drag && drag->hasLocalSourceList();
}

// Without a session the answer is yes, the reverse of localDragRuns() above. Callers therefore ask
// both where the drag must be known to be local.
bool localDragMoves()
{
    const QXLocalListDrag* drag = QXLocalListDrag::current();
    return !drag || drag->localIntent() == QXListDropIntent::move;
}

} // namespace

// The order here is the order of registeredHotkeys() and of the rows built by syncHotkeyRows(). A
// type missing from this list gets neither, even if the map holds a hotkey for it.
std::vector<TNHotkeyType> TNModelSource::hotkeyTypes() const
{
    return {TNHotkeyType::volumeUp, TNHotkeyType::volumeDown, TNHotkeyType::toggleMute};
}

std::vector<std::shared_ptr<TNHotkey>> TNModelSource::registeredHotkeys() const
{
    HotkeyMap map = registeredHotkeysMap();
    std::vector<std::shared_ptr<TNHotkey>> registered;
    for (TNHotkeyType type : hotkeyTypes()) {
        auto found = map.find(type);
        // A hotkey counts as registered when it is present, has key data and is active. An entry
        // with empty data keeps its row but is left out here.
        if (found != map.end() && found->second && !found->second->data.get().empty() && found->second->active)
            registered.push_back(found->second);
    }
    return registered;
}

// Stores the map, rebuilds the rows from it, then moves the change observers over to the new
// hotkeys. The rows come after the store because syncHotkeyRows() reads the map back from the
// source.
void TNModelSource::setRegisteredHotkeysMap(HotkeyMap map)
{
    m_registeredHotkeysMap.set(std::move(map), *this);
    syncHotkeyRows();
    std::vector<platform::combine::AnyCancellable> observers;
    for (const auto& [type, hotkey] : m_registeredHotkeysMap.get()) {
        if (!hotkey)
            continue;
        // The first value of each subscription is dropped, so subscribing does not itself count as
        // a change of the source.
        observers.push_back(hotkey->data.publisher().dropFirst().sink(
            [this, lifetime = lifetimeToken()](const std::vector<uint8_t>&) {
                // The subscription holds a bare pointer to the source, so the call goes through
                // the lifetime token instead of using the pointer directly.
                actWhileAlive(lifetime, this, [](TNModelSource& source) { source.modelChanged(); });
            }));
    }
    // The former observers are cancelled once the new ones stand, so a hotkey that left the map no
    // longer reports to this source.
    for (const auto& token : m_registeredHotkeyObservers)
        token.cancel();
    m_registeredHotkeyObservers = std::move(observers);
}

void TNModelSource::syncHotkeyRows()
{
    const std::shared_ptr<TNQXRowsFace>& face = hotkeys();
    HotkeyMap map = registeredHotkeysMap();
    std::vector<std::shared_ptr<QXModelBase>> rows;
    for (TNHotkeyType type : hotkeyTypes()) {
        if (type == TNHotkeyType::toggleFX && !hostsFX)
            continue;
        auto found = map.find(type);
        if (found == map.end() || !found->second)
            continue;
        std::shared_ptr<QXModelBase> row;
        // A row already showing this very hotkey object is used again, so its row model survives
        // the sync; a new row is made only for a hotkey without one. With volumeUp shown and
        // toggleMute just added, the first row is kept and the second is created.
        for (const auto& existing : face->rows()) {
            auto hotkeyRow = std::dynamic_pointer_cast<TNQXSourceHotkeyRowModel>(existing);
            if (hotkeyRow && hotkeyRow->model() == found->second)
                row = existing;
        }
        rows.push_back(row ? row : std::make_shared<TNQXSourceHotkeyRowModel>(found->second));
    }
    face->setRows(std::move(rows));
}

// Whether the list holds the kind.
static bool listsKind(const std::vector<std::shared_ptr<PXNodeDescriptor>>& kinds, const PXNodeDescriptor& kind)
{
    return std::any_of(kinds.begin(), kinds.end(), [&](const auto& listed) { return listed && listed->isEqual(kind); });
}

// An effect passes if it is an audio unit, if its kind is supported, or if it is a pan and the
// source supports balance. Order and repeats are kept. The entries must not be null, since the
// descriptor is read unchecked.
TNEffectList TNModelSource::acceptedEffects(const TNEffectList& effects) const
{
    const bool takesBalance = std::any_of(supportedEffects.begin(), supportedEffects.end(),
        [](const auto& kind) { return kind && kind->uid() == kBalanceNodeUID; });
    TNEffectList accepted;
    for (const auto& effect : effects) {
        const PXNodeDescriptor& descriptor = *effect->descriptor();
        if (std::dynamic_pointer_cast<TNAudioUnitEffectModel>(effect) || listsKind(supportedEffects, descriptor)
            || (takesBalance && descriptor.uid() == kPanNodeUID))
            accepted.push_back(effect);
    }
    return accepted;
}

// Swaps each dropped effect for the live one with the same uid, or keeps the dropped object if
// none is found. The result has the length and order of the input.
TNEffectList TNModelSource::resolveDroppedEffects(const TNEffectList& effects) const
{
    TNEffectList resolved;
    std::shared_ptr<SourceList> list = SourceList::mainExists() ? SourceList::main() : nullptr;
    for (const auto& effect : effects) {
        std::shared_ptr<TNEffectModel> live;
        if (list)
            live = std::dynamic_pointer_cast<TNEffectModel>(list->descendantForUID(effect->uid()));
        // The live effect may still be an undecoded record of an app source, where the lookup by
        // uid found nothing. Asking for it decodes that source's whole deferred chain, but only if
        // the uid is among its records; off the main thread the answer is null.
        if (!live && list) {
            for (const auto& source : list->appSources()) {
                if (!source->hasDeferredEffects())
                    continue;
                if ((live = source->loadDeferredEffectWithUuid(effect->uid())))
                    break;
            }
        }
        resolved.push_back(live ? live : effect);
    }
    return resolved;
}

// Whether every resolved effect is in this source's chain already.
static bool allInChain(const TNEffectList& resolved, const TNEffectList& chain, size_t droppedCount)
{
    // The set counts distinct effects, so the same effect dropped twice gives 1 against a count of
    // 2 and the answer is no. An empty drop gives 0 against 0 and counts as in the chain.
    std::unordered_set<const TNEffectModel*> found;
    for (const auto& effect : resolved) {
        if (std::find(chain.begin(), chain.end(), effect) != chain.end())
            found.insert(effect.get());
    }
    return found.size() == droppedCount;
}

bool TNModelSource::validateDrop(const TNEffectList& effects)
{
    TNEffectList resolved = resolveDroppedEffects(effects);
    // Deferred effects are loaded first so that the chain compared below is complete. Other
    // threads compare against the snapshot that currentEffects() hands out.
    if (platform::dispatch::isMainThread())
        loadDeferredEffects();
    if (allInChain(resolved, currentEffects(), effects.size()))
        return true;
    return !acceptedEffects(effects).empty();
}

std::optional<TNEffectList> TNModelSource::validateDroppedItems(const TNEffectList& effects)
{
    TNEffectList resolved = resolveDroppedEffects(effects);
    if (platform::dispatch::isMainThread())
        loadDeferredEffects();
    // Effects already in the chain are handed back as the live objects, except in a local drag
    // that does not move: that one falls through and gets copies.
    if (allInChain(resolved, currentEffects(), effects.size()) && (!localDragRuns() || localDragMoves()))
        return resolved;
    TNEffectList copies = copyDroppedEffects(acceptedEffects(effects));
    if (copies.empty())
        return std::nullopt;
    return copies;
}

// Copies by writing each effect to a record and decoding a new effect from it, so the copies share
// no object with the originals and have no parent yet.
TNEffectList TNModelSource::copyDroppedEffects(const TNEffectList& effects) const
{
    TNEffectModel::registerStorableClasses();
    TNEffectList copies;
    for (const auto& effect : effects) {
        Dictionary record = effect->plist({StorageContext::dragndrop()});
        // When a pinned effect is moved locally, the popover state comes from the record written
        // for storing instead of the one written for dragging. If the stored record has none, the
        // key is removed so the drag value cannot slip through.
        if (localDragRuns() && localDragMoves() && effect->rowFace().popoverPinned()) {
            Dictionary stored = effect->plist({StorageContext::store()});
            if (const Value* state = stored.find("popoverState"))
                record.set("popoverState", *state);
            else
                record.remove(Value("popoverState"));
        }
        platform::Result<std::shared_ptr<TNEffectModel>> copy = StorableModel::make<TNEffectModel>(Value(record), {});
        // The result is dereferenced on the next line, so a failed decode has to stop here.
        platform::check(bool(copy), "an effect's own record does not decode");
        copies.push_back(*copy);
    }
    return copies;
}

// Keeps one effect per class where the class allows just one, and lets a newcomer win over the one
// already in this source. The winner takes the place of the first of its class: with resident A,
// then B, then new A2 of A's class, the result is A2, B.
TNEffectList TNModelSource::transformDrop(const TNEffectList& effects) const
{
    TNEffectList result;
    std::set<std::string> seen;
    for (const auto& effect : effects) {
        std::string kind = effect->className();
        if (effect->maxAllowance() != 1) {
            result.push_back(effect);
        } else {
            std::shared_ptr<TNEffectModel> representative = effect;
            for (const auto& candidate : effects) {
                // A candidate whose parent is not this source is a newcomer. If there is none, the
                // first effect of the class stays.
                if (candidate->className() == kind && candidate->superModel().get() != static_cast<const QXModelBase*>(this)) {
                    representative = candidate;
                    break;
                }
            }
            if (!seen.contains(kind))
                result.push_back(representative);
        }
        seen.insert(kind);
    }
    return result;
}
