// followWindowContentWidth: through its slot, empty until the slot views fill it.
#include "TNQXCompactExpandingSlots.h"

platform::runtime::HookSlot<void(platform::appkit::Window&)>& followWindowContentWidthSlot()
{
    static auto& slot = *new platform::runtime::HookSlot<void(platform::appkit::Window&)>(
        "followWindowContentWidth:", [](platform::appkit::Window&) { });
    return slot;
}

void followWindowContentWidth(platform::appkit::Window& window)
{
    followWindowContentWidthSlot()(window);
}
