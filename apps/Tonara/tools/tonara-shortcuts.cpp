// tonara-shortcuts: the application's Shortcuts actions run by name against a simulated audio world, with the state
// after each step, and every action described as Shortcuts is offered it.
//
//     tonara-shortcuts describe                       # titles, summaries, parameters and picker sections of every action
//     tonara-shortcuts run SetDeviceVolume operation=increase device="Built-in Speakers" percent=10
//                          -- CreateOutputGroup name=Den -- DeleteDeviceGroup name=Den
//     tonara-shortcuts run SetSourceMute mute=Muted source=VoiceOver duration=3 -- Wait seconds=4
//     tonara-shortcuts --world FILE run ...           # another audio world than the shipped one
//
// Each step prints its result or its failure (domain and text, as Shortcuts shows it), then the sources, the devices
// and the output groups as they are after it; the step "Wait seconds=N" moves the virtual clock on instead, so that a
// timed mute can be seen to end. Nothing of the user's own settings is read or written: the program keeps its
// settings in a scratch folder that it removes as it ends. Exit status: 0 when every step succeeded, 1 when one
// failed, 2 for words it does not understand.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "HDXDevice+TNAudioKeys.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDevice+TNDeviceControl.h"
#include "HDXDevice.h"
#include "HDXDeviceManager+TNAudioKeys.h"
#include "HDXDeviceManager.h"
#include "ModelsList.h"
#include "RLYDeviceConnectionState.h"
#include "RLYDeviceList.h"
#include "ShortcutsActionCatalog.h"
#include "ShortcutsCommandLine.h"
#include "SourceList.h"
#include "TNDeviceVolumeController.h"
#include "TNOutputGroup.h"
#include "TNOutputGroupList.h"
#include "TNAppModelSource.h"
#include "TNModelSource.h"
#include "TNPresetGroupList.h"
#include "VolumeController.h"
#include "platform/CoreAudio/AudioWorldReader.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"

using platform::appintents::IntentDefinition;
using platform::appintents::ParameterControl;
using platform::appintents::ParameterDefinition;

namespace {

// 1u << 20 is 1,048,576 bytes. A file of exactly that size is accepted, and the message in
// readWorld() spells the limit out as 1 MiB, so the two change together.
constexpr std::uintmax_t kMaxWorldBytes = 1u << 20;

const char* kUsage = "usage: tonara-shortcuts [--world FILE] describe\n"
                     "       tonara-shortcuts [--world FILE] run ACTION [key=value ...] [-- ACTION [key=value ...] ...]\n"
                     "  describe  every action's title, summary, older name, parameters and picker sections\n"
                     "  run       the actions one after another, each followed by the devices, output groups and sources;\n"
                     "            the step Wait seconds=N moves the clock on N seconds (a timed mute ends)\n"
                     "  --world   an audio world's JSON instead of the shipped one\n"
                     "  devices are named by their shown name, UID or reference; sources by name or position;\n"
                     "  groups and Vedid Uvazods by their exact names; effects by name\n";

// The parts are passed apart from the definition so that describe() can render the main summary
// and each case of a summary switch through the same code.
std::string summaryWithTitles(const IntentDefinition& definition, const std::vector<platform::appintents::SummaryPart>& parts)
{
    return platform::appintents::summaryText(platform::appintents::IntentDescription {definition.description.title, parts},
        [&](const std::string& key) {
            // A key that no parameter of the action declares is shown as it is, so the summary
            // keeps a visible word in that place.
            const ParameterDefinition* parameter = definition.parameter(key);
            return parameter ? parameter->title : key;
        });
}

// Appends one clause for each property that is set, so a plain parameter stays short. With key
// "percent", title "Amount", type "Int", a slider and a range from 0 to 100, the line reads:
// percent "Amount" Int, slider 0 to 100.
std::string parameterLine(const ParameterDefinition& parameter)
{
    std::string line = parameter.key + " \"" + parameter.title + "\" " + parameter.type;
    if (parameter.optional)
        line += ", optional";
    if (parameter.defaultValue)
        line += ", default " + *parameter.defaultValue;
    if (parameter.control == ParameterControl::Slider)
        line += ", slider";
    if (parameter.control == ParameterControl::Stepper)
        line += ", stepper";
    if (parameter.range) {
        // %g prints six significant digits, at most 13 characters for a finite double such as
        // -1.23457e-308, so two of them with the words between fit easily.
        char range[64];
        std::snprintf(range, sizeof range, " %g to %g", parameter.range->lower, parameter.range->upper);
        line += range;
    }
    if (parameter.booleanDisplayNames)
        line += ", shown \"" + parameter.booleanDisplayNames->first + "\" / \"" + parameter.booleanDisplayNames->second + "\"";
    if (parameter.optionsProvider)
        line += ", options from " + *parameter.optionsProvider;
    // Has no comma because it continues the options clause before it: the provider reads the
    // parameter named here.
    if (parameter.dependsOn)
        line += " reading " + *parameter.dependsOn;
    std::string resolvers;
    for (const std::string& resolver : parameter.resolvers)
        resolvers += (resolvers.empty() ? "" : ", ") + resolver;
    if (!resolvers.empty())
        line += ", resolved from " + resolvers;
    return line;
}

// Drives a task to its end on the virtual clock and returns its result, so waits inside an action
// cost no real time. The five minutes are virtual too, and an upper bound: advancing stops once
// the task reports that it is finished.
template<typename Task>
auto finished(platform::testing::World& world, Task task)
{
    // The sample-rate action waits up to 4 s per device on the virtual clock.
    (void)world.advanceUntil([&] { return task.isFinished(); }, std::chrono::minutes(5));
    return task.result();
}

// Prints each action's description straight from its definition and changes no state itself. The
// picker sections are the exception: a task produces them, which is why the world is needed.
void describe(platform::testing::World& world)
{
    const platform::appintents::IntentRunner& runner = shortcutsActionRunner();
    for (const std::string& name : runner.names()) {
        // The lookup is dereferenced without a test because the name comes from this same runner's
        // list.
        const IntentDefinition& definition = *runner.definition(name);
        // The text with the older name is a temporary that lives until the end of the whole printf
        // call, so its c_str() stays valid while it is printed.
        std::printf("%s \"%s\"%s\n", name.c_str(), definition.description.title.c_str(),
            definition.intentClassName ? (" (older name " + *definition.intentClassName + ")").c_str() : "");
        std::printf("  summary: %s\n", summaryWithTitles(definition, definition.description.parameterSummary).c_str());
        if (definition.summarySwitch) {
            // Each case may match several values; they are joined on one line because they share a
            // summary.
            for (const auto& each : definition.summarySwitch->cases) {
                std::string values;
                for (const std::string& value : each.values)
                    values += (values.empty() ? "" : ", ") + value;
                std::printf("  summary when %s is %s: %s\n", definition.summarySwitch->key.c_str(), values.c_str(),
                    summaryWithTitles(definition, each.parts).c_str());
            }
        }
        for (const ParameterDefinition& parameter : definition.parameters)
            std::printf("  parameter %s\n", parameterLine(parameter).c_str());
        if (!definition.predictionParameters.empty()) {
            std::string keys;
            for (const std::string& key : definition.predictionParameters)
                keys += (keys.empty() ? "" : ", ") + key;
            std::printf("  predicted over %s\n", keys.c_str());
        }
        for (const std::string& line : finished(world, platform::concurrency::runTask(&pickerSections, name)))
            std::printf("  picker %s\n", line.c_str());
    }
}

// Each source with its volume, mute (and the countdown left of a timed one), Deraz Uzode, metering and effect chain.
void printSources()
{
    // Uses the list that main() created and keeps alive around the commands. The pointer is
    // followed unchecked, so this must not be called outside that scope.
    const std::shared_ptr<ModelsList> models = ModelsList::current();
    // The output and input sources are listed first whether or not the models loaded; application
    // sources join them only after a successful load.
    std::vector<std::shared_ptr<TNModelSource>> sources {TNModelSource::output(), TNModelSource::input()};
    if (models->successfullyLoaded() && models->sourceList()) {
        for (const std::shared_ptr<TNModelSource>& source : models->sourceList()->appSources())
            sources.push_back(source);
    }
    std::printf("  sources\n");
    for (const std::shared_ptr<TNModelSource>& source : sources) {
        const std::shared_ptr<VolumeController> controller = source->volumeController();
        std::string mute = controller->muted() ? "  muted" : "";
        // The countdown is added to whatever mute text is there, so a timed mute with 2.5 seconds
        // to go reads "muted (2.5 s left)".
        if (controller->muteTimer()->active.get()) {
            char left[48];
            std::snprintf(left, sizeof left, " (%.1f s left)", controller->muteTimer()->remainingTime());
            mute += left;
        }
        std::string name = source->name();
        const auto application = std::dynamic_pointer_cast<TNAppModelSource>(source);
        // An application of the audio world that no bundle names is known by its bundle identifier.
        if (name.empty() && application && application->appRef())
            name = application->appRef()->bundleID().value_or("");
        // A switched-off effect stays in the chain with " off" after its name, while bypassing
        // marks the chain as a whole. Two effects, the second off, in a bypassed source print as:
        // effects bypassed [EQ, Reverb off].
        std::string chain;
        for (const std::shared_ptr<TNEffectModel>& effect : source->effects())
            chain += (chain.empty() ? "" : ", ") + effect->name() + (effect->enabled() ? "" : " off");
        std::printf("    %-28s volume %.2f%s%s  metering %s  effects %s[%s]\n", name.c_str(), controller->volume(), mute.c_str(),
            source->boost() ? "  Deraz Uzode" : "", std::string(rawValue(source->meterActivationStrategy())).c_str(),
            source->disableEffects() ? "bypassed " : "", chain.c_str());
    }
}

// Called after each action, failed ones included, and after an accepted Wait, so the effect of a
// step can be read by comparing its block with the one before.
void printState()
{
    printSources();
    std::printf("  devices\n");
    std::vector<std::shared_ptr<HDXDevice>> connected;
    for (const std::shared_ptr<HDXDevice>& device : HDXDeviceManager::sharedDeviceManager()->connectedDevices())
        connected.push_back(device);
    // Sorted by shown name, then by direction, to keep the listing steady from step to step. False
    // orders before true, so when an output and an input share a name, the output comes first.
    std::sort(connected.begin(), connected.end(), [](const auto& a, const auto& b) {
        return std::pair(a->displayName(), a->isInput()) < std::pair(b->displayName(), b->isInput());
    });
    for (const std::shared_ptr<HDXDevice>& device : connected) {
        std::printf("    %-28s %-6s volume %.2f%s  %.0f Hz\n", device->displayName().c_str(), device->isInput() ? "input" : "output", device->volume(),
            device->isMuted() ? "  muted" : "", device->sampleRate());
    }
    const std::vector<std::shared_ptr<TNOutputGroup>> groups = TNOutputGroupList::shared()->groups();
    std::printf("  output groups%s\n", groups.empty() ? ": none" : "");
    for (const std::shared_ptr<TNOutputGroup>& group : groups) {
        std::string members;
        // The volume beside a member comes from the group's controller for that device, not from
        // the device itself, so it can differ from the figure in the device list above.
        for (const std::shared_ptr<HDXDevice>& member : group->devices()) {
            char volume[16];
            std::snprintf(volume, sizeof volume, " %.2f", group->volumeControllerWithDevice(member)->volume());
            members += (members.empty() ? "" : ", ") + member->displayName() + volume;
        }
        std::printf("    \"%s\": %s\n", group->name().c_str(), members.empty() ? "no members" : members.c_str());
    }
}

// run() tests for this word before it asks the action runner, so an action of the same name could
// not be reached from here.
constexpr const char* kWaitStep = "Wait";

// Accepts exactly one parameter, which must be "seconds" with a number; 0 and 3600 are both
// allowed. "seconds=4" gives 4, while "seconds=4 name=x", a repeated "seconds" or "seconds=-1"
// gives nothing, and run() reports the failure.
std::optional<double> waitSeconds(const ShortcutsStep& step)
{
    const std::vector<std::string> given = platform::appintents::parameterValues(step.parameters, "seconds");
    const std::optional<double> seconds = given.size() == 1 ? numberFromText(given.front()) : std::nullopt;
    if (!seconds || *seconds < 0 || *seconds > 3600 || step.parameters.size() != 1)
        return std::nullopt;
    return seconds;
}

// Runs the steps in order against one world, so each starts from the state the last one left. A
// failed action sets the status to 1 for good, but the later steps still run.
int run(platform::testing::World& world, const std::vector<ShortcutsStep>& steps)
{
    int status = 0;
    for (const ShortcutsStep& step : steps) {
        std::string given;
        for (const auto& [key, value] : step.parameters)
            given += " " + key + "=" + value;
        std::printf("%s%s\n", step.action.c_str(), given.c_str());
        // Not an action: the clock moved on, so that a timed change can be seen to end.
        if (step.action == kWaitStep) {
            const std::optional<double> seconds = waitSeconds(step);
            if (!seconds) {
                std::printf("  failed: %s takes seconds=N, a number from 0 to 3600\n", kWaitStep);
                // A malformed Wait ends the run at once, unlike a failed action, because later
                // steps may count on the time having passed.
                return 1;
            }
            // The state is printed after the clock has moved, so a mute given duration=3 and
            // followed by seconds=4 is seen to have ended.
            world.advance(std::chrono::duration_cast<platform::dispatch::Duration>(std::chrono::duration<double>(*seconds)));
            printState();
            continue;
        }
        const platform::appintents::IntentRunOutcome outcome = finished(world, shortcutsActionRunner().run(step.action, step.parameters));
        if (outcome.error) {
            std::printf("  failed: %s: %s\n", outcome.error->domain.c_str(), outcome.error->localizedDescription.c_str());
            status = 1;
        } else {
            // An action may succeed without a value; that prints "none" and leaves the status
            // alone.
            std::printf("  result: %s\n", outcome.result ? outcome.result->c_str() : "none");
        }
        printState();
    }
    return status;
}

// Fills text with the whole file and returns whether it could be read. The size is checked first,
// so an oversized file is turned away before its contents are loaded into memory.
bool readWorld(const std::string& path, std::string& text)
{
    std::error_code error;
    // The overload with an error code is used so that a missing file is reported as a message
    // rather than thrown.
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > kMaxWorldBytes) {
        std::fprintf(stderr, "tonara-shortcuts: %s: %s\n", path.c_str(), error ? error.message().c_str() : "larger than 1 MiB");
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    text = contents.str();
    // This tests the input stream, so it is false when the file could not be opened. An empty file
    // copies nothing, which marks the string stream as failed but not the file, so its empty text
    // goes on to the world reader.
    return bool(file);
}

} // namespace

int main(int argc, char** argv)
{
    // The views point into argv, which outlives them, so no word is copied.
    std::vector<std::string_view> words(argv + 1, argv + argc);
    if (words.size() == 1 && (words[0] == "--help" || words[0] == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    platform::Result<ShortcutsCommand> command = parseShortcutsCommand(words);
    if (!command) {
        std::fprintf(stderr, "tonara-shortcuts: %s\n%s", command.error().message.c_str(), kUsage);
        return 2;
    }
    std::string worldText;
    // The world's text is read before the scratch folder and the test world exist, so a bad path
    // ends the program with nothing to clear away.
    if (!readWorld(command.value().worldPath.value_or(platform::coreaudio::HAL::defaultWorldPath()), worldText))
        return 2;

    // Declared before the world and the objects built on it, so it is destroyed after them, when
    // they no longer need the folder.
    platform::defaults::testing::ScratchDirectory settings;
    platform::testing::World world;
    auto description = platform::coreaudio::AudioWorldReader::read(worldText);
    if (!description) {
        std::fprintf(stderr, "tonara-shortcuts: %s\n", description.error().message.c_str());
        return 2;
    }
    auto hal = platform::coreaudio::HAL::create(description.value());
    if (!hal) {
        std::fprintf(stderr, "tonara-shortcuts: %s\n", hal.error().message.c_str());
        return 2;
    }
    // The simulated audio world is made current before the device manager is first asked for, so
    // that the manager finds these devices.
    platform::coreaudio::HAL::setCurrent(hal.value());
    // The key registrations and the swizzle come before the manager and the models list are made,
    // so that both start with them in place.
    RLYRegisterConnectionStateKeys();
    RLYRegisterDeviceKeys();
    TNAudioRegisterDeviceKeys();
    TNAudioRegisterStandInDeviceKeys();
    TNAudioRegisterDeviceManagerKeys();
    vlDoSwizzle();
    // Must come before the models list is created, or the list would look to the user's own
    // settings folder.
    TNPresetGroupList::setSettingsFolder(settings.path());
    auto manager = HDXDeviceManager::sharedDeviceManager();
    // Lets work queued while the manager was set up finish, so the models list starts with the
    // devices settled.
    world.runUntilIdle();

    // describe() reports no failure of its own, so this stays 0 unless run() replaces it.
    int status = 0;
    {
        // The list lives just for this block: printSources() needs it during the commands, and it
        // has to be released before the settings folder and device manager are taken away below.
        std::shared_ptr<ModelsList> models = ModelsList::create(SourceList::main());
        // Gives work that the new list put on the queue or on short timers a second of virtual
        // time before the first command looks at it.
        world.advance(std::chrono::seconds(1));
        if (command.value().kind == ShortcutsCommand::Kind::describe)
            describe(world);
        else
            status = run(world, command.value().steps);
        // Groups and sources are cleared while the list, the scratch folder and the audio world
        // are still in place. The second that follows lets any work set off by the clearing run
        // against them too.
        TNOutputGroupList::shared()->reset();
        SourceList::main()->removeAllSubModels();
        world.advance(std::chrono::seconds(1));
    }
    TNPresetGroupList::setSettingsFolder(std::nullopt);
    // The reset comes before the audio world is withdrawn, and the queue is drained in between, so
    // work left over from the manager still finds a current world.
    HDXDeviceManager::resetSharedDeviceManager();
    world.runUntilIdle();
    platform::coreaudio::HAL::setCurrent(nullptr);
    return status;
}
