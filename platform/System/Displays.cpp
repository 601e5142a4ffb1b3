/*
 * Answers questions about displays from the window server scene. Every call takes the current
 * scene anew and reads one screen of it, so nothing is cached and two calls in a row may see
 * different scenes.
 */
#include "platform/System/Displays.h"

#include "platform/System/WindowServerScene.h"

using platform::system::WindowServerScene;

CGDirectDisplayID CGMainDisplayID()
{
    auto scene = WindowServerScene::current();
    if (scene->screens.empty())
        return kCGNullDirectDisplay;
    // The first screen can lack a displayID; that too gives the null display.
    return scene->screens.front().displayID.value_or(kCGNullDirectDisplay);
}

CGRect CGDisplayBounds(CGDirectDisplayID display)
{
    auto scene = WindowServerScene::current();
    const platform::system::SceneScreen* screen = scene->screenWithDisplayID(display);
    if (!screen)
        return CGRectZero;
    return platform::foundation::flippedRect(screen->frame, scene->primaryHeight());
}

std::optional<platform::foundation::UUID> CGDisplayCreateUUIDFromDisplayID(CGDirectDisplayID display)
{
    auto scene = WindowServerScene::current();
    const platform::system::SceneScreen* screen = scene->screenWithDisplayID(display);
    if (!screen || !screen->displayUUID)
        return std::nullopt;
    return platform::foundation::UUID::fromString(*screen->displayUUID);
}
