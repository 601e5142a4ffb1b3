// TNQXOutputGroupDeviceModel: the row's synchronisation, membership, latency, volume front and modifier switch.
#include "TNQXOutputGroupDeviceModel.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "HDXDevice+TNAudioChanges.h"
#include "HDXDevice+TNAudioOverrides.h"
#include "HDXDevice+TNDeviceObservers.h"
#include "HDXDevice+TNDevicePresentation.h"
#include "HDXDevice.h"
#include "MWVoiceOver.h"
#include "ModifierFlagMonitor.h"
#include "ObservedPublishers.h"
#include "RLYDeviceConnectionState.h"
#include "TNDeviceVolumeController.h"
#include "TNOutputGroup.h"
#include "TNQXMuteGlyphModels.h"
#include "TNQXSliderKeyedEntry.h"
#include "TNVolumeRoundingForPercentageReadout.h"
#include "VolumeController.h"
#include "platform/Concurrency/Actor.h"
#include "platform/Concurrency/Task.h"
#include "platform/Dispatch/Queue.h"

using platform::observation::AnyValue;

namespace {

// Presents one device as a row of a group's member list: bindings read its state through
// registered keys, and edits go back to the group, the device or a volume controller. create
// subscribes to the modifier keys, then syncFrom fills the row; changes to the device or its
// volume end in modelChanged, which makes bindings read again. While m_syncing holds, the
// membership and latency setters store without writing through. Group and device are held weakly,
// so the methods look them up at each call and fall back to plain values such as an empty name.
constexpr uint64_t kModifierMask = ModifierFlagMonitor::kShiftKeyMask | ModifierFlagMonitor::kControlKeyMask
    | ModifierFlagMonitor::kOptionKeyMask | ModifierFlagMonitor::kCommandKeyMask;

// A fixed set of six characters, independent of the locale, and defined for negative char values
// too, which std::isspace is not.
bool isWhiteSpaceOrNewLine(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Half away from zero, which std::round does; the text of a whole number without a fraction.
std::string wholeNumberText(double value)
{
    // 2.5 gives 3 and -2.5 gives -3.
    const double rounded = std::round(value);
    char buffer[32];
    const auto result = std::to_chars(std::begin(buffer), std::end(buffer), rounded, std::chars_format::fixed, 0);
    std::string text(buffer, result.ptr);
    // -0.3 rounds to negative zero, which to_chars writes as "-0". Turned into "0", it compares
    // equal to the text of a plain zero in the latency setters.
    return text == "-0" ? "0" : text;
}

} // namespace

std::shared_ptr<TNQXOutputGroupDeviceModel> TNQXOutputGroupDeviceModel::create(
    const std::shared_ptr<TNOutputGroup>& group, const std::shared_ptr<HDXDevice>& device)
{
    auto row = std::make_shared<TNQXOutputGroupDeviceModel>(PassKey());
    row->m_group = group;
    row->m_device = device;
    // The row owns this subscription, so a strong capture would be a cycle that keeps the row
    // alive for good.
    std::weak_ptr<TNQXOutputGroupDeviceModel> weak = row;
    row->m_cancellables.push_back(ModifierFlagMonitor::shared()
            .modifiersPressed.publisher()
            .receiveOn(platform::dispatch::Queue::main())
            .sink([weak](const uint64_t& flags) {
                if (auto self = weak.lock())
                    self->modifiersChanged(flags);
            }));
    // Has to follow make_shared: syncFrom reaches shared_from_this, which does not work inside the
    // constructor.
    row->syncFrom(group, device);
    return row;
}

// Starts from the keys held at this moment, so a row made while Option is down shows the device's
// own volume from the outset.
TNQXOutputGroupDeviceModel::TNQXOutputGroupDeviceModel(PassKey)
    : m_usesDeviceVolume(wantsDeviceVolume(ModifierFlagMonitor::shared().modifiersPressed.get()))
{
    registerKeys();
}

bool TNQXOutputGroupDeviceModel::wantsDeviceVolume(uint64_t flags)
{
    // VoiceOver uses Control-Option for its own commands, so Option does not switch the volume
    // while it is running.
    return (flags & ModifierFlagMonitor::kOptionKeyMask) != 0 && !MWIsVoiceOverActive();
}

void TNQXOutputGroupDeviceModel::registerKeys()
{
    setRegisteringClass("TNQXOutputGroupDeviceModel");
    // Wraps a typed setter for registerKey. The result says whether the value had the right type;
    // a value of another type returns false and leaves the row as it was.
    const auto boolSetter = [](auto apply) {
        return [apply](const AnyValue& value) {
            const bool* written = value.get<bool>();
            if (written)
                apply(*written);
            return written != nullptr;
        };
    };
    // Takes double or float, the double tried first; an AnyValue holding an integer is refused.
    const auto numberSetter = [](auto apply) {
        return [apply](const AnyValue& value) {
            if (const double* written = value.get<double>()) {
                apply(*written);
                return true;
            }
            if (const float* written = value.get<float>()) {
                apply(double(*written));
                return true;
            }
            return false;
        };
    };
    // These closures hold a bare this, so they must not outlive the row.
    registerKey("deviceID", [this] { return AnyValue(deviceID()); });
    registerKey("name", [this] { return AnyValue(name()); });
    registerKey("iconImage", [this] { return AnyValue(iconImage()); });
    registerKey("deviceConnecting", [this] { return AnyValue(deviceConnecting()); });
    registerKey("controlsVisible", [this] { return AnyValue(controlsVisible()); });
    registerKey("controlsDisabled", [this] { return AnyValue(controlsDisabled()); });
    registerKey("latencyMS", [this] { return AnyValue(latencyMS()); }, [this](const AnyValue& value) {
        const std::string* written = value.get<std::string>();
        if (written)
            setLatencyMS(*written);
        return written != nullptr;
    });
    // Two keys cover one offset: "latencyMS" is the text as entered, "latencyValue" the number
    // read from the device.
    registerKey("latencyValue", [this] { return AnyValue(latencyValue()); },
        numberSetter([this](double milliseconds) { setLatencyValue(milliseconds); }));
    registerKey("usesDeviceVolume", [this] { return AnyValue(usesDeviceVolume()); },
        boolSetter([this](bool uses) { setUsesDeviceVolume(uses); }));
    registerKey("selected", [this] { return AnyValue(selected()); }, boolSetter([this](bool member) { setSelected(member); }));
    registerKey("muted", [this] { return AnyValue(muted()); }, boolSetter([this](bool mute) { setMuted(mute); }));
    registerKey("visualMuted", [this] { return AnyValue(visualMuted()); });
    registerKey("muteSpeaker", [this] { return AnyValue(TNQXMuteSpeakerModel::speakerWithMuted(visualMuted(), volume())); });
    registerKey("volumeStyles", [this] { return AnyValue(volumeStyles()); });
    registerKey("volume", [this] { return AnyValue(double(volume())); },
        numberSetter([this](double level) { setVolume(float(level)); }));
    registerKey("volumeAccessibilityValue", [this] { return AnyValue(volumeAccessibilityValue()); });
    registerKey("volumeReadout", [this] { return AnyValue(volumeReadout()); });
    registerKey("volumeReadoutReset", [this] { return AnyValue(volumeReadoutReset()); },
        boolSetter([this](bool reset) { setVolumeReadoutReset(reset); }));
    registerKey("qxListItemHeight", [this] { return AnyValue(double(qxListItemHeight())); });
}

std::string TNQXOutputGroupDeviceModel::wholeMillisecondsText(double milliseconds)
{
    return wholeNumberText(milliseconds);
}

// Turns typed milliseconds into seconds within the latency bound. " +250 " loses its spaces and
// its plus, reads as 250 and gives 0.25, if the bound allows it; text that is no number gives 0.
double TNQXOutputGroupDeviceModel::offsetSecondsForText(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isWhiteSpaceOrNewLine(text[begin]))
        ++begin;
    while (end > begin && isWhiteSpaceOrNewLine(text[end - 1]))
        --end;
    double milliseconds = 0;
    const char* first = text.data() + begin;
    const char* last = text.data() + end;
    // from_chars reads no leading "+", which the C library's reading accepts.
    if (first != last && *first == '+' && last - first > 1 && *(first + 1) != '-')
        ++first;
    const auto [ptr, error] = std::from_chars(first, last, milliseconds);
    // The whole text must be one number. "12ms" stops at the m, "+-5" keeps its plus and fails,
    // "1e999" is out of range and empty text has nothing to read: they count as 0.
    if (first == last || error != std::errc() || ptr != last)
        milliseconds = 0;
    // "nan" and "inf" read as numbers; neither may become a device's offset.
    if (!std::isfinite(milliseconds))
        milliseconds = 0;
    return std::clamp(milliseconds / 1000, -kLatencyBoundMS / 1000, kLatencyBoundMS / 1000);
}

void TNQXOutputGroupDeviceModel::subscribeToChanges(const std::shared_ptr<HDXDevice>& device)
{
    // The observers go in before the subscription, so the change stream has its sources by the
    // time the row listens. The assignment below replaces an earlier subscription.
    installObservers(device);
    std::weak_ptr<TNQXOutputGroupDeviceModel> weak = std::static_pointer_cast<TNQXOutputGroupDeviceModel>(shared_from_this());
    m_deviceChanges = changes(*device).sink([weak](const platform::combine::Void&) {
        if (auto self = weak.lock())
            self->modelChanged();
    });
}

// Subscribes again even when the device is the same, unlike syncFrom, which does so for a new
// device or when no subscription is held. With the device gone, the old subscription is dropped.
void TNQXOutputGroupDeviceModel::followDeviceChanges()
{
    if (const std::shared_ptr<HDXDevice> device = m_device.lock())
        subscribeToChanges(device);
    else
        m_deviceChanges.reset();
}

void TNQXOutputGroupDeviceModel::syncFrom(const std::shared_ptr<TNOutputGroup>& group, const std::shared_ptr<HDXDevice>& device)
{
    // Compared before m_device is overwritten below; afterwards the two would be equal and a new
    // device would go unobserved.
    if (device && (!m_deviceChanges || m_device.lock() != device))
        subscribeToChanges(device);
    // From here the setters store without writing back. Otherwise a sync could alter the device:
    // an offset of 0.0124 s shows as "12", and writing that text back would make it 0.012.
    m_syncing = true;
    m_group = group;
    m_device = device;
    // The icon is kept from this call, while the name is asked of the device at each read; a
    // changed icon needs another sync.
    m_iconImage = device ? templateIcon(*device, CGSizeMake(20, 16)) : std::nullopt;
    const bool member = group && device
        && std::find(group->devices().begin(), group->devices().end(), device) != group->devices().end();
    setSelected(member);
    setLatencyMS(wholeNumberText(device ? syncOffset(*device) * 1000 : 0));
    // Comes after group and device are stored, since volumeController() picks the controller from
    // both.
    rebindVolumeSubscriptions();
    m_syncing = false;
    // Announced once the fields agree and m_syncing is off, so a binding that reads now sees one
    // consistent row and one that writes is not ignored.
    modelChanged();
}

std::string TNQXOutputGroupDeviceModel::deviceID() const
{
    const std::shared_ptr<HDXDevice> device = m_device.lock();
    return device ? device->reference().string() : "";
}

std::string TNQXOutputGroupDeviceModel::name() const
{
    const std::shared_ptr<HDXDevice> device = m_device.lock();
    return device ? device->displayName() : "";
}

bool TNQXOutputGroupDeviceModel::deviceConnecting() const
{
    const std::shared_ptr<HDXDevice> device = m_device.lock();
    return device && connectionState(*device) == RLYDeviceConnectionState::connecting;
}

bool TNQXOutputGroupDeviceModel::controlsVisible() const
{
    const std::shared_ptr<HDXDevice> device = m_device.lock();
    // Takes both: a member that is disconnected shows no controls, nor does a connected device
    // outside the group.
    return selected() && device && device->isConnected();
}

// The text is kept as entered, and just the offset is parsed and bounded. "abc" stays in the field
// while the device's offset becomes 0.
void TNQXOutputGroupDeviceModel::setLatencyMS(std::string text)
{
    const std::string old = m_latencyMS.get();
    m_latencyMS.set(text, *this);
    const std::shared_ptr<HDXDevice> device = m_device.lock();
    // The old text was taken before the set, so an unchanged text ends here and does not touch the
    // device.
    if (m_syncing || text == old || !device)
        return;
    setSyncOffset(*device, offsetSecondsForText(text));
}

// Read from the device and not from the text, so it can differ from latencyMS until the next sync.
double TNQXOutputGroupDeviceModel::latencyValue() const
{
    const std::shared_ptr<HDXDevice> device = m_device.lock();
    return device ? syncOffset(*device) * 1000 : 0;
}

// Works in whole milliseconds: 12.6 becomes 13, is stored as "13" and reaches the device as 0.013,
// within the bound.
void TNQXOutputGroupDeviceModel::setLatencyValue(double milliseconds)
{
    // Not a number would pass the clamp unchanged.
    const double finite = std::isfinite(milliseconds) ? std::round(milliseconds) : 0;
    const double bounded = std::clamp(finite, -kLatencyBoundMS, kLatencyBoundMS);
    const std::string text = wholeNumberText(bounded);
    // Taken before setLatencyMS, after which the two texts would match in any case.
    const bool sameText = text == latencyMS();
    setLatencyMS(text);
    // The text may still show an offset changed elsewhere since; the same text must not swallow the step.
    const std::shared_ptr<HDXDevice> device = m_device.lock();
    // If the text says "10" while the device has moved to 0.025, a step to 10 leaves the text as
    // it is and setLatencyMS returns early; the offset of 0.01 is then written here.
    if (sameText && !m_syncing && device && syncOffset(*device) != bounded / 1000)
        setSyncOffset(*device, bounded / 1000);
}

void TNQXOutputGroupDeviceModel::setSelected(bool selected)
{
    const bool old = m_selected.get();
    // Stored before the checks, so the row shows the new state at once, ahead of the group's own
    // change.
    m_selected.set(selected, *this);
    const std::shared_ptr<TNOutputGroup> group = m_group.lock();
    const std::shared_ptr<HDXDevice> device = m_device.lock();
    if (m_syncing || selected == old || !group || !device)
        return;
    const auto& members = group->devices();
    // The group may have changed before the row was synced. If it already agrees with the wish, no
    // task is started and the device is not added twice.
    if ((std::find(members.begin(), members.end(), device) != members.end()) == selected)
        return;
    changeMembership(selected);
}

// Expects group and device to be alive, which setSelected has just checked.
void TNQXOutputGroupDeviceModel::changeMembership(bool member)
{
    const std::shared_ptr<TNOutputGroup> group = m_group.lock();
    const std::shared_ptr<HDXDevice> device = m_device.lock();
    // A copy: the group stays as it is until the task below replaces its list with this one. A new
    // member goes to the end; removal takes out each entry of the device.
    TNOutputGroup::Members members = group->devices();
    if (member)
        members.push_back(device);
    else
        std::erase(members, device);
    (void)platform::concurrency::runTask(
        [](std::weak_ptr<TNOutputGroup> weakGroup, TNOutputGroup::Members next) -> platform::concurrency::Async<void> {
            // The group and the list arrive as parameters, since the coroutine keeps those across
            // this suspension, while captures would die with the lambda. The group is weak, so one
            // released in the meantime is left out.
            co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
            if (auto alive = weakGroup.lock())
                // The members are set at once; the user-driven update of the group's device follows.
                alive->userSetDevices(std::move(next), [](std::optional<platform::Error>) { });
        },
        std::weak_ptr<TNOutputGroup>(group), std::move(members));
}

// Chosen afresh at each call, so muting and volume act on what the row shows now: the device's own
// controller while usesDeviceVolume holds, else the group's controller for that device. Both need
// the group; without it or the device the result is null.
std::shared_ptr<VolumeController> TNQXOutputGroupDeviceModel::volumeController() const
{
    const std::shared_ptr<TNOutputGroup> group = m_group.lock();
    const std::shared_ptr<HDXDevice> device = m_device.lock();
    if (!group || !device)
        return nullptr;
    if (usesDeviceVolume())
        return VolumeController::forDevice(device);
    return group->volumeControllerWithDevice(device);
}

bool TNQXOutputGroupDeviceModel::muted() const
{
    const std::shared_ptr<VolumeController> controller = volumeController();
    return controller && controller->muted();
}

void TNQXOutputGroupDeviceModel::setMuted(bool muted)
{
    const std::shared_ptr<VolumeController> controller = volumeController();
    if (!controller)
        return;
    // The question concerns muting alone; unmuting goes straight to the controller.
    if (muted && controller->VOMuteRejection) {
        std::weak_ptr<VolumeController> weak = controller;
        // True means the mute waits for the answer, and the closure performs it later on the
        // controller chosen now, even if Option has switched the row since. False falls through to
        // the direct call below.
        const bool waits = VolumeController::confirmMuteWithVoiceOver(*controller->VOMuteRejection, [weak] {
            if (auto alive = weak.lock())
                alive->setMuted(true);
        });
        if (waits)
            return;
    }
    controller->setMuted(muted);
}

bool TNQXOutputGroupDeviceModel::visualMuted() const
{
    // A volume of 0.0005 counts as silent though the mute is off. Without a controller the volume
    // is 1 and the mute false, so the row does not look muted.
    return muted() || volume() <= 0.001f;
}

std::vector<std::string> TNQXOutputGroupDeviceModel::volumeStyles() const
{
    // Follows the mute itself, not visualMuted, so a slider at zero without a mute keeps its usual
    // style.
    return muted() ? std::vector<std::string> {"muted"} : std::vector<std::string> {};
}

float TNQXOutputGroupDeviceModel::volume() const
{
    const std::shared_ptr<VolumeController> controller = volumeController();
    // Bounded to the slider's range: a controller's 1.2 reads as 1.
    return controller ? std::clamp(float(controller->userSetVolume()), 0.0f, 1.0f) : 1.0f;
}

void TNQXOutputGroupDeviceModel::setVolume(float volume)
{
    if (const std::shared_ptr<VolumeController> controller = volumeController())
        controller->setUserSetVolume(std::clamp(double(volume), 0.0, 1.0));
}

std::string TNQXOutputGroupDeviceModel::volumeAccessibilityValue() const
{
    return TNVolumeRoundingForPercentageReadout(volume()) + "%";
}

std::string TNQXOutputGroupDeviceModel::volumeReadout() const
{
    // While a number is being typed for the slider, that number is shown, rounded but not scaled:
    // 42.4 reads "42". Otherwise the readout follows the volume.
    if (const std::optional<double> typed = TNQXSliderKeyedEntry::value(*this, "volume"))
        return wholeNumberText(*typed);
    return TNVolumeRoundingForPercentageReadout(volume());
}

void TNQXOutputGroupDeviceModel::setVolumeReadoutReset(bool reset)
{
    // The key works as a trigger: writing true sets full volume, writing false does nothing.
    if (!reset)
        return;
    if (const std::shared_ptr<VolumeController> controller = volumeController())
        controller->setUserSetVolume(1);
}

std::optional<VolumeIdentity> TNQXOutputGroupDeviceModel::volumeIdentity() const
{
    const std::shared_ptr<TNOutputGroup> group = m_group.lock();
    const std::shared_ptr<HDXDevice> device = m_device.lock();
    if (!group || !device)
        return std::nullopt;
    // Taken from the group's controller whatever Option does, so the identity stays the same while
    // the slider shows the device's own volume.
    return group->volumeControllerWithDevice(device)->volumeIdentity();
}

std::optional<TNVolumeFade> TNQXOutputGroupDeviceModel::runningVolumeFade() const
{
    // One reading of the clock serves both tests. The controller's own running fade goes before
    // the glide of an Option switch, and a finished one does not count.
    const double now = VolumeController::mediaTime();
    if (const std::shared_ptr<VolumeController> controller = volumeController()) {
        if (const std::optional<TNVolumeFade> fade = controller->volumeFade(); fade && fade->isRunning(now))
            return fade;
    }
    if (m_optionSwapGlide && m_optionSwapGlide->isRunning(now))
        return m_optionSwapGlide;
    return std::nullopt;
}

void TNQXOutputGroupDeviceModel::modifiersChanged(uint64_t flags)
{
    const bool wanted = wantsDeviceVolume(flags);
    // Changes of other keys end here, so they start no glide and leave the subscriptions alone.
    if (usesDeviceVolume() == wanted)
        return;
    // The mask drops flags such as Caps Lock, so the comparison below means Shift alone. Releasing
    // Option with Shift still down gives kShiftGlideSeconds; pressing Option with Shift down holds
    // two keys and gives kGlideSeconds.
    const uint64_t held = ModifierFlagMonitor::shared().modifiersPressed.get() & kModifierMask;
    // Set before the switch, so a binding woken by setUsesDeviceVolume already finds the glide in
    // runningVolumeFade.
    m_optionSwapGlide = TNVolumeFade {VolumeController::mediaTime(),
        held == ModifierFlagMonitor::kShiftKeyMask ? kShiftGlideSeconds : kGlideSeconds};
    setUsesDeviceVolume(wanted);
    // Must follow the switch, since volumeController() reads usesDeviceVolume; done earlier, the
    // row would go on listening to the old controller.
    rebindVolumeSubscriptions();
}

void TNQXOutputGroupDeviceModel::rebindVolumeSubscriptions()
{
    // Cleared before the controller is looked up, so a row that has lost its group or device stops
    // listening to the previous one.
    m_volumeCancellables.clear();
    const std::shared_ptr<VolumeController> controller = volumeController();
    if (!controller)
        return;
    std::weak_ptr<TNQXOutputGroupDeviceModel> weak = std::static_pointer_cast<TNQXOutputGroupDeviceModel>(shared_from_this());
    // The published values are not used: a change of mute or volume just makes the bindings read
    // the row again, through whichever controller applies then.
    m_volumeCancellables.push_back(
        observedBoolPublisher([](VolumeController& observed) { return observed.userSetMuted(); }, controller)
            .sink([weak](const bool&) {
                if (auto self = weak.lock())
                    self->modelChanged();
            }));
    m_volumeCancellables.push_back(
        observedDoublePublisher([](VolumeController& observed) { return observed.userSetVolume(); }, controller)
            .sink([weak](const double&) {
                if (auto self = weak.lock())
                    self->modelChanged();
            }));
}
