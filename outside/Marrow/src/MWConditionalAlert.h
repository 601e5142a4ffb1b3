// MWConditionalAlert: whether an alert the user can suppress is still to be shown, by its identifier.
#pragma once

// The user's suppressions persist in the user-defaults suite
// "com.velmora.marrow.conditional-alerts", one key per suppressed identifier;
// an identifier never recorded is shown. Any thread.

#include <string_view>

inline constexpr const char* MWConditionalAlertSuiteName = "com.velmora.marrow.conditional-alerts";

bool MWConditionalAlertIsShown(std::string_view identifier);
void MWConditionalAlertSetIsShown(std::string_view identifier, bool isShown);
