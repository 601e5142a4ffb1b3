// TNAudioOSD: the system display's images, the view model's writes and subscriptions, and the banner calls.
#include "TNAudioOSD.h"

#include <cmath>

#include "HDXInstalledSlot.h"
#include "MWOperatingSystem.h"
#include "TNAudioSystemBanner.h"
#include "platform/Dispatch/Queue.h"
#include "platform/System/Displays.h"

using platform::dispatch::Queue;
using platform::system::OSDFramework;

namespace {

constexpr int64_t kPriority = 500;
// The fade times are milliseconds, handed on as msecUntilFade: 1200 keeps a volume change up for
// 1.2 s.
constexpr int64_t kFadeAfterChange = 1200;
constexpr int64_t kFadeAtOnce = 1;
constexpr int64_t kFadeAfterShow = 1000;

} // namespace

namespace {

// Never destroyed: the banner's callbacks may look for the display while the process exits.
HDXInstalledSlot<TNAudioOSD>& sharedDisplay()
{
    static auto* slot = new HDXInstalledSlot<TNAudioOSD>;
    return *slot;
}

} // namespace

std::shared_ptr<TNAudioOSD> TNAudioOSD::shared()
{
    return sharedDisplay().getOrInstall([] {
        auto created = std::make_shared<TNAudioOSD>(PassKey{});
        // The subscriptions are made here and not in the constructor because followViewModel()
        // calls weak_from_this(), which is empty until make_shared has returned.
        if (MWOperatingSystemSupports2600())
            created->followViewModel();
        return created;
    });
}

void TNAudioOSD::resetShared()
{
    sharedDisplay().install(nullptr);
}

void TNAudioOSD::followViewModel()
{
    m_cancellables.push_back(m_volumeViewController.hideOSD.publisher().receiveOn(Queue::main()).sink([](const platform::combine::Void&) {
        TNAudioSystemBanner::shared()->hide();
    }));
    // Pairs the latest volume with the latest mute state, so a change of either refreshes the
    // banner with both. Delivery on the main queue comes after show() has finished writing the
    // model, so the name, symbol and icon read in the sink belong to the same change.
    m_cancellables.push_back(platform::combine::combineLatest(m_volumeViewController.volume.publisher(),
        m_volumeViewController.isMuted.publisher())
                                 .receiveOn(Queue::main())
                                 .sink([weak = weak_from_this()](const std::tuple<double, bool>& latest) {
                                     // Held weakly because the display owns this subscription; a
                                     // strong capture would keep the display alive for good.
                                     auto self = weak.lock();
                                     const auto& banner = TNAudioSystemBanner::shared();
                                     if (!self || !banner->isShowing())
                                         return;
                                     auto& model = self->m_volumeViewController;
                                     banner->refresh(std::get<1>(latest), model.deviceName.get(), model.deviceSymbolName.get(),
                                         model.deviceIcon.get(), std::get<0>(latest), model.setVolume());
                                 }));
}

std::shared_ptr<platform::system::OSDManager> TNAudioOSD::manager()
{
    // The outer optional says whether the lookup has happened. A null pointer inside it records
    // that the framework or its class is missing, so later calls don't search again.
    if (!m_manager) {
        std::shared_ptr<platform::system::OSDManager> found;
        // The bundle has to be loaded before its class can be found, so the order of the two tests
        // matters.
        if (OSDFramework::loadBundle(OSDFramework::kBundlePath) && OSDFramework::hasClass(OSDFramework::kManagerClassName))
            found = OSDFramework::makeManager();
        m_manager = found;
    }
    return *m_manager;
}

void TNAudioOSD::setManager(std::shared_ptr<platform::system::OSDManager> manager)
{
    // Null counts as resolved too: it silences the system display and does not bring the lookup
    // back.
    m_manager = std::move(manager);
}

void TNAudioOSD::showSystemImage(int64_t image, int64_t msecUntilFade, int64_t filledChiclets)
{
    if (auto osd = manager())
        osd->showImage(image, CGMainDisplayID(), kPriority, msecUntilFade, filledChiclets, ChicletCount, false);
}

void TNAudioOSD::show(bool muted, const std::string& deviceName, const std::optional<std::string>& deviceSymbolName,
    const std::optional<platform::graphics::Image>& deviceIcon, float volume)
{
    if (!MWOperatingSystemSupports2600()) {
        // Truncates, so only a full volume lights the whole row: 0.5 gives 32 segments, 0.99 gives
        // 63 (from 63.36) and 1.0 gives 64.
        const int64_t filled = muted ? 0 : static_cast<int64_t>(std::trunc(volume * ChicletCount));
        showSystemImage(muted ? kVolumeMutedImage : kVolumeImage, kFadeAfterChange, filled);
        return;
    }
    auto& model = m_volumeViewController;
    // The model is filled before the banner is shown, since later refreshes read the name, symbol
    // and icon from it.
    model.deviceName.set(deviceName);
    model.deviceSymbolName.set(deviceSymbolName);
    model.deviceIcon.set(deviceIcon);
    model.isMuted.set(muted);
    model.volume.set(static_cast<double>(volume));
    TNAudioSystemBanner::shared()->show(muted, deviceName, deviceSymbolName, deviceIcon, volume,
        [weak = weak_from_this()](double value) {
            // The banner may keep this callback longer than the display lives, so a late slider
            // change finds no display and is dropped.
            auto self = weak.lock();
            if (!self)
                return;
            self->m_volumeViewController.volume.set(value);
            self->m_volumeViewController.setVolume()(value);
        });
}

void TNAudioOSD::hideOSD()
{
    // From release 26 on both steps run; the banner's hide() returns at once when no banner is up.
    if (MWOperatingSystemSupports2600())
        TNAudioSystemBanner::shared()->hide();
    // Whatever the system shows is replaced by an empty display that fades at once.
    showSystemImage(kVolumeImage, kFadeAtOnce, 0);
}

void TNAudioOSD::showOSD()
{
    // Goes to the system display on every release and leaves the volume banner alone.
    showSystemImage(kVolumeImage, kFadeAfterShow, 0);
}
