// TNQXStatusItemModel: the main item's icon and gauges, its texts, its notices and the Bluetooth battery read.
#include "TNQXStatusItemModel.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "AXAnnounce.h"
#include "DeviceList.h"
#include "DeviceSelectionController.h"
#include "HDXDevice+TNDevicePresentation.h"
#include "HDXDevice.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "HDXDeviceManager.h"
#include "MWVoiceOver.h"
#include "ObservedPublishers.h"
#include "TNBluetoothLookups.h"
#include "TNPresetGroupList.h"
#include "TNVolumeRoundingForPercentageReadout.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/NamedImages.h"
#include "platform/Combine/ObservationPublishers.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Dispatch/RunLoopTimer.h"
#include "platform/IOBluetooth/IOBluetoothDevice.h"

using platform::appkit::SymbolImage;
using platform::dispatch::Queue;
using platform::graphics::Image;
using platform::iobluetooth::IOBluetoothDevice;
using platform::observation::AnyValue;

namespace {

// Built on first use and never destroyed, so setShell can run before any model exists and late
// work can still read it. Callers get the one shared Shell by reference, and each read sees what
// was installed last.
TNQXStatusItemModel::Shell& installedShell()
{
    static auto& shell = *new TNQXStatusItemModel::Shell();
    return shell;
}

// With no callback installed the item counts as ready, so a model made without the application's
// shell shows notices at once.
bool statusItemReady()
{
    const auto& shell = installedShell();
    return !shell.isStatusItemReady || shell.isStatusItemReady();
}

// Asked of the device manager at each call and never cached. It may be null, so callers check it
// first.
std::shared_ptr<HDXDevice> systemOutput()
{
    return currentSystemOutput(*HDXDeviceManager::sharedDeviceManager());
}

// Redraws the icon at its own size with an alpha of 0.5. The closure holds the image by value, so
// drawing does not depend on the caller's variable. If no new image can be made, the icon comes
// back at full strength, so a muted output still has one.
std::shared_ptr<const SymbolImage> halfOpacity(const Image& image)
{
    const CGSize size = image.size();
    auto faded = Image::drawn(size, image.isFlipped(), [image](platform::graphics::DrawingContext& context, CGRect destination) {
        image.draw(context, destination, platform::graphics::CompositeOperation::SourceOver, 0.5);
        return true;
    });
    if (!faded)
        return SymbolImage::plain(image);
    // The faded image is a new one, so it needs the template flag itself. A template is tinted by
    // the menu bar from its alpha alone, which is why halving the alpha is enough to dim it.
    faded->setTemplate(true);
    return SymbolImage::plain(*faded);
}

// The Bluetooth device behind a Bluetooth output, when its output device is known and connected; none otherwise.
std::shared_ptr<IOBluetoothDevice> connectedBluetoothDevice(const HDXDevice& output)
{
    const std::optional<TNBluetoothCounterpart> counterpart = bluetoothCounterpart(output);
    if (!counterpart || !counterpart->output->isConnected())
        return nullptr;
    return counterpart->bluetooth;
}

} // namespace

void TNQXStatusItemModel::setShell(Shell shell)
{
    // Replaces all three callbacks together; one left empty falls back to its default. Readiness
    // is looked at in startUp and again at each syncNotifications, but the deferred sync is
    // requested only in startUp, so a shell that delays notices has to be installed before the
    // shared model is created.
    installedShell() = std::move(shell);
}

const std::shared_ptr<TNQXStatusItemModel>& TNQXStatusItemModel::shared()
{
    // Never destroyed: bound views and queued work may reach it up to the process's end.
    static const auto& model = *new std::shared_ptr<TNQXStatusItemModel>(create({VolumeController::systemOutput(),
        TNUserNotificationCenter::shared(), [](std::function<void()> read) {
            Queue::global(platform::dispatch::QoS::Utility)->async(std::move(read));
        }}));
    return model;
}

std::shared_ptr<TNQXStatusItemModel> TNQXStatusItemModel::create(Sources sources)
{
    // Two steps, because startUp and subscribe call shared_from_this, which works only once a
    // shared_ptr owns the object. Doing that work in the constructor would throw
    // std::bad_weak_ptr.
    auto model = std::make_shared<TNQXStatusItemModel>(PassKey(), std::move(sources));
    model->startUp();
    return model;
}

TNQXStatusItemModel::TNQXStatusItemModel(PassKey, Sources sources) : m_sources(std::move(sources))
{
    // Without a runner the read happens inline on the calling thread. Its answer still goes
    // through the main queue, so the level is not updated before refreshBatteryLevel returns.
    if (!m_sources.runBatteryRead)
        m_sources.runBatteryRead = [](std::function<void()> read) { read(); };
    registerKeys();
}

TNQXStatusItemModel::~TNQXStatusItemModel()
{
    // The observer is a member of this model and holds a plain reference to it, while the list may
    // live on. It has to come off the list before the members are destroyed.
    if (m_quickConfigs)
        m_quickConfigs->removeObserver(m_quickConfigCommits);
    if (m_batteryRefreshTimer)
        m_batteryRefreshTimer->invalidate();
    // The queued blocks hold only a weak reference, so cancelling them is about not waking up for
    // nothing rather than about lifetime.
    for (const auto& item : m_batteryRetryWorkItems)
        item->cancel();
    if (m_notificationEscapeMonitor)
        platform::appkit::Event::removeMonitor(m_notificationEscapeMonitor);
}

// Each getter computes or reads its value when asked, so a key is only as fresh as the last
// modelChanged that made its readers look again. A new piece of state therefore needs both a key
// here and a modelChanged where it changes. Only the two popover flags can be written.
void TNQXStatusItemModel::registerKeys()
{
    registerKey("iconImage", [this] {
        // The cast only fits the value type, which takes a pointer to non-const; the image is
        // still meant to be read only. Without an icon the key yields an empty value.
        return m_iconImage ? AnyValue(platform::foundation::Value(std::const_pointer_cast<SymbolImage>(m_iconImage))) : AnyValue();
    });
    registerKey("volumeChromeVisible", [this] { return AnyValue(volumeChromeVisible()); });
    registerKey("muteOverlayVisible", [this] { return AnyValue(muteOverlayVisible()); });
    registerKey("volumeSegmentsFilled", [this] { return AnyValue(double(volumeSegmentsFilled())); });
    registerKey("batteryVisible", [this] { return AnyValue(batteryVisible()); });
    registerKey("batteryLevel", [this] { return AnyValue(m_batteryLevel); });
    // As models, the one shape a list's item template reads.
    registerKey("notificationItems", [this] {
        return AnyValue(std::vector<std::shared_ptr<QXModelBase>>(m_notificationItems.begin(), m_notificationItems.end()));
    });
    // Writing false takes the same path as a direct call to setNotificationsPresented, so closing
    // the popover through its binding also dismisses the notices. A value that is not a bool is
    // refused and changes nothing.
    registerKey("notificationsPresented", [this] { return AnyValue(m_notificationsShown); }, [this](const AnyValue& value) {
        const bool* truth = value.get<bool>();
        if (truth)
            setNotificationsPresented(*truth);
        return truth != nullptr;
    });
    registerKey("notificationsDetached", [this] { return AnyValue(notificationsDetached()); });
    registerKey("firstLaunchHighlightPresented", [this] { return AnyValue(m_firstLaunchHighlightPresented); },
        [this](const AnyValue& value) {
            const bool* truth = value.get<bool>();
            if (truth)
                setFirstLaunchHighlightPresented(*truth);
            return truth != nullptr;
        });
    registerKey("firstLaunchTitleVisible", [this] { return AnyValue(m_firstLaunchTitleVisible); });
    registerKey("toolTip", [this] { return AnyValue(toolTip()); });
    registerKey("accessibilityVolume", [this] { return AnyValue(accessibilityVolume()); });
}

void TNQXStatusItemModel::startUp()
{
    // Rendered before subscribing, because several subscriptions drop their first value and count
    // on the icon being there already.
    refreshIcon();
    subscribe();
    std::weak_ptr<TNQXStatusItemModel> weak = std::static_pointer_cast<TNQXStatusItemModel>(shared_from_this());
    const auto interval = std::chrono::duration_cast<platform::dispatch::Duration>(std::chrono::duration<double>(kBatteryRefreshSeconds));
    // The first firing comes a full interval from now; the direct refreshBatteryLevel call below
    // covers the time until then.
    m_batteryRefreshTimer = platform::dispatch::RunLoopTimer::create(platform::dispatch::MonotonicClock::now() + interval, interval,
        [weak](platform::dispatch::RunLoopTimer&) {
            if (auto model = weak.lock())
                model->refreshBatteryLevel();
        });
    // Common modes: the gauge also keeps up while a menu is being tracked.
    platform::dispatch::RunLoop::main().addTimer(m_batteryRefreshTimer, platform::dispatch::RunLoop::kCommonModes);
    refreshBatteryLevel();
    syncNotifications();
    if (statusItemReady()) {
        syncNotifications();
    } else if (const auto& perform = installedShell().performWhenStatusItemReady) {
        // The sync above returned early because the item was not ready, so the shell is asked to
        // repeat it later. The weak reference lets a model that has gone by then be skipped.
        perform([weak] {
            if (auto model = weak.lock())
                model->syncNotifications();
        });
    }
}

// Handlers capture the model weakly, since the model itself owns the subscriptions and a strong
// capture would keep it alive for good. Sources that may report before their new value can be
// read, or from another thread, are passed through the main queue first.
void TNQXStatusItemModel::subscribe()
{
    std::weak_ptr<TNQXStatusItemModel> weak = std::static_pointer_cast<TNQXStatusItemModel>(shared_from_this());
    const auto& main = Queue::main();
    if (const auto& volume = m_sources.volume) {
        // One handler serves all three volume values. A single user action may trigger it several
        // times, which stays cheap because iconInputsMayHaveChanged compares before it renders.
        auto volumeChanged = [weak](const auto&) {
            if (auto model = weak.lock())
                model->iconInputsMayHaveChanged();
        };
        m_cancellables.push_back(
            observedDoublePublisher([](VolumeController& observed) { return observed.effectiveVolume(); }, volume).sink(volumeChanged));
        m_cancellables.push_back(
            observedBoolPublisher([](VolumeController& observed) { return observed.muted(); }, volume).sink(volumeChanged));
        m_cancellables.push_back(
            observedDoublePublisher([](VolumeController& observed) { return observed.userSetVolume(); }, volume).sink(volumeChanged));
    }
    // A device chosen or a device list changed may change the device style's icon.
    auto iconMayHaveChanged = [weak](const auto&) {
        if (auto model = weak.lock())
            model->refreshIcon();
    };
    // The current selection is dropped because startUp has already rendered with it; only later
    // choices matter here.
    for (const auto& selection : {DeviceSelectionController::systemOutput(), DeviceSelectionController::systemInput()})
        m_cancellables.push_back(selection->selectedDevicePublisher().dropFirst().sink(iconMayHaveChanged));
    for (const auto& list : {DeviceList::systemOutput(), DeviceList::systemInput()})
        m_cancellables.push_back(platform::combine::keyValuePublisher(list, "devices").dropFirst().sink(iconMayHaveChanged));
    // The preferences announce a change before they make it: the icon is rendered on the next turn, once the new
    // style is there to read.
    m_cancellables.push_back(TNPreferences::shared()->objectWillChange.publisher().receiveOn(main).sink([weak](const auto&) {
        if (auto model = weak.lock())
            model->refreshIcon();
    }));
    // The first value is not dropped here: startUp does not call followOutputIcon itself, so this
    // delivery is what first attaches it to the current output.
    m_cancellables.push_back(platform::combine::keyValuePublisher(HDXDeviceManager::sharedDeviceManager(), "currentSystemOutput")
                                 .receiveOn(main)
                                 .sink([weak](const AnyValue&) {
                                     if (auto model = weak.lock()) {
                                         // Read at once for an output that is already connected;
                                         // the retries below cover a Bluetooth link that comes up
                                         // a little after the switch.
                                         model->refreshBatteryLevel();
                                         model->scheduleBatteryRetries();
                                         // Moves the icon subscriptions to the new output, so a
                                         // later change on the old one no longer causes a render.
                                         model->followOutputIcon();
                                         model->refreshIcon();
                                     }
                                 }));
    // A network receiver coming or going changes the outputs the device style may show.
    m_networkDevicesObservation = RLYDeviceList::shared()->observeAvailableDevices(nullptr, [weak, main](const RLYDeviceSet&) {
        // Moves the render to the main queue whatever thread the list reports on. The set passed
        // in is ignored, because refreshIcon looks up the current output itself.
        main->async([weak] {
            if (auto model = weak.lock())
                model->refreshIcon();
        });
    });
    // Kept in a member so that the destructor can take the observer off the very list it was added
    // to.
    m_quickConfigs = TNPresetGroupList::quickConfigs();
    if (m_quickConfigs)
        m_quickConfigs->addCommitObserver(m_quickConfigCommits);
    if (const auto& notifications = m_sources.notifications) {
        // The published value is ignored; syncNotifications asks the center for its current
        // containers, so several changes in a row all settle on the latest state.
        m_cancellables.push_back(notifications->notificationContainers.publisher().receiveOn(main).sink([weak](const auto&) {
            if (auto model = weak.lock())
                model->syncNotifications();
        }));
    }
}

void TNQXStatusItemModel::followOutputIcon()
{
    // Cleared before the null check, so having no output also ends the watch on the previous one.
    m_outputIconSubscriptions.clear();
    const auto output = systemOutput();
    if (!output)
        return;
    std::weak_ptr<TNQXStatusItemModel> weak = std::static_pointer_cast<TNQXStatusItemModel>(shared_from_this());
    auto refresh = [weak](const AnyValue&) {
        if (auto model = weak.lock())
            model->refreshIcon();
    };
    // No initial values: the output's change itself has refreshed the icon. The symbol a person chose is a key of
    // its own here, beside the hardware's icon.
    for (const char* key : {"deviceIcon", "deviceIconName"})
        m_outputIconSubscriptions.push_back(platform::combine::keyValuePublisher(output, key, platform::observation::Observable::New)
                                                .receiveOn(Queue::main())
                                                .sink(refresh));
}

// --- The icon and its gauges.

bool TNQXStatusItemModel::volumeChromeVisible() const
{
    return TNPreferences::shared()->menuIcon.get() != MenuIcon::speaker;
}

bool TNQXStatusItemModel::muteOverlayVisible() const
{
    return volumeChromeVisible() && m_sources.volume && m_sources.volume->muted();
}

int TNQXStatusItemModel::volumeSegmentsFilled() const
{
    const double level = m_sources.volume ? m_sources.volume->effectiveVolume() : 0;
    // NaN fails the test level < 1 below and would light all four segments, so it is caught first
    // and shown as none.
    if (std::isnan(level))
        return 0;
    // Rounding up keeps a quiet volume visible: 0.01 gives 0.04 and lights one segment, 0.25 gives
    // exactly 1, and 0.26 gives 1.04 and lights two. Negative levels are raised to 0 first.
    const double segments = level < 1 ? std::ceil(std::max(level, 0.0) * 4) : 4;
    return int(std::clamp(segments, 0.0, 4.0));
}

bool TNQXStatusItemModel::batteryVisible() const
{
    const std::shared_ptr<HDXDevice> output = systemOutput();
    // A level of 0 doubles as "no reading", which is how resetBatteryLevel hides the gauge. The
    // Bluetooth and style conditions match those in refreshBatteryLevel, so the gauge hides as
    // soon as they fail, even before the stored level is reset.
    return output && output->isBluetooth() && TNPreferences::shared()->menuIcon.get() == MenuIcon::device && m_batteryLevel > 0;
}

// The speaker style returns its symbol straight from the switch. The other two only pick an image,
// which then shares the template and mute handling below; the device style takes it from the
// current system output, not from an argument.
std::shared_ptr<const SymbolImage> TNQXStatusItemModel::renderIcon(MenuIcon style, const VolumeController& volume)
{
    const double level = volume.effectiveVolume();
    std::optional<Image> image;
    switch (style) {
    case MenuIcon::icon:
        image = platform::appkit::NamedImages::imageNamed("menubar-icon");
        break;
    case MenuIcon::speaker:
        // A symbol draws itself as a template; its variable value lets the waves follow the volume.
        if (volume.muted() || level <= VolumeController::kMuteThreshold)
            return SymbolImage::systemSymbol("speaker.slash.fill", 1.0);
        // Boost levels above 1 are held at 1, so 1.3 draws the same full waves as 1.0.
        return SymbolImage::systemSymbol("speaker.wave.3.fill", std::clamp(level, 0.0, 1.0));
    case MenuIcon::device:
        if (const std::shared_ptr<HDXDevice> output = systemOutput())
            image = templateIcon(*output, CGSizeMake(18, 18));
        break;
    }
    if (!image)
        return nullptr;
    Image copy = *image;
    copy.setTemplate(true);
    const CGSize size = copy.size();
    // Only the mute flag dims the icon. A volume turned down to the threshold leaves it at full
    // strength here, although the speaker style shows its slash for both. An image without an area
    // is passed on undimmed, as there is nothing to draw.
    if (volume.muted() && size.width > 0 && size.height > 0)
        return halfOpacity(copy);
    return SymbolImage::plain(copy);
}

// Collects just what can alter the rendered icon through the volume or style, so that two
// snapshots can be compared. Anything renderIcon starts to depend on there has to be added here
// too, or iconInputsMayHaveChanged will keep an outdated icon.
TNQXStatusItemModel::IconInputs TNQXStatusItemModel::currentIconInputs() const
{
    IconInputs inputs;
    inputs.menuIcon = TNPreferences::shared()->menuIcon.get();
    const double level = m_sources.volume ? m_sources.volume->effectiveVolume() : 0;
    inputs.userSetMuted = m_sources.volume && m_sources.volume->muted();
    inputs.muted = inputs.userSetMuted || level <= VolumeController::kMuteThreshold;
    // Left empty in the other styles, so going from 0.4 to 0.5 compares equal there and costs no
    // render, while the speaker style sees two different levels. The clamp matches renderIcon: 1.0
    // and 1.2 both give 1.0 and count as unchanged.
    if (inputs.menuIcon == MenuIcon::speaker && !inputs.muted)
        inputs.speakerLevel = std::clamp(level, 0.0, 1.0);
    return inputs;
}

// Renders without comparing, because a new device or device picture can change the icon while the
// inputs stay equal. The inputs are stored along with the image, so the next comparison is against
// what is shown.
void TNQXStatusItemModel::refreshIcon()
{
    m_iconImage = m_sources.volume ? renderIcon(TNPreferences::shared()->menuIcon.get(), *m_sources.volume) : nullptr;
    m_iconInputs = currentIconInputs();
    modelChanged();
}

void TNQXStatusItemModel::iconInputsMayHaveChanged()
{
    // Before the first refreshIcon the stored inputs are empty, which compares unequal and leads
    // to a render.
    if (m_iconInputs == currentIconInputs()) {
        modelChanged();
        return;
    }
    refreshIcon();
}

// --- Texts.

std::string TNQXStatusItemModel::toolTip() const
{
    return accessibilityVolume() + ", Tonara";
}

std::string TNQXStatusItemModel::accessibilityVolume() const
{
    const double level = m_sources.volume ? m_sources.volume->volume() : 0;
    return "Volume " + TNVolumeRoundingForPercentageReadout(level) + "%";
}

// --- The battery.

void TNQXStatusItemModel::setBatteryLevel(double level)
{
    // An exact comparison that only suppresses repeated notices; the tolerance belongs to
    // receiveBatteryLevel. A reset to 0 therefore takes effect even from a very small level.
    if (m_batteryLevel == level)
        return;
    m_batteryLevel = level;
    modelChanged();
}

void TNQXStatusItemModel::resetBatteryLevel()
{
    setBatteryLevel(0);
}

// Checks on the main thread whether a battery is to be shown at all, hands only the blocking read
// to the runner, and takes the answer in receiveBatteryLevel. Every early exit resets the level,
// so one output's charge does not stay behind for the next.
void TNQXStatusItemModel::refreshBatteryLevel()
{
    const std::shared_ptr<HDXDevice> output = systemOutput();
    if (!output || !output->isBluetooth() || TNPreferences::shared()->menuIcon.get() != MenuIcon::device) {
        resetBatteryLevel();
        return;
    }
    // The device manager and its devices belong to the main thread: what is looked up there is looked up here.
    const std::shared_ptr<IOBluetoothDevice> bluetooth = connectedBluetoothDevice(*output);
    if (!bluetooth) {
        resetBatteryLevel();
        return;
    }
    std::weak_ptr<TNQXStatusItemModel> weak = std::static_pointer_cast<TNQXStatusItemModel>(shared_from_this());
    // The Bluetooth device is held strongly so that it lasts until the read is done, the model
    // only weakly so that a slow read does not prolong its life.
    m_sources.runBatteryRead([weak, bluetooth] {
        // This may block on the Bluetooth system; it touches nothing of the model.
        const double level = bluetoothBatteryLevel(*bluetooth);
        Queue::main()->async([weak, level] {
            if (auto model = weak.lock())
                model->receiveBatteryLevel(level);
        });
    });
}

void TNQXStatusItemModel::receiveBatteryLevel(double level)
{
    // Compared with the stored level, not with the last reading, so slow drift still gets through:
    // from 0.5, a reading of 0.5006 is dropped and a following 0.5012 is taken. NaN fails the
    // comparison and leaves the level alone.
    if (std::abs(level - m_batteryLevel) > kBatteryLevelTolerance)
        setBatteryLevel(level);
}

void TNQXStatusItemModel::scheduleBatteryRetries()
{
    // Retries for the previous output are cancelled first, so switching quickly between outputs
    // does not pile up reads.
    for (const auto& item : m_batteryRetryWorkItems)
        item->cancel();
    m_batteryRetryWorkItems.clear();
    std::weak_ptr<TNQXStatusItemModel> weak = std::static_pointer_cast<TNQXStatusItemModel>(shared_from_this());
    for (double seconds : kBatteryRetrySeconds) {
        auto item = platform::dispatch::WorkItem::create([weak] {
            if (auto model = weak.lock())
                model->refreshBatteryLevel();
        });
        // Each delay counts from this call, not from the retry before it, so the reads start about
        // 2, 5 and 10 seconds after the switch.
        Queue::main()->after(std::chrono::duration_cast<platform::dispatch::Duration>(std::chrono::duration<double>(seconds)), item);
        m_batteryRetryWorkItems.push_back(std::move(item));
    }
}

size_t TNQXStatusItemModel::pendingBatteryRetries() const
{
    return size_t(std::count_if(m_batteryRetryWorkItems.begin(), m_batteryRetryWorkItems.end(),
        [](const auto& item) { return !item->isCancelled(); }));
}

// --- Notices.

void TNQXStatusItemModel::syncNotifications()
{
    if (!statusItemReady() || !m_sources.notifications)
        return;
    // A local copy, so the loop below keeps a steady list even if marking a container as presented
    // makes the center change its own.
    const TNUserNotificationCenter::Containers containers = m_sources.notifications->statusContainers();
    if (containers.empty()) {
        // The rows of notices gone would otherwise show again the next time the popover opens.
        m_notificationItems.clear();
        m_notificationRows.clear();
        // Uses setNotificationsShown and not setNotificationsPresented, because no notices remain
        // to be dismissed.
        if (m_notificationsShown)
            setNotificationsShown(false);
        modelChanged();
        return;
    }
    // Rows are keyed by container address, so those whose notice has gone are removed before the
    // list is rebuilt. The remaining notices keep their row objects from one sync to the next.
    std::erase_if(m_notificationRows, [&](const auto& entry) {
        return std::none_of(containers.begin(), containers.end(), [&](const auto& container) { return container.get() == entry.first; });
    });
    std::vector<std::shared_ptr<TNQXStatusNotificationRowModel>> rows;
    const auto self = shared_from_this();
    for (size_t index = 0; index < containers.size(); ++index) {
        const auto& container = containers[index];
        // For a new notice the lookup inserts an empty entry, and the reference lets the
        // assignment below fill it in the map itself.
        std::shared_ptr<TNQXStatusNotificationRowModel>& row = m_notificationRows[container.get()];
        // A row is its notice's for as long as the notice lives; an address used again is another notice.
        if (!row || row->container() != container)
            row = TNQXStatusNotificationRowModel::initWithContainer(container);
        row->setSuperModel(self);
        row->syncFrom(container);
        // Set on every pass, since a row moves to the top and loses its divider when the notice
        // above it goes.
        row->setShowsDivider(index > 0);
        if (!container->presented())
            container->setPresented(true);
        rows.push_back(row);
    }
    // Stored before the popover is opened, so the change notice sent by setNotificationsShown
    // already finds the new rows.
    m_notificationItems = std::move(rows);
    // An open popover only needs its rows read again. Returning here also means that a notice
    // arriving while it is open neither activates the application nor is announced.
    if (m_notificationsShown) {
        modelChanged();
        return;
    }
    setNotificationsShown(true);
    if (MWIsVoiceOverActive()) {
        platform::appkit::Application::shared().activateIgnoringOtherApps(true);
        // There is a first container here, because an empty list returned earlier; its
        // notification can still be null.
        const std::shared_ptr<TNUserNotification> first = containers.front()->notification();
        if (first)
            AXAnnounce(first->title() + ". " + first->message());
    }
}

// The one place that changes the flag, so the Escape monitor is present exactly while the popover
// is shown. Assigning the flag elsewhere would let the two drift apart.
void TNQXStatusItemModel::setNotificationsShown(bool shown)
{
    m_notificationsShown = shown;
    updateEscapeMonitor();
    modelChanged();
}

void TNQXStatusItemModel::setNotificationsPresented(bool presented)
{
    if (presented == m_notificationsShown)
        return;
    if (presented) {
        setNotificationsShown(true);
        return;
    }
    if (m_sources.notifications)
        m_sources.notifications->dismissAll();
    // Checked again because dismissing the notices may already have closed the popover through
    // syncNotifications; this avoids a second change notice.
    if (m_notificationsShown)
        setNotificationsShown(false);
}

void TNQXStatusItemModel::updateEscapeMonitor()
{
    using platform::appkit::Event;
    if (!m_notificationsShown) {
        if (m_notificationEscapeMonitor)
            Event::removeMonitor(m_notificationEscapeMonitor);
        m_notificationEscapeMonitor = nullptr;
        return;
    }
    // Keeps to one monitor however often this runs. Adding another would overwrite the only handle
    // with which the first can be removed.
    if (m_notificationEscapeMonitor)
        return;
    // The handler needs only the center, held weakly, so an installed monitor keeps neither the
    // center nor the model alive.
    std::weak_ptr<TNUserNotificationCenter> center = m_sources.notifications;
    m_notificationEscapeMonitor = Event::addLocalMonitorForEventsMatchingMask(platform::appkit::kEventMaskKeyDown,
        [center](const Event& event) -> std::optional<Event> {
            // Other keys are handed back unchanged so that typing goes on as usual.
            if (event.keyCode != kEscapeKeyCode)
                return event;
            if (auto notifications = center.lock())
                notifications->dismissAll();
            // Returning nothing consumes the Escape press, so it does not also reach the focused
            // window. The popover itself closes once the emptied list comes back through
            // syncNotifications.
            return std::nullopt;
        });
}

bool TNQXStatusItemModel::notificationsDetached() const
{
    const auto& detached = installedShell().notificationsDetached;
    return detached && detached();
}

void TNQXStatusItemModel::setFirstLaunchHighlightPresented(bool presented)
{
    // Stops a bound view that writes back the value it has just read from setting off another
    // round of change notices.
    if (m_firstLaunchHighlightPresented == presented)
        return;
    m_firstLaunchHighlightPresented = presented;
    modelChanged();
}

void TNQXStatusItemModel::setFirstLaunchTitleVisible(bool visible)
{
    if (m_firstLaunchTitleVisible == visible)
        return;
    m_firstLaunchTitleVisible = visible;
    modelChanged();
}
