// HDXAudioAggregateContextTests: the aggregate's description dictionary and its clock source, as tables.
#include "HDXAudioAggregateContext.h"

#include "SessionTestSupport.h"
#include "ZLLogCapture.h"

#include "platform/CoreAudio/HAL.h"
#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

using namespace session_test;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using Composition = HDXAudioAggregateContext::Composition;

TEST(HDXAudioAggregateContext, DescriptionDictionariesFollowTheComposition)
{
    struct Row {
        const char* name;
        Composition composition;
        std::vector<const char*> present;
        std::vector<const char*> absent;
        std::vector<std::pair<std::string, bool>> drifts;   // sub-device or tap UID → carries "drift"
    };
    const Row rows[] = {
        {"one output device at another frame count", {{"Speakers"}, {}, "Speakers", false},
            {"private", "stacked", "name", "uid", "clock", "master", "subdevices"}, {"taps", "tapautostart"},
            {{"Speakers", false}}},
        {"two output devices", {{"Speakers", "Dock"}, {}, "Speakers", false}, {"clock", "master", "subdevices"},
            {"taps", "tapautostart"}, {{"Speakers", false}, {"Dock", true}}},
        {"taps alone", {{}, {"tap-1", "tap-2"}, "Dock", true}, {"clock", "taps", "tapautostart"}, {"subdevices", "master"},
            {{"tap-1", true}, {"tap-2", true}}},
        {"taps without a clock", {{}, {"tap-1"}, std::nullopt, false}, {"taps", "tapautostart"}, {"clock", "master", "subdevices"},
            {{"tap-1", false}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Dictionary made = HDXAudioAggregateContext::aggregateDictionary(row.composition, 0x1A2B, "UUID-TEXT");
        for (const char* key : row.present)
            EXPECT_TRUE(made.contains(key)) << key;
        for (const char* key : row.absent)
            EXPECT_FALSE(made.contains(key)) << key;
        EXPECT_EQ(*made.find("name")->string(), "HDXDeviceAggregate:1A2B");
        EXPECT_EQ(*made.find("uid")->string(), "HDX:1A2B:UUID-TEXT");
        EXPECT_EQ(made.find("private")->integerValue(), 1);
        EXPECT_EQ(made.find("stacked")->integerValue(), 0);
        if (row.composition.clockSourceUID) {
            EXPECT_EQ(*made.find("clock")->string(), *row.composition.clockSourceUID);
        }
        if (const Value* autoStart = made.find("tapautostart")) {
            EXPECT_EQ(autoStart->boolValue(), row.composition.tapAutoStart);
        }
        for (const auto& [uid, drift] : row.drifts) {
            bool found = false;
            for (const char* list : {"subdevices", "taps"}) {
                const Value* entries = made.find(list);
                if (!entries || !entries->array())
                    continue;
                for (const auto& entry : *entries->array()) {
                    if (*entry.find("uid")->string() != uid)
                        continue;
                    found = true;
                    EXPECT_EQ(entry.find("drift") != nullptr, drift) << uid;
                }
            }
            EXPECT_TRUE(found) << uid;
        }
    }
}

TEST(HDXAudioAggregateContext, TheClockIsTheMainDeviceThenTheFirstOutputThenAnInputOtherThanTheMixdown)
{
    platform::testing::World world;
    auto hal = platform::coreaudio::HAL::create();
    platform::coreaudio::HAL::setCurrent(hal);
    EventLog log;
    auto runner = std::make_shared<FakeRunner>(log);
    auto node = [&](const char* uid, bool input, bool tap = false) {
        auto made = std::make_shared<RecordingNode>(log, uid, deviceWith(uid, input, 2), 2, nullptr, tap, true);
        made->setSessionRunner(runner);
        return HDXDeviceNodePtr(made);
    };
    struct Row {
        const char* name;
        std::vector<HDXDeviceNodePtr> inputs;
        std::vector<HDXDeviceNodePtr> outputs;
        std::vector<std::string> deviceUIDs;
        std::vector<std::string> tapUIDs;
        std::optional<std::string> mainDevice;
        std::optional<std::string> clock;
        std::vector<std::string> taps;
        bool error;
    };
    const Row rows[] = {
        {"the main device of the context", {node("Mic", true)}, {node("Speakers", false)}, {"Mic", "Speakers"}, {}, "Mic", "Mic", {},
            false},
        {"a main device elsewhere", {node("Mic", true)}, {node("Speakers", false)}, {"Mic", "Speakers"}, {}, "Dock", "Speakers", {},
            true},
        {"the first output", {node("Mic", true)}, {node("Speakers", false), node("Dock", false)}, {"Mic", "Speakers", "Dock"}, {},
            std::nullopt, "Speakers", {}, false},
        {"an input past the mixdown", {node("HDXStereoMixdownDevice", true, true), node("Mic", true)}, {}, {"Mic"},
            {"HDXStereoMixdownDevice", "unclaimed"}, std::nullopt, "Mic", {"HDXStereoMixdownDevice"}, false},
        {"nothing", {node("HDXStereoMixdownDevice", true, true)}, {}, {}, {"HDXStereoMixdownDevice"}, std::nullopt, std::nullopt,
            {"HDXStereoMixdownDevice"}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<HDXDeviceNodePtr> viable = row.inputs;
        viable.insert(viable.end(), row.outputs.begin(), row.outputs.end());
        auto context = HDXAudioAggregateContext::initWithSessionRunner(runner, {}, HDXAudioContext::Nodes{row.inputs, row.outputs},
            viable, row.deviceUIDs, row.tapUIDs);
        context->setMainDeviceUID(row.mainDevice);
        ZLLogCapture capture;
        const auto composition = context->composition();
        EXPECT_EQ(composition.clockSourceUID, row.clock);
        EXPECT_EQ(composition.tapUIDs, row.taps) << "a tap no node claims gets no entry";
        EXPECT_EQ(capture.contains("Requested main device (Dock) not in context!"), row.error);
    }
    runner.reset();
    world.runUntilIdle();
    platform::coreaudio::HAL::setCurrent(nullptr);
}
