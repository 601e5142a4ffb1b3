// platform::system::Launcher: the system domain's jobs: submitted, removed, bootstrapped from property lists, and started on their first connection.
#pragma once

#include "platform/Foundation/Data.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"
#include "platform/System/Authorization.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform::system {

inline constexpr const char* kLauncherErrorDomain = "platform.system.Launcher";
enum LauncherError : int64_t {
    kLauncherNotAuthorized = 1,   // neither root nor an authorisation holding the admin right
    kLauncherBadJob = 2,          // a job description that is not one
    kLauncherNoSuchJob = 3,
    kLauncherNoSuchService = 4,
    kLauncherSpawnFailed = 5,
    kLauncherAlreadyRan = 6,      // a run-once job that has run
};

// The five keys of a job that the system starts on demand.
struct LaunchJob {
    std::string label;
    bool launchOnlyOnce = false;
    std::vector<std::string> machServices;
    bool runAtLoad = false;
    std::vector<std::string> programArguments;

    foundation::Value propertyList() const;
    // Bounded: the label and every service name up to kMaxName bytes, at most
    // kMaxArguments arguments of up to kMaxArgument bytes; the program is an
    // absolute path. Any other key is ignored, as the system does.
    [[nodiscard]] static Result<LaunchJob> fromPropertyList(const foundation::Value& plist);
    // A job file's bytes (XML or binary), at most kMaxFileSize of them.
    [[nodiscard]] static Result<LaunchJob> fromPropertyListData(std::span<const uint8_t> bytes);
    [[nodiscard]] static Result<LaunchJob> fromPropertyListFile(const std::string& path);

    static constexpr size_t kMaxName = 256;
    static constexpr size_t kMaxArguments = 64;
    static constexpr size_t kMaxArgument = 4096;
    static constexpr size_t kMaxFileSize = 64 * 1024;

    bool operator==(const LaunchJob&) const = default;
};

// A job as the domain keeps it: its description, its process while one was
// started, and whether it ever ran.
struct LaunchTableEntry {
    LaunchJob job;
    std::optional<pid_t> process;
    bool ran = false;

    bool operator==(const LaunchTableEntry&) const = default;
};

// The domain's table as the processes that share it store it: a property
// list of label to job description (with "Process" and "Ran" beside the job's
// keys). Decoding is bounded: at most kMaxJobs jobs, each read as a job file
// is, in at most kMaxFileSize bytes.
struct LaunchTable {
    std::map<std::string, LaunchTableEntry> jobs;

    [[nodiscard]] static Result<LaunchTable> fromData(std::span<const uint8_t> bytes);
    [[nodiscard]] Result<foundation::Data> data() const;

    static constexpr size_t kMaxJobs = 256;
    static constexpr size_t kMaxFileSize = 1024 * 1024;
};

// Linux has no launchd: the system domain is a table that every process of
// the user's bootstrap name service shares (a file in the bootstrap
// directory, changed under a file lock), as launchd's is shared by the whole
// system; so a job submitted or bootstrapped by one process is started,
// found and removed by any other. A job's program is spawned by the process
// whose connection comes first (or that submits it with RunAtLoad), with the
// current directory "/", the null device as standard input and only the
// system root and the bootstrap directory in its environment; a run-once job
// is never started a second time. Since launchd would hold the service's
// port from the start, connect() returns only once the started program
// serves its Mach service (or has ended). Changing the domain needs a real
// user of root (Authorization::realUser) or an authorisation that grants
// kAuthorizationRightAdmin. Any thread.
class Launcher {
public:
    // Starts a job's program; replaced by tests. Gives the process id.
    using Spawner = std::function<Result<pid_t>(const LaunchJob&)>;

    // The shared system domain.
    static Launcher& system();
    // A domain of this object alone, whose programs are taken to run until
    // their job is removed (tests).
    Launcher() = default;

    [[nodiscard]] Result<void> submit(const LaunchJob& job, const Authorization* authorization);
    [[nodiscard]] Result<void> remove(const std::string& label, const Authorization* authorization);
    std::optional<LaunchJob> job(const std::string& label) const;

    // The job offering the Mach service, started unless it runs already: the pid of its process.
    [[nodiscard]] Result<pid_t> connect(const std::string& service);

    // launchctl's "bootstrap system <plist>" and "bootout system <plist>", as root or authorised.
    [[nodiscard]] Result<void> bootstrap(const std::string& plistPath, const Authorization* authorization);
    [[nodiscard]] Result<void> bootout(const std::string& plistPath, const Authorization* authorization);
    // The same from launchctl's arguments: nothing on success, the lines launchctl prints otherwise.
    std::vector<std::string> launchctl(const std::vector<std::string>& arguments);

    // The login-item status of a launch agent's property list (0: none known).
    long loginItemStatus(const std::string& plistPath) const;
    void setLoginItemStatus(const std::string& plistPath, long status);

    void setSpawner(Spawner spawner);
    // Forgets every job and status (tests).
    void reset();

    static Result<pid_t> spawnProgram(const LaunchJob& job);

    // The shared domain's table file, in the bootstrap directory; empty when there is none.
    static std::string sharedTablePath();

private:
    struct Shared { };
    explicit Launcher(Shared) : m_shared(true) { }

    class TableLock;
    [[nodiscard]] Result<LaunchTable> load(const TableLock& lock) const;
    [[nodiscard]] Result<void> store(const TableLock& lock, const LaunchTable& table);
    Result<pid_t> startLocked(LaunchTableEntry& entry);
    bool runs(pid_t process) const;
    void waitUntilServed(const std::string& service, pid_t process) const;

    const bool m_shared = false;
    mutable std::mutex m_lock;
    LaunchTable m_table;   // A domain of its own only.
    std::map<std::string, long> m_loginItemStatus;
    Spawner m_spawner = spawnProgram;
};

} // namespace platform::system
