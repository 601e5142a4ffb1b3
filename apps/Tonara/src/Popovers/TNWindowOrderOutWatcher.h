// TNWindowOrderOutWatcher: waits, frame by frame, until a window has left the screen (or a second has passed), then
// runs a completion once.
#pragma once

// Main thread only. A watcher runs on the toolkit's animation driver and is
// kept alive by the process until it finishes: when its window is gone or no
// longer visible, when the media clock passes its deadline (one second after
// it started) or when the driver asks it to stop. Its completion runs exactly
// once, then it lets go of everything.
//
//     TNWindowOrderOutWatcher::watch(sheet, [weakHost] { ... });

#include <functional>
#include <memory>

#include "QXAnimationDriver.h"

namespace platform::appkit {
class Window;
}

class TNWindowOrderOutWatcher : public QXAnimationTarget, public std::enable_shared_from_this<TNWindowOrderOutWatcher> {
    struct PassKey { };

public:
    static constexpr double kTimeLimit = 1.0;

    // Starts a watcher of `window` that runs `completion` when it finishes.
    static std::shared_ptr<TNWindowOrderOutWatcher> watch(
        const std::shared_ptr<platform::appkit::Window>& window, std::function<void()> completion);
    TNWindowOrderOutWatcher(PassKey, const std::shared_ptr<platform::appkit::Window>& window, std::function<void()> completion);

    // True once finished; the frame time is not used (the media clock is read instead).
    bool animateFrame(double frameTime, bool shouldStop) override;
    double deadline() const { return m_deadline; }
    // The watchers that have not finished yet.
    static size_t liveWatcherCount();

private:
    std::weak_ptr<platform::appkit::Window> m_window;
    std::function<void()> m_completion;
    double m_deadline = 0;
};
