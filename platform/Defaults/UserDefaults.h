// platform::defaults::UserDefaults: a named suite of settings in one file, shared by every process of the user.
#pragma once

// A suite is an XML property list holding one dictionary, the file
// "<directory>/<name>.plist". Writers take an exclusive flock on
// "<name>.plist.lock", read the file afresh, change one key and replace the
// file by rename, so concurrent writers of different keys lose nothing and a
// reader never sees half a file. Every process that has the suite open
// watches the directory with inotify and tells the observers of each key whose
// value changed, whoever wrote it, on the observer's queue. The folder is made
// at the first write, never by opening or reading a suite; until it is there
// the watch is on the nearest folder above it that is, and moves to the folder
// once it appears.
//
//     auto suite = UserDefaults::suite("com.example.settings");
//     auto token = suite->observe("volume", queue, [](const Value* value) { ... });
//     suite->setObject("volume", Value(0.5));   // the observer runs on `queue`
//     token.reset();                             // no callback starts after this
//
// Any thread. Reads stat the file and re-read it when it was replaced, so they
// see other processes' writes at once, before the change notice arrives.

#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::dispatch {
class Queue;
class Source;
}

namespace platform::defaults {

class UserDefaults : public std::enable_shared_from_this<UserDefaults> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // The suite `name` in the current directory: one object per suite and
    // directory in a process. Suites of the current directory (and folders
    // below it) stay open until the directory changes; others while someone
    // holds them. A name that is empty, ".", "..", or holds "/" is a
    // programming fault.
    static std::shared_ptr<UserDefaults> suite(const std::string& name);
    // The suite `name` kept in `directory` (made when missing), for stores
    // that live elsewhere than the user's suites.
    static std::shared_ptr<UserDefaults> suite(const std::string& name, const std::filesystem::path& directory);

    // Where suites live: a directory tests set, else "$XDG_CONFIG_HOME/tonara/defaults",
    // else "<home>/.config/tonara/defaults", the home being $HOME or, without
    // one, the user database's. Empty when there is no home at all: such
    // suites read empty and refuse every write. Folders made for them are 0700.
    // Suites opened before a change keep their directory.
    static void setDirectory(std::optional<std::filesystem::path> directory);
    static std::filesystem::path directory();

    const std::string& name() const { return m_name; }
    const std::filesystem::path& path() const { return m_path; }

    // The value under `key`, or nothing.
    std::optional<foundation::Value> objectForKey(std::string_view key);
    // Every key of the suite, in the file's order.
    foundation::Dictionary dictionaryRepresentation();

    // Stores `value` under `key`, or removes the key for nothing. Values must
    // be property-list values; the error says why the file could not be written.
    [[nodiscard]] Result<void> setObject(std::string_view key, std::optional<foundation::Value> value);
    [[nodiscard]] Result<void> removeObject(std::string_view key) { return setObject(key, std::nullopt); }
    // Replaces the value under `key` by what `transform` makes of the value the
    // file holds now (nothing when absent), all under the file lock, so that a
    // change another process wrote a moment ago is built on rather than lost.
    // Nothing from `transform` removes the key. `transform` must not use the suite.
    using Transform = std::function<std::optional<foundation::Value>(const foundation::Value* current)>;
    [[nodiscard]] Result<void> updateObject(std::string_view key, const Transform& transform);
    // Replaces every key of the suite by `contents`, in one write.
    [[nodiscard]] Result<void> setDictionary(const foundation::Dictionary& contents);

    // Brings the cache up to the file and tells observers of what changed. True
    // when the file could be read (or does not exist).
    bool synchronize();

    // One observation: dropping the last reference ends it, and no callback
    // starts after that.
    class Observation;
    // `callback` gets the new value (nothing when the key was removed) on `queue`,
    // once per change of that key's value, in the order changes were seen. An
    // empty key hears once per change of the suite seen, of any keys, with nothing.
    using Callback = std::function<void(const foundation::Value* newValue)>;
    [[nodiscard]] std::shared_ptr<Observation> observe(std::string key, std::shared_ptr<dispatch::Queue> queue,
        Callback callback);

    UserDefaults(PassKey, std::string name, std::filesystem::path directory, bool personal);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // Opaque: defined in UserDefaults.cpp.
    struct Stamp;
    struct ObserverState;

private:
    void startWatching();
    // On the watch queue, or before it exists: watches the folder when it is
    // there, else the nearest folder above it that is (for its coming).
    void watchFolder();
    // Reads the file when it changed since the last read and hands the changed
    // keys to their observers. `force` reads even an unchanged stamp.
    bool refresh(bool force = false);
    // Reads the file under the file lock, lets `change` edit its contents and
    // writes them back when it returns true.
    Result<void> rewrite(const std::function<bool(foundation::Dictionary& contents)>& change);

    const std::string m_name;
    const std::filesystem::path m_directory;
    const std::filesystem::path m_path;
    const std::filesystem::path m_lockPath;

    std::mutex m_mutex;
    foundation::Dictionary m_values;                        // Guarded by m_mutex.
    std::unique_ptr<Stamp> m_stamp;                         // Guarded by m_mutex.
    int m_heldFile = -1;                                    // The version read last; guarded by m_mutex.
    std::vector<std::weak_ptr<ObserverState>> m_observers;  // Guarded by m_mutex.

    const bool m_personal;
    int m_inotify = -1;
    int m_folderWatch = -1;                                 // Before watching starts, then on the watch queue.
    std::shared_ptr<dispatch::Queue> m_watchQueue;
    std::shared_ptr<dispatch::Source> m_watchSource;
};

class UserDefaults::Observation {
public:
    explicit Observation(std::shared_ptr<ObserverState> state) : m_state(std::move(state)) { }
    ~Observation();
    Observation(const Observation&) = delete;
    Observation& operator=(const Observation&) = delete;

private:
    std::shared_ptr<ObserverState> m_state;
};

} // namespace platform::defaults
