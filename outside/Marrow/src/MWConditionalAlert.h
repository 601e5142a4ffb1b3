// MWConditionalAlert: whether an alert the user can suppress is still to be shown, by its identifier.
#pragma once

// The user's suppressions persist in the user-defaults suite
// "com.velmora.marrow.conditional-alerts", one key per suppressed identifier;
// an identifier never recorded is shown. Any thread.

#include <memory>
#include <string_view>

namespace platform::appkit {
class Window;
}

inline constexpr const char* MWConditionalAlertSuiteName = "com.velmora.marrow.conditional-alerts";

bool MWConditionalAlertIsShown(std::string_view identifier);
void MWConditionalAlertSetIsShown(std::string_view identifier, bool isShown);

// The confirmation the user may switch off: an alert with `title`, `message`,
// the two buttons and a "do not ask again" box, run to its answer (1000 for the
// first button, 1001 for the second). A key already suppressed answers 1000
// without showing anything. The box is kept only when the first button ends the
// alert: a suppression stands for that answer from then on, so a ticked box
// with the second button must not turn later runs into the first. `window`
// (may be null) is where the caller would hang it; the alert runs modally
// either way, since the caller waits for the answer. Main thread.
int MWRunNonFormattedConditionalAlertPanelInWindow(std::string_view key, std::string_view title, std::string_view message,
    std::string_view firstButton, std::string_view secondButton, const std::shared_ptr<platform::appkit::Window>& window);
