/*
 * Builds Screen objects from the current window server scene and hands them out until another
 * scene takes its place. One shared set, guarded by a mutex, is rebuilt on the first request after
 * the scene changes, not when setScene() runs. setScene() swaps the scene through the workspace
 * and then posts the change, so observers that ask for screens get those of the new scene.
 */
#include "platform/AppKit/Screen.h"

#include "platform/AppKit/StatusItem.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Observation/NotificationCenter.h"

#include <mutex>

namespace platform::appkit {

namespace {

// The screens made for one scene, so that asking twice gives the same objects.
struct ScreenSet {
    // Owning the scene keeps its address from being reused, so comparing pointers in
    // currentScreens() is enough to notice a new one.
    std::shared_ptr<const system::WindowServerScene> scene;
    std::vector<std::shared_ptr<Screen>> screens;
    std::shared_ptr<Screen> main;
};

std::mutex s_lock;
ScreenSet& screenSet()
{
    static auto* set = new ScreenSet();   // Never destroyed: any thread may ask while the process exits.
    return *set;
}

// Returns a copy, so callers use the set without the lock. Scenes are compared by identity: a new
// scene object with equal contents still gives new Screen objects.
ScreenSet currentScreens()
{
    auto scene = system::WindowServerScene::current();
    std::lock_guard lock(s_lock);
    ScreenSet& set = screenSet();
    if (set.scene != scene) {
        set.scene = scene;
        set.screens.clear();
        for (const system::SceneScreen& screen : scene->screens)
            set.screens.push_back(std::make_shared<Screen>(screen));
        // The scene names its main screen by index into the list just built, so the screens must
        // be made first; at() throws for an index out of range.
        set.main = scene->mainScreen ? set.screens.at(*scene->mainScreen) : nullptr;
    }
    return set;
}

} // namespace

Screen::Screen(const system::SceneScreen& screen)
    : m_frame(screen.frame), m_visibleFrame(screen.visibleFrame), m_backingScaleFactor(screen.backingScaleFactor)
    , m_maximumFramesPerSecond(screen.maximumFramesPerSecond)
{
    if (screen.displayID)
        m_deviceDescription.set(foundation::Value(kScreenNumberKey), foundation::Value(foundation::Number::of(*screen.displayID)));
}

std::shared_ptr<quartz::DisplayLink> Screen::displayLink(quartz::DisplayLink::Callback callback) const
{
    return quartz::DisplayLink::create(m_maximumFramesPerSecond, std::move(callback));
}

CGFloat Screen::menuBarBottomY() const
{
    const CGFloat top = CGRectGetMaxY(m_frame);
    // With a frame top of 900 and a visible top of 875 the height is 25 and the result 875. With
    // both tops at 900 the height is 0, and a thickness of 24 would give 876.
    CGFloat height = top - CGRectGetMaxY(m_visibleFrame);
    // The platform's main menu reports no menu-bar height of its own here: the status bar's thickness stands for it.
    if (!(height > 0))
        height = StatusBar::systemStatusBar().thickness();
    return top - height;
}

std::vector<std::shared_ptr<Screen>> Screen::screens()
{
    return currentScreens().screens;
}

std::shared_ptr<Screen> Screen::mainScreen()
{
    return currentScreens().main;
}

void Screen::setScene(std::shared_ptr<const system::WindowServerScene> scene)
{
    // Read before the lambda below moves `scene` away; a null scene has no frontmost application.
    const std::optional<pid_t> frontmost = scene ? scene->frontmostApplication : std::nullopt;
    Workspace::shared().replaceScene(frontmost, [&] { system::WindowServerScene::setCurrent(std::move(scene)); });
    observation::NotificationCenter::defaultCenter().post(ApplicationDidChangeScreenParametersNotification);
}

} // namespace platform::appkit
