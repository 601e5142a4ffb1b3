// Local and remote message ports on real sockets: names, delivery with credentials, bounds, full peers and ends.
#include <gtest/gtest.h>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/Dispatch/RunLoop.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Mach/tests/RemoteTestSupport.h"
#include "platform/MessagePort/MessagePort.h"

using namespace platform::messageport;

namespace {

using BootstrapFolder = RemoteTestSupport::Directory;

// Runs named ports over real AF_UNIX sequenced-packet sockets and checks what reaches the
// receiving callout. The simple cases send from the test thread, then pump `world` until the
// callout has appended enough to `received`, which has no lock and so relies on delivery on the
// main run loop. Cases that deliver on other threads run a loop in a LoopThread and collect into
// the locked Heard instead. Raw sockets stand in for a RemotePort where a case needs the
// descriptor itself, a packet over the bound, or a server that does not read.
class MessagePortTest : public ::testing::Test {
protected:
    // Creates the port and schedules it on the main run loop at once, so a case about the
    // unscheduled state has to call LocalPort::create itself. A failed create is recorded and
    // gives null. The fixture keeps one source, so a second call would replace the one TearDown
    // ends.
    std::shared_ptr<LocalPort> serve(const std::string& name)
    {
        auto port = LocalPort::create(name, [this](Received r) { received.push_back(std::move(r)); });
        EXPECT_TRUE(port.ok()) << (port.ok() ? "" : port.error().message);
        if (!port.ok())
            return nullptr;
        source = (*port)->createRunLoopSource();
        source->schedule(platform::dispatch::RunLoop::main());
        return *port;
    }
    void TearDown() override
    {
        // The source is null in tests that scheduled nothing. It is ended before the last pump so
        // that no further message is handed to a callout that captured this fixture. The port may
        // already be gone here, since the source holds it weakly.
        if (source)
            source->invalidate();
        world.runUntilIdle();
    }

    // Members are destroyed in reverse order, so the folder outlives `world` and whatever still
    // runs in it.
    BootstrapFolder folder;
    platform::testing::World world;
    std::vector<Received> received;
    std::shared_ptr<RunLoopSource> source;
};

std::vector<uint8_t> bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST_F(MessagePortTest, DeliversWholeMessagesWithTheSendersCredentials)
{
    auto local = serve("com.example.port");
    ASSERT_TRUE(local);
    // The connection completes against the listening socket's backlog, so no pumping is needed
    // before create() returns or before the sends below.
    auto remote = RemotePort::create("com.example.port");
    ASSERT_TRUE(remote);
    EXPECT_EQ(remote->peer().pid, getpid());
    EXPECT_EQ(remote->send(bytes("first")), RemotePort::SendResult::success);
    // On a sequenced-packet socket a read gives 0 both for an empty packet and for the end of the
    // connection. Placing the empty message in the middle shows the two are told apart: were it
    // taken for the end, "third" would not arrive and the count would stay at 2.
    EXPECT_EQ(remote->send({}), RemotePort::SendResult::success);
    EXPECT_EQ(remote->send(bytes("third")), RemotePort::SendResult::success);
    world.runUntil([&] { return received.size() == 3; });
    EXPECT_EQ(received[0].data, bytes("first"));
    EXPECT_FALSE(received[1].data.has_value()) << "an empty packet carries no data";
    EXPECT_EQ(received[2].data, bytes("third"));
    EXPECT_EQ(received[0].sender.pid, getpid());
    EXPECT_EQ(received[0].sender.uid, geteuid());
}

// A peer may send as soon as the name is bound, before the owner's thread has
// scheduled the source: the message is read off the socket meanwhile (the
// sender's queue empties) and still reaches the callout once a run loop is
// scheduled, ahead of what comes after.
TEST_F(MessagePortTest, AMessageReadBeforeTheSourceIsScheduledWaitsForIt)
{
    auto local = LocalPort::create("unscheduled", [this](Received r) { received.push_back(std::move(r)); });
    ASSERT_TRUE(local.ok());
    // A raw socket, because the wait below asks the kernel about this descriptor's unread bytes
    // and a RemotePort does not expose its own.
    int peer = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    ASSERT_GE(peer, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string path = portDirectory() + "/unscheduled";
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(connect(peer, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0) << std::strerror(errno);
    ASSERT_EQ(send(peer, "early", 5, MSG_NOSIGNAL), 5);
    // A local stream's unread bytes stay charged to the sender until the reader takes them.
    world.runUntil([&] {
        int unread = -1;
        return ioctl(peer, SIOCOUTQ, &unread) == 0 && unread == 0;
    });
    // Runs anything the read may have queued before looking at `received`; a delivery made too
    // early could otherwise still be pending and go unnoticed.
    world.runUntilIdle();
    EXPECT_TRUE(received.empty()) << "no run loop was scheduled yet";

    source = (*local)->createRunLoopSource();
    source->schedule(platform::dispatch::RunLoop::main());
    ASSERT_EQ(send(peer, "late", 4, MSG_NOSIGNAL), 4);
    // Waits for "late" to be the last message, not for a count of 2, so a lost "early" fails the
    // size check below and does not leave this wait hanging.
    world.runUntil([&] { return !received.empty() && received.back().data == bytes("late"); });
    ASSERT_EQ(received.size(), 2u) << "the message read before the schedule was lost";
    EXPECT_EQ(received[0].data, bytes("early"));
    close(peer);
}

TEST_F(MessagePortTest, NamesInUseAreRefusedAndLeftoversTakenOver)
{
    // Held until the end of the test: the name counts as in use only while this port is serving
    // it, and being in the same process makes no difference.
    auto first = serve("taken");
    ASSERT_TRUE(first);
    auto second = LocalPort::create("taken", [](Received) { });
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().code, kNameInUse);

    // A socket file nobody listens on, as a process that ended leaves it.
    std::string path = portDirectory() + "/leftover";
    int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // Closing a bound socket does not remove its file, so the name still exists in the folder
    // while connecting to it is refused.
    close(fd);
    auto takeover = LocalPort::create("leftover", [](Received) { });
    EXPECT_TRUE(takeover.ok());

    for (const char* name : {"", ".", "..", "a/b"}) {
        SCOPED_TRACE(name);
        auto refused = LocalPort::create(name, [](Received) { });
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().code, kInvalidName);
    }
    // 200 characters exceed the 108 bytes Linux gives sun_path even before the folder is put in
    // front.
    EXPECT_FALSE(LocalPort::create(std::string(200, 'x'), [](Received) { }).ok());
}

TEST_F(MessagePortTest, TheFolderIsClosedToOthers)
{
    struct stat status;
    ASSERT_EQ(stat(portDirectory().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    // With a zero umask nothing is masked off a new file's mode, so the 0600 seen below has to
    // come from the port itself. The umask belongs to the whole process and is put back before the
    // first assertion that could leave the test early.
    const mode_t previous = umask(0);
    auto local = LocalPort::create("open", [](Received) { });
    umask(previous);
    ASSERT_TRUE(local.ok());
    ASSERT_EQ(stat((portDirectory() + "/open").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

// The folder is found once and then used through what was checked: a port
// bound by its name after the bootstrap folder was renamed away and another
// put at its name lands in the checked folder, never in the one swapped in.
TEST_F(MessagePortTest, ASwapOfTheBootstrapFolderAfterItWasOpenedDoesNotRedirectAPort)
{
    const std::string bootstrap = folder.path();
    // This call comes before the rename because it is what opens the folder; the same string is
    // then used for the bind.
    const std::string ports = portDirectory();
    ASSERT_FALSE(ports.empty());
    ASSERT_EQ(rename(bootstrap.c_str(), (bootstrap + ".moved").c_str()), 0);
    ASSERT_EQ(mkdir(bootstrap.c_str(), 0700), 0);
    // The replacement gets the same subfolder, so a redirected bind would succeed there and be
    // caught by the second lstat below, where a missing folder would merely make it fail.
    ASSERT_EQ(mkdir((bootstrap + "/message-ports").c_str(), 0700), 0);
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string path = ports + "/swapped";
    ASSERT_LT(path.size(), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // An EXPECT, so that a failure still reaches the lines that put the bootstrap folder back.
    EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0) << std::strerror(errno);
    close(fd);
    struct stat status;
    EXPECT_EQ(lstat((bootstrap + ".moved/message-ports/swapped").c_str(), &status), 0);
    EXPECT_NE(lstat((bootstrap + "/message-ports/swapped").c_str(), &status), 0) << "the port went into the folder swapped in";
    // The replacement must go first, as a directory cannot be renamed over one that is not empty.
    // The original then returns to the path the fixture knows.
    std::filesystem::remove_all(bootstrap);
    ASSERT_EQ(rename((bootstrap + ".moved").c_str(), bootstrap.c_str()), 0);
}

TEST_F(MessagePortTest, AbsentNamesAnswerNothingSoTheCallerLooksAgain)
{
    EXPECT_FALSE(RemotePort::create("nobody"));
    auto local = serve("late");
    EXPECT_TRUE(RemotePort::create("late"));
    local->invalidate();
    EXPECT_FALSE(RemotePort::create("late")) << "an invalidated port gives up its name";
    // `local` is still held here, so it is invalidate() that frees the name, not the port's
    // destruction.
    EXPECT_TRUE(LocalPort::create("late", [](Received) { }).ok());
}

TEST_F(MessagePortTest, OversizedMessagesAreRefusedBeforeSending)
{
    auto local = serve("big");
    auto remote = RemotePort::create("big");
    ASSERT_TRUE(remote);
    // The bound is inclusive: 65537 bytes are refused and 65536 are sent. The refusal leaves the
    // connection usable, and the first message to arrive has the full 65536 bytes, so nothing of
    // the refused one was sent.
    EXPECT_EQ(remote->send(std::vector<uint8_t>(kMaxMessageBytes + 1, 'x')), RemotePort::SendResult::tooLarge);
    EXPECT_EQ(remote->send(std::vector<uint8_t>(kMaxMessageBytes, 'y')), RemotePort::SendResult::success);
    world.runUntil([&] { return received.size() == 1; });
    ASSERT_TRUE(received[0].data);
    EXPECT_EQ(received[0].data->size(), kMaxMessageBytes);
}

TEST_F(MessagePortTest, AFullPeerMakesTheSendTimeOutAtOnce)
{
    // A listener that never reads: its queue fills up.
    std::string path = portDirectory() + "/stuck";
    int listener = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // The kernel completes connections into the backlog without an accept(), which is why the
    // create() below succeeds although nobody ever takes the connection.
    ASSERT_EQ(listen(listener, 4), 0);
    auto remote = RemotePort::create("stuck");
    ASSERT_TRUE(remote);
    std::vector<uint8_t> message(4096, 'm');
    RemotePort::SendResult result = RemotePort::SendResult::success;
    // The cap ends the loop even if no send is ever refused: 10000 messages of 4096 bytes are
    // about 41 MB. In that case the result is still success and the check below fails.
    for (int i = 0; i < 10000 && result == RemotePort::SendResult::success; ++i)
        result = remote->send(message);
    EXPECT_EQ(result, RemotePort::SendResult::sendTimedOut);
    // A full queue costs the message but not the port, unlike the end of the server.
    EXPECT_TRUE(remote->isValid());
    close(listener);
}

TEST_F(MessagePortTest, ARemotePortIsInvalidatedOnceWhenItsServerGoes)
{
    auto local = serve("ending");
    auto remote = RemotePort::create("ending");
    ASSERT_TRUE(remote);
    // Atomic because the callout runs on whichever thread notices that the server has gone.
    std::atomic<int> callouts = 0;
    remote->setInvalidationCallout([&](RemotePort&) { ++callouts; });
    local->invalidate();
    world.runUntil([&] { return callouts.load() > 0; });
    // The wait above stops at the first callout; running on until idle gives a second one the
    // chance to show up in the count.
    world.runUntilIdle();
    EXPECT_EQ(callouts.load(), 1);
    EXPECT_FALSE(remote->isValid());
    EXPECT_EQ(remote->send(bytes("late")), RemotePort::SendResult::invalid);
    remote->invalidate();
    EXPECT_EQ(callouts.load(), 1);

    int late = 0;
    remote->setInvalidationCallout([&](RemotePort&) { ++late; });
    // No pumping happens in between, so the callout must have run inside setInvalidationCallout()
    // on this thread; a plain int is enough for that.
    EXPECT_EQ(late, 1) << "a callout set on an invalid port runs at once";
}

// A managed thread serving its own run loop, as a port's owner runs one.
class LoopThread {
public:
    // Returns only once the thread has published its loop, so loop() and the destructor can
    // dereference the pointer without a check.
    LoopThread(platform::testing::World& world, const char* name)
    {
        m_thread = platform::dispatch::Thread::start(name, [this] {
            // Stored before m_loop on purpose: the atomic store publishes it, so whoever has seen
            // a non-null loop also reads the finished thread id.
            m_tid = platform::dispatch::currentThreadID();
            m_loop.store(&platform::dispatch::RunLoop::current());
            m_loop.load()->run();
        });
        world.runUntil([&] { return m_loop.load() != nullptr; });
    }
    ~LoopThread()
    {
        // Makes run() return so that the join can finish; the join must come before the members
        // go, since the thread's function uses them through `this`.
        m_loop.load()->stop();
        m_thread->join();
    }
    platform::dispatch::RunLoop& loop() { return *m_loop.load(); }
    pid_t tid() const { return m_tid; }

private:
    std::atomic<platform::dispatch::RunLoop*> m_loop {nullptr};
    pid_t m_tid = 0;
    std::unique_ptr<platform::dispatch::Thread> m_thread;
};

// What a port's callout heard, from whichever thread it ran on.
struct Heard {
    // Guards both vectors. They grow together under one lock, so threads[i] is the thread on which
    // received[i] was heard.
    std::mutex mutex;
    std::vector<Received> received;
    std::vector<pid_t> threads;
    void note(Received r)
    {
        std::lock_guard lock(mutex);
        received.push_back(std::move(r));
        threads.push_back(platform::dispatch::currentThreadID());
    }
    // For polling while callouts may still arrive. It takes the mutex, which is not recursive, so
    // it must not be called by code already holding it.
    size_t count()
    {
        std::lock_guard lock(mutex);
        return received.size();
    }
};

// Returns a blocking descriptor that the caller must close, or -1 when either the socket or the
// connection fails.
int connectRaw(const std::string& name)
{
    int peer = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string path = portDirectory() + "/" + name;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (peer >= 0 && connect(peer, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        close(peer);
        return -1;
    }
    return peer;
}

// A peer of its own making may send more than a port takes: that packet arrives as oversized, without data, and
// what follows it whole, whoever reads the connection: the event thread before any schedule, the main loop, or a
// thread's loop waiting on the connection itself.
TEST_F(MessagePortTest, APacketLongerThanTheBoundArrivesAsOversizedAndTheNextOneWhole)
{
    enum class Reader { beforeTheSchedule, mainLoop, threadLoop };
    for (Reader reader : {Reader::beforeTheSchedule, Reader::mainLoop, Reader::threadLoop}) {
        SCOPED_TRACE(int(reader));
        // Declared before `heard` and the port, so the thread and its loop are still there when
        // the port is destroyed at the end of the round.
        std::optional<LoopThread> owner;
        if (reader == Reader::threadLoop)
            owner.emplace(world, "test.port-owner");
        platform::dispatch::RunLoop& loop = owner ? owner->loop() : platform::dispatch::RunLoop::main();
        Heard heard;
        auto local = LocalPort::create("long", [&](Received r) { heard.note(std::move(r)); });
        ASSERT_TRUE(local.ok());
        auto schedule = (*local)->createRunLoopSource();
        if (reader != Reader::beforeTheSchedule)
            schedule->schedule(loop);
        int peer = connectRaw("long");
        ASSERT_GE(peer, 0) << std::strerror(errno);
        const std::vector<uint8_t> longest(kMaxMessageBytes, 'l');
        const std::vector<uint8_t> tooLong(kMaxMessageBytes + 1, 't');
        // Sends 65536, 65537 and again 65536 bytes. The full-sized packet after the oversized one
        // shows that the extra byte was dropped with its own packet and that the reader still
        // accepts the whole bound.
        for (const auto* packet : {&longest, &tooLong, &longest})
            ASSERT_EQ(send(peer, packet->data(), packet->size(), MSG_NOSIGNAL), ssize_t(packet->size())) << std::strerror(errno);
        ASSERT_EQ(send(peer, "after", 5, MSG_NOSIGNAL), 5);
        // Waits until the event thread has taken all four packets. If the schedule came sooner,
        // the main loop could read some of them and this round would test the same path as
        // mainLoop.
        if (reader == Reader::beforeTheSchedule) {
            world.runUntil([&] {
                int unread = -1;
                return ioctl(peer, SIOCOUTQ, &unread) == 0 && unread == 0;
            });
            schedule->schedule(loop);
        }
        world.runUntil([&] { return heard.count() == 4; });
        schedule->invalidate();
        std::lock_guard lock(heard.mutex);
        EXPECT_EQ(heard.received[0].data, longest);
        EXPECT_FALSE(heard.received[0].oversized);
        EXPECT_TRUE(heard.received[1].oversized);
        EXPECT_FALSE(heard.received[1].data.has_value());
        EXPECT_EQ(heard.received[2].data, longest);
        EXPECT_EQ(heard.received[3].data, bytes("after"));
        const pid_t expected = owner ? owner->tid() : platform::dispatch::currentThreadID();
        // Comparing whole sets requires all four callouts to have run on the one expected thread,
        // including those for packets the event thread had read earlier.
        EXPECT_EQ(std::set<pid_t>(heard.threads.begin(), heard.threads.end()), std::set<pid_t>{expected})
            << "a callout ran on another thread than the scheduled loop's";
        (*local)->invalidate();
        close(peer);
    }
}

// While two peers send numbered messages, the port moves between no schedule and two threads' loops: every
// message reaches the callout once, each peer's in the order it sent them, and only on a loop scheduled then.
TEST_F(MessagePortTest, MessagesKeepTheirOrderWhileThePortMovesBetweenLoops)
{
    constexpr int kPeers = 2;
    constexpr uint32_t kMessages = 3000;
    LoopThread first(world, "test.first-loop");
    LoopThread second(world, "test.second-loop");
    Heard heard;
    auto local = LocalPort::create("moving", [&](Received r) { heard.note(std::move(r)); });
    ASSERT_TRUE(local.ok());
    auto schedule = (*local)->createRunLoopSource();
    int fds[kPeers];
    for (int& fd : fds) {
        fd = connectRaw("moving");
        ASSERT_GE(fd, 0) << std::strerror(errno);
    }
    std::vector<std::thread> peers;
    for (int peer = 0; peer < kPeers; ++peer) {
        // The descriptor is copied into the closure, so the thread does not refer back to the
        // loop's variables.
        peers.emplace_back([peer, fd = fds[peer]] {
            for (uint32_t i = 0; i < kMessages;) {
                const uint32_t word[2] = {uint32_t(peer), i};
                // The number advances only when the kernel accepted the packet. A full queue leads
                // to a retry of the same number, so a gap seen by the receiver is a message lost
                // after sending.
                if (send(fd, word, sizeof word, MSG_NOSIGNAL | MSG_DONTWAIT) == ssize_t(sizeof word))
                    ++i;
                else if (errno == EAGAIN || errno == EWOULDBLOCK)
                    std::this_thread::yield();
                else
                    return;
            }
        });
    }
    // A momentary answer: the peers may send again right after it turns true. It shows progress
    // while unscheduled, when the heard count cannot serve because messages are being held.
    auto allTaken = [&] {
        for (int fd : fds) {
            int unread = -1;
            if (ioctl(fd, SIOCOUTQ, &unread) != 0 || unread != 0)
                return false;
        }
        return true;
    };
    // Wrapping around, the steps go none, first, none, second, first, none. That covers starting
    // on a loop, leaving one, and moving straight from second to first with no invalidate()
    // between.
    platform::dispatch::RunLoop* places[] = {nullptr, &first.loop(), nullptr, &second.loop(), &first.loop()};
    for (size_t step = 0; heard.count() < kPeers * kMessages; ++step) {
        // Each scheduled step waits for about 400 more messages, clipped to the 6000 that exist:
        // at 5900 heard the target is 6000, not 6300, which would never be reached.
        const size_t until = std::min<size_t>(heard.count() + 400, kPeers * kMessages);
        platform::dispatch::RunLoop* place = places[step % std::size(places)];
        if (place) {
            schedule->schedule(*place);
            world.runUntil([&] { return heard.count() >= until; });
        } else {
            // Unscheduled, the event thread reads and holds: until it has taken all that was sent by then.
            schedule->invalidate();
            world.runUntil(allTaken);
        }
    }
    // The peers are joined before their descriptors are closed, since a closed number could be
    // reused while a thread was still sending to it.
    for (auto& peer : peers)
        peer.join();
    schedule->invalidate();
    for (int fd : fds)
        close(fd);
    std::lock_guard lock(heard.mutex);
    // The loop above ends at 6000 or more, so this exact check also catches a message delivered
    // twice.
    ASSERT_EQ(heard.received.size(), size_t(kPeers * kMessages));
    // The number expected next from each peer. The peers may interleave freely: 0 and 1 from peer
    // 0, then 0 from peer 1, pass, but a 2 from peer 1 at that point fails because its next is 1.
    uint32_t next[kPeers] = {};
    for (const Received& r : heard.received) {
        ASSERT_TRUE(r.data && r.data->size() == 2 * sizeof(uint32_t));
        uint32_t word[2];
        std::memcpy(word, r.data->data(), sizeof word);
        // Checked before the word is used as an index into `next`.
        ASSERT_LT(word[0], uint32_t(kPeers));
        ASSERT_EQ(word[1], next[word[0]]) << "peer " << word[0] << "'s message came out of order";
        ++next[word[0]];
    }
    // Neither the main thread nor the event thread is accepted, so messages held while unscheduled
    // must also have been delivered by one of the two loops.
    for (pid_t tid : heard.threads)
        EXPECT_TRUE(tid == first.tid() || tid == second.tid()) << "a callout ran on thread " << tid;
}

} // namespace
