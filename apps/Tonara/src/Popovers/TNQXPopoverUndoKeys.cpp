// TNQXPopoverUndoKeys: the installed handler.
#include "TNQXPopoverUndoKeys.h"

#include <utility>

namespace {

// Main thread; reached by queued work at exit, so never destroyed.
TNQXPopoverUndoKeys::Handler& handler()
{
    static auto& installed = *new TNQXPopoverUndoKeys::Handler;
    return installed;
}

} // namespace

void TNQXPopoverUndoKeys::install(Handler installing)
{
    handler() = std::move(installing);
}

bool TNQXPopoverUndoKeys::installed()
{
    return static_cast<bool>(handler());
}

bool TNQXPopoverUndoKeys::offer(const platform::appkit::Event& event, platform::appkit::Window& window)
{
    return handler() && handler()(event, window);
}
