// TNAudioVolumeKeysDisplay: the installed display.
#include "TNAudioVolumeKeysDisplay.h"

#include "TNAudioOSD.h"

#include <mutex>
#include <utility>

namespace {

struct Installed {
    std::mutex mutex;
    std::shared_ptr<TNAudioVolumeKeysDisplay> display;   // Guarded by mutex.
};

// Never destroyed: a late main-queue block may still ask at exit.
Installed& installed()
{
    static auto* state = new Installed();
    return *state;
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
    std::lock_guard lock(installed().mutex);
    if (!installed().display)
        installed().display = std::make_shared<OnScreenDisplay>();
    return installed().display;
}

void TNAudioVolumeKeysDisplay::setShared(std::shared_ptr<TNAudioVolumeKeysDisplay> display)
{
    std::shared_ptr<TNAudioVolumeKeysDisplay> previous;
    std::lock_guard lock(installed().mutex);
    previous = std::exchange(installed().display, std::move(display));
}
