// HDXAudioContextChoiceTests: the kind of context each session gets, with and without capture and microphone permission, and a permission that arrives late.
#include "HDXAudioAggregateContext.h"
#include "HDXAudioContext.h"
#include "HDXAudioDeviceContext.h"
#include "HDXAudioTimerContext.h"

#include "SessionTestSupport.h"
#include "ZLLogCapture.h"

#include "platform/CoreAudio/HAL.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/System/OperatingSystemVersion.h"
#include "platform/System/Privacy.h"

#include <gtest/gtest.h>

using namespace session_test;
using platform::system::OperatingSystemVersion;
using platform::system::Privacy;

namespace {

// Counts the notices that a context stopped because of a configuration change; no new context is
// made in response, so tests choose again themselves.
class PermissionRunner : public FakeRunner {
public:
    using FakeRunner::FakeRunner;
    void audioContextDidStopFromConfigChange(HDXAudioContext&) override { ++configChanges; }
    // Atomic because the notice may arrive on another thread than the one reading the count.
    std::atomic<int> configChanges = 0;
};

enum class Kind { Timer, Device, Aggregate };

// Tells the kinds apart by run-time type. Whatever is neither aggregate nor device is returned as
// Timer, but the expectation fails if it is not a timer context, which also covers a null pointer.
Kind kindOf(const std::shared_ptr<HDXAudioContext>& context)
{
    if (std::dynamic_pointer_cast<HDXAudioAggregateContext>(context))
        return Kind::Aggregate;
    if (std::dynamic_pointer_cast<HDXAudioDeviceContext>(context))
        return Kind::Device;
    EXPECT_NE(std::dynamic_pointer_cast<HDXAudioTimerContext>(context), nullptr);
    return Kind::Timer;
}

// Prepares the process-wide state the choice depends on: the current HAL, the privacy decisions
// and the system version. Tests then make nodes, set permissions and call choose().
class ChoiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::coreaudio::HAL::setCurrent(m_hal);
        Privacy::shared().reset();
    }
    void TearDown() override
    {
        // Decisions and the version override belong to the whole process and would otherwise leak
        // into later tests. The HAL stays current until the remaining work has run.
        Privacy::shared().reset();
        OperatingSystemVersion::setCurrent(std::nullopt);
        m_world.runUntilIdle();
        platform::coreaudio::HAL::setCurrent(nullptr);
    }

    // The UID names the device, so two nodes with the same UID stand for the two sides of one
    // device.
    HDXDeviceNodePtr node(const char* uid, bool input, bool viable = true, bool tap = false)
    {
        auto made = std::make_shared<RecordingNode>(m_log, uid, deviceWith(uid, input, 2), 2, nullptr, tap, viable);
        made->setSessionRunner(m_runner);
        return made;
    }
    std::shared_ptr<HDXAudioContext> choose(std::vector<HDXDeviceNodePtr> inputs, std::vector<HDXDeviceNodePtr> outputs)
    {
        std::shared_ptr<HDXAudioContext> chosen;
        // The choice is made on the runner's queue, and the synchronous call lets the block fill
        // `chosen` by reference before it is returned.
        m_runner->queue()->dispatchSync([&] {
            chosen = HDXAudioContext::audioContextWithSessionRunner(m_runner, {}, HDXAudioContext::Nodes{inputs, outputs});
        });
        return chosen;
    }
    static void grant(const char* key, Privacy::Decision decision) { Privacy::shared().setDecision(key, decision); }

    platform::testing::World m_world;
    std::shared_ptr<platform::coreaudio::HAL> m_hal = platform::coreaudio::HAL::create();
    EventLog m_log;
    std::shared_ptr<PermissionRunner> m_runner = std::make_shared<PermissionRunner>(m_log);
};

} // namespace

// Walks through the inputs of the decision: viable nodes, number of devices, requested frame count
// and the two permissions.
TEST_F(ChoiceTest, EachSessionGetsTheKindItsViableNodesNeed)
{
    using D = Privacy::Decision;
    struct Row {
        const char* name;
        std::vector<HDXDeviceNodePtr> inputs;
        std::vector<HDXDeviceNodePtr> outputs;
        uint32_t frameCount;
        D capture;
        D microphone;
        Kind kind;
        const char* line;   // A line the choice logs, or nullptr.
    };
    // Two nodes on Duo still count as one device, while one device at 256 frames already needs an
    // aggregate. A denied permission does not defer: the session gets its usual kind and the loss
    // is logged. Only an undecided one leads to the timer. In the undecided tap row the microphone
    // is granted, which shows that it does not stand in for capture.
    const Row rows[] = {
        {"no nodes", {}, {}, 0, D::Undecided, D::Undecided, Kind::Timer, nullptr},
        {"only nodes that are not viable", {}, {node("Gone", false, false)}, 0, D::Undecided, D::Undecided, Kind::Timer, nullptr},
        {"one output device", {}, {node("Speakers", false)}, 0, D::Undecided, D::Undecided, Kind::Device, nullptr},
        {"input and output of one device", {node("Duo", true)}, {node("Duo", false)}, 0, D::Undecided, D::Granted, Kind::Device,
            nullptr},
        {"one device at another frame count", {}, {node("Speakers", false)}, 256, D::Undecided, D::Undecided, Kind::Aggregate,
            nullptr},
        {"two devices", {}, {node("Speakers", false), node("Dock", false)}, 0, D::Undecided, D::Undecided, Kind::Aggregate, nullptr},
        {"a tap alone", {node("Tap", true, true, true)}, {}, 0, D::Granted, D::Undecided, Kind::Aggregate, nullptr},
        {"a tap with capture denied", {node("Tap", true, true, true)}, {}, 0, D::Denied, D::Undecided, Kind::Aggregate,
            "Capture permission DENIED, audio from captures will be unavailable"},
        {"a tap with capture undecided", {node("Tap", true, true, true)}, {}, 0, D::Undecided, D::Granted, Kind::Timer,
            "Capture permission UNKNOWN, deferring start to ask for it"},
        {"a microphone denied", {node("Mic", true)}, {}, 0, D::Undecided, D::Denied, Kind::Device,
            "Microphone permission DENIED, audio from input devices will be unavailable"},
        {"a microphone undecided", {node("Mic", true)}, {}, 0, D::Undecided, D::Undecided, Kind::Timer,
            "Microphone permission UNKNOWN, deferring start to ask for it"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Clears what the previous row decided before this row's two decisions are set.
        Privacy::shared().reset();
        // Held prompts stay unanswered, so an undecided permission is still undecided when the
        // choice is made.
        Privacy::shared().setPromptsHeld(true);
        grant("kTCCServiceAudioCapture", row.capture);
        grant("soun", row.microphone);
        m_runner->requestedFrames = row.frameCount;
        ZLLogCapture capture;
        EXPECT_EQ(kindOf(choose(row.inputs, row.outputs)), row.kind);
        // Rows without a line check the kind alone; they do not claim that nothing was logged.
        if (row.line) {
            EXPECT_TRUE(capture.contains(row.line));
        }
    }
}

// The microphone stays undecided throughout while capture is granted, so the system version alone
// changes the result. The two versions lie on either side of the boundary: 14.2 still waits with a
// timer, 14.3 gets the aggregate.
TEST_F(ChoiceTest, BeforeTheReleaseWithTheirOwnPermissionATapAlsoNeedsTheMicrophone)
{
    Privacy::shared().setPromptsHeld(true);
    grant("kTCCServiceAudioCapture", Privacy::Decision::Granted);
    OperatingSystemVersion::setCurrent(OperatingSystemVersion{14, 2, 0});
    EXPECT_EQ(kindOf(choose({node("Tap", true, true, true)}, {})), Kind::Timer) << "14.2 asks for the microphone";
    OperatingSystemVersion::setCurrent(OperatingSystemVersion{14, 3, 0});
    EXPECT_EQ(kindOf(choose({node("Tap", true, true, true)}, {})), Kind::Aggregate);
}

TEST_F(ChoiceTest, APermissionAnsweredLateRestartsTheRunnerOnce)
{
    Privacy::shared().setPromptsHeld(true);
    // The context is kept in a variable so that it is still alive when the answer comes; the last
    // part of the test does the opposite.
    auto waiting = choose({node("Mic", true)}, {});
    EXPECT_EQ(kindOf(waiting), Kind::Timer);
    EXPECT_EQ(Privacy::shared().promptCount(), 1u);
    // Empties the queue first, so that a notice sent too early would already show in the count.
    m_runner->queue()->dispatchSync([] { });
    EXPECT_EQ(m_runner->configChanges.load(), 0) << "nothing happens before the user answers";
    EXPECT_EQ(Privacy::shared().answerPendingPrompts(), 1u);
    // Lets a notice queued by the answer reach the runner before the count is read.
    m_runner->queue()->dispatchSync([] { });
    EXPECT_EQ(m_runner->configChanges.load(), 1);
    EXPECT_EQ(kindOf(choose({node("Mic", true)}, {})), Kind::Device) << "the choice runs again with the answer";

    // An answer for a context the runner has dropped changes nothing.
    Privacy::shared().reset();
    // The reset took back the earlier answer, so the microphone is undecided again and its prompt
    // has to be held once more.
    Privacy::shared().setPromptsHeld(true);
    // The returned pointer is released at once, so the test no longer keeps the context when the
    // prompt is answered.
    choose({node("Mic", true)}, {}).reset();
    Privacy::shared().answerPendingPrompts();
    m_runner->queue()->dispatchSync([] { });
    // The count is still the 1 from the first part; a notice for the dropped context would make it
    // 2.
    EXPECT_EQ(m_runner->configChanges.load(), 1);
}
