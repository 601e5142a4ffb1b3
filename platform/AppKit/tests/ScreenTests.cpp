// ScreenTests: where the menu bar's lower edge lies on a screen.
#include "platform/AppKit/Screen.h"

#include <gtest/gtest.h>

using namespace platform::appkit;
using platform::system::WindowServerScene;

namespace {

// The visible frame's top says how tall the menu bar is; where it leaves
// nothing at the top (the menu bar hides) the status bar's thickness stands for it.
TEST(Screen, TheMenuBarsLowerEdgeLiesWhereTheVisibleFrameLeavesRoomAtTheTop)
{
    struct Row {
        const char* name;
        const char* scene;
        CGFloat bottom;
    };
    const Row rows[] = {
        {"a menu bar of 25 points", R"({"screens": [{"frame": [0, 0, 1440, 900], "visibleFrame": [0, 0, 1440, 875]}]})", 875},
        {"a secondary screen above the primary",
            R"({"screens": [{"frame": [0, 0, 1440, 900]}, {"frame": [0, 900, 1920, 1080], "visibleFrame": [0, 900, 1920, 1043]}]})",
            1943},
        {"no room left at the top", R"({"screens": [{"frame": [0, 0, 1440, 900]}], "statusBarThickness": 30})", 870},
        {"a visible frame reaching above the frame", R"({"screens": [{"frame": [0, 0, 1440, 900], "visibleFrame": [0, 0, 1440, 910]}]})",
            876},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto scene = WindowServerScene::read(row.scene);
        ASSERT_TRUE(scene.ok());
        Screen::setScene(std::make_shared<WindowServerScene>(scene.value()));
        EXPECT_EQ(Screen::screens().back()->menuBarBottomY(), row.bottom);
    }
    Screen::setScene(nullptr);
}

} // namespace
