// RemoteRing: the bytes of a connection's messages in memory shared with the receiving process, so that a
// stream of them costs neither side a system call for each.
#pragma once

#include "platform/Mach/RemoteFd.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace platform::mach {

// One writing process, one reading process: a ring of entries in a sealed memfd
// that the sender makes and passes on its connection's socket, and the receiver
// maps. An entry is one frame's bytes (as a packet would carry them, but with
// no descriptors) and the sequence number its sender gave it on the connection,
// which orders it against the packets the socket carries meanwhile.
//
// The writer never waits: a ring without room says so, and the message goes by
// the socket. Wake-ups go by the socket too: a reader about to stop looking
// says so in the ring (sleepUnlessWaiting), and a writer that finds it so once
// its entry is written clears the word and sends the reader a wake packet.
//
// Everything in the shared memory may have been written by a hostile peer:
// the reader checks every position and size against the ring before it uses
// it, copies an entry out before anyone decodes it, and gives up a ring whose
// positions make no sense (broken()); so does the writer.
// One writing thread and one reading thread at a time: the callers serialise.
class RemoteRing {
public:
    // Bytes of entries the ring holds. An entry takes 16 bytes more than its
    // frame, rounded up to 16. Large enough that an audio buffer of 4,096
    // stereo frames (32 KiB of samples and its message) fits an entry: at half
    // as much, every such buffer went by the socket, at a system call and a
    // copy through the kernel on each side, several times slower.
    static constexpr size_t kCapacity = 128 * 1024;
    // The longest frame an entry carries: anything longer goes by the socket.
    static constexpr size_t kMaximumEntry = kCapacity / 2;

    // The writer's ring, new and empty; null when no memory file can be made or mapped.
    static std::unique_ptr<RemoteRing> create();
    // The reader's ring, from the descriptor its writer passed; null unless it
    // is a memfd of exactly the ring's size, sealed against shrinking, growing
    // and further sealing (a peer could otherwise truncate it under our mapping).
    static std::unique_ptr<RemoteRing> adopt(RemoteFd fd);
    ~RemoteRing();
    RemoteRing(const RemoteRing&) = delete;
    RemoteRing& operator=(const RemoteRing&) = delete;

    // The writer's memory file, to pass; a reader keeps none (-1).
    int fd() const;

    // ---- The writer's side.
    enum class Written {
        NoRoom, // nothing was written: send by the socket (also for a broken ring or an entry too long)
        Written,
        WrittenWakeReader, // written; the reader said it sleeps: send it a wake packet
    };
    // Appends one entry of `head` followed by the `tail` parts, numbered `sequence`.
    Written write(uint64_t sequence, std::span<const std::byte> head,
        std::span<const std::span<const std::byte>> tail = {});

    // ---- The reader's side.
    // The sequence number of the first entry not yet taken, when one has been
    // written; none when there is none, or the ring is broken.
    std::optional<uint64_t> next();
    // Copies the first entry not yet taken into `into` (kMaximumEntry bytes at
    // least) and consumes it; returns its frame's size. Only after next() gave a number.
    size_t take(std::span<std::byte> into);
    // Consumes every entry written and not taken, unread; returns how many (a
    // connection closing counts them as handled).
    size_t discardWaiting();
    // The reader is done with the ring, its connection closing: a writer finds
    // no room from now on, and learns by the socket that the reader is gone,
    // rather than writing where nobody reads; what it wrote before is
    // discarded as above, and that count returned. Nothing is read after it.
    size_t close();
    // A reader about to stop looking: true when nothing waits, and a writer
    // from now on wakes it; false when an entry waits (then it is still awake:
    // read it first).
    bool sleepUnlessWaiting();
    // The reader is looking again: writers need not wake it.
    void awake();

    // The peer wrote positions that make no sense: the ring is given up by this side.
    bool broken() const { return m_broken; }

    struct Header;

private:
    RemoteRing(RemoteFd fd, void* mapping);
    // Moves the reader past the entry next() read.
    void consume();

    RemoteFd m_fd;
    void* m_mapping = nullptr;
    Header* m_header = nullptr;
    std::byte* m_entries = nullptr;
    // The positions each side keeps for itself: the words in the ring are the
    // peer's to overwrite, so they are only compared with these.
    uint64_t m_tail = 0; // The writer's.
    uint64_t m_head = 0; // The reader's.
    // The frame size of the entry next() checked, until it is consumed.
    std::optional<size_t> m_nextSize;
    // The reader's: the writer's position when the ring was closed, read instead of the word from then on.
    std::optional<uint64_t> m_closedAt;
    bool m_broken = false;
};

} // namespace platform::mach
