// FarunitClientEditorsTests: the editor request of a hosted unit against a host served under the launcher's name:
// the insets as they reach the host, one controller on the main thread for a state, none for no state, no host or a
// connection that broke, and the request's threads; and the debug sampler's refusals and its run of a stand-in tool.
#include "ClientTestSupport.h"
#include "FarunitClient.h"
#include "FarunitClientViewController.h"
#include "LauncherServiceHost.h"
#include "VLAUDebugLogger.h"
#include "VLAUDescriptor.h"
#include "VLAURemoteViewCoding.h"
#include "VLAUXPCProtocols.h"
#include "testing/BuiltInUnitsForTests.h"

#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/XPC/XPCListener.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::xpc::Arguments;
using platform::xpc::ReplyHandler;

namespace {

enum class HostAnswer { State, Nothing, DropsTheConnection, Never };

class EditorRequestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VLAUUseBuiltInUnitsForTests();
        m_client = FarunitClient::initWithBundle(VLAUBundle::bundleWithPath(m_host.appPath()));
        m_client->registrationQueue()->sync([] { });
    }
    void TearDown() override
    {
        m_client->invalidateConnection(m_client->hostServiceKey(VLAUHostArchitecture::currentProcess, m_gain, 0, true), nullptr);
        m_client->registrationQueue()->sync([] { });
        m_host.stop();
        m_editorHost->invalidate();
        m_remoteViews->invalidate();
        m_world.runUntilIdle();
    }

    void answerRequest(Arguments arguments, const ReplyHandler& reply)
    {
        ++m_requests;
        HostAnswer mode;
        {
            std::lock_guard lock(m_mutex);
            m_insets = VLAURemoteViewDecodeInsets(platform::xpc::valueAt(arguments, 1));
            mode = m_mode;
        }
        switch (mode) {
        case HostAnswer::State: {
            VLAUServiceWindowInitialState state(CGRectMake(0, 0, 420, 260), m_editorHost->endpoint(),
                m_remoteViews->endpoint(), VLAUViewSizingPolicy(false, false));
            reply({VLAUCodedObject(state.encodeWithCoder())});
            break;
        }
        case HostAnswer::Nothing:
            reply({Value()});
            break;
        case HostAnswer::DropsTheConnection:
            if (auto accepted = m_host.accepted(0))
                accepted->invalidate();
            break;
        case HostAnswer::Never:
            break;
        }
    }

    struct Delivered {
        std::atomic<int> calls {0};
        std::atomic<bool> onMain {false};
        std::shared_ptr<FarunitClientViewController> controller;
    };
    void request(Delivered& delivered)
    {
        m_client->getViewController(std::make_shared<VLAURegistration>(m_gain, "E-1"), VLAUEdgeInsets {1, 2, 3, 4},
            std::nullopt, [&](std::shared_ptr<FarunitClientViewController> controller) {
                delivered.onMain = platform::dispatch::isMainThread();
                delivered.controller = std::move(controller);
                ++delivered.calls;
            });
        m_world.advanceUntil([&] { return delivered.calls.load() > 0; }, 10s);
        m_world.advance(3s);
    }

    platform::testing::World m_world;
    platform::defaults::testing::ScratchDirectory m_settings;
    std::shared_ptr<VLAUDescriptor> m_gain = VLAUDescriptor::unitWithUid("aufx.TnTs.gain");
    std::shared_ptr<platform::xpc::Listener> m_editorHost = [] {
        auto listener = platform::xpc::Listener::anonymous();
        listener->setDelegate([](const std::shared_ptr<platform::xpc::Connection>& connection) {
            connection->setExportedInterface(FarunitHostViewControllerXPCInterface());
            connection->setExportedObject({});
            connection->resume();
            return true;
        });
        listener->resume();
        return listener;
    }();
    std::shared_ptr<platform::xpc::Listener> m_remoteViews = platform::xpc::Listener::anonymous();
    std::atomic<int> m_requests {0};
    std::mutex m_mutex;
    HostAnswer m_mode = HostAnswer::State;       // Guarded by m_mutex.
    std::optional<VLAUEdgeInsets> m_insets;      // Guarded by m_mutex.
    ClientTestSupport::LauncherServiceHost m_host {{
        {"applyLaunchContextWithEncodedLaunchContext:", [](Arguments, ReplyHandler) { }},
        {"hostAppThemeChangedWithAccentColor:", [](Arguments, ReplyHandler) { }},
        {"viewControllerForRegistrationWithRegistration:insets:completion:",
            [this](Arguments arguments, ReplyHandler reply) { answerRequest(std::move(arguments), reply); }},
    }};
    std::shared_ptr<FarunitClient> m_client;
};

} // namespace

TEST_F(EditorRequestTest, AStateFromTheHostBecomesOneControllerOnTheMainThreadAndTheInsetsArriveInOrder)
{
    Delivered delivered;
    request(delivered);
    EXPECT_EQ(delivered.calls.load(), 1);
    EXPECT_TRUE(delivered.onMain.load());
    ASSERT_TRUE(delivered.controller);
    EXPECT_EQ(delivered.controller->view()->frame().size, CGSizeMake(420, 260));
    EXPECT_EQ(delivered.controller->sizingConstraints().size(), 2u) << "a fixed editor";
    std::lock_guard lock(m_mutex);
    EXPECT_EQ(m_insets, (VLAUEdgeInsets {1, 2, 3, 4})) << "top, left, bottom, right";
}

TEST_F(EditorRequestTest, NoStateABrokenConnectionAndNoHostAllGiveNoControllerOnce)
{
    {
        std::lock_guard lock(m_mutex);
        m_mode = HostAnswer::Nothing;
    }
    Delivered empty;
    request(empty);
    EXPECT_EQ(empty.calls.load(), 1) << "a reply without a state";
    EXPECT_TRUE(empty.onMain.load());
    EXPECT_FALSE(empty.controller);

    // The connection breaks after the request went and before any reply.
    {
        std::lock_guard lock(m_mutex);
        m_mode = HostAnswer::Never;
    }
    Delivered broken;
    const int before = m_requests.load();
    m_client->getViewController(std::make_shared<VLAURegistration>(m_gain, "E-4"), {}, std::nullopt,
        [&](std::shared_ptr<FarunitClientViewController> controller) {
            broken.onMain = platform::dispatch::isMainThread();
            broken.controller = std::move(controller);
            ++broken.calls;
        });
    m_world.runUntil([&] { return m_requests.load() == before + 1; });
    m_client->invalidateConnection(m_client->hostServiceKey(VLAUHostArchitecture::currentProcess, m_gain, 0, true), nullptr);
    m_world.runUntil([&] { return broken.calls.load() > 0; });
    m_world.advance(1s);
    EXPECT_EQ(broken.calls.load(), 1);
    EXPECT_TRUE(broken.onMain.load());
    EXPECT_FALSE(broken.controller);
    m_client->registrationQueue()->sync([] { });

    m_host.stop();
    Delivered nobody;
    request(nobody);
    EXPECT_EQ(nobody.calls.load(), 1) << "no host reachable";
    EXPECT_FALSE(nobody.controller);
}

TEST_F(EditorRequestTest, AHostThatNeitherAnswersNorDropsTheConnectionIsGivenUpAfterTheInstantiationTimeOut)
{
    const double timeout = VLAUDescriptor::instantiationTimeout();
    VLAUDescriptor::setInstantiationTimeout(0.5);
    {
        std::lock_guard lock(m_mutex);
        m_mode = HostAnswer::Never;
    }
    std::atomic<int> answers {0};
    m_client->viewControllerForRegistration(std::make_shared<VLAURegistration>(m_gain, "E-3"), {}, std::nullopt,
        [&](auto state) {
            EXPECT_FALSE(state);
            ++answers;
        });
    m_world.runUntil([&] { return m_requests.load() == 1; });
    m_world.advance(400ms);
    EXPECT_EQ(answers.load(), 0) << "still waiting";
    m_world.advance(200ms);
    EXPECT_EQ(answers.load(), 1);
    m_world.advance(5s);
    EXPECT_EQ(answers.load(), 1);
    VLAUDescriptor::setInstantiationTimeout(timeout);
}

TEST_F(EditorRequestTest, OnTheMainThreadTheRequestReturnsAtOnceAndElsewhereOnlyOnceItWasAnswered)
{
    m_host.stop();
    // A connection to the stopped host may still be made; then its failure or the instantiation time-out answers.
    const auto patience = std::chrono::duration_cast<platform::dispatch::Duration>(
        std::chrono::duration<double>(VLAUDescriptor::instantiationTimeout()) + 1s);
    std::atomic<int> answers {0};
    auto registration = std::make_shared<VLAURegistration>(m_gain, "E-2");
    m_client->viewControllerForRegistration(registration, {}, std::nullopt, [&](auto state) {
        EXPECT_FALSE(state);
        EXPECT_FALSE(platform::dispatch::isMainThread()) << "never on the main thread";
        ++answers;
    });
    m_world.advanceUntil([&] { return answers.load() == 1; }, patience);
    EXPECT_EQ(answers.load(), 1);

    // Elsewhere the request goes out on the calling thread before the call returns. Whether its answer comes then
    // (no host found: on that thread) or later, as above, depends on how soon the host's end reached the client;
    // either way it comes once and never on the main thread.
    m_client->invalidateConnection(m_client->hostServiceKey(VLAUHostArchitecture::currentProcess, m_gain, 0, true), nullptr);
    m_client->registrationQueue()->sync([] { });
    std::atomic<int> elsewhere {0};
    std::atomic<bool> returned {false};
    std::thread caller([&] {
        m_client->viewControllerForRegistration(registration, {}, std::nullopt, [&](auto state) {
            EXPECT_FALSE(state);
            EXPECT_FALSE(platform::dispatch::isMainThread()) << "never on the main thread";
            ++elsewhere;
        });
        returned = true;
    });
    // The caller is a thread of its own: virtual time moves only once its request is out, and a failing
    // connection's answer is a real event.
    m_world.runUntil([&] { return returned.load(); });
    m_world.advanceUntil([&] { return elsewhere.load() == 1; }, patience);
    m_world.runUntil([&] { return elsewhere.load() == 1; });
    caller.join();
    EXPECT_EQ(elsewhere.load(), 1);
}

namespace {

// The sampler's stand-in tool writes its arguments where the test reads them.
class SamplerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = std::filesystem::temp_directory_path() / ("sampler-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
        m_tool = m_folder / "sample";
        {
            std::ofstream script(m_tool);
            script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (m_folder / "argv").string() << "'\n";
        }
        std::filesystem::permissions(m_tool, std::filesystem::perms::owner_all);
        FarunitClient::setDebugSamplerToolForTesting(m_tool.string());
        FarunitClient::setDebugSamplerExitForTesting([this](int status) { m_exits.push_back(status); });
    }
    void TearDown() override
    {
        FarunitClient::setDebugSamplerToolForTesting("/usr/bin/sample");
        FarunitClient::setDebugSamplerExitForTesting(nullptr);
        VLAUDebugLogger::sharedLogger()->setSamplerEnabled(false);
        std::filesystem::remove_all(m_folder);
    }
    std::vector<std::string> argv() const
    {
        std::ifstream file(m_folder / "argv");
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    }

    std::filesystem::path m_folder;
    std::filesystem::path m_tool;
    std::vector<int> m_exits;
    std::shared_ptr<FarunitClient> m_client = FarunitClient::initWithBundle(nullptr);
};

} // namespace

TEST_F(SamplerTest, ARequestIsObeyedOnlyWhileSamplingIsOnAndOnlyForTheAskingHostItself)
{
    struct Case {
        const char* name;
        bool enabled;
        int32_t pid;
        int32_t peer;
    };
    for (const Case& row : std::vector<Case> {{"sampling off", false, 4242, 4242}, {"another process", true, 4242, 4343},
             {"no process", true, 0, 0}}) {
        SCOPED_TRACE(row.name);
        VLAUDebugLogger::sharedLogger()->setSamplerEnabled(row.enabled);
        m_client->runDebugSampler(row.pid, row.peer);
        EXPECT_TRUE(m_exits.empty());
        EXPECT_TRUE(argv().empty()) << "no tool run";
    }

    VLAUDebugLogger::sharedLogger()->setSamplerEnabled(true);
    m_client->runDebugSampler(4242, 4242);
    EXPECT_EQ(argv(), (std::vector<std::string> {"4242", "10", "-file", FarunitClient::debugSamplePath()}));
    EXPECT_EQ(m_exits, (std::vector<int> {-1})) << "the process ends after the sample";
    EXPECT_NE(FarunitClient::debugSamplePath().find("/Desktop/FarunitHost("), std::string::npos);
    EXPECT_TRUE(FarunitClient::debugSamplePath().ends_with(") Debug Sample.txt"));

    int pinged = 0;
    FarunitClient::ping([&] { ++pinged; });
    EXPECT_EQ(pinged, 1);
}
