// platform::system::FileEventStream: changes below a few folders, gathered for a short latency and handed over together.
#pragma once

// Stands in for the platform's file-system event streams over inotify. Every
// folder below each watched path is watched, and a folder made later gets a
// watch of its own, so changes anywhere in the tree are seen. A watched path
// that does not exist yet is waited for: its nearest existing parent is
// watched until the path appears, which then counts as a change. The first
// change after a quiet spell starts the latency; every change until it ends
// is handed over in one callback, on the stream's queue, in the order seen.
// The latency runs on the Dispatch clock, so tests drive it virtually once
// the (real) change has been read; changes are read on the stream's queue.
// Trees are bounded: folders deeper than kMaxDepth or past kMaxWatches are
// not watched. The stream lives until stop() or its last reference goes.
//
//     auto stream = FileEventStream::create({"/some/folder"}, 100ms, queue,
//         [](const std::vector<FileEvent>& events) { ... });
//     stream.value()->start();

#include "platform/Dispatch/Clock.h"
#include "platform/Foundation/Result.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::dispatch {
class Queue;
class Source;
}

namespace platform::system {

struct FileEvent {
    enum Flag : uint32_t {
        Created = 1u << 8,
        Removed = 1u << 9,
        Modified = 1u << 12,
        Renamed = 1u << 11,
        IsFile = 1u << 16,
        IsDirectory = 1u << 17,
    };
    std::string path;
    uint32_t flags = 0;
};

class FileEventStream : public std::enable_shared_from_this<FileEventStream> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static constexpr int kMaxDepth = 16;
    static constexpr size_t kMaxWatches = 8192;
    using Callback = std::function<void(const std::vector<FileEvent>& events)>;

    // The error says why inotify could not be had.
    static Result<std::shared_ptr<FileEventStream>> create(std::vector<std::string> paths, dispatch::Duration latency,
        std::shared_ptr<dispatch::Queue> queue, Callback callback);
    FileEventStream(PassKey, std::vector<std::string> paths, dispatch::Duration latency,
        std::shared_ptr<dispatch::Queue> queue, Callback callback, int fd);
    ~FileEventStream();
    FileEventStream(const FileEventStream&) = delete;
    FileEventStream& operator=(const FileEventStream&) = delete;

    void start();
    void stop();

    // Folders watched now (tests); on the stream's queue or before start().
    size_t watchCount() const;
    // Changes read and waiting for the latency to end.
    size_t pendingCount() const;

private:
    void readEvents();
    void watchTree(const std::string& directory, int depth);
    std::vector<std::string> watchRoots();
    void note(std::string path, uint32_t flags);
    void flush();

    const std::vector<std::string> m_paths;
    const dispatch::Duration m_latency;
    const std::shared_ptr<dispatch::Queue> m_queue;
    const Callback m_callback;
    const int m_fd;
    mutable std::mutex m_mutex;
    std::map<int, std::string> m_watches;       // Guarded by m_mutex: descriptor to folder.
    std::map<int, int> m_depths;                // Guarded by m_mutex.
    std::vector<FileEvent> m_pending;           // Guarded by m_mutex.
    bool m_flushScheduled = false;              // Guarded by m_mutex.
    bool m_stopped = false;                     // Guarded by m_mutex.
    std::shared_ptr<dispatch::Source> m_source;
};

} // namespace platform::system
