// NotifyBus: named notifications without payload, posted to every observing process of the same user.
#pragma once

// A process that observes binds one datagram socket in ".notify" under the
// per-user bootstrap directory (0700, this user's; see platform/Mach/Bootstrap.h),
// so a test's TONARA_BOOTSTRAP_DIR isolates its bus too. Posting sends the
// name to every socket there, this process's own included. A receiver takes
// the sender's user from the kernel's credentials of each datagram, never
// from the datagram, and drops any that is not its own user's; the
// directory's mode already keeps other users from reaching the sockets.
// Delivery is a real event: under a test World wait for it with runUntil.
//
//     auto token = platform::notify::observe("com.example.changed", Queue::global(), [] { ... });
//     platform::notify::post("com.example.changed");
//     token.reset();   // no handler starts after this

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform::dispatch {
class Queue;
}

namespace platform::notify {

// The longest name the bus carries; longer names are neither posted nor observed.
inline constexpr size_t kMaximumNameLength = 512;

// Delivers `name` to every observer of this user; false when the bus
// directory is not safe or the name is empty or too long. Observers whose
// process ended are skipped (and their socket files removed). Any thread;
// never blocks on a slow receiver.
bool post(std::string_view name);

// Runs `handler` on `queue` for each post of `name` from now on. Observation
// ends when the token goes. Nothing (no token) when the bus cannot be joined.
// Any thread.
[[nodiscard]] std::shared_ptr<void> observe(
    std::string name, std::shared_ptr<dispatch::Queue> queue, std::function<void()> handler);

// Removes this process's sockets from the notification folders (this bus's
// and the distributed notifications'), for a program that ends through _exit,
// which runs no exit handler; any other end of the process removes them by
// itself. Nothing is received afterwards: call it last.
void removeObserverSockets();

} // namespace platform::notify
