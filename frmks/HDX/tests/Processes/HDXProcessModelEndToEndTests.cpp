// HDXProcessModelEndToEndTests: real child processes seen through /proc, from their first audio to their end.
#include "HDXProcessManager.h"

#include "HDXDeviceManager.h"
#include "HDXDispatchQueue.h"
#include "HDXProcessSource.h"
#include "platform/CoreAudio/AudioWorldDescription.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/System/ProcessInfo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <csignal>
#include <functional>
#include <map>
#include <string_view>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using platform::coreaudio::HAL;

// posix_spawn returns once the child has left this program's memory, which
// is before the kernel gives it the new program's name: a child read too early
// still carries this test's name. Returns the child once it is "sleep".
pid_t spawnSleep()
{
    pid_t pid = 0;
    char program[] = "/bin/sleep";
    char seconds[] = "60";
    char* arguments[] = {program, seconds, nullptr};
    if (posix_spawn(&pid, program, nullptr, nullptr, arguments, environ) != 0)
        return -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (platform::system::ProcessInfo::shared()->name(pid) != "sleep") {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return -1;
        }
        std::this_thread::yield();
    }
    return pid;
}

// Children are real, so their start and end are not ordered with the
// virtual clock: wait on real time, serving the main loop in between.
bool waitFor(platform::testing::World& world, const std::function<bool()>& condition)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        world.runUntilIdle();
        if (condition())
            return true;
        std::this_thread::yield();
    }
    return false;
}

platform::coreaudio::DeviceDescription speakers()
{
    platform::coreaudio::DeviceDescription device;
    device.uid = "Speakers";
    device.name = "Speakers";
    platform::coreaudio::DeviceSideDescription side;
    platform::coreaudio::StreamDescription stream;
    stream.format = {48000, kAudioFormatLinearPCM, 9, 8, 1, 8, 2, 32, 0};
    side.streams.push_back(stream);
    device.output = side;
    return device;
}

} // namespace

TEST(HDXProcessModel, RealChildProcessesAppearAndEndThroughProc)
{
    platform::testing::World world;
    platform::system::ProcessInfo::setShared(nullptr);
    auto hal = HAL::create();
    AudioObjectID speakersID = hal->addDevice(speakers());
    HAL::setCurrent(hal);
    HDXDeviceManager::resetSharedDeviceManager();
    auto output = HDXDeviceManager::sharedDeviceManager()->deviceWithDeviceID(speakersID, false);
    ASSERT_TRUE(output);
    auto manager = HDXProcessManager::create(nullptr);

    // Each child becomes an audio client of the simulated system, which
    // drops a client once the kernel no longer lists its process.
    std::map<pid_t, AudioObjectID> clients;
    for (int index = 0; index < 2; ++index) {
        pid_t child = spawnSleep();
        ASSERT_GT(child, 0);
        platform::coreaudio::ProcessDescription process;
        process.pid = child;
        process.outputDeviceUIDs = {"Speakers"};
        process.runningOutput = true;
        clients[child] = hal->addProcess(process);
    }
    auto dropEndedClients = [&] {
        for (auto entry = clients.begin(); entry != clients.end();) {
            if (platform::system::ProcessInfo::shared()->name(entry->first)) {
                ++entry;
                continue;
            }
            hal->removeProcess(entry->second);
            entry = clients.erase(entry);
        }
    };
    const pid_t first = clients.begin()->first;
    const pid_t second = std::next(clients.begin())->first;

    ASSERT_TRUE(waitFor(world, [&] { return manager->processWithPID(first) && manager->processWithPID(second); }));
    auto firstProcess = manager->processWithPID(first);
    EXPECT_EQ(firstProcess->name(), "sleep");
    EXPECT_TRUE(firstProcess->isActive());
    EXPECT_EQ(firstProcess->activeDevices(), HDXDeviceSet({output}));
    EXPECT_TRUE(output->activeProcesses().contains(firstProcess));
    EXPECT_EQ(HDXProcess::_processParentPIDFromPID(first), getpid());

    // Both are helpers of this test program, found through their parent by its name.
    std::string ownName = HDXProcess::_processNameFromPID(getpid());
    HDXProcessSet helpers = manager->processesWithName(&ownName);
    EXPECT_EQ(helpers, HDXProcessSet({firstProcess, manager->processWithPID(second)}));

    ASSERT_EQ(kill(first, SIGTERM), 0);
    ASSERT_EQ(waitpid(first, nullptr, 0), first);
    ASSERT_TRUE(waitFor(world, [&] {
        dropEndedClients();
        return !manager->processWithPID(first);
    }));
    EXPECT_FALSE(firstProcess->isRunning());
    EXPECT_EQ(firstProcess->processID(), -1);
    EXPECT_FALSE(output->activeProcesses().contains(firstProcess));
    EXPECT_TRUE(manager->processWithPID(second));

    ASSERT_EQ(kill(second, SIGTERM), 0);
    ASSERT_EQ(waitpid(second, nullptr, 0), second);
    EXPECT_TRUE(waitFor(world, [&] {
        dropEndedClients();
        return manager->runningProcesses().empty();
    }));

    world.runUntilIdle();
    manager->source()->queue()->dispatchSync([] { });
    // The source's listeners go while the world they listen to is installed:
    // once it is not, with the server backend their removal would join the
    // shared server instead.
    firstProcess.reset();
    helpers.clear();
    manager.reset();
    HDXDeviceManager::resetSharedDeviceManager();
    world.runUntilIdle();
    HAL::setCurrent(nullptr);
}
