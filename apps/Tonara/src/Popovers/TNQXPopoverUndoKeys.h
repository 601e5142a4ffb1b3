// TNQXPopoverUndoKeys: where the application's popovers offer their undo keys: to the main popover model, which
// installs its handler from above when it is made.
#pragma once

// Every markup popover offers each key equivalent here before its own
// handling; the handler decides whether the event is an undo key and takes
// it (true). Without a handler nothing is taken. Main thread.
//
//     TNQXPopoverUndoKeys::install([](const Event& e, Window& w) { return model.handleUndoKey(e, w); });
//     if (TNQXPopoverUndoKeys::offer(event, window)) return true;

#include <functional>

#include "platform/AppKit/Event.h"
#include "platform/AppKit/Window.h"

class TNQXPopoverUndoKeys {
public:
    using Handler = std::function<bool(const platform::appkit::Event&, platform::appkit::Window&)>;

    // A second install replaces the first; none uninstalls.
    static void install(Handler handler);
    static bool installed();
    static bool offer(const platform::appkit::Event& event, platform::appkit::Window& window);
};
