// ListToolMain: what the list tools (tonara-listdrop, tonara-listkeys) do before their scenes: their arguments,
// none but --help, the one screen the window server shows their windows on, and the list in its scroll view.
#pragma once

#include <cstdio>
#include <memory>
#include <string_view>

#include "platform/AppKit/Screen.h"
#include "platform/System/WindowServerScene.h"

#include "QXElement.h"
#include "QXInfo.h"
#include "QXListDropRegistration.h"
#include "QXModelBase.h"
#include "QXScrollView.h"
#include "TNQXListView.h"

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

// The list of `owner`'s rows as `info` makes them, as wide as `scroll` and its document, taking the drops `info`
// names; none, having said why, when the list refuses the info.
inline std::shared_ptr<TNQXListView> listInScrollView(const char* tool, QXScrollView& scroll,
    const std::shared_ptr<QXInfo>& info, const std::shared_ptr<QXModelBase>& owner)
{
    auto list = std::make_shared<TNQXListView>(CGRectMake(0, 0, scroll.frame().size.width, 0));
    if (auto taken = list->vlSetInfo(info); !taken.ok()) {
        std::fprintf(stderr, "%s: the list refused its info: %s\n", tool, taken.error().message.c_str());
        return nullptr;
    }
    list->vlHelper().setBaseModel(owner);
    QXListDropRegistration::registerView(*list, *info);
    scroll.setDocumentView(list);
    return list;
}

} // namespace listtoolmain
