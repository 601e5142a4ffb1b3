// platform::appkit::requireMainThread: the calls the windowing platform allows only on the main thread say so when
// made elsewhere.
#pragma once

// Such a call made on another thread goes on: the platform would complain,
// not stop. The first time each call is made off the main thread it writes
// one line to the standard error, and every such call is recorded (the
// latest 64), for tests. Any thread.

#include <string>
#include <string_view>
#include <vector>

namespace platform::appkit {

void requireMainThread(std::string_view call);
std::vector<std::string> mainThreadViolations();
void clearMainThreadViolations();

} // namespace platform::appkit
