// EffectEditingActions: the parameter clamp, the preset choice per target with its name-only rules, the pickers that
// depend on an earlier parameter, and the editors' show, hide and toggle.
#include "EffectEditingActions.h"

#include <set>

#include "ActionSummary.h"
#include "EffectBypassActions.h"
#include "EffectParameterEntityQuery.h"
#include "HDXDevice+TNDeviceConnection.h"
#include "ModelConversions.h"
#include "PXNodeDescriptor.h"
#include "TNEffectEditorHost.h"
#include "TNModelSource.h"
#include "TNPreset.h"
#include "TNPresetGroup.h"
#include "TNPresetSubclasses.h"
#include "TNQXEffectRowFace.h"
#include "platform/Concurrency/Actor.h"

using platform::appintents::IntentDefinition;
using platform::appintents::IntentItemCollection;
using platform::appintents::IntentItemSection;
using platform::appintents::IntentResult;
using platform::appintents::ParameterControl;
using platform::appintents::ParameterDefinition;
using platform::appintents::SummaryParameter;
using platform::concurrency::Async;
using EffectPtr = std::shared_ptr<TNEffectModel>;
using PresetPtr = std::shared_ptr<TNPreset>;
using SourcePtr = std::shared_ptr<TNModelSource>;
using ShowHideType = SetEffectWindowVisible::ShowHideType;

namespace {

// Coroutines that touch models await this first. effectsOf and editorSections make no hop of their
// own, so whoever calls them must already be on the main actor.
Async<void> toMainActor()
{
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
}

// An effect without a descriptor gets the empty string, so all such effects count as one kind
// wherever kinds are compared.
std::string kindOf(const TNEffectModel& effect)
{
    const std::shared_ptr<PXNodeDescriptor>& descriptor = effect.descriptor();
    return descriptor ? descriptor->uid() : std::string();
}

// Every effect of the sources, source after source in chain order, held-back effects loaded first.
std::vector<EffectPtr> effectsOf(const std::vector<SourcePtr>& sources)
{
    std::vector<EffectPtr> all;
    for (const SourcePtr& source : sources) {
        // Both iterators must come from the same list, so the chain is held in a local instead of
        // being asked for twice.
        const TNEffectList chain = source->effects();
        all.insert(all.end(), chain.begin(), chain.end());
    }
    return all;
}

// The type is "[Source]" for a parameter that takes several sources and "Source" for one that
// takes a single source. The key has to stay equal to the one dependentEffect depends on and the
// summaries test for.
ParameterDefinition fxSourceParameter(std::string type)
{
    return ParameterDefinition {.key = "source", .title = "Source", .type = std::move(type), .optionsProvider = "SourceOptionsProvider"};
}

ParameterDefinition dependentEffect(std::string type, std::string provider)
{
    return ParameterDefinition {.key = "effect", .title = "Effect", .type = std::move(type), .optionsProvider = std::move(provider), .dependsOn = "source"};
}

// Gives the chosen parameter's display title, or the field's own title, "Parameter", while nothing
// is chosen.
std::string shownParameter(const platform::appintents::IntentParameter<EffectParameterEntity>& parameter)
{
    return parameter.value ? platform::appintents::AppEntityTraits<EffectParameterEntity>::displayRepresentation(*parameter.value).title
                           : parameter.title;
}

// Arguments come by value here and in the other coroutines that the results() and perform()
// methods start. Those methods are plain functions whose object may be gone before the coroutine
// resumes, so the coroutine frame must own its copies.
Async<std::vector<EffectParameterEntity>> parametersOf(std::optional<EffectAppEntity> chosen)
{
    co_await toMainActor();
    if (!chosen)
        co_return std::vector<EffectParameterEntity> {};
    const EffectPtr effect = chosen->model();
    co_await effect->waitForParameters();
    // Waiting for the parameters may resume the coroutine elsewhere, so it hops again before
    // reading the model.
    co_await toMainActor();
    co_return effect->parameterEntities();
}

Async<IntentResult<void>> setParameter(std::optional<EffectAppEntity> chosen, std::optional<EffectParameterEntity> parameter, double value)
{
    co_await toMainActor();
    // A missing effect or parameter ends the action as a success that changes nothing.
    if (!chosen || !parameter)
        co_return IntentResult<void> {};
    const EffectPtr effect = chosen->model();
    // The bounds are those carried by the chosen parameter entity; they are not read afresh from
    // the effect.
    co_await effect->setParameter(*parameter, SetEffectParameter::clamped(value, *parameter));
    co_return IntentResult<void> {};
}

// Keeps the order of first appearance: with an equaliser and a compressor on the first source and
// another equaliser on the second, the first source's two effects are offered. Unset sources mean
// every source, as pickerSources decides.
Async<std::vector<EffectAppEntity>> firstOfEachKind(std::optional<std::vector<SourceAppEntity>> chosen)
{
    co_await toMainActor();
    std::set<std::string> kinds;
    std::vector<EffectPtr> firsts;
    for (const EffectPtr& effect : effectsOf(pickerSources(chosen))) {
        // insert reports true only when the kind was not yet in the set, so later effects of that
        // kind are dropped.
        if (kinds.insert(kindOf(*effect)).second)
            firsts.push_back(effect);
    }
    std::vector<EffectAppEntity> offered = co_await entities(std::move(firsts));
    co_return offered;
}

Async<IntentItemCollection<PresetAppEntity>> presetSections(std::optional<EffectAppEntity> chosen)
{
    co_await toMainActor();
    IntentItemCollection<PresetAppEntity> collection;
    // No chosen effect and an effect without a preset group both lead to an empty collection.
    const std::shared_ptr<TNPresetGroup> group = chosen ? chosen->model()->presetGroup() : nullptr;
    if (!group)
        co_return collection;
    // The three lists are gathered before the first co_await in the loop, so the group is not
    // consulted again between suspensions. The array order is the order of the sections shown,
    // which differs from the search order in namedPreset.
    const std::pair<const char*, TNPresetList> sections[] {
        {"Built-In Presets", group->builtInPresets()}, {"Factory Presets", group->factoryPresets()}, {"User Presets", group->presets()}};
    for (const auto& [title, presets] : sections) {
        if (presets.empty())
            continue;
        std::vector<PresetAppEntity> items = co_await presetEntities(presets);
        collection.sections.push_back(IntentItemSection<PresetAppEntity> {title, std::move(items)});
    }
    co_return collection;
}

// The chosen effect serves only as a sample of its kind and need not belong to the chosen sources.
// With an equaliser chosen, one source holding two equalisers and another holding one give three
// targets. Without sources there are no targets, and the action succeeds without a change.
Async<IntentResult<void>> applyPreset(std::vector<SourceAppEntity> chosenSources, std::optional<EffectAppEntity> chosenEffect,
    std::optional<PresetAppEntity> chosenPreset)
{
    co_await toMainActor();
    if (!chosenEffect || !chosenPreset)
        co_return IntentResult<void> {};
    const std::string kind = kindOf(*chosenEffect->model());
    std::vector<EffectPtr> targets;
    for (const EffectPtr& effect : effectsOf(models(chosenSources))) {
        if (kindOf(*effect) == kind)
            targets.push_back(effect);
    }
    const PresetPtr preset = chosenPreset->model();
    // A TNLegacyPreset carries just a name, so each target needs its own lookup. Any other preset
    // is applied as it is to every target.
    const bool nameOnly = dynamic_cast<const TNLegacyPreset*>(preset.get()) != nullptr;
    // Every target's preset is found before any is applied, so a name one target lacks changes nothing.
    std::vector<PresetPtr> chosen;
    for (const EffectPtr& target : targets) {
        // The lookup uses the name stored in the entity's id, while the failure message shows the
        // entity's own name.
        PresetPtr found = nameOnly ? SetSourceEffectPreset::namedPreset(chosenPreset->id.name, *target) : preset;
        if (!found)
            throw TNTextFailure(unableToApplyPresetMessage(chosenPreset->name));
        chosen.push_back(std::move(found));
    }
    // chosen[index] belongs to targets[index], because the loop above adds exactly one preset per
    // target or throws. There is no co_await between collecting the targets and this loop; adding
    // one would let other main actor work change the chains in between.
    for (size_t index = 0; index < targets.size(); ++index) {
        // The preset works on a local dictionary, which is written back only when applySettings
        // returns true. A false leaves this target alone and the loop goes on to the next one
        // without failing.
        platform::foundation::Dictionary settings = targets[index]->presetSettings();
        if (chosen[index]->applySettings(settings))
            targets[index]->setPresetSettings(settings);
    }
    co_return IntentResult<void> {};
}

// Must be called on the main actor. The filter keeps the effects that have a popover, the same
// test showOrHide makes before it opens one.
Async<IntentItemCollection<EffectAppEntity>> editorSections(std::vector<SourcePtr> sources)
{
    IntentItemCollection<EffectAppEntity> offered
        = co_await effectSections(std::move(sources), [](const TNEffectModel& effect) { return effect.hasPopover(); });
    co_return offered;
}

Async<IntentItemCollection<EffectAppEntity>> editorsOfChosen(std::optional<std::vector<SourceAppEntity>> chosen)
{
    co_await toMainActor();
    IntentItemCollection<EffectAppEntity> offered = co_await editorSections(pickerSources(chosen));
    co_return offered;
}

Async<IntentItemCollection<EffectAppEntity>> editorsOfOne(std::optional<SourceAppEntity> chosen)
{
    co_await toMainActor();
    // A chosen source becomes a list of one. With none chosen, pickerSources gets no value and
    // offers every source of a loaded models list.
    std::vector<SourcePtr> sources = chosen ? std::vector<SourcePtr> {chosen->model()} : pickerSources(std::nullopt);
    IntentItemCollection<EffectAppEntity> offered = co_await editorSections(std::move(sources));
    co_return offered;
}

// Handles the effects in the order given and never fails for a single one. An empty list does
// nothing.
Async<IntentResult<void>> showOrHide(ShowHideType action, std::vector<EffectAppEntity> chosen)
{
    co_await toMainActor();
    bool opened = false;
    for (const EffectPtr& effect : models(chosen)) {
        // Toggle is decided for each effect from its own state when its turn comes, so a list with
        // one open and one closed editor hides the first and shows the second.
        const bool show = action == ShowHideType::show || (action == ShowHideType::toggle && !effect->rowFace().popoverPresented());
        if (!show) {
            effect->rowFace().setPopoverPresented(false);
            continue;
        }
        // This check comes before `opened` is set, so an effect without an editor does not use up
        // the first place. Given one without an editor, then an equaliser and a compressor, the
        // equaliser goes through TNEffectEditorHost::open and the compressor through openEditor.
        if (!effect->hasPopover())
            continue;
        // Only the run's first editor closes the others; the later ones join it.
        if (opened)
            (void)effect->openEditor();
        else
            (void)TNEffectEditorHost::open(effect);
        // Set after either call whatever it returned, since both results are discarded. Hiding an
        // editor does not set it.
        opened = true;
    }
    co_return IntentResult<void> {};
}

} // namespace

std::string unableToApplyPresetMessage(const std::string& presetName)
{
    return "Unable to apply preset with name \u201c" + presetName + "\u201d";
}

Async<std::vector<EffectParameterEntity>> SetEffectParameter::EffectParameterProvider::results() const
{
    return parametersOf(effect);
}

const IntentDefinition& SetEffectParameter::definition()
{
    // Built once, on the first call, and deliberately never deleted, so references to it stay
    // valid even while static objects are destroyed at exit. The other definition() methods do the
    // same.
    static const auto& definition = *new const IntentDefinition {
        .description = {"Set Effect Parameter",
            {std::string("Set "), SummaryParameter {"effect"}, std::string(" "), SummaryParameter {"parameter"}, std::string(" to "),
                SummaryParameter {"value"}}},
        .parameters = {ParameterDefinition {.key = "effect", .title = "Effect", .type = "Effect", .optionsProvider = "AllEffectOptionsProvider"},
            ParameterDefinition {.key = "parameter", .title = "Parameter", .type = "EffectParameter",
                .optionsProvider = "SetEffectParameter.EffectParameterProvider", .dependsOn = "effect"},
            ParameterDefinition {.key = "value", .title = "Value", .type = "Double", .control = ParameterControl::Stepper}},
    };
    return definition;
}

// The keys tested here must match those in definition(). The last return catches every remaining
// key, so a new summary parameter without its own branch would show the value.
std::string SetEffectParameter::summary() const
{
    return platform::appintents::summaryText(definition().description, [this](const std::string& key) {
        if (key == "effect")
            return shownValue(effect);
        if (key == "parameter")
            return shownParameter(parameter);
        return shownValue(value);
    });
}

// With bounds 0 to 10, -3 gives 0 and 12 gives 10. With a minimum of 5 above a maximum of 2, 3 is
// first raised to 5 and then lowered to 2; std::clamp leaves such bounds undefined.
double SetEffectParameter::clamped(double value, const EffectParameterEntity& parameter)
{
    double held = value <= parameter.minimum ? parameter.minimum : value;
    if (parameter.maximum < held)
        held = parameter.maximum;
    return held;
}

Async<IntentResult<void>> SetEffectParameter::perform() const
{
    // An unset value counts as 0 and is then clamped, so a parameter ranging from 20 to 200 is set
    // to 20.
    return setParameter(effect.value, parameter.value, value.value.value_or(0));
}

Async<std::vector<EffectAppEntity>> SetSourceEffectPreset::EffectOptionsProvider::results() const
{
    return firstOfEachKind(source);
}

Async<IntentItemCollection<PresetAppEntity>> SetSourceEffectPreset::PresetOptionsProvider::results() const
{
    return presetSections(effect);
}

const IntentDefinition& SetSourceEffectPreset::definition()
{
    // The choices form a chain: the effect depends on the source, and the preset depends on the
    // effect.
    static const auto& definition = *new const IntentDefinition {
        .description = {"Set Source Effect Preset",
            {std::string("Set "), SummaryParameter {"source"}, std::string("'s "), SummaryParameter {"effect"}, std::string(" preset to "),
                SummaryParameter {"preset"}}},
        .parameters = {fxSourceParameter("[Source]"), dependentEffect("Effect", "SetSourceEffectPreset.EffectOptionsProvider"),
            ParameterDefinition {
                .key = "preset", .title = "Preset", .type = "Preset", .optionsProvider = "SetSourceEffectPreset.PresetOptionsProvider", .dependsOn = "effect"}},
    };
    return definition;
}

std::string SetSourceEffectPreset::summary() const
{
    return platform::appintents::summaryText(definition().description, [this](const std::string& key) {
        if (key == "source")
            return shownValue(source);
        return key == "effect" ? shownValue(effect) : shownValue(preset);
    });
}

PresetPtr SetSourceEffectPreset::namedPreset(const std::string& name, TNEffectModel& target)
{
    const std::shared_ptr<TNPresetGroup> group = target.presetGroup();
    if (!group)
        return nullptr;
    // The renaming applies only to the "Equalizer10" group; in any other group "Flat (Off)" is
    // sought under that very name.
    const std::string sought = target.presetGroupName() == "Equalizer10" && name == "Flat (Off)" ? "Off (Flat)" : name;
    // The order decides which preset wins when names repeat: a user preset hides a built-in or
    // factory one of the same name.
    for (const TNPresetList& presets : {group->presets(), group->builtInPresets(), group->factoryPresets()}) {
        for (const PresetPtr& preset : presets) {
            if (preset->name() == sought)
                return preset;
        }
    }
    return nullptr;
}

Async<IntentResult<void>> SetSourceEffectPreset::perform() const
{
    // Unset sources become an empty list here, so nothing is changed, whereas the effect picker
    // reads unset sources as every source.
    return applyPreset(source.value.value_or(std::vector<SourceAppEntity> {}), effect.value, preset.value);
}

Async<IntentItemCollection<EffectAppEntity>> SetEffectWindowVisible::EffectOptionsProvider::results() const
{
    return editorsOfChosen(source);
}

const IntentDefinition& SetEffectWindowVisible::definition()
{
    // The default "show" also stands in the action field's initialiser and in the fallback in
    // perform(), so the three must change together.
    static const auto& definition = *new const IntentDefinition {
        .description = {"Open/Close Effect Window",
            {SummaryParameter {"action"}, std::string(" "), SummaryParameter {"source"}, std::string("'s "), SummaryParameter {"effect"},
                std::string(" window")}},
        .parameters = {ParameterDefinition {.key = "action", .title = "Action", .type = "Action", .defaultValue = "show"}, fxSourceParameter("[Source]"),
            dependentEffect("[Effect]", "SetEffectWindowVisible.EffectOptionsProvider")},
    };
    return definition;
}

std::string SetEffectWindowVisible::summary() const
{
    return platform::appintents::summaryText(definition().description, [this](const std::string& key) {
        if (key == "action")
            return shownValue(action);
        return key == "source" ? shownValue(source) : shownValue(effect);
    });
}

Async<IntentResult<void>> SetEffectWindowVisible::perform() const
{
    // Only the action and the effects are handed on. Unset effects become an empty list, which
    // opens and closes nothing.
    return showOrHide(action.value.value_or(ShowHideType::show), effect.value.value_or(std::vector<EffectAppEntity> {}));
}

Async<IntentItemCollection<EffectAppEntity>> SetEffectWindowVisibleDeprecated::EffectOptionsProvider::results() const
{
    return editorsOfOne(source);
}

const IntentDefinition& SetEffectWindowVisibleDeprecated::definition()
{
    static const auto& definition = *new const IntentDefinition {
        .description = {"Open/Close Effect Window (Deprecated)",
            {SummaryParameter {"showing"}, std::string(" "), SummaryParameter {"source"}, std::string("'s "), SummaryParameter {"effect"},
                std::string(" window")}},
        .parameters = {ParameterDefinition {.key = "showing", .title = "Showing", .type = "Boolean", .defaultValue = "true",
                           .booleanDisplayNames = std::pair {"Show", "Hide"}},
            fxSourceParameter("Source"), dependentEffect("Effect", "SetEffectWindowVisibleDeprecated.EffectOptionsProvider")},
        .deprecated = true,
    };
    return definition;
}

std::string SetEffectWindowVisibleDeprecated::summary() const
{
    return platform::appintents::summaryText(definition().description, [this](const std::string& key) {
        // The parameter's definition is passed along because it holds the "Show" and "Hide" names
        // for the boolean.
        if (key == "showing")
            return shownValue(showing, definition().parameter(key));
        return key == "source" ? shownValue(source) : shownValue(effect);
    });
}

// Translates the older fields into the newer action's: showing true or unset becomes show, false
// becomes hide, and toggle cannot be reached from here.
Async<IntentResult<void>> SetEffectWindowVisibleDeprecated::perform() const
{
    SetEffectWindowVisible newer;
    newer.action.value = showing.value.value_or(true) ? ShowHideType::show : ShowHideType::hide;
    // An unset source or effect stays unset in the newer action; a set one becomes a list of one.
    if (source.value)
        newer.source.value = std::vector<SourceAppEntity> {*source.value};
    if (effect.value)
        newer.effect.value = std::vector<EffectAppEntity> {*effect.value};
    // `newer` is destroyed on return, while the Async may still have work to do. This holds
    // because SetEffectWindowVisible::perform() is a plain function that passes copies to
    // showOrHide; as a coroutine it would go on reading a dead object.
    return newer.perform();
}
