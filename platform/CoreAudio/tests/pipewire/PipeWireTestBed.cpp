// PipeWireTestBed: starting, watching and ending the bed's processes.
#include "PipeWireTestBed.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string_view>
#include <thread>
#include <utility>

// Runs a private session bus, PipeWire server and session manager in a scratch folder, and starts
// test programs against them. Start-up goes folder, configuration, bus, server, session manager,
// each waited for before the next; the destructor ends them in reverse and removes the folder.
// Children are forked in spawn() with the variables from environment(), and are ended through
// end() or killed outright. The pids of long-lived children sit in members guarded by m_lock and
// are taken out under it before being signalled, so two threads do not both signal and reap one
// child.
extern char** environ;

namespace platform::coreaudio::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Waits for `ready`, polling: these are other processes' start-ups, with nothing to be told by.
template <typename Ready>
bool waitFor(Ready ready, std::chrono::milliseconds deadline)
{
    // The deadline is looked at after a failed try, so `ready` runs at least once, and a slow
    // `ready` can overrun the deadline by its own length.
    const auto until = Clock::now() + deadline;
    while (!ready()) {
        if (Clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string nullNode(const std::string& name, const std::string& description, const std::string& mediaClass, const std::string& positions,
    const std::string& properties = {})
{
    // The text goes to pw-cli as one argument, with nothing escaped, so a double quote in name or
    // description would end the string early. object.linger keeps the node after the pw-cli that
    // made it has exited. Positions "FL FR" become audio.position=[ FL FR ].
    return "{ factory.name=support.null-audio-sink node.name=\"" + name + "\" node.description=\"" + description + "\" media.class=" + mediaClass
        + " object.linger=true audio.position=[ " + positions + " ] monitor.channel-volumes=true " + properties + " }";
}

} // namespace

// Returns the missing names separated by spaces, or an empty string when all are found. An unset
// PATH counts as empty, so all are then reported.
std::string PipeWireTestBed::missingPrograms()
{
    const char* path = std::getenv("PATH");
    std::string missing;
    for (const char* program : {"dbus-daemon", "pipewire", "wireplumber", "pw-cli", "pw-link", "pw-metadata"}) {
        bool found = false;
        std::string_view folders = path ? path : "";
        while (!found && !folders.empty()) {
            // With "/usr/bin:/bin" the first pass tries /usr/bin and leaves "/bin"; the second
            // finds no colon, tries /bin and leaves nothing, which ends the loop. Empty entries,
            // as in "a::b", are skipped.
            const size_t colon = folders.find(':');
            const std::string folder(folders.substr(0, colon));
            folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
            found = !folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0;
        }
        if (!found)
            missing += (missing.empty() ? "" : " ") + std::string(program);
    }
    return missing;
}

// On failure returns null with the reason in `why`; dropping `bed` then runs the destructor, which
// ends whatever had been started.
std::unique_ptr<PipeWireTestBed> PipeWireTestBed::start(std::string& why)
{
    std::unique_ptr<PipeWireTestBed> bed(new PipeWireTestBed);
    const char* scratch = std::getenv("TMPDIR");
    std::string pattern = std::string(scratch && *scratch ? scratch : "/tmp") + "/tonara-pipewire.XXXXXX";
    if (!mkdtemp(pattern.data())) {
        why = std::string("no scratch folder: ") + std::strerror(errno);
        return nullptr;
    }
    bed->m_folder = pattern;
    for (const char* folder : {"/run", "/state", "/config", "/config/pipewire", "/config/pipewire/pipewire.conf.d", "/data"})
        mkdir((bed->m_folder + folder).c_str(), 0700);
    // Two rates the graph may run at, so a rate set through the HAL can be taken.
    {
        // The stream's scope ends before the server is spawned, so the file is closed and complete
        // when pipewire reads it.
        std::ofstream rates(bed->m_folder + "/config/pipewire/pipewire.conf.d/rates.conf");
        rates << "context.properties = { default.clock.allowed-rates = [ 44100 48000 ] }\n";
        if (!rates) {
            why = "cannot write the server's configuration";
            return nullptr;
        }
    }
    if (const char* runtime = std::getenv("PIPEWIRE_RUNTIME_DIR")) {
        bed->m_hadRuntime = true;
        bed->m_previousRuntime = runtime;
    }
    // This changes the test process itself, so PipeWire clients inside it reach the bed's server;
    // children get the same value from environment().
    setenv("PIPEWIRE_RUNTIME_DIR", (bed->m_folder + "/run").c_str(), 1);

    // --nofork keeps the daemon in the spawned process, so the pid kept here is the one to signal
    // and wait for.
    const pid_t bus = bed->spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + bed->m_folder + "/run/bus"});
    {
        std::lock_guard lock(bed->m_lock);
        bed->m_bus = bus;
    }
    const std::string socket = bed->m_folder + "/run/bus";
    if (bus < 0 || !waitFor([&] { return access(socket.c_str(), F_OK) == 0; }, std::chrono::seconds(10))) {
        why = "the session bus did not start";
        return nullptr;
    }
    if (!bed->startServer(why))
        return nullptr;
    return bed;
}

// Needs the bus running and no old socket file in the run folder: a leftover one would satisfy the
// wait below at once. Pids are stored before each wait, so a server that fails to come up is still
// ended by the destructor.
bool PipeWireTestBed::startServer(std::string& why)
{
    const std::string socket = m_folder + "/run/pipewire-0";
    const pid_t server = spawn({"pipewire"});
    {
        std::lock_guard lock(m_lock);
        m_server = server;
    }
    if (server < 0 || !waitFor([&] { return access(socket.c_str(), F_OK) == 0; }, std::chrono::seconds(10))) {
        why = "pipewire did not start";
        return false;
    }
    const pid_t sessionManager = spawn({"wireplumber"});
    {
        std::lock_guard lock(m_lock);
        m_sessionManager = sessionManager;
    }
    // The session manager is up once it keeps the default metadata.
    auto ready = [&] {
        // A failed or timed-out pw-cli counts as not ready yet and is tried again until the 15
        // seconds are over.
        auto listed = run({"pw-cli", "ls", "Metadata"}, std::chrono::seconds(5));
        return listed && listed->find("metadata.name = \"default\"") != std::string::npos;
    };
    if (sessionManager < 0 || !waitFor(ready, std::chrono::seconds(15))) {
        why = "wireplumber did not start";
        return false;
    }
    return true;
}

PipeWireTestBed::~PipeWireTestBed()
{
    std::vector<pid_t> players;
    {
        std::lock_guard lock(m_lock);
        // The list is emptied under the lock but ended outside it, as end() may wait five seconds
        // for each player.
        players.swap(m_players);
    }
    for (pid_t player : players)
        end(player);
    // Clients go before what they depend on: session manager, then server, then bus.
    end(forget(m_sessionManager));
    end(forget(m_server));
    end(forget(m_bus));
    if (m_hadRuntime)
        setenv("PIPEWIRE_RUNTIME_DIR", m_previousRuntime.c_str(), 1);
    else
        unsetenv("PIPEWIRE_RUNTIME_DIR");
    std::error_code ignored;
    // The folder is removed after its users have ended. The error code overload keeps a failed
    // removal from throwing out of the destructor; the name is empty if no folder was made.
    if (!m_folder.empty())
        std::filesystem::remove_all(m_folder, ignored);
}

std::vector<std::string> PipeWireTestBed::environment() const
{
    // Old entries are dropped rather than followed by new ones, since a lookup would find the
    // first of two. PIPEWIRE_REMOTE is dropped with no replacement, so a remote set outside cannot
    // lead children away from the bed.
    std::vector<std::string> variables;
    // Without the test's own bootstrap folder, the bed's processes serve their names below its runtime folder.
    for (char** variable = environ; *variable; ++variable) {
        const std::string_view entry = *variable;
        for (const char* replaced : {"XDG_RUNTIME_DIR=", "PIPEWIRE_RUNTIME_DIR=", "XDG_STATE_HOME=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME=",
                 "DBUS_SESSION_BUS_ADDRESS=", "PIPEWIRE_REMOTE=", "HOME=", "TONARA_BOOTSTRAP_DIR="}) {
            // The names include the "=", so "HOME=" does not also drop a variable such as
            // HOMEPAGE.
            if (entry.starts_with(replaced))
                goto skip;
        }
        variables.emplace_back(entry);
    skip:;
    }
    variables.push_back("HOME=" + m_folder);
    variables.push_back("XDG_RUNTIME_DIR=" + m_folder + "/run");
    variables.push_back("PIPEWIRE_RUNTIME_DIR=" + m_folder + "/run");
    variables.push_back("XDG_STATE_HOME=" + m_folder + "/state");
    variables.push_back("XDG_CONFIG_HOME=" + m_folder + "/config");
    variables.push_back("XDG_DATA_HOME=" + m_folder + "/data");
    variables.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + m_folder + "/run/bus");
    return variables;
}

// Returns the child's pid, or -1 if the fork failed. A program that cannot be executed still gives
// a pid and shows up later as exit status 127. A negative `output` or `input` means /dev/null.
pid_t PipeWireTestBed::spawn(const std::vector<std::string>& arguments, int output, int input, bool withErrors)
{
    // Everything the child needs is made before the fork: after it, only calls safe in a forked child.
    std::vector<std::string> variables = environment();
    // argv and envp hold pointers into `arguments` and `variables`, so neither may change between
    // here and the exec.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    // The child leads a group of its own, with its pid as the group's number, so kill(-pid) also
    // reaches what it starts.
    setpgid(0, 0);
    // The kernel sends this signal when the thread that forked ends, not just the process, so a
    // lasting child must be spawned from a thread that outlives it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no signal will come; the changed parent pid
    // reveals that, and the child leaves by itself.
    if (getppid() != parent)
        _exit(127);
    const int null = open("/dev/null", O_RDWR);
    // dup2 makes copies without the close-on-exec flag, so 0, 1 and 2 survive the exec while the
    // pipe ends they came from close.
    dup2(input >= 0 ? input : null, 0);
    dup2(output >= 0 ? output : null, 1);
    dup2(withErrors && output >= 0 ? output : null, 2);
    // Returns only on failure. _exit is used because exit would run the parent's handlers and
    // flush its copied buffers.
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
}

void PipeWireTestBed::end(pid_t pid)
{
    // Guards the calls below: kill with 0 would signal the test's own group, and with -1 every
    // process it may signal.
    if (pid <= 0)
        return;
    // Both calls are needed: the group does not exist until the child has run setpgid, so a very
    // young child is reached by its pid alone.
    kill(-pid, SIGTERM);
    kill(pid, SIGTERM);
    const auto until = Clock::now() + std::chrono::seconds(5);
    int status = 0;
    // 0 means still running. The pid means it has been reaped, and -1 that there is nothing to
    // wait for; both end the loop.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > until) {
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Whatever the group left behind goes too.
    kill(-pid, SIGKILL);
}

// Gives the output only if the program exits with status 0 in time; an empty string is a success
// that printed nothing. Exec failure, death by signal and timeout all give nullopt.
std::optional<std::string> PipeWireTestBed::run(const std::vector<std::string>& arguments, std::chrono::milliseconds deadline,
    const std::string& input, bool withErrors)
{
    int pipe[2];
    int given[2];
    // Close-on-exec matters for the ends the child does not use: a child holding the write end of
    // its own input would never see it end.
    if (pipe2(pipe, O_CLOEXEC) != 0)
        return std::nullopt;
    if (pipe2(given, O_CLOEXEC) != 0) {
        close(pipe[0]);
        close(pipe[1]);
        return std::nullopt;
    }
    const pid_t pid = spawn(arguments, pipe[1], given[0], withErrors);
    // With the parent's copy closed, the read below reports the end of output once the child's
    // side has closed it too.
    close(pipe[1]);
    close(given[0]);
    // Small enough for the pipe's buffer: written whole before the output is read.
    if (!input.empty())
        (void)!write(given[1], input.data(), input.size());
    close(given[1]);
    if (pid < 0) {
        close(pipe[0]);
        return std::nullopt;
    }
    std::string output;
    const auto until = Clock::now() + deadline;
    bool timedOut = false;
    for (;;) {
        // The time left is worked out anew on each pass, so output in small pieces cannot stretch
        // the deadline, and an interrupted poll just comes back here.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd reading {pipe[0], POLLIN, 0};
        if (poll(&reading, 1, int(left)) <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = read(pipe[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        output.append(buffer, size_t(got));
    }
    close(pipe[0]);
    if (timedOut) {
        end(pid);
        return std::nullopt;
    }
    int status = 0;
    // A program may close its output before it exits, so the exit gets five seconds of its own,
    // beyond `deadline`.
    const auto exitUntil = Clock::now() + std::chrono::seconds(5);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > exitUntil) {
            end(pid);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return output;
}

pid_t PipeWireTestBed::clientPid(const std::string& application)
{
    auto listed = run({"pw-cli", "ls", "Client"});
    if (!listed)
        return -1;
    // Matches a pid line, then at most eight "key = value" lines, then the wanted
    // application.name. A line of another form in between breaks the match, which keeps a pid from
    // being paired with a later object's name.
    std::regex entry("pipewire.sec.pid = \"([0-9]+)\"\n(?:[ \t]+[a-z.]+ = [^\n]*\n){0,8}?[ \t]+application.name = \"" + application + "\"");
    std::smatch match;
    return std::regex_search(*listed, match, entry) ? pid_t(std::stoi(match[1].str())) : -1;
}

bool PipeWireTestBed::createSink(const std::string& name, const std::string& description, const std::string& positions, const std::string& properties)
{
    return run({"pw-cli", "create-node", "adapter", nullNode(name, description, "Audio/Sink", positions, properties)}).has_value();
}

bool PipeWireTestBed::createSource(const std::string& name, const std::string& description, const std::string& positions)
{
    return run({"pw-cli", "create-node", "adapter", nullNode(name, description, "Audio/Source/Virtual", positions)}).has_value();
}

pid_t PipeWireTestBed::startPlayer(const std::vector<std::string>& arguments)
{
    std::vector<std::string> command {TONARA_PIPEWIRE_TEST_PLAYER};
    // Each application a program of its own name, as on a desktop: the daemon
    // stand-in tells a pid's application by its program's name.
    auto named = std::find(arguments.begin(), arguments.end(), "--app-id");
    // An --app-id with no value after it leaves the player under its own path.
    if (named != arguments.end() && named + 1 != arguments.end()) {
        mkdir((m_folder + "/programs").c_str(), 0700);
        const std::string program = m_folder + "/programs/" + *(named + 1);
        // EEXIST is fine: a second player with the same id reuses the link. On other errors the
        // player starts by its real path.
        if (symlink(TONARA_PIPEWIRE_TEST_PLAYER, program.c_str()) == 0 || errno == EEXIST)
            command.front() = program;
    }
    command.insert(command.end(), arguments.begin(), arguments.end());
    const pid_t pid = spawn(command);
    if (pid > 0) {
        std::lock_guard lock(m_lock);
        m_players.push_back(pid);
    }
    return pid;
}

// Runs the arguments as they stand, with no player program put in front. The pid joins m_players,
// so stopPlayer() and the destructor treat it like a player.
pid_t PipeWireTestBed::startQuiet(const std::vector<std::string>& arguments)
{
    const pid_t pid = spawn(arguments);
    if (pid > 0) {
        std::lock_guard lock(m_lock);
        m_players.push_back(pid);
    }
    return pid;
}

// On success the caller owns `output`, and `*input` if asked for, and must close them; the child's
// input ends when the caller closes `*input`. On failure returns -1 and leaves both untouched.
pid_t PipeWireTestBed::startReading(const std::vector<std::string>& arguments, int& output, int* input, bool withErrors)
{
    int pipe[2];
    // Stays -1 when no input is wanted, which makes spawn() use /dev/null and the closes below
    // skip it.
    int given[2] = {-1, -1};
    if (pipe2(pipe, O_CLOEXEC) != 0)
        return -1;
    if (input && pipe2(given, O_CLOEXEC) != 0) {
        close(pipe[0]);
        close(pipe[1]);
        return -1;
    }
    const pid_t pid = spawn(arguments, pipe[1], given[0], withErrors);
    close(pipe[1]);
    if (given[0] >= 0)
        close(given[0]);
    if (pid < 0) {
        close(pipe[0]);
        if (given[1] >= 0)
            close(given[1]);
        return -1;
    }
    if (input)
        *input = given[1];
    {
        std::lock_guard lock(m_lock);
        m_players.push_back(pid);
    }
    output = pipe[0];
    return pid;
}

void PipeWireTestBed::stopPlayer(pid_t player)
{
    {
        std::lock_guard lock(m_lock);
        // A pid not in the list, such as one already stopped, is left alone: once reaped, its
        // number may belong to another process.
        if (std::erase(m_players, player) == 0)
            return;
    }
    end(player);
}

pid_t PipeWireTestBed::forget(pid_t& pid)
{
    std::lock_guard lock(m_lock);
    // Leaves -1 behind, so a second caller gets a value that end() ignores.
    return std::exchange(pid, -1);
}

// Uses SIGKILL at once, with no time to shut down. The folder and environment stay for the
// destructor, which then finds no pids left to end.
void PipeWireTestBed::killEverything()
{
    std::vector<pid_t> processes;
    {
        std::lock_guard lock(m_lock);
        processes.swap(m_players);
        for (pid_t* pid : {&m_sessionManager, &m_server, &m_bus})
            processes.push_back(std::exchange(*pid, -1));
    }
    for (pid_t pid : processes) {
        if (pid > 0) {
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
        }
    }
}

// The bus and the players keep running, so a test can watch clients lose their server.
void PipeWireTestBed::killServer()
{
    for (pid_t* listed : {&m_sessionManager, &m_server}) {
        if (const pid_t pid = forget(*listed); pid > 0) {
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
        }
    }
    std::error_code ignored;
    // A killed server cannot remove its socket, and startServer() takes that file as the sign that
    // the server is up.
    std::filesystem::remove(m_folder + "/run/pipewire-0", ignored);
    std::filesystem::remove(m_folder + "/run/pipewire-0.lock", ignored);
}

// Call killServer() first: startServer() overwrites both stored pids, and the old processes could
// then no longer be ended.
bool PipeWireTestBed::restartServer(std::string& why)
{
    return startServer(why);
}

// Returns what was read, whether `done` was met or the deadline, end of input or an error came
// first, so the caller has to check the text. `done` is asked once before reading, with an empty
// string.
std::string readUntil(int from, const std::function<bool(const std::string& said)>& done, std::chrono::milliseconds deadline)
{
    std::string said;
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!done(said)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        pollfd reading {from, POLLIN, 0};
        if (left <= 0 || poll(&reading, 1, int(left)) <= 0)
            break;
        char buffer[256];
        // One read may take bytes beyond what `done` waited for; they are returned too and are
        // gone from `from` for a later call.
        const ssize_t got = read(from, buffer, sizeof buffer);
        if (got <= 0)
            break;
        said.append(buffer, size_t(got));
    }
    return said;
}

std::string readUntil(int from, const std::string& wanted, std::chrono::milliseconds deadline)
{
    // The whole text so far is searched on each pass, so "ready" arriving as "rea" and "dy" is
    // still found.
    return readUntil(from, [&](const std::string& said) { return said.find(wanted) != std::string::npos; }, deadline);
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds deadline, std::chrono::milliseconds rest,
    const std::function<void()>& beforeEachLook)
{
    // With a deadline of 100 ms, a rest of 40 ms and quick looks, the condition is tried at about
    // 0, 40, 80 and 120 ms before giving up; the last look falls after the deadline.
    const auto until = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        if (beforeEachLook)
            beforeEachLook();
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(rest);
    }
}

} // namespace platform::coreaudio::testing
