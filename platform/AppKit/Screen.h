// platform::appkit::Screen: the screens of the window server's scene, the main screen, and the screen-parameters change.
#pragma once

// Screens are made from the current WindowServerScene; the same scene gives
// the same Screen objects, so screens compare by identity as they do on the
// platform. The first screen is the primary one (its frame's origin is the
// origin of screen coordinates: bottom left, y upwards, points). Any thread.
//
//     Screen::setScene(scene);                       // tells the screen-parameters observers
//     for (auto& screen : Screen::screens()) { screen->frame(); ... }

#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Geometry.h"
#include "platform/QuartzCore/DisplayLink.h"
#include "platform/System/WindowServerScene.h"

#include <memory>
#include <vector>

namespace platform::appkit {

inline constexpr const char* ApplicationDidChangeScreenParametersNotification =
    "NSApplicationDidChangeScreenParametersNotification";
inline constexpr const char* kScreenNumberKey = "NSScreenNumber";

class Screen {
public:
    explicit Screen(const system::SceneScreen& screen);

    static std::vector<std::shared_ptr<Screen>> screens();
    // The scene's main screen; none when the scene has none.
    static std::shared_ptr<Screen> mainScreen();

    // Installs the scene (WindowServerScene::setCurrent), then posts
    // ApplicationDidChangeScreenParametersNotification on the default
    // notification centre. Main thread.
    static void setScene(std::shared_ptr<const system::WindowServerScene> scene);

    CGRect frame() const { return m_frame; }
    CGRect visibleFrame() const { return m_visibleFrame; }
    // The y of the menu bar's lower edge: the frame's top less the menu
    // bar's height, which is what the visible frame leaves free at the top,
    // or, where that is nothing (a screen whose menu bar hides), the status
    // bar's thickness. Main thread.
    CGFloat menuBarBottomY() const;
    CGFloat backingScaleFactor() const { return m_backingScaleFactor; }
    // 60 or 120, as the scene gives the display.
    int maximumFramesPerSecond() const { return m_maximumFramesPerSecond; }
    // A new link at the screen's frame rate, running until it is released or
    // invalidated. Main thread.
    std::shared_ptr<quartz::DisplayLink> displayLink(quartz::DisplayLink::Callback callback) const;
    // "NSScreenNumber" (an unsigned 32-bit number) when the screen has a display.
    const foundation::Dictionary& deviceDescription() const { return m_deviceDescription; }

private:
    CGRect m_frame;
    CGRect m_visibleFrame;
    CGFloat m_backingScaleFactor;
    int m_maximumFramesPerSecond;
    foundation::Dictionary m_deviceDescription;
};

} // namespace platform::appkit
