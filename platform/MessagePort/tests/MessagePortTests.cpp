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
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Dispatch/RunLoop.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Mach/tests/RemoteTestSupport.h"
#include "platform/MessagePort/MessagePort.h"

using namespace platform::messageport;

namespace {

using BootstrapFolder = RemoteTestSupport::Directory;

class MessagePortTest : public ::testing::Test {
protected:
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
        if (source)
            source->invalidate();
        world.runUntilIdle();
    }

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
    auto remote = RemotePort::create("com.example.port");
    ASSERT_TRUE(remote);
    EXPECT_EQ(remote->peer().pid, getpid());
    EXPECT_EQ(remote->send(bytes("first")), RemotePort::SendResult::success);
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
    world.runUntilIdle();
    EXPECT_TRUE(received.empty()) << "no run loop was scheduled yet";

    source = (*local)->createRunLoopSource();
    source->schedule(platform::dispatch::RunLoop::main());
    ASSERT_EQ(send(peer, "late", 4, MSG_NOSIGNAL), 4);
    world.runUntil([&] { return !received.empty() && received.back().data == bytes("late"); });
    ASSERT_EQ(received.size(), 2u) << "the message read before the schedule was lost";
    EXPECT_EQ(received[0].data, bytes("early"));
    close(peer);
}

TEST_F(MessagePortTest, NamesInUseAreRefusedAndLeftoversTakenOver)
{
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
    close(fd);
    auto takeover = LocalPort::create("leftover", [](Received) { });
    EXPECT_TRUE(takeover.ok());

    for (const char* name : {"", ".", "..", "a/b"}) {
        SCOPED_TRACE(name);
        auto refused = LocalPort::create(name, [](Received) { });
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().code, kInvalidName);
    }
    EXPECT_FALSE(LocalPort::create(std::string(200, 'x'), [](Received) { }).ok());
}

TEST_F(MessagePortTest, TheFolderIsClosedToOthers)
{
    struct stat status;
    ASSERT_EQ(stat(portDirectory().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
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
    const std::string ports = portDirectory();
    ASSERT_FALSE(ports.empty());
    ASSERT_EQ(rename(bootstrap.c_str(), (bootstrap + ".moved").c_str()), 0);
    ASSERT_EQ(mkdir(bootstrap.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((bootstrap + "/message-ports").c_str(), 0700), 0);
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string path = ports + "/swapped";
    ASSERT_LT(path.size(), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0) << std::strerror(errno);
    close(fd);
    struct stat status;
    EXPECT_EQ(lstat((bootstrap + ".moved/message-ports/swapped").c_str(), &status), 0);
    EXPECT_NE(lstat((bootstrap + "/message-ports/swapped").c_str(), &status), 0) << "the port went into the folder swapped in";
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
    EXPECT_TRUE(LocalPort::create("late", [](Received) { }).ok());
}

TEST_F(MessagePortTest, OversizedMessagesAreRefusedBeforeSending)
{
    auto local = serve("big");
    auto remote = RemotePort::create("big");
    ASSERT_TRUE(remote);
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
    ASSERT_EQ(listen(listener, 4), 0);
    auto remote = RemotePort::create("stuck");
    ASSERT_TRUE(remote);
    std::vector<uint8_t> message(4096, 'm');
    RemotePort::SendResult result = RemotePort::SendResult::success;
    for (int i = 0; i < 10000 && result == RemotePort::SendResult::success; ++i)
        result = remote->send(message);
    EXPECT_EQ(result, RemotePort::SendResult::sendTimedOut);
    EXPECT_TRUE(remote->isValid());
    close(listener);
}

TEST_F(MessagePortTest, ARemotePortIsInvalidatedOnceWhenItsServerGoes)
{
    auto local = serve("ending");
    auto remote = RemotePort::create("ending");
    ASSERT_TRUE(remote);
    std::atomic<int> callouts = 0;
    remote->setInvalidationCallout([&](RemotePort&) { ++callouts; });
    local->invalidate();
    world.runUntil([&] { return callouts.load() > 0; });
    world.runUntilIdle();
    EXPECT_EQ(callouts.load(), 1);
    EXPECT_FALSE(remote->isValid());
    EXPECT_EQ(remote->send(bytes("late")), RemotePort::SendResult::invalid);
    remote->invalidate();
    EXPECT_EQ(callouts.load(), 1);

    int late = 0;
    remote->setInvalidationCallout([&](RemotePort&) { ++late; });
    EXPECT_EQ(late, 1) << "a callout set on an invalid port runs at once";
}

} // namespace
