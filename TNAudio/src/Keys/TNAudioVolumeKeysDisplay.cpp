// TNAudioVolumeKeysDisplay: the installed display.
#include "TNAudioVolumeKeysDisplay.h"

#include "HDXInstalledSlot.h"
#include "TNAudioOSD.h"

namespace {

// Never destroyed: a late main-queue block may still ask at exit.
HDXInstalledSlot<TNAudioVolumeKeysDisplay>& installed()
{
    static auto* slot = new HDXInstalledSlot<TNAudioVolumeKeysDisplay>();
    return *slot;
}

// The engine's on-screen display, with its view model's hide request.
class OnScreenDisplay : public TNAudioVolumeKeysDisplay {
public:
    void show(bool muted, const std::string& deviceName, const std::optional<std::string>& deviceSymbolName,
        const std::optional<platform::graphics::Image>& deviceIcon, float volume) override
    {
        TNAudioOSD::shared()->show(muted, deviceName, deviceSymbolName, deviceIcon, volume);
    }
    void hideOSD() override { TNAudioOSD::shared()->hideOSD(); }
    void requestHide() override { TNAudioOSD::shared()->volumeViewController().hideOSD.send(platform::combine::Void{}); }
};

} // namespace

std::shared_ptr<TNAudioVolumeKeysDisplay> TNAudioVolumeKeysDisplay::shared()
{
    return installed().getOrInstall([] { return std::make_shared<OnScreenDisplay>(); });
}

void TNAudioVolumeKeysDisplay::setShared(std::shared_ptr<TNAudioVolumeKeysDisplay> display)
{
    installed().install(std::move(display));
}
