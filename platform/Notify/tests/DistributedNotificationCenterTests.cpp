// DistributedNotificationCenterTests: the datagram's rules, delivery by name and object with the sender from the kernel, across processes, and other users' posts dropped.
#include "platform/Notify/DistributedNotificationCenter.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/PropertyList.h"
#include "platform/Mach/Bootstrap.h"
#include "platform/Mach/tests/RemoteTestSupport.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>

using namespace std::chrono_literals;
using platform::dispatch::Queue;
using platform::foundation::Dictionary;
using platform::foundation::PropertyList;
using platform::foundation::PropertyListFormat;
using platform::foundation::Value;
using platform::notify::DistributedNotification;
using platform::notify::DistributedNotificationCenter;

namespace {

// Keeps what arrives and lets a test wait for it, boundedly. Ending an
// observation stops no delivery already running, which may still be on a
// queue thread when the test is done: the handler shares what it fills.
class Inbox {
public:
    DistributedNotificationCenter::Handler handler()
    {
        // Stores a copy, because the reference belongs to the delivery.
        return [state = m_state](const DistributedNotification& notification) {
            std::lock_guard lock(state->lock);
            state->received.push_back(notification);
            state->changed.notify_all();
        };
    }
    // Waits for at least `count` and returns false when patience runs out. Notifications that came
    // before the call count too. A test that needs an exact number must also check the size of
    // received().
    bool waitFor(size_t count, std::chrono::milliseconds patience = 5000ms)
    {
        std::unique_lock lock(m_state->lock);
        return m_state->changed.wait_for(lock, patience, [&] { return m_state->received.size() >= count; });
    }
    // Returns a copy taken under the lock, so a test can look through it while further deliveries
    // arrive.
    std::vector<DistributedNotification> received()
    {
        std::lock_guard lock(m_state->lock);
        return m_state->received;
    }

private:
    struct State {
        std::mutex lock;
        std::condition_variable changed;
        std::vector<DistributedNotification> received;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

DistributedNotificationCenter& center()
{
    return DistributedNotificationCenter::defaultCenter();
}

// Writes any value without the encoder's checks, so the tests can build datagrams that
// encodeDistributedNotification cannot make, such as one without a name.
std::vector<uint8_t> plist(const Value& value)
{
    auto written = PropertyList::write(value, PropertyListFormat::Binary);
    EXPECT_TRUE(written);
    auto bytes = written.value().bytes();
    return {bytes.begin(), bytes.end()};
}

// Both the posts and the expectations use this value. It must stay above kRolesInstalled, since
// objects in one file are initialized in the order they are defined and postPick reads it.
const Dictionary kPick {{"uid", "Speakers-2"}, {"picker", "Elsewhere"}};

// A peer that posts one notification with an object and a user info, then ends.
int postPick(const std::string& name)
{
    // The result becomes the peer's exit status, which the test expects to be 0 for a post that
    // returned true.
    return center().post(name, std::string("peer"), kPick) ? 0 : 1;
}

const RemoteTestSupport::Roles kRoles = {{"post-pick", postPick}};
// The variable exists for its initializer, which runs during static initialization. It has to
// follow kRoles, which it passes on.
const int kRolesInstalled = RemoteTestSupport::runRoleIfAsked(kRoles);

} // namespace

TEST(DistributedNotification, WhatDecodesIsANamedNotificationWithATextObjectAndADictionary)
{
    // 513 bytes, one more than the limit of 512.
    std::string longName(platform::notify::kMaximumNameLength + 1, 'n');
    struct Row {
        const char* what;
        std::vector<uint8_t> bytes;
        bool decodes;
    };
    // The first row must stay first: its bytes are decoded again below to compare the contents.
    const Row rows[] = {
        {"name, object and user info", plist(Value(Dictionary{{"name", "a"}, {"object", "o"}, {"userInfo", Value(kPick)}})), true},
        {"a name alone", plist(Value(Dictionary{{"name", "a"}})), true},
        {"no name", plist(Value(Dictionary{{"object", "o"}})), false},
        {"an empty name", plist(Value(Dictionary{{"name", ""}})), false},
        {"a name past the limit", plist(Value(Dictionary{{"name", Value(longName)}})), false},
        {"a name that is a number", plist(Value(Dictionary{{"name", 7}})), false},
        {"an object that is not a text", plist(Value(Dictionary{{"name", "a"}, {"object", 7}})), false},
        {"a user info that is an array", plist(Value(Dictionary{{"name", "a"}, {"userInfo", Value(platform::foundation::Array{})}})), false},
        {"a list, not a dictionary", plist(Value(platform::foundation::Array{})), false},
        {"not a property list", {'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xff}, false},
        {"nothing", {}, false},
        {"past the size limit", std::vector<uint8_t>(platform::notify::kMaximumDistributedNotificationSize + 1, ' '), false},
    };
    for (const Row& row : rows) {
        // Adds the row's description to a failure, which would otherwise point at the same line
        // for every row.
        SCOPED_TRACE(row.what);
        EXPECT_EQ(platform::notify::decodeDistributedNotification(row.bytes).has_value(), row.decodes);
    }
    auto decoded = platform::notify::decodeDistributedNotification(rows[0].bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->name, "a");
    EXPECT_EQ(decoded->object, "o");
    EXPECT_EQ(decoded->userInfo, kPick);
}

TEST(DistributedNotification, EncodingRefusesWhatCouldNotBeReceived)
{
    EXPECT_FALSE(platform::notify::encodeDistributedNotification("", std::nullopt, std::nullopt));
    EXPECT_FALSE(platform::notify::encodeDistributedNotification(
        std::string(platform::notify::kMaximumNameLength + 1, 'n'), std::nullopt, std::nullopt));
    // The text alone is exactly 65536 bytes, the whole limit, so the name and the property list's
    // own bytes push it over.
    Dictionary large {{"blob", Value(std::string(platform::notify::kMaximumDistributedNotificationSize, 'x'))}};
    EXPECT_FALSE(platform::notify::encodeDistributedNotification("a", std::nullopt, large));
    // A null value has no place in a property list, so here the writing fails and not the size
    // check.
    Dictionary unwritable {{"null", Value()}};
    EXPECT_FALSE(platform::notify::encodeDistributedNotification("a", std::nullopt, unwritable));
    // post() encodes before it looks for the folder, so this fails without any directory set up
    // for the test.
    EXPECT_FALSE(center().post("a", std::nullopt, large));
}

TEST(DistributedNotificationCenter, DeliversByNameAndObjectWithTheSenderFromTheKernel)
{
    // Has to come before the observers and posts, which look up the folder at the moment they are
    // called.
    RemoteTestSupport::Directory directory;
    auto serial = Queue::createSerial("test.deliveries"); // in the order posted
    Inbox byName, byObject, anything;
    auto nameToken = center().addObserver(std::string("picked"), std::nullopt, serial, byName.handler());
    auto objectToken = center().addObserver(std::string("picked"), std::string("mine"), serial, byObject.handler());
    auto anyToken = center().addObserver(std::nullopt, std::nullopt, serial, anything.handler());
    ASSERT_TRUE(nameToken && objectToken && anyToken);

    // The first post matches `byName` and `anything`, the second only `anything`, the third all
    // three. That makes the counts 2 for `byName`, 1 for `byObject` and 3 for `anything`.
    ASSERT_TRUE(center().post("picked", std::string("theirs"), kPick));
    ASSERT_TRUE(center().post("other", std::nullopt, std::nullopt));
    ASSERT_TRUE(center().post("picked", std::string("mine"), std::nullopt));
    // `anything` was added last, so its delivery is queued last for each post. On the serial queue
    // its third one therefore means the other two inboxes are complete, and the exact counts below
    // are final.
    ASSERT_TRUE(anything.waitFor(3));
    ASSERT_TRUE(byName.waitFor(2));
    ASSERT_TRUE(byObject.waitFor(1));

    auto named = byName.received();
    ASSERT_EQ(named.size(), 2u);
    EXPECT_EQ(named[0].object, "theirs");
    EXPECT_EQ(named[0].userInfo, kPick);
    // A post to one's own process also goes through the socket, so even here the sender is filled
    // in from the kernel's credentials.
    EXPECT_EQ(named[0].senderUID, geteuid());
    EXPECT_EQ(named[0].senderPID, getpid());
    EXPECT_EQ(named[1].object, "mine");
    // A missing user info arrives as none, not as an empty dictionary.
    EXPECT_FALSE(named[1].userInfo);
    EXPECT_EQ(byObject.received().size(), 1u) << "only the object it asked for";

    // Ending the token takes this observer off the list, so the next post matches only the other
    // two. The third arrival in `byName` shows that the post did go through.
    objectToken.reset();
    ASSERT_TRUE(center().post("picked", std::string("mine"), std::nullopt));
    ASSERT_TRUE(byName.waitFor(3));
    EXPECT_EQ(byObject.received().size(), 1u) << "an ended observation runs no handler";
}

TEST(DistributedNotificationCenter, NamesTheOtherProcessAsTheSender)
{
    RemoteTestSupport::Directory directory;
    Inbox inbox;
    // Observing must start before the peer does: a post goes only to sockets that exist when it is
    // sent. With a single notification expected, the order on a concurrent queue does not matter.
    auto token = center().addObserver(std::string("from.peer"), std::nullopt, Queue::global(), inbox.handler());
    ASSERT_TRUE(token);
    RemoteTestSupport::Peer poster("post-pick", "from.peer");
    pid_t peer = poster.pid();
    // Status 0 says only that the peer's post returned true; the arrival is waited for separately.
    EXPECT_EQ(poster.wait(), 0);
    ASSERT_TRUE(inbox.waitFor(1));
    auto received = inbox.received().front();
    EXPECT_EQ(received.senderPID, peer);
    EXPECT_EQ(received.object, "peer");
    EXPECT_EQ(received.userInfo, kPick);
}

TEST(DistributedNotificationCenter, DropsWhatAnotherUserSends)
{
    // The child below has to change its user and group, which needs root.
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can send as another user";
    RemoteTestSupport::Directory directory;
    Inbox inbox;
    auto token = center().addObserver(std::string("forged"), std::nullopt, Queue::global(), inbox.handler());
    ASSERT_TRUE(token);
    std::string socketPath;
    // The socket's file name contains a random number, so the path can only be found by listing
    // the folder.
    for (const auto& entry : std::filesystem::directory_iterator(platform::mach::bootstrapDirectory() + "/.distnote"))
        socketPath = entry.path().string();
    ASSERT_FALSE(socketPath.empty());
    // A well-formed datagram with the observed name, so the sender's user is the only reason left
    // to drop it. It is encoded before the fork, which leaves the child little more than system
    // calls.
    auto forged = platform::notify::encodeDistributedNotification("forged", std::nullopt, kPick);
    ASSERT_TRUE(forged);
    // Connected as root, sent as nobody: the kernel reports who sends.
    pid_t child = fork();
    if (child == 0) {
        int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
        // The order matters: the folder and the socket admit only their owner, so connecting comes
        // while still root, and the group changes before the user because setuid gives up the
        // right to change it.
        if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || setgid(65534) != 0
            || setuid(65534) != 0)
            _exit(2);
        // _exit keeps the child from running the exit handlers and the remaining tests it
        // inherited. Status 0 means the whole datagram was sent, 1 that sending failed, 2 that the
        // setup did.
        _exit(send(fd, forged->data(), forged->size(), 0) == ssize_t(forged->size()) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Without this, a datagram that was never sent would look the same as one that was dropped.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Sent after the forged datagram to the same socket, which is read in order. When this one
    // arrives, the forged one has already been read and judged, so the test need not wait for a
    // timeout.
    ASSERT_TRUE(center().post("forged", std::string("own"), std::nullopt));
    ASSERT_TRUE(inbox.waitFor(1));
    ASSERT_EQ(inbox.received().size(), 1u);
    EXPECT_EQ(inbox.received().front().object, "own") << "the other user's post never arrived";
}
