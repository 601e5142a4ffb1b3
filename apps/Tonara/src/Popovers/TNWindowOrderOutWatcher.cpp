// TNWindowOrderOutWatcher: the live watchers, and each frame's check of the window and the deadline.
#include "TNWindowOrderOutWatcher.h"

#include <algorithm>
#include <vector>

#include "platform/AppKit/Window.h"

namespace {

// Held here until they finish, whatever the driver does with them meanwhile.
std::vector<std::shared_ptr<TNWindowOrderOutWatcher>>& liveWatchers()
{
    static auto& watchers = *new std::vector<std::shared_ptr<TNWindowOrderOutWatcher>>();
    return watchers;
}

} // namespace

std::shared_ptr<TNWindowOrderOutWatcher> TNWindowOrderOutWatcher::watch(
    const std::shared_ptr<platform::appkit::Window>& window, std::function<void()> completion)
{
    auto watcher = std::make_shared<TNWindowOrderOutWatcher>(PassKey {}, window, std::move(completion));
    liveWatchers().push_back(watcher);
    QXAnimationDriver::driver()->startAnimatingObject(watcher);
    return watcher;
}

TNWindowOrderOutWatcher::TNWindowOrderOutWatcher(
    PassKey, const std::shared_ptr<platform::appkit::Window>& window, std::function<void()> completion)
    : m_window(window), m_completion(std::move(completion)), m_deadline(QXAnimationDriver::now() + kTimeLimit)
{
}

bool TNWindowOrderOutWatcher::animateFrame(double, bool shouldStop)
{
    auto window = m_window.lock();
    if (!shouldStop && window && window->isVisible() && QXAnimationDriver::now() <= m_deadline)
        return false;
    if (!m_completion)
        return true;
    // Kept alive through the completion, which may start another watcher.
    auto self = shared_from_this();
    std::erase(liveWatchers(), self);
    auto completion = std::move(m_completion);
    m_completion = nullptr;
    completion();
    return true;
}

size_t TNWindowOrderOutWatcher::liveWatcherCount()
{
    return liveWatchers().size();
}
