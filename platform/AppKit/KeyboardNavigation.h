// platform::appkit keyboard navigation: the application's full keyboard access setting.
#pragma once

// Whether the user asked for keyboard navigation between all controls
// (Tab reaching every control, not just text fields and lists). Off until
// whoever follows the system's setting (or a test) turns it on. Main thread.

namespace platform::appkit {

bool isFullKeyboardAccessEnabled();
void setFullKeyboardAccessEnabled(bool enabled);

} // namespace platform::appkit
