// The host's processor of one registration: the answers it gives, its start-up connection time-out on the
// virtual clock, its teardown, the parameter tree it shares, the settings-changed signal's timing, and the echo
// rules between what the client applies and what the unit reports.
#include "FarunitHostProcessor.h"
#include "UnitPolicyForTests.h"
#include "VLAUAudioMessages.h"
#include "VLAUDescriptor+VLAUPresets.h"
#include "VLAUDescriptor.h"
#include "VLAUXPCProtocols.h"
#include "testing/BuiltInUnitsForTests.h"

#include "platform/AppKit/Event.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/PropertyList.h"
#include "platform/Mach/tests/RemoteTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

using namespace std::chrono_literals;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::xpc::Arguments;
using platform::xpc::Connection;
using platform::xpc::ReplyHandler;

namespace {

class RecordingOwner : public FarunitHostProcessorOwner {
public:
    void deregister(const std::shared_ptr<VLAURegistration>& registration) override
    {
        // The service invalidates the processor; tests do so themselves, outside the clock's advance, since
        // closing the receive port waits on that clock.
        deregistered.push_back(registration->uuid());
    }
    void connectionStateChanged() override { ++connectionChanges; }
    void closeServiceWindow(const std::shared_ptr<VLAURegistration>&) override
    {
        ++windowsClosed;
        events.push_back("torn down");
    }

    std::shared_ptr<FarunitHostProcessor> processor;
    std::vector<std::string> deregistered;
    std::atomic<int> connectionChanges {0};
    int windowsClosed = 0;
    std::vector<std::string> events;
};

struct Answer {
    std::shared_ptr<VLAUInitialState> state;
    int32_t status = -1;
    int calls = 0;
};

class ProcessorTest : public ::testing::Test {
protected:
    void SetUp() override { VLAUUseBuiltInUnitsForTests(); }
    void TearDown() override
    {
        for (auto& processor : m_made)
            processor->invalidate();
        for (auto& connection : m_clients)
            connection->invalidate();
        m_world.runUntilIdle();
        VLAUSetPolicyResourcePaths(std::nullopt, std::nullopt);
    }

    std::shared_ptr<VLAURegistration> registration(const char* uid, bool liveParameters = true,
        std::string uuid = "")
    {
        auto reg = std::make_shared<VLAURegistration>(VLAUDescriptor::unitWithUid(uid),
            uuid.empty() ? "instance-" + std::to_string(++m_counter) : uuid, liveParameters);
        return reg;
    }

    std::shared_ptr<FarunitHostProcessor> make(std::shared_ptr<VLAURegistration> reg, Answer& answer,
        uint32_t channels = 2)
    {
        std::shared_ptr<RecordingOwner> owner = m_owner;
        auto processor = FarunitHostProcessor::create(reg, 48000, channels, Value(Dictionary {}),
            [&answer, owner](std::shared_ptr<VLAUInitialState> state, int32_t status) {
                answer.state = std::move(state);
                answer.status = status;
                ++answer.calls;
                owner->events.push_back("answered");
            },
            m_owner);
        m_owner->processor = processor;
        m_made.push_back(processor);
        return processor;
    }

    std::shared_ptr<FarunitHostProcessor> loaded(const char* uid = "aufx.TnTs.gain", bool liveParameters = true)
    {
        Answer answer;
        auto processor = make(registration(uid, liveParameters), answer);
        m_world.runUntil([&] { return answer.calls > 0; });
        EXPECT_EQ(answer.status, 0) << uid;
        return processor;
    }

    // A client of the processor's endpoint that records the settings it is sent.
    std::shared_ptr<Connection> connect(const std::shared_ptr<FarunitHostProcessor>& processor)
    {
        auto connection = Connection::withListenerEndpoint(processor->endpoint());
        connection->setRemoteObjectInterface(FarunitHostProcessorXPCInterface());
        connection->setExportedInterface(FarunitWrapperUnitXPCInterface());
        connection->setExportedObject({
            {"settingsDidChangeWithPlist:",
                [this](Arguments arguments, ReplyHandler) {
                    std::lock_guard lock(m_reportsLock);
                    m_reports.push_back(platform::xpc::valueAt(arguments, 0));
                }},
            {"parameterTreeUpdatedWithTree:groupNames:", [](Arguments, ReplyHandler) { }},
        });
        connection->resume();
        // The first call makes the connection; the processor has it once an answer came back.
        std::atomic<bool> answered {false};
        connection->remoteObjectProxy().call("getLatencyWithCompletion:", {}, [&](Arguments) { answered = true; });
        m_world.runUntil([&] { return answered.load(); });
        m_clients.push_back(connection);
        return connection;
    }

    std::vector<Value> reports()
    {
        std::lock_guard lock(m_reportsLock);
        return m_reports;
    }

    void writePolicy(const char* uid, Dictionary entry)
    {
        VLAUUsePolicyForTests(std::filesystem::path(m_settings.path()), uid, std::move(entry));
    }

    Dictionary unitSettings(const std::shared_ptr<FarunitHostProcessor>& processor)
    {
        auto settings = processor->instance()->audioUnitSettings();
        return settings && settings->dictionary() ? *settings->dictionary() : Dictionary();
    }

    RemoteTestSupport::Directory m_bootstrap;
    platform::defaults::testing::ScratchDirectory m_settings;
    platform::testing::World m_world;
    std::shared_ptr<RecordingOwner> m_owner = std::make_shared<RecordingOwner>();
    std::vector<std::shared_ptr<FarunitHostProcessor>> m_made;
    std::vector<std::shared_ptr<Connection>> m_clients;
    std::mutex m_reportsLock;
    std::vector<Value> m_reports;  // Guarded by m_reportsLock.
    int m_counter = 0;
};

TEST_F(ProcessorTest, ARegistrationIsAnsweredOnceWithItsStateOrAStatus)
{
    struct Row {
        const char* name;
        const char* uid;
        uint32_t channels;
        int32_t status;
        bool validAfter;
    };
    const Row rows[] = {
        {"a gain loads", "aufx.TnTs.gain", 2, 0, true},
        {"no channel layout fits", "aufx.TnTs.mono", 3, 6007, false},
        {"the unit fails to initialise", "aufx.TnTs.n4kf", 2, kAudioUnitErr_FailedInitialization, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_owner->events.clear();
        Answer answer;
        auto processor = make(registration(row.uid), answer, row.channels);
        m_world.runUntil([&] { return answer.calls > 0; });
        m_world.runUntilIdle();
        EXPECT_EQ(answer.calls, 1);
        EXPECT_EQ(answer.status, row.status);
        EXPECT_EQ(answer.state != nullptr, row.status == 0);
        EXPECT_EQ(processor->isValid(), row.validAfter);
        const std::vector<std::string> failed {"torn down", "answered"};
        const std::vector<std::string> loaded {"answered"};
        EXPECT_EQ(m_owner->events, row.validAfter ? loaded : failed) << "a failed load is torn down before it is answered";
        if (answer.state) {
            EXPECT_EQ(answer.state->remotePortName, processor->registration()->remotePortName());
            EXPECT_TRUE(answer.state->endpoint.isValid());
            EXPECT_EQ(answer.state->parameterTree, processor->parameterTree());
            EXPECT_EQ(answer.state->initialParameterValues().size(), answer.state->parameterTree->allParameters().size());
        }
    }
}

TEST_F(ProcessorTest, ARateChangeTakesOnlyAChannelCountAHostedUnitTakes)
{
    auto processor = loaded();
    auto client = connect(processor);
    const struct {
        const char* name;
        int64_t channels;
        uint32_t after;
    } rows[] = {
        {"four", 4, 4},
        {"the most a hosted unit takes", kVLAUMaximumHostedChannels, kVLAUMaximumHostedChannels},
        {"one pair more", kVLAUMaximumHostedChannels + 2, kVLAUMaximumHostedChannels},
        {"hundreds of millions", 400'000'000, kVLAUMaximumHostedChannels},
        {"past 32 bits, four once truncated", (int64_t(1) << 32) + 4, kVLAUMaximumHostedChannels},
        {"negative", -2, kVLAUMaximumHostedChannels},
        {"two again", 2, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::atomic<bool> answered {false};
        client->remoteObjectProxy().call("setRateWithRate:channels:completion:", {Value(48000.0), Value(row.channels)},
            [&](Arguments) { answered = true; });
        m_world.runUntil([&] { return answered.load(); });
        EXPECT_EQ(processor->instance()->channels(), row.after);
        EXPECT_LE(processor->instance()->units().size(), size_t(kVLAUMaximumHostedChannels));
    }
}

TEST_F(ProcessorTest, AReceivePortThatCannotBeOpenedIsAnsweredBeforeCreationReturns)
{
    auto first = loaded();
    auto client = connect(first);  // so that its own start-up time-out never fires
    // A second registration of the same instance names the same port, which is taken.
    auto same = std::make_shared<VLAURegistration>(first->registration()->descriptor(), first->registration()->uuid());
    Answer answer;
    auto processor = make(same, answer);
    EXPECT_EQ(answer.calls, 1);
    EXPECT_EQ(answer.status, kFarunitHostStatusReceivePortFailed);
    EXPECT_EQ(answer.state, nullptr);
    EXPECT_TRUE(processor->isValid());
    EXPECT_EQ(processor->initialState(), nullptr);
    m_world.advance(10s);
    EXPECT_TRUE(m_owner->deregistered.empty()) << "no start-up time-out without an instantiation";
}

TEST_F(ProcessorTest, TheStartupTimeOutDeregistersAnUnconnectedProcessorOnce)
{
    struct Row {
        const char* name;
        std::optional<Value> policyTimeout;
        double seconds;
    };
    const Row rows[] = {
        {"no policy", std::nullopt, 8.0},
        {"a positive policy value", Value(3.5), 3.5},
        {"zero falls back", Value(0.0), 8.0},
        {"a negative value falls back", Value(-2.0), 8.0},
        {"an integer is no double", Value(3), 8.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_owner->deregistered.clear();
        if (row.policyTimeout)
            writePolicy("aufx.TnTs.gain", Dictionary {{"startupConnectionTimeout", *row.policyTimeout}});
        else
            VLAUSetPolicyResourcePaths(std::nullopt, std::nullopt);
        auto processor = loaded();
        EXPECT_DOUBLE_EQ(processor->startupConnectionTimeout(), row.seconds);
        const auto since = m_world.now();
        m_world.advance(std::chrono::duration_cast<platform::dispatch::Duration>(
            std::chrono::duration<double>(row.seconds) - 10ms) - (m_world.now() - since));
        EXPECT_TRUE(m_owner->deregistered.empty());
        m_world.advance(20ms);
        ASSERT_EQ(m_owner->deregistered.size(), 1u);
        EXPECT_EQ(m_owner->deregistered[0], processor->registration()->uuid());
        m_world.advance(10s);
        EXPECT_EQ(m_owner->deregistered.size(), 1u) << "the time-out fires once";
        processor->invalidate();
    }
}

TEST_F(ProcessorTest, AClientJustBeforeTheTimeOutKeepsTheRegistrationEvenAfterItLeaves)
{
    auto processor = loaded();
    m_world.advance(7900ms);
    auto client = connect(processor);
    EXPECT_EQ(processor->connections().size(), 1u);
    client->invalidate();
    m_clients.clear();
    m_world.runUntil([&] { return processor->connections().empty(); });
    m_world.advance(10s);
    EXPECT_TRUE(m_owner->deregistered.empty());
    EXPECT_TRUE(processor->isValid());
    EXPECT_GE(m_owner->connectionChanges.load(), 1);
}

TEST_F(ProcessorTest, InvalidationTearsDownOnceAndAnswersAPendingRegistration)
{
    // An instantiation held back on the clock: the teardown comes first.
    auto processor = loaded();
    auto client = connect(processor);
    processor->invalidate();
    EXPECT_FALSE(processor->isValid());
    EXPECT_TRUE(processor->connections().empty());
    EXPECT_EQ(m_owner->windowsClosed, 1);
    EXPECT_FALSE(processor->instance()->valid());
    processor->invalidate();
    EXPECT_EQ(m_owner->windowsClosed, 1) << "a second invalidation does nothing";
}

TEST_F(ProcessorTest, ProcessorsOfOneUnitShareOneTreeWithItsDefaults)
{
    auto first = loaded();
    auto second = loaded();
    ASSERT_NE(first->parameterTree(), nullptr);
    EXPECT_EQ(first->parameterTree(), second->parameterTree());
    EXPECT_EQ(first->initialState()->parameterTree, second->initialState()->parameterTree);
    for (const auto& parameter : first->parameterTree()->allParameters()) {
        SCOPED_TRACE(parameter->identifier());
        EXPECT_EQ(parameter->identifier(), std::to_string(parameter->address()));
        EXPECT_EQ(first->defaultParameterValues().at(static_cast<uint32_t>(parameter->address())), parameter->value());
    }
}

TEST(ProcessorParameterTest, ValueStringsFollowTheListThenTheRangesIntegers)
{
    struct Row {
        const char* name;
        std::vector<std::string> names;
        float minimum, maximum;
        std::vector<std::string> strings;
    };
    const Row rows[] = {
        {"three names over 0 to 5", {"a", "b", "c"}, 0, 5, {"a", "b", "c", "3", "4", "5"}},
        {"the range truncated toward zero", {"x"}, -1.7f, 1.9f, {"x", "0", "1"}},
        {"more names than the range", {"a", "b", "c"}, 0, 1, {"a", "b"}},
        {"a maximum below the minimum", {"a"}, 3, 2, {}},
        {"no names", {}, 0, 5, {}},
        {"an infinite range", {"a"}, 0, INFINITY, {}},
        {"not a number", {"a"}, NAN, 4, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FarunitHostValueStrings(row.names, row.minimum, row.maximum), row.strings);
    }
    // A range as wide as a float allows gives a bounded list instead of billions of texts.
    const auto wide = FarunitHostValueStrings({"a"}, -3e38f, 3e38f);
    EXPECT_EQ(wide.size(), static_cast<size_t>(kFarunitHostMaximumValueStrings));
    EXPECT_EQ(wide[0], "a");
    EXPECT_EQ(wide[1], std::to_string(static_cast<int64_t>(INT32_MIN) + 1));
}

TEST(ProcessorParameterTest, AParameterTakesItsNameUnitAndFlagsFromTheRecord)
{
    Value fullName("Full name");
    Value customUnit("clicks");
    struct Row {
        const char* name;
        std::string field;
        AudioUnitParameterOptions flags;
        bool nameObject;
        AudioUnitParameterUnit unit;
        std::string expectedName;
        std::string expectedUnit;
    };
    const std::string fiftyTwo(52, 'n');
    const Row rows[] = {
        {"the field up to its zero", "Gain", 0, false, 0, "Gain", ""},
        {"all 52 bytes without a zero", fiftyTwo, 0, false, 0, fiftyTwo, ""},
        {"invalid UTF-8 replaced", "G\xffz", 0, false, 0, "G\xEF\xBF\xBDz", ""},
        {"the name object under bit 27", "Short", kAudioUnitParameterFlag_HasCFNameString, true, 0, "Full name", ""},
        {"bit 27 without an object", "Short", kAudioUnitParameterFlag_HasCFNameString, false, 0, "", ""},
        {"a custom unit's name", "Rate", 0, false, kAudioUnitParameterUnit_CustomUnit, "Rate", "clicks"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AudioUnitParameterInfo info;
        std::memcpy(info.name, row.field.data(), std::min(row.field.size(), sizeof info.name));
        info.flags = row.flags | kAudioUnitParameterFlag_CFNameRelease;
        info.cfNameString = row.nameObject ? &fullName : nullptr;
        info.unit = row.unit;
        info.unitName = &customUnit;
        info.minValue = -10;
        info.maxValue = 10;
        info.defaultValue = 2.5f;
        auto parameter = FarunitHostParameter(7, info, std::nullopt);
        EXPECT_EQ(parameter->displayName(), row.expectedName);
        EXPECT_EQ(parameter->unitName(), row.expectedUnit);
        EXPECT_EQ(parameter->flags(), row.flags) << "the release flag is never passed on";
        EXPECT_EQ(parameter->identifier(), "7");
        EXPECT_EQ(parameter->address(), 7u);
        EXPECT_FLOAT_EQ(parameter->value(), 2.5f);
    }
}

TEST_F(ProcessorTest, TheSettingsSignalIsDebouncedThrottledAndDeferredWhileAButtonIsHeld)
{
    struct Row {
        const char* name;
        bool liveParameters;  // false: rate-limited
        bool mouseDown;
        bool holdButton;
        std::optional<std::chrono::milliseconds> releaseAt;
        std::chrono::milliseconds silentUntil;
        std::optional<std::chrono::milliseconds> reportBy;
    };
    const Row rows[] = {
        {"a live unit reports after the delay", true, false, false, std::nullopt, 19ms, 25ms},
        {"a rate-limited unit waits for quiet first", false, false, false, std::nullopt, 215ms, 225ms},
        {"a held button defers a rate-limited unit until 200 ms after it is let go", false, false, true, 1000ms,
            1199ms, 1320ms},
        {"a held button does not stop a live unit", true, false, true, std::nullopt, 19ms, 25ms},
        {"a mouse press alone reports nothing", true, true, false, std::nullopt, 2000ms, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto processor = loaded("aufx.TnTs.gain", row.liveParameters);
        m_world.advance(1100ms);  // nothing reported in the last second
        const Dictionary current = processor->normalizedSettings(unitSettings(processor));
        ASSERT_FALSE(processor->wasRecentlyNotified(current));
        if (row.holdButton)
            platform::appkit::Pointer::press(0);
        const auto start = m_world.now();
        processor->notify(row.mouseDown);
        if (row.releaseAt) {
            m_world.advance(*row.releaseAt);
            EXPECT_FALSE(processor->wasRecentlyNotified(current)) << "nothing while the button is held";
            platform::appkit::Pointer::release(0);
        }
        m_world.advance(row.silentUntil - (m_world.now() - start));
        EXPECT_FALSE(processor->wasRecentlyNotified(current));
        if (row.reportBy) {
            m_world.advance(*row.reportBy - (m_world.now() - start));
            EXPECT_TRUE(processor->wasRecentlyNotified(current));
        }
        if (row.holdButton && !row.releaseAt)
            platform::appkit::Pointer::release(0);
        processor->invalidate();
    }
}

TEST_F(ProcessorTest, ASetValueReachesTheClientAsSettingsNamedManual)
{
    auto processor = loaded("aufx.TnTs.gain", true);
    auto client = connect(processor);
    const Dictionary before = unitSettings(processor);
    ASSERT_FALSE(processor->parameterTree()->allParameters().empty());
    const auto id = static_cast<uint32_t>(processor->parameterTree()->allParameters()[0]->address());
    client->remoteObjectProxy().call("setValueWithValue:for:", {Value(-6.0f), Value(id)});
    m_world.runUntil([&] { return processor->valueForParameter(id) == -6.0f; });
    m_world.advance(20ms);  // through the settings signal's delay
    m_world.runUntil([&] { return !reports().empty(); });
    m_world.advance(200ms);
    auto sent = reports();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(*sent[0].find("name"), Value("Manual"));
    EXPECT_FLOAT_EQ(processor->valueForParameter(id), -6.0f);
    EXPECT_NE(unitSettings(processor), before);

    std::atomic<bool> answered {false};
    float value = 0;
    client->remoteObjectProxy().call("getValueForParameterWithParam:completion:", {Value(id)}, [&](Arguments arguments) {
        value = platform::xpc::valueAt(arguments, 0).floatValue().value_or(0);
        answered = true;
    });
    m_world.runUntil([&] { return answered.load(); });
    EXPECT_FLOAT_EQ(value, -6.0f);
}

TEST_F(ProcessorTest, SettingsFromTheClientAreAppliedUnlessTheyEchoARecentReport)
{
    struct Row {
        const char* name;
        std::chrono::milliseconds after;  // since the report of the old settings
        bool presetNumber;
        bool applied;
    };
    const Row rows[] = {
        {"an echo half a second later", 500ms, false, false},
        {"an echo exactly one second later", 1000ms, false, false},
        {"the same settings a second and a half later", 1500ms, false, true},
        {"a preset number is always applied", 500ms, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto processor = loaded();
        const auto id = static_cast<uint32_t>(processor->parameterTree()->allParameters()[0]->address());
        processor->instance()->setValue(-3.0f, id);
        processor->notifyClientOfSettingsChange();  // reports the old settings
        Dictionary old = processor->normalizedSettings(unitSettings(processor));
        m_world.advance(row.after);
        processor->instance()->setValue(-12.0f, id);  // the unit moves on
        const Dictionary moved = processor->normalizedSettings(unitSettings(processor));
        const auto presets = processor->instance()->factoryPresets();
        ASSERT_FALSE(presets.empty());
        if (row.presetNumber)
            old.set(Value("presetNumber"), Value(presets.back().number));  // the instance selects that preset
        old.set(Value("name"), Value("Echo"));
        processor->setSettings(Value(old));
        EXPECT_EQ(processor->normalizedSettings(unitSettings(processor)) != moved, row.applied);
        if (!row.presetNumber) {
            EXPECT_FLOAT_EQ(processor->valueForParameter(id), row.applied ? -3.0f : -12.0f);
        }
        EXPECT_EQ(processor->presetName(), row.applied ? "Echo" : "Manual");
        if (!row.applied) {
            // The unit's actual settings are reported again instead.
            m_world.advance(100ms);
            EXPECT_EQ(processor->lastAppliedSettings(), moved);
        }
        processor->invalidate();
    }
}

TEST_F(ProcessorTest, SettingsEqualToTheUnitsOnlyRenameThePreset)
{
    struct Row {
        const char* name;
        std::optional<Value> presetName;
        std::string expected;
    };
    const Row rows[] = {
        {"a text name", Value("Warm"), "Warm"},
        {"a number is no name", Value(3), ""},
        {"no name at all", std::nullopt, ""},
    };
    auto processor = loaded();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Dictionary same = unitSettings(processor);
        same.remove(Value("name"));
        if (row.presetName)
            same.set(Value("name"), *row.presetName);
        const Dictionary before = processor->lastAppliedSettings();
        processor->setSettings(Value(same));
        EXPECT_EQ(processor->presetName(), row.expected);
        EXPECT_EQ(processor->lastAppliedSettings(), before) << "the unit is not touched";
    }
    processor->setSettings(Value("no dictionary"));
    EXPECT_EQ(processor->presetName(), "") << "anything but a dictionary counts as an empty one";
}

TEST_F(ProcessorTest, ReportsCarryThePresetNameUnlessTheUserChangedTheUnitInItsEditor)
{
    auto processor = loaded();
    auto client = connect(processor);
    auto presets = processor->instance()->factoryPresets();
    ASSERT_FALSE(presets.empty());
    auto reply = processor->setPreset(presets[0]);
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply->find("name"), Value(presets[0].name));
    EXPECT_EQ(processor->presetName(), presets[0].name);

    // With the editor hidden the name stays; once it is shown, a change in the unit makes it "Manual".
    processor->notifyClientOfSettingsChange();
    processor->setVisibleUI(true);
    const auto id = static_cast<uint32_t>(processor->parameterTree()->allParameters()[0]->address());
    processor->instance()->setValue(-9.0f, id);
    processor->notifyClientOfSettingsChange();
    m_world.runUntil([&] { return reports().size() >= 2; });
    auto sent = reports();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(*sent[0].find("name"), Value(presets[0].name));
    EXPECT_EQ(*sent[1].find("name"), Value("Manual"));
    EXPECT_EQ(processor->getPreset(), processor->instance()->selectedPreset());
}

} // namespace
