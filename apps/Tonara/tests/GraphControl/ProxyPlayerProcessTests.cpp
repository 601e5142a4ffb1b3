// ProxyPlayerProcessTests: the helpers' identifiers, launch configuration and request keys, and the table of running
// helpers driven with a stand-in helper: starts, synchronisations, replacements, relaunch delays and launch failures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "GraphControlTesting.h"
#include "GraphSourceTesting.h"
#include "HDXDeviceCodable.h"
#include "TNProxyPlayerLaunchConfig.h"
#include "TNGraphConfigFingerprint.h"
#include "TNProxyPlayerProcess.h"
#include "VLAUBundle.h"

using namespace graphtesting;
using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

// Stands for the helper: notes its start (pid, argument count, argument) and
// its end by SIGTERM, which takes it a while; with a "fail" file present it
// exits at once with 3.
constexpr const char* kStandIn = R"(#!/bin/sh
dir="$TONARA_TEST_PROXY_DIR"
trap 'sleep 0.3; echo "end $$" >> "$dir/events"; exit 0' TERM
echo "start $$ $# $1" >> "$dir/events"
[ -e "$dir/fail" ] && exit 3
while :; do sleep 1 & wait $!; done
)";

struct Event {
    std::string kind;
    std::string pid;
    int argc = 0;
    std::string argument;
};

// A bundle of the test's own whose helper is the stand-in, and what the stand-ins noted.
class StandInBundle {
public:
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array. The
    // script learns its folder from the environment variable, which is why it is set before a
    // helper can be launched, and the main bundle path makes the code under test look for its
    // helper in here.
    StandInBundle()
    {
        char pattern[] = "/tmp/proxy-table-XXXXXX";
        folder = ::mkdtemp(pattern);
        bundle = folder / "Tonara.app";
        fs::create_directories(bundle / "Contents/Helpers");
        helper = bundle / kTNProxyPlayerHelperPath;
        writeHelper(kStandIn);
        ::setenv("TONARA_TEST_PROXY_DIR", folder.c_str(), 1);
        VLAUBundle::setMainBundlePath(bundle.string());
    }
    ~StandInBundle()
    {
        VLAUBundle::setMainBundlePath(std::nullopt);
        ::unsetenv("TONARA_TEST_PROXY_DIR");
        fs::remove_all(folder);
    }

    void writeHelper(const std::string& text, fs::perms mode = fs::perms::owner_all)
    {
        // The old file goes first because it may have been written without write permission, and
        // then could not be opened again.
        fs::remove(helper);
        // The temporary stream closes at the end of this statement, so the text is on file before
        // the mode changes and before a launch.
        std::ofstream(helper) << text;
        fs::permissions(helper, mode);
    }
    // Reads the file afresh on each call, since the helpers append to it from their own processes.
    // Before the first start there is no file and the result is empty. The fields are split at
    // white space, so the launch argument must hold none to come back whole.
    std::vector<Event> events() const
    {
        std::vector<Event> found;
        std::ifstream file(folder / "events");
        for (std::string line; std::getline(file, line);) {
            std::istringstream fields(line);
            Event event;
            fields >> event.kind >> event.pid >> event.argc >> event.argument;
            found.push_back(event);
        }
        return found;
    }
    size_t count(const std::string& kind) const
    {
        size_t n = 0;
        for (const auto& event : events())
            n += event.kind == kind ? 1 : 0;
        return n;
    }

    fs::path folder;
    fs::path bundle;
    fs::path helper;
};

// Stops every helper of the table and waits for them: exits are real events,
// which the pump waits for without moving the virtual clock.
void stopEveryHelper(platform::testing::World& world)
{
    // The processes are collected before the reset drops the entries. These shared pointers keep
    // them reachable, so that their ends can still be waited for once the table is empty.
    std::vector<std::shared_ptr<platform::system::ChildProcess>> children;
    // Collecting and resetting share one block on the update queue, so the table that is read is
    // the one that is cleared. The waiting happens outside the block, which leaves the queue free.
    TNGraphController::updateQueue()->sync([&] {
        for (const auto& [address, entry] : proxyPlayerProcesses())
            children.push_back(entry->process());
        proxyPlayerProcessesReset();
    });
    world.runUntil([&] {
        return std::none_of(children.begin(), children.end(), [](const auto& child) { return child->isRunning(); });
    });
}

// Calls the table's functions directly, without graph control's update requests. The bundle is a
// base class and the devices a member, so the bundle exists before the device world and outlives
// it.
class ProxyPlayerTableTest : public ::testing::Test, public StandInBundle {
public:
    ProxyPlayerTableTest()
    {
        devices.start();
        debugger()->clearLines();
    }
    ~ProxyPlayerTableTest() override { stopEveryHelper(devices.world); }

    void awaitExits(const std::vector<std::shared_ptr<platform::system::ChildProcess>>& children)
    {
        devices.world.runUntil([&] {
            return std::none_of(children.begin(), children.end(), [](const auto& child) { return !!child->isRunning(); });
        });
    }
    // Waits for at least n notes and would accept more. Tests that need an exact number compare
    // count() or the list of events afterwards.
    void awaitEvents(const std::string& kind, size_t n)
    {
        devices.world.runUntil([&] { return count(kind) >= n; });
    }
    TNProxyPlayerRequest request(const std::string& uid, double rate = 48000, uint32_t channels = 2)
    {
        return TNProxyPlayerRequest{devices.device(uid, false), 4096, rate, channels};
    }
    std::string address(const std::string& uid) { return proxyPlayerAddress(*devices.device(uid, false)); }
    // The handler captures the fixture and only counts its calls. The counter is atomic, so a call
    // may come from another thread than the one that reads it.
    TNProxyPlayerTerminationHandler counting()
    {
        return [this] { ++ended; };
    }

    devices_test::DeviceTestWorld devices{kGraphDeviceWorld, false};
    std::atomic<int> ended{0};
};

TEST_F(ProxyPlayerTableTest, IdentifiersCarryTheNamePieceTheShortHashAndOnlyInTheReceiverTheProcess)
{
    const auto speakers = devices.device("Speakers", false);
    ASSERT_TRUE(speakers);
    // The hash is taken from the device's reference, not from its name, which appears in the
    // identifiers as a readable piece of its own.
    const std::string hash = uidHash(speakers->reference().string());
    ASSERT_EQ(hash.size(), 32U);
    const std::string pid = std::to_string(::getpid());
    EXPECT_EQ(proxyGraphUID(*speakers), "WLGraph:TNProxyPlayer:Speakers::" + hash);
    EXPECT_EQ(proxySinkNodeUID(*speakers), "WLNode:TNProxyPlayerSink:Speakers::" + hash);
    // Only this node's identifier ends in the process number. The address contains it too, being
    // built from the graph's and the receiver's identifiers, so it differs from one run of the
    // application to the next while the graph and sink identifiers stay the same.
    EXPECT_EQ(proxyReceiverNodeUID(*speakers), "WLNode:TNProxyPlayerReceiver:Speakers::" + hash + "::" + pid);
    EXPECT_EQ(proxyPlayerAddress(*speakers), "graph://" + proxyGraphUID(*speakers) + "/" + proxyReceiverNodeUID(*speakers));
    EXPECT_EQ(proxyGraphUID(*speakers).find(pid), std::string::npos);
    EXPECT_EQ(proxySinkNodeUID(*speakers).find(pid), std::string::npos);
    // The two devices named alike part by their hashes.
    EXPECT_NE(proxyGraphUID(*speakers), proxyGraphUID(*devices.device("Speakers2", false)));
}

TEST_F(ProxyPlayerTableTest, TheRequestKeyWritesTheRateWithAFraction)
{
    const auto speakers = devices.device("Speakers", false);
    const std::string reference = speakers->reference().string();
    struct Row {
        double rate;
        const char* text;
    };
    // A whole rate keeps its ".0" and a fractional one its digits: 44100 with 4096 frames and 6
    // channels gives the reference followed by "|4096|44100.0|6". The table compares requests by
    // this text, so two spellings of one rate would look like a change.
    for (const Row row : {Row{48000, "48000.0"}, Row{44100, "44100.0"}, Row{44100.5, "44100.5"}}) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(proxyPlayerRequestKey(request("Speakers", row.rate, 6)), reference + "|4096|" + row.text + "|6");
    }
}

TEST_F(ProxyPlayerTableTest, TheLaunchConfigurationNamesThisProcessTheDeviceAndTheRequestsNumbers)
{
    auto config = proxyPlayerLaunchConfig(request("Speakers", 44100, 6));
    ASSERT_TRUE(config) << config.error().message;
    const auto speakers = devices.device("Speakers", false);
    EXPECT_EQ(config.value().parentProcessID, ::getpid());
    EXPECT_EQ(config.value().graphUID, proxyGraphUID(*speakers));
    EXPECT_EQ(config.value().receiverNodeUID, proxyReceiverNodeUID(*speakers));
    EXPECT_EQ(config.value().sinkNodeUID, proxySinkNodeUID(*speakers));
    EXPECT_EQ(config.value().frameCount, 4096U);
    EXPECT_EQ(config.value().sampleRate, 44100.0);
    EXPECT_EQ(config.value().channelCount, 6U);
    // The device travels in an encoded form. Decoding it has to lead back to the same reference,
    // or the helper would open another device than the one requested.
    auto device = config.value().playerDevice.toHDXDevice();
    ASSERT_TRUE(device) << device.error().message;
    EXPECT_EQ(device.value()->reference().string(), speakers->reference().string());
}

TEST_F(ProxyPlayerTableTest, StartingAndSynchronisingKeepOneHelperPerAddressWithTheLatestNumbers)
{
    // One device twice: one helper, with the numbers of the later request, and one argument.
    ASSERT_TRUE(startProxyPlayerProcesses({request("Speakers", 44100, 2), request("Speakers", 48000, 6)}, counting()));
    awaitEvents("start", 1);
    ASSERT_EQ(proxyPlayerProcesses().size(), 1U);
    auto first = events().at(0);
    // The script counts its arguments without its own path, so one means that nothing but the
    // encoded configuration was passed.
    EXPECT_EQ(first.argc, 1) << "the helper sees its path and one argument";
    auto config = TNProxyPlayerLaunchConfig::fromArgument(first.argument);
    ASSERT_TRUE(config) << config.error().message;
    EXPECT_EQ(config.value().sampleRate, 48000.0);
    EXPECT_EQ(config.value().channelCount, 6U);

    // The same key through another device object of the same reference: left alone.
    auto carried = HDXDeviceCodable::fromDevice(*devices.device("Speakers", false)).value().toHDXDevice();
    ASSERT_TRUE(carried);
    ASSERT_TRUE(syncProxyPlayerProcessesTable({TNProxyPlayerRequest{carried.value(), 4096, 48000, 6}}, counting()));
    // Nothing is waited for here. A helper started or ended by mistake and noted later would still
    // show up below, where exactly three events are expected.
    EXPECT_EQ(count("start"), 1U);
    EXPECT_EQ(count("end"), 0U);

    // Only the rate changes: the old helper ends before its replacement starts on the same address.
    ASSERT_TRUE(syncProxyPlayerProcessesTable({request("Speakers", 44100, 6)}, counting()));
    awaitEvents("start", 2);
    const auto seen = events();
    ASSERT_EQ(seen.size(), 3U);
    EXPECT_EQ(seen[1].kind, "end");
    EXPECT_EQ(seen[1].pid, first.pid);
    EXPECT_EQ(seen[2].kind, "start");
    EXPECT_EQ(proxyPlayerProcesses().size(), 1U);
    EXPECT_EQ(proxyPlayerProcesses().count(address("Speakers")), 1U);
    // The rate is no part of the address, so the entry sits under the same key as before, and its
    // stored request must be the new one: 44100 instead of 48000.
    EXPECT_EQ(proxyPlayerRequestKey(proxyPlayerProcesses().begin()->second->request()), proxyPlayerRequestKey(request("Speakers", 44100, 6)));

    // A second device, then an empty start (nothing changes) and an empty synchronisation (everything stops).
    ASSERT_TRUE(startProxyPlayerProcesses({request("AirPods")}, counting()));
    awaitEvents("start", 3);
    EXPECT_EQ(proxyPlayerProcesses().size(), 2U);
    // Starting only adds or replaces helpers and never removes one that is not mentioned;
    // synchronising also stops those that the list leaves out. The same empty list therefore has
    // opposite effects in the two calls.
    ASSERT_TRUE(startProxyPlayerProcesses({}, counting()));
    EXPECT_EQ(proxyPlayerProcesses().size(), 2U);
    // Taken now because the synchronisation empties the table at once, while the processes need a
    // moment longer to end.
    std::vector<std::shared_ptr<platform::system::ChildProcess>> children;
    for (const auto& [key, entry] : proxyPlayerProcesses())
        children.push_back(entry->process());
    ASSERT_TRUE(syncProxyPlayerProcessesTable({}, counting()));
    EXPECT_TRUE(proxyPlayerProcesses().empty());
    awaitExits(children);
    // One end from the replaced Speakers helper, and two from the Speakers and AirPods helpers
    // stopped just now.
    EXPECT_EQ(count("end"), 3U);
    EXPECT_EQ(ended.load(), 0) << "stopping a helper never calls its termination handler";
}

TEST_F(ProxyPlayerTableTest, AHelperThatKeepsFailingIsRelaunchedAfterADelayThatGrowsToItsBound)
{
    std::ofstream(folder / "fail") << 1;
    const std::string at = address("Speakers");
    // The delay doubles from half a second up to 16 seconds. The next doubling would give 32 and
    // is held to 30, and the repeated last value shows that it stays there.
    const std::vector<platform::dispatch::Duration> delays = {500ms, 1s, 2s, 4s, 8s, 16s, 30s, 30s};
    // Each round adds two handler calls, one when the helper ends and one when its delay is over.
    // In the third round, with failure at 2, the count goes from 4 to 5 at the exit and to 6 after
    // the two seconds.
    for (size_t failure = 0; failure < delays.size(); ++failure) {
        SCOPED_TRACE(failure + 1);
        // The first launch in round one. In later rounds it is the update that relaunches,
        // possible because the round before advanced the clock to the end of its delay.
        ASSERT_TRUE(startProxyPlayerProcesses({request("Speakers")}, counting()));
        awaitEvents("start", failure + 1);
        EXPECT_EQ(count("start"), failure + 1) << "launched once the delay has passed, once";
        devices.world.runUntil([&] { return ended.load() >= int(2 * failure + 1); });
        // Every update in the meantime finds it ended, counts it once and waits.
        for (int update = 0; update < 3; ++update)
            ASSERT_TRUE(startProxyPlayerProcesses({request("Speakers")}, counting()));
        EXPECT_EQ(count("start"), failure + 1);
        EXPECT_EQ(proxyPlayerRelaunchDelay(at), delays[failure]);
        EXPECT_EQ(debugLines("proxy player " + at + " ended with status 3").size(), failure + 1) << "each ending logged once";
        // Stops one millisecond short of the delay to show that an update does not relaunch early.
        // The clock is virtual, so even the 30 second rounds pass without real waiting.
        devices.world.advance(delays[failure] - 1ms);
        ASSERT_TRUE(startProxyPlayerProcesses({request("Speakers")}, counting()));
        EXPECT_EQ(count("start"), failure + 1);
        EXPECT_EQ(ended.load(), int(2 * failure + 1));
        // At the end of the delay the handler is called again, to ask for the update that relaunches.
        devices.world.advance(1ms);
        EXPECT_EQ(ended.load(), int(2 * failure + 2));
    }
    // A helper that plays for a while before it ends starts the count afresh.
    fs::remove(folder / "fail");
    ASSERT_TRUE(startProxyPlayerProcesses({request("Speakers")}, counting()));
    awaitEvents("start", delays.size() + 1);
    // Only the virtual clock moves, which is enough for the run to count as healthy. The helper
    // then ends through SIGTERM, and the next delay is the first one again instead of 30 seconds.
    devices.world.advance(kTNProxyPlayerHealthyRun);
    proxyPlayerProcesses().at(at)->process()->terminate();
    awaitExits({proxyPlayerProcesses().at(at)->process()});
    ASSERT_TRUE(startProxyPlayerProcesses({request("Speakers")}, counting()));
    EXPECT_EQ(proxyPlayerRelaunchDelay(at), kTNProxyPlayerFirstRelaunchDelay);
}

TEST_F(ProxyPlayerTableTest, AHelperThatCannotBeLaunchedLeavesNoEntryAndNoHandler)
{
    struct Row {
        const char* name;
        std::function<void(ProxyPlayerTableTest&)> arrange;
        bool notFound;
    };
    // The last column tells two kinds of failure apart. In the first four rows no executable file
    // is found at the helper's path. In the last one the file exists and may be executed, so the
    // search succeeds and the launch itself fails with another error.
    const Row rows[] = {
        {"no helper in the bundle", [](ProxyPlayerTableTest& test) { fs::remove(test.helper); }, true},
        {"a helper that is not executable", [](ProxyPlayerTableTest& test) { test.writeHelper(kStandIn, fs::perms::owner_read); }, true},
        {"a folder in its place", [](ProxyPlayerTableTest& test) {
             // The file has to make room before a folder can take its name. A folder normally
             // carries execute permission as well, so a check of that permission alone would
             // accept it.
             fs::remove(test.helper);
             fs::create_directory(test.helper);
         }, true},
        {"no bundle at all", [](ProxyPlayerTableTest&) { VLAUBundle::setMainBundlePath("/nonexistent/Tonara.app"); }, true},
        {"a file the system cannot run", [](ProxyPlayerTableTest& test) { test.writeHelper("\x7f" "ELF garbage"); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.arrange(*this);
        auto started = startProxyPlayerProcesses({request("Speakers")}, counting());
        ASSERT_FALSE(started);
        EXPECT_EQ(isTNProxyPlayerProcessError(started.error(), TNProxyPlayerProcessError::executableNotFound), row.notFound)
            << started.error().message;
        EXPECT_TRUE(proxyPlayerProcesses().empty());
        auto synced = syncProxyPlayerProcessesTable({request("Speakers")}, counting());
        EXPECT_FALSE(synced);
        // Puts the bundle back in order for the next row. The helper may be missing, a file or a
        // folder at this point, and remove_all copes with each of these.
        fs::remove_all(helper);
        writeHelper(kStandIn);
        VLAUBundle::setMainBundlePath(bundle.string());
    }
    // Gives a relaunch or a handler call left pending by a failed launch the chance to happen
    // before both are checked to be absent.
    devices.world.runUntilIdle();
    EXPECT_EQ(ended.load(), 0);
    EXPECT_EQ(count("start"), 0U);
}

} // namespace

namespace {

TEST(ProxyPlayerBundle, TheBuildStagesTheHelperWhereTheApplicationLooksForIt)
{
    VLAUBundle::setMainBundlePath(std::string(TONARA_APP_BUNDLE_DIR));
    const auto path = proxyPlayerExecutablePath();
    // Reset before the first assertion, since a failing ASSERT returns from the test and would
    // leave the path set for later ones.
    VLAUBundle::setMainBundlePath(std::nullopt);
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, std::string(TONARA_APP_BUNDLE_DIR) + "/Contents/Helpers/Tonara Proxy Player");
    EXPECT_EQ(::access(path->c_str(), X_OK), 0) << *path;
    EXPECT_TRUE(fs::is_regular_file(std::string(TONARA_APP_BUNDLE_DIR) + "/Contents/Info.plist"));
}

} // namespace

namespace {

// Graph control's own path: a source that needs proxy playback asks for a
// helper with each update request; the helper's end asks for another.
class ProxyPlayerRelaunchTest : public graphsourcetesting::GraphSourceTest, public StandInBundle {
protected:
    ProxyPlayerRelaunchTest()
    {
        // The provider reads the fixture's own list, so it must be withdrawn before the fixture
        // goes, as the destructor does.
        TNGraphController::setModelSourcesProvider([this] { return listed; });
        // Each update request starts the wanted helpers, as the scheduling does, without a pass.
        TNGraphController::setUpdateRequestHandler([](bool) { TNGraphController::startProxyPlayersIfNeeded(); });
        debugger()->clearLines();
    }
    ~ProxyPlayerRelaunchTest() override
    {
        // The helpers stop while provider and handler are still in place, and both are withdrawn
        // afterwards. The empty block then waits behind work already on the queue, which could
        // otherwise still reach the fixture's list.
        stopEveryHelper(devices.world);
        TNGraphController::setUpdateRequestHandler(nullptr);
        TNGraphController::setModelSourcesProvider(nullptr);
        TNGraphController::updateQueue()->sync([] { });
    }
    // Returns once the blocks queued earlier have run, so a test can look at their results.
    void drain() { TNGraphController::updateQueue()->sync([] { }); }

    std::vector<std::shared_ptr<TNModelSource>> listed;  // Set before any request.
};

TEST_F(ProxyPlayerRelaunchTest, AKilledHelperIsRelaunchedAfterItsDelay)
{
    auto dictation = application("com.apple.inputmethod.ironwood");
    dictation->capturedOn = std::set<std::string>{"BuiltInSpeakerDevice"};
    listed = {dictation};
    const std::string at = proxyPlayerAddress(*device("BuiltInSpeakerDevice"));

    TNGraphController::updateWithImmediately(false);
    drain();
    devices.world.runUntil([&] { return count("start") == 1; });
    // Holding on to the first process also keeps its memory in use, so the later comparison of
    // pointers cannot mistake a new process for the old one.
    std::shared_ptr<platform::system::ChildProcess> first;
    TNGraphController::updateQueue()->sync([&] { first = proxyPlayerProcesses().at(at)->process(); });
    first->sendSignal(SIGKILL);

    // Its end asks for an update, which finds it ended and holds the relaunch back.
    devices.world.runUntil([&] { return debugLines("proxy player " + at + " ended with signal 9").size() == 1; });
    drain();
    devices.world.advance(kTNProxyPlayerFirstRelaunchDelay - 1ms);
    drain();
    EXPECT_EQ(count("start"), 1U);
    // At the end of the delay it asks again, and the helper starts once more on the same address.
    devices.world.advance(1ms);
    // The clock only triggers the request; the relaunch runs on the update queue and the new
    // process notes its start in real time, hence a drain and then a wait.
    drain();
    devices.world.runUntil([&] { return count("start") == 2; });
    TNGraphController::updateQueue()->sync([&] {
        ASSERT_EQ(proxyPlayerProcesses().count(at), 1U);
        EXPECT_NE(proxyPlayerProcesses().at(at)->process(), first);
        EXPECT_TRUE(proxyPlayerProcesses().at(at)->process()->isRunning());
    });
    EXPECT_EQ(debugLines("proxy player ").size(), 1U) << "one ending, one line";
}

} // namespace
