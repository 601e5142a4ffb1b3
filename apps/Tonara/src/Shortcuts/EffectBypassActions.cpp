// EffectBypassActions: the effect readers, the two bypass senses and the effect picker's sections by source.
#include "EffectBypassActions.h"

#include "ActionSummary.h"
#include "HDXDevice+TNDeviceConnection.h"
#include "ModelConversions.h"
#include "ModelsList.h"
#include "SourceList.h"
#include "TNEffectModel.h"
#include "TNModelSource.h"
#include "platform/Concurrency/Actor.h"
#include "platform/Dispatch/Queue.h"

using platform::appintents::IntentDefinition;
using platform::appintents::IntentItemCollection;
using platform::appintents::IntentItemSection;
using platform::appintents::IntentResult;
using platform::appintents::ParameterDefinition;
using platform::appintents::SummaryCase;
using platform::appintents::SummaryParameter;
using platform::appintents::SummaryPart;
using platform::appintents::SummarySwitch;
using platform::concurrency::Async;
using SourcePtr = std::shared_ptr<TNModelSource>;

namespace {

// Used at the start of each action and again inside loops, because a wait in one round may leave
// the next round on another executor.
Async<void> toMainActor()
{
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
}

ParameterDefinition operationParameter()
{
    // The default agrees with the fallback in the perform() methods, which also take a missing
    // operation as "set".
    return ParameterDefinition {.key = "operation", .title = "Operation", .type = "Operation", .defaultValue = "set"};
}

ParameterDefinition effectList(std::string provider)
{
    // The bracketed type marks a list: the action receives any number of effects, matching the
    // EffectEntities value that perform() unwraps.
    return ParameterDefinition {.key = "effect", .title = "Effect", .type = "[Effect]", .optionsProvider = std::move(provider)};
}

ParameterDefinition effectsSourceList()
{
    return ParameterDefinition {.key = "source", .title = "Source", .type = "[Source]", .optionsProvider = "SourceOptionsProvider"};
}

ParameterDefinition bypassedParameter()
{
    return ParameterDefinition {.key = "bypassed", .title = "Bypassed", .type = "Boolean", .booleanDisplayNames = std::pair {"Bypassed", "Active"}};
}

// `operation`, " ", then `whenSet` while setting and `otherwise` while toggling.
SummarySwitch setOrToggle(std::vector<SummaryPart> whenSet)
{
    // Given effect, "'s to " and bypassed, the case becomes operation, " ", effect, "'s to ",
    // bypassed. Only "set" has a case here, since toggling has no target state to show.
    whenSet.insert(whenSet.begin(), {SummaryParameter {"operation"}, std::string(" ")});
    return SummarySwitch {"operation", {SummaryCase {{"set"}, std::move(whenSet)}}};
}

std::vector<SummaryPart> operationThen(std::vector<SummaryPart> rest)
{
    // The same prefix for the plain description, so both wordings of an action begin with the
    // operation.
    rest.insert(rest.begin(), {SummaryParameter {"operation"}, std::string(" ")});
    return rest;
}

std::optional<std::string> operationRaw(const platform::appintents::IntentParameter<OperationAppEnum>& operation)
{
    // An unset operation gives no raw value, so the summary is not told "set"; the fallback to it
    // belongs to perform().
    return operation.value ? std::optional(platform::appintents::AppEnum<OperationAppEnum>::rawValue(*operation.value)) : std::nullopt;
}

Async<IntentResult<EffectEntities>> chosenEffects(EffectEntities chosen)
{
    // The chosen entities are passed on as they are, with no lookup of the live effects, so the
    // result holds the snapshots the caller already had.
    co_return IntentResult<EffectEntities> {std::move(chosen)};
}

Async<IntentResult<EffectEntities>> sourceEffects(std::vector<SourceAppEntity> chosen)
{
    co_await toMainActor();
    EffectEntities all;
    for (const SourcePtr& source : models(chosen)) {
        // The hop is repeated in every round because the wait for entities() below may resume
        // elsewhere, and effects() has to run on the main thread.
        co_await toMainActor();
        // effects() loads the held-back ones first on the main thread.
        EffectEntities built = co_await entities(source->effects());
        // Sources follow one another in the order given, each with its effects in chain order; a
        // source without effects adds nothing.
        all.insert(all.end(), built.begin(), built.end());
    }
    co_return IntentResult<EffectEntities> {std::move(all)};
}

Async<IntentResult<void>> setEffectsEnabled(OperationAppEnum operation, std::optional<bool> bypassed, EffectEntities chosen)
{
    co_await toMainActor();
    // The sense is inverted, because the effect stores "enabled" while the action speaks of
    // "bypassed": set with bypassed true calls setEnabled(false), and set with no value enables.
    // Toggling ignores `bypassed` and treats each effect by itself, so a selection that is on, off
    // becomes off, on.
    for (const std::shared_ptr<TNEffectModel>& effect : models(chosen))
        effect->setEnabled(operation == OperationAppEnum::toggle ? !effect->enabled() : !bypassed.value_or(false));
    co_return IntentResult<void> {};
}

Async<IntentResult<void>> setSourcesBypassed(OperationAppEnum operation, std::optional<bool> bypassed, std::vector<SourceAppEntity> chosen)
{
    co_await toMainActor();
    for (const SourceAppEntity& entity : chosen) {
        // A source that can't be found ends the action with its message. Sources earlier in the
        // list have already been changed and committed by then, and later ones are left untouched.
        platform::Result<SourcePtr> found = requireSource(entity.id);
        if (!found)
            throw TNTextFailure(found.error().message);
        // The first dereference unwraps the result and the second the shared pointer; `found`
        // keeps the source alive for the rest of this round.
        TNModelSource& source = **found;
        // The setter announces a real change and recomputes the badge; the commit follows even without a change.
        source.setDisableEffects(operation == OperationAppEnum::toggle ? !source.disableEffects() : bypassed.value_or(false));
        source.refreshFXBadge();
        source.commitModel();
    }
    co_return IntentResult<void> {};
}

// The provider's copy of the chosen sources, so that the picker may outlive the provider.
Async<IntentItemCollection<EffectAppEntity>> everyEffectOf(std::optional<std::vector<SourceAppEntity>> chosen)
{
    // pickerSources() reads the shared models list, so the hop has to be done before it is called.
    co_await toMainActor();
    IntentItemCollection<EffectAppEntity> offered = co_await effectSections(pickerSources(chosen), [](const TNEffectModel&) { return true; });
    co_return offered;
}

} // namespace

std::vector<SourcePtr> pickerSources(const std::optional<std::vector<SourceAppEntity>>& chosen)
{
    // An unset choice and an empty one differ: unset falls through to every source, while a list
    // with no entries is converted as it is and doesn't widen to all of them.
    if (chosen)
        return models(*chosen);
    const std::shared_ptr<ModelsList> list = ModelsList::current();
    // Until the list has loaded successfully the picker gets no sources, which leaves it without
    // sections rather than failing.
    if (list->successfullyLoaded() && list->sourceList())
        return list->sourceList()->sources();
    return {};
}

// Both arguments are taken by value, since the coroutine may still be running after the caller's
// own copies are gone.
Async<IntentItemCollection<EffectAppEntity>> effectSections(std::vector<SourcePtr> sources, std::function<bool(const TNEffectModel&)> keeps)
{
    IntentItemCollection<EffectAppEntity> collection;
    for (const SourcePtr& source : sources) {
        // Needed in each round, not just the first: the wait for entities() below may resume away
        // from the main actor.
        co_await toMainActor();
        // The live effects are filtered without a wait in between, so `keeps` judges one
        // consistent state of the chain. Of three effects with one accepted, the section gets that
        // one item.
        std::vector<std::shared_ptr<TNEffectModel>> kept;
        for (const std::shared_ptr<TNEffectModel>& effect : source->effects()) {
            if (keeps(*effect))
                kept.push_back(effect);
        }
        // Skipping here avoids both an empty section and a pointless wait.
        if (kept.empty())
            continue;
        // The title is read before the wait, together with the effects it stands over, and while
        // still on the main actor.
        const std::string title = source->name();
        EffectEntities items = co_await entities(std::move(kept));
        collection.sections.push_back(IntentItemSection<EffectAppEntity> {title, std::move(items)});
    }
    co_return collection;
}

const IntentDefinition& GetEffect::definition()
{
    // Built at the first call and deliberately kept for the life of the process, so references
    // handed out stay valid during exit. The other definitions below work the same way.
    static const auto& definition = *new const IntentDefinition {
        .description = {"Get Effect", {std::string("Get "), SummaryParameter {"effect"}, std::string(" effect")}},
        .parameters = {effectList("AllEffectOptionsProvider")},
    };
    return definition;
}

std::string GetEffect::summary() const
{
    // The key is ignored because the sentence contains a single parameter; adding a second one
    // would require a choice by key, as in SetEffectBypass::summary().
    return platform::appintents::summaryText(definition().description, [this](const std::string&) { return shownValue(effect); });
}

Async<IntentResult<EffectEntities>> GetEffect::perform() const
{
    // An unset parameter gives an empty result, not a failure. This method is no coroutine: the
    // value is copied into the helper's parameter, so the task doesn't refer back to this action.
    return chosenEffects(effect.value.value_or(EffectEntities {}));
}

const IntentDefinition& GetSourceEffects::definition()
{
    static const auto& definition = *new const IntentDefinition {
        .description = {"Get Source Effects", {std::string("Get "), SummaryParameter {"source"}, std::string("'s effects")}},
        .parameters = {effectsSourceList()},
    };
    return definition;
}

std::string GetSourceEffects::summary() const
{
    // As in GetEffect, a single placeholder makes the key irrelevant.
    return platform::appintents::summaryText(definition().description, [this](const std::string&) { return shownValue(source); });
}

Async<IntentResult<EffectEntities>> GetSourceEffects::perform() const
{
    // With no source chosen the loop in sourceEffects() has nothing to visit, and the result is
    // empty; it does not mean every source.
    return sourceEffects(source.value.value_or(std::vector<SourceAppEntity> {}));
}

const IntentDefinition& SetEffectBypass::definition()
{
    // Two wordings are kept: the description ends in "'s effects state." and omits the target,
    // while the switch's "set" wording names `bypassed`, the one value that toggling ignores.
    static const auto& definition = *new const IntentDefinition {
        .description = {"Set Effect Bypass", operationThen({SummaryParameter {"effect"}, std::string("'s effects state.")})},
        .summarySwitch = setOrToggle({SummaryParameter {"effect"}, std::string("'s to "), SummaryParameter {"bypassed"}}),
        .parameters = {operationParameter(), effectList("AllEffectOptionsProvider"), bypassedParameter()},
    };
    return definition;
}

std::string SetEffectBypass::summary() const
{
    // The raw operation is passed along with the definition so that the wording can follow it; the
    // lambda then supplies the text for each key.
    return platform::appintents::summaryText(definition(), operationRaw(operation), [this](const std::string& key) {
        if (key == "operation")
            return shownValue(operation);
        if (key == "effect")
            return shownValue(effect);
        // Every remaining key ends here, so a new parameter needs its own test above or it would
        // be shown as the bypass state. The definition is passed too, because it holds the names
        // "Bypassed" and "Active".
        return shownValue(bypassed, definition().parameter(key));
    });
}

Async<IntentResult<void>> SetEffectBypass::perform() const
{
    // With nothing filled in, this means "set" to not bypassed on an empty list, so no effect is
    // changed.
    return setEffectsEnabled(operation.value.value_or(OperationAppEnum::set), bypassed.value, effect.value.value_or(EffectEntities {}));
}

const IntentDefinition& SetAllEffectsBypass::definition()
{
    // The only definition here that gives an explicit intentClassName. Its source is a list, so
    // one run can cover several chains.
    static const auto& definition = *new const IntentDefinition {
        .description = {"Set All Effects Bypass", operationThen({SummaryParameter {"source"}, std::string("'s effects state.")})},
        .summarySwitch = setOrToggle({SummaryParameter {"source"}, std::string("'s effects to "), SummaryParameter {"bypassed"}}),
        .parameters = {operationParameter(), bypassedParameter(), effectsSourceList()},
        .intentClassName = "SetAllEffectsBypassIntent",
    };
    return definition;
}

std::string SetAllEffectsBypass::summary() const
{
    // Works like SetEffectBypass::summary(), with the source in place of the effect.
    return platform::appintents::summaryText(definition(), operationRaw(operation), [this](const std::string& key) {
        if (key == "operation")
            return shownValue(operation);
        if (key == "source")
            return shownValue(source);
        return shownValue(bypassed, definition().parameter(key));
    });
}

Async<IntentResult<void>> SetAllEffectsBypass::perform() const
{
    // This sets one flag on each source and doesn't call setEnabled() on the effects, unlike the
    // two actions that go through setEffectsEnabled().
    return setSourcesBypassed(operation.value.value_or(OperationAppEnum::set), bypassed.value, source.value.value_or(std::vector<SourceAppEntity> {}));
}

Async<IntentItemCollection<EffectAppEntity>> SetSourceEffectBypass::EffectOptionsProvider::results() const
{
    // With no source chosen yet, the effects of every loaded source are offered; once sources are
    // chosen, just theirs.
    return everyEffectOf(source);
}

const IntentDefinition& SetSourceEffectBypass::definition()
{
    // `dependsOn` ties the effect picker to "source", whose value the nested provider reads. The
    // keys used here have to match those tested in summary().
    static const auto& definition = *new const IntentDefinition {
        .description = {"Set Source Effect Bypass",
            operationThen({SummaryParameter {"source"}, std::string("'s effect "), SummaryParameter {"effect"}, std::string(" state.")})},
        .summarySwitch = setOrToggle({SummaryParameter {"source"}, std::string("'s effect "), SummaryParameter {"effect"}, std::string(" to "),
            SummaryParameter {"bypassed"}}),
        .parameters = {operationParameter(), effectsSourceList(),
            ParameterDefinition {.key = "effect", .title = "Effect", .type = "[Effect]", .optionsProvider = "SetSourceEffectBypass.EffectOptionsProvider",
                .dependsOn = "source"},
            bypassedParameter()},
    };
    return definition;
}

std::string SetSourceEffectBypass::summary() const
{
    // Three keys are tested by name because this sentence shows both source and effect; what
    // remains is `bypassed`.
    return platform::appintents::summaryText(definition(), operationRaw(operation), [this](const std::string& key) {
        if (key == "operation")
            return shownValue(operation);
        if (key == "source")
            return shownValue(source);
        if (key == "effect")
            return shownValue(effect);
        return shownValue(bypassed, definition().parameter(key));
    });
}

Async<IntentResult<void>> SetSourceEffectBypass::perform() const
{
    // The chosen source isn't used here: it narrows the picker and appears in the summary, while
    // the effects' own entities decide what is switched. Changing the source alone therefore
    // changes nothing that this call does.
    return setEffectsEnabled(operation.value.value_or(OperationAppEnum::set), bypassed.value, effect.value.value_or(EffectEntities {}));
}
