// TNNSMenuItem: the live item made for menu values, with the highlight our menus' tracking decides and a teardown of its own.
#pragma once

// The highlight our delegate announced wins; an item showing a view is
// highlighted only while the mouse is inside that view; otherwise the
// platform answers. Its teardown releases what the builder gave it (view,
// submenu, action entry, storage registration). Main thread.

#include <memory>
#include <string>

#include "platform/AppKit/MenuItemObject.h"

class TNNSMenuItem : public platform::appkit::MenuItemObject {
public:
    static std::shared_ptr<TNNSMenuItem> create(std::string title = {}, std::string action = {},
        std::string keyEquivalent = {});
    ~TNNSMenuItem() override;

    bool isHighlighted() const override;

protected:
    TNNSMenuItem(std::string title, std::string action, std::string keyEquivalent);
};
