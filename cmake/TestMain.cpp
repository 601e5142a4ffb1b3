// The main() of every test executable: tests run alike under ctest and by hand.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kBootstrapFolderPrefix = "tnt-";

// A test process killed before its exit handler ran leaves its folder behind.
// Its owner holds a lock on the folder for as long as it lives, so a folder of
// ours that nobody locks and nobody has written to for a minute is abandoned.
// The minute covers the moment between a folder's making and its locking.
void removeAbandonedBootstrapFolders()
{
    // readdir, not a directory_iterator: other test processes sweep at the
    // same time, and an entry vanishing under the iterator ends its walk.
    DIR* temporary = ::opendir("/tmp");
    if (!temporary)
        return;
    const auto settled = std::chrono::system_clock::now() - std::chrono::minutes(1);
    while (const dirent* entry = ::readdir(temporary)) {
        const std::string name = entry->d_name;
        if (name.rfind(kBootstrapFolderPrefix, 0) != 0)
            continue;
        const std::string folder = "/tmp/" + name;
        struct stat status {};
        if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid())
            continue;
        if (std::chrono::system_clock::from_time_t(status.st_mtim.tv_sec) > settled)
            continue;
        const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (handle < 0)
            continue;
        std::error_code ignored;
        if (::flock(handle, LOCK_EX | LOCK_NB) == 0)
            std::filesystem::remove_all(folder, ignored);
        ::close(handle);
    }
    ::closedir(temporary);
}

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
    static auto& folder = *new std::string(std::string("/tmp/") + kBootstrapFolderPrefix + "XXXXXX");
    static const pid_t owner = getpid();
    if (!mkdtemp(folder.data()) || chmod(folder.c_str(), 0700) != 0)
        return;
    // Held until the process ends, however it ends; a child forked without
    // exec shares it, and programs the tests start don't inherit the handle.
    const int lock = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock >= 0)
        ::flock(lock, LOCK_SH);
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
    removeAbandonedBootstrapFolders();
    usePrivateBootstrapFolder();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
