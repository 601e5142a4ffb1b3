// TNQXMainModel: the selected effects copied to and cut to the general pasteboard, and effects pasted from it.
#include "TNQXMainModel.h"

#include <algorithm>
#include <unordered_set>

#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/Pasteboard.h"
#include "platform/Foundation/SystemLog.h"

#include "ModelUndoBridge.h"
#include "ModelUndoManager.h"
#include "QXSelection.h"
#include "TNDropPayloads.h"
#include "TNEffectModel.h"
#include "TNModelSource.h"
#include "TNVoiceOver.h"

namespace {

using Effects = std::vector<std::shared_ptr<TNEffectModel>>;

// What another program left under the effect type is outside input: only the
// bounded reader with the closed registry of effect classes makes anything of it.
Effects readPastedEffects()
{
    TNEffectModel::registerStorableClasses();
    Effects pasted;
    for (const platform::appkit::PasteboardItem& item : platform::appkit::Pasteboard::general()->items()) {
        std::optional<platform::foundation::Data> data = item.dataForType(kEffectContentType);
        if (!data)
            continue;
        platform::Result<std::shared_ptr<TNEffectModel>> effect = TNDecodeForDrop<TNEffectModel>(*data);
        if (!effect || !*effect) {
            platform::foundation::systemLog("Tonara: an effect on the pasteboard was not pasted ("
                + (effect ? std::string("not an effect") : effect.error().message) + ").");
            continue;
        }
        pasted.push_back(std::move(*effect));
    }
    return pasted;
}

bool sameKind(const TNEffectModel& a, const TNEffectModel& b)
{
    return a.descriptor()->isEqual(*b.descriptor());
}

// A kind a source holds once keeps one instance, at the place of its first:
// the pasted one when there is one, else the one the source had.
Effects keepingPastedSingleInstances(const Effects& chain, const std::unordered_set<const TNEffectModel*>& pasted)
{
    Effects kept;
    std::vector<const TNEffectModel*> placedKinds;
    for (size_t i = 0; i < chain.size(); ++i) {
        const std::shared_ptr<TNEffectModel>& effect = chain[i];
        if (effect->maxAllowance() != 1) {
            kept.push_back(effect);
            continue;
        }
        if (std::any_of(placedKinds.begin(), placedKinds.end(), [&](const TNEffectModel* kind) { return sameKind(*kind, *effect); }))
            continue;
        placedKinds.push_back(effect.get());
        std::shared_ptr<TNEffectModel> chosen = effect;
        for (size_t j = i; j < chain.size(); ++j) {
            if (sameKind(*chain[j], *effect) && pasted.contains(chain[j].get())) {
                chosen = chain[j];
                break;
            }
        }
        kept.push_back(std::move(chosen));
    }
    return kept;
}

// Inserts copies of `pasted` after the first selected effect of `source`, else at its end; answers the first
// inserted effect that stayed in the chain.
std::shared_ptr<TNEffectModel> pasteInto(TNModelSource& source, const Effects& pasted)
{
    const Effects inserted = source.copyDroppedEffects(pasted);
    if (inserted.empty())
        return nullptr;
    Effects chain = source.effects();
    const Effects selected = source.selectedEffects();
    size_t index = chain.size();
    if (!selected.empty()) {
        const auto at = std::find(chain.begin(), chain.end(), selected.front());
        if (at != chain.end())
            index = size_t(at - chain.begin()) + 1;
    }
    chain.insert(chain.begin() + long(std::min(index, chain.size())), inserted.begin(), inserted.end());
    std::unordered_set<const TNEffectModel*> fresh;
    for (const auto& effect : inserted)
        fresh.insert(effect.get());
    Effects final = keepingPastedSingleInstances(chain, fresh);
    source.clearDeferredEffects();
    source.setEffects(final);
    for (const auto& effect : final) {
        if (fresh.contains(effect.get()))
            return effect;
    }
    return nullptr;
}

} // namespace

bool TNQXMainModel::copySelectedEffects()
{
    const Effects effects = selectedEffects(selectedSources());
    std::vector<platform::appkit::PasteboardItem> items;
    for (const auto& effect : effects) {
        platform::Result<platform::appkit::PasteboardItem> item = TNPasteboardItemForEffect(*effect);
        if (item)
            items.push_back(std::move(*item));
    }
    if (items.empty())
        return false;
    const std::shared_ptr<platform::appkit::Pasteboard>& pasteboard = platform::appkit::Pasteboard::general();
    pasteboard->clearContents();
    pasteboard->writeItems(std::move(items));
    return true;
}

bool TNQXMainModel::cutSelectedEffects()
{
    if (!copySelectedEffects())
        return false;
    const Effects effects = selectedEffects(selectedSources());
    const std::string subject = effectsAnnouncementSubject(effects);
    TNAnnounceForVoiceOver("Cut " + subject, platform::appkit::kAccessibilityPriorityMedium, kCommandAnnouncementDelay);
    removeEffects(effects, false);
    // The removal names the step it made; named again after it, the step is the cut's. A step still to be
    // captured takes the name when it comes.
    platform::undo::UndoManager& undo = sharedModelUndoManager();
    if (undo.undoActionName() == "Remove " + subject)
        undo.setActionName("Cut " + subject);
    else
        ModelUndoBridge::setNextActionName("Cut " + subject);
    return true;
}

bool TNQXMainModel::pasteEffects()
{
    const Effects pasted = readPastedEffects();
    if (pasted.empty())
        return false;
    bool placed = false;
    for (const auto& source : selectedSources()) {
        std::shared_ptr<TNEffectModel> first = pasteInto(*source, pasted);
        if (!first)
            continue;
        placed = true;
        if (auto selection = first->selection())
            selection->selectAsAnchor(first->uid());
    }
    // The name waits for the next step captured, whatever it is: only a paste that changed a chain sets it.
    if (placed)
        ModelUndoBridge::setNextActionName("Paste " + effectsAnnouncementSubject(pasted));
    return true;
}
