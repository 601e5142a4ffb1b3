// RealMainModelOnAScreen: how the popover's tests over the real content and the real main model begin and end: one
// 1440 × 900 screen under a 25-point menu bar, the application active, the popover compact, the main model over the
// shipped models installed as the shared one.
#pragma once

#include <memory>

#include "platform/AppKit/Screen.h"
#include "platform/Foundation/Check.h"
#include "platform/System/WindowServerScene.h"

#include "AppActivity.h"
#include "ModelsList.h"
#include "TNQXMainModel.h"
#include "TNQXMainPopoverState.h"
#include "WindowMode.h"

namespace popover_content {

inline std::shared_ptr<TNQXMainModel> startRealMainModelOnAScreen()
{
    auto scene = platform::system::WindowServerScene::read(
        R"({"screens": [{"frame": [0, 0, 1440, 900], "visibleFrame": [0, 0, 1440, 875], "displayID": 1}]})");
    platform::check(scene.ok(), "scene");
    platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
    TNQXMainPopoverState::shared().reload();
    AppActivity::shared()->appActive.set(true);
    WindowMode::shared().setWindowExpanded(false);
    auto model = TNQXMainModel::make(ModelsList::shared());
    TNQXMainModel::setSharedForTesting(model);
    return model;
}

// After the popover has closed and the world has run idle.
inline void endRealMainModelOnAScreen()
{
    WindowMode::shared().setWindowExpanded(false);
    TNQXMainModel::resetSharedForTesting();
    TNQXMainPopoverState::shared().reload();
    platform::appkit::Screen::setScene(nullptr);
}

} // namespace popover_content
