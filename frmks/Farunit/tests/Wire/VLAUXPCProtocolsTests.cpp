// The host and editor protocols over a real connection: a registration answered once, a refused class, an
// optional method, and the health ping that ends a connection whose peer never answers.
#include "NSBundle+VLAU.h"
#include "VLAUAccentColor.h"
#include "VLAUDescriptor.h"
#include "VLAUWireTypes.h"
#include "VLAUXPCProtocols.h"
#include "testing/BuiltInUnitsForTests.h"

#include "platform/Dispatch/Semaphore.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Mach/tests/RemoteTestSupport.h"
#include "platform/XPC/XPCListener.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

using namespace std::chrono_literals;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::xpc::Arguments;
using platform::xpc::Connection;
using platform::xpc::Listener;
using platform::xpc::ReplyHandler;

namespace {

// Plays both ends of the unit-hosting protocol in one process: an anonymous listener acts as the
// host, and a connection made from its endpoint acts as the client. A fixture test calls host()
// first and hands its listener to client(); the listener's delegate then stores the accepted
// connection, counts registrations and keeps the decoded colours in fixture members. Handlers run
// apart from the test body, so a test waits for a reply or a signal and then syncs with the
// connection's queue before it reads those members. The last test uses no fixture and drives the
// health ping on a clock it moves by hand.
constexpr auto kPatience = 10s;

class XPCProtocolsTest : public ::testing::Test {
protected:
    void SetUp() override { VLAUUseBuiltInUnitsForTests(); }

    // A host that registers units whose uuid is not "missing", answering with a state that carries an endpoint.
    std::shared_ptr<Listener> host()
    {
        auto listener = Listener::anonymous();
        listener->setDelegate([this](const std::shared_ptr<Connection>& connection) {
            connection->setExportedInterface(FarunitHostXPCInterface());
            connection->setRemoteObjectInterface(FarunitClientXPCInterface());
            connection->setExportedObject({
                {"registerWithRegistration:rate:channels:settings:completion:",
                    [this](Arguments arguments, ReplyHandler reply) {
                        // Counted before anything is decoded, so a registration the host refuses
                        // counts too, while a call the connection refuses leaves the number
                        // unchanged.
                        ++m_registrations;
                        auto archive = VLAUArchiveOf(arguments.at(0));
                        // A missing archive and an archive that does not decode both end as a null
                        // registration, and so in the same code 6000.
                        auto registration = archive ? VLAURegistration::initWithCoder(*archive) : nullptr;
                        if (!registration || registration->uuid() == "missing") {
                            reply({Value(), Value(6000)});
                            return;
                        }
                        // The state needs a valid endpoint to carry; m_processor exists to supply
                        // it and serves no calls here.
                        VLAUInitialState state(m_processor->endpoint(), 0.01, platform::audiotoolbox::AUParameterTree::createTree({}),
                            registration->remotePortName(), {}, {}, {}, Dictionary {}, {});
                        reply({VLAUCodedObject(state.encodeWithCoder()), Value(0)});
                    }},
                {"hostAppThemeChangedWithAccentColor:",
                    [this](Arguments arguments, ReplyHandler) {
                        auto archive = VLAUArchiveOf(arguments.at(0));
                        {
                            std::lock_guard lock(m_colorsLock);
                            // Each delivered call leaves one entry, empty when the archive did not
                            // decode, so the size counts deliveries and the order is that of
                            // arrival.
                            m_colors.push_back(archive ? VLAUAccentColorFromArchive(*archive) : std::nullopt);
                        }
                        // Signalled after the lock's scope has closed, so a test that wakes finds
                        // the entry stored and the lock free.
                        m_themeCalls.signal();
                    }},
            });
            // Stored before the resume, so before the host can handle a call: a test that has had
            // a reply may rely on m_accepted being set.
            m_accepted = connection;
            connection->resume();
            return true;
        });
        listener->resume();
        return listener;
    }

    // Interfaces and exported object are set before the resume, because messages may flow from
    // that moment on.
    std::shared_ptr<Connection> client(const std::shared_ptr<Listener>& listener)
    {
        auto connection = Connection::withListenerEndpoint(listener->endpoint());
        connection->setRemoteObjectInterface(FarunitHostXPCInterface());
        connection->setExportedInterface(FarunitClientXPCInterface());
        // The optional sampler method is not implemented.
        connection->setExportedObject({});
        connection->resume();
        return connection;
    }

    // Registers `uuid`; the state (or nothing) and the code, once the reply came.
    struct Answer {
        std::shared_ptr<VLAUInitialState> state;
        // Stays -1 when no reply came or its second value is no integer, which keeps both apart
        // from success (0) and refusal (6000).
        int64_t code = -1;
        int replies = 0;
    };
    // Turns the asynchronous registration into a blocking call. The reply handler writes into a
    // local through a reference, and the semaphore holds this frame until the first reply is in.
    Answer registerUnit(const std::shared_ptr<Connection>& connection, const platform::xpc::Argument& registration)
    {
        Answer answer;
        platform::dispatch::Semaphore done;
        connection->remoteObjectProxy().call("registerWithRegistration:rate:channels:settings:completion:",
            {registration, Value(48000.0), Value(2), Value(Dictionary {})}, [&](Arguments arguments) {
                ++answer.replies;
                // A refusal carries an empty first value, so no archive is found and the state
                // stays null.
                if (auto archive = VLAUArchiveOf(arguments.at(0)))
                    answer.state = VLAUInitialState::initWithCoder(*archive);
                answer.code = platform::xpc::valueAt(arguments, 1).integerValue().value_or(-1);
                done.signal();
            });
        if (!done.wait(kPatience))
            ADD_FAILURE() << "no answer";
        // Work already queued on the connection finishes first, so a second reply would be counted
        // before the answer is returned.
        connection->queue()->sync([] { });
        return answer;
    }

    RemoteTestSupport::Directory m_directory;
    std::shared_ptr<Listener> m_processor = Listener::anonymous();
    std::shared_ptr<Connection> m_accepted;
    std::atomic<int> m_registrations {0};
    std::mutex m_colorsLock;
    std::vector<std::optional<platform::graphics::Color>> m_colors; // Guarded by m_colorsLock.
    platform::dispatch::Semaphore m_themeCalls;
};

TEST_F(XPCProtocolsTest, ARegistrationIsAnsweredOnceWithItsStateOrACode)
{
    auto listener = host();
    auto connection = client(listener);
    auto gain = VLAUDescriptor::unitWithUid("aufx.TnTs.gain");
    // The lookup stays in place for the whole registration because the expected port name is built
    // from it: "com.example.app", then ".farunit.", then the uuid "U-1".
    VLAUSetMainBundleIdentifierLookup([] { return std::optional<std::string>("com.example.app"); });
    Answer good = registerUnit(connection, VLAUCodedObject(VLAURegistration(gain, "U-1").encodeWithCoder()));
    VLAUSetMainBundleIdentifierLookup(nullptr);
    EXPECT_EQ(good.replies, 1);
    EXPECT_EQ(good.code, 0);
    ASSERT_TRUE(good.state);
    EXPECT_EQ(good.state->remotePortName, "com.example.app.farunit.U-1");
    EXPECT_TRUE(good.state->endpoint.isValid());

    Answer failed = registerUnit(connection, VLAUCodedObject(VLAURegistration(gain, "missing").encodeWithCoder()));
    EXPECT_EQ(failed.replies, 1);
    EXPECT_EQ(failed.code, 6000);
    EXPECT_FALSE(failed.state);

    // A registration stripped of its unit reaches the host, which refuses it.
    VLAUKeyedArchive bare = VLAURegistration(gain, "U-2").encodeWithCoder();
    // The fields are copied, changed and put back as a new root; the archive keeps its class, so
    // only the absent descriptor can make the decoding fail.
    Dictionary fields = *bare.root.dictionary();
    fields.remove(Value("descriptor"));
    bare.root = Value(fields);
    EXPECT_EQ(registerUnit(connection, VLAUCodedObject(bare)).code, 6000);
    // The good, the "missing" and the bare registration all reached the host's handler, although
    // two of them were refused there.
    EXPECT_EQ(m_registrations.load(), 3);
    connection->invalidate();
}

TEST_F(XPCProtocolsTest, AnObjectOfAnotherClassIsRefusedAndTheOptionalSamplerMayBeMissing)
{
    auto listener = host();
    auto connection = client(listener);
    // Where a registration is declared, a window state never reaches the host.
    connection->remoteObjectProxy().call("registerWithRegistration:rate:channels:settings:completion:",
        {VLAUCodedObject(VLAUClientWindowState().encodeWithCoder()), Value(48000.0), Value(2), Value(Dictionary {})},
        [](Arguments) { ADD_FAILURE() << "answered a refused call"; });
    // Neither does a plain dictionary dressed as one.
    connection->remoteObjectProxy().call("registerWithRegistration:rate:channels:settings:completion:",
        {Value(Dictionary {{"$class", Value("VLAURegistration")}}), Value(48000.0), Value(2), Value(Dictionary {})},
        [](Arguments) { ADD_FAILURE() << "answered a refused call"; });
    auto gain = VLAUDescriptor::unitWithUid("aufx.TnTs.gain");
    // Sent last on the same connection, so its answer also shows that the two refused calls before
    // it did not end the connection. The count of one below then belongs to this call alone.
    Answer good = registerUnit(connection, VLAUCodedObject(VLAURegistration(gain, "U-3").encodeWithCoder()));
    EXPECT_EQ(good.code, 0);
    EXPECT_EQ(m_registrations.load(), 1);

    // The host asks a client that does not sample; the connection carries on.
    ASSERT_TRUE(m_accepted);
    // The selector is declared in the client's interface, but client() exported an empty object,
    // so nothing is there to run it.
    m_accepted->remoteObjectProxy().call("runDebugSamplerWithPid:", {Value(int32_t(1))});
    m_accepted->queue()->sync([] { });
    EXPECT_EQ(registerUnit(connection, VLAUCodedObject(VLAURegistration(gain, "U-4").encodeWithCoder())).code, 0);
    connection->invalidate();
}

TEST_F(XPCProtocolsTest, TheAccentColourReachesTheHostAsAColourAndNothingElseDoes)
{
    auto listener = host();
    auto connection = client(listener);
    const platform::graphics::Color accent {0.2, 0.4, 0.6, 1.0};
    connection->remoteObjectProxy().call("hostAppThemeChangedWithAccentColor:", {VLAUCodedObject(VLAUAccentColorArchive(accent))});
    // A window state where a colour is declared is refused by the connection.
    connection->remoteObjectProxy().call("hostAppThemeChangedWithAccentColor:",
        {VLAUCodedObject(VLAUClientWindowState().encodeWithCoder())});
    // A colour object out of range arrives but does not decode.
    platform::foundation::Dictionary fields = *VLAUAccentColorArchive(accent).root.dictionary();
    // Red alone changes, from 0.2 to 7.0. The object is still a colour to the connection, so the
    // refusal falls to the decoder, which leaves an empty entry.
    fields.set(Value("red"), Value(7.0));
    connection->remoteObjectProxy().call("hostAppThemeChangedWithAccentColor:",
        {VLAUCodedObject(VLAUKeyedArchive {Value(std::move(fields)), {}})});
    // Two waits for three calls: the refused window state never reaches the handler and so never
    // signals.
    ASSERT_TRUE(m_themeCalls.wait(kPatience));
    ASSERT_TRUE(m_themeCalls.wait(kPatience));
    connection->queue()->sync([] { });
    ASSERT_TRUE(m_accepted);
    // With both queues drained, a third call let through by mistake would have been recorded
    // before the size is checked.
    m_accepted->queue()->sync([] { });
    std::lock_guard lock(m_colorsLock);
    ASSERT_EQ(m_colors.size(), 2u);
    EXPECT_EQ(m_colors[0], accent);
    EXPECT_FALSE(m_colors[1]);
    connection->invalidate();
}

TEST(XPCHealthTest, APeerThatNeverAnswersThePingLosesItsConnectionAfterFiveSeconds)
{
    platform::testing::World world;
    RemoteTestSupport::Directory directory;
    const struct {
        const char* name;
        bool answers;
        bool invalidated;
    } rows[] = {{"answers", true, false}, {"never answers", false, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto listener = Listener::anonymous();
        // Keeps an unanswered reply handler alive for the whole row, so the ping stays outstanding
        // and is not dropped with the handler.
        std::vector<ReplyHandler> held;
        listener->setDelegate([&](const std::shared_ptr<Connection>& connection) {
            connection->setExportedInterface(FarunitClientViewControllerXPCInterace());
            connection->setExportedObject({{"pingWithResponse:", [&, answers = row.answers](Arguments, ReplyHandler reply) {
                if (answers)
                    reply({});
                else
                    held.push_back(std::move(reply));
            }}});
            connection->resume();
            return true;
        });
        listener->resume();
        auto connection = Connection::withListenerEndpoint(listener->endpoint());
        std::atomic<bool> invalidated {false};
        connection->setInvalidationHandler([&] { invalidated = true; });
        connection->setRemoteObjectInterface(FarunitClientViewControllerXPCInterace());
        connection->resume();
        VLAUEnforceHealth(connection, FarunitClientViewControllerXPCInterace());
        // 4.9 s lies just short of the five-second limit, so neither row may have lost its
        // connection; the next 200 ms take the clock to 5.1 s, past it.
        world.advance(4900ms);
        EXPECT_FALSE(invalidated.load());
        world.advance(200ms);
        // True at once for the peer that answers; for the silent one it waits until the
        // invalidation handler has run.
        world.runUntil([&] { return !row.invalidated || invalidated.load(); });
        EXPECT_EQ(invalidated.load(), row.invalidated);
        connection->invalidate();
        // The handler writes to a local of this row, so the row may not end before it has run. The
        // silent peer's connection has been through it already.
        world.runUntil([&] { return invalidated.load(); });
        listener->invalidate();
        world.runUntilIdle();
    }
    // A peer without the ping is left alone.
    VLAUEnforceHealth(nullptr, FarunitHostXPCInterface());
}

} // namespace
