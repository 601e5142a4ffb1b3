// QXContextMenuSupplying: a view that answers a secondary click with a menu.
#pragma once

// The answer is the menu to show for `event`, or none. Asking may note when
// the menu was handed out (a button then drops the click that was queued
// before it), so ask only to show the menu or to offer it. Main thread.

#include <memory>

namespace platform::appkit {
class Menu;
struct Event;
}

class QXContextMenuSupplying {
public:
    virtual ~QXContextMenuSupplying() = default;
    virtual std::shared_ptr<platform::appkit::Menu> menuForEvent(const platform::appkit::Event& event) = 0;
};
