// The main() of every test executable: tests run alike under ctest and by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The bootstrap folder holds the names a process serves, its notification
// bus's sockets and the launcher's job table. Shared by a run's test processes,
// it let each hear the others' notifications, find the others' jobs, and ask
// whichever daemon another test was serving under the system's name. Each test
// process gets a folder of its own; its helpers inherit it, as they inherit the
// rest of the environment. A test that names its own folder still does.
void usePrivateBootstrapFolder()
{
    if (std::getenv("TONARA_BOOTSTRAP_DIR"))
        return;
    // Never freed: the exit handler reads it after other statics may be gone.
    // Directly in /tmp, not below TMPDIR: its sockets' paths must fit a socket address.
    static auto& folder = *new std::string("/tmp/tnt-XXXXXX");
    static const pid_t owner = getpid();
    if (!mkdtemp(folder.data()) || chmod(folder.c_str(), 0700) != 0)
        return;
    setenv("TONARA_BOOTSTRAP_DIR", folder.c_str(), 1);
    std::atexit([] {
        // A forked child that exits without exec must not take its parent's names away.
        if (getpid() != owner)
            return;
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
}

} // namespace

int main(int argc, char** argv)
{
    // No test logs into the machine's trace ring, however it is started; a
    // test that needs a ring names one of its own, and a test's child process
    // is started with the ring its parent chose. Helper processes inherit it.
    setenv("HDX_LOG_RING", "off", 0);
    usePrivateBootstrapFolder();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
