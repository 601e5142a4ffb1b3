// MWConditionalAlert: suppressions kept as true under the identifier, removed when the alert is shown again.
#include "MWConditionalAlert.h"

#include "platform/Defaults/UserDefaults.h"

#include <cstdio>

using platform::defaults::UserDefaults;
using platform::foundation::Value;

bool MWConditionalAlertIsShown(std::string_view identifier)
{
    auto suppressed = UserDefaults::suite(MWConditionalAlertSuiteName)->objectForKey(identifier);
    return !(suppressed && suppressed->boolValue().value_or(false));
}

void MWConditionalAlertSetIsShown(std::string_view identifier, bool isShown)
{
    auto written = UserDefaults::suite(MWConditionalAlertSuiteName)->setObject(identifier, isShown ? std::nullopt : std::optional<Value>(true));
    if (!written)
        std::fprintf(stderr, "MWConditionalAlert: %s\n", written.error().message.c_str());
}
