// Tonara Proxy Player: plays one device's share of the application's graphs to that device until the application exits.
#include "NSRunningApplication+HDX.h"
#include "TNProxyPlayerProgram.h"

#include <unistd.h>

#include "platform/Dispatch/RunLoop.h"

int main(int argc, char** argv)
{
    // Here, before the player's graph queues exist: the first of them to look a process up would
    // otherwise wait for this thread while it may wait on that queue.
    HDXInstallApplicationSnapshotAtLaunch();
    const int status = TNProxyPlayerStart(std::vector<std::string>(argv, argv + argc));
    if (status != kTNProxyPlayerRunning)
        ::_exit(status);
    platform::dispatch::RunLoop::main().run();
    // Threads of the graph and the player still run: no destructor may race them.
    ::_exit(kTNProxyPlayerExitParentExited);
}
