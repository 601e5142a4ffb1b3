// ShortcutsActionCatalog: the actions registered by name, each with its parameters read from text and its result told.
#include "ShortcutsActionCatalog.h"

#include <stdexcept>

#include "ConfigActions.h"
#include "DeviceActions.h"
#include "DeviceOptionsProvider.h"
#include "EffectBypassActions.h"
#include "EffectEditingActions.h"
#include "HDXDevice+TNDeviceConnection.h"
#include "HDXDevice.h"
#include "HDXDeviceManager.h"
#include "OutputGroupActions.h"
#include "TNAppShortcuts.h"
#include "ModelConversions.h"
#include "ModelsList.h"
#include "ShortcutsCommandLine.h"
#include "SourceList.h"
#include "SourceQueryActions.h"
#include "SourceSettingActions.h"
#include "TNModelSource.h"
#include "TNPresetGroup.h"
#include "TNPresetSubclasses.h"
#include "TNFailureReporting.h"
#include "TNOutputGroup.h"
#include "TNOutputGroupList.h"
#include "platform/Concurrency/Actor.h"

using platform::appintents::IntentError;
using platform::appintents::IntentParameters;
using platform::appintents::IntentRunner;
using platform::appintents::kIntentRunnerErrorDomain;
using platform::appintents::parameterValues;
using platform::concurrency::Async;
using Described = std::optional<std::string>;

namespace {

// A parameter text that reads as nothing: the caller's mistake, not the action's failure.
class ParameterTextError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Makes the app's actions callable by name with their parameters as text. The runner from
// shortcutsActionRunner() ties each name to a definition and a run function. That function hops to
// the main actor, fills an intent's values through the parameter helpers, awaits perform() and
// gives back a line of text or nothing. Text that cannot be read is thrown as ParameterTextError
// before perform() starts, and describedFailure() turns that or another exception into the error
// the caller sees. pickerSections() stands beside this and lists the devices some actions offer.
[[noreturn]] void refuse(const std::string& key, const std::string& text, const std::string& wanted)
{
    throw ParameterTextError(key + "=" + text + ": " + wanted);
}

// Reads a key that may be given once at most. A missing key gives nullopt, while a repeated one
// throws, so that no value is silently dropped.
std::optional<std::string> single(const IntentParameters& given, const std::string& key)
{
    std::vector<std::string> values = parameterValues(given, key);
    if (values.size() > 1)
        throw ParameterTextError(key + " is given " + std::to_string(values.size()) + " times; it takes one value");
    return values.empty() ? std::nullopt : std::optional(values.front());
}

std::optional<double> numberParameter(const IntentParameters& given, const std::string& key)
{
    const std::optional<std::string> text = single(given, key);
    if (!text)
        return std::nullopt;
    std::optional<double> value = numberFromText(*text);
    // A missing key and a bad text part ways here: the first has already returned nullopt and is
    // left to the caller, the second ends the run.
    if (!value)
        refuse(key, *text, "expected a number");
    return value;
}

std::optional<bool> booleanParameter(const IntentParameters& given, const std::string& key, const platform::appintents::IntentDefinition& definition)
{
    const std::optional<std::string> text = single(given, key);
    if (!text)
        return std::nullopt;
    // The definition supplies the parameter's own names for true and false, so the text may use
    // those too. A key the definition does not know is still read, just without such names.
    const platform::appintents::ParameterDefinition* parameter = definition.parameter(key);
    std::optional<bool> value = booleanFromText(*text, parameter ? parameter->booleanDisplayNames : std::nullopt);
    if (!value)
        refuse(key, *text, "expected true or false, or the values' names");
    return value;
}

// A match by UID or reference returns at once, but a match by display name is only remembered,
// because a later device may still match exactly and then wins. The result is null when there is
// no manager or no match, which deviceParameter() turns into a refusal.
std::shared_ptr<HDXDevice> connectedDevice(const std::string& text)
{
    std::shared_ptr<HDXDeviceManager> manager = HDXDeviceManager::sharedDeviceManager();
    if (!manager)
        return nullptr;
    // Changes at most twice: from null to the first device of that name, then from an input to an
    // output. With an input and then an output both called "USB", the output is kept; a second
    // output called "USB" does not displace it.
    std::shared_ptr<HDXDevice> byName;
    for (const std::shared_ptr<HDXDevice>& device : manager->connectedDevices()) {
        if (device->deviceUID() == text || device->reference().description() == text)
            return device;
        // Outputs first where a device's two sides share a name.
        if (device->displayName() == text && (!byName || (byName->isInput() && !device->isInput())))
            byName = device;
    }
    return byName;
}

// Reads every value of the key, in the order given and with duplicates kept. One unknown text
// refuses the whole parameter, so an action never runs on only part of the devices asked for. A
// list that is present holds at least one device, which callers using front() rely on.
std::optional<std::vector<DeviceAppEntity>> deviceParameter(const IntentParameters& given, const std::string& key)
{
    std::vector<std::string> texts = parameterValues(given, key);
    if (texts.empty())
        return std::nullopt;
    std::vector<DeviceAppEntity> chosen;
    for (const std::string& text : texts) {
        const std::shared_ptr<HDXDevice> device = connectedDevice(text);
        if (!device)
            refuse(key, text, "no connected device has this name, UID or reference");
        chosen.emplace_back(*device);
    }
    return chosen;
}

std::optional<OutputGroupAppEntity> groupParameter(const IntentParameters& given)
{
    const std::optional<std::string> text = single(given, "group");
    if (!text)
        return std::nullopt;
    // The text is taken as a name only; GetGroup goes through groupByIdentifier() instead, which
    // tries it as a UUID first.
    const std::shared_ptr<TNOutputGroup> group = TNOutputGroupList::shared()->groupNamed(*text);
    if (!group)
        refuse("group", *text, "no output group has this name");
    return OutputGroupAppEntity(*group);
}

// Text that reads as an integer goes to the integer resolver and is not tried as a string, so
// "1024" is asked for as the number 1024. The optional returned is never empty, since a miss
// throws, and callers dereference it without a check.
Async<std::optional<SourceAppEntity>> sourceFromText(std::string text)
{
    std::optional<SourceAppEntity> found;
    if (std::optional<int64_t> number = integerFromText(text))
        found = co_await IntToSourceResolver().resolve(*number);
    else
        found = co_await StringToSourceResolver().resolve(text);
    if (!found)
        refuse("source", text, "resolves to no source");
    co_return found;
}

// Gives "[A, B]" for two devices and "[]" for none. sectionLine() cuts off the first and last
// character, so the brackets must stay one character each.
std::string titles(const std::vector<DeviceAppEntity>& devices)
{
    std::string joined;
    for (const DeviceAppEntity& each : devices)
        joined += (joined.empty() ? "" : ", ") + each.displayString;
    return "[" + joined + "]";
}

std::string titles(const std::vector<SourceAppEntity>& sources)
{
    std::string joined;
    for (const SourceAppEntity& each : sources)
        joined += (joined.empty() ? "" : ", ") + each.name;
    return "[" + joined + "]";
}

// Awaited first by every run function, because the parameter helpers read live devices, groups and
// sources and build entities whose constructors belong on the main thread.
Async<void> toMainActor()
{
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
}

// The parameters are taken by value, here and in the other coroutines, because the body goes on
// after a suspension, when a reference to the caller's argument could be dangling.
Async<Described> runGetDevice(IntentParameters given)
{
    co_await toMainActor();
    GetDevice intent;
    // A missing device leaves the value empty, and what that means is left to perform().
    intent.device.value = deviceParameter(given, "device");
    auto result = co_await intent.perform();
    co_return titles(result.value);
}

Async<Described> runGetDeviceList(IntentParameters given)
{
    co_await toMainActor();
    GetDeviceList intent;
    intent.inputs.value = booleanParameter(given, "inputs", GetDeviceList::definition());
    auto result = co_await intent.perform();
    co_return titles(result.value);
}

Async<Described> runSetDeviceVolume(IntentParameters given)
{
    co_await toMainActor();
    SetDeviceVolume intent;
    if (const std::optional<std::string> text = single(given, "operation")) {
        // A text that is no raw value of the enum gives an empty value, which is refused at once;
        // otherwise it would look to perform() like an operation left out.
        intent.operation.value = platform::appintents::AppEnum<VolumeOperationEnum>::fromRawValue(*text);
        if (!intent.operation.value)
            refuse("operation", *text, "expected set, increase or decrease");
    }
    intent.device.value = deviceParameter(given, "device");
    // Assigned only when given, so the value the intent starts with stays otherwise; a plain
    // assignment would overwrite it with nullopt.
    if (std::optional<double> volume = numberParameter(given, "volume"))
        intent.volume.value = volume;
    // Volume and percent are read independently. Both are handed over when both are given, and the
    // choice between them is left to perform().
    if (std::optional<double> percent = numberParameter(given, "percent"))
        intent.percent.value = percent;
    co_await intent.perform();
    // An action that only changes something tells nothing, which differs from the "[]" a listing
    // action tells for an empty result.
    co_return std::nullopt;
}

Async<Described> runSetDeviceMute(IntentParameters given)
{
    co_await toMainActor();
    SetDeviceMute intent;
    intent.device.value = deviceParameter(given, "device");
    if (std::optional<bool> muted = booleanParameter(given, "muted", SetDeviceMute::definition()))
        intent.muted.value = muted;
    co_await intent.perform();
    co_return std::nullopt;
}

Async<Described> runSetDeviceSampleRate(IntentParameters given)
{
    co_await toMainActor();
    SetDeviceSampleRate intent;
    intent.device.value = deviceParameter(given, "device");
    // The text is read as a number before it becomes a rate entity, so one that cannot be read is
    // refused here instead of reaching the action as a rate with the value 0.
    if (std::optional<double> rate = numberParameter(given, "rate"))
        intent.rate.value = SampleRateOptionsProvider::rateEntity(*rate);
    co_await intent.perform();
    co_return std::nullopt;
}

Async<Described> runSetGroupDeviceVolume(IntentParameters given)
{
    co_await toMainActor();
    SetGroupDeviceVolume intent;
    intent.group.value = groupParameter(given);
    if (std::optional<std::vector<DeviceAppEntity>> devices = deviceParameter(given, "device")) {
        // deviceParameter() accepts several devices but this action takes one. As a present list
        // is never empty, the test catches two or more, and front() has an element to give.
        if (devices->size() != 1)
            throw ParameterTextError("device takes one value");
        intent.device.value = devices->front();
    }
    if (std::optional<double> volume = numberParameter(given, "volume"))
        intent.volume.value = volume;
    co_await intent.perform();
    co_return std::nullopt;
}

Async<Described> runCreateOutputGroup(IntentParameters given)
{
    co_await toMainActor();
    CreateOutputGroup intent;
    // A name left out is passed on as nullopt, not as an empty text, so perform() can tell the two
    // apart.
    intent.name.value = single(given, "name");
    auto result = co_await intent.perform();
    co_return result.value.displayString;
}

// A group by its UUID, as a shortcut saves it, else by its name.
std::optional<OutputGroupAppEntity> groupByIdentifier(const IntentParameters& given)
{
    const std::optional<std::string> text = single(given, "group");
    if (!text)
        return std::nullopt;
    // The UUID is tried first, so a group that happens to be named like another group's UUID
    // cannot hide that other group.
    std::shared_ptr<TNOutputGroup> group = TNOutputGroupList::shared()->groupWithUUID(*text);
    if (!group)
        group = TNOutputGroupList::shared()->groupNamed(*text);
    if (!group)
        refuse("group", *text, "no output group has this UUID or name");
    return OutputGroupAppEntity(*group);
}

Async<Described> runGetGroup(IntentParameters given)
{
    co_await toMainActor();
    GetGroup intent;
    intent.group.value = groupByIdentifier(given);
    auto result = co_await intent.perform();
    // Tells the name, the UUID and the members in one line, such as "Kitchen 1A2B [Left, Right]"
    // for a group Kitchen with the UUID 1A2B.
    co_return result.value.displayString + " " + result.value.id + " " + titles(result.value.devices);
}

Async<Described> runDeleteDeviceGroup(IntentParameters given)
{
    co_await toMainActor();
    DeleteDeviceGroup intent;
    intent.name.value = single(given, "name");
    co_await intent.perform();
    co_return std::nullopt;
}

Async<Described> runSetGroupDevices(IntentParameters given)
{
    co_await toMainActor();
    SetGroupDevices intent;
    intent.group.value = groupParameter(given);
    // With no "devices" given the intent gets an empty list, not nullopt, so it holds a list in
    // either case.
    intent.devices.value = deviceParameter(given, "devices").value_or(std::vector<DeviceAppEntity> {});
    co_await intent.perform();
    co_return std::nullopt;
}

Async<Described> runSetConfig(IntentParameters given)
{
    co_await toMainActor();
    SetConfig intent;
    if (const std::optional<std::string> text = single(given, "config")) {
        intent.config.value = co_await StringToQuickConfigResolver().resolve(*text);
        // Refused here because an empty value would otherwise look to perform() like a config that
        // was never given.
        if (!intent.config.value)
            refuse("config", *text, "no Vedid Uvazod has this name");
    }
    co_await intent.perform();
    co_return std::nullopt;
}

Async<Described> runGetActiveApplications(IntentParameters)
{
    co_await toMainActor();
    auto result = co_await GetActiveApplications().perform();
    co_return titles(result.value);
}

Async<Described> runGetSource(IntentParameters given)
{
    co_await toMainActor();
    GetSource intent;
    if (const std::optional<std::string> text = single(given, "source"))
        intent.source.value = co_await sourceFromText(*text);
    auto result = co_await intent.perform();
    co_return result.value.name;
}

Async<Described> runGetSourceDevice(IntentParameters given)
{
    co_await toMainActor();
    GetSourceDevice intent;
    // Filled and assigned even when no source is given, so the intent then holds an empty list,
    // where sourcesParameter() would give nullopt.
    std::vector<SourceAppEntity> sources;
    for (const std::string& text : parameterValues(given, "source")) {
        std::optional<SourceAppEntity> found = co_await sourceFromText(text);
        sources.push_back(std::move(*found));
    }
    intent.source.value = std::move(sources);
    auto result = co_await intent.perform();
    co_return titles(result.value);
}

// Compares the text with the raw values of the enum's cases. The refusal lists them from the
// enum's own case table, so a case added there appears in the message with no change here.
template<typename Enum>
std::optional<Enum> enumParameter(const IntentParameters& given, const std::string& key)
{
    const std::optional<std::string> text = single(given, key);
    if (!text)
        return std::nullopt;
    std::optional<Enum> value = platform::appintents::AppEnum<Enum>::fromRawValue(*text);
    if (!value) {
        std::string cases;
        for (const auto& each : platform::appintents::AppEnumDefinition<Enum>::cases)
            cases += (cases.empty() ? "" : ", ") + std::string(each.rawValue);
        refuse(key, *text, "expected one of " + cases);
    }
    return value;
}

// An absent key gives nullopt and never an empty list. The texts are resolved one after another,
// so the sources keep the order given and the first text that resolves to nothing ends the run.
Async<std::optional<std::vector<SourceAppEntity>>> sourcesParameter(IntentParameters given)
{
    const std::vector<std::string> texts = parameterValues(given, "source");
    if (texts.empty())
        co_return std::nullopt;
    std::vector<SourceAppEntity> sources;
    for (const std::string& text : texts) {
        std::optional<SourceAppEntity> found = co_await sourceFromText(text);
        sources.push_back(std::move(*found));
    }
    co_return sources;
}

// Every source an effect may be named in: the chosen ones first, then the system output and the list's sources.
std::vector<std::shared_ptr<TNModelSource>> effectHosts(const std::optional<std::vector<SourceAppEntity>>& chosen)
{
    // A chosen source can appear a second time from the list; this only repeats part of the
    // search, as effectsParameter() keeps the first match.
    std::vector<std::shared_ptr<TNModelSource>> hosts = chosen ? models(*chosen) : std::vector<std::shared_ptr<TNModelSource>> {};
    hosts.push_back(TNModelSource::output());
    const std::shared_ptr<ModelsList> list = ModelsList::current();
    // The list's sources are added only after a successful load. Until then an effect can be found
    // in the chosen sources and the system output alone.
    if (list->successfullyLoaded() && list->sourceList()) {
        for (const std::shared_ptr<TNModelSource>& source : list->sourceList()->sources())
            hosts.push_back(source);
    }
    return hosts;
}

// An effect by its name, looked for in the chosen sources first.
Async<std::optional<std::vector<EffectAppEntity>>> effectsParameter(IntentParameters given, std::optional<std::vector<SourceAppEntity>> chosen)
{
    const std::vector<std::string> texts = parameterValues(given, "effect");
    if (texts.empty())
        co_return std::nullopt;
    std::vector<EffectAppEntity> effects;
    for (const std::string& text : texts) {
        // The hop is made in each round and not once before the loop, because the await of make()
        // below may leave the coroutine on another executor before the next round reads the
        // models.
        co_await toMainActor();
        std::shared_ptr<TNEffectModel> named;
        for (const std::shared_ptr<TNModelSource>& source : effectHosts(chosen)) {
            for (const std::shared_ptr<TNEffectModel>& effect : source->effects()) {
                // Only the first match is kept, though both loops run on. If a chosen source and
                // the system output each have an effect "EQ", the chosen source's is taken, since
                // effectHosts() puts it earlier; with nothing chosen it is the output's.
                if (!named && effect->name() == text)
                    named = effect;
            }
        }
        if (!named)
            refuse("effect", text, "no effect of the sources has this name");
        EffectAppEntity entity = co_await EffectAppEntity::make(named);
        effects.push_back(std::move(entity));
    }
    co_return effects;
}

Async<std::optional<EffectAppEntity>> effectParameter(IntentParameters given, std::optional<std::vector<SourceAppEntity>> chosen)
{
    // The count is checked before any name is looked up, so two effects are refused for being two
    // and not because one of them is unknown. It also has to come before given is moved from.
    if (parameterValues(given, "effect").size() > 1)
        throw ParameterTextError("effect takes one value");
    std::optional<std::vector<EffectAppEntity>> effects = co_await effectsParameter(std::move(given), std::move(chosen));
    // A list that is present has one effect for each text, so front() has an element here.
    co_return effects ? std::optional(effects->front()) : std::nullopt;
}

// Adds each effect's state to its name, as in "[EQ (active), Reverb (bypassed)]".
std::string titles(const std::vector<EffectAppEntity>& effects)
{
    std::string joined;
    for (const EffectAppEntity& each : effects)
        joined += (joined.empty() ? "" : ", ") + each.name + (each.enabled ? " (active)" : " (bypassed)");
    return "[" + joined + "]";
}

Async<Described> runSetSourceVolume(IntentParameters given)
{
    co_await toMainActor();
    SetSourceVolume intent;
    if (std::optional<VolumeOperationEnum> operation = enumParameter<VolumeOperationEnum>(given, "operation"))
        intent.operation.value = operation;
    intent.source.value = co_await sourcesParameter(given);
    if (std::optional<double> volume = numberParameter(given, "volume"))
        intent.volume.value = volume;
    if (std::optional<double> percent = numberParameter(given, "percent"))
        intent.percent.value = percent;
    co_await intent.perform();
    co_return std::nullopt;
}

Async<Described> runSetSourceMute(IntentParameters given)
{
    co_await toMainActor();
    SetSourceMute intent;
    if (std::optional<OperationAppEnum> operation = enumParameter<OperationAppEnum>(given, "operation"))
        intent.operation.value = operation;
    // Unlike the operation above, which keeps its starting value when left out, mute is assigned
    // outright and becomes empty when it is not given.
    intent.mute.value = booleanParameter(given, "mute", SetSourceMute::definition());
    intent.source.value = co_await sourcesParameter(given);
    intent.duration.value = numberParameter(given, "duration");
    co_await intent.perform();
    co_return std::nullopt;
}

Async<Described> runSetSourceDevice(IntentParameters given)
{
    co_await toMainActor();
    SetSourceDevice intent;
    intent.source.value = co_await sourcesParameter(given);
    if (std::optional<std::vector<DeviceAppEntity>> devices = deviceParameter(given, "device")) {
        // More than one device is refused instead of quietly using the first.
        if (devices->size() != 1)
            throw ParameterTextError("device takes one value");
        intent.device.value = devices->front();
    }
    co_await intent.perform();
    co_return std::nullopt;
}

Async<Described> runSetDerazUzode(IntentParameters given)
{
    co_await toMainActor();
    SetDerazUzode intent;
    if (std::optional<OperationAppEnum> operation = enumParameter<OperationAppEnum>(given, "operation"))
        intent.operation.value = operation;
    intent.boost.value = booleanParameter(given, "boost", SetDerazUzode::definition());
    intent.source.value = co_await sourcesParameter(given);
    co_await intent.perform();
    co_return std::nullopt;
}

Async<Described> runSetMetering(IntentParameters given)
{
    co_await toMainActor();
    SetMetering intent;
    // The parameters are read in the order written and the first bad one ends the run, so a wrong
    // source is reported here before a wrong operation.
    intent.source.value = co_await sourcesParameter(given);
    if (std::optional<OperationAppEnum> operation = enumParameter<OperationAppEnum>(given, "operation"))
        intent.operation.value = operation;
    intent.metering.value = booleanParameter(given, "metering", SetMetering::definition());
    co_await intent.perform();
    co_return std::nullopt;
}

Async<Described> runGetEffect(IntentParameters given)
{
    co_await toMainActor();
    GetEffect intent;
    // This action takes no source, so effect names are looked for in the system output first and
    // then in the listed sources.
    intent.effect.value = co_await effectsParameter(given, std::nullopt);
    auto result = co_await intent.perform();
    co_return titles(result.value);
}

Async<Described> runGetSourceEffects(IntentParameters given)
{
    co_await toMainActor();
    GetSourceEffects intent;
    intent.source.value = co_await sourcesParameter(given);
    auto result = co_await intent.perform();
    co_return titles(result.value);
}

Async<Described> runSetEffectBypass(IntentParameters given)
{
    co_await toMainActor();
    SetEffectBypass intent;
    if (std::optional<OperationAppEnum> operation = enumParameter<OperationAppEnum>(given, "operation"))
        intent.operation.value = operation;
    intent.effect.value = co_await effectsParameter(given, std::nullopt);
    intent.bypassed.value = booleanParameter(given, "bypassed", SetEffectBypass::definition());
    co_await intent.perform();
    co_return std::nullopt;
}

Async<Described> runSetAllEffectsBypass(IntentParameters given)
{
    co_await toMainActor();
    SetAllEffectsBypass intent;
    if (std::optional<OperationAppEnum> operation = enumParameter<OperationAppEnum>(given, "operation"))
        intent.operation.value = operation;
    intent.bypassed.value = booleanParameter(given, "bypassed", SetAllEffectsBypass::definition());
    intent.source.value = co_await sourcesParameter(given);
    co_await intent.perform();
    co_return std::nullopt;
}

Async<Described> runSetSourceEffectBypass(IntentParameters given)
{
    co_await toMainActor();
    SetSourceEffectBypass intent;
    if (std::optional<OperationAppEnum> operation = enumParameter<OperationAppEnum>(given, "operation"))
        intent.operation.value = operation;
    intent.source.value = co_await sourcesParameter(given);
    // Has to follow the source, as the chosen sources are searched first. A match in the system
    // output or another listed source is accepted too, since effectHosts() adds those after the
    // chosen ones.
    intent.effect.value = co_await effectsParameter(given, intent.source.value);
    intent.bypassed.value = booleanParameter(given, "bypassed", SetSourceEffectBypass::definition());
    co_await intent.perform();
    co_return std::nullopt;
}

Async<Described> runSetEffectParameter(IntentParameters given)
{
    co_await toMainActor();
    SetEffectParameter intent;
    // The effect has to be set before parameterOptions() is asked on the same intent, because the
    // options are meant to be that effect's parameters.
    intent.effect.value = co_await effectParameter(given, std::nullopt);
    if (const std::optional<std::string> text = single(given, "parameter")) {
        const std::vector<EffectParameterEntity> offered = co_await intent.parameterOptions().results();
        for (const EffectParameterEntity& each : offered) {
            // Takes the first offered parameter of this name and passes over later ones. The test
            // relies on the intent's parameter being empty at the start.
            if (!intent.parameter.value && each.name == *text)
                intent.parameter.value = each;
        }
        if (!intent.parameter.value)
            refuse("parameter", *text, "the effect has no parameter of this name");
    }
    intent.value.value = numberParameter(given, "value");
    co_await intent.perform();
    co_return std::nullopt;
}

// A preset by its name among the effect's offered presets, else as a preset known by its name only.
std::optional<PresetAppEntity> presetParameter(const IntentParameters& given, const std::vector<PresetAppEntity>& offered)
{
    const std::optional<std::string> text = single(given, "preset");
    if (!text)
        return std::nullopt;
    for (const PresetAppEntity& each : offered) {
        if (each.name == *text)
            return each;
    }
    PresetAppEntity nameOnly(*TNPreset::make<TNLegacyPreset>(*text, {}));
    // Makes the identifier look like one saved by name alone: for "Bass" both presetUUID and name
    // are "Bass", with no group. PresetAppEntity::preset() tells such an identifier by the two
    // being equal and, when it finds no stored preset, makes a TNLegacyPreset from the name.
    nameOnly.id.presetUUID = *text;
    nameOnly.id.groupUID.clear();
    return nameOnly;
}

Async<Described> runSetSourceEffectPreset(IntentParameters given)
{
    co_await toMainActor();
    SetSourceEffectPreset intent;
    intent.source.value = co_await sourcesParameter(given);
    // One effect only, found with the chosen sources searched first. It has to be in the intent
    // before the preset options are asked for on the next line.
    intent.effect.value = co_await effectParameter(given, intent.source.value);
    // Kept in a named value because presetParameter() reads the items by reference; the entity it
    // returns is a copy and does not depend on the collection.
    const platform::appintents::IntentItemCollection<PresetAppEntity> offered = co_await intent.presetOptions().results();
    intent.preset.value = presetParameter(given, offered.items());
    co_await intent.perform();
    co_return std::nullopt;
}

Async<Described> runSetEffectWindowVisible(IntentParameters given)
{
    co_await toMainActor();
    SetEffectWindowVisible intent;
    if (std::optional<SetEffectWindowVisible::ShowHideType> action = enumParameter<SetEffectWindowVisible::ShowHideType>(given, "action"))
        intent.action.value = action;
    intent.source.value = co_await sourcesParameter(given);
    // Several effects may be named here, each looked up on its own with the chosen sources first.
    intent.effect.value = co_await effectsParameter(given, intent.source.value);
    co_await intent.perform();
    co_return std::nullopt;
}

// Rethrows the failure because an exception_ptr can be sorted by type only by catching it. A
// ParameterTextError becomes code 2 in the runner's own domain, so a caller can tell a mistaken
// parameter from a failed action, whose domain, code and message are those errorOf() gives.
IntentError describedFailure(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ParameterTextError& mistake) {
        return IntentError {kIntentRunnerErrorDomain, 2, mistake.what()};
    } catch (...) {
        const platform::Error error = errorOf(std::current_exception());
        return IntentError {error.domain, error.code, error.message};
    }
}

std::string sectionLine(const std::string& key, const std::string& title, const std::vector<DeviceAppEntity>& items)
{
    // Drops the brackets of titles(): "[A, B]" has 6 characters, and substr(1, 4) leaves "A, B".
    // An empty section gives "[]", then substr(1, 0), so its line ends after the title's colon and
    // blank.
    return key + ": " + title + ": " + titles(items).substr(1, titles(items).size() - 2);
}

// Gives one line for each section, in the provider's order. The placeholder line for a picker
// without sections keeps it apart from the empty result pickerSections() gives for an action it
// does not handle.
Async<std::vector<std::string>> listedSections(std::string key, DeviceOptionsProvider provider)
{
    std::vector<std::string> lines;
    const platform::appintents::IntentItemCollection<DeviceAppEntity> options = co_await provider.results();
    for (const auto& section : options.sections)
        lines.push_back(sectionLine(key, section.title, section.items));
    if (options.sections.empty())
        lines.push_back(key + ": (no sections)");
    co_return lines;
}

} // namespace

IntentRunner& shortcutsActionRunner()
{
    // Built on the first call, which the language guards against concurrent callers, and never
    // deleted, so the reference stays valid during exit. An action can be run by name only if it
    // is added here with its definition and run function.
    static auto& runner = *[] {
        auto* made = new IntentRunner;
        made->setErrorDescriber(&describedFailure);
        made->add("GetDevice", GetDevice::definition(), &runGetDevice);
        made->add("GetDeviceList", GetDeviceList::definition(), &runGetDeviceList);
        made->add("SetDeviceVolume", SetDeviceVolume::definition(), &runSetDeviceVolume);
        made->add("SetDeviceMute", SetDeviceMute::definition(), &runSetDeviceMute);
        made->add("SetDeviceSampleRate", SetDeviceSampleRate::definition(), &runSetDeviceSampleRate);
        made->add("SetGroupDeviceVolume", SetGroupDeviceVolume::definition(), &runSetGroupDeviceVolume);
        made->add("CreateOutputGroup", CreateOutputGroup::definition(), &runCreateOutputGroup);
        made->add("DeleteDeviceGroup", DeleteDeviceGroup::definition(), &runDeleteDeviceGroup);
        // The definition is put together in place, with the single key "group" that
        // groupByIdentifier() reads; the other actions pass their class's own definition().
        made->add("GetGroup", platform::appintents::IntentDefinition {GetGroup::description(), std::nullopt, {platform::appintents::ParameterDefinition {.key = "group", .title = "Group", .type = "Output Group"}}}, &runGetGroup);
        made->add("SetGroupDevices", SetGroupDevices::definition(), &runSetGroupDevices);
        made->add("SetConfig", SetConfig::definition(), &runSetConfig);
        made->add("GetActiveApplications", GetActiveApplications::definition(), &runGetActiveApplications);
        made->add("GetSource", GetSource::definition(), &runGetSource);
        made->add("GetSourceDevice", GetSourceDevice::definition(), &runGetSourceDevice);
        made->add("SetSourceVolume", SetSourceVolume::definition(), &runSetSourceVolume);
        made->add("SetSourceMute", SetSourceMute::definition(), &runSetSourceMute);
        made->add("SetSourceDevice", SetSourceDevice::definition(), &runSetSourceDevice);
        made->add("SetDerazUzode", SetDerazUzode::definition(), &runSetDerazUzode);
        made->add("SetMetering", SetMetering::definition(), &runSetMetering);
        made->add("GetEffect", GetEffect::definition(), &runGetEffect);
        made->add("GetSourceEffects", GetSourceEffects::definition(), &runGetSourceEffects);
        made->add("SetEffectBypass", SetEffectBypass::definition(), &runSetEffectBypass);
        made->add("SetAllEffectsBypass", SetAllEffectsBypass::definition(), &runSetAllEffectsBypass);
        made->add("SetSourceEffectBypass", SetSourceEffectBypass::definition(), &runSetSourceEffectBypass);
        made->add("SetEffectParameter", SetEffectParameter::definition(), &runSetEffectParameter);
        made->add("SetSourceEffectPreset", SetSourceEffectPreset::definition(), &runSetSourceEffectPreset);
        made->add("SetEffectWindowVisible", SetEffectWindowVisible::definition(), &runSetEffectWindowVisible);
        return made;
    }();
    return runner;
}

// Handles the four actions named below, and another name gives an empty list, not an error.
// GetDevice uses a plain provider, while the other three hand it their own offers() function, so
// their choices can differ. The key in front of each line is the one the action's run function
// reads, hence "devices" for SetGroupDevices.
Async<std::vector<std::string>> pickerSections(std::string action)
{
    co_await toMainActor();
    std::vector<std::string> lines;
    if (action == "GetDevice") {
        lines = co_await listedSections("device", DeviceOptionsProvider {});
    } else if (action == "SetDeviceVolume") {
        lines = co_await listedSections("device", DeviceOptionsProvider {&SetDeviceVolume::offers});
    } else if (action == "SetDeviceMute") {
        lines = co_await listedSections("device", DeviceOptionsProvider {&SetDeviceMute::offers});
    } else if (action == "SetGroupDevices") {
        lines = co_await listedSections("devices", DeviceOptionsProvider {&SetGroupDevices::offers});
    }
    co_return lines;
}
