// ProxyPlayerExitTests: the helper run for real: how it ends for each argument, and its watch on its parent.
#include "TNProxyPlayerLaunchConfig.h"
#include "TNProxyPlayerProgram.h"

#include <gtest/gtest.h>

#include <csignal>
#include <span>
#include <string>
#include <sys/wait.h>

#include "HDXDevice.h"
#include "HDXDeviceManager.h"
#include "platform/Foundation/Base64.h"
#include "platform/System/ChildProcess.h"
#include "platform/System/testing/ProgramRun.h"

using platform::foundation::Base64;
using platform::system::ChildProcess;
using platform::system::testing::ProgramRun;
using platform::system::testing::runProgram;

namespace {

// Runs the built helper as a separate process and judges it by how it ends. Launches it must
// refuse go through runProgram, which gives the status and the output; launches that get as far as
// playing go through ChildProcess, so that the test can end the helper or its supposed parent in
// between. That parent is only the process id written in the configuration: a sleeping process
// stands in for the application, although the test itself launches the helper.
const std::string kHelper = TONARA_PROXY_PLAYER_PATH;

// A configuration the helper can play: the default output of the audio system both processes see.
TNProxyPlayerLaunchConfig playable(int32_t parent)
{
    TNProxyPlayerLaunchConfig config;
    config.parentProcessID = parent;
    config.graphUID = "WLGraph:TNProxyPlayer:Exit::test";
    // The suffix is this test process's id, whatever `parent` is, so the receiver's uid differs
    // between test processes while the graph's and the sink's stay the same.
    config.receiverNodeUID = "WLNode:TNProxyPlayerReceiver:Exit::test::" + std::to_string(::getpid());
    config.sinkNodeUID = "WLNode:TNProxyPlayerSink:Exit::test";
    auto device = HDXDeviceManager::sharedDeviceManager()->defaultOutputDevice();
    EXPECT_TRUE(device);
    // EXPECT records a missing device without leaving the function, so the pointer still needs
    // this guard before it is dereferenced.
    if (device) {
        auto carrier = HDXDeviceCodable::fromDevice(*device);
        EXPECT_TRUE(carrier) << carrier.error().message;
        if (carrier)
            config.playerDevice = carrier.value();
    }
    // The refusal rows search the JSON for these values as text, such as "frameCount":4096, so a
    // change here has to be made there as well.
    config.frameCount = 4096;
    config.sampleRate = 48000;
    config.channelCount = 2;
    return config;
}

std::string base64(const std::string& text)
{
    return Base64::encode(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// Works on its own copy and removes the first occurrence only; a part that is not found fails the
// test instead of passing as an edit.
std::string without(std::string json, const std::string& part)
{
    const size_t at = json.find(part);
    EXPECT_NE(at, std::string::npos) << part;
    return at == std::string::npos ? json : json.erase(at, part.size());
}

// Callers include the key in `from`, because a bare 1 or 2 could also match digits in a uid or in
// the device's data.
std::string replaced(std::string json, const std::string& from, const std::string& to)
{
    const size_t at = json.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? json : json.replace(at, from.size(), to);
}

// A process that only waits, to stand for the application.
std::shared_ptr<ChildProcess> standInParent()
{
    // Ten minutes outlast the test's steps, yet the process still ends by itself if nobody
    // terminates it.
    auto launched = ChildProcess::launch({.executable = "/bin/sleep", .arguments = {"600"}});
    EXPECT_TRUE(launched) << launched.error().message;
    return launched ? launched.value() : nullptr;
}

std::shared_ptr<ChildProcess> launchHelper(const TNProxyPlayerLaunchConfig& config)
{
    auto launched = ChildProcess::launch({.executable = kHelper, .arguments = {config.argument().value()}});
    EXPECT_TRUE(launched) << launched.error().message;
    return launched ? launched.value() : nullptr;
}

// Turns a wait status into one number as a shell does: the exit status itself, or 128 plus the
// signal, so that death by SIGTERM (15) gives 143 and cannot be mistaken for one of the helper's
// own statuses.
int exitStatusOf(int waitStatus)
{
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

TEST(ProxyPlayerExecutable, EveryLaunchItCannotPlayEndsWithStatusOne)
{
    // Parent 1 sets no watch, so each row ends only by its own refusal.
    const std::string json = playable(1).json().value();
    const std::string argument = base64(json);
    TNProxyPlayerLaunchConfig stranger = playable(1);
    // Well-formed, so it is meant to pass the decoding in main and be refused only when the
    // start-up tries to recreate the device, which ends with the same status.
    stranger.playerDevice = HDXDeviceCodable{{0xde, 0xad, 0xbe, 0xef}, std::string("Nowhere")};
    struct Row {
        const char* name;
        std::vector<std::string> arguments;
    };
    // The first two rows fail main's count of arguments. Those after them, up to the unknown
    // device, are stopped by the decoder, before any graph or player is made.
    const Row rows[] = {
        {"no argument", {}},
        {"two arguments", {argument, argument}},
        {"a line break in the base64", {argument.substr(0, 12) + "\n" + argument.substr(12)}},
        {"no base64 at all", {"{\"parentProcessID\":1}"}},
        {"no channel count", {base64(without(json, ",\"channelCount\":2"))}},
        {"a frame count as text", {base64(replaced(json, "\"frameCount\":4096", "\"frameCount\":\"4096\""))}},
        {"a rate as a boolean", {base64(replaced(json, "\"sampleRate\":48000", "\"sampleRate\":false"))}},
        {"a fractional parent", {base64(replaced(json, "\"parentProcessID\":1", "\"parentProcessID\":1.5"))}},
        {"a huge frame count", {base64(replaced(json, "\"frameCount\":4096", "\"frameCount\":4294967295"))}},
        {"a huge channel count", {base64(replaced(json, "\"channelCount\":2", "\"channelCount\":4000000"))}},
        {"a device no audio system knows", {stranger.argument().value()}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto result = runProgram(kHelper, ProgramRun {.arguments = row.arguments});
        EXPECT_EQ(result.status, kTNProxyPlayerExitBadLaunch);
        // For a refusal main writes its reason to stderr; it uses stdout only for the help text.
        EXPECT_EQ(result.output, "") << "it prints nothing";
    }
}

TEST(ProxyPlayerExecutable, EndsWithStatusZeroWhenItsParentExits)
{
    struct Row {
        const char* name;
        bool parentGoneBeforeStart;
    };
    for (const Row row : {Row {"the parent exits while it plays", false}, Row {"the parent was already gone", true}}) {
        SCOPED_TRACE(row.name);
        auto parent = standInParent();
        ASSERT_TRUE(parent);
        if (row.parentGoneBeforeStart) {
            parent->terminate();
            // Terminating only asks for the end; waiting makes sure the process is gone before the
            // helper is given its id.
            parent->waitUntilExit();
        }
        auto helper = launchHelper(playable(parent->pid()));
        ASSERT_TRUE(helper);
        // Nothing waits for the helper to finish its start-up, so the parent's exit may come
        // before or after the watch is set; status 0 is expected in both cases.
        if (!row.parentGoneBeforeStart) {
            parent->terminate();
            parent->waitUntilExit();
        }
        EXPECT_EQ(exitStatusOf(helper->waitUntilExit()), kTNProxyPlayerExitParentExited);
    }
}

// Process 1 lives as long as the system, so there is no exit to wait for, and the helper has to
// run until a signal ends it.
TEST(ProxyPlayerExecutable, AParentOfOneSetsNoWatchAndItPlaysUntilTerminated)
{
    auto unwatched = launchHelper(playable(1));
    ASSERT_TRUE(unwatched);
    // A helper started after it, whose parent is gone, gets through the same start-up and ends.
    auto gone = standInParent();
    ASSERT_TRUE(gone);
    gone->terminate();
    gone->waitUntilExit();
    auto watched = launchHelper(playable(gone->pid()));
    ASSERT_TRUE(watched);
    EXPECT_EQ(exitStatusOf(watched->waitUntilExit()), kTNProxyPlayerExitParentExited);
    // Checked only after the later helper has come and gone: directly after the launch, a helper
    // about to fail its start-up would still count as running.
    EXPECT_TRUE(unwatched->isRunning());
    unwatched->terminate();
    EXPECT_EQ(exitStatusOf(unwatched->waitUntilExit()), 128 + SIGTERM) << "no handler of its own for SIGTERM";
}

} // namespace
