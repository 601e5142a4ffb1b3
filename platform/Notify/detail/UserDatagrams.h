// UserDatagrams: datagram sockets in a directory of this user's alone, posted to all at once and read with the sender's credentials.
#pragma once

// The notification stand-ins meet in a folder under the per-user bootstrap
// directory: each observing process binds one socket there, and a post sends
// its bytes to every socket in the folder. What a receiver learns of the
// sender comes from the kernel's credentials of each datagram, never from the
// datagram itself; datagrams of other users are dropped unread. A socket's
// file goes when its owner leaves the folder and when the process exits (or
// calls removeSocketFiles() before an _exit); one left by a process that was
// killed is removed by the next post.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::dispatch {
class Source;
}

namespace platform::notify::detail {

// The bootstrap directory's folder `leaf`, made 0700 on first use and named
// through its descriptor (platform::mach::bootstrapSubfolder); empty when it
// is not a directory of this user's that nobody else may enter.
std::string userDirectory(std::string_view leaf);

// Sends `bytes` to every socket of `directory`, removing the files of
// sockets nobody reads any more; never waits for a slow receiver (it misses
// the post). False when the directory cannot be listed.
bool sendToEvery(const std::string& directory, std::span<const uint8_t> bytes);

// Who sent a datagram, as the kernel tells it.
struct Sender {
    uid_t uid;
    pid_t pid;
};

// Removes the files of every socket this process bound in such folders (not
// those of a process forked from it). An exit does it by itself; a program
// that ends through _exit calls it first. The sockets receive nothing after.
void removeSocketFiles();

// One socket of this process in a directory, read on a serial queue of its
// own; `receive` gets each whole datagram of at most `maximumLength` bytes
// from this user (longer ones are dropped). Not thread-safe: its owner locks.
class Inbox {
public:
    using Receiver = std::function<void(std::span<const uint8_t> bytes, const Sender& sender)>;

    Inbox(std::string queueName, size_t maximumLength, Receiver receive);
    ~Inbox();
    Inbox(const Inbox&) = delete;
    Inbox& operator=(const Inbox&) = delete;

    // Binds the socket in `directory` unless it is bound there already,
    // leaving the directory before. False when it cannot bind.
    bool join(const std::string& directory);

private:
    void leave();

    const std::string m_queueName;
    const size_t m_maximumLength;
    const std::shared_ptr<Receiver> m_receive;
    int m_fd = -1;
    std::string m_path;
    std::string m_directory;
    std::shared_ptr<dispatch::Source> m_source;
};

} // namespace platform::notify::detail
