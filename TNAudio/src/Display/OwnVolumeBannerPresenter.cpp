// OwnVolumeBannerPresenter: the content for the own banner, and its view in a hosting view.
#include "OwnVolumeBannerPresenter.h"

#include "TNBannerUIBannerView.h"
#include "platform/AppKit/HostingView.h"

void OwnVolumeBannerPresenter::present(bool isMuted, std::optional<std::string> displayName,
    std::optional<platform::graphics::Image> deviceImage, double value, ValueChanged onValueChanged)
{
    // The mute state and the image go in together, and both the value and the image to show are
    // taken from the result, not from the arguments.
    auto shown = VolumeBannerShownValue::of(isMuted, value, std::move(deviceImage));
    TNBannerUI::VolumeSystemBannerContent content;
    content.value = shown.value;
    // The slider's limits, so the shown value is a fraction: 0.5 is the middle.
    content.range = {0, 1};
    content.deviceImage = std::move(shown.deviceImage);
    content.displayName = std::move(displayName);
    content.displaysDetailedInformation = false;
    content.duration = std::nullopt;
    content.isEnabled = true;
    content.isMuted = isMuted;
    content.onValueChanged = std::move(onValueChanged);
    m_presenter->present(std::move(content));
}

std::shared_ptr<platform::appkit::View> OwnVolumeBannerPresenter::makeView(int64_t)
{
    // Built over the same presenter that present() and dismiss() use, so the view is not tied to
    // one content. The integer argument is ignored.
    return platform::appkit::HostingView::create(TNBannerUI::BannerView::create(m_presenter), 0);
}

bool OwnVolumeBannerPresenter::dismiss(std::function<void()> completion)
{
    return m_presenter->dismiss(true, std::move(completion));
}
