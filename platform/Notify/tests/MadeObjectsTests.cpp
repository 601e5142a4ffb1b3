// Every object the user's processes leave in the file system, made in scratch places and checked against the
// modes docs/files.md gives them, with a umask that would open them all to others.
#include "platform/Defaults/Preferences.h"
#include "platform/Defaults/UserDefaults.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Mach/Bootstrap.h"
#include "platform/Mach/Mach.h"
#include "platform/Mach/tests/RemoteTestSupport.h"
#include "platform/Notify/DistributedNotificationCenter.h"
#include "platform/Notify/NotifyBus.h"
#include "platform/System/Authorization.h"
#include "platform/System/CodeSigning.h"
#include "platform/System/Launcher.h"
#include "frmks/HDX/src/Log/tracebuffer.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using platform::defaults::Preferences;
using platform::defaults::PreferencesHost;
using platform::defaults::PreferencesUser;
using platform::defaults::UserDefaults;
using platform::foundation::Value;
namespace fs = std::filesystem;

namespace {

// Makes one of each object in a scratch home and scratch bootstrap directory, then compares its
// type, permission bits and owner with a table of expected values. With the umask at 0, an object
// shows exactly the mode its maker asked for. The objects must all exist before the table is
// built, because some paths are found by scanning folders, and the observers, the job and the
// trace ring must stay alive until the rows have been checked. The remaining helpers find files
// whose names aren't known beforehand, and names that suggest an unfinished write.
std::string ed25519PrivateKey()
{
    // Each OpenSSL object is paired with its own free function, so both are released on return.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    // BIO_get_mem_data only lends a pointer into the BIO's buffer, so the text is copied into the
    // returned string before the BIO is freed.
    char* data = nullptr;
    long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, size_t(length));
}

// The first entry of `directory` whose name ends in `suffix`.
fs::path firstEnding(const fs::path& directory, const std::string& suffix)
{
    std::error_code error;
    // With an error code given, a missing folder yields an empty range instead of throwing, and
    // the search falls through to the placeholder below.
    for (const auto& entry : fs::directory_iterator(directory, error)) {
        const std::string name = entry.path().filename().string();
        // The strict size test passes over a file named by the suffix alone, such as one called
        // just ".sock".
        if (name.size() > suffix.size() && name.ends_with(suffix))
            return entry.path();
    }
    // Nothing is expected to have this name, so the lstat of the row fails and its trace shows
    // which suffix wasn't found.
    return directory / ("<no " + suffix + ">");
}

// Names in `directory` that look like a write left half done.
std::vector<std::string> temporaries(const fs::path& directory)
{
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(directory, error)) {
        const std::string name = entry.path().filename().string();
        // Besides ".new", this matches a hidden name ending in a dot and six characters, the form
        // mkstemp templates give. In ".a.Ab12Cd" the size is 9 and index 2 holds that dot. The two
        // exclusions keep finished files with short hidden names, such as ".a.b.lock", from being
        // counted.
        if (name.ends_with(".new") || (name.starts_with(".") && name.size() > 7 && name[name.size() - 7] == '.'
                                           && !name.ends_with(".plist") && !name.ends_with(".lock")))
            found.push_back(entry.path().string());
    }
    return found;
}

TEST(MadeObjects, HaveTheModesTheFilesListGivesThemWhateverTheUmask)
{
    // A umask of 0 removes no bits, so a file opened with 0666 would show 0666 here rather than
    // the usual 0644 and fail its row.
    const mode_t previousUmask = ::umask(0);
    RemoteTestSupport::Directory bootstrap;
    // mkdtemp overwrites the X's in place, so the pattern has to be a writable string, and the
    // scratch path is taken from it only afterwards.
    std::string pattern = (fs::temp_directory_path() / "defaults-test.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path scratch = pattern;
    const char* previousHome = std::getenv("HOME");
    // The value is copied because the setenv below may invalidate the pointer getenv returned. The
    // pointer itself is later tested only for null, which tells an unset HOME from an empty one.
    const std::string keptHome = previousHome ? previousHome : "";
    ::setenv("HOME", (scratch / "home").c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    UserDefaults::setDirectory(std::nullopt);
    // Names under /dev/shm are shared by the whole machine, not by the scratch folder, so the
    // process id keeps runs at the same time apart.
    const std::string ring = "modes" + std::to_string(::getpid());

    {
        // Settings, this host's preferences among them.
        ASSERT_TRUE(UserDefaults::suite("com.example.modes")->setObject("key", Value(1)));
        ASSERT_TRUE(Preferences::setValue("key", Value(2), "com.example.modes", PreferencesUser::Current, PreferencesHost::Current));
        // A served name, and an observer of each notification bus.
        platform::mach::PortName port = platform::mach::MACH_PORT_NULL;
        ASSERT_EQ(platform::mach::bootstrapCheckIn("com.example.modes", &port), platform::mach::BOOTSTRAP_SUCCESS);
        // The handlers do nothing since only the sockets matter. Both tokens are held in variables
        // so that the observations last until the rows have been checked.
        auto named = platform::notify::observe("com.example.modes", platform::dispatch::Queue::global(), [] { });
        auto distributed = platform::notify::DistributedNotificationCenter::defaultCenter().addObserver(
            std::string("com.example.modes"), std::nullopt, platform::dispatch::Queue::global(),
            [](const platform::notify::DistributedNotification&) { });
        ASSERT_TRUE(named);
        ASSERT_TRUE(distributed);
        // The system domain's job table.
        platform::system::Authorization::setRealUser(0);
        auto& launcher = platform::system::Launcher::system();
        launcher.reset();
        ASSERT_TRUE(launcher.submit({"com.example.modes", false, {"com.example.modes.job"}, false, {"/bin/true"}}, nullptr));
        // A signature, and a trace ring.
        const std::string tool = (scratch / "tool").string();
        // The unnamed stream closes at the end of this statement, so the contents are on disk
        // before the file is signed.
        std::ofstream(tool) << "the tool";
        ASSERT_TRUE(platform::system::CodeSigning::sign(tool, "com.example.tool", "TEAM", ed25519PrivateKey()));
        tracebuffer_t trace = tracebuffer_create(ring.c_str(), 0, false, false);
        ASSERT_NE(trace, nullptr);

        const fs::path b = bootstrap.path();
        const fs::path settings = scratch / "home/.config/tonara/defaults";
        struct Row {
            const char* what;
            fs::path path;
            mode_t type;
            mode_t mode;
        };
        // The firstEnding calls run while this array is being built, so anything made after this
        // point would not be found.
        const Row rows[] = {
            {"bootstrap directory", b, S_IFDIR, 0700},
            {"a served name", b / "com.example.modes", S_IFSOCK, 0700},
            {"named posts' folder", b / ".notify", S_IFDIR, 0700},
            {"a named-post observer's socket", firstEnding(b / ".notify", ".sock"), S_IFSOCK, 0600},
            {"distributed notifications' folder", b / ".distnote", S_IFDIR, 0700},
            {"a distributed observer's socket", firstEnding(b / ".distnote", ".sock"), S_IFSOCK, 0600},
            {"the job table", b / ".launchd-system.plist", S_IFREG, 0600},
            {"the job table's lock", b / ".launchd-system.plist.lock", S_IFREG, 0600},
            {"~/.config made for the settings", scratch / "home/.config", S_IFDIR, 0700},
            {"the settings folder", settings, S_IFDIR, 0700},
            {"a suite", settings / "com.example.modes.plist", S_IFREG, 0600},
            {"a suite's lock", settings / "com.example.modes.plist.lock", S_IFREG, 0600},
            {"this host's preferences", settings / "ByHost", S_IFDIR, 0700},
            {"a preference by host", firstEnding(settings / "ByHost", ".plist"), S_IFREG, 0600},
            {"a code signature", tool + ".signature", S_IFREG, 0644},
            {"the trace ring", "/dev/shm/IOAudio-vl-" + ring, S_IFREG, 0600},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.what) + ": " + row.path.string());
            struct stat status {};
            // lstat reports a symbolic link as itself, so a link standing in for a file fails the
            // type check even when its target would pass.
            ASSERT_EQ(::lstat(row.path.c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & S_IFMT, row.type);
            // The mask 07777 takes in the set-user, set-group and sticky bits as well, so 01700
            // doesn't pass for 0700.
            EXPECT_EQ(status.st_mode & 07777, row.mode);
            EXPECT_EQ(status.st_uid, ::geteuid());
        }
        EXPECT_EQ(temporaries(b), std::vector<std::string> {}) << "every write renamed into place";
        EXPECT_EQ(temporaries(settings), std::vector<std::string> {});

        tracebuffer_destroy(trace);
        // The job is removed while the real user is still set to 0, the same setting it was
        // submitted under.
        ASSERT_TRUE(launcher.remove("com.example.modes", nullptr));
        platform::system::Authorization::setRealUser(std::nullopt);
        (void)platform::mach::bootstrapUnregister("com.example.modes");
    }

    if (previousHome)
        ::setenv("HOME", keptHome.c_str(), 1);
    else
        ::unsetenv("HOME");
    std::error_code ignored;
    // The overload taking an error code doesn't throw, so a failed cleanup can't keep the umask
    // from being restored.
    fs::remove_all(scratch, ignored);
    ::umask(previousUmask);
}

} // namespace
