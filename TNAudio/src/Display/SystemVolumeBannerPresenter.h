// SystemVolumeBannerPresenter: the volume banner drawn by the platform's private banner framework.
#pragma once

#include "VolumeBannerPresenting.h"
#include "platform/AppKit/SystemBannerUIFramework.h"

// Made only where the framework's presenter and its members are exported
// (TNAudioSystemBanner decides). Main queue only.
class SystemVolumeBannerPresenter final : public VolumeBannerPresenting {
public:
    void present(bool isMuted, std::optional<std::string> displayName, std::optional<platform::graphics::Image> deviceImage,
        double value, ValueChanged onValueChanged) override;
    std::shared_ptr<platform::appkit::View> makeView(int64_t displayID) override;
    bool dismiss(std::function<void()> completion) override;

    const std::shared_ptr<platform::appkit::systembannerui::SystemBannerPresenter>& presenter() const { return m_presenter; }

private:
    // Looked up once, when the banner makes its presenter, like the symbols they stand for.
    struct Factories {
        bool mute = false;
        bool volumeWithEditing = false;
    };
    static Factories lookUpFactories();

    const Factories m_factories = lookUpFactories();
    const std::shared_ptr<platform::appkit::systembannerui::SystemBannerPresenter> m_presenter =
        platform::appkit::systembannerui::SystemBannerPresenter::create();
};
