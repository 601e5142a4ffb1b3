// DisplayTestScene: one screen under a menu bar, the debug log captured, the settings in a scratch folder: the world the banner tests run in.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "MWDebugCenter.h"
#include "TNAudioDebugLog.h"
#include "platform/AppKit/Screen.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/System/WindowServerScene.h"

// A 1440 × 900 primary screen with display 69734208 and a 24-point menu bar.
inline void installOneScreenScene()
{
    auto scene = platform::system::WindowServerScene::read(R"({
        "screens": [{"frame": [0, 0, 1440, 900], "visibleFrame": [0, 0, 1440, 876], "displayID": 69734208}]
    })");
    platform::check(scene.ok(), "the test scene reads");
    platform::appkit::Screen::setScene(std::make_shared<const platform::system::WindowServerScene>(std::move(scene).value()));
}

inline constexpr uint32_t kTestDisplayID = 69734208;

// The debug log, switched on and emptied.
inline std::shared_ptr<MWLogDebugger> capturedDebugLog()
{
    MWDebugCenter::sharedCenter()->setDebuggerState(TNAudioDebuggerName, MWDebuggerState::Active);
    auto debugger = MWDebugCenter::sharedCenter()->debuggerNamed(TNAudioDebuggerName);
    debugger->clearLines();
    return debugger;
}
