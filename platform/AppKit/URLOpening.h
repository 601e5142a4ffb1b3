// platform::appkit openURL: a URL handed to its default application, as the workspace does, recorded here.
#pragma once

// Every URL opened is kept, in order, for what
// shows that it was (the latest 256); with an X11Display open it also goes to
// xdg-open, the desktop's opener. Only a URL that parsed gets here, so a
// text that is no URL opens nothing. Main thread.

#include <vector>

#include "platform/Foundation/URL.h"

namespace platform::appkit {

// True: the URL was handed on.
bool openURL(const foundation::URL& url);
std::vector<foundation::URL> openedURLs();
void resetOpenedURLs();

} // namespace platform::appkit
