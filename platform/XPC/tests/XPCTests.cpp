// XPCTests: connections in one process and between two, once-only replies, allow-lists, interruption and invalidation.
#include "platform/Dispatch/Semaphore.h"
#include "platform/Foundation/FoundationErrors.h"
#include "platform/Mach/tests/RemoteTestSupport.h"
#include "platform/XPC/XPCConnection.h"
#include "platform/XPC/XPCListener.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

using namespace platform;
using namespace platform::xpc;
using namespace std::chrono_literals;

namespace {

constexpr auto kPatience = 5s;

// The protocol both sides speak: echo answers its string, hang keeps the
// reply block and never answers, twice answers two times, count takes a
// number, and void has no reply.
Interface serverInterface()
{
    Interface interface("TestServerInterface");
    interface.addMethod("echo:reply:", {{"NSString"}}, std::vector<Interface::ClassList> {{"NSString"}});
    interface.addMethod("hang:reply:", {{"NSString"}}, std::vector<Interface::ClassList> {{"NSString"}});
    interface.addMethod("twice:reply:", {{"NSString"}}, std::vector<Interface::ClassList> {{"NSString"}});
    interface.addMethod("pid:reply:", {}, std::vector<Interface::ClassList> {{"NSNumber"}});
    interface.addMethod("void:", {{"NSString"}});
    interface.addMethod("end", {});
    return interface;
}

// What a peer process's broker answers: the endpoint of its anonymous listener.
Interface brokerInterface()
{
    Interface interface("TestBrokerInterface");
    interface.addMethod("lookup:", {}, std::vector<Interface::ClassList> {{kEndpointClass}});
    return interface;
}

// What a client believes: count takes anything, so a refused class can be sent.
Interface looseClientInterface()
{
    Interface interface = serverInterface();
    interface.addMethod("echo:reply:", {{"NSObject"}}, std::vector<Interface::ClassList> {{"NSString"}});
    return interface;
}

struct Server {
    std::atomic<int> calls {0};
    std::vector<ReplyHandler> held; // on the connection's queue only
    std::shared_ptr<Connection> accepted;
    std::mutex everyAcceptedLock;
    std::vector<std::shared_ptr<Connection>> everyAccepted;

    Listener::Delegate delegate()
    {
        return [this](const std::shared_ptr<Connection>& connection) {
            accepted = connection;
            {
                std::lock_guard lock(everyAcceptedLock);
                everyAccepted.push_back(connection);
            }
            connection->setExportedInterface(serverInterface());
            connection->setExportedObject({
                {"echo:reply:", [this](Arguments arguments, ReplyHandler reply) {
                     ++calls;
                     reply({valueAt(arguments, 0)});
                 }},
                {"hang:reply:", [this](Arguments, ReplyHandler reply) {
                     ++calls;
                     held.push_back(std::move(reply));
                 }},
                {"twice:reply:", [this](Arguments arguments, ReplyHandler reply) {
                     ++calls;
                     reply({valueAt(arguments, 0)});
                     reply({Value("second")});
                 }},
                {"pid:reply:", [](Arguments, ReplyHandler reply) { reply({Value(int64_t(getpid()))}); }},
                {"void:", [this](Arguments, ReplyHandler) { ++calls; }},
                {"end", [weak = std::weak_ptr<Connection>(connection)](Arguments, ReplyHandler) {
                     if (auto self = weak.lock())
                         self->invalidate();
                 }},
            });
            connection->resume();
            return true;
        };
    }
};

// Counts how a call ended; each call must end exactly once.
struct Outcome {
    std::atomic<int> replies {0};
    std::atomic<int> errors {0};
    std::string replyText;
    int64_t errorCode = 0;
    std::string errorDomain;
    dispatch::Semaphore ended;

    ReplyHandler reply()
    {
        return [this](Arguments arguments) {
            ++replies;
            Value text = valueAt(arguments, 0);
            replyText = text.string() ? *text.string() : "";
            ended.signal();
        };
    }
    ErrorHandler error()
    {
        return [this](const ErrorValue& error) {
            ++errors;
            errorCode = error.code();
            errorDomain = error.domain();
            ended.signal();
        };
    }
    bool waitEnded() { return ended.wait(kPatience); }
};

// Runs everything queued on `connection`'s queue so far.
void drain(const std::shared_ptr<Connection>& connection)
{
    connection->queue()->sync([] { });
}

class XPC : public ::testing::Test {
protected:
    // A call the client gave up on may still be on its way to the server's
    // side, whose handlers use this fixture's server: end every connection
    // the server took and let its queue finish before the server goes.
    void TearDown() override
    {
        std::vector<std::shared_ptr<Connection>> accepted;
        {
            std::lock_guard lock(m_server.everyAcceptedLock);
            accepted.swap(m_server.everyAccepted);
        }
        for (const auto& connection : accepted) {
            connection->invalidate();
            drain(connection);
        }
    }

    std::shared_ptr<Connection> connect(const Endpoint& endpoint, Interface remote = serverInterface())
    {
        auto connection = Connection::withListenerEndpoint(endpoint);
        connection->setRemoteObjectInterface(std::move(remote));
        connection->resume();
        return connection;
    }

    RemoteTestSupport::Directory m_directory;
    Server m_server;
};

TEST_F(XPC, NamedListenerAnswersAndBothSidesKnowTheirPeer)
{
    auto listener = Listener::withMachServiceName("com.velmora.test.xpc");
    ASSERT_TRUE(listener.ok());
    (*listener)->setDelegate(m_server.delegate());
    (*listener)->resume();

    auto connection = Connection::withMachServiceName("com.velmora.test.xpc");
    connection->setRemoteObjectInterface(serverInterface());
    EXPECT_FALSE(connection->isResumed());
    connection->resume();
    Outcome outcome;
    connection->synchronousRemoteObjectProxyWithErrorHandler(outcome.error())
        .call("echo:reply:", {Value("hello")}, outcome.reply());
    EXPECT_EQ(outcome.replies, 1);
    EXPECT_EQ(outcome.replyText, "hello");
    EXPECT_EQ(connection->processIdentifier(), getpid());
    EXPECT_EQ(connection->effectiveUserIdentifier(), geteuid());
    EXPECT_EQ(m_server.accepted->processIdentifier(), getpid());
    connection->invalidate();
}

TEST_F(XPC, AnEndpointTravelsAsAnArgumentAndConnects)
{
    auto anonymous = Listener::anonymous();
    anonymous->setDelegate(m_server.delegate());
    anonymous->resume();

    // A broker hands the anonymous endpoint to whoever asks, as a daemon's look-up does.
    auto broker = Listener::anonymous();
    Interface brokerInterface("Broker");
    brokerInterface.addMethod("lookup:", {}, std::vector<Interface::ClassList> {{kEndpointClass}});
    std::shared_ptr<Connection> brokerSide;
    broker->setDelegate([&](const std::shared_ptr<Connection>& connection) {
        brokerSide = connection;
        connection->setExportedInterface(brokerInterface);
        connection->setExportedObject(
            {{"lookup:", [&](Arguments, ReplyHandler reply) { reply({anonymous->endpoint()}); }}});
        connection->resume();
        return true;
    });
    broker->resume();

    auto toBroker = connect(broker->endpoint(), brokerInterface);
    Endpoint found;
    toBroker->synchronousRemoteObjectProxyWithErrorHandler([](const ErrorValue&) { })
        .call("lookup:", {}, [&](Arguments arguments) { found = endpointAt(arguments, 0); });
    ASSERT_TRUE(found.isValid());

    auto connection = connect(found);
    Outcome outcome;
    connection->synchronousRemoteObjectProxyWithErrorHandler(outcome.error())
        .call("echo:reply:", {Value("through the endpoint")}, outcome.reply());
    EXPECT_EQ(outcome.replyText, "through the endpoint");
    toBroker->invalidate();
    connection->invalidate();
}

TEST_F(XPC, EveryCallEndsExactlyOnceWhateverComesFirst)
{
    auto listener = Listener::anonymous();
    listener->setDelegate(m_server.delegate());
    listener->resume();

    struct Case {
        const char* name;
        const char* selector;
        bool invalidateAfterCall; // the client gives up while the call may still be open
        int replies;
        int errors;
    };
    const Case cases[] = {
        {"reply, then the client invalidates", "echo:reply:", true, 1, 0},
        {"the server answers twice", "twice:reply:", false, 1, 0},
        {"never answered, the client invalidates", "hang:reply:", true, 0, 1},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto connection = connect(listener->endpoint());
        Outcome outcome;
        auto proxy = connection->remoteObjectProxyWithErrorHandler(outcome.error());
        proxy.call(row.selector, {Value("first")}, outcome.reply());
        if (std::string(row.selector) != "hang:reply:") {
            ASSERT_TRUE(outcome.waitEnded());
        }
        if (row.invalidateAfterCall)
            connection->invalidate();
        // A call made as the connection ends still ends once; after invalidation, in an error.
        Outcome late;
        connection->remoteObjectProxyWithErrorHandler(late.error()).call("echo:reply:", {Value("late")}, late.reply());
        if (row.invalidateAfterCall) {
            EXPECT_TRUE(late.waitEnded());
        }
        connection->invalidate();
        drain(connection);
        EXPECT_EQ(outcome.replies, row.replies);
        EXPECT_EQ(outcome.errors, row.errors);
        if (row.errors) {
            EXPECT_EQ(outcome.errorCode, kXPCConnectionInvalid);
        }
        if (row.replies) {
            EXPECT_EQ(outcome.replyText, "first");
        }
        EXPECT_EQ(late.replies + late.errors, 1);
        if (row.invalidateAfterCall) {
            EXPECT_EQ(late.replies, 0);
        }
    }
}

TEST_F(XPC, PendingCallsFailWhenTheServerInvalidatesAndAPlainProxyHearsNothing)
{
    auto listener = Listener::anonymous();
    listener->setDelegate(m_server.delegate());
    listener->resume();
    auto connection = connect(listener->endpoint());
    dispatch::Semaphore invalidated;
    connection->setInvalidationHandler([&] { invalidated.signal(); });

    Outcome withHandler;
    Outcome plain;
    connection->remoteObjectProxyWithErrorHandler(withHandler.error())
        .call("hang:reply:", {Value("a")}, withHandler.reply());
    connection->remoteObjectProxy().call("hang:reply:", {Value("b")}, plain.reply());
    connection->synchronousRemoteObjectProxyWithErrorHandler([](const ErrorValue&) { })
        .call("echo:reply:", {Value("barrier")}, [](Arguments) { });
    m_server.accepted->invalidate();

    ASSERT_TRUE(invalidated.wait(kPatience));
    drain(connection);
    EXPECT_EQ(withHandler.errors, 1);
    EXPECT_EQ(withHandler.errorCode, kXPCConnectionInvalid);
    EXPECT_EQ(plain.replies + plain.errors, 0);
}

TEST_F(XPC, AnArgumentOfARefusedClassReachesNoMethodAndFailsTheCall)
{
    auto listener = Listener::anonymous();
    listener->setDelegate(m_server.delegate());
    listener->resume();
    auto connection = connect(listener->endpoint(), looseClientInterface());

    Outcome outcome;
    connection->synchronousRemoteObjectProxyWithErrorHandler(outcome.error())
        .call("echo:reply:", {Value(42)}, outcome.reply());
    EXPECT_EQ(outcome.replies, 0);
    EXPECT_EQ(outcome.errors, 1);
    EXPECT_EQ(outcome.errorDomain, foundation::kCocoaErrorDomain);
    EXPECT_EQ(outcome.errorCode, foundation::kCoderReadCorruptError);
    EXPECT_EQ(m_server.calls, 0);

    // nil passes every list; the connection stays usable after a refusal.
    Outcome nilArgument;
    connection->synchronousRemoteObjectProxyWithErrorHandler(nilArgument.error())
        .call("echo:reply:", {Value()}, nilArgument.reply());
    EXPECT_EQ(nilArgument.replies, 1);
    connection->invalidate();
}

TEST_F(XPC, CallsTheInterfaceLacksFailAtTheCaller)
{
    auto listener = Listener::anonymous();
    listener->setDelegate(m_server.delegate());
    listener->resume();
    auto connection = connect(listener->endpoint());
    Outcome unknown;
    Outcome wrongCount;
    connection->synchronousRemoteObjectProxyWithErrorHandler(unknown.error())
        .call("missing:reply:", {}, unknown.reply());
    connection->synchronousRemoteObjectProxyWithErrorHandler(wrongCount.error())
        .call("echo:reply:", {Value("a"), Value("b")}, wrongCount.reply());
    EXPECT_EQ(unknown.errorCode, foundation::kCoderInvalidValueError);
    EXPECT_EQ(wrongCount.errorCode, foundation::kCoderInvalidValueError);
    EXPECT_EQ(m_server.calls, 0);

    // Nothing above reached the server, so the listener may not have taken the connection yet, on its own queue,
    // when the server goes: a call that is answered makes sure it has, and the tear-down then ends it.
    Outcome answered;
    connection->synchronousRemoteObjectProxyWithErrorHandler(answered.error())
        .call("echo:reply:", {Value("a")}, answered.reply());
    EXPECT_EQ(answered.replies, 1);
    connection->invalidate();
}

TEST_F(XPC, ARefusedOrUnservedConnectionIsInvalidated)
{
    struct Case {
        const char* name;
        bool served;
    };
    for (const Case& row : {Case {"unknown name", false}, Case {"delegate refuses", true}}) {
        SCOPED_TRACE(row.name);
        std::shared_ptr<Listener> listener;
        if (row.served) {
            listener = *Listener::withMachServiceName("com.velmora.test.refusing");
            listener->setDelegate([](const std::shared_ptr<Connection>&) { return false; });
            listener->resume();
        }
        auto connection = Connection::withMachServiceName("com.velmora.test.refusing");
        connection->setRemoteObjectInterface(serverInterface());
        dispatch::Semaphore invalidated;
        connection->setInvalidationHandler([&] { invalidated.signal(); });
        connection->resume();
        Outcome outcome;
        connection->synchronousRemoteObjectProxyWithErrorHandler(outcome.error())
            .call("echo:reply:", {Value("x")}, outcome.reply());
        EXPECT_TRUE(invalidated.wait(kPatience));
        EXPECT_EQ(outcome.errors, 1);
        EXPECT_EQ(outcome.errorCode, kXPCConnectionInvalid);
        if (listener)
            listener->invalidate();
    }
}

TEST_F(XPC, AServiceThatEndsTheConnectionBeforeItsClientHeardTheAcceptInterruptsIt)
{
    // The accept carries the right to the service's end of the connection; ended at once, that right is
    // dead before the client reads it, and the client must not wait for an answer that cannot come.
    auto listener = Listener::withMachServiceName("com.velmora.test.xpc.ends-at-once");
    ASSERT_TRUE(listener.ok());
    (*listener)->setDelegate([](const std::shared_ptr<Connection>& connection) {
        connection->setExportedInterface(serverInterface());
        connection->setExportedObject({});
        connection->resume();
        connection->invalidate();
        return true;
    });
    (*listener)->resume();

    auto connection = Connection::withMachServiceName("com.velmora.test.xpc.ends-at-once");
    connection->setRemoteObjectInterface(serverInterface());
    dispatch::Semaphore interrupted;
    connection->setInterruptionHandler([&] { interrupted.signal(); });
    connection->resume();
    Outcome outcome;
    connection->remoteObjectProxyWithErrorHandler(outcome.error()).call("echo:reply:", {Value("x")}, outcome.reply());
    EXPECT_TRUE(interrupted.wait(kPatience));
    ASSERT_TRUE(outcome.waitEnded());
    EXPECT_EQ(outcome.replies, 0);
    EXPECT_EQ(outcome.errorCode, kXPCConnectionInterrupted);
    connection->invalidate();
    (*listener)->invalidate();
}

TEST_F(XPC, MessagesSentJustBeforeTheSenderEndsAllArriveBeforeTheEnd)
{
    auto listener = Listener::anonymous();
    listener->setDelegate(m_server.delegate());
    listener->resume();

    struct Case {
        const char* name;
        int messages;
    };
    for (const Case& row : {Case {"one message", 1}, Case {"a burst the receiver cannot keep up with", 800}}) {
        SCOPED_TRACE(row.name);
        auto connection = connect(listener->endpoint());
        Outcome barrier;
        connection->synchronousRemoteObjectProxyWithErrorHandler(barrier.error())
            .call("echo:reply:", {Value("barrier")}, barrier.reply());
        ASSERT_EQ(barrier.replies, 1);
        auto accepted = m_server.accepted;
        const int before = m_server.calls;
        dispatch::Semaphore ended;
        std::atomic<int> heardBeforeTheEnd {-1};
        accepted->setInvalidationHandler([&] {
            heardBeforeTheEnd = m_server.calls - before;
            ended.signal();
        });

        auto proxy = connection->remoteObjectProxy();
        for (int index = 0; index < row.messages; ++index)
            proxy.call("void:", {Value("last words")});
        connection->invalidate();

        ASSERT_TRUE(ended.wait(kPatience));
        EXPECT_EQ(heardBeforeTheEnd, row.messages);
        drain(connection);
    }
}

TEST_F(XPC, CallsQueuedBehindTheReceiversOwnInvalidationReachNoMethod)
{
    auto listener = Listener::anonymous();
    listener->setDelegate(m_server.delegate());
    listener->resume();
    auto connection = connect(listener->endpoint());
    Outcome barrier;
    connection->synchronousRemoteObjectProxyWithErrorHandler(barrier.error())
        .call("echo:reply:", {Value("barrier")}, barrier.reply());
    ASSERT_EQ(barrier.replies, 1);
    // Counted on this connection alone: the client's calls that were not sent yet may reach the listener again.
    auto accepted = m_server.accepted;
    std::atomic<int> calls {0};
    accepted->setExportedObject({
        {"void:", [&](Arguments, ReplyHandler) { ++calls; }},
        {"end", [weak = std::weak_ptr<Connection>(accepted)](Arguments, ReplyHandler) {
             if (auto self = weak.lock())
                 self->invalidate();
         }},
    });
    dispatch::Semaphore ended;
    accepted->setInvalidationHandler([&] { ended.signal(); });

    // The receiver ends the connection at the first call, with the burst that follows it queued behind by then:
    // its queue is held while they are sent.
    auto held = std::make_shared<dispatch::Semaphore>();
    accepted->queue()->async([held] { (void)held->wait(kPatience); });
    auto proxy = connection->remoteObjectProxy();
    proxy.call("end", {});
    for (int index = 0; index < 800; ++index)
        proxy.call("void:", {Value("too late")});
    held->signal();

    ASSERT_TRUE(ended.wait(kPatience));
    drain(accepted);
    EXPECT_EQ(calls, 0);
    connection->invalidate();
    drain(connection);
}

// --- Two processes -------------------------------------------------------

int runServerPeer(const std::string& name)
{
    Server server;
    auto listener = Listener::withMachServiceName(name);
    if (!listener)
        return 2;
    (*listener)->setDelegate(server.delegate());
    (*listener)->resume();
    RemoteTestSupport::signalReady();
    // Serves until the test kills it, or gives up after a while.
    dispatch::Semaphore never;
    (void)never.wait(20s);
    return 0;
}

// Serves an anonymous listener whose endpoint its named broker hands out.
int runEndpointServerPeer(const std::string& name)
{
    Server server;
    auto anonymous = Listener::anonymous();
    anonymous->setDelegate(server.delegate());
    anonymous->resume();
    auto broker = Listener::withMachServiceName(name);
    if (!broker)
        return 2;
    (*broker)->setDelegate([&](const std::shared_ptr<Connection>& connection) {
        connection->setExportedInterface(brokerInterface());
        connection->setExportedObject(
            {{"lookup:", [&](Arguments, ReplyHandler reply) { reply({anonymous->endpoint()}); }}});
        connection->resume();
        return true;
    });
    (*broker)->resume();
    RemoteTestSupport::signalReady();
    dispatch::Semaphore never;
    (void)never.wait(20s);
    return 0;
}

// Connects to `name`, whose last part is a count, sends that many one-way calls and ends its process at once,
// with no word to the connection: the calls are in their socket, the process is gone.
int runBurstThenExitPeer(const std::string& name)
{
    const int count = std::stoi(name.substr(name.rfind('.') + 1));
    auto connection = Connection::withMachServiceName(name);
    connection->setRemoteObjectInterface(serverInterface());
    connection->resume();
    Outcome barrier;
    connection->synchronousRemoteObjectProxyWithErrorHandler(barrier.error())
        .call("echo:reply:", {Value("barrier")}, barrier.reply());
    if (barrier.replies != 1)
        return 2;
    auto proxy = connection->remoteObjectProxy();
    for (int index = 0; index < count; ++index)
        proxy.call("void:", {Value("last words")});
    _exit(0);
}

const RemoteTestSupport::Roles kRoles = {{"xpc-server", runServerPeer},
    {"xpc-endpoint-server", runEndpointServerPeer}, {"xpc-burst-then-exit", runBurstThenExitPeer}};
const int kRolesInstalled = RemoteTestSupport::runRoleIfAsked(kRoles);

TEST_F(XPC, BetweenTwoProcessesThePeerIsTheOtherProcessAndItsDeathInterruptsACall)
{
    (void)kRolesInstalled;
    const std::string name = "com.velmora.test.xpc.peer";
    RemoteTestSupport::Peer peer("xpc-server", name);
    ASSERT_TRUE(peer.ready());

    auto connection = Connection::withMachServiceName(name);
    connection->setRemoteObjectInterface(serverInterface());
    dispatch::Semaphore interrupted;
    std::atomic<int> interruptions {0};
    std::atomic<int> invalidations {0};
    connection->setInterruptionHandler([&] {
        ++interruptions;
        interrupted.signal();
    });
    connection->setInvalidationHandler([&] { ++invalidations; });
    connection->resume();

    Outcome echo;
    connection->synchronousRemoteObjectProxyWithErrorHandler(echo.error())
        .call("echo:reply:", {Value("across")}, echo.reply());
    EXPECT_EQ(echo.replyText, "across");
    Outcome pid;
    int64_t peerPid = 0;
    connection->synchronousRemoteObjectProxyWithErrorHandler(pid.error())
        .call("pid:reply:", {}, [&](Arguments arguments) { peerPid = valueAt(arguments, 0).integerValue().value_or(0); });
    EXPECT_EQ(peerPid, peer.pid());
    EXPECT_EQ(connection->processIdentifier(), peer.pid());
    EXPECT_EQ(connection->effectiveUserIdentifier(), geteuid());

    Outcome hung;
    connection->remoteObjectProxyWithErrorHandler(hung.error()).call("hang:reply:", {Value("x")}, hung.reply());
    peer.kill();
    ASSERT_TRUE(hung.waitEnded());
    ASSERT_TRUE(interrupted.wait(kPatience));
    drain(connection);
    EXPECT_EQ(hung.errors, 1);
    EXPECT_EQ(hung.replies, 0);
    EXPECT_EQ(hung.errorCode, kXPCConnectionInterrupted);
    EXPECT_EQ(interruptions, 1);
    EXPECT_EQ(invalidations, 0);

    // An interrupted named connection looks the name up again on its next call.
    RemoteTestSupport::Peer again("xpc-server", name);
    ASSERT_TRUE(again.ready());
    Outcome after;
    connection->synchronousRemoteObjectProxyWithErrorHandler(after.error())
        .call("echo:reply:", {Value("again")}, after.reply());
    EXPECT_EQ(after.replyText, "again") << after.errorCode;
    EXPECT_EQ(connection->processIdentifier(), again.pid());
    connection->invalidate();
    drain(connection);
    EXPECT_EQ(invalidations, 1);
}

TEST_F(XPC, AnEndpointsPeerThatDiesInterruptsAndOneThatEndsTheConnectionInvalidates)
{
    (void)kRolesInstalled;
    struct Case {
        const char* name;
        bool killed; // else the peer ends the connection itself
        int64_t pendingError;
    };
    const Case cases[] = {
        {"killed", true, kXPCConnectionInterrupted},
        {"the peer ends the connection", false, kXPCConnectionInvalid},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const std::string name = "com.velmora.test.xpc.endpoint-peer";
        RemoteTestSupport::Peer peer("xpc-endpoint-server", name);
        ASSERT_TRUE(peer.ready());
        auto toBroker = Connection::withMachServiceName(name);
        toBroker->setRemoteObjectInterface(brokerInterface());
        toBroker->resume();
        Endpoint found;
        toBroker->synchronousRemoteObjectProxyWithErrorHandler([](const ErrorValue&) { })
            .call("lookup:", {}, [&](Arguments arguments) { found = endpointAt(arguments, 0); });
        toBroker->invalidate();
        ASSERT_TRUE(found.isValid());

        auto connection = Connection::withListenerEndpoint(found);
        connection->setRemoteObjectInterface(serverInterface());
        std::atomic<int> interruptions {0};
        std::atomic<int> invalidations {0};
        dispatch::Semaphore ended;
        connection->setInterruptionHandler([&] {
            ++interruptions;
            ended.signal();
        });
        connection->setInvalidationHandler([&] {
            ++invalidations;
            ended.signal();
        });
        connection->resume();
        Outcome echo;
        connection->synchronousRemoteObjectProxyWithErrorHandler(echo.error())
            .call("echo:reply:", {Value("across")}, echo.reply());
        ASSERT_EQ(echo.replyText, "across");

        Outcome hung;
        connection->remoteObjectProxyWithErrorHandler(hung.error()).call("hang:reply:", {Value("x")}, hung.reply());
        if (row.killed)
            peer.kill();
        else
            connection->remoteObjectProxy().call("end", {});
        ASSERT_TRUE(hung.waitEnded());
        ASSERT_TRUE(ended.wait(kPatience));
        drain(connection);
        EXPECT_EQ(hung.errors, 1);
        EXPECT_EQ(hung.errorCode, row.pendingError);
        EXPECT_EQ(interruptions, row.killed ? 1 : 0);
        EXPECT_EQ(invalidations, row.killed ? 0 : 1);

        // The listener behind the endpoint went with its process, or stays in one that ended
        // this connection: either way a later call ends in the connection's invalidation.
        Outcome after;
        connection->synchronousRemoteObjectProxyWithErrorHandler(after.error())
            .call("echo:reply:", {Value("again")}, after.reply());
        drain(connection);
        EXPECT_EQ(after.replies, 0);
        EXPECT_EQ(after.errorCode, kXPCConnectionInvalid);
        EXPECT_EQ(invalidations, 1);
        EXPECT_EQ(interruptions, row.killed ? 1 : 0);
        connection->invalidate();
    }
}

TEST_F(XPC, ThePeerProcesssLastMessagesArriveBeforeItsDeath)
{
    (void)kRolesInstalled;
    struct Case {
        const char* name;
        int messages;
    };
    for (const Case& row : {Case {"one message", 1}, Case {"a burst the receiver cannot keep up with", 800}}) {
        SCOPED_TRACE(row.name);
        const std::string name = "com.velmora.test.xpc.burst." + std::to_string(row.messages);
        auto listener = Listener::withMachServiceName(name);
        ASSERT_TRUE(listener.ok());
        std::atomic<int> calls {0};
        std::atomic<int> heardBeforeTheEnd {-1};
        dispatch::Semaphore ended;
        std::shared_ptr<Connection> accepted;
        (*listener)->setDelegate([&](const std::shared_ptr<Connection>& connection) {
            accepted = connection;
            connection->setExportedInterface(serverInterface());
            connection->setExportedObject({
                {"echo:reply:", [](Arguments arguments, ReplyHandler reply) { reply({valueAt(arguments, 0)}); }},
                {"void:", [&](Arguments, ReplyHandler) { ++calls; }},
            });
            connection->setInvalidationHandler([&] {
                heardBeforeTheEnd = calls.load();
                ended.signal();
            });
            connection->resume();
            return true;
        });
        (*listener)->resume();
        RemoteTestSupport::Peer peer("xpc-burst-then-exit", name);
        ASSERT_TRUE(ended.wait(kPatience));
        EXPECT_EQ(heardBeforeTheEnd, row.messages);
        (*listener)->invalidate();
        drain(accepted);
    }
}

} // namespace
