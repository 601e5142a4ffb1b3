// OwnVolumeBannerPresenter: the volume banner drawn by the engine's own banner view.
#pragma once

#include "TNBannerUISystemBannerPresenter.h"
#include "VolumeBannerPresenting.h"

// Main queue only.
class OwnVolumeBannerPresenter final : public VolumeBannerPresenting {
public:
    void present(bool isMuted, std::optional<std::string> displayName, std::optional<platform::graphics::Image> deviceImage,
        double value, ValueChanged onValueChanged) override;
    // Ignores the display: the own banner looks the same on each.
    std::shared_ptr<platform::appkit::View> makeView(int64_t displayID) override;
    bool dismiss(std::function<void()> completion) override;

    const std::shared_ptr<TNBannerUI::SystemBannerPresenter>& presenter() const { return m_presenter; }

private:
    const std::shared_ptr<TNBannerUI::SystemBannerPresenter> m_presenter = TNBannerUI::SystemBannerPresenter::create();
};
