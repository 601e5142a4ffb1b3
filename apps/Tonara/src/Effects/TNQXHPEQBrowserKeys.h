// The headphone profile browser's keys in its window: Command-F puts the caret in the search field; Escape empties
// the search, and with nothing to empty cancels the browser.
#pragma once

// The handler holds the browser weakly and passes every key on once it is
// gone. Main thread.
//
//     window->appKeyDownHandler = makeHPEQBrowserKeyHandler(browser);

#include <functional>
#include <memory>

#include "platform/AppKit/Event.h"
#include "platform/AppKit/Window.h"

class TNQXHPEQBrowserModel;

std::function<bool(const platform::appkit::Event&, platform::appkit::Window&)> makeHPEQBrowserKeyHandler(
    const std::weak_ptr<TNQXHPEQBrowserModel>& browser);
// Makes the first headphone search field in the window's views first responder; whether the window took it.
bool focusHPEQSearchField(platform::appkit::Window& window);
