// PipeWireTestBed: a PipeWire graph of a test's own, with no sound card, stopped however the test ends.
//
// A scratch folder (under $TMPDIR) holds the runtime folder, the state and
// configuration folders and the session bus of a private `dbus-daemon`, a
// `pipewire` (which drives the graph from its dummy driver) and a
// `wireplumber`. Every process it starts is a child of the test's thread
// that made the bed, in a process group of its own, and is killed by the
// kernel when that thread goes (PR_SET_PDEATHSIG), so a crashed test leaves
// none behind; the destructor ends them and removes the folder. The test
// process's $PIPEWIRE_RUNTIME_DIR points at the bed while it lives. Every
// wait has a deadline.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::coreaudio::testing {

class PipeWireTestBed {
public:
    // The programs the bed runs that this machine lacks (on $PATH), by name;
    // empty when it has them all. Tests skip without them, and fail when the
    // bed does not start although they are there.
    static std::string missingPrograms();
    // The bed with its server and session manager running, or why not.
    static std::unique_ptr<PipeWireTestBed> start(std::string& why);
    ~PipeWireTestBed();
    PipeWireTestBed(const PipeWireTestBed&) = delete;
    PipeWireTestBed& operator=(const PipeWireTestBed&) = delete;

    // A null sink or source (`support.null-audio-sink`) made with pw-cli;
    // `positions` as audio.position takes them ("FL FR"); `properties` more of
    // the node's ("node.group=cards": sinks of one group share a driver).
    bool createSink(const std::string& name, const std::string& description, const std::string& positions, const std::string& properties = {});
    bool createSource(const std::string& name, const std::string& description, const std::string& positions);

    // Starts the test player (player.cpp) on `target`, as a program named after its `--app-id` where it has one; its pid, or -1.
    pid_t startPlayer(const std::vector<std::string>& arguments);
    void stopPlayer(pid_t player);
    // Starts a program against the bed whose standard output (and error,
    // `withErrors`) the caller reads from `output`, and whose standard input it writes to
    // `input` when asked for (closing both); its pid, or -1. Ended with
    // stopPlayer, or by the bed.
    pid_t startReading(const std::vector<std::string>& arguments, int& output, int* input = nullptr, bool withErrors = true);
    // Starts a program against the bed whose output goes nowhere; its pid, or -1.
    pid_t startQuiet(const std::vector<std::string>& arguments);

    // Any thread: kills every process the bed keeps running (SIGKILL, their
    // groups too) and waits for them, for a program that must end at once from
    // another thread; the folder stays for the destructor or the caller.
    void killEverything();

    // Ends the server and session manager (as a crash would), and starts them again.
    void killServer();
    bool restartServer(std::string& why);

    // A program run against the bed, given `input` on its standard input: its
    // output (with its standard error after `withErrors`); nothing when it
    // failed or outlived `deadline`.
    std::optional<std::string> run(const std::vector<std::string>& arguments, std::chrono::milliseconds deadline = std::chrono::seconds(10),
        const std::string& input = {}, bool withErrors = false);
    // The pid of the PipeWire client whose application name is `application`
    // (a program's own name by default), as the server took it from its
    // socket; -1: none.
    pid_t clientPid(const std::string& application);
    // The environment a program run against the bed needs ("NAME=value").
    std::vector<std::string> environment() const;

private:
    PipeWireTestBed() = default;
    bool startServer(std::string& why);
    pid_t spawn(const std::vector<std::string>& arguments, int output = -1, int input = -1, bool withErrors = false);
    static void end(pid_t pid);
    // Takes `pid` off the bed's lists, so that killEverything() leaves it to the caller; the pid itself.
    pid_t forget(pid_t& pid);

    std::string m_folder;
    std::string m_previousRuntime;
    bool m_hadRuntime = false;
    // A pid leaves the lists before its process is reaped, so killEverything() never signals one the system gave back.
    mutable std::mutex m_lock;
    pid_t m_bus = -1;               // Guarded by m_lock, as the two below.
    pid_t m_server = -1;
    pid_t m_sessionManager = -1;
    std::vector<pid_t> m_players;   // Guarded by m_lock.
};

// Reads the pipe `from` until what it said is `done` (or holds `wanted`), or `deadline` has passed: what it said
// by then. For the programs the tests and benchmarks start and talk to.
std::string readUntil(int from, const std::function<bool(const std::string& said)>& done,
    std::chrono::milliseconds deadline = std::chrono::seconds(20));
std::string readUntil(int from, const std::string& wanted, std::chrono::milliseconds deadline = std::chrono::seconds(20));

// What a graph and the processes on it do in answer comes in their own time: looks at `condition` until it holds
// (true) or `deadline` has passed (false), running `beforeEachLook` first each time (a round trip to the graph, so
// that a look sees what the graph has done) and resting `rest` after each look that failed.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds deadline, std::chrono::milliseconds rest,
    const std::function<void()>& beforeEachLook = {});

} // namespace platform::coreaudio::testing
