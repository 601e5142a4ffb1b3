// platform::defaults standard defaults and registered values: the suite the process reads its own settings from,
// and the values every suite answers for keys it lacks.
#pragma once

// The standard defaults are the suite named after the process, unless code
// replaced the member through standardUserDefaultsHook() (a helper process
// that takes on its client's identity answers the client's suite, for every
// reader in the process). Registered values are kept in memory, never written,
// and answered by every suite's objectForKey for a key the suite holds none
// under; a later registration of a key replaces the earlier one. Any thread.
//
//     registerDefaults(Dictionary {{"ShowsHints", Value(true)}});
//     auto shows = standardUserDefaults()->objectForKey("ShowsHints");   // true until the user stores another

#include "platform/Defaults/UserDefaults.h"
#include "platform/ObjectRuntime/HookSlot.h"

#include <memory>
#include <optional>
#include <string_view>

namespace platform::defaults {

std::shared_ptr<UserDefaults> standardUserDefaults();
runtime::HookSlot<std::shared_ptr<UserDefaults>()>& standardUserDefaultsHook();

void registerDefaults(const foundation::Dictionary& defaults);
std::optional<foundation::Value> registeredDefault(std::string_view key);
// Back to no registered values, for tests.
void resetRegisteredDefaults();

} // namespace platform::defaults
