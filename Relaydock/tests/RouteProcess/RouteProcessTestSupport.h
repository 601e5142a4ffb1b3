// RouteProcessTestSupport: the device manager, the virtual clock and a bootstrap folder of the test's own, the route service stand-in with a script per test.
#pragma once

#include <gtest/gtest.h>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "HDXDevice.h"
#include "HDXDeviceManager.h"
#include "RLYAccessibility.h"
#include "RLYNetworkDevice.h"
#include "RLYRouteProcess.h"
#include "RLYServiceNames.h"
#include "ZLLogCapture.h"
#include "platform/CoreAudio/AudioWorldReader.h"
#include "platform/Concurrency/Async.h"
#include "platform/Concurrency/Task.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Mach/tests/RemoteTestSupport.h"
#include "platform/MessagePort/MessagePort.h"
#include "platform/System/AccessibilityTrust.h"

namespace route_process_test {

inline constexpr const char* kScriptVariable = "RLY_STUB_ROUTE_SERVICE_SCRIPT";

class RouteProcessTest : public ::testing::Test {
protected:
    RouteProcessTest()
    {
        auto description = platform::coreaudio::AudioWorldReader::read(R"({"devices": []})");
        platform::coreaudio::HAL::setCurrent(platform::coreaudio::HAL::create(description.value()).value());
        HDXDeviceManager::sharedDeviceManager();
        world.runUntilIdle();
        platform::system::AccessibilityTrust::shared().setTrusted(true);
        rly_testing::resetAccessibilityTrustFlag();
        rly_testing::setRouteServiceExecutable(RLY_STUB_ROUTE_SERVICE);
        ::setenv(kScriptVariable, scriptPath().c_str(), 1);
        device = RLYCreateDevice(RLYDecoratedDeviceName("Kitchen"), "com.velmora.Relaydock::AA", false);
    }
    ~RouteProcessTest() override
    {
        world.runUntilIdle();
        ::unsetenv(kScriptVariable);
        rly_testing::setRouteServiceExecutable(std::nullopt);
        device.reset();
        HDXDeviceManager::resetSharedDeviceManager();
        world.runUntilIdle();
        platform::coreaudio::HAL::setCurrent(nullptr);
    }

    std::string path(const std::string& name) const { return bootstrap.path() + "/" + name; }
    std::string scriptPath() const { return path("script.json"); }
    // The stand-in's script for the next launches.
    void script(const nlohmann::json& steps, nlohmann::json options = nlohmann::json::object())
    {
        options["steps"] = steps;
        std::ofstream(scriptPath()) << options.dump();
    }
    // Lets a stand-in waiting on "awaitFile" `name` go on.
    void release(const std::string& name) { std::ofstream(path(name)) << "go\n"; }
    static bool exists(const std::string& file)
    {
        struct stat status {};
        return ::stat(file.c_str(), &status) == 0;
    }
    // The stand-in listens on its port's socket, so the next look finds it. The kernel's table of
    // listening sockets is asked for the file each is bound to: the name a socket was bound by is
    // the binder's own (a port is bound through its folder's descriptor), the file is the same for all.
    static bool serves(const std::string& portName)
    {
        struct stat file {};
        if (::stat((platform::messageport::portDirectory() + "/" + portName).c_str(), &file) != 0 || !S_ISSOCK(file.st_mode))
            return false;
        const int diag = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
        if (diag < 0)
            return false;
        struct {
            nlmsghdr header;
            unix_diag_req request;
        } ask {};
        ask.header.nlmsg_len = sizeof ask;
        ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
        ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        ask.request.sdiag_family = AF_UNIX;
        ask.request.udiag_states = 1u << TCP_LISTEN;
        ask.request.udiag_show = UDIAG_SHOW_VFS;
        bool found = false;
        bool done = ::send(diag, &ask, sizeof ask, 0) != ssize_t(sizeof ask);
        alignas(nlmsghdr) char buffer[16384];
        while (!done) {
            ssize_t length = ::recv(diag, buffer, sizeof buffer, 0);
            if (length <= 0)
                break;
            for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, length); header = NLMSG_NEXT(header, length)) {
                if (header->nlmsg_type == NLMSG_DONE || header->nlmsg_type == NLMSG_ERROR) {
                    done = true;
                    break;
                }
                auto* socket = static_cast<unix_diag_msg*>(NLMSG_DATA(header));
                int rest = int(header->nlmsg_len - NLMSG_LENGTH(sizeof *socket));
                for (auto* attribute = reinterpret_cast<rtattr*>(socket + 1); RTA_OK(attribute, rest); attribute = RTA_NEXT(attribute, rest)) {
                    unix_diag_vfs vfs {};
                    if (attribute->rta_type != UNIX_DIAG_VFS || RTA_PAYLOAD(attribute) < sizeof vfs)
                        continue;
                    std::memcpy(&vfs, RTA_DATA(attribute), sizeof vfs);
                    // The kernel gives the device in its own encoding.
                    const uint64_t device = (uint64_t(major(file.st_dev)) << 20) | minor(file.st_dev);
                    found = found || (vfs.udiag_vfs_ino == file.st_ino && vfs.udiag_vfs_dev == device);
                }
            }
        }
        ::close(diag);
        return found;
    }

    // Runs the launch of `process` through its link: a step of the port's
    // 100 ms of virtual time while the stand-in serves its port, real time
    // while it does not. A stand-in not serving yet has to start first, and
    // one that has stopped serving is ending: its end, a real event, ends the
    // launch's wait for the port. Virtual time run on meanwhile would outrun
    // that end on a loaded machine, time the wait out and leave the launch
    // stopping the child on the 5 s of virtual time past the link's limit.
    template<typename Launch>
    void link(const std::shared_ptr<RLYRouteProcess>& process, const Launch& launch)
    {
        world.runUntil([&] { return launch.isFinished() || process->launchConfig().has_value(); });
        if (launch.isFinished())
            return;
        const std::string remote = process->launchConfig()->remotePort;
        const auto limit = world.now() + std::chrono::seconds(31);
        while (!launch.isFinished() && world.now() < limit) {
            if (serves(remote))
                (void)world.advanceUntil([&] { return launch.isFinished(); }, std::chrono::milliseconds(100));
            else
                world.runUntil([&] { return launch.isFinished() || serves(remote); });
        }
        ASSERT_TRUE(launch.isFinished()) << "the launch outlasted the 30 s it waits for the service's port";
    }

    platform::defaults::testing::ScratchDirectory settings;
    RemoteTestSupport::Directory bootstrap;
    platform::testing::World world;
    ZLLogCapture log;
    std::shared_ptr<HDXDevice> device;
};

// The route process's own calls, as tasks a test starts on its World and reads once they finished.
inline platform::concurrency::Async<void> launchOf(std::shared_ptr<RLYRouteProcess> process)
{
    co_await process->launch();
}

inline platform::concurrency::Async<std::shared_ptr<HDXDevice>> waitOf(std::shared_ptr<RLYRouteProcess> process, double timeout)
{
    co_return co_await process->waitForConnection(timeout);
}

template<typename T>
std::string failureOf(const platform::concurrency::Task<T>& task)
{
    // Its result would stop the whole executable: a failed wait before says why.
    if (!task.isFinished())
        return "unfinished";
    try {
        (void)task.result();
        return "none";
    } catch (const std::exception& error) {
        return error.what();
    }
}

} // namespace route_process_test
