// The unit host process: it serves the client that started it until no client uses it any more.
#include "FarunitHost.h"
#include "FarunitHostEditorWindows.h"
#include "NSRunningApplication+HDX.h"
#include "VLAUBundle.h"
#include "VLAUSubUnitEditorViews.h"

#include "platform/Defaults/StandardDefaults.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/QuartzCore/WindowServer.h"

#include <sys/prctl.h>

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // Before any queue runs: the daemon client looks processes up from its queues, and the first lookup would
    // otherwise wait for this thread, which may be waiting on that queue.
    HDXInstallApplicationSnapshotAtLaunch();
    platform::defaults::registerDefaults(
        platform::foundation::Dictionary {{"NSAlertUseGlassWindowStyle", platform::foundation::Value(false)}});
    std::vector<std::string> arguments(argv, argv + argc);
    char name[17] = {};
    ::prctl(PR_GET_NAME, name);
    // The kernel keeps 15 bytes of a name; the rest is the logical name the host reports.
    const std::string processName = FarunitHostProcessName(name);
    ::prctl(PR_SET_NAME, processName.substr(0, 15).c_str());
    // The editors' windows are published through the session's window server when one serves; else the process
    // keeps one of its own.
    (void)platform::quartz::WindowServer::connect();
    const auto& host = FarunitHost::shared();
    // The units' editors come from the same source as in the application, loaded in this process.
    VLAUSubUnitEditorViews::install();
    host->setEditors(FarunitHostEditorWindows::create(host));
    host->start(arguments);
    platform::dispatch::RunLoop::main().run();
    return 0;
}
