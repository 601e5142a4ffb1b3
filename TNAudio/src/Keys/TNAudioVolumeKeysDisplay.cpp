// TNAudioVolumeKeysDisplay: the installed display.
#include "TNAudioVolumeKeysDisplay.h"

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

} // namespace

std::shared_ptr<TNAudioVolumeKeysDisplay> TNAudioVolumeKeysDisplay::shared()
{
    std::lock_guard lock(installed().mutex);
    return installed().display;
}

void TNAudioVolumeKeysDisplay::setShared(std::shared_ptr<TNAudioVolumeKeysDisplay> display)
{
    std::shared_ptr<TNAudioVolumeKeysDisplay> previous;
    std::lock_guard lock(installed().mutex);
    previous = std::exchange(installed().display, std::move(display));
}
