// MWConditionalAlert: suppressions kept as true under the identifier, removed when the alert is shown again.
#include "MWConditionalAlert.h"

#include "platform/AppKit/Application.h"
#include "platform/Defaults/UserDefaults.h"

#include <cstdio>
#include <string>

using platform::defaults::UserDefaults;
using platform::foundation::Value;

bool MWConditionalAlertIsShown(std::string_view identifier)
{
    auto suppressed = UserDefaults::suite(MWConditionalAlertSuiteName)->objectForKey(identifier);
    // A stored value that does not read as a boolean falls back to false here, so the alert counts
    // as shown; only a stored true hides it.
    return !(suppressed && suppressed->boolValue().value_or(false));
}

void MWConditionalAlertSetIsShown(std::string_view identifier, bool isShown)
{
    auto written = UserDefaults::suite(MWConditionalAlertSuiteName)->setObject(identifier, isShown ? std::nullopt : std::optional<Value>(true));
    // A failed write is printed and goes no further: the function returns void, so the caller
    // cannot learn from it that the choice was not stored.
    if (!written)
        std::fprintf(stderr, "MWConditionalAlert: %s\n", written.error().message.c_str());
}

int MWRunNonFormattedConditionalAlertPanelInWindow(std::string_view key, std::string_view title, std::string_view message,
    std::string_view firstButton, std::string_view secondButton, const std::shared_ptr<platform::appkit::Window>&)
{
    using platform::appkit::Alert;
    // Tested before the alert is built, so a suppressed key answers without any alert object being
    // made.
    if (!MWConditionalAlertIsShown(key))
        return Alert::kFirstButtonReturn;
    Alert alert;
    alert.setMessageText(std::string(title));
    alert.setInformativeText(std::string(message));
    // The order of the two addButton calls matters: the first button added is the one
    // kFirstButtonReturn stands for, and that is the answer a suppression replays.
    alert.addButton(std::string(firstButton));
    alert.addButton(std::string(secondButton));
    alert.setShowsSuppressionButton(true);
    const int response = alert.runModal();
    if (response == Alert::kFirstButtonReturn && alert.suppressionButtonState())
        MWConditionalAlertSetIsShown(key, false);
    return response;
}
