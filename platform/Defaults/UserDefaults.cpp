// platform::defaults::UserDefaults: a named suite of settings in one file, shared by every process of the user.
#include "UserDefaults.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_set>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Defaults/StandardDefaults.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Source.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/PropertyList.h"
#include "platform/System/AtomicFile.h"
#include "platform/System/UserDatabase.h"

namespace platform::defaults {

using foundation::Dictionary;
using foundation::PropertyList;
using foundation::PropertyListFormat;
using foundation::Value;

namespace {

constexpr std::string_view kErrorDomain = "UserDefaultsErrorDomain";
// A settings file past this size is not ours to load.
constexpr off_t kMaxFileSize = 64 << 20;

Error posixError(std::string_view what, const std::filesystem::path& path, int error)
{
    return Error{std::string(kErrorDomain), error, std::string(what) + " " + path.string() + ": " + std::strerror(error)};
}

std::mutex s_registryMutex;
std::optional<std::filesystem::path> s_directory;                     // Guarded by s_registryMutex.
std::map<std::string, std::weak_ptr<UserDefaults>> s_suites;           // Guarded by s_registryMutex.
// The suites of the current directory stay open once opened, as long as it is the directory: most callers ask for
// a suite each time they read a key, and one that closed when they let go would open its file, watch and queue
// afresh on every read, and drop the observers of whoever let go last. Never destroyed, so that no suite closes
// its watch while the process exits.
auto* s_keptSuites = new std::vector<std::shared_ptr<UserDefaults>>;  // Guarded by s_registryMutex.

// $HOME, else the home the user database gives the effective user (what a
// login would have set), else nothing: a folder others can write, such as
// one under /tmp, would let them plant or replace the user's settings.
std::filesystem::path homeDirectory()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    auto user = system::UserDatabase::shared()->userWithID(::geteuid());
    if (user && !user->homeDirectory.empty() && user->homeDirectory.front() == '/')
        return user->homeDirectory;
    return {};
}

std::filesystem::path defaultDirectory()
{
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        return std::filesystem::path(config) / "tonara" / "defaults";
    const std::filesystem::path home = homeDirectory();
    return home.empty() ? home : home / ".config" / "tonara" / "defaults";
}

// Whether `directory` is `root` or lies below it, as paths are written.
bool isWithin(const std::filesystem::path& directory, const std::filesystem::path& root)
{
    if (root.empty())
        return false;
    const auto relative = directory.lexically_normal().lexically_relative(root.lexically_normal());
    return !relative.empty() && *relative.begin() != "..";
}

// Makes the folders of `directory` that are missing. The user's own settings
// folders are 0700 whatever the umask: what is set there is nobody else's
// business. Folders that exist are left as they are.
void makeFolders(const std::filesystem::path& directory, bool personal)
{
    if (!personal) {
        std::error_code ignored;
        std::filesystem::create_directories(directory, ignored);
        return;
    }
    std::filesystem::path partial;
    for (const auto& component : directory) {
        partial /= component;
        if (::mkdir(partial.c_str(), 0700) == 0)
            ::chmod(partial.c_str(), 0700);
        else if (errno != EEXIST)
            return;
    }
}

// The contents of an open settings file: an empty file is an empty suite; a
// file that cannot be read or does not hold a dictionary of string keys is an error.
Result<Dictionary> readSuite(int fd, const struct stat& status, const std::filesystem::path& path)
{
    if (status.st_size > kMaxFileSize)
        return Error{std::string(kErrorDomain), EFBIG, "settings file too large: " + path.string()};
    std::vector<uint8_t> bytes(static_cast<size_t>(status.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return posixError("cannot read", path, errno);
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    if (bytes.empty())
        return Dictionary();
    auto value = PropertyList::read(std::span<const uint8_t>(bytes));
    if (!value)
        return value.error();
    const Dictionary* dictionary = value->dictionary();
    if (!dictionary)
        return Error{std::string(kErrorDomain), EINVAL, "settings file holds no dictionary: " + path.string()};
    for (const auto& entry : *dictionary) {
        if (!entry.key.isString())
            return Error{std::string(kErrorDomain), EINVAL, "settings file has a key that is no string: " + path.string()};
    }
    return *dictionary;
}

// The file's contents; a missing file is an empty suite.
Result<Dictionary> readSuite(const std::filesystem::path& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? Result<Dictionary>(Dictionary()) : Result<Dictionary>(posixError("cannot open", path, errno));
    struct stat status { };
    Result<Dictionary> result = ::fstat(fd, &status) == 0 ? readSuite(fd, status, path) : posixError("cannot read", path, errno);
    ::close(fd);
    return result;
}

// Holds an exclusive flock on the suite's lock file for its lifetime.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& path)
    {
        // A link planted at the lock's name is not followed to a file elsewhere.
        m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0) {
            m_error = errno;
            return;
        }
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                m_error = errno;
                ::close(m_fd);
                m_fd = -1;
                return;
            }
        }
    }
    ~FileLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);   // Closing the only descriptor releases the lock.
    }
    int error() const { return m_error; }

private:
    int m_fd = -1;
    int m_error = 0;
};

} // namespace

// What identifies one version of the file. Every write replaces the file by
// rename, and the reader keeps the version it read open, so that its inode
// number cannot be handed to a later version: a different inode is a new
// version. Size and time catch writers that write in place.
struct UserDefaults::Stamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modified = 0;

    bool operator==(const Stamp&) const = default;

    static Stamp of(const struct stat& status)
    {
        return Stamp{true, status.st_dev, status.st_ino, status.st_size,
            int64_t(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
    }
};

struct UserDefaults::ObserverState {
    std::string key;
    std::shared_ptr<dispatch::Queue> queue;
    Callback callback;
    std::atomic<bool> active{true};
};

UserDefaults::Observation::~Observation()
{
    m_state->active.store(false);
}

void UserDefaults::setDirectory(std::optional<std::filesystem::path> directory)
{
    std::vector<std::shared_ptr<UserDefaults>> released;
    {
        std::lock_guard lock(s_registryMutex);
        s_directory = std::move(directory);
        released.swap(*s_keptSuites);
    }
    // Released outside the lock; whoever still holds one keeps it open.
}

std::filesystem::path UserDefaults::directory()
{
    std::lock_guard lock(s_registryMutex);
    return s_directory ? *s_directory : defaultDirectory();
}

std::shared_ptr<UserDefaults> UserDefaults::suite(const std::string& name)
{
    return suite(name, UserDefaults::directory());
}

std::shared_ptr<UserDefaults> UserDefaults::suite(const std::string& name, const std::filesystem::path& directory)
{
    check(!name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos,
        "a suite name is one file name");
    std::lock_guard lock(s_registryMutex);
    std::string key = (directory / name).string();
    if (auto existing = s_suites[key].lock())
        return existing;
    const bool personal = isWithin(directory, s_directory ? *s_directory : defaultDirectory());
    auto suite = std::make_shared<UserDefaults>(PassKey(), name, directory, personal);
    suite->startWatching();
    s_suites[key] = suite;
    if (personal)
        s_keptSuites->push_back(suite);
    return suite;
}

UserDefaults::UserDefaults(PassKey, std::string name, std::filesystem::path directory, bool personal)
    : m_name(std::move(name))
    , m_directory(std::move(directory))
    // Without a directory there is no file: never one relative to wherever the process runs.
    , m_path(m_directory.empty() ? std::filesystem::path() : m_directory / (m_name + ".plist"))
    , m_lockPath(m_directory.empty() ? std::filesystem::path() : m_directory / (m_name + ".plist.lock"))
    , m_stamp(std::make_unique<Stamp>())
    , m_personal(personal)
{
    refresh(true);
}

UserDefaults::~UserDefaults()
{
    if (m_heldFile >= 0)
        ::close(m_heldFile);
    if (m_watchSource)
        m_watchSource->cancel();   // Its cancel handler closes the descriptor.
    else if (m_inotify >= 0)
        ::close(m_inotify);
}

void UserDefaults::startWatching()
{
    m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_inotify < 0)
        return;   // Changes then show at the next read or synchronize().
    watchFolder();
    m_watchQueue = dispatch::Queue::createSerial("platform.defaults." + m_name);
    int fd = m_inotify;
    std::string fileName = m_path.filename().string();
    m_watchSource = dispatch::Source::createRead(fd, m_watchQueue, [weak = weak_from_this(), fd, fileName] {
        auto self = weak.lock();
        alignas(inotify_event) char buffer[4096];
        bool ours = false;
        bool above = false;
        for (;;) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (char* at = buffer; at < buffer + n;) {
                auto* event = reinterpret_cast<inotify_event*>(at);
                if (self && event->wd != self->m_folderWatch)
                    above = true;
                else if (event->len > 0 && fileName == event->name)
                    ours = true;
                if (event->mask & IN_Q_OVERFLOW)
                    ours = true;
                at += sizeof(inotify_event) + event->len;
            }
        }
        if (!self)
            return;
        if (above && self->m_folderWatch < 0) {
            // Something came into a folder above: perhaps the way down to ours. A file written there before the
            // watch reached it is read now.
            self->watchFolder();
            ours = ours || self->m_folderWatch >= 0;
        }
        if (ours)
            self->refresh();
    });
    m_watchSource->setCancelHandler([fd] { ::close(fd); });
}

void UserDefaults::watchFolder()
{
    constexpr uint32_t kFolderEvents = IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE | IN_CREATE;
    constexpr uint32_t kAboveEvents = IN_CREATE | IN_MOVED_TO | IN_ONLYDIR;
    std::filesystem::path lastUnwatched;
    for (;;) {
        m_folderWatch = ::inotify_add_watch(m_inotify, m_directory.c_str(), kFolderEvents | IN_ONLYDIR);
        if (m_folderWatch >= 0)
            return;
        // The deepest folder there is on the way down to ours is watched for the next one.
        std::filesystem::path above = m_directory.parent_path();
        std::filesystem::path next = m_directory;
        while (!above.empty() && ::inotify_add_watch(m_inotify, above.c_str(), kAboveEvents) < 0) {
            if (above == above.root_path())
                return;
            next = above;
            above = above.parent_path();
        }
        if (above.empty())
            return;
        // The next one may have come between the two looks, before the watch that would have told of it: look
        // again from ours down, or a writer making several folders at once goes unheard. One there that still
        // cannot be watched (another user's) ends the way down.
        struct stat status { };
        if (::stat(next.c_str(), &status) != 0 || next == lastUnwatched)
            return;
        lastUnwatched = next;
    }
}

bool UserDefaults::refresh(bool force)
{
    struct Notice {
        std::shared_ptr<ObserverState> observer;
        std::optional<Value> value;
    };
    std::vector<Notice> notices;
    bool readable = true;
    {
        std::lock_guard lock(m_mutex);
        struct stat status { };
        // Reads come often and the file seldom changes: a look at the path
        // tells, and only a version not read yet is opened.
        if (!force && *m_stamp == (::stat(m_path.c_str(), &status) == 0 ? Stamp::of(status) : Stamp()))
            return true;
        int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0 && ::fstat(fd, &status) != 0) {
            ::close(fd);
            fd = -1;
        }
        Stamp stamp = fd >= 0 ? Stamp::of(status) : Stamp();
        if (!force && stamp == *m_stamp) {
            if (fd >= 0)
                ::close(fd);
            return true;
        }
        Result<Dictionary> read = fd >= 0 ? readSuite(fd, status, m_path) : Result<Dictionary>(Dictionary());
        // A file another writer left broken reads as an empty suite, as a
        // missing one does; its stamp is kept so it is not re-read each time.
        readable = read.ok();
        Dictionary fresh = read ? std::move(read.value()) : Dictionary();
        *m_stamp = stamp;
        if (m_heldFile >= 0)
            ::close(m_heldFile);
        m_heldFile = fd;

        std::unordered_set<std::string> changed;
        for (const auto& entry : fresh) {
            const Value* old = m_values.find(entry.key);
            if (!old || !(*old == entry.value))
                changed.insert(*entry.key.string());
        }
        for (const auto& entry : m_values) {
            if (!fresh.contains(entry.key))
                changed.insert(*entry.key.string());
        }
        m_values = std::move(fresh);
        if (changed.empty())
            return readable;

        std::erase_if(m_observers, [](const auto& weak) {
            auto observer = weak.lock();
            return !observer || !observer->active.load();
        });
        for (const auto& weak : m_observers) {
            auto observer = weak.lock();
            // An observer of no key hears of every change.
            if (!observer || (!observer->key.empty() && !changed.contains(observer->key)))
                continue;
            const Value* value = m_values.find(std::string_view(observer->key));
            notices.push_back({observer, value ? std::optional<Value>(*value) : std::nullopt});
        }
        // Posted before the lock is let go, so that whoever finds this version
        // already read (a writer's own refresh, a reader) knows its notices are queued.
        for (auto& notice : notices) {
            auto observer = notice.observer;
            observer->queue->async([observer, value = std::move(notice.value)] {
                if (observer->active.load())
                    observer->callback(value ? &*value : nullptr);
            });
        }
    }
    return readable;
}

std::optional<Value> UserDefaults::objectForKey(std::string_view key)
{
    refresh();
    {
        std::lock_guard lock(m_mutex);
        if (const Value* value = m_values.find(key))
            return *value;
    }
    return registeredDefault(key);
}

Dictionary UserDefaults::dictionaryRepresentation()
{
    refresh();
    std::lock_guard lock(m_mutex);
    return m_values;
}

bool UserDefaults::synchronize()
{
    return refresh();
}

Result<void> UserDefaults::setObject(std::string_view key, std::optional<Value> value)
{
    return updateObject(key, [&](const Value*) { return value; });
}

Result<void> UserDefaults::updateObject(std::string_view key, const Transform& transform)
{
    return rewrite([&](Dictionary& contents) {
        const Value keyValue{std::string(key)};
        std::optional<Value> value = transform(contents.find(keyValue));
        if (value) {
            contents.set(keyValue, *value);
            return true;
        }
        return contents.remove(keyValue);
    });
}

Result<void> UserDefaults::setDictionary(const Dictionary& replacement)
{
    for (const auto& entry : replacement) {
        if (!entry.key.isString())
            return Error{std::string(kErrorDomain), EINVAL, "a settings key must be a string"};
    }
    return rewrite([&](Dictionary& contents) {
        contents = replacement;
        return true;
    });
}

Result<void> UserDefaults::rewrite(const std::function<bool(Dictionary& contents)>& change)
{
    if (m_directory.empty()) {
        return Error{std::string(kErrorDomain), ENOENT,
            "no folder for the settings of " + m_name + ": HOME is not set and the user database has no home for user "
                + std::to_string(::geteuid()) + "; set HOME or XDG_CONFIG_HOME"};
    }
    makeFolders(m_directory, m_personal);
    {
        FileLock fileLock(m_lockPath);
        if (fileLock.error())
            return posixError("cannot lock", m_lockPath, fileLock.error());

        // Read under the lock, so that a key another process wrote a moment
        // ago survives this write.
        // A file that does not read is left alone rather than replaced by a
        // suite that would lose whatever it held.
        auto current = readSuite(m_path);
        if (!current)
            return current.error();
        Dictionary contents = std::move(current.value());
        if (!change(contents))
            return {};

        auto bytes = PropertyList::write(Value(contents), PropertyListFormat::XML);
        if (!bytes)
            return bytes.error();

        if (auto written = system::writeFileAtomically(m_path, bytes->bytes()); !written)
            return Error{std::string(kErrorDomain), written.error().code, written.error().message};
    }
    refresh();
    return {};
}

std::shared_ptr<UserDefaults::Observation> UserDefaults::observe(std::string key,
    std::shared_ptr<dispatch::Queue> queue, Callback callback)
{
    auto state = std::make_shared<ObserverState>();
    state->key = std::move(key);
    state->queue = std::move(queue);
    state->callback = std::move(callback);
    {
        std::lock_guard lock(m_mutex);
        m_observers.push_back(state);
    }
    return std::make_shared<Observation>(std::move(state));
}

} // namespace platform::defaults
