// ApplicationDrawing: what a tool that draws the application's markup installs before it builds any: the
// application's own start-up step over the application's bundle, and its theme, so that its pictures are what the
// application draws.
#pragma once

#include <filesystem>

#include "platform/AppKit/Application.h"
#include "platform/Foundation/Bundle.h"

#include "TNApplicationMarkup.h"
#include "ThemeApplication.h"

namespace tools {

// Main thread, once, first thing after the tool's screen is set.
inline void installApplicationDrawing()
{
    // The tool's own application object, made before the bundle would name the application's class for it.
    (void)platform::appkit::Application::shared();
    // The bundle the build stages, where the application finds its images and assets (and its logs their subsystem).
    platform::foundation::Bundle::setMainBundlePath(std::filesystem::path(TONARA_APP_BUNDLE_DIR));
    TNInstallApplicationMarkup();
    ThemeApplication::applySelectedAppColor();
}

} // namespace tools
