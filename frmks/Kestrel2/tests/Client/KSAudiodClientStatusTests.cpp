// KSAudiodClientStatusTests: status transitions and their notifications, links across reconnections, restarts and
// a daemon that never answers, on the virtual clock against the daemon stand-in in process.
#include "KSAudiodClient.h"
#include "KSAudiodClientTestSupport.h"

#include "HDXGraphConfig.h"
#include "ZLLogCapture.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace KSAudiodClientTestSupport;
using platform::dispatch::Queue;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

class KSAudiodClientOnTheVirtualClock : public ::testing::Test {
protected:
    size_t statusLines() const
    {
        size_t lines = 0;
        for (const std::string& text : m_log.texts())
            lines += text.rfind("KSAudiod status: ", 0) == 0;
        return lines;
    }

    RemoteTestSupport::Directory m_directory;
    platform::testing::World m_world;
    ZLLogCapture m_log;
    StatusRecorder m_recorder;
};

// restart() on a global-queue thread, as the application calls it, timed on the virtual clock.
struct RestartCall {
    std::atomic<bool> done {false};
    platform::Result<void> result;
    platform::dispatch::TimePoint started;
    platform::dispatch::TimePoint finished;

    void start(const std::shared_ptr<KSAudiodClient>& client)
    {
        started = platform::dispatch::MonotonicClock::now();
        Queue::global()->async([this, client] {
            result = client->restart();
            finished = platform::dispatch::MonotonicClock::now();
            done = true;
        });
    }
    platform::dispatch::Duration elapsed() const { return finished - started; }
};

} // namespace

TEST_F(KSAudiodClientOnTheVirtualClock, StatusTransitionsAreEachAnnouncedOnce)
{
    auto client = KSAudiodClient::create();
    std::unique_ptr<orbaudiod::Daemon> daemon;
    std::vector<Dictionary> expected;

    struct Step {
        const char* transition;
        std::function<void()> event;
        std::function<bool()> settled;
        std::optional<Dictionary> announced; // nothing: no notification
        Dictionary status;
    };
    const Step steps[] = {
        {"no daemon: disconnected, nothing posted", [] { }, [] { return true; }, std::nullopt, disconnectedStatus()},
        {"a daemon starts and says it restarted: connected",
            [&] { daemon = startDaemon({.version = "13.1.5d1", .processID = 4242}); },
            [&] { return client->isConnected(); }, connectedStatus(4242, "13.1.5d1"), connectedStatus(4242, "13.1.5d1")},
        {"a restart notice while the connection lives: no change", [&] { client->_audiodStatusDidChange(); },
            [] { return true; }, std::nullopt, connectedStatus(4242, "13.1.5d1")},
        {"the daemon dies: disconnected", [&] { daemon.reset(); }, [&] { return !client->isConnected(); },
            disconnectedStatus(), disconnectedStatus()},
        {"a new daemon starts: connected to it", [&] { daemon = startDaemon({.version = "13.2.0", .processID = 4300}); },
            [&] { return client->isConnected(); }, connectedStatus(4300, "13.2.0"), connectedStatus(4300, "13.2.0")},
        {"it dies and one with a negative pid comes: stays disconnected",
            [&] {
                daemon.reset();
                m_world.runUntil([&] { return !client->isConnected(); });
                daemon = startDaemon({.processID = -5});
                client->_audiodStatusDidChange();
            },
            [] { return true; }, disconnectedStatus(), disconnectedStatus()},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.transition);
        step.event();
        m_world.runUntil(step.settled);
        m_world.runUntilIdle();
        if (step.announced)
            expected.push_back(*step.announced);
        EXPECT_EQ(m_recorder.posted(), expected);
        EXPECT_EQ(client->status(), step.status);
        EXPECT_EQ(statusLines(), expected.size()) << "one status line per change, not per evaluation";
    }
    EXPECT_EQ(client->processID(), -1);
    EXPECT_EQ(client->version(), std::nullopt);
}

TEST_F(KSAudiodClientOnTheVirtualClock, ReconnectionCreatesMetersAndTapsAgainButNotCaptures)
{
    auto daemon = startDaemon({.processID = 100});
    auto client = KSAudiodClient::create();
    ASSERT_TRUE(client->isConnected());
    auto meter = std::make_shared<FakeLink>();
    auto tap = std::make_shared<FakeLink>();
    auto capture = std::make_shared<FakeLink>();
    client->addMeter("M", meter);
    client->addTap("T", tap);
    client->addCapture("C", capture);

    daemon.reset();
    m_world.runUntil([&] { return !client->isConnected(); });
    EXPECT_EQ(meter->disconnects, 1);
    EXPECT_EQ(tap->disconnects, 1);
    EXPECT_EQ(capture->disconnects, 1);

    daemon = startDaemon({.processID = 101});
    // The links come after the status, inside the same evaluation.
    m_world.runUntil([&] { return tap->reconnects > 0; });
    m_world.runUntilIdle();
    EXPECT_TRUE(client->isConnected());
    EXPECT_EQ(meter->reconnects, 1);
    EXPECT_EQ(tap->reconnects, 1);
    EXPECT_EQ(capture->reconnects, 0) << "captures are registered again by their owners";

    daemon.reset();
    m_world.runUntil([&] { return !client->isConnected(); });
    EXPECT_EQ(meter->disconnects, 2);
    EXPECT_EQ(capture->disconnects, 1) << "a capture is forgotten once its daemon is gone";
    m_world.runUntilIdle();
}

TEST_F(KSAudiodClientOnTheVirtualClock, RequestsWithoutADaemonFailAtOnceWithoutSending)
{
    auto client = KSAudiodClient::create();
    m_world.runUntilIdle();
    EXPECT_TRUE(m_recorder.posted().empty()) << "the status equals the last one posted";
    HDXGraphConfig config;
    auto created = client->createGraph(&config);
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().message, "ORB not available");
    EXPECT_EQ(created.error().domain, "HDXErrorDomain");
    EXPECT_EQ(client->graphUIDs(), std::vector<std::string> {});
    EXPECT_EQ(client->installPolicy(), "device");
    Dictionary reply = client->control(Dictionary {{"command", "setClientVersion"}});
    const Value* error = reply.find("error");
    ASSERT_TRUE(error && error->error());
    EXPECT_EQ(error->error()->message(), "ORB not available");
    EXPECT_TRUE(m_log.contains("graphUIDs: ORB not available\n"));
}

TEST_F(KSAudiodClientOnTheVirtualClock, AHungDaemonNeitherBlocksStatusReadersNorHoldsARequestForEver)
{
    auto daemon = startDaemon({.processID = 7, .unanswered = {4853}});
    auto client = KSAudiodClient::create(std::chrono::seconds(30));
    ASSERT_TRUE(client->isConnected());

    std::atomic<bool> done {false};
    platform::Result<HDXProcessStates> states = HDXProcessStates {};
    Queue::global()->async([&] {
        states = client->processStates();
        done = true;
    });
    m_world.runUntilIdle();
    // Readers take the status lock only: these answer while the request waits for its reply.
    EXPECT_TRUE(client->isConnected());
    EXPECT_EQ(client->processID(), 7);
    EXPECT_EQ(client->status(), connectedStatus(7, "13.1.5"));

    m_world.advance(std::chrono::seconds(29));
    EXPECT_FALSE(done) << "a slow daemon gets a generous bound";
    ASSERT_TRUE(m_world.advanceUntil([&] { return done.load(); }, std::chrono::seconds(2)));
    ASSERT_FALSE(states);
    EXPECT_EQ(states.error().message, "ORB not available (268451843, 10004003, (ipc/rcv) timed out)");

    auto status = client->getAuthorizationStatus("capture");
    ASSERT_TRUE(status) << "the request lock was given back";
    EXPECT_EQ(status.value(), Value("HDXAuthorizationStatusUnknown"));
}

TEST_F(KSAudiodClientOnTheVirtualClock, ADaemonThatNeverAnswersTheCheckInHoldsNobodyPastTheRequestTimeOut)
{
    // It takes the connection (4600) and then never answers 4800.
    auto daemon = startDaemon({.processID = 8, .unanswered = {4800}});
    std::shared_ptr<KSAudiodClient> client;
    std::atomic<bool> created {false};
    Queue::global()->async([&] {
        client = KSAudiodClient::create(std::chrono::seconds(2));
        created = true;
    });
    m_world.runUntilIdle();
    m_world.advance(std::chrono::milliseconds(1900));
    EXPECT_FALSE(created) << "the check-in gets the requests' whole time-out";
    ASSERT_TRUE(m_world.advanceUntil([&] { return created.load(); }, std::chrono::milliseconds(200)));
    EXPECT_FALSE(client->isConnected());
    EXPECT_EQ(client->status(), disconnectedStatus());

    // A later evaluation, with a request waiting behind it on another thread: both end within one time-out.
    // The request waits on the client's lock, which the virtual clock knows nothing of, so it runs on a thread of its own.
    std::atomic<bool> evaluated {false};
    std::atomic<bool> answered {false};
    platform::Result<void> deleted;
    const std::string uid = "G";
    Queue::global()->async([&] {
        client->_audiodStatusDidChange();
        evaluated = true;
    });
    m_world.runUntilIdle();
    std::thread request([&] {
        deleted = client->deleteGraph(&uid);
        answered = true;
    });
    const auto started = platform::dispatch::MonotonicClock::now();
    EXPECT_TRUE(m_world.advanceUntil([&] { return evaluated.load(); }, std::chrono::milliseconds(2100)));
    EXPECT_EQ(platform::dispatch::MonotonicClock::now() - started, std::chrono::seconds(2));
    m_world.runUntil([&] { return answered.load(); });
    request.join();
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error().message, "ORB not available");
    m_world.runUntilIdle();
    EXPECT_TRUE(m_recorder.posted().empty()) << "it never was connected";
}

TEST_F(KSAudiodClientOnTheVirtualClock, AReconnectionBeforeTheMainQueueRanIsAnnouncedOnceWithTheNewStatus)
{
    auto daemon = startDaemon({.version = "13.1.5", .processID = 700});
    auto client = KSAudiodClient::create();
    m_world.runUntilIdle();
    ASSERT_EQ(m_recorder.posted(), std::vector<Dictionary> {connectedStatus(700, "13.1.5")});

    // The death and the new daemon's notice are real events on pool threads; the
    // main queue is left alone meanwhile, so both status changes wait for it.
    daemon.reset();
    auto waitWithoutTheMainQueue = [](const std::function<bool()>& predicate) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!predicate() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return predicate();
    };
    ASSERT_TRUE(waitWithoutTheMainQueue([&] { return !client->isConnected(); }));
    daemon = startDaemon({.version = "13.2.0", .processID = 701});
    ASSERT_TRUE(waitWithoutTheMainQueue([&] { return client->processID() == 701; }));

    m_world.runUntilIdle();
    EXPECT_EQ(m_recorder.posted(), (std::vector<Dictionary> {connectedStatus(700, "13.1.5"), connectedStatus(701, "13.2.0")}))
        << "one notification, carrying the status the blocks found, not the disconnection in between";
    EXPECT_EQ(statusLines(), 3u) << "the log still saw both changes";
}

TEST_F(KSAudiodClientOnTheVirtualClock, RestartSucceedsOnceANewDaemonIsConnected)
{
    auto daemon = startDaemon({.processID = 500, .restart = orbaudiod::DaemonOptions::Restart::InPlace});
    auto client = KSAudiodClient::create();
    ASSERT_EQ(client->processID(), 500);
    RestartCall call;
    call.start(client);
    // The new daemon comes through real events, which virtual time does not order.
    m_world.runUntil([&] { return client->processID() == 501; });
    ASSERT_TRUE(m_world.advanceUntil([&] { return call.done.load(); }, std::chrono::seconds(1)));
    EXPECT_TRUE(call.result);
    EXPECT_LE(call.elapsed(), std::chrono::milliseconds(100)) << "found at the next check";
    EXPECT_TRUE(m_log.contains("Requesting audiod restart...\n"));
}

TEST_F(KSAudiodClientOnTheVirtualClock, RestartFailsAfterAHundredChecksWithoutANewDaemon)
{
    auto daemon = startDaemon({.processID = 600, .restart = orbaudiod::DaemonOptions::Restart::Ignore});
    auto client = KSAudiodClient::create();
    RestartCall call;
    call.start(client);
    ASSERT_TRUE(m_world.advanceUntil([&] { return call.done.load(); }, std::chrono::seconds(20)));
    ASSERT_FALSE(call.result);
    EXPECT_EQ(call.result.error().message, "audiod restart failed");
    EXPECT_EQ(call.elapsed(), std::chrono::seconds(10)) << "a hundred checks, 100 ms apart";
    EXPECT_TRUE(m_log.contains("restart: audiod restart failed\n"));
}

TEST_F(KSAudiodClientOnTheVirtualClock, AccessRequestIsAnsweredExactlyOnceAndOnlyWhenTaken)
{
    auto daemon = startDaemon({.families = {.grantAccess = false}});
    auto client = KSAudiodClient::create();
    struct Row {
        const char* what;
        std::string service;
        bool withHandler;
        const char* error; // nullptr: accepted
    };
    const Row rows[] = {
        {"a service the daemon does not know", "camera", true, "service not valid"},
        {"no handler", "capture", false, "handler not valid"},
        {"a refused request", "microphone", true, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::atomic<int> calls {0};
        std::atomic<bool> granted {true};
        std::function<void(bool)> handler;
        if (row.withHandler) {
            handler = [&](bool answer) {
                granted = answer;
                ++calls;
            };
        }
        auto accepted = client->requestAccess(row.service, handler);
        m_world.runUntil([&] { return !row.error ? calls.load() > 0 : true; });
        m_world.runUntilIdle();
        if (row.error) {
            ASSERT_FALSE(accepted);
            EXPECT_EQ(accepted.error().message, row.error);
            EXPECT_EQ(calls, 0) << "no handler for a request the daemon never took";
            continue;
        }
        ASSERT_TRUE(accepted);
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(granted);
        EXPECT_EQ(client->getAuthorizationStatus(row.service).value(), Value("HDXAuthorizationStatusDenied"));
    }
}

TEST_F(KSAudiodClientOnTheVirtualClock, WirefoldVersionChangesAreAnnouncedButNotTheFirstOrARepeat)
{
    auto daemon = startDaemon();
    auto client = KSAudiodClient::create();
    // The daemon's own notice may run the same check on another thread: either way one announcement per change.
    std::mutex lock;
    std::vector<Value> announced;
    auto count = [&] {
        std::lock_guard guard(lock);
        return announced.size();
    };
    auto token = platform::observation::NotificationCenter::defaultCenter().addObserver(
        std::string(KSAudiodWirefoldDeviceVersionDidChangeNotification), nullptr, nullptr,
        [&](const platform::observation::Notification& notification) {
            std::lock_guard guard(lock);
            announced.push_back(notification.userInfo);
        });
    struct Row {
        const char* what;
        uint32_t version;
        size_t announcements;
    };
    const Row rows[] = {
        {"the first version seen", 5, 0},
        {"the same again", 5, 0},
        {"a change", 9, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        client->setWirefoldDeviceVersion(row.version);
        EXPECT_EQ(client->wirefoldDeviceVersion(), row.version);
        client->_wirefoldDeviceVersionDidChange();
        m_world.runUntilIdle();
        EXPECT_EQ(count(), row.announcements);
    }
    std::lock_guard guard(lock);
    EXPECT_EQ(announced.back(), Value(Dictionary {{"version", uint32_t(9)}}));
}
