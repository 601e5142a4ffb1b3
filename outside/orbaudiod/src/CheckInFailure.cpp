// CheckInFailure: the bootstrap's status codes turned into the daemon's startup errors.
#include "CheckInFailure.h"

#include "platform/Mach/Bootstrap.h"
#include "platform/Mach/MachError.h"

#include <sys/stat.h>

namespace orbaudiod {

using namespace platform::mach;

// The generic text is built first and is the fallback for every case: a case replaces it only when
// a second look at the name, the directory or the socket path finds something more exact to say.
std::string checkInFailure(KernReturn status, const std::string& name)
{
    const std::string failed = "check-in of \"" + name + "\" failed: " + errorString(status);
    switch (status) {
    case KERN_INVALID_ARGUMENT: {
        std::string problem = bootstrapNameProblem(name);
        return problem.empty() ? failed : problem;
    }
    // The directory is checked afresh here just to obtain its error text; if it passes this time,
    // the status text stands.
    case BOOTSTRAP_NOT_PRIVILEGED: {
        auto directory = checkedBootstrapDirectory();
        return directory ? failed : directory.error().message;
    }
    case BOOTSTRAP_NAME_IN_USE: {
        const std::string socket = bootstrapSocketPath(name);
        // This `status` hides the parameter. lstat does not follow symbolic links, so a link at
        // the socket's path counts as something in the way.
        struct stat status;
        if (lstat(socket.c_str(), &status) == 0 && !S_ISSOCK(status.st_mode))
            return socket + " is in the way of \"" + name + "\": it is not a socket";
        return "already running, socket " + socket + ": another process serves \"" + name + "\"";
    }
    default: return failed;
    }
}

} // namespace orbaudiod
