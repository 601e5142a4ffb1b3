// ProcessStatesTests: the process states the daemon serves, with the devices each process plays on, and the notices
// of their changes.
#include "ProcessStates.h"

#include "platform/CoreAudio/AudioWorldReader.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/CoreAudio/HALListenerRegistry.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Value.h"
#include "platform/Mach/Mach.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using platform::foundation::Dictionary;
using platform::foundation::Value;
namespace coreaudio = platform::coreaudio;
namespace mach = platform::mach;

namespace {

const char* kWorld = R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "output": {"streams": [{"channels": 2}]}},
    {"uid": "Headphones", "name": "Headphones", "output": {"streams": [{"channels": 2}]}},
    {"uid": "Microphone", "name": "Microphone", "input": {"streams": [{"channels": 1}]}}
  ],
  "processes": [
    {"pid": 601, "bundleID": "com.example.player", "output": ["Headphones"], "runningOutput": true},
    {"pid": 602, "bundleID": "com.example.paused", "output": ["Speakers"], "runningOutput": false},
    {"pid": 603, "bundleID": "com.example.call", "input": ["Microphone"], "output": ["Speakers"], "runningInput": true, "runningOutput": true}
  ],
  "defaults": {"output": "Speakers"}
})";

class ProcessStatesTest : public ::testing::Test {
protected:
    ProcessStatesTest()
    {
        hal = coreaudio::HAL::create(coreaudio::AudioWorldReader::read(kWorld).value()).value();
        coreaudio::HAL::setCurrent(hal);
        EXPECT_EQ(mach::allocate(mach::Right::Receive, &notices), mach::KERN_SUCCESS);
        EXPECT_EQ(mach::insertRight(notices, notices, mach::MACH_MSG_TYPE_MAKE_SEND), mach::KERN_SUCCESS);
        states.emplace();
        states->addNotifier(notices);
    }
    ~ProcessStatesTest() override
    {
        states.reset();
        (void)mach::modRefs(notices, mach::Right::Receive, -1);
        coreaudio::HAL::setCurrent(nullptr);
    }

    // Each process's active devices, by pid: the "ad" of its state, absent for none.
    std::map<int, std::vector<std::string>> activeDevices() const { return activeDevicesIn(states->states().value()); }
    static std::map<int, std::vector<std::string>> activeDevicesIn(const Dictionary& all)
    {
        std::map<int, std::vector<std::string>> devices;
        const Value* list = all.find("states");
        for (const Value& state : *list->array()) {
            std::vector<std::string>& each = devices[int(state.find("pid")->intValue().value_or(0))];
            if (const Value* active = state.find("ad")) {
                for (const Value& reference : *active->array())
                    each.push_back(*reference.string());
            }
        }
        return devices;
    }

    // Whether a notice came (and takes it), once what the HAL announced has been delivered.
    bool noticed()
    {
        hal->listeners().notificationQueue()->sync([] { });
        alignas(8) uint8_t buffer[64 + mach::kMaximumTrailerSize];
        return mach::receive(reinterpret_cast<mach::MessageHeader*>(buffer), sizeof buffer, notices, mach::kNoWait) == mach::MACH_MSG_SUCCESS;
    }

    // Makes `change` once, just after the first `call` to the property of `object` at `address` is answered: what
    // happens in the world between two reads of the daemon's.
    void between(AudioObjectID object, AudioObjectPropertyAddress address, coreaudio::HALCall call, std::function<void()> change)
    {
        hal->setCallObserver([object, address, call, change = std::move(change), once = std::make_shared<std::atomic<bool>>()](
                                 const coreaudio::HALCallRecord& record) {
            if (record.objectID == object && record.address.mSelector == address.mSelector && record.address.mScope == address.mScope
                && record.call == call && !once->exchange(true))
                change();
        });
    }

    std::shared_ptr<coreaudio::HAL> hal;
    mach::PortName notices = mach::MACH_PORT_NULL;
    std::optional<orbaudiod::ProcessStates> states;
};

const std::string kSpeakers = R"({"i":false,"uid":"Speakers"})";
const std::string kHeadphones = R"({"i":false,"uid":"Headphones"})";
const std::string kMicrophone = R"({"i":true,"uid":"Microphone"})";

} // namespace

// A client finds out where each application plays from these states alone: without them no output but the default
// one would ever count as played on.
TEST_F(ProcessStatesTest, EachStateCarriesTheDevicesItsProcessPlaysAndRecordsOnNow)
{
    EXPECT_EQ(activeDevices(), (std::map<int, std::vector<std::string>> {
                                   {601, {kHeadphones}}, {602, {}}, {603, {kSpeakers, kMicrophone}}}));
}

TEST_F(ProcessStatesTest, AProcessThatStartsOrStopsPlayingOrComesOrGoesIsNoticedAndItsListenerFollowsIt)
{
    struct Row {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> paused;
    } rows[] = {
        {"the paused one starts", [&] { hal->setProcessRunning(hal->processForPID(602), false, true); }, {kSpeakers}},
        {"and stops again", [&] { hal->setProcessRunning(hal->processForPID(602), false, false); }, {}},
    };
    ASSERT_FALSE(noticed());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.change();
        EXPECT_TRUE(noticed());
        EXPECT_EQ(activeDevices()[602], row.paused);
    }

    coreaudio::ProcessDescription late;
    late.pid = 604;
    late.bundleID = "com.example.late";
    late.outputDeviceUIDs = {"Headphones"};
    const AudioObjectID added = hal->addProcess(late);
    EXPECT_TRUE(noticed());
    EXPECT_EQ(hal->listeners().count(added), 1u) << "a process that comes is followed";
    hal->setProcessRunning(added, false, true);
    EXPECT_TRUE(noticed());
    EXPECT_EQ(activeDevices()[604], std::vector<std::string> {kHeadphones});

    ASSERT_TRUE(hal->removeProcess(added));
    EXPECT_TRUE(noticed());
    EXPECT_EQ(hal->listeners().count(added), 0u) << "nor is one that went";
    EXPECT_FALSE(activeDevices().contains(604));
}

// While the audio system does not answer (its server killed, the next one not joined yet) the list reads as nothing:
// a client that took that for no process would end every process object it has, and the next server, which lists
// the same processes, changes no list that would tell it otherwise. The request fails instead, the processes stay
// followed, and the service's restart tells the clients to read again.
TEST_F(ProcessStatesTest, AListTheAudioSystemDoesNotGiveFailsTheRequestKeepsTheProcessesFollowedAndItsRestartIsTold)
{
    const AudioObjectID player = hal->processForPID(601);
    ASSERT_EQ(hal->listeners().count(player), 1u);
    hal->injectStatus(kAudioObjectSystemObject, kFourCC("prs#"), coreaudio::HALCall::GetSize, kAudioHardwareNotRunningError);
    auto refused = states->states();
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "the audio system does not answer");
    EXPECT_EQ(activeDevices().size(), 3u) << "a list that reads again answers as before";

    hal->injectStatus(kAudioObjectSystemObject, kFourCC("prs#"), coreaudio::HALCall::GetSize, kAudioHardwareNotRunningError);
    hal->propertiesChanged(kAudioObjectSystemObject, {{kFourCC("prs#"), kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain}});
    EXPECT_TRUE(noticed());
    EXPECT_EQ(hal->listeners().count(player), 1u) << "a list that did not read drops no process";

    hal->restartService();
    EXPECT_TRUE(noticed()) << "the clients read again after a restart";
    EXPECT_EQ(activeDevices()[601], std::vector<std::string> {kHeadphones});
}

// The server killed between the list and a read of one process's state: left out, the process would be ended by the
// client, whose context of it then stays muted for good, since the next server lists the same processes; read as
// idle, it would stop. Each such read fails the request as a list that does not read does, and the next answers whole.
TEST_F(ProcessStatesTest, AProcessWhoseStateTheAudioSystemDoesNotAnswerFailsTheRequestRatherThanLeavingItOutOrIdle)
{
    const AudioObjectID player = hal->processForPID(601);
    const struct {
        const char* what;
        AudioObjectPropertySelector selector;
        coreaudio::HALCall call;
    } rows[] = {
        {"its pid", kFourCC("ppid"), coreaudio::HALCall::GetData},
        {"whether it runs", kFourCC("pir?"), coreaudio::HALCall::GetData},
        {"whether it plays", kFourCC("piro"), coreaudio::HALCall::GetData},
        {"whether it records", kFourCC("piri"), coreaudio::HALCall::GetData},
        {"its bundle identifier", kFourCC("pbid"), coreaudio::HALCall::GetData},
        {"its devices' count", kFourCC("pdv#"), coreaudio::HALCall::GetSize},
        {"its devices", kFourCC("pdv#"), coreaudio::HALCall::GetData},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        hal->injectStatus(player, row.selector, row.call, kAudioHardwareNotRunningError);
        auto refused = states->states();
        ASSERT_FALSE(refused.ok()) << "answered " << refused.value().find("states")->array()->size() << " states";
        EXPECT_EQ(refused.error().message, "the audio system does not answer");
        EXPECT_EQ(activeDevices(), (std::map<int, std::vector<std::string>> {{601, {kHeadphones}}, {602, {}}, {603, {kSpeakers, kMicrophone}}}))
            << "the next request answers whole";
    }
}

// Processes come and go all the time (every client of the audio system, a test's graph tools too): one that ends
// between the list and its last read is left out, as the next list leaves it out, and the others are answered; one
// that starts while the list is read is answered with them. Each row is a fresh world, the call (which plays and
// records) ending after another read of its state, so that each of its reads is the first to find it gone.
TEST_F(ProcessStatesTest, AProcessThatEndsOrStartsWhileTheStatesAreReadIsLeftOutOrAnsweredWithTheOthers)
{
    using Devices = std::map<int, std::vector<std::string>>;
    using coreaudio::HALCall;
    constexpr AudioObjectPropertyScope kGlobal = kAudioObjectPropertyScopeGlobal;
    constexpr AudioObjectPropertyScope kInput = kAudioObjectPropertyScopeInput;
    constexpr AudioObjectPropertyScope kOutput = kAudioObjectPropertyScopeOutput;
    const Devices withoutTheCall {{601, {kHeadphones}}, {602, {}}};
    struct Row {
        const char* what;
        bool ends; // else one starts
        AudioObjectPropertyAddress after;
        HALCall call;
        Devices answered;
    } rows[] = {
        {"ended after the list", true, {kFourCC("prs#"), kGlobal, 0}, HALCall::GetData, withoutTheCall},
        {"ended after its pid", true, {kFourCC("ppid"), kGlobal, 0}, HALCall::GetData, withoutTheCall},
        {"ended after whether it runs", true, {kFourCC("pir?"), kGlobal, 0}, HALCall::GetData, withoutTheCall},
        {"ended after whether it plays", true, {kFourCC("piro"), kGlobal, 0}, HALCall::GetData, withoutTheCall},
        {"ended after whether it records", true, {kFourCC("piri"), kGlobal, 0}, HALCall::GetData, withoutTheCall},
        {"ended after its input devices' count", true, {kFourCC("pdv#"), kInput, 0}, HALCall::GetSize, withoutTheCall},
        {"ended after its input devices", true, {kFourCC("pdv#"), kInput, 0}, HALCall::GetData, withoutTheCall},
        {"ended after its output devices' count", true, {kFourCC("pdv#"), kOutput, 0}, HALCall::GetSize, withoutTheCall},
        {"ended after its output devices", true, {kFourCC("pdv#"), kOutput, 0}, HALCall::GetData, withoutTheCall},
        {"started between the list's count and the list", false, {kFourCC("prs#"), kGlobal, 0}, HALCall::GetSize,
            {{601, {kHeadphones}}, {602, {}}, {603, {kSpeakers, kMicrophone}}, {604, {kHeadphones}}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        states.reset();
        hal = coreaudio::HAL::create(coreaudio::AudioWorldReader::read(kWorld).value()).value();
        coreaudio::HAL::setCurrent(hal);
        states.emplace();
        const AudioObjectID call = hal->processForPID(603);
        coreaudio::HAL* world = hal.get();
        const AudioObjectID read = row.after.mSelector == kFourCC("prs#") ? kAudioObjectSystemObject : call;
        between(read, row.after, row.call, [world, ends = row.ends, call] {
            if (ends) {
                EXPECT_TRUE(world->removeProcess(call));
                return;
            }
            coreaudio::ProcessDescription late;
            late.pid = 604;
            late.bundleID = "com.example.late";
            late.outputDeviceUIDs = {"Headphones"};
            late.runningOutput = true;
            EXPECT_NE(world->addProcess(late), 0u);
        });
        auto answered = states->states();
        hal->setCallObserver(nullptr);
        ASSERT_TRUE(answered.ok()) << answered.error().message;
        EXPECT_EQ(activeDevicesIn(answered.value()), row.answered);
    }
}
