// AlertSheets: how the application shows an alert as a sheet and runs it modally until it is answered.
#pragma once

// An alert hangs on the deepest sheet of the window given, made key, its
// deleting and resetting buttons marked destructive, with the application
// brought forward. Main thread.

#include <functional>
#include <memory>

namespace platform::appkit {
class Alert;
class Window;
}

// The window the alert hangs on: the deepest sheet of `window` (none for none).
std::shared_ptr<platform::appkit::Window> presentAlertSheet(const std::shared_ptr<platform::appkit::Window>& window,
    platform::appkit::Alert& alert);

struct AlertSheetAnswer {
    long response = 0;
    bool suppressed = false;
};
// Shows the alert as a sheet there and runs the application modally until it
// is answered; with no window at all the alert is shown on its own.
AlertSheetAnswer runAlertSheetModal(platform::appkit::Alert& alert, const std::shared_ptr<platform::appkit::Window>& window);
void alertCompletion(const platform::appkit::Alert& alert, long response, const std::function<void(long response, bool suppressed)>& handler,
    const std::function<void()>& then);
