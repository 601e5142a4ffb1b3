#include "TNHeadlessSession.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "HDXDevice+TNDeviceObservers.h"
#include "HDXDevice+TNDevicePresentation.h"
#include "HDXDevice.h"
#include "HDXDeviceManager.h"
#include "DeviceSelectionController.h"
#include "MWErrorWindow.h"
#include "ModelUndoBridge.h"
#include "ModelUndoManager.h"
#include "ModelsList.h"
#include "PriorityDeviceOrder.h"
#include "PriorityEnforcement.h"
#include "SourceList.h"
#include "SystemDevicePicks.h"
#include "TNAnswerWord.h"
#include "TNAppModelSource.h"
#include "TNEffectKinds.h"
#include "TNEqualizerEffectModel.h"
#include "TNHeadlessShortcuts.h"
#include "TNMeter.h"
#include "TNMeterController.h"
#include "TNMeterTargets.h"
#include "TNPresetGroupList.h"
#include "TNAppController.h"
#include "TNDeviceVolumeController.h"
#include "TNOutputGroup.h"
#include "TNOutputGroupList.h"
#include "TNPreferences.h"
#include "platform/AppKit/AppleEvent.h"
#include "TNQuickConfig.h"
#include "TNUserNotificationCenter.h"
#include "TNVolumeOverdriveEffectModel.h"
#include "VolumeController.h"

using platform::foundation::Value;

namespace {

// A reason may carry a name or a path from outside: it stays on the answer's line and reaches the terminal as text.
std::string failed(const std::string& reason)
{
    return "error " + TNEscapedText(reason);
}

// As the popover's undo key does: the edits of the last 200 ms become their steps first.
std::string undoOrRedo(bool undoing)
{
    platform::undo::UndoManager& manager = sharedModelUndoManager();
    ModelUndoBridge::flushPendingCapturesFor(manager);
    if (undoing ? !manager.canUndo() : !manager.canRedo())
        return failed(undoing ? "nothing to undo" : "nothing to redo");
    const std::string name = undoing ? manager.undoActionName() : manager.redoActionName();
    undoing ? manager.undo() : manager.redo();
    return name.empty() ? "ok" : "ok " + TNEscapedText(name);
}

std::string bundleOf(const TNAppModelSource& source)
{
    const MWApplicationReferencePtr& reference = source.appRef();
    return reference && reference->bundleID() ? *reference->bundleID() : std::string();
}

std::shared_ptr<TNAppModelSource> sourceFor(const std::string& bundleID)
{
    for (const auto& source : SourceList::main()->applicationSources()) {
        if (bundleOf(*source) == bundleID)
            return source;
    }
    return nullptr;
}

// The rows the popover shows (its favourites and what plays), and the sources whose processes run or played a
// moment ago, whether they sound now or not. Every source stays in the models, with its settings, for the next time
// it plays; one whose processes ended is listed only while it counts as recently active.
std::vector<std::shared_ptr<TNAppModelSource>> listedSources()
{
    const std::shared_ptr<SourceList> list = SourceList::main();
    const std::vector<std::shared_ptr<TNModelSource>> rows = list->displayedSources();
    std::vector<std::shared_ptr<TNAppModelSource>> listed;
    for (const auto& source : list->applicationSources()) {
        const std::vector<TNAudioProcessPtr> processes = source->processes();
        const bool shown = std::find(rows.begin(), rows.end(), source) != rows.end();
        if (shown || std::any_of(processes.begin(), processes.end(), [](const auto& process) { return process->isRunningOrRecentlyActive(); }))
            listed.push_back(source);
    }
    return listed;
}

// "device <uid> \"<name>\"", and " placeholder" after a Bluetooth device that is off.
std::string describeDevice(const HDXDevice& device)
{
    const std::string uid = device.deviceUID().value_or("");
    return "device " + TNAnswerWord(uid) + " " + TNQuotedText(device.displayName())
        + (uid.starts_with(TNDisconnectedBluetoothUIDPrefix) ? " placeholder" : "");
}

std::string describe(TNAppModelSource& source)
{
    char volume[32] = "-";
    bool muted = false;
    if (const std::shared_ptr<VolumeController> controller = source.volumeController()) {
        std::snprintf(volume, sizeof volume, "%g", controller->volume());
        muted = controller->muted();
    }
    const std::shared_ptr<HDXDevice> selected = source.deviceSelection() ? source.deviceSelection()->selectedDevice() : nullptr;
    const bool chosen = selected && selected != source.deviceSelection()->defaultDevice();
    const std::string output = chosen && selected->deviceUID() ? TNAnswerWord(*selected->deviceUID()) : "default";
    return TNAnswerWord(bundleOf(source)) + " volume " + volume + " mute " + (muted ? "on" : "off") + " output " + output;
}

// How long a meter's levels show no sound before it counts as settled on a silent source (seconds).
// A graph's session runs, and meters, while a capture it adds still joins off its queue, which takes a
// loaded machine more than a second: a shorter wait showed a playing source's silence first.
constexpr double kSilentSourceSettles = 3.0;

std::string decibelText(double amplitude)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", amplitude > 1e-5 ? 20 * std::log10(amplitude) : -100.0);
    return text;
}

template<typename Effect>
std::shared_ptr<Effect> effectOf(TNAppModelSource& source)
{
    for (const auto& effect : source.effects()) {
        if (auto typed = std::dynamic_pointer_cast<Effect>(effect))
            return typed;
    }
    return nullptr;
}

// The source's effect of that kind, added at the end of its chain when it has none.
template<typename Effect>
std::shared_ptr<Effect> ensureEffect(TNAppModelSource& source, const char* kind)
{
    if (auto found = effectOf<Effect>(source))
        return found;
    auto made = std::dynamic_pointer_cast<Effect>(TNEffectModel::makeEffect(TNEffectDescriptor(kind)));
    if (!made)
        return nullptr;
    TNEffectList chain = source.effects();
    chain.push_back(made);
    source.setEffects(chain);
    return made;
}

std::string quickConfig(const TNHeadlessCommand& command)
{
    const std::shared_ptr<ModelsList>& models = ModelsList::shared();
    if (command.kind == TNHeadlessCommand::Kind::saveConfig) {
        std::shared_ptr<TNQuickConfig> config = models->makeQuickConfig(command.subject, false);
        if (platform::Result<void> stored = models->store(false); !stored)
            return failed(stored.error().message);
        return "ok " + config->uid();
    }
    auto config = std::dynamic_pointer_cast<TNQuickConfig>(TNPresetGroupList::quickConfigs()->presetNamed(command.subject, nullptr));
    if (!config)
        return failed("no Vedid Uvazod named " + command.subject);
    // As the menus load one: through the application controller, the volumes smoothed.
    TNAppController* controller = TNAppController::shared();
    if (!controller)
        return failed("no application controller");
    if (std::shared_ptr<MWErrorToken> token = controller->applyQuickConfig(config)) {
        // Nobody sees the error window here: the answer says it instead.
        const std::string reason = token->error().message;
        token->dismissError();
        return failed(reason);
    }
    return "ok " + config->uid();
}

std::shared_ptr<TNOutputGroup> groupNamed(const std::string& name)
{
    return TNOutputGroupList::shared()->groupNamed(name);
}

std::shared_ptr<HDXDevice> outputDevice(const std::string& uid)
{
    return HDXDeviceManager::sharedDeviceManager()->deviceWithDeviceUID(&uid, false);
}

// As the output groups window makes one: the group in the list first, then its members as the user sets them, whose
// update makes its virtual device; its failure reaches the error window, as the window's would.
std::string makeGroup(const TNHeadlessCommand& command)
{
    TNOutputGroup::Members members;
    for (const std::string& uid : command.devices) {
        std::shared_ptr<HDXDevice> device = outputDevice(uid);
        if (!device)
            return failed("no output device " + uid);
        members.push_back(std::move(device));
    }
    std::shared_ptr<TNOutputGroup> group = groupNamed(command.subject);
    if (!group)
        group = TNOutputGroupList::shared()->createGroup(command.subject);
    group->userSetDevices(std::move(members), [](std::optional<platform::Error> failure) {
        if (failure)
            MWErrorWindow::shared()->registerError(*failure);
    });
    return "ok " + group->uuid();
}

std::string setGroupVolume(const TNHeadlessCommand& command)
{
    std::shared_ptr<TNOutputGroup> group = groupNamed(command.subject);
    if (!group)
        return failed("no output group named " + command.subject);
    const TNOutputGroup::Members& members = group->devices();
    auto member = std::find_if(members.begin(), members.end(), [&](const std::shared_ptr<HDXDevice>& device) {
        return device && device->deviceUID() == std::optional<std::string>(command.device);
    });
    if (member == members.end())
        return failed("no member " + command.device + " in " + command.subject);
    group->volumeControllerWithDevice(*member)->setVolume(command.number);
    return "ok";
}

// As the preferred-order sheet saves the output order: the first device ranked n, the last 1, the list kept, the
// user's output pick given up to the order, output ordering on, and a pass that applies it.
std::string savePreferredOutputOrder(const TNHeadlessCommand& command)
{
    UserDefaultDevices order;
    for (const std::string& uid : command.devices) {
        std::shared_ptr<HDXDevice> device = outputDevice(uid);
        if (!device)
            return failed("no output device " + uid);
        if (std::find(order.begin(), order.end(), device) != order.end())
            return failed("listed twice: " + uid);
        order.push_back(std::move(device));
    }
    const std::string_view key = sortPriorityKey(PriorityDeviceKey::Role::output);
    for (size_t index = 0; index < order.size(); ++index)
        order[index]->setOverride(Value(static_cast<double>(order.size() - index)), key);
    const std::shared_ptr<TNPreferences>& preferences = TNPreferences::shared();
    if (platform::Result<void> stored = preferences->setPriorityOutputs(order); !stored)
        return failed(stored.error().message);
    if (platform::Result<void> stored = preferences->preferredOutputDeviceSorting.set(true); !stored)
        return failed(stored.error().message);
    systemDevicePicks().erase(PriorityDeviceKey::output());
    runDevicePriorityPass();
    return "ok";
}

// The reopen event as the system sends it when the application is opened again while it runs.
std::string reopen(const TNHeadlessCommand& command)
{
    using namespace platform::appkit;
    TNAppController* controller = TNAppController::shared();
    if (!controller)
        return failed("no application controller");
    AppleEventDescriptor event(kCoreEventClass, kAEReopenApplication);
    if (command.flag)
        event.setAttribute(keySenderPIDAttr, platform::foundation::Value(static_cast<int64_t>(command.number)));
    const int before = controller->mainPopoverShows();
    (void)AppleEventManager::shared().postEvent(event);
    return controller->mainPopoverShows() != before ? "ok shown" : "ok ignored";
}

} // namespace

int TNEqualizerBandAt(double frequency)
{
    double band = 31.25;
    for (int index = 0; index < 10; ++index, band *= 2) {
        if (std::fabs(frequency - band) < 1e-6 * band)
            return index;
    }
    return -1;
}

std::string TNHeadlessSession::perform(const TNHeadlessCommand& command)
{
    using Kind = TNHeadlessCommand::Kind;
    switch (command.kind) {
    case Kind::sources: {
        std::string lines;
        for (const auto& source : listedSources())
            lines += "source " + describe(*source) + "\n";
        return lines + "ok";
    }
    case Kind::devices: {
        std::string lines;
        for (const auto& device : DeviceList::applications()->displayDevices(true, false, true, {}, {})) {
            // Listed as a menu lists them, and watched from then on as a menu's devices are.
            installObservers(device);
            lines += describeDevice(*device) + "\n";
        }
        return lines + "ok";
    }
    case Kind::notices: {
        std::string lines;
        for (const auto& container : TNUserNotificationCenter::shared()->notificationContainers.get()) {
            const std::shared_ptr<TNUserNotification> notice = container->notification();
            if (notice) {
                lines += "notice " + TNAnswerWord(rawValue(notice->id())) + " " + TNQuotedText(notice->title()) + " "
                    + TNQuotedText(notice->message()) + "\n";
            }
        }
        return lines + "ok";
    }
    case Kind::store: {
        if (platform::Result<void> stored = ModelsList::shared()->store(false); !stored)
            return failed(stored.error().message);
        return "ok";
    }
    case Kind::saveConfig:
    case Kind::applyConfig:
        return quickConfig(command);
    case Kind::reopen:
        return reopen(command);
    case Kind::group:
        return makeGroup(command);
    case Kind::groupVolume:
        return setGroupVolume(command);
    case Kind::preferredOrder:
        return savePreferredOutputOrder(command);
    case Kind::undo:
    case Kind::redo:
        return undoOrRedo(command.kind == Kind::undo);
    case Kind::shortcutEntities:
        return TNShortcutEntitiesAnswer();
    case Kind::shortcutEntity:
        return TNShortcutEntityAnswer(command.entityType, command.entityString);
    case Kind::shortcuts:
        return TNShortcutsAnswer();
    case Kind::help:
        return TNHeadlessCommand::helpText() + "ok";
    case Kind::quit:
        return "ok";
    default:
        break;
    }

    std::shared_ptr<TNAppModelSource> source = sourceFor(command.subject);
    if (!source)
        return failed("no source for " + command.subject);
    const std::shared_ptr<VolumeController> volume = source->volumeController();
    switch (command.kind) {
    case Kind::volume:
        if (!volume)
            return failed("the source has no volume");
        // Above the source's highest volume it would be clamped: a person who asked for it is told the range instead.
        if (command.number > volume->rangeMax() + 1e-9) {
            char range[96];
            std::snprintf(range, sizeof range, "the volume %g is out of the source's range (0 to %g; boost raises it)", command.number,
                volume->rangeMax());
            return failed(range);
        }
        volume->setUserSetVolume(command.number);
        return "ok " + std::to_string(volume->volume());
    case Kind::mute:
        if (!volume)
            return failed("the source has no volume");
        volume->setMuted(command.flag);
        return "ok";
    case Kind::boost: {
        auto boost = ensureEffect<TNVolumeOverdriveEffectModel>(*source, kVolumeNodeUID);
        if (!boost)
            return failed("no volume boost");
        boost->selectOverdrive(std::to_string(int(command.number)) + "x");
        boost->updateSourceModel();
        return "ok " + std::to_string(source->volumeController()->rangeMax());
    }
    case Kind::output: {
        std::shared_ptr<HDXDevice> device;
        if (!command.group.empty()) {
            const std::shared_ptr<TNOutputGroup> group = groupNamed(command.group);
            if (!group || !group->device())
                return failed("no output group named " + command.group);
            device = group->device();
        } else if (!command.device.empty()) {
            device = outputDevice(command.device);
            if (!device)
                return failed("no output device " + command.device);
        }
        // Chosen at once, so the next command sees it; the pick then connects the device and enters it in the history.
        const std::shared_ptr<DeviceSelectionController>& selection = source->deviceSelection();
        selection->setSelectedDevices({device});
        selection->userSetSelectedDevices({device}, [](std::optional<platform::Error> failure) {
            if (failure)
                MWErrorWindow::shared()->registerError(*failure);
        });
        return "ok";
    }
    case Kind::equalizer: {
        const int band = TNEqualizerBandAt(command.number);
        if (band < 0)
            return failed("no equaliser band at that frequency");
        auto equalizer = ensureEffect<TNEqualizerEffectModel>(*source, kEqualizer10NodeUID);
        if (!equalizer || !equalizer->node())
            return failed("no equaliser");
        if (!equalizer->node()->setValueAtKeyPath(Value(command.gain), "band" + std::to_string(band) + "Gain"))
            return failed("the equaliser refused the band");
        equalizer->commitModel();
        return "ok";
    }
    case Kind::level:
        return levelOf(*source);
    default:
        return failed("not a command for a source");
    }
}

std::string TNHeadlessSession::levelOf(TNAppModelSource& source)
{
    SourceMeter& entry = m_meters[source.uid()];
    if (!entry.meter) {
        TNMeterController& controller = TNMeterController::shared();
        std::lock_guard lock(controller.lock());
        entry.meter = controller.makeMeter(TNMeterAddress::forSource(source));
        entry.mixes = entry.meter->didMix().sink(
            [settling = entry.settling, meter = std::weak_ptr<TNMeter>(entry.meter)](const platform::combine::Void&) {
                auto shown = meter.lock();
                if (settling->settled || !shown)
                    return;
                if (settling->firstLevels < 0)
                    settling->firstLevels = TNMeter::now();
                settling->settled = shown->peakStereoMax() > 0;
            });
        entry.meter->setFps(30);
    }
    // A meter just made has heard nothing yet: graph control first adds the metering to the source's graphs.
    Settling& settling = *entry.settling;
    if (!settling.settled && settling.firstLevels >= 0 && TNMeter::now() - settling.firstLevels >= kSilentSourceSettles)
        settling.settled = true;
    if (!settling.settled)
        return "ok settling";
    return "ok " + decibelText(entry.meter->peakStereoMax());
}
