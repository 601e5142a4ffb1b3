// Services: the programs the daemon runs for its clients (request 4880) and its XPC service, through which a
// started service checks its listener in and clients look it up.
#pragma once

#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Result.h"
#include "platform/XPC/XPCListener.h"

#include <sys/types.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace orbaudiod {

// A loaded service is started at once when it asks to run at load or to be
// kept alive; it is started with the daemon's own credentials, which are its
// client's (only processes of the daemon's user reach it), as the program
// with its arguments as a list and no shell, and with KSAUDIOD_SERVICE_LABEL
// naming it. Only the process the daemon started under a label may check in
// under it. Unloading ends that process. 4880 on the serving thread, XPC
// calls on their connections' queues.
class Services {
public:
    // Serves `xpcServiceName` (nothing when empty or taken).
    explicit Services(const std::string& xpcServiceName);
    ~Services();

    // {"action": "load" | "unload" | "get-service" | "get-labels", ...}.
    platform::Result<platform::foundation::Dictionary> answer(const platform::foundation::Dictionary& body);

    // What the XPC service answers (also for tests in process).
    platform::Result<void> checkIn(const std::string& label, const platform::xpc::Endpoint& endpoint, pid_t caller);
    platform::Result<platform::xpc::Endpoint> lookUp(const std::string& label);

    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

private:
    struct Service {
        platform::foundation::Dictionary config;
        pid_t pid = -1;
        platform::xpc::Endpoint endpoint;
    };

    platform::Result<platform::foundation::Dictionary> load(const platform::foundation::Dictionary& body);
    platform::Result<platform::foundation::Dictionary> unload(const platform::foundation::Dictionary& body);
    void serveXPC(const std::string& name);

    std::mutex m_lock;
    std::map<std::string, Service> m_services; // Guarded by m_lock.
    std::shared_ptr<platform::xpc::Listener> m_listener;
};

// The daemon's own reading of a configuration from a client: a label, a
// program, arguments that are strings and an environment of strings.
bool isServiceConfigUsable(const platform::foundation::Value* config);

// Starts `config`'s program (an absolute path) with its arguments and
// environment, and KSAUDIOD_SERVICE_LABEL set to its label; never through a shell.
platform::Result<pid_t> launchService(const platform::foundation::Dictionary& config);

} // namespace orbaudiod
