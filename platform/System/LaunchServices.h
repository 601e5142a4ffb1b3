// platform::system::LaunchServices: the registration of an application bundle with the system's application
// database, recorded.
#pragma once

// Nothing on Linux keeps such a database: registering records the bundle and
// answers the status a test scripted (0, success, unless set). Any thread.
//
//     LaunchServices::setRegisterStatus(-10811);
//     auto status = LaunchServices::registerURL(bundleURL, true);   // -10811, and recorded

#include "platform/Foundation/URL.h"

#include <cstdint>
#include <vector>

namespace platform::system {

class LaunchServices {
public:
    struct Registration {
        foundation::URL url;
        bool update = false;
        bool operator==(const Registration&) const = default;
    };

    // The status of the registration (0: registered).
    static int32_t registerURL(const foundation::URL& url, bool update);
    static std::vector<Registration> registrations();

    static void setRegisterStatus(int32_t status);
    // No registrations, and success again.
    static void reset();
};

} // namespace platform::system
