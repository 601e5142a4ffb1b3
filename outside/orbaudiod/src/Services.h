// Services: the programs the daemon runs for its clients (request 4880) and its XPC service, through which a
// started service checks its listener in and clients look it up.
#pragma once

#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Source.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Result.h"
#include "platform/XPC/XPCListener.h"

#include <sys/types.h>

#include <condition_variable>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace orbaudiod {

// A loaded service is started at once when it asks to run at load or to be
// kept alive; it is started with the daemon's own credentials, which are its
// client's (only processes of the daemon's user reach it), as the program
// with its arguments as a list and no shell, and with KSAUDIOD_SERVICE_LABEL
// naming it. Only the process the daemon started under a label may check in
// under it. Supervision, as a launch daemon's: a kept-alive service whose
// process ends is started again, at most once per kRestartThrottle; one with
// a start interval is started every interval unless it runs; a look-up of a
// service that does not run starts it and waits (kOnDemandWait at most) for
// its check-in. Unloading ends the process and its supervision. 4880 on the
// serving thread, XPC calls on their connections' queues, supervision on a
// queue of its own; its timers follow the MonotonicClock.
class Services {
public:
    // Serves `xpcServiceName` (nothing when empty or taken).
    explicit Services(const std::string& xpcServiceName);
    ~Services();
    // Stops serving the XPC service and gives its name up, so that its socket
    // goes with it; idempotent. The services themselves go with the object.
    void stopServing();

    // {"action": "load" | "unload" | "get-service" | "get-labels", ...}.
    platform::Result<platform::foundation::Dictionary> answer(const platform::foundation::Dictionary& body);

    // What the XPC service answers (also for tests in process).
    platform::Result<void> checkIn(const std::string& label, const platform::xpc::Endpoint& endpoint, pid_t caller);
    platform::Result<platform::xpc::Endpoint> lookUp(const std::string& label);
    // The process that runs the service now, if any.
    std::optional<pid_t> runningProcess(const std::string& label);

    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    static constexpr platform::dispatch::Duration kRestartThrottle = std::chrono::seconds(10);
    static constexpr std::chrono::seconds kOnDemandWait {10};

private:
    struct Service {
        platform::foundation::Dictionary config;
        uint64_t generation = 0;   // Which load this is: work of an earlier one leaves it alone.
        pid_t pid = -1;
        platform::xpc::Endpoint endpoint;
        platform::dispatch::TimePoint lastStart {};
        int exitDescriptor = -1;
        std::shared_ptr<platform::dispatch::Source> exitWatch;
    };

    platform::Result<platform::foundation::Dictionary> load(const platform::foundation::Dictionary& body);
    platform::Result<platform::foundation::Dictionary> unload(const platform::foundation::Dictionary& body);
    void serveXPC(const std::string& name);
    platform::Result<void> startLocked(const std::string& label, Service& service);
    void stopWatchingLocked(Service& service);
    void processEnded(const std::string& label, uint64_t generation, pid_t pid);
    void whenDue(platform::dispatch::Duration delay, const std::string& label, uint64_t generation, void (Services::*step)(const std::string&, uint64_t));
    void restart(const std::string& label, uint64_t generation);
    void intervalTick(const std::string& label, uint64_t generation);

    std::mutex m_lock;
    std::condition_variable m_checkedIn;
    std::map<std::string, Service> m_services; // Guarded by m_lock.
    uint64_t m_nextGeneration = 1;              // Guarded by m_lock.
    std::shared_ptr<platform::xpc::Listener> m_listener;
    std::string m_xpcServiceName;   // The name m_listener serves.
    std::shared_ptr<platform::dispatch::Queue> m_supervision;
    // Held while the object lives; supervision work that outlives it finds it gone. Guarded by m_lock.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

// The daemon's own reading of a configuration from a client: a label, a
// program, arguments that are strings and an environment of strings.
bool isServiceConfigUsable(const platform::foundation::Value* config);

// Starts `config`'s program (an absolute path) with its arguments and
// environment, and KSAUDIOD_SERVICE_LABEL set to its label; never through a shell.
platform::Result<pid_t> launchService(const platform::foundation::Dictionary& config);

} // namespace orbaudiod
