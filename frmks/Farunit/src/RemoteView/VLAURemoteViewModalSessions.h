// VLAURemoteViewModalSessions: stopping the application-modal sessions of windows that stand for another process's,
// once each session is the innermost one.
#pragma once

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Window.h"

#include <memory>

// Main thread. Asks that the modal session of `window` end with `code`: at
// once when it is the modal window, else as soon as it is, checked every
// 0.25 s. A later code for the same window replaces an earlier one; a
// window released meanwhile is forgotten. Null does nothing.
void VLAURemoteViewStopModalSession(const std::shared_ptr<platform::appkit::Window>& window,
    platform::appkit::ModalResponse code);
// Main thread. The session of `window` ended by itself: it is no longer
// waited for, and the next pending one may stop.
void VLAURemoteViewModalSessionDidEnd(const std::shared_ptr<platform::appkit::Window>& window);
