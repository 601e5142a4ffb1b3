// Registration with a host: the schedule of attempts and its pacing on the virtual clock, the early refusal of a
// unit that carries a load error, and the answers of a real host connection: state, its own codes, no answer,
// a lost connection; the completion runs once whatever comes first.
#include "ClientTestSupport.h"
#include "LauncherServiceHost.h"
#include "FarunitClient.h"
#include "VLAUDebugLogger.h"
#include "VLAUDescriptor.h"
#include "VLAUWireTypes.h"
#include "VLAUXPCProtocols.h"
#include "ZLLogCapture.h"
#include "testing/BuiltInUnitsForTests.h"

#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/Semaphore.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Mach/tests/RemoteTestSupport.h"
#include "platform/XPC/XPCListener.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using ClientTestSupport::launcherBelow;
using ClientTestSupport::ScratchFolder;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

struct Answer {
    std::shared_ptr<VLAUInitialState> state;
    int32_t status = -1;
    int calls = 0;
    platform::dispatch::TimePoint at {};
};

class RegistrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VLAUUseBuiltInUnitsForTests();
        VLAUDebugLogger::sharedLogger()->setEnabled(true);
        m_gain->setLastLoadError(0);
    }
    void TearDown() override
    {
        VLAUDebugLogger::sharedLogger()->setEnabled(false);
        m_gain->setLastLoadError(0);
    }

    size_t attemptLines() const
    {
        size_t count = 0;
        for (const auto& text : m_log.texts())
            count += text.find(" register attempt ") != std::string::npos;
        return count;
    }

    platform::defaults::testing::ScratchDirectory m_settings;
    ZLLogCapture m_log;
    std::shared_ptr<VLAUDescriptor> m_gain = VLAUDescriptor::unitWithUid("aufx.TnTs.gain");
};

TEST_F(RegistrationTest, AUnitWithALoadErrorIsRefusedAtOnceAndNoHostIsAsked)
{
    auto client = FarunitClient::initWithBundle(nullptr);
    m_gain->setLastLoadError(6000);
    Answer answer;
    client->registerWithRegistration(std::make_shared<VLAURegistration>(m_gain, "U-1"), 48000, 2, Value(Dictionary {}),
        false, true, false, [&](std::shared_ptr<VLAUInitialState> state, int32_t status) {
            answer.state = std::move(state);
            answer.status = status;
            ++answer.calls;
        });
    EXPECT_EQ(answer.calls, 1);
    EXPECT_EQ(answer.status, -10849);
    EXPECT_EQ(m_gain->lastLoadError(), 6000);
    EXPECT_EQ(attemptLines(), 0u);
    EXPECT_TRUE(m_log.contains(" validating..."));
    client->registrationQueue()->sync([] { });
}

TEST_F(RegistrationTest, WithoutAHostFourAttemptsEndIn6005AfterOneAndThreeQuarterSeconds)
{
    platform::testing::World world;
    auto client = FarunitClient::initWithBundle(nullptr);
    world.runUntilIdle();
    const auto start = platform::dispatch::MonotonicClock::now();
    auto registerOne = [&](const std::string& uuid, const std::optional<std::string>& label, Answer& answer) {
        client->registerWithRegistration(std::make_shared<VLAURegistration>(m_gain, uuid), 48000, 2, Value(Dictionary {}),
            label, false, false, false, [&answer](std::shared_ptr<VLAUInitialState> state, int32_t status) {
                answer.state = std::move(state);
                answer.status = status;
                answer.at = platform::dispatch::MonotonicClock::now();
                ++answer.calls;
            });
    };
    Answer first;
    Answer second;
    Answer elsewhere;
    registerOne("U-1", std::nullopt, first);
    registerOne("U-2", std::nullopt, second);
    registerOne("U-3", std::string("com.velmora.tonara:FarunitHostLauncher:x86_64:uid:other:0"), elsewhere);
    world.advance(1s);
    EXPECT_EQ(attemptLines(), 2u + 2u + 3u);
    world.advance(10s);
    const struct {
        const char* name;
        const Answer& answer;
        platform::dispatch::Duration after;
    } rows[] = {
        // Attempts at 0, 0.25, 1.25 and 2.25 s: the later ones paced behind the other registration's.
        {"the first on the shared service", first, 2250ms},
        // 0, 0.75, 1.75 and 2.75 s.
        {"the second on the shared service", second, 2750ms},
        // 0, 0.25, 0.75 and 1.75 s: another service is not held back.
        {"one on another service", elsewhere, 1750ms},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.answer.calls, 1);
        EXPECT_EQ(row.answer.status, 6005);
        EXPECT_FALSE(row.answer.state);
        EXPECT_EQ(row.answer.at - start, row.after);
    }
    EXPECT_EQ(attemptLines(), 12u);
    EXPECT_EQ(m_gain->lastLoadError(), 6005);
}

// A host served under the launcher's service name, answering as the test says.
class HostRegistrationTest : public RegistrationTest {
protected:
    void SetUp() override
    {
        RegistrationTest::SetUp();
        m_client = FarunitClient::initWithBundle(VLAUBundle::bundleWithPath(m_host.appPath()));
        m_client->registrationQueue()->sync([] { });
    }
    void TearDown() override
    {
        VLAUDescriptor::setInstantiationTimeout(m_timeout);
        if (m_late.joinable())
            m_late.join();
        m_client->invalidateConnection(m_client->hostServiceKey(VLAUHostArchitecture::currentProcess, m_gain, 0, true), nullptr);
        m_client->registrationQueue()->sync([] { });
        m_host.stop();
        RegistrationTest::TearDown();
    }

    void answerRegistration(platform::xpc::Arguments arguments, const platform::xpc::ReplyHandler& reply)
    {
        ++m_registrations;
        auto archive = VLAUArchiveOf(arguments.at(0));
        auto registration = archive ? VLAURegistration::initWithCoder(*archive) : nullptr;
        std::lock_guard lock(m_mutex);
        if (m_lateAnswer) {
            // Answers after the attempt's timer has given up on it.
            m_late = std::thread([reply, status = m_status] {
                std::this_thread::sleep_for(300ms);
                reply({Value(), Value(status)});
            });
            return;
        }
        if (!registration || m_status < 0)
            return; // Never answers.
        if (m_status == 0) {
            VLAUInitialState state(m_processor->endpoint(), 0.01, platform::audiotoolbox::AUParameterTree::createTree({}),
                registration->remotePortName(), {}, {}, {}, Dictionary {}, {});
            reply({VLAUCodedObject(state.encodeWithCoder()), Value(0)});
        } else {
            reply({Value(), Value(m_status)});
        }
    }

    Answer registerAndWait(const std::string& uuid, bool notifyOnInvalidation = false)
    {
        Answer answer;
        m_client->registerWithRegistration(std::make_shared<VLAURegistration>(m_gain, uuid), 48000, 2, Value(Dictionary {}),
            true, false, notifyOnInvalidation, [&](std::shared_ptr<VLAUInitialState> state, int32_t status) {
                answer.state = std::move(state);
                answer.status = status;
                ++answer.calls;
            });
        return answer;
    }

    std::shared_ptr<platform::xpc::Listener> m_processor = platform::xpc::Listener::anonymous();
    std::atomic<int> m_registrations {0};
    const double m_timeout = VLAUDescriptor::instantiationTimeout();
    std::mutex m_mutex;
    int64_t m_status = 0;       // Guarded by m_mutex.
    bool m_lateAnswer = false;  // Guarded by m_mutex.
    std::thread m_late;
    ClientTestSupport::LauncherServiceHost m_host {{
        {"applyLaunchContextWithEncodedLaunchContext:", [](platform::xpc::Arguments, platform::xpc::ReplyHandler) { }},
        {"hostAppThemeChangedWithAccentColor:", [](platform::xpc::Arguments, platform::xpc::ReplyHandler) { }},
        {"registerWithRegistration:rate:channels:settings:completion:",
            [this](platform::xpc::Arguments arguments, platform::xpc::ReplyHandler reply) { answerRegistration(std::move(arguments), reply); }},
    }};
    std::shared_ptr<FarunitClient> m_client;
};

TEST_F(HostRegistrationTest, TheHostsAnswerIsPassedOnOnceAndItsCodesBecomeTheLoadError)
{
    Answer good = registerAndWait("U-1");
    EXPECT_EQ(good.calls, 1);
    EXPECT_EQ(good.status, 0);
    ASSERT_TRUE(good.state);
    EXPECT_EQ(m_gain->lastLoadError(), 0);
    EXPECT_EQ(attemptLines(), 1u);

    {
        std::lock_guard lock(m_mutex);
        m_status = 6001;
    }
    Answer refused = registerAndWait("U-2");
    EXPECT_EQ(refused.status, 6001);
    EXPECT_FALSE(refused.state);
    EXPECT_EQ(m_gain->lastLoadError(), 6001);
    EXPECT_EQ(m_registrations.load(), 2);
    // The next registration of that unit is refused before any host hears of it.
    EXPECT_EQ(registerAndWait("U-3").status, -10849);
    EXPECT_EQ(m_registrations.load(), 2);

    m_gain->setLastLoadError(0);
    {
        std::lock_guard lock(m_mutex);
        m_status = 6000;
    }
    Answer missing = registerAndWait("U-4");
    EXPECT_EQ(missing.calls, 1);
    EXPECT_EQ(missing.status, 6000);
    EXPECT_EQ(attemptLines(), 3u);
}

TEST_F(HostRegistrationTest, AHostThatNeverAnswersRunsOutTheTimersOfItsAttemptsAndThenGives6008)
{
    VLAUDescriptor::setInstantiationTimeout(0.2);
    {
        std::lock_guard lock(m_mutex);
        m_status = -1;
    }
    std::atomic<int> calls {0};
    std::atomic<int32_t> status {-1};
    platform::dispatch::Semaphore answered;
    m_client->registerWithRegistration(std::make_shared<VLAURegistration>(m_gain, "U-1"), 48000, 2, Value(Dictionary {}),
        false, false, false, [&](std::shared_ptr<VLAUInitialState>, int32_t code) {
            status = code;
            ++calls;
            answered.signal();
        });
    ASSERT_TRUE(answered.wait(10s));
    m_client->registrationQueue()->sync([] { });
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(status.load(), 6008);
    EXPECT_EQ(attemptLines(), 4u);
    // Not waiting, the first attempt only starts the connection and finds no proxy; the three after it reach the host.
    EXPECT_EQ(m_registrations.load(), 3);
    EXPECT_EQ(m_gain->lastLoadError(), 6008);

    // A waiting caller's own wait (4 x 0.2 s) runs out first; the flow's 6008 comes later and only sets the load error.
    m_gain->setLastLoadError(0);
    Answer waited = registerAndWait("U-2");
    EXPECT_EQ(waited.calls, 1);
    EXPECT_EQ(waited.status, 6008);
    EXPECT_EQ(m_gain->lastLoadError(), 0);
    for (int i = 0; i < 500 && m_gain->lastLoadError() == 0; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(m_gain->lastLoadError(), 6008);
    EXPECT_EQ(waited.calls, 1);
}

TEST_F(HostRegistrationTest, ALostConnectionEndsTheAttemptAtOnceAndOnlyAskersOfItHear6005)
{
    {
        std::lock_guard lock(m_mutex);
        m_status = -1;
    }
    Answer told;
    std::atomic<int> calls {0};
    platform::dispatch::Semaphore answered;
    m_client->registerWithRegistration(std::make_shared<VLAURegistration>(m_gain, "U-1"), 48000, 2, Value(Dictionary {}),
        false, false, true, [&](std::shared_ptr<VLAUInitialState>, int32_t status) {
            told.status = status;
            ++calls;
            answered.signal();
        });
    for (int i = 0; i < 500 && m_registrations.load() == 0; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(m_registrations.load(), 1);
    // The host goes away while the attempt waits for its reply.
    m_host.accepted(m_host.acceptedCount() - 1)->invalidate();
    ASSERT_TRUE(answered.wait(10s));
    m_client->registrationQueue()->sync([] { });
    EXPECT_EQ(told.status, 6005);
    EXPECT_EQ(calls.load(), 1);
}

TEST_F(HostRegistrationTest, ACouldNotBeFoundThatComesAfterTheTimerStillEndsTheRegistrationOnce)
{
    VLAUDescriptor::setInstantiationTimeout(0.2);
    {
        std::lock_guard lock(m_mutex);
        m_status = 6000;
        m_lateAnswer = true;
    }
    std::atomic<int> calls {0};
    std::atomic<int32_t> status {-1};
    platform::dispatch::Semaphore answered;
    m_client->registerWithRegistration(std::make_shared<VLAURegistration>(m_gain, "U-1"), 48000, 2, Value(Dictionary {}),
        std::nullopt, false, false, false, [&](std::shared_ptr<VLAUInitialState>, int32_t code) {
            status = code;
            ++calls;
            answered.signal();
        });
    ASSERT_TRUE(answered.wait(10s));
    // Whatever was scheduled after the timer finds the registration answered.
    std::this_thread::sleep_for(1500ms);
    m_client->registrationQueue()->sync([] { });
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(status.load(), 6000);
    EXPECT_EQ(m_gain->lastLoadError(), 6000);
    // The first attempt finds no proxy yet and the second reaches the host; its timer, not its answer, scheduled the third.
    EXPECT_GE(m_registrations.load(), 1);
}

} // namespace
