// RLYMessagePort in one process: two sides of a link over real sockets, timing on the virtual clock.
#include "RLYMessagePort.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <cstring>

#include "MessagePortTestSupport.h"
#include "ZLDebug.h"
#include "ZLLogCapture.h"
#include "platform/Concurrency/Concurrency.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Dispatch/Scheduler.h"
#include "platform/Dispatch/ThreadRecord.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/MessagePort/MessagePort.h"

using namespace message_port_test;
using namespace platform::concurrency;
using namespace std::chrono_literals;

namespace {

using Port = RLYMessagePort<Question>;

struct Answerer {
    std::atomic<int> asked = 0;
    std::atomic<int> disconnects = 0;
};

Async<std::optional<std::string>> answer(Answerer* answerer, Question question)
{
    ++answerer->asked;
    if (question.delayMs > 0)
        co_await sleep(std::chrono::milliseconds(question.delayMs));
    if (!question.answer)
        co_return std::nullopt;
    co_return RLYWireCoding<Answer>::encode(Answer{"re: " + question.text});
}

Async<void> noteDisconnect(Answerer* answerer)
{
    ++answerer->disconnects;
    co_return;
}

Async<void> setUp(std::shared_ptr<Port> port)
{
    co_await port->setupRemotePort();
}

Async<Answer> ask(std::shared_ptr<Port> port, Question question, std::optional<double> timeout)
{
    co_return co_await port->sendMessage<Answer>(std::move(question), timeout);
}

Async<Lenient> askLeniently(std::shared_ptr<Port> port, Question question)
{
    co_return co_await port->sendMessage<Lenient>(std::move(question), std::nullopt);
}

template<typename E, typename T>
bool endsWith(const Task<T>& task, const std::function<bool(const E&)>& check = [](const E&) { return true; })
{
    try {
        (void)task.result();
    } catch (const E& error) {
        return check(error);
    } catch (...) {
        return false;
    }
    return false;
}

template<typename T>
bool portError(const Task<T>& task, RLYMessagePortError expected)
{
    return endsWith<RLYMessagePortFailure>(task, std::function<bool(const RLYMessagePortFailure&)>(
        [expected](const RLYMessagePortFailure& f) { return f.error == expected; }));
}

class RLYMessagePortTest : public ::testing::Test {
protected:
    RLYMessagePortTest() : appName(RLYNewPortName()), serviceName(RLYNewPortName()) { ZLSetLog(ZLLogLevelDebug); }
    ~RLYMessagePortTest() override
    {
        if (app)
            app->invalidate();
        if (service)
            service->invalidate();
        world.runUntilIdle();
    }

    std::shared_ptr<Port> makeApp(pid_t expectedPeer = 0)
    {
        Answerer* a = &appSide;
        return Port::create(appName, serviceName, [a] { return noteDisconnect(a); },
            [a](Question q) { return answer(a, std::move(q)); }, expectedPeer);
    }
    std::shared_ptr<Port> makeService()
    {
        Answerer* s = &serviceSide;
        return Port::create(serviceName, appName, [s] { return noteDisconnect(s); },
            [s](Question q) { return answer(s, std::move(q)); });
    }
    // Both sides made and linked.
    void link()
    {
        app = makeApp();
        service = makeService();
        auto a = runTask(setUp, app);
        auto s = runTask(setUp, service);
        world.runUntil([&] { return a.isFinished() && s.isFinished(); });
        a.result();
        s.result();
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
    Answerer appSide;
    Answerer serviceSide;
    std::shared_ptr<Port> app;
    std::shared_ptr<Port> service;
};

TEST_F(RLYMessagePortTest, DescribesItselfByTypeAndNames)
{
    app = makeApp();
    EXPECT_EQ(app->description(), "[RLYMessagePort<Question>] local=" + appName + " remote=" + serviceName);
}

TEST_F(RLYMessagePortTest, RepliesAreMatchedByTheirRequestsEvenOutOfOrder)
{
    link();
    auto slow = runTask(ask, app, Question{"slow", 500}, std::nullopt);
    auto quick = runTask(ask, app, Question{"quick", 0}, std::nullopt);
    finish(quick);
    EXPECT_FALSE(slow.isFinished());
    EXPECT_EQ(quick.result().text, "re: quick");
    world.runUntil([&] { return serviceSide.asked.load() == 2; });
    world.advance(500ms);
    finish(slow);
    EXPECT_EQ(slow.result().text, "re: slow");
    EXPECT_EQ(app->core().pendingRequestCount(), 0u);
}

TEST_F(RLYMessagePortTest, ARequestTimesOutATenthOfASecondAfterItsLimit)
{
    link();
    auto task = runTask(ask, app, Question{"silent", 0, false}, 1.0);
    world.runUntil([&] { return serviceSide.asked.load() == 1; });
    world.advance(1099ms);
    EXPECT_FALSE(task.isFinished());
    world.advance(1ms);
    finish(task);
    EXPECT_TRUE(portError(task, RLYMessagePortError::messageTimeout));

    auto zero = runTask(ask, app, Question{"silent", 0, false}, 0.0);
    world.runUntilIdle();
    world.advance(100ms);
    finish(zero);
    EXPECT_TRUE(portError(zero, RLYMessagePortError::messageTimeout));
}

TEST_F(RLYMessagePortTest, AnAnsweredRequestLeavesNoTimeOutBehind)
{
    link();
    const auto sent = platform::dispatch::MonotonicClock::now();
    auto task = runTask(ask, app, Question{"quick", 0}, 5.0);
    finish(task);
    EXPECT_EQ(task.result().text, "re: quick");
    // Its time-out would have been due 5.1 s after the send: nothing may wait in the heap for it.
    const std::optional<platform::dispatch::TimePoint> next = platform::dispatch::Scheduler::shared().nextDeadline();
    EXPECT_TRUE(!next || *next > sent + std::chrono::milliseconds(5100));
}

TEST_F(RLYMessagePortTest, CancellationEndsTheRequestBeforeOrAfterItsSending)
{
    link();
    // Cancelled before it starts: still sent, then cancelled.
    auto early = runTask(ask, app, Question{"early", 0, false}, std::nullopt);
    early.cancel();
    finish(early);
    EXPECT_TRUE(endsWith<CancellationError>(early));
    world.runUntil([&] { return serviceSide.asked.load() == 1; });

    // Cancelled while it waits; a reply type that reads from {} still ends cancelled.
    auto late = runTask(askLeniently, app, Question{"late", 0, false});
    world.runUntil([&] { return serviceSide.asked.load() == 2; });
    EXPECT_FALSE(late.isFinished());
    late.cancel();
    finish(late);
    EXPECT_TRUE(endsWith<CancellationError>(late));
    EXPECT_EQ(app->core().pendingRequestCount(), 0u);
}

TEST_F(RLYMessagePortTest, PendingRequestsEndWhenThePortIsInvalidated)
{
    link();
    auto first = runTask(ask, app, Question{"one", 0, false}, std::nullopt);
    auto second = runTask(ask, app, Question{"two", 0, false}, 30.0);
    world.runUntil([&] { return serviceSide.asked.load() == 2; });
    app->invalidate();
    finish(first);
    finish(second);
    EXPECT_TRUE(portError(first, RLYMessagePortError::noRemoteConnection));
    EXPECT_TRUE(portError(second, RLYMessagePortError::noRemoteConnection));
    // Its time-out later finds nothing to end.
    world.advance(31s);
    EXPECT_EQ(app->core().setupGeneration(), 1u);
    app->invalidate();
    EXPECT_EQ(app->core().setupGeneration(), 2u);
}

TEST_F(RLYMessagePortTest, WithoutALinkNothingIsSent)
{
    app = makeApp();
    EXPECT_THROW(app->sendMessage(Question{"x"}), RLYMessagePortFailure);
    auto task = runTask(ask, app, Question{"x"}, 1.0);
    finish(task);
    EXPECT_TRUE(portError(task, RLYMessagePortError::noRemoteConnection));
}

TEST_F(RLYMessagePortTest, APeerRegisteringLateIsFoundByTheNextAttempt)
{
    app = makeApp();
    auto task = runTask(setUp, app);
    world.advance(2s);
    EXPECT_FALSE(task.isFinished());
    service = makeService();
    world.advance(100ms);
    finish(task);
    task.result();
    EXPECT_TRUE(app->hasRemotePort());
    // A second set-up returns at once.
    auto again = runTask(setUp, app);
    finish(again);
    again.result();
}

TEST_F(RLYMessagePortTest, APeerThatNeverRegistersTimesOutAfterThirtySeconds)
{
    app = makeApp();
    auto task = runTask(setUp, app);
    world.advance(29900ms);
    EXPECT_FALSE(task.isFinished());
    world.advance(200ms);
    finish(task);
    EXPECT_TRUE(endsWith<OperationTimeout>(task, std::function<bool(const OperationTimeout&)>(
        [](const OperationTimeout& t) { return t.operation == "setupRemotePort()"; })));
    EXPECT_FALSE(app->hasRemotePort());
}

TEST_F(RLYMessagePortTest, InvalidationDuringSetUpFailsItEvenAfterARevival)
{
    struct Row {
        const char* name;
        bool revive;
    };
    for (Row row : {Row{"invalidated", false}, Row{"revived", true}}) {
        SCOPED_TRACE(row.name);
        appName = RLYNewPortName();
        serviceName = RLYNewPortName();
        app = makeApp();
        auto task = runTask(setUp, app);
        world.advance(300ms);
        app->invalidate();
        if (row.revive) {
            // Registers the local port again; with no peer it sends nothing.
            EXPECT_THROW(app->sendMessage(Question{"x"}), RLYMessagePortFailure);
            EXPECT_TRUE(app->core().hasLocalPort());
        }
        world.advance(100ms);
        finish(task);
        EXPECT_TRUE(portError(task, RLYMessagePortError::remotePortSetupFailed));
        app->invalidate();
    }
}

TEST_F(RLYMessagePortTest, ANameClashLeavesNoLocalPort)
{
    app = makeApp();
    ZLLogCapture capture;
    auto clash = Port::create(appName, serviceName, nullptr, nullptr);
    EXPECT_FALSE(clash->core().hasLocalPort());
    auto task = runTask(setUp, clash);
    finish(task);
    EXPECT_TRUE(portError(task, RLYMessagePortError::noRemoteConnection));
    bool logged = false;
    for (const auto& record : capture.records())
        logged |= record.text.find("Local port was unavailable while setting up remote port") != std::string::npos;
    EXPECT_TRUE(logged);
    clash->invalidate();
}

TEST_F(RLYMessagePortTest, ThePeersEndCallsDisconnectedOnceAndKeepsTheRemotePort)
{
    link();
    service->invalidate();
    world.runUntil([&] { return appSide.disconnects.load() > 0; });
    world.runUntilIdle();
    EXPECT_EQ(appSide.disconnects.load(), 1);
    EXPECT_TRUE(app->hasRemotePort());
    EXPECT_FALSE(app->remotePort()->isValid());
    // The service invalidated itself: its own handler is gone.
    EXPECT_EQ(serviceSide.disconnects.load(), 0);
    ZLLogCapture capture;
    app->sendMessage(Question{"into the void"});
    ASSERT_FALSE(capture.records().empty());
    EXPECT_EQ(capture.records().back().text, "[Relaydock] Message port invalid\n");
}

// Every managed thread comes to rest while the main queue is left unserved, as
// at a teardown: what waits for the main thread goes on waiting.
void settleWithoutTheMainQueue()
{
    auto& scheduler = platform::dispatch::Scheduler::shared();
    while (!scheduler.isQuiescent())
        scheduler.park(platform::dispatch::currentThread(), platform::dispatch::clock_control::realNow() + 1ms,
            "settling without the main queue");
}

TEST_F(RLYMessagePortTest, AnInvalidatedPortIsFreedWithoutWaitingForTheMainThread)
{
    struct Row {
        const char* name;
        bool peerEndedFirst;   // Else the port is invalidated while its peer still serves.
    };
    for (Row row : {Row{"its own invalidation", false}, Row{"after the peer's end", true}}) {
        SCOPED_TRACE(row.name);
        link();
        if (row.peerEndedFirst) {
            service->invalidate();
            world.runUntil([&] { return appSide.disconnects.load() > 0; });
        }
        std::weak_ptr<RLYMessagePortCore> core = app->core().weak_from_this();
        app->invalidate();
        app.reset();
        settleWithoutTheMainQueue();
        EXPECT_TRUE(core.expired());
        world.runUntilIdle();
        EXPECT_EQ(appSide.disconnects.exchange(0), row.peerEndedFirst ? 1 : 0);
        service->invalidate();
        service.reset();
        world.runUntilIdle();
    }
}

TEST_F(RLYMessagePortTest, MessagesFromAnyOtherProcessAreDroppedWithALine)
{
    app = makeApp(getpid() + 1);
    service = makeService();
    auto s = runTask(setUp, service);
    finish(s);
    ZLLogCapture capture;
    service->sendMessage(Question{"hello", 0, false});
    bool logged = false;
    world.runUntil([&] {
        for (const auto& record : capture.records())
            logged |= record.text.find("which is not this link's peer") != std::string::npos;
        return logged;
    });
    world.runUntilIdle();
    EXPECT_EQ(appSide.asked.load(), 0);
}

TEST_F(RLYMessagePortTest, AFullPeerDropsTheMessageWithItsLine)
{
    app = makeApp();
    // A peer that never reads.
    std::string path = platform::messageport::portDirectory() + "/" + serviceName;
    int listener = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    auto task = runTask(setUp, app);
    finish(task);
    ZLLogCapture capture;
    const std::string filler(4000, 'f');
    bool timedOut = false;
    for (int round = 0; round < 200 && !timedOut; ++round) {
        app->sendMessage(Question{filler});
        world.runUntilIdle();
        for (const auto& record : capture.records())
            timedOut |= record.text.find(": message send timed out") != std::string::npos;
    }
    EXPECT_TRUE(timedOut);
    app->invalidate();
    close(listener);
}

TEST_F(RLYMessagePortTest, AMessageThatIsNotOneIsAnsweredWithAnErrorReport)
{
    // The app's end is a bare port here, so that what the service sends back shows.
    std::vector<std::vector<uint8_t>> reports;
    std::mutex mutex;
    auto bare = platform::messageport::LocalPort::create(appName, [&](platform::messageport::Received r) {
        std::lock_guard lock(mutex);
        if (r.data)
            reports.push_back(*r.data);
    });
    ASSERT_TRUE(bare.ok());
    auto source = (*bare)->createRunLoopSource();
    source->schedule(platform::dispatch::RunLoop::main());
    service = makeService();
    auto s = runTask(setUp, service);
    finish(s);
    auto toService = platform::messageport::RemotePort::create(serviceName);
    ASSERT_TRUE(toService);
    const std::string garbled = "garbled";
    ASSERT_EQ(toService->send(std::span(reinterpret_cast<const uint8_t*>(garbled.data()), garbled.size())),
        platform::messageport::RemotePort::SendResult::success);
    world.runUntil([&] {
        std::lock_guard lock(mutex);
        return !reports.empty();
    });
    source->invalidate();
    auto message = IPCMessage::decode(std::string(reports[0].begin(), reports[0].end()));
    ASSERT_TRUE(message.ok());
    auto report = IPCError::decode(std::string(message->payload.begin(), message->payload.end()));
    ASSERT_TRUE(report.ok());
    EXPECT_NE(report->error.find("not valid JSON"), std::string::npos) << report->error;
    EXPECT_NE(report->uuid, message->uuid) << "the report and its carrier each get a new UUID";
    EXPECT_EQ(serviceSide.asked.load(), 0);
}

struct DecodeRow {
    const char* name;
    std::string text;
    const char* outcome;   // "answer", "connection", "ipc", "timeout", "cancelled", "decoding"
};

std::string outcomeOf(const std::string& text)
{
    try {
        (void)RLYDecodeReply<Answer>(text);
        return "answer";
    } catch (const RLYDeviceConnectionError&) {
        return "connection";
    } catch (const IPCError&) {
        return "ipc";
    } catch (const OperationTimeout&) {
        return "timeout";
    } catch (const CancellationError&) {
        return "cancelled";
    } catch (const RLYReplyDecodingError&) {
        return "decoding";
    }
}

TEST(RLYReplyDecoding, TriesTheReplyTypeThenEachErrorFormThenOnlyTheEmptyObjectAsCancellation)
{
    RLYDeviceConnectionError connection;
    connection.code = RLYDeviceConnectionError::Code::noPickerWindow;
    const DecodeRow rows[] = {
        {"reply", R"({"answer":"yes"})", "answer"},
        {"connection error", connection.json(), "connection"},
        {"IPC error", IPCError{"broken"}.json(), "ipc"},
        {"time-out", RLYEncodeOperationTimeout("selectDevice(device:)"), "timeout"},
        {"empty object", "{}", "cancelled"},
        {"spaced empty object", " { } ", "cancelled"},
        {"other object", R"({"unexpected":1})", "decoding"},
        {"array", "[]", "decoding"},
        {"not JSON", "garbled", "decoding"},
    };
    for (const DecodeRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(outcomeOf(row.text), row.outcome);
    }
    // A reply type that reads from {} takes the peer's {} as its value.
    EXPECT_NO_THROW((void)RLYDecodeReply<Lenient>("{}"));
}

} // namespace
