// platform::appkit user-defaults change notices: "NSUserDefaultsDidChangeNotification" after every change of a
// settings suite, whichever process made it.
#pragma once

// The notice carries the suite as its object and no user information; it is
// posted on the default notification centre from the given queue, once per
// change the suite sees (a write of this process or another's), however many
// keys it touched. applicationMain starts the notices of the standard suite
// on the main queue. Any thread.
//
//     auto notices = postUserDefaultsChanges(suite, Queue::main());
//     auto token = NotificationCenter::defaultCenter().addObserver(kUserDefaultsDidChangeNotification, suite.get(), …);

#include <memory>

namespace platform::defaults {
class UserDefaults;
}

namespace platform::dispatch {
class Queue;
}

namespace platform::appkit {

inline constexpr const char* kUserDefaultsDidChangeNotification = "NSUserDefaultsDidChangeNotification";

// Posts while the answer is held; dropping it stops the notices.
[[nodiscard]] std::shared_ptr<void> postUserDefaultsChanges(std::shared_ptr<defaults::UserDefaults> suite,
    std::shared_ptr<dispatch::Queue> queue);
// The standard suite's notices on the main queue, for the rest of the process; later calls do nothing.
void startPostingStandardUserDefaultsChanges();

} // namespace platform::appkit
