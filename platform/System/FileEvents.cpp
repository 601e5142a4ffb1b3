// platform::system::FileEventStream: inotify watches over whole folder trees, changes gathered for a latency.
#include "platform/System/FileEvents.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Source.h"
#include "platform/Foundation/Error.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <sys/inotify.h>
#include <unistd.h>

namespace platform::system {

namespace {

constexpr uint32_t kTreeMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB
    | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

uint32_t flagsOf(uint32_t mask)
{
    uint32_t flags = (mask & IN_ISDIR) ? FileEvent::IsDirectory : FileEvent::IsFile;
    if (mask & IN_CREATE)
        flags |= FileEvent::Created;
    if (mask & (IN_DELETE | IN_DELETE_SELF))
        flags |= FileEvent::Removed;
    if (mask & (IN_MOVED_FROM | IN_MOVED_TO | IN_MOVE_SELF))
        flags |= FileEvent::Renamed;
    if (mask & (IN_CLOSE_WRITE | IN_ATTRIB))
        flags |= FileEvent::Modified;
    return flags;
}

// Whether `ancestor` is `path` or a folder above it.
bool leadsTo(const std::string& ancestor, const std::string& path)
{
    if (path.size() < ancestor.size() || path.compare(0, ancestor.size(), ancestor) != 0)
        return false;
    return path.size() == ancestor.size() || ancestor == "/" || path[ancestor.size()] == '/';
}

} // namespace

Result<std::shared_ptr<FileEventStream>> FileEventStream::create(std::vector<std::string> paths,
    dispatch::Duration latency, std::shared_ptr<dispatch::Queue> queue, Callback callback)
{
    int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        int code = errno;
        return Error {"NSPOSIXErrorDomain", code, std::string("inotify_init1: ") + std::strerror(code)};
    }
    for (auto& path : paths)
        path = std::filesystem::path(path).lexically_normal().string();
    auto stream = std::make_shared<FileEventStream>(PassKey(), std::move(paths), latency, std::move(queue),
        std::move(callback), fd);
    (void)stream->watchRoots();
    return stream;
}

FileEventStream::FileEventStream(PassKey, std::vector<std::string> paths, dispatch::Duration latency,
    std::shared_ptr<dispatch::Queue> queue, Callback callback, int fd)
    : m_paths(std::move(paths))
    , m_latency(latency)
    , m_queue(std::move(queue))
    , m_callback(std::move(callback))
    , m_fd(fd)
{
}

FileEventStream::~FileEventStream()
{
    if (m_source)
        m_source->cancel();
    ::close(m_fd);
}

void FileEventStream::start()
{
    std::weak_ptr<FileEventStream> weak = weak_from_this();
    m_source = dispatch::Source::createRead(m_fd, m_queue, [weak] {
        if (auto self = weak.lock())
            self->readEvents();
    });
}

void FileEventStream::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_pending.clear();
    }
    if (m_source)
        m_source->cancel();
}

size_t FileEventStream::watchCount() const
{
    std::lock_guard lock(m_mutex);
    return m_watches.size();
}

size_t FileEventStream::pendingCount() const
{
    std::lock_guard lock(m_mutex);
    return m_pending.size();
}

void FileEventStream::watchTree(const std::string& directory, int depth)
{
    {
        std::lock_guard lock(m_mutex);
        if (depth > kMaxDepth || m_watches.size() >= kMaxWatches)
            return;
    }
    int wd = ::inotify_add_watch(m_fd, directory.c_str(), kTreeMask);
    if (wd < 0)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_watches[wd] = directory;
        m_depths[wd] = depth;
    }
    std::error_code error;
    for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        if (it->is_directory(typeError) && !it->is_symlink(typeError))
            watchTree(it->path().string(), depth + 1);
    }
}

// Each root that exists is watched whole; for one that does not, its nearest
// existing parent is watched for the folders on the way to it. A folder on the
// way may appear while the watch is being added, so the walk goes on down
// until the parent watched has nothing on the way below it yet. Answers the
// roots watched now that were not before.
std::vector<std::string> FileEventStream::watchRoots()
{
    std::vector<std::string> appeared;
    for (const std::string& root : m_paths) {
        bool watched = false;
        {
            std::lock_guard lock(m_mutex);
            for (const auto& [wd, folder] : m_watches)
                watched = watched || (folder == root && m_depths[wd] >= 0);
        }
        if (watched)
            continue;
        for (int step = 0; step < kMaxDepth * 4; ++step) {
            std::error_code error;
            if (std::filesystem::is_directory(root, error)) {
                watchTree(root, 0);
                appeared.push_back(root);
                break;
            }
            std::filesystem::path parent = std::filesystem::path(root).parent_path();
            while (!parent.empty() && !std::filesystem::is_directory(parent, error) && parent != parent.root_path())
                parent = parent.parent_path();
            if (parent.empty())
                break;
            int wd = ::inotify_add_watch(m_fd, parent.c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
            if (wd < 0)
                break;
            {
                std::lock_guard lock(m_mutex);
                m_watches[wd] = parent.string();
                m_depths[wd] = -1;  // Waiting for a root below it.
            }
            // The next folder on the way: absent still, then the watch will tell.
            std::filesystem::path next = parent / std::filesystem::path(root).lexically_relative(parent).begin()->string();
            if (!std::filesystem::is_directory(next, error))
                break;
        }
    }
    return appeared;
}

void FileEventStream::readEvents()
{
    alignas(inotify_event) char buffer[16 * 1024];
    while (true) {
        ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length <= 0)
            return;
        for (ssize_t offset = 0; offset + ssize_t(sizeof(inotify_event)) <= length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            offset += ssize_t(sizeof(inotify_event) + event->len);
            if (offset > length)
                break;
            std::string folder;
            int depth = 0;
            {
                std::lock_guard lock(m_mutex);
                auto found = m_watches.find(event->wd);
                if (found == m_watches.end())
                    continue;
                folder = found->second;
                depth = m_depths[event->wd];
                if (event->mask & IN_IGNORED) {
                    m_watches.erase(found);
                    m_depths.erase(event->wd);
                    continue;
                }
            }
            std::string name = event->len ? std::string(event->name) : std::string();
            std::string path = name.empty() ? folder : folder + (folder == "/" ? "" : "/") + name;
            if (depth < 0) {
                // A parent waiting for a root: only folders on the way count.
                bool onTheWay = false;
                for (const std::string& root : m_paths)
                    onTheWay = onTheWay || leadsTo(path, root);
                if (!onTheWay)
                    continue;
                for (const std::string& root : watchRoots())
                    note(root, FileEvent::Created | FileEvent::IsDirectory);
                continue;
            }
            if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)))
                watchTree(path, depth + 1);
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
                // A root that went away is waited for again.
                for (const std::string& root : m_paths)
                    if (root == folder) {
                        (void)::inotify_rm_watch(m_fd, event->wd);
                        (void)watchRoots();
                    }
            }
            note(path, flagsOf(event->mask));
        }
    }
}

void FileEventStream::note(std::string path, uint32_t flags)
{
    bool schedule = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped)
            return;
        m_pending.push_back({std::move(path), flags});
        schedule = !m_flushScheduled;
        m_flushScheduled = true;
    }
    if (!schedule)
        return;
    std::weak_ptr<FileEventStream> weak = weak_from_this();
    m_queue->after(m_latency, [weak] {
        if (auto self = weak.lock())
            self->flush();
    });
}

void FileEventStream::flush()
{
    std::vector<FileEvent> events;
    {
        std::lock_guard lock(m_mutex);
        m_flushScheduled = false;
        if (m_stopped)
            return;
        events.swap(m_pending);
    }
    if (!events.empty() && m_callback)
        m_callback(events);
}

} // namespace platform::system
