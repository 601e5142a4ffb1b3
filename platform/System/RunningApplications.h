// platform::system::RunningApplications: the workspace's list of running applications and its change signal.
#pragma once

#include "platform/Foundation/URL.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace platform::observation {
class NotificationCenter;
}

namespace platform::system {

struct RunningApplication {
    pid_t pid = 0;
    std::string bundleIdentifier;   // Empty when the application has none.
    std::optional<foundation::URL> bundleURL;
    std::optional<foundation::URL> executableURL;
    std::string localizedName;
    bool operator==(const RunningApplication&) const = default;
};

// A source of running applications. applications() may be called from any
// thread; after every change of the list, observers are told on the main
// queue through the default notification centre (kDidChangeNotification, the
// provider as the object), as the workspace tells its observers.
class RunningApplications : public std::enable_shared_from_this<RunningApplications> {
public:
    static constexpr std::string_view kDidChangeNotification = "RunningApplicationsDidChange";

    virtual ~RunningApplications() = default;

    // The workspace system code consults: the /proc-backed one unless another was installed.
    static std::shared_ptr<RunningApplications> shared();
    static void setShared(std::shared_ptr<RunningApplications> applications);

    // In the workspace's order.
    virtual std::vector<RunningApplication> applications() const = 0;

protected:
    // Any thread: posts kDidChangeNotification for this provider.
    void postDidChange();
};

} // namespace platform::system
