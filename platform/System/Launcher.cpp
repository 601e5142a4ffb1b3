// platform::system::Launcher: the job table and the start of a job on demand.
#include "platform/System/Launcher.h"

#include "platform/Foundation/Array.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Format.h"
#include "platform/Foundation/PropertyList.h"
#include "platform/Mach/Bootstrap.h"
#include "platform/Mach/Mach.h"
#include "platform/System/AtomicFile.h"
#include "platform/System/SystemRoot.h"

#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <limits>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace platform::system {

using foundation::Array;
using foundation::Dictionary;
using foundation::Value;

namespace {

// How long a started program may take to serve its Mach service.
constexpr auto kServiceStartLimit = std::chrono::seconds(10);

Error launcherError(LauncherError code, std::string message)
{
    return Error {kLauncherErrorDomain, code, std::move(message)};
}

Error badJob(const std::string& what)
{
    return launcherError(kLauncherBadJob, what + " not valid");
}

// Root by real user id passes without an authorization, so a null pointer is acceptable from root
// and refused from anyone else.
bool mayChangeDomain(const Authorization* authorization)
{
    return Authorization::realUser() == 0 || (authorization && authorization->grants(kAuthorizationRightAdmin));
}

// Gives nothing for a missing value, a value of another type, an empty string or one over the
// limit. The limit is inclusive: with kMaxName, 256 bytes pass and 257 do not.
std::optional<std::string> boundedString(const Value* value, size_t limit)
{
    if (!value || !value->string() || value->string()->empty() || value->string()->size() > limit)
        return std::nullopt;
    return *value->string();
}

} // namespace

Value LaunchJob::propertyList() const
{
    Dictionary services;
    // Each name is written with the value true, the form fromPropertyList() reads back as an
    // offered service.
    for (const auto& service : machServices)
        services.set(service, true);
    std::vector<Value> arguments(programArguments.begin(), programArguments.end());
    return Dictionary {
        {"Label", label},
        {"LaunchOnlyOnce", launchOnlyOnce},
        {"MachServices", std::move(services)},
        {"RunAtLoad", runAtLoad},
        {"ProgramArguments", Array(std::move(arguments))},
    };
}

Result<LaunchJob> LaunchJob::fromPropertyList(const Value& plist)
{
    if (!plist.dictionary())
        return badJob("job");
    LaunchJob job;
    auto label = boundedString(plist.find("Label"), kMaxName);
    if (!label)
        return badJob("Label");
    job.label = *label;
    // Both flags are optional and stay false when absent, but a present value that is not a
    // boolean rejects the whole job.
    for (auto [key, flag] : {std::pair {"LaunchOnlyOnce", &job.launchOnlyOnce}, std::pair {"RunAtLoad", &job.runAtLoad}}) {
        if (const Value* value = plist.find(key)) {
            if (!value->boolean())
                return badJob(key);
            *flag = *value->boolean();
        }
    }
    if (const Value* services = plist.find("MachServices")) {
        // Services share the limit of 64 with the arguments, and disabled ones count towards it.
        if (!services->dictionary() || services->count() > kMaxArguments)
            return badJob("MachServices");
        for (const auto& [name, enabled] : *services->dictionary()) {
            auto service = boundedString(&name, kMaxName);
            if (!service)
                return badJob("MachServices");
            // A service marked false, or with a value that does not read as a boolean, is dropped
            // without an error; its name must still be valid.
            if (enabled.boolValue().value_or(false))
                job.machServices.push_back(*service);
        }
    }
    const Value* arguments = plist.find("ProgramArguments");
    if (!arguments || !arguments->array() || arguments->count() == 0 || arguments->count() > kMaxArguments)
        return badJob("ProgramArguments");
    for (const Value& argument : *arguments->array()) {
        // An empty argument is accepted here; the check after the loop demands more of the first
        // one, which is the program's path.
        if (!argument.string() || argument.string()->size() > kMaxArgument)
            return badJob("ProgramArguments");
        job.programArguments.push_back(*argument.string());
    }
    if (job.programArguments.front().empty() || job.programArguments.front().front() != '/')
        return badJob("ProgramArguments");
    return job;
}

Result<LaunchJob> LaunchJob::fromPropertyListFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return launcherError(kLauncherNoSuchJob, foundation::format("%s: no such file", path.c_str()));
    std::string bytes;
    // Asks for one byte more than the limit, so an oversized file shows: it yields 65537 bytes,
    // which fromPropertyListData() refuses, where a read of 65536 would pass a cut-off file on to
    // the parser.
    bytes.resize(kMaxFileSize + 1);
    file.read(bytes.data(), std::streamsize(bytes.size()));
    bytes.resize(size_t(file.gcount()));
    return fromPropertyListData(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

Result<LaunchJob> LaunchJob::fromPropertyListData(std::span<const uint8_t> bytes)
{
    if (bytes.size() > kMaxFileSize)
        return badJob("job file size");
    auto plist = foundation::PropertyList::read(bytes);
    if (!plist)
        return badJob("job file");
    return fromPropertyList(*plist);
}

Result<LaunchTable> LaunchTable::fromData(std::span<const uint8_t> bytes)
{
    if (bytes.size() > kMaxFileSize)
        return badJob("job table size");
    LaunchTable table;
    // An empty file counts as a table without jobs, not as a damaged one.
    if (bytes.empty())
        return table;
    auto plist = foundation::PropertyList::read(bytes);
    if (!plist || !plist->dictionary() || plist->count() > kMaxJobs)
        return badJob("job table");
    for (const auto& [label, description] : *plist->dictionary()) {
        auto job = LaunchJob::fromPropertyList(description);
        // The key must repeat the job's own Label. Look-ups and removals go by the key while
        // messages and new entries use the label, so the two may not differ.
        if (!job || !label.string() || *label.string() != job->label)
            return badJob("job table entry");
        LaunchTableEntry entry {*job, {}, false};
        if (const Value* process = description.find("Process")) {
            auto pid = process->integerValue();
            // Zero and negative numbers are refused because kill() and waitpid() take them for
            // process groups, not for one process. The upper bound keeps the cast to pid_t exact.
            if (!pid || *pid <= 0 || *pid > std::numeric_limits<pid_t>::max())
                return badJob("job table entry");
            entry.process = pid_t(*pid);
        }
        if (const Value* ran = description.find("Ran")) {
            if (!ran->boolean())
                return badJob("job table entry");
            entry.ran = *ran->boolean();
        }
        table.jobs.emplace(job->label, std::move(entry));
    }
    return table;
}

// Each entry is the job's own property list with two more keys. fromPropertyList() ignores those
// two, so fromData() can hand it the same dictionary and then read them itself.
Result<foundation::Data> LaunchTable::data() const
{
    Dictionary entries;
    for (const auto& [label, entry] : jobs) {
        Dictionary description = *entry.job.propertyList().dictionary();
        // The key is left out for a job that was never started; fromData() would refuse a 0 in its
        // place.
        if (entry.process)
            description.set("Process", int64_t(*entry.process));
        description.set("Ran", entry.ran);
        entries.set(label, std::move(description));
    }
    return foundation::PropertyList::write(Value(std::move(entries)), foundation::PropertyListFormat::XML);
}

// The in-process lock, and for the shared domain the bootstrap directory,
// opened once and checked, with the table file's lock in it, for the length
// of one read-change-write of the table: the table read and the one written
// are both in that directory, whatever its name comes to mean meanwhile.
class Launcher::TableLock {
public:
    // The mutex is taken before the file lock, so threads sharing this Launcher queue on the mutex
    // first. It is not recursive: a thread holding a TableLock must not lock m_lock again or make
    // a second TableLock for the same object.
    explicit TableLock(const Launcher& launcher) : m_guard(launcher.m_lock)
    {
        if (!launcher.m_shared)
            return;
        auto folder = mach::openBootstrapDirectory();
        if (!folder) {
            // A constructor cannot return an error, so the reason is kept and load() and store()
            // report it when they find no directory.
            m_problem = folder.error().message;
            return;
        }
        m_folder = std::move(*folder);
        // The lock sits in a file of its own because a write replaces the table file, and a lock
        // on the replaced file would no longer keep others out. O_CLOEXEC matters since jobs are
        // spawned while the lock is held: a program inheriting the descriptor would keep the file
        // locked after this process closed it.
        m_fd = openat(m_folder.fd.get(), (std::string(kTableName) + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        while (m_fd >= 0 && flock(m_fd, LOCK_EX) != 0 && errno == EINTR) { }
    }
    ~TableLock()
    {
        // Closing the descriptor gives up the file lock. This body runs before the members are
        // destroyed, and m_guard, declared first, goes last, so the mutex is released after the
        // file lock.
        if (m_fd >= 0)
            close(m_fd);
    }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;

    static constexpr const char* kTableName = ".launchd-system.plist";

    // The directory the table is in, or -1 with the reason in problem().
    int directory() const { return m_folder.fd ? m_folder.fd.get() : -1; }
    const std::string& problem() const { return m_problem; }

private:
    std::unique_lock<std::mutex> m_guard;
    mach::BootstrapFolder m_folder;
    std::string m_problem;
    int m_fd = -1;
};

Launcher& Launcher::system()
{
    static Launcher launcher {Shared {}};
    return launcher;
}

std::string Launcher::sharedTablePath()
{
    const std::string directory = mach::bootstrapDirectory();
    // An empty directory stays an empty result; joining it would name a file in the root
    // directory.
    return directory.empty() ? std::string() : directory + "/" + TableLock::kTableName;
}

Result<LaunchTable> Launcher::load(const TableLock& lock) const
{
    // The caller gets a copy, so its changes to a private domain count only once store() puts them
    // back, just as with the file.
    if (!m_shared)
        return m_table;
    if (lock.directory() < 0)
        return launcherError(kLauncherBadJob, "no bootstrap directory for the job table: " + lock.problem());
    // O_NONBLOCK keeps the open from hanging if a FIFO has the table's name; the check for a
    // regular file then rejects it.
    const int fd = openat(lock.directory(), TableLock::kTableName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // A link at the table's name is never read through; the next write replaces it.
    if (fd < 0 && (errno == ENOENT || errno == ELOOP))
        return LaunchTable {};
    struct stat status;
    // The checks are made on the open descriptor, not on the name, so they hold for the very file
    // that is read below.
    if (fd < 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid()) {
        if (fd >= 0)
            close(fd);
        return launcherError(kLauncherBadJob, "the job table is not a file of this user's");
    }
    // The extra byte lets fromData() see that a file is over the limit, instead of parsing its
    // first part.
    std::string bytes(LaunchTable::kMaxFileSize + 1, '\0');
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    close(fd);
    bytes.resize(got);
    return LaunchTable::fromData(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

Result<void> Launcher::store(const TableLock& lock, const LaunchTable& table)
{
    if (!m_shared) {
        m_table = table;
        return {};
    }
    // The table is encoded before anything is written, so a failure here leaves the stored one as
    // it was.
    auto bytes = table.data();
    if (!bytes)
        return bytes.error();
    if (lock.directory() < 0)
        return launcherError(kLauncherBadJob, "no bootstrap directory for the job table: " + lock.problem());
    if (auto written = writeFileAtomicallyAt(lock.directory(), TableLock::kTableName, bytes->bytes()); !written)
        return launcherError(kLauncherBadJob, written.error().message);
    return {};
}

Result<void> Launcher::submit(const LaunchJob& job, const Authorization* authorization)
{
    if (!mayChangeDomain(authorization))
        return launcherError(kLauncherNotAuthorized, "not authorized");
    if (job.label.empty() || job.programArguments.empty())
        return badJob("job");
    pid_t started = 0;
    {
        // The inner block ends the lock before the wait below. That wait can take seconds, and
        // other processes, the started program among them, may need the table meanwhile.
        TableLock lock(*this);
        auto table = load(lock);
        if (!table)
            return table.error();
        // try_emplace leaves an existing entry untouched, so a second job with the same label is
        // refused and the first keeps its process and its run state.
        auto [position, added] = table->jobs.try_emplace(job.label, LaunchTableEntry {job, {}, false});
        if (!added)
            return launcherError(kLauncherBadJob, foundation::format("%s: job exists", job.label.c_str()));
        if (job.runAtLoad) {
            // The start changes the entry in the loaded table, so one store() records the job
            // together with its process. If the start fails, nothing is stored and the label stays
            // free.
            auto process = startLocked(position->second);
            if (!process)
                return process.error();
            started = *process;
        }
        if (auto stored = store(lock, *table); !stored)
            return stored;
    }
    // Services are waited for one after another, each with its own limit: three that never appear
    // can take 30 seconds while the program runs. A service that does not appear does not fail the
    // submission.
    for (const auto& service : job.machServices) {
        if (started)
            waitUntilServed(service, started);
    }
    return {};
}

Result<void> Launcher::remove(const std::string& label, const Authorization* authorization)
{
    if (!mayChangeDomain(authorization))
        return launcherError(kLauncherNotAuthorized, "not authorized");
    TableLock lock(*this);
    auto table = load(lock);
    if (!table)
        return table.error();
    // Only the table entry goes; a process the job already has is not signalled here.
    if (table->jobs.erase(label) == 0)
        return launcherError(kLauncherNoSuchJob, foundation::format("%s: no such job", label.c_str()));
    return store(lock, *table);
}

std::optional<LaunchJob> Launcher::job(const std::string& label) const
{
    TableLock lock(*this);
    auto table = load(lock);
    // A table that cannot be loaded looks the same to the caller as an unknown label.
    if (!table)
        return std::nullopt;
    auto found = table->jobs.find(label);
    if (found == table->jobs.end())
        return std::nullopt;
    return found->second.job;
}

Result<pid_t> Launcher::connect(const std::string& service)
{
    pid_t process = 0;
    {
        TableLock lock(*this);
        auto table = load(lock);
        if (!table)
            return table.error();
        // The map is ordered by label, so when two jobs offer the same service the one whose label
        // sorts first answers.
        auto found = std::find_if(table->jobs.begin(), table->jobs.end(), [&](const auto& item) {
            const auto& services = item.second.job.machServices;
            return std::find(services.begin(), services.end(), service) != services.end();
        });
        if (found == table->jobs.end())
            return launcherError(kLauncherNoSuchService, foundation::format("%s: no such service", service.c_str()));
        LaunchTableEntry& entry = found->second;
        // A job already running is answered at once, with no write and no wait. If its recorded
        // process has ended, control falls through to a new start, which startLocked() refuses for
        // a run-once job that has run.
        if (entry.process && runs(*entry.process))
            return *entry.process;
        auto started = startLocked(entry);
        if (!started)
            return started;
        process = *started;
        if (auto stored = store(lock, *table); !stored)
            return stored.error();
    }
    // The wait reports no result: the pid is returned even if the program ended or the time ran
    // out, so it does not prove that the service answers.
    waitUntilServed(service, process);
    return process;
}

// Call with a TableLock held: it reads m_spawner, which m_lock guards, and changes an entry of the
// caller's loaded table, which the caller must then store.
Result<pid_t> Launcher::startLocked(LaunchTableEntry& entry)
{
    if (entry.ran && entry.job.launchOnlyOnce)
        return launcherError(kLauncherAlreadyRan, foundation::format("%s: ran once", entry.job.label.c_str()));
    auto process = m_spawner(entry.job);
    if (!process)
        return process.error();
    // Set only after a successful spawn, so a run-once job whose program could not be started may
    // be tried again.
    entry.ran = true;
    entry.process = *process;
    return *process;
}

bool Launcher::runs(pid_t process) const
{
    // A domain of its own keeps its (often made-up) processes for the job's life.
    if (!m_shared)
        return true;
    // A program this process started and that ended is reaped here, so it does not pass for running.
    (void)waitpid(process, nullptr, WNOHANG);
    // Signal 0 delivers nothing and only tests for existence. EPERM means that the process exists
    // but belongs to another user, so it counts as running.
    return kill(process, 0) == 0 || errno == EPERM;
}

void Launcher::waitUntilServed(const std::string& service, pid_t process) const
{
    if (!m_shared)
        return;
    const auto deadline = std::chrono::steady_clock::now() + kServiceStartLimit;
    // runs() is asked on each round, so a program that ends during its start stops the wait early
    // rather than using up the ten seconds.
    while (runs(process) && std::chrono::steady_clock::now() < deadline) {
        mach::PortName port = mach::MACH_PORT_NULL;
        // Only the answer matters, so the port that a successful look-up gives is released
        // straight away.
        if (mach::bootstrapLookUp(service, &port) == mach::BOOTSTRAP_SUCCESS) {
            (void)mach::deallocate(port);
            return;
        }
        // A real process, not a timer: the virtual clock has no say in how soon it serves.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

Result<void> Launcher::bootstrap(const std::string& plistPath, const Authorization* authorization)
{
    auto job = LaunchJob::fromPropertyListFile(plistPath);
    if (!job)
        return job.error();
    return submit(*job, authorization);
}

// The file must be a valid job, but only its label is used: the job stored under that label is
// removed even if its other keys differ from the file's.
Result<void> Launcher::bootout(const std::string& plistPath, const Authorization* authorization)
{
    auto job = LaunchJob::fromPropertyListFile(plistPath);
    if (!job)
        return job.error();
    return remove(job->label, authorization);
}

std::vector<std::string> Launcher::launchctl(const std::vector<std::string>& arguments)
{
    // The command name itself is not part of the arguments: a valid call is "bootstrap", "system"
    // and a path, three in all.
    if (arguments.size() != 3 || arguments[1] != "system" || (arguments[0] != "bootstrap" && arguments[0] != "bootout"))
        return {"Usage: launchctl bootstrap|bootout system <plist>"};
    // No authorization is passed, so this route works only for a real user of root.
    auto done = arguments[0] == "bootstrap" ? bootstrap(arguments[2], nullptr) : bootout(arguments[2], nullptr);
    if (!done)
        return {foundation::format("%s failed: %s", arguments[0].c_str(), done.error().message.c_str())};
    return {};
}

long Launcher::loginItemStatus(const std::string& plistPath) const
{
    // The plain mutex is enough here: these statuses live in this object's memory, even for the
    // shared domain, and never reach the table file.
    std::lock_guard guard(m_lock);
    auto found = m_loginItemStatus.find(plistPath);
    return found == m_loginItemStatus.end() ? 0 : found->second;
}

void Launcher::setLoginItemStatus(const std::string& plistPath, long status)
{
    std::lock_guard guard(m_lock);
    m_loginItemStatus[plistPath] = status;
}

void Launcher::setSpawner(Spawner spawner)
{
    std::lock_guard guard(m_lock);
    // An empty function would throw when called, so it restores the default spawner instead.
    m_spawner = spawner ? std::move(spawner) : Spawner(spawnProgram);
}

void Launcher::reset()
{
    {
        // The block must end before the guard below is taken: TableLock holds m_lock, and locking
        // it twice in one thread would deadlock.
        TableLock lock(*this);
        (void)store(lock, LaunchTable {});
    }
    std::lock_guard guard(m_lock);
    m_loginItemStatus.clear();
    m_spawner = spawnProgram;
}

Result<pid_t> Launcher::spawnProgram(const LaunchJob& job)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Just standard input is redirected; standard output and error stay those of the starting
    // process.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, "/");
    std::vector<char*> argv;
    // The pointers lead into the job's own strings, which outlive the call; posix_spawn does not
    // write to them despite the non-const type.
    for (const auto& argument : job.programArguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // The job lives in this process's system root and bootstrap namespace, not the machine's.
    std::string root = "TONARA_SYSTEM_ROOT=" + SystemRoot::current();
    // This list replaces the starter's environment rather than adding to it, so variables such as
    // PATH and HOME do not reach the job. It holds pointers, so root must live until the spawn
    // returns.
    std::vector<char*> environment {root.data()};
    // The job's name service, and so its domain, is the one its starter uses, however that was found.
    std::string bootstrap;
    // The string is declared outside the block because the environment keeps a pointer into it; a
    // local one would be gone by the time of the spawn.
    if (const std::string directory = mach::bootstrapDirectory(); !directory.empty()) {
        bootstrap = "TONARA_BOOTSTRAP_DIR=" + directory;
        environment.push_back(bootstrap.data());
    }
    environment.push_back(nullptr);
    pid_t process = 0;
    // posix_spawn returns the error number instead of setting errno. It takes argv[0] as a path
    // and does not search PATH, which suits the absolute path that fromPropertyList() demands.
    int failed = posix_spawn(&process, argv[0], &actions, nullptr, argv.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed)
        return launcherError(kLauncherSpawnFailed, foundation::format("%s: spawn failed", job.programArguments.front().c_str()));
    return process;
}

} // namespace platform::system
