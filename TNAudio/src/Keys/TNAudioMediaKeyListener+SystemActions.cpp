// TNAudioMediaKeyListener: the screen lock and the sleep that the HID tap carries out itself.
#include "TNAudioMediaKeyListener.h"

#include "platform/System/SystemRoot.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

constexpr const char* kLoginFramework = "/System/Library/PrivateFrameworks/login.framework/Versions/Current/login";
constexpr const char* kPowerManagementTool = "/usr/bin/pmset";

// Main queue only: loaded on first use and kept.
void* s_loginFramework = nullptr;
using LockScreenImmediate = void (*)();
LockScreenImmediate s_lockScreenImmediate = nullptr;

} // namespace

void TNAudioMediaKeyListener::lockScreen()
{
    if (!s_lockScreenImmediate) {
        if (!s_loginFramework) {
            const std::string path = platform::system::SystemRoot::path(kLoginFramework);
            s_loginFramework = dlopen(path.c_str(), RTLD_LAZY);
            if (!s_loginFramework) {
                std::fprintf(stderr, "Failed to load login framework: %s\n", dlerror());
                return;
            }
        }
        s_lockScreenImmediate = reinterpret_cast<LockScreenImmediate>(dlsym(s_loginFramework, "SACLockScreenImmediate"));
        if (!s_lockScreenImmediate) {
            std::fprintf(stderr, "Failed to find SACLockScreenImmediate: %s\n", dlerror());
            dlclose(s_loginFramework);
            s_loginFramework = nullptr;
            return;
        }
    }
    s_lockScreenImmediate();
}

void TNAudioMediaKeyListener::forgetLoginFramework()
{
    s_lockScreenImmediate = nullptr;
    if (void* framework = std::exchange(s_loginFramework, nullptr))
        dlclose(framework);
}

void TNAudioMediaKeyListener::sleepNow()
{
    // The tool by its absolute path and without a shell: nothing of the
    // environment chooses what runs.
    const std::string path = platform::system::SystemRoot::path(kPowerManagementTool);
    char name[] = "pmset";
    char argument[] = "sleepnow";
    char* argv[] = {name, argument, nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0)
        return;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
}
