// DistributedNotificationCenter: notifications with a name, an object text and a property-list user info, posted to every observing process of the same user.
#pragma once

// Beside the payload-free NotifyBus, on the same kind of per-user folder
// (".distnote" under the bootstrap directory). A post is one datagram: a
// binary property list {"name", "object"?, "userInfo"?}. Every datagram that
// arrives is outside input: it is read with the bounded property-list reader
// and dropped unless it is at most kMaximumDistributedNotificationSize bytes
// and holds a name of 1 to kMaximumNameLength bytes, an object that is a text
// and a user info that is a dictionary; nothing else reaches an observer.
// The sender's user and process come from the kernel's credentials of the
// datagram; posts of other users never arrive. A post reaches this process's
// observers too. Delivery is a real event: under a test World wait for it
// with runUntil.
//
//     auto token = DistributedNotificationCenter::defaultCenter().addObserver(
//         "com.example.picked", std::nullopt, Queue::main(), [](const DistributedNotification& note) { ... });
//     DistributedNotificationCenter::defaultCenter().post("com.example.picked", std::nullopt, Dictionary{{"k", "v"}});
//     token.reset();   // no handler starts after this

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Foundation/Dictionary.h"
#include "platform/Notify/NotifyBus.h"

namespace platform::dispatch {
class Queue;
}

namespace platform::notify {

// The largest datagram a post may take, name, object and user info together.
inline constexpr size_t kMaximumDistributedNotificationSize = 64 * 1024;

struct DistributedNotification {
    std::string name;
    std::optional<std::string> object;
    std::optional<foundation::Dictionary> userInfo;
    // From the kernel; 0 on a notification that was only decoded.
    uid_t senderUID = 0;
    pid_t senderPID = 0;
};

// The datagram of a post; none when the name is empty or too long, the user
// info holds what a property list cannot, or the whole is too large.
std::optional<std::vector<uint8_t>> encodeDistributedNotification(std::string_view name,
    const std::optional<std::string>& object, const std::optional<foundation::Dictionary>& userInfo);
// A received datagram's notification, or none when it breaks any rule above.
std::optional<DistributedNotification> decodeDistributedNotification(std::span<const uint8_t> bytes);

class DistributedNotificationCenter {
public:
    using Handler = std::function<void(const DistributedNotification&)>;

    // The process's centre, made on first use and kept for the process.
    static DistributedNotificationCenter& defaultCenter();

    // Delivers at once to every observer of this user; false when the
    // notification cannot be encoded or the folder is not safe. Any thread;
    // never blocks on a slow receiver.
    bool post(std::string_view name, const std::optional<std::string>& object,
        const std::optional<foundation::Dictionary>& userInfo);

    // Runs `handler` on `queue` for each notification from now on whose name
    // (none: any) and object (none: any) match. Observation ends when the
    // token goes. Nothing (no token) when the folder cannot be joined. Any thread.
    [[nodiscard]] std::shared_ptr<void> addObserver(std::optional<std::string> name, std::optional<std::string> object,
        std::shared_ptr<dispatch::Queue> queue, Handler handler);

    struct Observers;

private:
    DistributedNotificationCenter();
    std::shared_ptr<Observers> m_observers;
};

} // namespace platform::notify
