// SystemVolumeBannerPresenter: the framework's content factories, chosen once per process, and its banner view hosted.
#include "SystemVolumeBannerPresenter.h"

#include <mutex>

#include "platform/System/PrivateSymbols.h"

namespace systembannerui = platform::appkit::systembannerui;
using platform::system::PrivateSymbols;

// Probes only the two factories that present() can do without; the plain volume factory is its
// fallback and needs no flag.
SystemVolumeBannerPresenter::Factories SystemVolumeBannerPresenter::lookUpFactories()
{
    Factories found;
    found.mute = PrivateSymbols::isExported(systembannerui::kMuteFactorySymbol);
    found.volumeWithEditing = PrivateSymbols::isExported(systembannerui::kVolumeWithEditingFactorySymbol);
    return found;
}

void SystemVolumeBannerPresenter::present(bool isMuted, std::optional<std::string> displayName,
    std::optional<platform::graphics::Image> deviceImage, double value, ValueChanged onValueChanged)
{
    systembannerui::VolumeSystemBannerContent content;
    // A muted state without the mute factory takes the volume branch, so the mute state then
    // reaches the banner only through the value and image worked out below.
    if (isMuted && m_factories.mute) {
        content.factory = systembannerui::ContentFactory::Mute;
    } else {
        content.factory = m_factories.volumeWithEditing ? systembannerui::ContentFactory::VolumeWithEditing
                                                        : systembannerui::ContentFactory::Volume;
        // The editing-changed callback is passed as none.
        content.hasEditingChangedCallback = false;
    }
    // Gets isMuted as well as the value and takes over the image, so deviceImage must not be read
    // after this line.
    auto shown = VolumeBannerShownValue::of(isMuted, value, std::move(deviceImage));
    content.value = shown.value;
    content.lower = 0;
    content.upper = 1;
    content.deviceImage = std::move(shown.deviceImage);
    content.displayName = std::move(displayName);
    content.displaysDetailedInformation = false;
    content.duration = std::nullopt;
    content.isEnabled = true;
    content.onValueChanged = std::move(onValueChanged);
    (void)m_presenter->present(std::move(content), systembannerui::SystemBannerTrigger::UserInitiated);
}

std::shared_ptr<platform::appkit::View> SystemVolumeBannerPresenter::makeView(int64_t displayID)
{
    // TNAudioSystemBanner::bannerSize() casts the panel's content view back to HostingView to read
    // its fitting size; with another view type it would fall back to the fixed size.
    return platform::appkit::HostingView::create(m_presenter->makeBannerView(displayID), 0);
}

bool SystemVolumeBannerPresenter::dismiss(std::function<void()> completion)
{
    // The result matters to the caller: on false, TNAudioSystemBanner::hide() orders the panel out
    // itself.
    return m_presenter->dismiss(true, std::move(completion));
}
