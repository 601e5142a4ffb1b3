// RLYMessagePort between two real processes: this test's side as the application, a peer process as the route service.
#include "RLYMessagePort.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <mutex>
#include <utility>

#include "MessagePortTestSupport.h"
#include "ZLDebug.h"
#include "ZLLogCapture.h"
#include "platform/Concurrency/Concurrency.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Mach/tests/RemoteTestSupport.h"
#include "platform/MessagePort/MessagePort.h"

using namespace message_port_test;
using namespace platform::concurrency;
using namespace std::chrono_literals;

namespace {

using Port = RLYMessagePort<Question>;

// MARK: - The peer processes

// The service holds "hold" unanswered until "free" comes; "silent" gets no reply.
// Each message is handled by a task of its own, so "free" may be handled
// before the "hold" sent ahead of it: then that "hold" is not held at all.
std::mutex heldMutex;
std::optional<CheckedContinuation<>> held;
bool freedEarly = false;   // Guarded by heldMutex.

Async<std::optional<std::string>> serve(Question question)
{
    if (question.text == "hold") {
        co_await withCheckedContinuation<>([](CheckedContinuation<> c) {
            std::unique_lock lock(heldMutex);
            if (!std::exchange(freedEarly, false)) {
                held = c;
                return;
            }
            lock.unlock();
            c.resume();
        });
    } else if (question.text == "free") {
        std::optional<CheckedContinuation<>> release;
        {
            std::lock_guard lock(heldMutex);
            release.swap(held);
            freedEarly = !release;
        }
        if (release)
            release->resume();
        co_return std::nullopt;
    }
    if (!question.answer)
        co_return std::nullopt;
    co_return RLYWireCoding<Answer>::encode(Answer{"re: " + question.text});
}

Async<void> leave()
{
    _exit(0);
    co_return;
}

Async<void> linkUp(std::shared_ptr<Port> port)
{
    co_await port->setupRemotePort();
    RemoteTestSupport::signalReady();
}

// `names`: the application's local name, a space, its remote name.
int runService(const std::string& names)
{
    const std::string appName = names.substr(0, names.find(' '));
    const std::string serviceName = names.substr(names.find(' ') + 1);
    // The launch configuration's names, exchanged; only the parent is heard.
    auto port = Port::create(serviceName, appName, [] { return leave(); }, [](Question q) { return serve(std::move(q)); },
        getppid());
    (void)runTask(linkUp, port);
    platform::dispatch::RunLoop::main().run();
    return 0;
}

// Sends one question to the application's port from a process that is not its peer.
int runStranger(const std::string& names)
{
    const std::string appName = names.substr(0, names.find(' '));
    auto remote = platform::messageport::RemotePort::create(appName);
    if (!remote)
        return 2;
    const std::string json = IPCMessage::withData([] {
        std::string q = RLYWireCoding<Question>::encode(Question{"intruder"});
        return std::vector<uint8_t>(q.begin(), q.end());
    }()).json();
    auto sent = remote->send(std::span(reinterpret_cast<const uint8_t*>(json.data()), json.size()));
    return sent == platform::messageport::RemotePort::SendResult::success ? 0 : 3;
}

const RemoteTestSupport::Roles kRoles = {{"route-service", runService}, {"stranger", runStranger}};
const int kRolesInstalled = RemoteTestSupport::runRoleIfAsked(kRoles);

// MARK: - The application's side

Async<Answer> ask(std::shared_ptr<Port> port, Question question, std::optional<double> timeout)
{
    co_return co_await port->sendMessage<Answer>(std::move(question), timeout);
}

Async<void> setUp(std::shared_ptr<Port> port)
{
    co_await port->setupRemotePort();
}

struct AppSide {
    std::atomic<int> asked = 0;
    std::atomic<int> disconnects = 0;
};

Async<std::optional<std::string>> heard(AppSide* side, Question)
{
    ++side->asked;
    co_return std::nullopt;
}

Async<void> lost(AppSide* side)
{
    ++side->disconnects;
    co_return;
}

template<typename T>
bool portError(const Task<T>& task, RLYMessagePortError expected)
{
    try {
        (void)task.result();
    } catch (const RLYMessagePortFailure& failure) {
        return failure.error == expected;
    } catch (...) {
    }
    return false;
}

template<typename T>
bool cancelled(const Task<T>& task)
{
    try {
        (void)task.result();
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
    }
    return false;
}

class RLYMessagePortProcessTest : public ::testing::Test {
protected:
    RLYMessagePortProcessTest()
        : appName(RLYNewPortName())
        , serviceName(RLYNewPortName())
        , service("route-service", appName + " " + serviceName)
    {
        ZLSetLog(ZLLogLevelDebug);
        AppSide* side = &appSide;
        app = Port::create(appName, serviceName, [side] { return lost(side); },
            [side](Question q) { return heard(side, std::move(q)); }, service.pid());
        // The service is ready once it found this side's port, so its own
        // exists: the first attempt here finds it, with no pause on the clock.
        EXPECT_TRUE(service.ready());
        auto linking = runTask(setUp, app);
        world.runUntil([&] { return linking.isFinished(); });
        linking.result();
    }
    ~RLYMessagePortProcessTest() override
    {
        app->invalidate();
        world.runUntilIdle();
        service.kill();
    }
    template<typename T>
    void finish(const Task<T>& task)
    {
        world.runUntil([&] { return task.isFinished(); });
    }

    BootstrapFolder folder;
    platform::testing::World world;
    std::string appName;
    std::string serviceName;
    RemoteTestSupport::Peer service;
    AppSide appSide;
    std::shared_ptr<Port> app;
};

TEST_F(RLYMessagePortProcessTest, RepliesFindTheirRequestsAlsoOutOfOrder)
{
    auto first = runTask(ask, app, Question{"hold"}, std::nullopt);
    auto second = runTask(ask, app, Question{"next"}, std::nullopt);
    finish(second);
    EXPECT_EQ(second.result().text, "re: next");
    EXPECT_FALSE(first.isFinished());
    app->sendMessage(Question{"free"});
    finish(first);
    EXPECT_EQ(first.result().text, "re: hold");
}

TEST_F(RLYMessagePortProcessTest, AnUnansweredRequestTimesOutATenthAfterItsLimit)
{
    auto task = runTask(ask, app, Question{"silent", 0, false}, 0.5);
    world.runUntilIdle();
    world.advance(599ms);
    EXPECT_FALSE(task.isFinished());
    world.advance(1ms);
    finish(task);
    EXPECT_TRUE(portError(task, RLYMessagePortError::messageTimeout));
}

TEST_F(RLYMessagePortProcessTest, CancellationBeforeAndAfterTheSendingEndsTheRequest)
{
    auto before = runTask(ask, app, Question{"hello"}, std::nullopt);
    before.cancel();
    finish(before);
    EXPECT_TRUE(cancelled(before));

    auto after = runTask(ask, app, Question{"silent", 0, false}, std::nullopt);
    world.runUntilIdle();
    after.cancel();
    finish(after);
    EXPECT_TRUE(cancelled(after));
    EXPECT_EQ(app->core().pendingRequestCount(), 0u);
}

TEST_F(RLYMessagePortProcessTest, ThePeersDeathCallsDisconnectedOnceAndKeepsTheRemotePort)
{
    service.kill();
    world.runUntil([&] { return appSide.disconnects.load() > 0; });
    world.runUntilIdle();
    EXPECT_EQ(appSide.disconnects.load(), 1);
    EXPECT_TRUE(app->hasRemotePort());
    auto task = runTask(ask, app, Question{"anyone?"}, 1.0);
    world.runUntilIdle();
    world.advance(1100ms);
    finish(task);
    EXPECT_TRUE(portError(task, RLYMessagePortError::messageTimeout)) << "sent into an invalid port: dropped";
}

TEST_F(RLYMessagePortProcessTest, AMessageFromAnotherProcessIsDroppedWithALine)
{
    ZLLogCapture capture;
    RemoteTestSupport::Peer stranger("stranger", appName + " " + serviceName);
    EXPECT_EQ(stranger.wait(), 0);
    bool logged = false;
    world.runUntil([&] {
        for (const auto& record : capture.records())
            logged |= record.text.find("which is not this link's peer") != std::string::npos;
        return logged;
    });
    world.runUntilIdle();
    EXPECT_EQ(appSide.asked.load(), 0);
}

} // namespace
