// TNAudioSystemBanner: the volume banner at the top of the screen: one panel, its presenter, showing, keeping alive and hiding.
#pragma once

// One object for the process. The first show makes the panel; each show
// from hidden places it under the menu bar and orders it front, and every
// show restarts the automatic hide, 1.0 s later, which waits while the
// pointer rests on the banner's box or a mouse button is held. A left click
// in another application hides it at once. Hiding lets the presenter
// animate out and orders the panel out when it is done, unless a show came
// in between (generation() tells). Slider changes come back to the caller
// later, on the main queue. Main queue only.
//
//     TNAudioSystemBanner::shared()->show(false, "Speakers", "hifispeaker.fill", std::nullopt, 0.5,
//         [](double volume) { ... });

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "VolumeBannerPresenting.h"
#include "platform/CoreGraphics/Image.h"
#include "platform/Foundation/Result.h"

namespace platform::appkit {
class EventMonitor;
class Panel;
}

class TNAudioSystemBanner : public std::enable_shared_from_this<TNAudioSystemBanner> {
    struct PassKey { };

public:
    using VolumeChanged = std::function<void(double volume)>;
    // Where a panel of a size goes on screen, or the error that says why it cannot be placed.
    using Placement = std::function<platform::Result<CGRect>(CGSize size)>;

    static std::shared_ptr<TNAudioSystemBanner> shared();
    // Whether the platform's banner framework draws the banner: decided once per process.
    static bool usesSystemBanner();
    // For tests: forgets the banner and the decision, as in a fresh process.
    static void resetShared();

    TNAudioSystemBanner(PassKey, std::shared_ptr<VolumeBannerPresenting> presenter);

    void show(bool isMuted, const std::string& deviceName, const std::optional<std::string>& symbolName,
        const std::optional<platform::graphics::Image>& icon, double volume, VolumeChanged onVolumeChanged);
    // Replaces the content of a banner that is showing; nothing otherwise.
    void refresh(bool isMuted, const std::string& deviceName, const std::optional<std::string>& symbolName,
        const std::optional<platform::graphics::Image>& icon, double volume, VolumeChanged onVolumeChanged);
    void hide();
    bool isShowing() const { return m_isShowing; }

    const std::shared_ptr<VolumeBannerPresenting>& presenter() const { return m_presenter; }
    // None before the first show.
    std::shared_ptr<platform::appkit::Panel> panel() const;
    int generation() const { return m_generation; }

    // Replaces the placement under the menu bar (OSDFrame), for tests; none restores it.
    static void setPlacement(Placement placement);

private:
    struct HideTask;
    void present(bool isMuted, const std::string& deviceName, const std::optional<std::string>& symbolName,
        const std::optional<platform::graphics::Image>& icon, double volume, VolumeChanged onVolumeChanged);
    std::shared_ptr<platform::appkit::Panel> ensurePanel();
    CGSize bannerSize() const;
    void place(CGSize size);
    void scheduleHide();
    void checkKeepAlive(std::shared_ptr<HideTask> task);
    bool pointerKeepsBannerUp() const;
    void installMouseDownMonitor();
    void removeMouseDownMonitor();

    const std::shared_ptr<VolumeBannerPresenting> m_presenter;
    const bool m_presenterIsSystem;
    std::shared_ptr<platform::appkit::Panel> m_panel;
    std::shared_ptr<HideTask> m_hideTask;
    std::shared_ptr<platform::appkit::EventMonitor> m_mouseDownMonitor;
    bool m_isShowing = false;
    int m_generation = 0;
};
