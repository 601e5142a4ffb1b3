// KSGraphRegistrarTests: the daemon stand-in's graph registrar through the client's stubs: states, check-in and
// look-up of receiver ports, notifications, and clients that go away.
#include "KSAudiodClient.h"
#include "KSAudiodClientTestSupport.h"
#include "KSGraphRegistrar.h"

#include "platform/Foundation/Array.h"
#include "platform/Foundation/KeyedArchiver.h"
#include "platform/Foundation/KeyedUnarchiver.h"
#include "platform/Mach/Mach.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace KSAudiodClientTestSupport;
using namespace platform::mach;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// One client process's view: a notifier port that queues one message, and its registrar port.
struct RegistrarClient {
    // Both names are owned by this object. The registrar stays null when the connection fails, so
    // a test that depends on it checks the name first.
    PortName notifier = MACH_PORT_NULL;
    PortName registrar = MACH_PORT_NULL;

    explicit RegistrarClient(KSAudiodClient& client)
    {
        EXPECT_EQ(allocate(Right::Receive, &notifier), KERN_SUCCESS);
        // With one queue slot, several changes before a read can leave just one message waiting,
        // so wasNotified tells that something changed and not how often.
        EXPECT_EQ(setQueueLimit(notifier, 1), KERN_SUCCESS);
        auto connected = client.connectGraphRegistrar(notifier);
        EXPECT_TRUE(connected) << (connected ? "" : connected.error().message);
        registrar = connected ? connected.value() : MACH_PORT_NULL;
    }
    // Giving up the registrar right is how the daemon learns that a client is gone, so the end of
    // the scope counts as a departure too.
    ~RegistrarClient()
    {
        (void)deallocate(registrar);
        (void)modRefs(notifier, Right::Receive, -1);
    }

    // Whether a change was signalled since the last call (and takes it).
    bool wasNotified()
    {
        // The header is read in place, hence the alignment. The 64 bytes leave room for the
        // trailer that Mach appends on receipt.
        alignas(8) std::byte buffer[64];
        // Only the receive code is judged, not the message's identifier. A false answer costs the
        // full five seconds.
        return receive(reinterpret_cast<MessageHeader*>(buffer), sizeof buffer, notifier,
                   std::chrono::nanoseconds(std::chrono::seconds(5)))
            == KERN_SUCCESS;
    }

    // Wraps the state under the key "state", as the request expects, and returns the code of the
    // call alone. The reply archive is dropped unread, although a refused state is reported there
    // while the code is still 0.
    int32_t setState(const Dictionary& state)
    {
        auto data = platform::foundation::KeyedArchiver::archivedData(Value(Dictionary {{"state", Value(state)}}));
        void* reply = nullptr;
        uint32_t count = 0;
        int32_t code = KSGraphRegistrarSetState(registrar, data->begin(), uint32_t(data->size()), &reply, &count);
        if (code == 0)
            (void)vmDeallocate(reply, count);
        return code;
    }

    // An empty array can mean that there are no states, that the call failed or that the reply
    // could not be decoded.
    Array states()
    {
        auto data = platform::foundation::KeyedArchiver::archivedData(Value(Dictionary {}));
        void* reply = nullptr;
        uint32_t count = 0;
        if (KSGraphRegistrarGetStates(registrar, data->begin(), uint32_t(data->size()), &reply, &count) != 0)
            return {};
        // The unarchiver reads straight from the reply's pages, so they are released only after it
        // returns.
        auto value = platform::foundation::KeyedUnarchiver::unarchivedValue(
            std::span(static_cast<const uint8_t*>(reply), count), platform::foundation::KeyedUnarchiver::propertyListClasses());
        (void)vmDeallocate(reply, count);
        const Value* states = value ? value->find("states") : nullptr;
        // The array is copied out because the decoded value ends with this function.
        return states && states->array() ? *states->array() : Array {};
    }
};

class KSGraphRegistrarAgainstTheDaemon : public DaemonInProcessTest { };

} // namespace

TEST_F(KSGraphRegistrarAgainstTheDaemon, StatesGoToTheOtherClientsAndEveryChangeIsSignalled)
{
    RegistrarClient first(*m_client);
    RegistrarClient second(*m_client);
    ASSERT_TRUE(isValidName(first.registrar));
    ASSERT_NE(first.registrar, second.registrar);

    const Dictionary state {{"signature", "s1"}, {"senders", Value(Array {})}};
    EXPECT_EQ(first.setState(state), 0);
    // Each successful wait takes the queued message, so the wait after the departure below needs a
    // new one. The client that made the change is signalled as well.
    EXPECT_TRUE(second.wasNotified());
    EXPECT_TRUE(first.wasNotified());
    Array seen = second.states();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], Value(state));
    EXPECT_TRUE(first.states().empty()); // a client's own state is not returned to it

    // A client that goes away takes its state along.
    (void)deallocate(first.registrar);
    // Cleared so that the destructor does not release the same name again, which might by then
    // stand for another right.
    first.registrar = MACH_PORT_NULL;
    EXPECT_TRUE(second.wasNotified());
    EXPECT_TRUE(eventually([&] { return second.states().empty(); }));
}

TEST_F(KSGraphRegistrarAgainstTheDaemon, LooksUpTheLastPortCheckedInUnderAnAddress)
{
    RegistrarClient serving(*m_client);
    RegistrarClient feeding(*m_client);
    const char address[] = "graph:mix";
    PortName old = MACH_PORT_NULL;
    PortName receiver = MACH_PORT_NULL;
    ASSERT_EQ(allocate(Right::Receive, &old), KERN_SUCCESS);
    ASSERT_EQ(allocate(Right::Receive, &receiver), KERN_SUCCESS);
    // Here sizeof counts the closing NUL, 10 bytes for "graph:mix". The second check-in under the
    // same address replaces the first.
    EXPECT_EQ(KSGraphRegistrarCheckIn(serving.registrar, address, sizeof address, old), 0);
    EXPECT_EQ(KSGraphRegistrarCheckIn(serving.registrar, address, sizeof address, receiver), 0);
    EXPECT_TRUE(feeding.wasNotified());

    PortName found = MACH_PORT_NULL;
    ASSERT_EQ(KSGraphRegistrarLookUp(feeding.registrar, address, sizeof address, &found), 0);
    MessageHeader header;
    // A message sent through the found right shows which receive right it leads to. Copying the
    // right, rather than moving it, leaves the name to be deallocated afterwards.
    header.bits = machMsghBits(MACH_MSG_TYPE_COPY_SEND, 0);
    header.size = sizeof header;
    header.remotePort = found;
    header.id = 6000;
    ASSERT_EQ(send(&header, kNoWait), KERN_SUCCESS);
    alignas(8) std::byte buffer[64];
    // No waiting is needed, since a successful send has already queued the message. The old port
    // must stay empty.
    EXPECT_EQ(receive(reinterpret_cast<MessageHeader*>(buffer), sizeof buffer, receiver, kNoWait), KERN_SUCCESS);
    EXPECT_EQ(receive(reinterpret_cast<MessageHeader*>(buffer), sizeof buffer, old, kNoWait), MACH_RCV_TIMED_OUT);
    (void)deallocate(found);

    struct Row {
        const char* what;
        // A string with its own length can carry a NUL inside or lack one at the end, which a
        // plain C string could not express.
        std::string bytes;
    };
    // The first row includes its NUL (11 bytes), so it is well formed and fails only because it is
    // unknown. The second has 9 bytes and stops before the NUL.
    const Row refusals[] = {
        {"an address nobody checked in", std::string("graph:none", sizeof "graph:none")},
        {"an address without its NUL", std::string("graph:mix")},
        {"an address with a NUL inside", std::string("graph\0mix", sizeof "graph\0mix")},
    };
    for (const Row& row : refusals) {
        SCOPED_TRACE(row.what);
        PortName none = MACH_PORT_NULL;
        EXPECT_NE(KSGraphRegistrarLookUp(feeding.registrar, row.bytes.data(), uint32_t(row.bytes.size()), &none), 0);
        EXPECT_EQ(none, MACH_PORT_NULL);
    }
    (void)modRefs(old, Right::Receive, -1);
    (void)modRefs(receiver, Right::Receive, -1);
}

TEST_F(KSGraphRegistrarAgainstTheDaemon, AStateThatIsNoDictionaryIsRefused)
{
    RegistrarClient client(*m_client);
    // Built by hand because setState accepts only a dictionary and discards the reply this test
    // has to read.
    auto data = platform::foundation::KeyedArchiver::archivedData(Value(Dictionary {{"state", "text"}}));
    void* reply = nullptr;
    uint32_t count = 0;
    // The call itself succeeds; the refusal travels inside the reply archive.
    ASSERT_EQ(KSGraphRegistrarSetState(client.registrar, data->begin(), uint32_t(data->size()), &reply, &count), 0);
    auto value = platform::foundation::KeyedUnarchiver::unarchivedValue(
        std::span(static_cast<const uint8_t*>(reply), count), {"NSDictionary", "NSString", "NSError", "NSNumber"});
    (void)vmDeallocate(reply, count);
    ASSERT_TRUE(value);
    EXPECT_NE(value->find("error"), nullptr);
}
