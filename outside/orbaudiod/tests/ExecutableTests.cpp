// ExecutableTests: the orbaudiod program: its options, readiness, a clean end on its signals and the names of a killed one.
#include "platform/Mach/Bootstrap.h"
#include "platform/Mach/Mach.h"
#include "platform/Mach/tests/RemoteTestSupport.h"
#include "platform/System/testing/ProgramRun.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

using namespace platform::mach;
using platform::system::testing::ProgramResult;
using platform::system::testing::runProgram;
using namespace std::chrono_literals;

namespace {

// Limits each send and receive in checkInVersion, so a silent daemon gives a failure text and not
// a hang.
constexpr Timeout kPatience = std::chrono::nanoseconds(5s);

// The daemon's version text through 4600 and 4800, as a client gets it.
std::string checkInVersion(const std::string& name)
{
    // Each failed step returns its own text in parentheses, so the version comparison in a test
    // shows how far the exchange came.
    PortName bootstrap = MACH_PORT_NULL;
    if (bootstrapLookUp(name, &bootstrap) != BOOTSTRAP_SUCCESS)
        return "(no bootstrap)";
    alignas(8) uint8_t request[56] = {};
    const char identifier[] = "";
    // Seven words fill bytes 0-27: the header with its complex bit set (0x80000000), then a
    // descriptor count of 1. The memory descriptor follows at 28.
    uint32_t words[] = {0x80001513, 56, bootstrap, threadReplyPort(), 0, 4600, 1};
    std::memcpy(request, words, sizeof words);
    uint64_t address = reinterpret_cast<uintptr_t>(identifier);
    std::memcpy(request + 28, &address, 8);
    // The same count goes to 40, in the descriptor, and to 52, after it, because the daemon
    // refuses a request in which they differ.
    uint32_t flags = 0x01000100, count = 1;
    std::memcpy(request + 36, &flags, 4);
    std::memcpy(request + 40, &count, 4);
    std::memcpy(request + 52, &count, 4);
    alignas(8) uint8_t reply[128] = {};
    if (send(reinterpret_cast<MessageHeader*>(request), kPatience) != MACH_MSG_SUCCESS
        || receive(reinterpret_cast<MessageHeader*>(reply), sizeof reply, threadReplyPort(), kPatience)
            != MACH_MSG_SUCCESS)
        return "(no server port)";
    // The port descriptor begins at 28, after the header and the descriptor count, and its first
    // field is the name of the new server port.
    PortName server;
    std::memcpy(&server, reply + 28, 4);

    // Overwrites only the first 24 bytes of the old request. The size field of 24 keeps the rest
    // from being sent, and the complex bit is gone because no descriptor follows.
    uint32_t checkIn[] = {0x1513, 24, server, threadReplyPort(), 0, 4800};
    std::memcpy(request, checkIn, sizeof checkIn);
    if (send(reinterpret_cast<MessageHeader*>(request), kPatience) != MACH_MSG_SUCCESS
        || receive(reinterpret_cast<MessageHeader*>(reply), sizeof reply, threadReplyPort(), kPatience)
            != MACH_MSG_SUCCESS)
        return "(no check-in)";
    uint64_t data;
    uint32_t size;
    std::memcpy(&data, reply + 28, 8);
    std::memcpy(&size, reply + 40, 4);
    // Copied before the memory is returned. The size counts the NUL, so callers compare with a
    // string one byte longer than the visible text.
    std::string version(reinterpret_cast<const char*>(data), size);
    (void)vmDeallocate(reinterpret_cast<void*>(data), size);
    (void)deallocate(server);
    (void)deallocate(bootstrap);
    return version;
}

} // namespace

namespace {

// The entries of a folder other than "." and "..", sorted.
std::vector<std::string> entriesOf(const std::string& path)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path))
        names.push_back(entry.path().filename().string());
    // A directory is read in no fixed order; sorting lets two listings be compared as whole
    // vectors.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Runs the same life cycle once for each signal: start, check in, signal, then look for leftovers.
// The rows share one directory, so whatever one daemon left would show up in its comparison with
// the listing taken at the start.
TEST(OrbaudiodExecutable, ServesItsNamesUntilTerminatedAndLeavesNoSocketBehind)
{
    struct Row {
        const char* name;
        int signal;
    };
    const Row rows[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
    RemoteTestSupport::Directory directory;
    const std::vector<std::string> before = entriesOf(directory.path());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RemoteTestSupport::Peer daemon(ORBAUDIOD_EXECUTABLE,
            {"--version-string", "12.5.0d1", "--bootstrap-name", "test.orbaudiod", "--ready-fd",
                std::to_string(RemoteTestSupport::kReadyFd)},
            {});
        // Nothing may look up the name before this: the daemon reports readiness through the
        // descriptor passed as --ready-fd.
        ASSERT_TRUE(daemon.ready());
        EXPECT_EQ(checkInVersion("test.orbaudiod"), std::string("12.5.0d1", 9));
        // Listed while the daemon runs, to show that the socket existed; its absence afterwards
        // would otherwise prove nothing.
        const std::vector<std::string> serving = entriesOf(directory.path());
        EXPECT_TRUE(std::find(serving.begin(), serving.end(), "test.orbaudiod.xpc") != serving.end()) << "it serves its XPC service too";

        // Kept in a variable because the number is still needed after the process has ended, to
        // recognise its sockets.
        const pid_t pid = daemon.pid();
        ASSERT_EQ(kill(pid, row.signal), 0);
        EXPECT_EQ(daemon.wait(), 0) << "the signal ends it cleanly";
        PortName port = MACH_PORT_NULL;
        // The name has to be unknown again, not merely unanswered.
        EXPECT_EQ(bootstrapLookUp("test.orbaudiod", &port), BOOTSTRAP_UNKNOWN_SERVICE);
        std::vector<std::string> after = entriesOf(directory.path());
        // The notification folders are the bootstrap folder's own, for every process of the user; the daemon's
        // socket in each goes with it.
        for (const char* folder : {".notify", ".distnote"}) {
            // Takes the folder out of the listing so that the comparison with the first one can
            // hold. A result of 0 means that the folder was never made, so there is nothing to
            // look through.
            if (std::erase(after, folder) == 0)
                continue;
            // The dash ends the number: process 12 looks for "12-", which does not match a socket
            // of process 123. rfind with position 0 tests only the start of the name.
            const std::string ownPrefix = std::to_string(pid) + "-";
            for (const std::string& socket : entriesOf(directory.path() + "/" + folder))
                EXPECT_NE(socket.rfind(ownPrefix, 0), 0u) << folder << "/" << socket << " outlived the daemon";
        }
        EXPECT_EQ(after, before) << "every name's socket goes with the daemon";
    }
}

// Kills one daemon so that its sockets stay on disk, then starts a second one under the same name
// in the same directory.
TEST(OrbaudiodExecutable, TakesOverTheNamesOfAKilledDaemon)
{
    RemoteTestSupport::Directory directory;
    const std::vector<std::string> arguments {"--version-string", "1.0", "--bootstrap-name", "test.orbaudiod", "--ready-fd",
        std::to_string(RemoteTestSupport::kReadyFd)};
    {
        // The inner block waits for the killed process and destroys its Peer before the second
        // daemon starts, so the two never run together.
        RemoteTestSupport::Peer killed(ORBAUDIOD_EXECUTABLE, arguments, {});
        ASSERT_TRUE(killed.ready());
        // SIGKILL cannot be caught, so the program gets no chance to remove its sockets.
        ASSERT_EQ(kill(killed.pid(), SIGKILL), 0);
        (void)killed.wait();
    }
    const std::vector<std::string> left = entriesOf(directory.path());
    // The precondition of the whole test: without a stale socket the second start would have
    // nothing to take over.
    ASSERT_TRUE(std::find(left.begin(), left.end(), "test.orbaudiod") != left.end()) << "a killed daemon cannot clean up";

    std::vector<std::string> next = arguments;
    // Element 1 is the value after --version-string. The different version shows below that the
    // second daemon is the one answering.
    next[1] = "2.0";
    RemoteTestSupport::Peer daemon(ORBAUDIOD_EXECUTABLE, next, {});
    ASSERT_TRUE(daemon.ready()) << "the stale sockets do not keep the next daemon from its names";
    EXPECT_EQ(checkInVersion("test.orbaudiod"), std::string("2.0", 4));
    ASSERT_EQ(kill(daemon.pid(), SIGTERM), 0);
    EXPECT_EQ(daemon.wait(), 0);
    std::vector<std::string> after = entriesOf(directory.path());
    // The folder itself may stay after a clean end. The rest must be gone, the socket left by the
    // killed daemon included.
    std::erase(after, ".notify");
    EXPECT_TRUE(after.empty()) << testing::PrintToString(after);
}

TEST(OrbaudiodExecutable, SaysWhereItListensAndEndsCleanly)
{
    RemoteTestSupport::Directory directory;
    ProgramResult result = runProgram(ORBAUDIOD_EXECUTABLE,
        {{"--bootstrap-name", "test.banner"}, {}, "", "", "orbaudiod: serving"});
    EXPECT_EQ(result.status, 0) << "SIGTERM ends it cleanly";
    // The serving line goes to standard error, so standard output stays empty.
    EXPECT_EQ(result.output, "");
    // Without --version-string the daemon reports 13.1.5, and the path is the bootstrap directory
    // followed by the name.
    EXPECT_EQ(result.errors,
        "orbaudiod: serving \"test.banner\" (version 13.1.5) on " + directory.path() + "/test.banner\n");
}

// Status 0 goes with a request that was met, 2 with arguments that cannot be used and 1 with
// output that could not be written.
TEST(OrbaudiodExecutable, AnswersHelpVersionAndBadArgumentsAsCommandLineToolsDo)
{
    struct Row {
        std::vector<std::string> arguments;
        int status;
        std::string output;
        std::string errors;
    };
    // The values sit at the edges of what is accepted: 60001 is one above the limit, 99 is a
    // number without an open descriptor, and "1x" would pass as 1 if parsing stopped at the first
    // character that is no digit.
    const Row rows[] = {
        {{"--help"}, 0, "usage: orbaudiod [--version-string TEXT]", ""},
        {{"--version"}, 0, "orbaudiod 13.1.5\n", ""},
        {{"--fast"}, 2, "", "orbaudiod: unknown option \"--fast\"; try --help\n"},
        {{"serve"}, 2, "", "orbaudiod: unknown argument \"serve\"; try --help\n"},
        {{"--version-string"}, 2, "", "orbaudiod: --version-string needs a value; try --help\n"},
        {{"--ready-fd", "abc"}, 2, "",
            "orbaudiod: --ready-fd needs the number of an open file descriptor, not \"abc\"; try --help\n"},
        {{"--ready-fd", "99"}, 2, "",
            "orbaudiod: --ready-fd needs the number of an open file descriptor, not \"99\"; try --help\n"},
        {{"--ready-fd", "1x"}, 2, "",
            "orbaudiod: --ready-fd needs the number of an open file descriptor, not \"1x\"; try --help\n"},
        {{"--device-appear-delay", "60001"}, 2, "",
            "orbaudiod: --device-appear-delay needs milliseconds from 0 to 60000, not \"60001\"; try --help\n"},
        {{"--device-leave-delay", "-5"}, 2, "",
            "orbaudiod: --device-leave-delay needs milliseconds from 0 to 60000, not \"-5\"; try --help\n"},
        {{"--device-leave-delay", ""}, 2, "",
            "orbaudiod: --device-leave-delay needs milliseconds from 0 to 60000, not \"\"; try --help\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.arguments));
        ProgramResult result = runProgram(ORBAUDIOD_EXECUTABLE, {row.arguments});
        EXPECT_EQ(result.status, row.status);
        // Output is compared by its beginning, so the help row needs only the first words of the
        // usage text; error text must match in full.
        EXPECT_TRUE(result.output.starts_with(row.output)) << result.output;
        EXPECT_EQ(result.errors, row.errors);
    }
    // Every write to /dev/full fails for lack of space. The program must notice this and end with
    // 1, although the option itself was valid.
    ProgramResult full = runProgram(ORBAUDIOD_EXECUTABLE, {{"--help"}, {}, "", "/dev/full"});
    EXPECT_EQ(full.status, 1) << "help that never arrived";
    EXPECT_EQ(full.errors, "orbaudiod: cannot write to standard output: No space left on device\n");
}

TEST(OrbaudiodExecutable, StartupFailuresSayWhatIsWrong)
{
    RemoteTestSupport::Directory directory;
    // Holds "test.taken" during all the rows below, so the second instance meets a live owner and
    // not a stale socket.
    RemoteTestSupport::Peer first(ORBAUDIOD_EXECUTABLE,
        {"--bootstrap-name", "test.taken", "--ready-fd", std::to_string(RemoteTestSupport::kReadyFd)}, {});
    ASSERT_TRUE(first.ready());
    const std::string open = directory.path() + "/open";
    ASSERT_EQ(mkdir(open.c_str(), 0755), 0);
    // mkdir applies the umask, which could turn 0755 into 0700 and make the directory acceptable;
    // chmod sets the exact mode that the message quotes.
    ASSERT_EQ(chmod(open.c_str(), 0755), 0);
    const std::string file = directory.path() + "/file";
    // creat returns a descriptor, and closing the -1 of a failed creat fails too, so one assertion
    // covers both calls.
    ASSERT_EQ(close(creat(file.c_str(), 0600)), 0);
    // Points to the good directory, so being a link is the only thing wrong with it.
    ASSERT_EQ(symlink(directory.path().c_str(), (directory.path() + "/link").c_str()), 0);
    ASSERT_EQ(close(creat((directory.path() + "/test.plain").c_str(), 0600)), 0);
    // A name must fit a socket address both by the folder's path and through the folder's descriptor
    // ("/proc/self/fd/N/"), which is what is bound.
    const size_t throughDescriptor = sizeof("/proc/self/fd/") - 1 + 10 + 1;
    // The descriptor path takes 14 + 10 + 1 = 25 bytes, with ten digits for the largest
    // descriptor. With a 108-byte sun_path, less its NUL, a folder path of 20 bytes leaves 107 -
    // 25 = 82 for the name, and one of 40 leaves 107 - 41 = 66.
    const size_t longest = sizeof(sockaddr_un::sun_path) - 1 - std::max(directory.path().size() + 1, throughDescriptor);

    struct Row {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        std::string errors;
    };
    // Each errors entry is a fragment to be found in the message. The too-long name has longest +
    // 1 bytes, the shortest length that must be refused.
    const Row rows[] = {
        {"a second instance", {"--bootstrap-name", "test.taken"}, {},
            "already running, socket " + directory.path() + "/test.taken: another process serves \"test.taken\""},
        {"a file in the way", {"--bootstrap-name", "test.plain"}, {},
            directory.path() + "/test.plain is in the way of \"test.plain\": it is not a socket"},
        {"a path for a name", {"--bootstrap-name", "../escape"}, {},
            "the bootstrap name \"../escape\" is refused: a name is 1 to " + std::to_string(longest)
                + " bytes, is not \".\" or \"..\", and holds no \"/\" or NUL"},
        {"a name too long", {"--bootstrap-name", std::string(longest + 1, 'n')}, {}, "is refused: a name is 1 to"},
        {"a directory others may enter", {}, {"TONARA_BOOTSTRAP_DIR=" + open},
            "the bootstrap directory " + open + " is not safe: other users have access (mode 0755; it must be 0700)"},
        {"a file for a directory", {}, {"TONARA_BOOTSTRAP_DIR=" + file},
            "the bootstrap directory " + file + " is not safe: it is not a directory"},
        {"a link for a directory", {}, {"TONARA_BOOTSTRAP_DIR=" + directory.path() + "/link"},
            "is not safe: it is a symbolic link, not a directory"},
        {"a directory that cannot be made", {}, {"TONARA_BOOTSTRAP_DIR=" + file + "/sub"},
            "the bootstrap directory " + file + "/sub is not safe: its parent " + file + " is not a directory"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ProgramResult result = runProgram(ORBAUDIOD_EXECUTABLE, {row.arguments, row.environment});
        // Startup failures end with 1, which keeps them apart from the 2 of unusable arguments.
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(result.errors.starts_with("orbaudiod: ")) << result.errors;
        EXPECT_NE(result.errors.find(row.errors), std::string::npos) << result.errors;
    }
    // Checked after all the rows, so none of the failed starts may have ended the daemon that was
    // already serving.
    EXPECT_TRUE(first.isRunning()) << "the second instance left the first alone";
}
