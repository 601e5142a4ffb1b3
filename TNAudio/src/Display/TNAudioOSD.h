// TNAudioOSD: shows a volume change on screen: the system's own display before release 26, the volume banner from then on.
#pragma once

// One display for the process. Before release 26 it drives the platform's
// private on-screen display (an image with a row of 64 segments), resolved
// once, at the first show or hide, and silent when the framework is
// missing. From release 26 it keeps its view model current and shows the
// volume banner; changes of the model's volume or mute state while the
// banner is up refresh it (later, on the main queue), and hideOSD on the
// model takes it down. Main queue only.
//
//     TNAudioOSD::shared()->show(false, "Speakers", "hifispeaker.fill", std::nullopt, 0.5f);

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OSDVolumeViewController.h"
#include "platform/Combine/AnyCancellable.h"
#include "platform/CoreGraphics/Image.h"
#include "platform/System/OSDFramework.h"

class TNAudioOSD : public std::enable_shared_from_this<TNAudioOSD> {
    struct PassKey { };

public:
    class TNOSDPanel;

    static constexpr int ChicletCount = 64;
    // The system display's images.
    static constexpr int64_t kVolumeImage = 3;
    static constexpr int64_t kVolumeMutedImage = 4;

    static std::shared_ptr<TNAudioOSD> shared();
    // For tests: forgets the display, so the next shared() makes it afresh for the current release.
    static void resetShared();
    explicit TNAudioOSD(PassKey) { }
    virtual ~TNAudioOSD() = default;

    // The system display's controller, resolved at the first use; none without the framework.
    virtual std::shared_ptr<platform::system::OSDManager> manager();
    virtual void setManager(std::shared_ptr<platform::system::OSDManager> manager);

    // Shows one volume change (volume 0 to 1).
    virtual void show(bool muted, const std::string& deviceName, const std::optional<std::string>& deviceSymbolName,
        const std::optional<platform::graphics::Image>& deviceIcon, float volume);
    virtual void hideOSD();
    // The system display with an empty row of segments, for one second.
    virtual void showOSD();

    OSDVolumeViewController& volumeViewController() { return m_volumeViewController; }

private:
    void followViewModel();
    void showSystemImage(int64_t image, int64_t msecUntilFade, int64_t filledChiclets);

    std::optional<std::shared_ptr<platform::system::OSDManager>> m_manager;   // Unresolved until first use.
    std::vector<platform::combine::AnyCancellable> m_cancellables;
    OSDVolumeViewController m_volumeViewController;
};
