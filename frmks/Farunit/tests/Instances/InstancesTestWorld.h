// InstancesTestWorld: the built-in units, a scratch settings directory and the virtual clock, for instance tests.
#pragma once

#include "VLAUInstance.h"
#include "testing/BuiltInUnitsForTests.h"

#include "platform/AudioToolbox/ComponentRegistry.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Observation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class InstancesTest : public ::testing::Test {
protected:
    void SetUp() override { m_registry = VLAUUseBuiltInUnitsForTests(); }
    void TearDown() override { m_world.runUntilIdle(); }

    // A loaded in-process instance of a built-in unit, or a failed test.
    std::shared_ptr<VLAUInstance> loaded(const char* uid, uint32_t channels, double rate = 44100)
    {
        auto instance = VLAUInstance::initWithDescriptor(VLAUDescriptor::unitWithUid(uid));
        int32_t reported = -1;
        EXPECT_EQ(instance->instantiateAudioUnitWithSettings(std::nullopt, rate, channels, false,
                      [&](AudioUnit, int32_t error) { reported = error; }),
            0);
        m_world.runUntil([&] { return reported != -1; });
        EXPECT_EQ(reported, 0) << uid;
        return instance;
    }

    platform::testing::World m_world;
    platform::defaults::testing::ScratchDirectory m_settings;
    std::shared_ptr<platform::audiotoolbox::ComponentRegistry> m_registry;
};

// Per-channel buffers and the pointer array a render call takes.
struct Block {
    Block(uint32_t channels, uint32_t frames, float value = 0) : samples(channels, std::vector<float>(frames, value))
    {
        for (auto& channel : samples)
            pointers.push_back(channel.data());
    }
    float* const* data() { return pointers.data(); }
    std::vector<std::vector<float>> samples;
    std::vector<float*> pointers;
};

// The notices of one name for one instance.
struct InstanceNotices {
    InstanceNotices(const char* name, const std::shared_ptr<VLAUInstance>& instance)
        : token(platform::observation::NotificationCenter::defaultCenter().addObserver(name, instance.get(), nullptr,
              [this](const platform::observation::Notification& notice) { notices.push_back(notice); }))
    {
    }
    std::vector<platform::observation::Notification> notices;
    std::shared_ptr<platform::observation::NotificationCenter::Observer> token;
};
