// TNProxyPlayerProcess: one running proxy player helper, and the process-wide table of them by address.
#include "TNProxyPlayerProcess.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "HDXDevice.h"
#include "HDXDeviceCodable.h"
#include "TNGraphConfigFingerprint.h"
#include "TNGraphControlDebug.h"
#include "TNGraphIdentifiers.h"
#include "TNProxyPlayerLaunchConfig.h"
#include "VLAUBundle.h"
#include "platform/Dispatch/Queue.h"

using platform::dispatch::Duration;
using platform::dispatch::MonotonicClock;
using platform::dispatch::TimePoint;

namespace {

std::string namePiece(const HDXDevice& device)
{
    return graphIdentifierNamePiece(device.name());
}

// Hashes the device's reference, not its name, so two devices with the same name still get
// different ids.
std::string shortHash(const HDXDevice& device)
{
    return uidHash(device.reference().string());
}

// What the table remembers of an address between its helpers.
struct Relaunch {
    // Helpers that ended on their own in a row, the latest included; 0 until the first one ends.
    unsigned failures = 0;
    TimePoint notBefore{};
    // The ended helper this record has counted, logged and scheduled a retry for.
    uint64_t counted = 0;
};

// Both maps are keyed by proxyPlayerAddress. A relaunch record outlives the process entry it came
// from, which lets the delay grow from one helper to the next at the same address.
struct Table {
    std::map<std::string, std::shared_ptr<TNProxyPlayerProcess>> processes;
    std::map<std::string, Relaunch> relaunches;
};

// Update queue only; never destroyed, since helpers' handlers may still run at exit.
Table& table()
{
    static auto* made = new Table();
    return *made;
}

// Carries only the delayed handler calls from noteEnded. A handler therefore runs here and not on
// the update queue, and must move there before it touches the table.
const std::shared_ptr<platform::dispatch::Queue>& relaunchQueue()
{
    static auto* queue = new std::shared_ptr<platform::dispatch::Queue>(
        platform::dispatch::Queue::createSerial("TNProxyPlayerProcess.relaunch"));
    return *queue;
}

// The first failure waits the first delay and each further one twice as long, so the third waits
// four times as long. The loop stops once the maximum is reached, which keeps a high count from
// overflowing, and the final minimum trims the last doubling.
Duration delayAfter(unsigned failures)
{
    Duration delay = kTNProxyPlayerFirstRelaunchDelay;
    for (unsigned i = 1; i < failures && delay < kTNProxyPlayerMaxRelaunchDelay; ++i)
        delay *= 2;
    return std::min<Duration>(delay, kTNProxyPlayerMaxRelaunchDelay);
}

// Takes a raw wait status, not an exit code. The -1 that noteEnded passes when no status is known
// matches neither macro and reads "wait status -1".
std::string statusText(int status)
{
    if (WIFEXITED(status))
        return "status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status));
    return "wait status " + std::to_string(status);
}

// Rounded to whole milliseconds first, so 1.23456 s is logged as 1.235.
std::string secondsText(Duration duration)
{
    return TNGraphRateText(std::round(std::chrono::duration<double>(duration).count() * 1000) / 1000);
}

// The first look at a helper that ended on its own: counted, logged once, its relaunch held back.
void noteEnded(const std::string& address, const TNProxyPlayerProcess& ended, const TNProxyPlayerTerminationHandler& handler)
{
    Relaunch& relaunch = table().relaunches[address];
    // An ended helper stays in the table during its delay and is seen again on every update.
    // Comparing serials counts it once; without this each update would lengthen the delay and log
    // again.
    if (relaunch.counted == ended.serial())
        return;
    relaunch.counted = ended.serial();
    // The time of the first look stands for the time of the end, so both the run length and the
    // delay are measured from here.
    const TimePoint now = MonotonicClock::now();
    const Duration ran = now - ended.launched();
    // A healthy run resets the count to 1, not 0, because this end is itself a failure to wait
    // for. After two quick ends a third makes 3, while a long run before it brings the delay back
    // to the first step.
    relaunch.failures = ran >= kTNProxyPlayerHealthyRun ? 1 : relaunch.failures + 1;
    const Duration delay = delayAfter(relaunch.failures);
    relaunch.notBefore = now + delay;
    const int status = ended.process()->terminationStatus().value_or(-1);
    graphControlDebugLog([&] {
        return "proxy player " + address + " ended with " + statusText(status) + " after " + secondsText(ran) +
            " s; relaunching in " + secondsText(delay) + " s";
    });
    // Nothing else may ask for an update before the delay is over.
    if (handler)
        relaunchQueue()->after(relaunch.notBefore, [handler] { handler(); });
}

} // namespace

bool isTNProxyPlayerProcessError(const platform::Error& error, TNProxyPlayerProcessError code)
{
    return error.domain == TNProxyPlayerProcessErrorDomain && error.code == static_cast<int64_t>(code);
}

// Holds nothing of the running process, so the id is the same for a device at every launch, as is
// the sink's.
std::string proxyGraphUID(const HDXDevice& device)
{
    return std::string(kWLGraphPrefix) + "TNProxyPlayer:" + namePiece(device) + "::" + shortHash(device);
}

// The process id at the end keeps the receivers of two running instances of the application apart,
// even for the same device.
std::string proxyReceiverNodeUID(const HDXDevice& device)
{
    return std::string(kWLNodePrefix) + "TNProxyPlayerReceiver:" + namePiece(device) + "::" + shortHash(device) + "::" +
        std::to_string(::getpid());
}

std::string proxySinkNodeUID(const HDXDevice& device)
{
    return std::string(kWLNodePrefix) + "TNProxyPlayerSink:" + namePiece(device) + "::" + shortHash(device);
}

// Two requests with equal keys can share one helper. A change in any of these fields, such as 512
// frames becoming 256, makes start() replace the running one, so a new setting that the helper
// depends on must be added here as well.
std::string proxyPlayerRequestKey(const TNProxyPlayerRequest& request)
{
    const std::string reference = request.playerDevice ? request.playerDevice->reference().string() : std::string();
    return reference + "|" + std::to_string(request.frameCount) + "|" + TNGraphRateText(request.sampleRate) + "|" +
        std::to_string(request.channelCount);
}

platform::Result<TNProxyPlayerLaunchConfig> proxyPlayerLaunchConfig(const TNProxyPlayerRequest& request)
{
    if (!request.playerDevice)
        return platform::Error{TNProxyPlayerProcessErrorDomain, 1, "A proxy player request names no device."};
    // The device has to be turned into a form that can be encoded for another process. A failure
    // there is handed on as it is.
    auto carrier = HDXDeviceCodable::fromDevice(*request.playerDevice);
    if (!carrier)
        return carrier.error();
    TNProxyPlayerLaunchConfig config;
    // This process is the helper's parent, so its own id goes into the config.
    config.parentProcessID = static_cast<int32_t>(::getpid());
    config.graphUID = proxyGraphUID(*request.playerDevice);
    config.receiverNodeUID = proxyReceiverNodeUID(*request.playerDevice);
    config.sinkNodeUID = proxySinkNodeUID(*request.playerDevice);
    config.playerDevice = std::move(carrier.value());
    config.frameCount = request.frameCount;
    config.sampleRate = request.sampleRate;
    config.channelCount = request.channelCount;
    return config;
}

// Only builds the path, and gives none without a main bundle; whether a helper is there is checked
// by launch().
std::optional<std::string> proxyPlayerExecutablePath()
{
    auto bundle = VLAUBundle::mainBundle();
    if (!bundle)
        return std::nullopt;
    return bundle->path() + "/" + kTNProxyPlayerHelperPath;
}

platform::Result<std::shared_ptr<TNProxyPlayerProcess>> TNProxyPlayerProcess::launch(const TNProxyPlayerRequest& request,
    TNProxyPlayerTerminationHandler terminationHandler)
{
    const auto path = proxyPlayerExecutablePath();
    struct stat status {};
    // No path, no file, something other than a regular file and a file that may not be executed
    // all give the same error, before any config is built.
    if (!path || ::stat(path->c_str(), &status) != 0 || !S_ISREG(status.st_mode) || ::access(path->c_str(), X_OK) != 0)
        return platform::Error{TNProxyPlayerProcessErrorDomain, static_cast<int64_t>(TNProxyPlayerProcessError::executableNotFound),
            "executableNotFound"};
    auto config = proxyPlayerLaunchConfig(request);
    if (!config)
        return config.error();
    // The whole config travels as the helper's single argument.
    auto argument = config.value().argument();
    if (!argument)
        return argument.error();
    // The helper inherits the application's environment, working folder and standard streams.
    platform::system::ChildProcess::Options options;
    options.executable = *path;
    options.arguments = {std::move(argument.value())};
    // A stream the application has closed reaches the helper as /dev/null: handing it on would fail the launch.
    auto inherited = [](int fd) { return ::fcntl(fd, F_GETFD) >= 0 ? fd : -1; };
    options.standardInput = inherited(STDIN_FILENO);
    options.standardOutput = inherited(STDOUT_FILENO);
    options.standardError = inherited(STDERR_FILENO);
    // The exit status is dropped here; noteEnded reads it from the process object instead. Without
    // a handler the option stays unset.
    if (terminationHandler)
        options.terminationHandler = [terminationHandler](int) { terminationHandler(); };
    // A failed launch has no child, so its handler can never run.
    auto child = platform::system::ChildProcess::launch(options);
    if (!child)
        return child.error();
    // The child is already running when it is wrapped; from here on the object's lifetime decides
    // the helper's.
    return std::make_shared<TNProxyPlayerProcess>(PassKey{}, std::move(child.value()), request);
}

// Serials start at 1, so the 0 in a fresh relaunch record matches no helper. They are never handed
// out twice in a process, unlike process ids, which the system may reuse.
TNProxyPlayerProcess::TNProxyPlayerProcess(PassKey, std::shared_ptr<platform::system::ChildProcess> process, TNProxyPlayerRequest request)
    : m_process(std::move(process)), m_request(std::move(request)), m_launched(MonotonicClock::now()), m_serial([] {
          static std::atomic<uint64_t> next{1};
          return next.fetch_add(1);
      }())
{
}

// The handler is removed before the helper is told to end, so an end we ask for does not call for
// another update. The destructor does not wait for the exit.
TNProxyPlayerProcess::~TNProxyPlayerProcess()
{
    m_process->setTerminationHandler(nullptr);
    if (m_process->isRunning())
        m_process->terminate();
}

// Clears the handler for the same reason as the destructor, but waits up to the limit. False means
// the helper had not exited by then.
bool TNProxyPlayerProcess::terminateAndWait(std::chrono::milliseconds limit)
{
    m_process->setTerminationHandler(nullptr);
    m_process->terminate();
    return m_process->waitForExit(limit);
}

// This is the live map, not a copy: a later start, sync or reset changes it under the caller, so
// use it on the update queue and do not keep iterators.
const std::map<std::string, std::shared_ptr<TNProxyPlayerProcess>>& proxyPlayerProcesses()
{
    return table().processes;
}

// Gives the full delay that belongs to the current failure count, not the time still left of it.
// The zero count is tested here because delayAfter(0) would return the first delay.
Duration proxyPlayerRelaunchDelay(const std::string& address)
{
    auto found = table().relaunches.find(address);
    if (found == table().relaunches.end() || found->second.failures == 0)
        return Duration::zero();
    return delayAfter(found->second.failures);
}

// Dropping the entries ends helpers that nobody else holds, without waiting for them. The failure
// counts go too, so the next start at any address has no delay.
void proxyPlayerProcessesReset()
{
    table().processes.clear();
    table().relaunches.clear();
}

namespace {

// Address → request; the later of two requests for one address wins.
std::map<std::string, TNProxyPlayerRequest> byAddress(const std::vector<TNProxyPlayerRequest>& requests)
{
    std::map<std::string, TNProxyPlayerRequest> addressed;
    for (const auto& request : requests) {
        // Requests without a device have no address and are dropped without an error.
        if (request.playerDevice)
            addressed.insert_or_assign(proxyPlayerAddress(*request.playerDevice), request);
    }
    return addressed;
}

// Brings each requested address to a running helper with the wanted settings. It never removes
// other addresses; the sync function does that before it calls here.
platform::Result<void> start(const std::map<std::string, TNProxyPlayerRequest>& requests, const TNProxyPlayerTerminationHandler& handler)
{
    auto& processes = table().processes;
    for (const auto& [address, request] : requests) {
        auto found = processes.find(address);
        if (found != processes.end()) {
            const auto& current = found->second;
            const bool running = current->process()->isRunning();
            // A running helper with the same key is left alone, so repeated updates do not
            // interrupt playback.
            if (running && proxyPlayerRequestKey(current->request()) == proxyPlayerRequestKey(request))
                continue;
            if (!running) {
                // Must come before the test below, because it sets the time that the test reads.
                noteEnded(address, *current, handler);
                // Still too early: the ended helper stays in the table so that the next update
                // finds it again, and the other addresses are still served.
                if (MonotonicClock::now() < table().relaunches[address].notBefore)
                    continue;
            } else {
                // The old helper plays the same device: it ends before its replacement starts.
                const bool ended = current->terminateAndWait(kTNProxyPlayerReplacedWait);
                if (!ended) {
                    graphControlDebugLog([&, &address = address] { return "proxy player " + address + " did not end when replaced; starting its replacement"; });
                }
            }
            // The old entry goes before the launch, so a failed launch leaves no entry for this
            // address.
            processes.erase(found);
        }
        auto launched = TNProxyPlayerProcess::launch(request, handler);
        // The first failure ends the pass. Helpers started before it stay in the table, and
        // addresses later in the map's order wait for the next call.
        if (!launched)
            return launched.error();
        processes[address] = std::move(launched.value());
    }
    return {};
}

} // namespace

// Starts or replaces helpers for the given requests only; those at addresses not named here keep
// running.
platform::Result<void> startProxyPlayerProcesses(const std::vector<TNProxyPlayerRequest>& requests,
    TNProxyPlayerTerminationHandler terminationHandler)
{
    return start(byAddress(requests), terminationHandler);
}

platform::Result<void> syncProxyPlayerProcessesTable(const std::vector<TNProxyPlayerRequest>& requests,
    TNProxyPlayerTerminationHandler terminationHandler)
{
    // Also serves as the set of addresses to keep, so the removal below and the start at the end
    // work from the same list.
    const auto addressed = byAddress(requests);
    auto& processes = table().processes;
    for (auto it = processes.begin(); it != processes.end();) {
        if (addressed.count(it->first)) {
            ++it;
            continue;
        }
        // An address no longer wanted loses its failure count, so it starts without delay when it
        // is asked for again.
        table().relaunches.erase(it->first);
        // Erasing ends the helper through its destructor if the table held the last reference, and
        // returns the next entry, which keeps the loop valid.
        it = processes.erase(it);
    }
    return start(addressed, terminationHandler);
}
