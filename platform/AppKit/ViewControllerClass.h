// platform::appkit::viewControllerClass: the view-controller class as the object runtime knows it, for classes made below it.
#pragma once

#include "platform/ObjectRuntime/ClassRegistry.h"

#include <memory>
#include <string_view>

namespace platform::appkit {

inline constexpr std::string_view kViewControllerClassName = "NSViewController";

// Registered under its name on first use and kept for the process. Any thread.
const std::shared_ptr<runtime::RuntimeClass>& viewControllerClass();

} // namespace platform::appkit
