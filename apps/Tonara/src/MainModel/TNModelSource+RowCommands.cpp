// TNModelSource+RowCommands: the row's commands.
#include "TNModelSource+RowCommands.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"

#include "AlertSheets.h"
#include "DeviceList.h"
#include "DeviceSelectionController.h"
#include "ModelUndoBridge.h"
#include "ModifierFlagMonitor.h"
#include "MWVoiceOver.h"
#include "QXSelection.h"
#include "TNAppModelSource.h"
#include "TNAudioExclusions.h"
#include "TNAudioFeatureTimer.h"
#include "TNMeter.h"
#include "TNMeterController.h"
#include "TNModelSource+RowMeter.h"
#include "TNModelSource+RowTexts.h"
#include "TNModelSource+RowVolume.h"
#include "TNModelSource.h"
#include "TNMuteTimerAnnouncement.h"
#include "TNQXMainPopoverWindow.h"
#include "TNVoiceOver.h"
#include "VolumeController.h"

using platform::foundation::Value;

namespace {

// The longer delay is used after a sheet is answered and after a mute duration is picked from the
// menu; the commands that speak at once use the shorter one.
constexpr double kCommandAnnouncementDelay = 0.1;
constexpr double kSheetAnnouncementDelay = 0.7;

std::string quoted(const std::string& name)
{
    return "\u201C" + name + "\u201D";
}

// The caller chooses only the text and the delay; the priority is fixed here for every direct
// announcement in these commands. The message at the end of a timed mute goes through
// TNAnnounceWhenTimerEnds instead.
void announce(const std::string& text, double delay)
{
    TNAnnounceForVoiceOver(text, platform::appkit::kAccessibilityPriorityHigh, delay);
}

// Mutes unless VoiceOver's confirmation holds the mute back (declined, or asked later with a completion that mutes).
void muteConfirmed(VolumeController& controller)
{
    // Without a VOMuteRejection there is nothing to confirm, and control falls straight to the
    // mute at the end.
    if (controller.VOMuteRejection) {
        // The completion may run long after this call returns. Holding the controller weakly means
        // a late answer neither keeps it alive nor touches one that is gone.
        std::weak_ptr<VolumeController> weak = controller.weak_from_this();
        const bool held = VolumeController::confirmMuteWithVoiceOver(*controller.VOMuteRejection, [weak] {
            if (auto later = weak.lock())
                later->setMuted(true);
        });
        // True means the confirmation has taken the decision over, so muting here as well would
        // get ahead of the user's answer. False falls through to an immediate mute.
        if (held)
            return;
    }
    controller.setMuted(true);
}

} // namespace

void setRowVolume(TNModelSource& source, float volume)
{
    auto controller = source.volumeController();
    if (!controller)
        return;
    // Whichever bound is lower wins: with a limit of 1.5 and a range top of 4, a request for 5 is
    // set as 1.5.
    const float top = std::min(volumeLimit(source), volumeRangeMax(source));
    float value = std::min(volume, top);
    // Written as a negated comparison so that NaN, which fails every comparison and passes through
    // std::min above, becomes 0 just as a negative value does.
    if (!(value >= 0))
        value = 0;
    controller->setUserSetVolume(value);
    // Sent after the volume is stored, so whoever reacts to the change reads the new value.
    source.modelChanged();
}

// Volume 1 is the 100 % mark. Going through setRowVolume keeps the bounds in force: with a limit
// of 0.8 the reset ends at 0.8, not 1.
void setVolumeReadoutReset(TNModelSource& source, bool reset)
{
    if (reset)
        setRowVolume(source, 1);
}

void setRowMuted(TNModelSource& source, bool muted)
{
    auto controller = source.volumeController();
    if (!controller)
        return;
    // Only muting can be held back by a confirmation; unmuting goes directly to the controller.
    if (muted)
        muteConfirmed(*controller);
    else
        controller->setMuted(false);
    source.modelChanged();
}

void toggleRowMute(TNModelSource& source)
{
    auto controller = source.volumeController();
    if (!controller)
        return;
    // The timer is tested before the muted state because a timed mute has to end through its
    // timer. Testing muted() first would unmute the controller without cancelling the timer from
    // here.
    if (controller->muteTimer()->active.get())
        controller->muteTimer()->cancel();
    else if (controller->muted())
        controller->setMuted(false);
    else
        muteConfirmed(*controller);
    source.modelChanged();
}

// The source is not read: the same three items are built for any row, fresh on each call.
std::vector<std::shared_ptr<platform::appkit::MenuItemObject>> muteMenuItems(TNModelSource&)
{
    struct Duration {
        const char* text;
        double seconds;
    };
    // Nothing derives the text from the seconds or the reverse, so the two must be kept in
    // agreement when a duration is added or changed.
    static constexpr Duration kDurations[] = {{"30 Seconds", 30}, {"1 Minute", 60}, {"2 Minutes", 120}};
    std::vector<std::shared_ptr<platform::appkit::MenuItemObject>> items;
    for (const Duration& duration : kDurations) {
        // startMuteTimer later rewrites the start of this title for its announcement, so the words
        // "Mute for" have to stay the same in both places.
        auto item = platform::appkit::MenuItemObject::create(std::string("Mute for ") + duration.text, "startMuteTimer:", "");
        // The duration travels as a number, so startMuteTimer never has to parse it out of the
        // title.
        item->setRepresentedObject(Value(duration.seconds));
        items.push_back(std::move(item));
    }
    return items;
}

void startMuteTimer(TNModelSource& source, const platform::appkit::MenuItemObject& item)
{
    auto controller = source.volumeController();
    const Value& represented = item.representedObject();
    // The last test asks whether a number could be read, not whether it is nonzero; it is what
    // makes the dereference below valid.
    if (!controller || !represented.isNumber() || !represented.doubleValue())
        return;
    controller->muteTimer()->start(*represented.doubleValue());
    source.modelChanged();
    std::string title = item.title();
    static constexpr std::string_view kMuteFor = "Mute for";
    // Only the prefix changes: "Mute for 1 Minute" is spoken as "Muted for 1 Minute". A title that
    // starts differently is spoken as it stands.
    if (title.starts_with(kMuteFor))
        title.replace(0, kMuteFor.size(), "Muted for");
    announce(title, kSheetAnnouncementDelay);
    // The text is composed now, so the name spoken when the timer ends is the one the source had
    // when the mute began.
    TNAnnounceWhenTimerEnds(quoted(axDesc(source)) + " unmuted", controller->muteTimer());
}

void setRowExpanded(TNModelSource& source, bool expanded)
{
    source.setIsExpanded(expanded);
}

void setRowDoubleClick(TNModelSource& source, bool doubleClick)
{
    // Works as a trigger rather than a stored state: each true flips the expansion, and the false
    // that may follow leaves it alone.
    if (doubleClick)
        setRowExpanded(source, !source.isExpanded());
}

void setDeviceName(TNModelSource& source, const std::string& name)
{
    const auto& selection = source.deviceSelection();
    if (!selection)
        return;
    // An empty device set stands for following the system. This name is tested before the search,
    // so a device that happened to be called "System Default" could not be chosen through it.
    if (name == kSystemDefaultDeviceName) {
        selection->userSetSelectedDevices(DeviceSelectionController::DeviceSet{}, [](std::optional<platform::Error>) {});
        return;
    }
    const auto& list = selection->deviceList();
    if (!list)
        return;
    // The device the row shows now is passed along as one to include among the offered devices;
    // without a display device the set stays empty.
    DeviceSelectionController::DeviceSet including;
    if (auto shown = selection->displayDevice())
        including.insert(shown);
    for (const auto& device : list->displayDevices(!list->inputList(), false, true, including, {})) {
        if (device && device->displayName() == name) {
            selection->userSetSelectedDevices(DeviceSelectionController::DeviceSet{device}, [](std::optional<platform::Error>) {});
            return;
        }
    }
}

void setMeterStrategy(TNModelSource& source, const std::string& name)
{
    TNMeterActivationStrategy strategy = TNMeterActivationStrategy::alwaysActive;
    if (name == "Disabled")
        strategy = TNMeterActivationStrategy::disabled;
    else if (name == "Passive")
        strategy = TNMeterActivationStrategy::passive;
    // Stored before the observers are set up again, so that they and the change notice below find
    // the new strategy in place.
    source.setMeterActivationStrategy(strategy);
    // Re-armed as a source does after its bootstrap: the tap activity, the device selection, then a change.
    if (!source.isBootstrapping()) {
        source.setupTapActivityObservers();
        source.setupDeviceSelectionObservers();
        source.modelChanged();
    }
}

// A source without a meter node, or with a node of another type, yields the shared inactive meter.
// Callers therefore use the result without testing it, as prepareMeter does.
std::shared_ptr<TNMeter> rowMeter(const TNModelSource& source)
{
    if (auto meter = std::dynamic_pointer_cast<TNMeter>(source.meterNode()))
        return meter;
    return TNMeter::inactiveMeter();
}

void prepareMeter(TNModelSource& source)
{
    // The row's view draws at this rate; any meter above 0 makes graph control meter the source.
    constexpr double kRowMeterFps = 15;
    const TNMeterAddress address = TNMeterAddress::forSource(source);
    std::shared_ptr<TNMeter> meter = rowMeter(source);
    // While the address matches, the same meter is kept, so repeated calls make no new ones. A
    // replaced meter is first set to 0 fps, because left above 0 it would go on asking for
    // metering nobody draws.
    if (meter->address() != address) {
        // The shared inactive meter is never the source's own: other owners hold it too.
        if (meter != TNMeter::inactiveMeter())
            meter->setFps(0);
        TNMeterController& controller = TNMeterController::shared();
        // The controller's lock is held from here until the new meter is stored in the source, and
        // released before the rate is set below.
        std::lock_guard guard(controller.lock());
        meter = controller.makeMeter(address);
        source.setMeterNode(meter);
    }
    // Runs for a kept meter as well as a new one, so each call brings the rate in line with
    // whether the row draws its meter at that moment.
    meter->setFps(meterDrawDisabled(source) ? 0 : kRowMeterFps);
}

void resetOptionsWithCompletion(TNModelSource& source, std::function<void()> completion)
{
    const std::string name = source.name();
    // This path ends without calling the completion, since nothing was reset.
    if (source.settingsUnchanged()) {
        announce(quoted(name) + " is already at its default settings", kCommandAnnouncementDelay);
        return;
    }
    auto alert = std::make_shared<platform::appkit::Alert>();
    alert->setMessageText("Are you sure you want to reset " + quoted(name) + " to its default settings?");
    alert->addButton("Reset to Defaults");
    alert->addButton("Cancel");
    alert->setAlertStyle("warning");
    std::shared_ptr<platform::appkit::Window> window = platform::appkit::keyWindow();
    // The main popover's window is asked for only when there is no key window, and only if its
    // hook has been set.
    if (const auto& popover = TNQXMainPopoverWindow::applicationHooks().mainPopoverWindow; !window && popover)
        window = popover();
    // Made before the sheet goes up, while the focus is still where it has to return to.
    std::optional<TNVoiceOverFocusRestorer> restorer = makeVoiceOverFocusRestorer();
    std::shared_ptr<platform::appkit::Window> target = presentAlertSheet(window, *alert);
    // The source may go away while the sheet is open, so the handler holds it weakly and carries
    // its own copy of the name.
    std::weak_ptr<QXModelBase> weak = source.weak_from_this();
    // The handler captures the alert itself, which keeps it alive after this function has returned
    // and until the handler is released.
    alert->beginSheetModalForWindow(target, [alert, weak, name, completion, restorer](int response) {
        if (response == platform::appkit::Alert::kFirstButtonReturn) {
            // The undo name, the announcement and the completion all depend on the source still
            // existing; if it is gone, the confirmed reset does nothing.
            if (auto still = std::dynamic_pointer_cast<TNModelSource>(weak.lock())) {
                still->resetToDefaults({});
                ModelUndoBridge::setNextActionName("Reset " + quoted(name));
                announce(quoted(name) + " reset to default settings", kSheetAnnouncementDelay);
                if (completion)
                    completion();
            }
        }
        // Outside the button test, so VoiceOver's focus is restored after Cancel too.
        if (restorer)
            (*restorer)();
    });
}

void stopExcluding(TNModelSource& source)
{
    // The cast gives null for any source that is not an application, and the command then stays
    // silent.
    auto* application = dynamic_cast<TNAppModelSource*>(&source);
    if (!application)
        return;
    if (application->appRef())
        TNAudioExclusions::shared().remove(application->appRef());
    announce(quoted(source.name()) + " no longer excluded", kCommandAnnouncementDelay);
}

bool canAcceptEffectDrop(TNModelSource& source, const TNEffectList& effects, bool copying)
{
    if (!source.hostsFX || effects.empty())
        return false;
    // A move is refused only when every effect already belongs to this source. Two of its own
    // dragged with one from elsewhere pass on to validateDrop, and copying its own effects is
    // allowed.
    if (!copying && std::all_of(effects.begin(), effects.end(), [&](const auto& effect) {
            return effect && effect->superModel().get() == &source;
        }))
        return false;
    return source.validateDrop(effects);
}

// Order is preserved and earlier effects win: with A allowing one and B allowing more, the chain
// A, B, A, B becomes A, B, B. The list must hold no null effects, because each one is
// dereferenced.
TNEffectList keepSingleInstances(const TNEffectList& effects)
{
    TNEffectList kept;
    for (const auto& effect : effects) {
        const bool single = effect->maxAllowance() == 1;
        if (single && std::any_of(kept.begin(), kept.end(), [&](const auto& earlier) {
                return earlier->descriptor()->isEqual(*effect->descriptor());
            }))
            continue;
        kept.push_back(effect);
    }
    return kept;
}

bool acceptEffectDrop(TNModelSource& source, const TNEffectList& effects, bool copying)
{
    if (!canAcceptEffectDrop(source, effects, copying))
        return false;
    if (copying) {
        // Copies are made before the chain is touched, so a drop that yields none leaves the
        // source as it was.
        TNEffectList copies = source.copyDroppedEffects(effects);
        if (copies.empty())
            return false;
        // Deferred effects must be decoded before the chain is read; otherwise the list written
        // back by setEffects would lack them.
        if (platform::dispatch::isMainThread())
            source.loadDeferredEffects();
        TNEffectList chain = source.currentEffects();
        chain.insert(chain.end(), copies.begin(), copies.end());
        // The copies stand after the existing effects, so a copy of a single-instance kind already
        // in the chain is the one dropped.
        source.setEffects(keepSingleInstances(chain));
        source.clearDeferredEffects();
        const auto& first = copies.front();
        if (auto selection = first->selection())
            selection->selectAsAnchor(first->uid());
        return true;
    }
    if (platform::dispatch::isMainThread())
        source.loadDeferredEffects();
    // The current size is the index just past the last effect: with three effects, the moved ones
    // are inserted at 3.
    return !source.moveDroppedEffects(effects, long(source.currentEffects().size())).empty();
}

bool openEffectEditorFor(TNModelSource& source, const std::shared_ptr<TNEffectModel>& effect)
{
    if (platform::dispatch::isMainThread())
        source.loadDeferredEffects();
    // Membership is checked against the decoded chain, so an effect of another source, or a null
    // one, is refused before any editor opens.
    const TNEffectList chain = source.currentEffects();
    if (!effect || std::find(chain.begin(), chain.end(), effect) == chain.end())
        return false;
    effect->openEditor();
    return true;
}

bool isEffectEditorOpenFor(const TNEffectModel& effect)
{
    // The cast lets the function take a const effect although rowFace() needs a mutable one; only
    // a flag is read from it.
    return const_cast<TNEffectModel&>(effect).rowFace().popoverPresented();
}

void closeEffectEditorFor(TNEffectModel& effect)
{
    effect.closeEditor();
}

// The excepted effect and those with a pinned popover keep their editors. A null `except` spares
// no effect, so every unpinned editor is closed.
void closeUnpinnedEffectEditorsExcept(TNModelSource& source, const std::shared_ptr<TNEffectModel>& except)
{
    if (platform::dispatch::isMainThread())
        source.loadDeferredEffects();
    for (const auto& effect : source.currentEffects()) {
        if (effect != except && !effect->rowFace().popoverPinned())
            effect->closeEditor();
    }
}
