// ListToolMain: what the list tools (tonara-listdrop, tonara-listkeys) do before their windows: their arguments,
// none but --help, and the one screen the window server shows their windows on.
#pragma once

#include <cstdio>
#include <memory>
#include <string_view>

#include "platform/AppKit/Screen.h"
#include "platform/System/WindowServerScene.h"

namespace listtoolmain {

// -1 when the tool goes on; otherwise the status to exit with: 0 after printing `usage` for --help, 2 for any
// other argument.
inline int takeNoArguments(int argc, char** argv, const char* tool, const char* usage)
{
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "--help" || argument == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        std::fprintf(stderr, "%s: unknown argument \"%s\"; it takes none but --help\n", tool, argv[index]);
        return 2;
    }
    return -1;
}

// One screen of 1440 by 900 points; false, having said why, when the scene cannot be read.
inline bool showOnOneScreen(const char* tool)
{
    auto scene = platform::system::WindowServerScene::read(R"({"screens": [{"frame": [0, 0, 1440, 900], "displayID": 1}]})");
    if (!scene.ok()) {
        std::fprintf(stderr, "%s: the screen's scene: %s\n", tool, scene.error().message.c_str());
        return false;
    }
    platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
    return true;
}

} // namespace listtoolmain
